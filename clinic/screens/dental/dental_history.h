#pragma once

#include "value.h"

#include <QColor>
#include <QString>
#include <QWidget>

class Collapsible;
class QVBoxLayout;

// One entry of the chart's colour legend (_Legend): a square in the colour (filled, or framed when
// outline is set) and its label in small grey text after it.
class LegendEntry : public QWidget
{
    Q_OBJECT
public:
    LegendEntry(const QColor &color, const QString &label, bool outline = false, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    QString label() const { return m_label; }
    bool outline() const { return m_outline; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_label;
    bool m_outline;
};

// The patient's dental history (_History): the recorded work that is not planned, newest first (at most 30),
// as a section that opens and closes ("سجل الأسنان (n)"); nothing at all when there is none. New items
// replace the entries in place, so an open section stays open.
class DentalHistory : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxEntries = 30;

    explicit DentalHistory(QWidget *parent = nullptr);

    // The patient's items that are not deleted, oldest first.
    void setItems(const Rows &items);
    // The entries shown, newest first.
    const Rows &entries() const { return m_entries; }
    Collapsible *section() const { return m_section; }

    // The two lines of an entry: its title, and its status label with its date.
    static QString entryDate(const Row &item);
    static QString entryDetail(const Row &item);

private:
    Rows m_entries;
    Collapsible *m_section;
    QWidget *m_body;
    QVBoxLayout *m_list;
};
