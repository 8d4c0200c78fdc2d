/*
 * Shows one day's appointments as blocks on a scrolled grid of time slots, and turns mouse input
 * into bookings, moves, resizes and menus. The inner body widget paints and forwards its mouse
 * events, while the outer grid holds the shared state: the day's layout, the running drag, the
 * hovered minute and the last press. A press is merely recorded; the moves after it may start a
 * drag, and the release decides between ending that drag, opening a menu and booking. Changes go
 * to the store through `Clinic`, and new rows come in through `setDay`, which replaces the layout.
 * Geometry is worked out left to right and mirrored at the end for right-to-left display.
 */
#include "day_grid.h"

#include "clinic/repo.h"
#include "clinic/screens/appointments/appointment_actions.h"
#include "clinic/screens/appointments/book_dialog.h"
#include "clock.h"
#include "icons.h"
#include "isolate.h"
#include "session.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"
#include "toast.h"

#include <exception>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// `bar` colours the strip on the block's starting edge and, made translucent, the resize handle.
// `text` is for the time and name, `second` for the smaller line below them.
struct BlockColors
{
    QColor background;
    QColor bar;
    QColor text;
    QColor second;
};

// The six-digit values go through QColor's QRgb constructor, which ignores the alpha byte, so they
// are opaque. The white second line of `in_room` is given as separate components because it needs
// its own alpha, 178 of 255 or about 70%.
BlockColors colorsOf(const QString &status)
{
    if (status == QLatin1String("arrived"))
        return { QColor(0xFBF3DB), QColor(0xF59E0B), QColor(0x191919), QColor(0x6B6A66) };
    if (status == QLatin1String("in_room"))
        return { QColor(0x1E54E6), QColor(0x191919), Qt::white, QColor(255, 255, 255, 178) };
    if (status == QLatin1String("done"))
        return { QColor(0xE7F3EF), QColor(0x0F7B6C), QColor(0x6B6A66), QColor(0x6B6A66) };
    if (status == QLatin1String("no_show"))
        return { QColor(0xF1F1EF), QColor(0xA5A4A0), QColor(0x6B6A66), QColor(0x6B6A66) };
    // Any status not named above lands here. It shares the grey background of `no_show` but has a
    // dark bar and dark text.
    return { QColor(0xF1F1EF), QColor(0x191919), QColor(0x191919), QColor(0x6B6A66) };
}

// Gives the text to show for a failed call: a `ClinicError` carries its own message, and other
// exceptions have `what()` read as UTF-8.
QString sentenceOf(const std::exception &failure)
{
    if (const auto *refusal = dynamic_cast<const ClinicError *>(&failure))
        return refusal->message();
    return QString::fromUtf8(failure.what());
}

} // namespace

// The painted, scrolled part of the grid: gutter, rows, hover marker, now line and blocks.
class DayGridBody : public QWidget
{
public:
    // `grid` is kept as a back pointer and not passed on as the Qt parent; the scroll area becomes
    // the parent when it is given the body.
    explicit DayGridBody(DayGrid *grid)
        : QWidget(nullptr)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("dayGridBody"));
        // Without tracking, Qt sends move events only while a button is held, and neither the
        // hover marker nor the cursor would follow the mouse.
        setMouseTracking(true);
        // Qt no longer clears the background, so `paintEvent` has to cover the exposed area
        // itself. It starts with a white fill for that reason.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_grid->press(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move event has no single button of its own, so the held state is read from
        // `buttons()`.
        m_grid->moveTo(event->position(), event->buttons() & Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The local position finds the slot or block; the global one is where a menu pops up.
        if (event->button() == Qt::LeftButton)
            m_grid->release(event->position(), event->globalPosition().toPoint());
    }
    void leaveEvent(QEvent *) override { m_grid->leave(); }

private:
    void paintBlock(QPainter &p, const GridBlock &block);
    DayGrid *m_grid;
};

