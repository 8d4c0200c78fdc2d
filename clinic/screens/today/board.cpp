#include "board.h"

#include "appointment_actions.h"
#include "card.h"
#include "reminders.h"
#include "widgets/pill.h"
#include "widgets/statcard.h"
#include "widgets/text.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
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

BoardColumn::BoardColumn(const QString &title, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_pillHolder(new QWidget(this))
    , m_empty(new Text(QStringLiteral("لا أحد"), ts(13, { .c = Theme::faint }), this))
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

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("boardColumnCards"));
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    m_list->addWidget(m_empty);
    m_list->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
}

void BoardColumn::setCards(const QList<QueueCard *> &cards)
{
    QWidget *holder = m_empty->parentWidget();
    // Cards that left the column go first; then each card is put in place, which moves only
    // those whose place changed (a reload usually changes one card or none).
    const QSet<QueueCard *> wanted(cards.cbegin(), cards.cend());
    for (QueueCard *card : this->cards()) {
        if (!wanted.contains(card))
            m_list->removeWidget(card);
    }
    for (qsizetype k = 0; k < cards.size(); ++k) {
        QueueCard *card = cards.at(k);
        QLayoutItem *item = m_list->itemAt(int(k));
        if (item && item->widget() == card)
            continue;
        if (card->parentWidget() != holder)
            card->setParent(holder);
        m_list->removeWidget(card);
        m_list->insertWidget(int(k), card);
        card->show();
    }
    m_empty->setVisible(cards.isEmpty());
    if (m_count != cards.size() || m_count == 0) {
        m_count = int(cards.size());
        const QColor color = m_pill->color();
        delete m_pill;
        m_pill = new Pill(QString::number(m_count), color, m_pillHolder);
        m_pillHolder->layout()->addWidget(m_pill);
    }
}

QList<QueueCard *> BoardColumn::cards() const
{
    QList<QueueCard *> out;
    for (int k = 0; k < m_list->count(); ++k) {
        if (auto *card = qobject_cast<QueueCard *>(m_list->itemAt(k)->widget()))
            out.append(card);
    }
    return out;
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
        auto *board = new BoardColumn(QString::fromUtf16(def.title),
                                      AppointmentActions::statusColor(QString::fromLatin1(def.status)), this);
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

    QList<QList<QueueCard *>> perColumn(m_columns.size());
    QHash<QString, QPointer<QueueCard>> kept;
    for (const DayRow &row : rows) {
        const int column = columnOf(row.status);
        if (column < 0)
            continue;
        const QString &id = row.id;
        QPointer<QueueCard> card = m_cards.take(id);
        if (card)
            card->setRow(row);
        else
            card = new QueueCard(m_clinic, row, this);
        kept.insert(id, card);
        perColumn[column].append(card);
    }
    // Cards whose appointment left the day go once control returns to the event loop (one may
    // be running the click that moved it).
    for (const QPointer<QueueCard> &gone : std::as_const(m_cards)) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
    m_cards = kept;
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        m_columns[k]->setCards(perColumn.at(k));
}
