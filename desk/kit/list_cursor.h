#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QPainter;
class QRectF;
class QWidget;

// A keyboard selection over the entries of a list that an input feeds (search results, a box
// of suggestions). While the input has the focus, Down and Up move the selection through the
// entries (Down from none selects the first, Up from the first goes back to none) and Enter
// activates the selected entry; every other key goes on to the input, so typing keeps working.
// A selected entry carries the property "selected", is scrolled into view and draws itself with
// paintSelection.
class ListCursor : public QObject
{
    Q_OBJECT
public:
    explicit ListCursor(QWidget *input);

    // The entries in order, visible ones only; the selection goes back to none.
    void setEntries(const QList<QWidget *> &entries);
    // The selected entry's index, or -1 for none.
    int current() const { return m_current; }
    void setCurrent(int index);

    static bool isSelected(const QWidget *entry);
    // The selected look over rect: the highlight tint and the keyboard's ring.
    static void paintSelection(QPainter *painter, const QRectF &rect, qreal radius);

Q_SIGNALS:
    // Enter on the selected entry.
    void activated(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mark(QWidget *entry, bool selected);

    QPointer<QWidget> m_input;
    QList<QPointer<QWidget>> m_entries;
    int m_current = -1;
};