DayGrid::DayGrid(Clinic &clinic, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_count(new Text({}, ts(13, { .w = 700 }), this))
    , m_scroll(new QScrollArea(this))
    , m_body(new DayGridBody(this))
{
    setObjectName(QStringLiteral("dayGrid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *strip = new QHBoxLayout;
    strip->setSpacing(8);
    auto *touch = new QLabel(this);
    touch->setPixmap(Icons::pixmap(QStringLiteral("touch"), Theme::muted, 18, devicePixelRatioF()));
    strip->addWidget(touch);
    auto *hint = new Text(QStringLiteral("اضغط على أي وقت فارغ لحجزه. اسحب الموعد لنقله، واسحب حافته السفلية "
                                         "لتطويله أو تقصيره."),
                          ts(13, { .c = Theme::muted }), this);
    // The hint gives up its preferred width, so the long sentence does not force a minimum width
    // on the grid.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    strip->addWidget(hint, 1);
    strip->addWidget(m_count);
    column->addLayout(strip);

    m_scroll->setWidget(m_body);
    // The body follows the viewport's width, while the minimum height set in `setDay` makes it
    // taller than the viewport and so scrollable.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent bar keeps the viewport's width, and with it the blocks' widths, the same
    // whatever the length of the day.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; border: 1px solid #E9E9E7; "
                                           "border-radius: 10px; }"));
    column->addWidget(m_scroll, 1);
    // The range changes once the body has been laid out at its height in the shown viewport.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { firstScroll(); });
    // An empty layout for today gives painting and hit testing something valid to work on before
    // the first rows arrive. It must come last, since it uses the label, body and scroll area.
    setDay(Clock::now().toLocalTime().date(), {});
}

QWidget *DayGrid::body() const
{
    return m_body;
}

// Takes new rows for a day. A refresh of the same day keeps the user's scroll position, while a
// change of day asks for the first scroll again.
void DayGrid::setDay(const QDate &day, const DayRows &rows)
{
    if (day != m_layout.day())
        m_scrolled = false;
    // This replaces the blocks, so pointers and references into the old layout die here. Presses
    // and drags therefore remember a block by its id.
    m_layout = DayGridLayout(rows, day, m_clinic.slotMinutes(), m_clinic.hours());
    // A dragged appointment that is gone from the day ends its drag.
    if (m_drag.running()) {
        const bool present = std::any_of(m_layout.blocks().cbegin(), m_layout.blocks().cend(),
                                         [this](const GridBlock &b) { return b.id() == m_drag.id; });
        if (!present)
            m_drag.clear();
    }
    m_count->setText(QString::number(m_layout.blocks().size()) + QStringLiteral(" موعد"));
    // Rounded up so that a fractional height does not cut off the end of the last row.
    m_body->setMinimumHeight(qCeil(m_layout.contentHeight()));
    m_body->update();
    scheduleFirstScroll();
}

void DayGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleFirstScroll();
}

// The zero timer waits for the event loop, letting pending layout work go first. With `this` as
// its context, the call is dropped if the grid is destroyed before then.
void DayGrid::scheduleFirstScroll()
{
    if (!m_scrolled)
        QTimer::singleShot(0, this, [this] { firstScroll(); });
}

// Scrolls once per shown day. It can be reached from `setDay`, from showing the widget and from a
// range change, and gives up quietly until the body is visible and tall enough.
void DayGrid::firstScroll()
{
    if (m_scrolled || !m_body->isVisible())
        return;
    const int target = m_layout.scrollTarget(Clock::now());
    const int offset = qRound(m_layout.scrollOffset(target, m_scroll->viewport()->height()));
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A range short of the offset means the body has not been laid out at the day's height
    // yet; the range change that follows brings us back here.
    if (bar->maximum() < offset)
        return;
    // From here on later range changes, such as those from resizing the window, leave the user's
    // position alone.
    m_scrolled = true;
    bar->setValue(offset);
}

// The width left for the slot rows after the gutter and its one-pixel divider. The lower bound of
// 0 covers a body narrower than the gutter.
qreal DayGrid::bodyWidth() const
{
    return qMax<qreal>(0, m_body->width() - DayGridLayout::gutterWidth - 1);
}

// Turns a rectangle measured from the rows' starting edge into body coordinates. Right to left,
// the gutter is on the right and x is flipped: in rows 400 wide, a box at x 10 with width 100
// moves to 400 - 10 - 100 = 290. Left to right, it is shifted past the gutter.
QRectF DayGrid::mirrored(const QRectF &r) const
{
    if (isRightToLeft())
        return { bodyWidth() - r.x() - r.width(), r.y(), r.width(), r.height() };
    return r.translated(DayGridLayout::gutterWidth + 1, 0);
}

// A dragged block is placed by its live start and duration, so painting and hit testing agree on
// where it is before the store knows of the change.
QRectF DayGrid::boxOf(const GridBlock &block) const
{
    const bool dragged = m_drag.running() && m_drag.id == block.id();
    return mirrored(m_layout.blockRect(block, bodyWidth(), dragged ? m_drag.liveStart : block.start,
                                       dragged ? m_drag.liveDuration : block.duration));
}

