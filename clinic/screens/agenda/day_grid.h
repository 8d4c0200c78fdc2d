#pragma once

#include "day_grid_data.h"

#include <optional>

#include <QDate>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class Clinic;
class QScrollArea;
class Text;
class DayGridBody;

// One day of appointments on a time grid: a header strip over a scrolled, painted body of
// slot rows with the time gutter at the start edge. A click on an empty slot books it, a drag
// moves a block (or resizes it by its bottom edge) in whole slots, a click on a block opens its
// menu. Writes go through the clinic; the page hands the grid new rows after each change.
class DayGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DayGrid(Clinic &clinic, QWidget *parent = nullptr);

    // The day shown and its rows (Clinic::day). Another day scrolls once more; new rows of the
    // same day keep the drag and the scroll position.
    void setDay(const QDate &day, const DayRows &rows);

    const DayGridLayout &layout() const { return m_layout; }
    const GridDrag &dragState() const { return m_drag; }
    std::optional<int> hoverMinute() const { return m_hover; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *body() const;
    Text *countText() const { return m_count; }
    // The open block menu, if any.
    QMenu *menu() const { return m_menu; }
    // Where a block is drawn now, and the middle of a slot row's body, in body coordinates.
    QRectF blockBox(const QString &id) const;
    QPoint slotPoint(int minute) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class DayGridBody;
    void press(const QPointF &at);
    void moveTo(const QPointF &at, bool buttonDown);
    void release(const QPointF &at, const QPoint &global);
    void leave();
    void endDrag();
    void book(int minute);
    void openMenu(const GridBlock &block, const QPoint &global);
    // Scrolls to the day's first place once the scrolled area has its final size; until then
    // (built before it is shown, or laid out later) it waits for the next chance.
    void firstScroll();
    void scheduleFirstScroll();
    // Whether a point of the body lies in the slot rows (not the time gutter or its divider).
    bool onRows(const QPointF &at) const;
    const GridBlock *blockAt(const QPointF &at, bool *onHandle = nullptr) const;
    QRectF boxOf(const GridBlock &block) const;
    qreal bodyWidth() const;
    // A rectangle measured from the start edge, in the body widget's own coordinates.
    QRectF mirrored(const QRectF &fromStart) const;

    Clinic &m_clinic;
    DayGridLayout m_layout;
    GridDrag m_drag;
    std::optional<int> m_hover;
    bool m_scrolled = false;
    // The press that may become a click or a drag.
    QString m_pressedId;
    bool m_pressedHandle = false;
    bool m_pressed = false;
    bool m_pressOnRows = false;
    // The pointer went farther than a click allows while pressed: the release is no click.
    bool m_travelled = false;
    QPointF m_pressAt;
    qreal m_lastY = 0;
    Text *m_count;
    QScrollArea *m_scroll;
    DayGridBody *m_body;
    QPointer<QMenu> m_menu;
};
