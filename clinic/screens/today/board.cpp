#include "board.h"

#include "card.h"
#include "clinic/screens/appointments/appointment_actions.h"
#include "pill.h"
#include "reminders.h"
#include "stat_card.h"
#include "text.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

// A small round dot in a colour.
class Dot : public QWidget
{
public:
    Dot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }

private:
    QColor m_color;
};

// The column a status goes to: 0 with the doctor, 1 waiting, 2 booked, 3 finished (also
// no-shows and cancellations); other statuses are not on a column.
int columnOf(const QString &status)
{
    if (status == QLatin1String("in_room"))
        return 0;
    if (status == QLatin1String("arrived"))
        return 1;
    if (status == QLatin1String("booked"))
        return 2;
    if (status == QLatin1String("done") || status == QLatin1String("no_show")
        || status == QLatin1String("cancelled"))
        return 3;
    return -1;
}

} // namespace

BoardCounts BoardCounts::of(const DayRows &rows)
{
    BoardCounts counts;
    for (const DayRow &row : rows) {
        const QString &status = row.status;
        counts.day += status != QLatin1String("cancelled");
        counts.waiting += status == QLatin1String("arrived");
        counts.done += status == QLatin1String("done");
        counts.noShow += status == QLatin1String("no_show");
    }
    return counts;
}

namespace {

// Room between two cards, and how far beyond the view cards are made ahead of scrolling.
constexpr int kCardGap = 8;
constexpr int kAhead = 240;

} // namespace