// An id that is not on the shown day gives an empty rectangle.
QRectF DayGrid::blockBox(const QString &id) const
{
    for (const GridBlock &block : m_layout.blocks()) {
        if (block.id() == id)
            return boxOf(block);
    }
    return {};
}

QPoint DayGrid::slotPoint(int minute) const
{
    const QRectF row = mirrored(QRectF(0, m_layout.top(minute), bodyWidth(), DayGridLayout::rowHeight));
    return row.center().toPoint();
}

// Tells the slot rows from the gutter. Right to left the rows begin at x 0; left to right they
// begin after the gutter and divider. The far edges are excluded.
bool DayGrid::onRows(const QPointF &at) const
{
    const qreal x = isRightToLeft() ? at.x() : at.x() - DayGridLayout::gutterWidth - 1;
    return x >= 0 && x < bodyWidth() && at.y() >= 0 && at.y() < m_body->height();
}

// Finds the topmost block under a point. `onHandle` is written on a hit alone, so callers set it
// to false first. The pointer leads into the layout and must not be kept across `setDay`.
const GridBlock *DayGrid::blockAt(const QPointF &at, bool *onHandle) const
{
    const QList<GridBlock> &blocks = m_layout.blocks();
    // The last drawn is on top.
    for (qsizetype k = blocks.size() - 1; k >= 0; --k) {
        const QRectF box = boxOf(blocks.at(k));
        if (box.contains(at)) {
            // The handle is a strip along the block's bottom edge, and a locked block has none.
            if (onHandle)
                *onHandle = !blocks.at(k).locked() && at.y() >= box.bottom() - DayGridLayout::handleHeight;
            return &blocks.at(k);
        }
    }
    return nullptr;
}

// Records where and on what the press began without acting on it. `moveTo` and `release` judge the
// gesture against these values.
void DayGrid::press(const QPointF &at)
{
    bool handle = false;
    const GridBlock *block = blockAt(at, &handle);
    m_pressed = true;
    m_pressOnRows = onRows(at);
    m_travelled = false;
    m_pressAt = at;
    m_lastY = at.y();
    m_pressedId = block ? block->id() : QString();
    m_pressedHandle = handle;
}

void DayGrid::moveTo(const QPointF &at, bool buttonDown)
{
    // Once set, this stays set until the next press, so dragging away and coming back is still not
    // a click.
    if (m_pressed && buttonDown && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
        m_travelled = true;
    if (m_pressed && buttonDown && !m_pressedId.isEmpty()) {
        const auto found = std::find_if(m_layout.blocks().cbegin(), m_layout.blocks().cend(),
                                        [this](const GridBlock &b) { return b.id() == m_pressedId; });
        // The block may have left the day since the press, and a locked one cannot be moved.
        // Either way the gesture starts no drag.
        if (found == m_layout.blocks().cend() || found->locked())
            return;
        if (!m_drag.running()) {
            // A drag needs vertical distance, as the grid shows a single day. A sideways pull
            // counts as travel above but moves nothing.
            if (qAbs(at.y() - m_pressAt.y()) < QApplication::startDragDistance())
                return;
            m_drag.begin(*found, m_pressedHandle);
            m_hover.reset();
        }
        // `m_lastY` still holds the press position at the first step, so the distance spent
        // reaching the threshold is not lost. With a threshold of 10, a press at 100 followed by
        // moves to 106 and 112 ignores the first and passes 12 for the second.
        m_drag.follow(at.y() - m_lastY, m_layout.slot());
        m_lastY = at.y();
        m_body->setCursor(m_drag.resize ? Qt::SizeVerCursor : Qt::ClosedHandCursor);
        m_body->update();
        return;
    }
    bool handle = false;
    const GridBlock *block = blockAt(at, &handle);
    if (block)
        m_body->setCursor(block->locked() ? Qt::PointingHandCursor
                              : handle    ? Qt::SizeVerCursor
                                          : Qt::OpenHandCursor);
    else
        m_body->setCursor(Qt::ArrowCursor);
    // The time gutter shows times; only the slot rows take a booking.
    const std::optional<int> hover
        = block || !onRows(at) ? std::nullopt : std::optional<int>(m_layout.minuteAt(at.y()));
    // The minute changes once per slot, so moving within a row causes no repaint.
    if (hover != m_hover) {
        m_hover = hover;
        m_body->update();
    }
}

// The order of the checks matters: a running drag ends first, then a wandering press is discarded,
// and what remains is a click on a block or on a free slot.
void DayGrid::release(const QPointF &at, const QPoint &global)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_drag.running()) {
        endDrag();
        return;
    }
    // A press that wandered off (a locked block pulled, a slot dragged over) is no click: it
    // neither opens a menu where it was let go nor books.
    if (m_travelled)
        return;
    // The pressed block is looked up again by id because the layout may have been replaced while
    // the button was down. If it is gone, nothing happens, and the click does not fall through to
    // booking the slot behind it.
    if (!m_pressedId.isEmpty()) {
        for (const GridBlock &block : m_layout.blocks()) {
            if (block.id() == m_pressedId) {
                openMenu(block, global);
                return;
            }
        }
        return;
    }
    // Both the press and the release must lie on the rows, so a press in the gutter that slips
    // onto a slot books nothing.
    if (m_pressOnRows && onRows(at))
        book(m_layout.minuteAt(at.y()));
}

