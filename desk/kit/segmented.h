#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

// One segment: the key the program keeps and the label the user reads.
struct SegmentOption
{
    QString key;
    QString label;
};

// Segmented buttons (radius 8, 40 high): equal segments side by side from the start side,
// at most one chosen. A click chooses its segment. When the control is clearable (the two-way
// switch with no choice allowed), a click on the chosen segment clears the choice; otherwise
// it keeps it. The keyboard: Left and Right choose the neighbouring segment, Space clicks the
// segment that has the focus mark.
// valueChanged (the new key, empty when cleared) comes from the user's clicks and keys only,
// never from setValue; activated comes with every click, also on the chosen segment.
class Segmented : public QWidget
{
    Q_OBJECT
public:
    explicit Segmented(const QList<SegmentOption> &options, bool clearable = false,
                       QWidget *parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString &key);
    bool isClearable() const { return m_clearable; }
    // Where the segment of a key is drawn, in the widget's coordinates.
    QRect segmentRect(const QString &key) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChanged(const QString &key);
    void activated(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect segmentRect(int index) const;
    int indexAt(const QPoint &point) const;
    int indexOf(const QString &key) const;
    void click(int index);

    QList<SegmentOption> m_options;
    bool m_clearable;
    QString m_value;
    int m_focusIndex = 0;
    int m_hovered = -1;
};