BoardColumn::BoardColumn(Clinic &clinic, const QString &title, const QColor &color, CardFor cardFor,
                         Retire retire, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_cardFor(std::move(cardFor))
    , m_retire(std::move(retire))
    , m_pillHolder(new QWidget(this))
    , m_scroll(new QScrollArea(this))
    , m_holder(new QWidget)
    , m_empty(new Text(QStringLiteral("لا أحد"), ts(13, { .c = Theme::faint }), m_holder))
{
    setObjectName(QStringLiteral("boardColumn"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new Dot(color, this));
    auto *titleText = new Text(title, ts(14, { .w = 700 }), this);
    // A narrow column puts its title on two lines.
    titleText->setMode(Text::Mode::Wrap);
    QSizePolicy titlePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titlePolicy.setHeightForWidth(true);
    titleText->setSizePolicy(titlePolicy);
    head->addWidget(titleText, 1);
    auto *pillRow = new QHBoxLayout(m_pillHolder);
    pillRow->setContentsMargins(0, 0, 0, 0);
    m_pill = new Pill(QStringLiteral("0"), color, m_pillHolder);
    pillRow->addWidget(m_pill);
    head->addWidget(m_pillHolder);
    column->addLayout(head);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_holder->setObjectName(QStringLiteral("boardColumnCards"));
    m_scroll->setWidget(m_holder);
    column->addWidget(m_scroll, 1);
    // A card never shown: it measures the height each row's card takes at the column's width.
    m_measurer = new QueueCard(clinic, DayRow {}, m_holder);
    m_measurer->setObjectName(QStringLiteral("cardMeasurer"));
    m_measurer->hide();
    m_holder->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
    setRows({});
}
void BoardColumn::setRows(const DayRows &rows)
{
    // Heights are measured once the column has been laid out, at the width it shows at.
    const int width = m_laidOut ? m_holder->width() : -1;
    const bool sameWidth = width == m_width;
    QList<Slot> heights;
    heights.reserve(rows.size());
    QHash<QString, qsizetype> index;
    index.reserve(rows.size());
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const DayRow &row = rows.at(k);
        const qsizetype was = sameWidth ? m_index.value(row.id, -1) : -1;
        Slot slot;
        slot.height = was >= 0 && m_rows.at(was) == row ? m_slots.at(was).height : measure(row, width);
        heights.append(slot);
        index.insert(row.id, k);
    }
    m_rows = rows;
    m_slots = std::move(heights);
    m_index = std::move(index);
    m_width = width;
    stack();

    if (m_count != m_rows.size()) {
        m_count = int(m_rows.size());
        m_pill->set(QString::number(m_count), m_pill->color());
    }
}

namespace {

// Drops what a layout and the layouts inside it remember of their items' sizes, as a layout
// does before it lays out a widget that shows (the measuring card never shows).
void forgetSizes(QLayoutItem *item)
{
    item->invalidate();
    if (QLayout *layout = item->layout()) {
        for (int k = 0; k < layout->count(); ++k)
            forgetSizes(layout->itemAt(k));
    }
}

} // namespace

int BoardColumn::measure(const DayRow &row, int width)
{
    if (width <= 0)
        return 0;
    m_measurer->ensurePolished();
    m_measurer->setRow(row);
    forgetSizes(m_measurer->layout());
    const int height = m_measurer->heightForWidth(width);
    return height >= 0 ? height : m_measurer->sizeHint().height();
}

void BoardColumn::remeasure()
{
    m_width = m_laidOut ? m_holder->width() : -1;
    for (qsizetype k = 0; k < m_rows.size(); ++k)
        m_slots[k].height = measure(m_rows.at(k), m_width);
    stack();
}

void BoardColumn::stack()
{
    int top = 0;
    for (Slot &slot : m_slots) {
        slot.top = top;
        top += slot.height + kCardGap;
    }
    const int emptyHeight = m_empty->sizeHint().height();
    m_empty->setVisible(m_rows.isEmpty());
    m_empty->setGeometry(0, 0, m_holder->width(), emptyHeight);
    const int total = m_rows.isEmpty() ? emptyHeight : top - kCardGap;
    // Setting the height resizes the content at once; the scroll area follows it.
    const bool batch = m_batch;
    m_batch = true;
    if (m_holder->minimumHeight() != total || m_holder->maximumHeight() != total)
        m_holder->setFixedHeight(total);
    m_batch = batch;
}

QSet<QString> BoardColumn::wanted(const QString &focusedId) const
{
    QSet<QString> ids;
    if (m_width < 0)
        return ids; // not measured yet: no card has its place
    const int from = m_scroll->verticalScrollBar()->value() - kAhead;
    const int to = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + kAhead;
    // The first row whose card reaches into the range, then on while they start inside it.
    auto first = std::lower_bound(m_slots.cbegin(), m_slots.cend(), from,
                                  [](const Slot &slot, int y) { return slot.top + slot.height < y; });
    for (auto at = first; at != m_slots.cend() && at->top <= to; ++at)
        ids.insert(m_rows.at(at - m_slots.cbegin()).id);
    QString focused = focusedId;
    if (focused.isEmpty()) {
        if (QueueCard *card = cardAround(QApplication::focusWidget()))
            focused = card->id();
    }
    if (!focused.isEmpty() && m_index.contains(focused))
        ids.insert(focused);
    return ids;
}

void BoardColumn::place(const QSet<QString> &keep)
{
    // The rows of this column that any column wants made (the focused card), and those in view.
    QSet<QString> ids = wanted();
    for (const QString &id : keep) {
        if (m_index.contains(id))
            ids.insert(id);
    }
    QList<QPointer<QueueCard>> shown;
    QSet<QueueCard *> placed;
    for (qsizetype k = 0; k < m_rows.size(); ++k) {
        const DayRow &row = m_rows.at(k);
        if (!ids.contains(row.id))
            continue;
        QueueCard *card = m_cardFor(row);
        const Slot &slot = m_slots.at(k);
        if (card->parentWidget() != m_holder) {
            // A card that comes from another column takes the focus it had along.
            QWidget *focus = QApplication::focusWidget();
            const bool focused = focus && (focus == card || card->isAncestorOf(focus));
            if (focused)
                focus->clearFocus(); // hiding it on the way would hand the focus on
            card->setParent(m_holder);
            card->setGeometry(0, slot.top, m_holder->width(), slot.height);
            card->setRow(row);
            card->show();
            if (focused)
                focus->setFocus(Qt::OtherFocusReason);
        } else {
            card->setRow(row);
            const QRect box(0, slot.top, m_holder->width(), slot.height);
            if (card->geometry() != box)
                card->setGeometry(box);
            if (card->isHidden())
                card->show();
        }
        shown.append(card);
        placed.insert(card);
    }
    for (const QPointer<QueueCard> &card : std::as_const(m_shown)) {
        if (card && !placed.contains(card) && card->parentWidget() == m_holder && !keep.contains(card->id()))
            m_retire(card);
    }
    m_shown = shown;
}

void BoardColumn::scrolled()
{
    if (!m_batch)
        place(wanted());
}

QList<QueueCard *> BoardColumn::cards() const
{
    QList<QueueCard *> out;
    for (const QPointer<QueueCard> &card : m_shown) {
        if (card && card->parentWidget() == m_holder)
            out.append(card);
    }
    return out;
}

QRect BoardColumn::cardBox(const QString &id) const
{
    const qsizetype k = m_index.value(id, -1);
    if (k < 0)
        return {};
    return QRect(0, m_slots.at(k).top, m_holder->width(), m_slots.at(k).height);
}

QueueCard *BoardColumn::bringIntoView(const QString &id)
{
    const QRect box = cardBox(id);
    if (box.isNull())
        return nullptr;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int view = m_scroll->viewport()->height();
    if (box.top() < bar->value())
        bar->setValue(box.top());
    else if (box.bottom() >= bar->value() + view)
        bar->setValue(std::min(box.top(), box.bottom() + 1 - view));
    place(wanted(id));
    for (QueueCard *card : cards()) {
        if (card->id() == id)
            return card;
    }
    return nullptr;
}

QueueCard *BoardColumn::cardAround(QWidget *widget) const
{
    for (QWidget *at = widget; at; at = at->parentWidget()) {
        if (at->parentWidget() == m_holder)
            return at == m_measurer ? nullptr : qobject_cast<QueueCard *>(at);
        if (at == this)
            break;
    }
    return nullptr;
}

bool BoardColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_holder && event->type() == QEvent::Show)
        m_laidOut = true;
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        if (watched == m_holder && m_laidOut && m_holder->width() != m_width) {
            // Names wrap otherwise at another width: every card's height is measured again.
            remeasure();
            place(wanted());
        } else if (watched == m_scroll->viewport()) {
            place(wanted());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Tab, Shift+Tab and the arrows on a card's buttons go through the column's rows in order,
// bringing the next card into view (it may not have been made yet), and leave the column after
// its last row.
bool BoardColumn::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    QueueCard *card = cardAround(focus);
    if (!card || m_batch)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> stops = card->focusStops();
    const qsizetype at = stops.indexOf(focus);
    const qsizetype step = next ? 1 : -1;
    if (at >= 0 && at + step >= 0 && at + step < stops.size()) {
        stops.at(at + step)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const QString id = card->id();
    for (qsizetype k = m_index.value(id, -1) + step; k >= 0 && k < m_rows.size(); k += step) {
        QueueCard *target = bringIntoView(m_rows.at(k).id);
        const QList<QWidget *> targetStops = target ? target->focusStops() : QList<QWidget *> {};
        if (!targetStops.isEmpty()) {
            (next ? targetStops.first() : targetStops.last())
                ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return leave(focus, next);
}

// Focus to the first widget before or after the column's cards that takes it from the keyboard.
bool BoardColumn::leave(QWidget *from, bool next)
{
    for (QWidget *at = next ? from->nextInFocusChain() : from->previousInFocusChain(); at && at != from;
         at = next ? at->nextInFocusChain() : at->previousInFocusChain()) {
        if (m_holder->isAncestorOf(at) || at->window() != window())
            continue;
        if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) && !at->focusProxy()) {
            at->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

TodayBoard::TodayBoard(Clinic &clinic, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_reminders(new RemindersPanel(clinic, this))
{
    setObjectName(QStringLiteral("todayBoard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(14);
    const struct
    {
        const char16_t *label;
        const char *icon;
        QColor color;
    } statDefs[] = {
        { u"مواعيد اليوم", "calendar", QColor(0x191919) },
        { u"في الانتظار", "hourglass", QColor(0x9A6700) },
        { u"تمت معاينتهم", "check-circle", QColor(0x0F7B6C) },
        { u"لم يحضروا", "person", QColor(0x6B6A66) },
    };
    for (const auto &def : statDefs) {
        auto *card = new StatCard(QString::fromUtf16(def.label), QStringLiteral("0"),
                                  QString::fromLatin1(def.icon), def.color, {}, this);
        m_stats.append(card);
        stats->addWidget(card);
    }
    column->addLayout(stats);

    auto *lower = new QHBoxLayout;
    lower->setSpacing(12);
    const struct
    {
        const char16_t *title;
        const char *status;
    } columnDefs[] = {
        { u"عند الطبيب", "in_room" },
        { u"في الانتظار", "arrived" },
        { u"محجوزون لم يصلوا", "booked" },
        { u"انتهى", "done" },
    };
    for (const auto &def : columnDefs) {
        auto *board = new BoardColumn(
            clinic, QString::fromUtf16(def.title),
            AppointmentActions::statusColor(QString::fromLatin1(def.status)),
            [this](const DayRow &row) { return cardFor(row); }, [this](QueueCard *card) { retire(card); },
            this);
        m_columns.append(board);
        lower->addWidget(board, 1);
    }
    m_reminders->setFixedWidth(remindersWidth(0));
    lower->addWidget(m_reminders, 0);
    column->addLayout(lower, 1);
}

int TodayBoard::remindersWidth(int boardWidth)
{
    // 290 where the board has the room; in a small window the panel gives up some of it, so
    // that the columns keep enough width for a name of three parts on two or three lines.
    return std::clamp(boardWidth * 29 / 100, 210, 290);
}

void TodayBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int wanted = remindersWidth(width());
    if (m_reminders->width() != wanted || m_reminders->minimumWidth() != wanted)
        m_reminders->setFixedWidth(wanted);
}

void TodayBoard::setRows(const DayRows &rows)
{
    const BoardCounts counts = BoardCounts::of(rows);
    m_stats[0]->setValue(QString::number(counts.day));
    m_stats[1]->setValue(QString::number(counts.waiting));
    m_stats[2]->setValue(QString::number(counts.done));
    m_stats[3]->setValue(QString::number(counts.noShow));

    QList<DayRows> perColumn(m_columns.size());
    for (const DayRow &row : rows) {
        const int column = columnOf(row.status);
        if (column >= 0)
            perColumn[column].append(row);
    }
    // The card with the focus stays made wherever its row goes.
    QString focused;
    if (QWidget *focus = QApplication::focusWidget()) {
        for (QWidget *at = focus; at; at = at->parentWidget()) {
            if (auto *card = qobject_cast<QueueCard *>(at); card && m_cards.value(card->id()) == card) {
                focused = card->id();
                break;
            }
        }
    }
    // Scrolling that the new heights cause places nothing until every column has its rows.
    for (BoardColumn *column : std::as_const(m_columns))
        column->setBatch(true);
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        m_columns[k]->setRows(perColumn.at(k));
    QSet<QString> keep;
    for (BoardColumn *column : std::as_const(m_columns))
        keep.unite(column->wanted(focused));
    for (BoardColumn *column : std::as_const(m_columns))
        column->place(keep);
    for (BoardColumn *column : std::as_const(m_columns))
        column->setBatch(false);
    // Cards whose appointment left the day, or went out of view in another column.
    const QList<QPointer<QueueCard>> made = m_cards.values();
    for (const QPointer<QueueCard> &card : made) {
        if (card && !keep.contains(card->id()))
            retire(card);
    }
}

QueueCard *TodayBoard::cardFor(const DayRow &row)
{
    QPointer<QueueCard> &card = m_cards[row.id];
    if (!card)
        card = new QueueCard(m_clinic, row, this);
    return card;
}

void TodayBoard::retire(QueueCard *card)
{
    if (!card)
        return;
    const auto at = m_cards.constFind(card->id());
    if (at != m_cards.cend() && at.value() == card)
        m_cards.erase(at);
    // It goes once control returns to the event loop (it may be running the click that moved
    // it). Its focus goes with it rather than on to a neighbour while the board is updating.
    if (QWidget *focus = QApplication::focusWidget(); focus && (focus == card || card->isAncestorOf(focus)))
        focus->clearFocus();
    card->hide();
    card->deleteLater();
}