void DayGrid::leave()
{
    if (m_hover) {
        m_hover.reset();
        m_body->update();
    }
}

void DayGrid::endDrag()
{
    if (!m_drag.running())
        return;
    // A copy is taken because `m_drag` can be cleared by a `setDay` that runs during the store
    // call, while the message below still needs the final values.
    const GridDrag done = m_drag;
    // A block put back where it was causes no write and no message.
    if (!done.changed()) {
        m_drag.clear();
        m_body->update();
        return;
    }
    const auto found = std::find_if(m_layout.blocks().cbegin(), m_layout.blocks().cend(),
                                    [&done](const GridBlock &b) { return b.id() == done.id; });
    // The name is read before the store call, after which the layout may hold other rows.
    const QString patient = found != m_layout.blocks().cend() ? found->row.patient : QString();
    // Guards against the grid being destroyed while the call runs; no member is touched until the
    // pointer has been checked.
    QPointer<DayGrid> self(this);
    RescheduleResult result;
    std::optional<QString> failure;
    // Exceptions are turned into text here because Qt does not support letting them pass through
    // its event handlers.
    try {
        result = m_clinic.reschedule(done.id, DayGridLayout::at(m_layout.day(), done.liveStart),
                                     done.liveDuration);
    } catch (const std::exception &e) {
        failure = sentenceOf(e);
    }
    if (!self)
        return;
    // Whatever the answer, the block now stands where the store has it.
    m_drag.clear();
    m_body->update();
    // A refusal can arrive as a thrown exception or as `result.error`; both end in the same kind
    // of message.
    if (failure || result.error) {
        toast(this, failure ? *failure : *result.error, true);
        return;
    }
    QString message;
    if (done.resize) {
        // The store keeps lengths in 5-minute steps: name what it kept.
        int stored = done.liveDuration;
        // Reads the saved times back: a start and end 1500 seconds apart are reported as 25
        // minutes. If the row or either time cannot be read, the dragged length is named instead.
        if (const std::optional<Row> row = m_clinic.appointment(done.id)) {
            const std::optional<QDateTime> from = parseUtc(row->value(QStringLiteral("starts_at")));
            const std::optional<QDateTime> to = parseUtc(row->value(QStringLiteral("ends_at")));
            if (from && to)
                stored = int(from->secsTo(*to) / 60);
        }
        message = QStringLiteral("موعد ") + patient + QStringLiteral(" صار ") + QString::number(stored)
            + QStringLiteral(" دقيقة");
    } else {
        message = QStringLiteral("نُقل موعد ") + patient + QStringLiteral(" إلى ")
            + isolate(DayGridLayout::hm(done.liveStart));
    }
    // A clash does not undo the change. The message reports the new time or length and adds whom
    // it overlaps.
    message += result.clash ? QStringLiteral(" — يتداخل مع ") + *result.clash + QStringLiteral(".")
                            : QStringLiteral(".");
    toast(this, message);
}

void DayGrid::book(int minute)
{
    // The time is checked at the click, since a slot that was free when the grid was last painted
    // may have passed since.
    if (DayGridLayout::past(m_layout.day(), minute, Clock::now())) {
        toast(this, QStringLiteral("هذا الوقت مضى. اختر وقتاً قادماً."), true);
        return;
    }
    const QDateTime at = DayGridLayout::at(m_layout.day(), minute);
    bookDialog(this, m_clinic, BookRequest { at.date(), at.time(), std::nullopt });
}

void DayGrid::openMenu(const GridBlock &block, const QPoint &global)
{
    // An earlier menu that is still open is closed first, so two never stand side by side.
    if (m_menu)
        m_menu->close();
    const QList<QPair<QString, QString>> entries
        = AppointmentActions::gridMenu(block.row, m_clinic.session().isDoctor());
    if (entries.isEmpty())
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dayGridMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Copies of the row and day go into the actions. `popup` returns at once, and `setDay` may
    // replace the layout behind `block` while the menu is open.
    const DayRow row = block.row;
    const QDate day = m_layout.day();
    for (const auto &[action, text] : entries) {
        QAction *entry = menu->addAction(text);
        entry->setData(action);
        connect(entry, &QAction::triggered, this,
                [this, row, action, day] { AppointmentActions::run(this, m_clinic, row, action, day); });
    }
    m_menu = menu;
    menu->popup(global);
}

// The order of drawing is the order of stacking: rows, hover marker, now line, then blocks on top.
void DayGridBody::paintEvent(QPaintEvent *event)
{
    const QRect exposed = event->rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DayGridLayout &layout = m_grid->m_layout;
    const qreal bodyWidth = m_grid->bodyWidth();
    const bool rtl = isRightToLeft();
    const QRectF gutter = rtl ? QRectF(bodyWidth + 1, 0, DayGridLayout::gutterWidth, height())
                              : QRectF(0, 0, DayGridLayout::gutterWidth, height());
    p.fillRect(exposed, Qt::white);
    // One reading of the clock serves the whole paint, so the shading of past rows, the hover
    // marker and the now line agree.
    const QDateTime now = Clock::now();

    // Rows and gutter labels.
    const QFont light = bodyFont(12);
    const QFont bold = bodyFont(12, 700);
    for (int row = 0; row < layout.rows(); ++row) {
        // Minutes count from midnight: a day starting at 540 with 15-minute slots has its fifth
        // row at 540 + 4 × 15 = 600, which is 10:00.
        const int minute = layout.first() + row * layout.slot();
        const QRectF band
            = m_grid->mirrored(QRectF(0, layout.top(minute), bodyWidth, DayGridLayout::rowHeight));
        if (DayGridLayout::past(layout.day(), minute, now))
            p.fillRect(band, QColor(0xF7, 0xF7, 0xF5));
        // The line under a row is darker when the next row begins an hour. With 15-minute slots
        // that is the row at 585, as 585 + 15 = 600.
        const bool nextOnHour = (minute + layout.slot()) % 60 == 0;
        p.fillRect(QRectF(band.left(), band.bottom() - 1, band.width(), 1),
                   nextOnHour ? QColor(0xDC, 0xDC, 0xD9) : QColor(0xF1, 0xF1, 0xEF));
        const bool onHour = minute % 60 == 0;
        p.setFont(onHour ? bold : light);
        p.setPen(onHour ? Theme::ink : Theme::hint);
        p.drawText(QRectF(gutter.left() + 8, band.top() + 2, gutter.width() - 16, 18), Qt::AlignCenter,
                   DayGridLayout::hm(minute));
    }
    p.fillRect(rtl ? QRectF(bodyWidth, 0, 1, height()) : QRectF(gutter.right(), 0, 1, height()),
               Theme::border);

    // Hover marker.
    const std::optional<int> hover = m_grid->m_hover;
    // Past slots get no marker, in keeping with `book`, which refuses them.
    if (hover && !m_grid->m_drag.running() && !DayGridLayout::past(layout.day(), *hover, now)) {
        const QRectF box = m_grid->mirrored(QRectF(4, layout.top(*hover) + 2, bodyWidth - 8, 40));
        p.setPen(QPen(QColor(0x1E54E6), 1, Qt::DashLine));
        p.setBrush(QColor(0x1E, 0x54, 0xE6, 18));
        p.drawRoundedRect(box, 6, 6);
        p.setPen(QColor(0x1E54E6));
        p.setFont(bodyFont(13, 600));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("+ ") + DayGridLayout::hm(*hover));
    }

    // Now line.
    const QDateTime local = now.toLocalTime();
    const int nowMinute = DayGridLayout::minuteOfDay(local);
    // The line is drawn just for today and within the shown hours, both ends included.
    if (local.date() == layout.day() && nowMinute >= layout.first() && nowMinute <= layout.last()) {
        const qreal y = layout.top(nowMinute) - 1;
        const QColor red(0xC4302B);
        p.fillRect(m_grid->mirrored(QRectF(0, y, bodyWidth, 2)), red);
        // A stub 8 pixels long is mirrored to find the end next to the gutter in either direction,
        // and the dot is centred on it.
        const QRectF line = m_grid->mirrored(QRectF(0, y, 8, 2));
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QPointF(rtl ? line.right() - 4 : line.left() + 4, y + 1), 4, 4);
    }

    for (const GridBlock &block : layout.blocks()) {
        // The box is grown by 4 pixels because a dragged block's shadow reaches 3 pixels below it
        // and would be missed at the edge of the exposed area.
        if (m_grid->boxOf(block).adjusted(0, -4, 0, 4).intersects(exposed))
            paintBlock(p, block);
    }
}

void DayGridBody::paintBlock(QPainter &p, const GridBlock &block)
{
    const GridDrag &drag = m_grid->m_drag;
    const bool dragged = drag.running() && drag.id == block.id();
    const int duration = dragged ? drag.liveDuration : block.duration;
    const int start = dragged ? drag.liveStart : block.start;
    const QRectF box = m_grid->boxOf(block);
    const QString status = block.status();
    const BlockColors colors = colorsOf(status);
    const bool rtl = isRightToLeft();

    // Paired with the restore at the end, so this block's clip does not cut off the next one.
    p.save();
    // The shadow has to come before the clip is set, or the part outside the block would be lost.
    if (dragged) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawRoundedRect(box.translated(0, 3), 6, 6);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    p.setClipPath(shape);
    p.fillRect(box, colors.background);
    p.fillRect(rtl ? QRectF(box.right() - 4, box.top(), 4, box.height())
                   : QRectF(box.left(), box.top(), 4, box.height()),
               colors.bar);

    // The side with the bar gets 12 pixels, 4 for the bar and 8 of space, to match the 8 on the
    // other side.
    const QRectF inner = box.adjusted(rtl ? 8 : 12, 4, rtl ? -12 : -8, -4);
    const QString time = DayGridLayout::hm(start) + QStringLiteral("  ");
    const QFont timeFont = bodyFont(12.5);
    const QFont nameFont = bodyFont(12.5, 700);
    // The measured text includes the two trailing spaces, which form the gap between time and
    // name.
    const qreal timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
    const QRectF timeBox = rtl ? QRectF(inner.right() - timeWidth, inner.top(), timeWidth, 18)
                               : QRectF(inner.left(), inner.top(), timeWidth, 18);
    p.setPen(colors.text);
    p.setFont(timeFont);
    // `AlignAbsolute` keeps Qt from swapping left and right under a right-to-left layout; the side
    // has already been chosen here.
    p.drawText(timeBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), time);
    const QRectF nameBox = rtl ? QRectF(inner.left(), inner.top(), inner.width() - timeWidth, 18)
                               : QRectF(inner.left() + timeWidth, inner.top(), inner.width() - timeWidth, 18);
    p.setFont(nameFont);
    const QString name
        = QFontMetricsF(nameFont).elidedText(block.row.patient, Qt::ElideRight, nameBox.width());
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), name);

    // A block too short for two lines shows just its time and name.
    if (box.height() >= DayGridLayout::secondLineHeight) {
        QStringList parts;
        if (block.row.source == QLatin1String("online"))
            parts << QStringLiteral("أونلاين");
        const QString &service = block.row.service;
        if (!service.isEmpty())
            parts << service;
        // The duration is the live one, so the figure changes while the block is being resized.
        parts << AppointmentActions::statusLabel(status) << QString::number(duration) + QStringLiteral(" د");
        const QFont secondFont = bodyFont(11.5);
        p.setFont(secondFont);
        p.setPen(colors.second);
        const QRectF line(inner.left(), inner.top() + 19, inner.width(), 16);
        p.drawText(line, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetricsF(secondFont)
                       .elidedText(parts.join(QStringLiteral(" · ")), Qt::ElideRight, line.width()));
    }
    // The grip appears on unlocked blocks alone, the same ones for which `blockAt` reports a
    // handle.
    if (!block.locked()) {
        QColor handle = colors.bar;
        handle.setAlphaF(0.55f);
        p.setPen(Qt::NoPen);
        p.setBrush(handle);
        p.drawRoundedRect(QRectF(box.center().x() - 12, box.bottom() - 6, 24, 3), 1.5, 1.5);
    }
    p.restore();
}
