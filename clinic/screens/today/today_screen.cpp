/*
 * Builds one page that serves either as today's board or as the dated appointments view, a choice
 * fixed at construction. The header's controls change m_day or m_listMode and hand both to the
 * live view as its deps; loadDay fetches the rows through the shared DayWatch, and build puts them
 * into the widget of the current mode. The board has no day to navigate: a single-shot timer
 * reloads it at local midnight and is then armed again. The two pickers run in coroutines that
 * check the page still exists before they go on.
 */
#include "today_screen.h"

#include "board.h"
#include "buttons.h"
#include "clinic/day_watch.h"
#include "clinic/repo.h"
#include "clinic/screens/agenda/day_grid.h"
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic/screens/appointments/front_desk_links.h"
#include "clock.h"
#include "date_field.h"
#include "list.h"
#include "live.h"
#include "local_db.h"
#include "segmented.h"
#include "session.h"
#include "theme.h"
#include "time_text.h"
#include "toast.h"
#include "today_data.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A date as the day button writes it ("yyyy/MM/dd"), made of the widest digit of the font.
QString widestDate(const QFont &font)
{
    // Digits may differ in width, so each is measured. Should 4 be the widest, the result is
    // 4444/44/44, which leaves room for the digits of every real date; on a tie the earlier digit
    // stays.
    const QFontMetrics metrics(font);
    QChar widest = u'0';
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    const QString four(4, widest);
    const QString two(2, widest);
    return four + u'/' + two + u'/' + two;
}

} // namespace

// The header's actions, made before the page so that the page frame can place them.
struct TodayScreen::Header
{
    // Pointers of the other form stay null: walkIn on the appointments page; modes, previous, date
    // and next on the board. Check the form or the pointer before using one.
    QList<QWidget *> actions;
    Segmented *modes = nullptr;
    QToolButton *previous = nullptr;
    QPushButton *date = nullptr;
    QToolButton *next = nullptr;
    QPushButton *walkIn = nullptr;
    QPushButton *book = nullptr;

    explicit Header(bool appointments)
    {
        if (appointments) {
            modes = new Segmented({ { QStringLiteral("grid"), QStringLiteral("جدول") },
                                    { QStringLiteral("list"), QStringLiteral("قائمة") } });
            modes->setObjectName(QStringLiteral("gridListSwitch"));
            modes->setValue(QStringLiteral("grid"));
            actions << modes;
            previous = Buttons::icon(QStringLiteral("chevron-right"), QStringLiteral("اليوم السابق"));
            previous->setObjectName(QStringLiteral("previousDay"));
            date = Buttons::outlined(QStringLiteral("اليوم"));
            date->setObjectName(QStringLiteral("dayButton"));
            Buttons::setIcon(date, QStringLiteral("calendar"), Theme::muted);
            next = Buttons::icon(QStringLiteral("chevron-left"), QStringLiteral("اليوم التالي"));
            next->setObjectName(QStringLiteral("nextDay"));
            // "اليوم" and a date take the same width, so the buttons around stay in place.
            actions << previous
                    << Buttons::holdWidest(date, { QStringLiteral("اليوم"), widestDate(date->font()) })
                    << next;
        } else {
            walkIn = Buttons::outlined(QStringLiteral("مريض بدون موعد"));
            Buttons::setIcon(walkIn, QStringLiteral("walk-in"), Theme::ink);
            actions << walkIn;
        }
        book = Buttons::filled(QStringLiteral("حجز موعد"));
        Buttons::setIcon(book, QStringLiteral("plus"), Qt::white);
        actions << book;
    }
};

namespace {

QCoro::Task<DayLoad> loadDay(std::shared_ptr<DayWatch> days, QDate date)
{
    // The coroutine holds its own share of the DayWatch and its own copy of the date, as both come
    // by value. Noon lies far enough from either midnight that a clock change does not push it
    // into another date.
    co_return DayLoad { date, days->day(TodayReads::noonOf(date)) };
}

QDate localToday()
{
    return Clock::now().toLocalTime().date();
}

} // namespace

// The header is made before delegating because DeskPage, the base, takes its actions before any
// member of this class exists. The private constructor then hands the pointer to m_header, which
// owns it.
TodayScreen::TodayScreen(Clinic &clinic, bool appointmentsMode, QWidget *parent)
    : TodayScreen(clinic, appointmentsMode, new Header(appointmentsMode), parent)
{ }

TodayScreen::TodayScreen(Clinic &clinic, bool appointmentsMode, Header *header, QWidget *parent)
    : DeskPage(
        appointmentsMode ? QStringLiteral("المواعيد") : QStringLiteral("اليوم في العيادة"), new QWidget,
        { .subtitle = longDate(QDateTime(localToday(), QTime(12, 0))), .actions = header->actions }, parent)
    , m_clinic(clinic)
    , m_days(std::make_shared<DayWatch>(clinic))
    , m_appointments(appointmentsMode)
    , m_header(header)
    , m_day(localToday())
{
    setObjectName(appointmentsMode ? QStringLiteral("appointmentsPage") : QStringLiteral("todayPage"));
    auto *live = new Live<DayLoad>(
        clinic.session().db(),
        [this] {
            // The board always shows the day it is now.
            return loadDay(m_days, m_appointments ? m_day : localToday());
        },
        [this](QWidget *current, const DayLoad &load) { return build(current, load); }, { m_day, m_listMode },
        child());
    m_live = live;
    auto *layout = new QVBoxLayout(child());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(live);

    // The date is worked out at the click. On the board m_day keeps the date the page was made on,
    // so a board left open past midnight has to ask localToday() instead.
    connect(m_header->book, &QPushButton::clicked, this,
            [this] { bookDialog(this, m_clinic, BookRequest { m_appointments ? m_day : localToday() }); });
    if (m_header->walkIn)
        connect(m_header->walkIn, &QPushButton::clicked, this, [this] { walkIn(); });
    if (m_appointments) {
        connect(m_header->modes, &Segmented::valueChanged, this,
                [this](const QString &key) { setListMode(key == QLatin1String("list")); });
        // Calendar days, not 24 hours: a day of 23 or 25 hours must not skip or repeat a date.
        connect(m_header->previous, &QToolButton::clicked, this, [this] { setDay(m_day.addDays(-1)); });
        connect(m_header->next, &QToolButton::clicked, this, [this] { setDay(m_day.addDays(1)); });
        connect(m_header->date, &QPushButton::clicked, this, [this] { pickDay(); });
        showDay();
    } else {
        m_midnight.setSingleShot(true);
        connect(&m_midnight, &QTimer::timeout, this, [this] {
            m_live->reload();
            armMidnight();
        });
        armMidnight();
    }
}

// Defined here, where Header is complete: unique_ptr cannot delete a type that is only declared.
TodayScreen::~TodayScreen() = default;

TodayBoard *TodayScreen::board() const
{
    return qobject_cast<TodayBoard *>(m_live->content());
}

DayGrid *TodayScreen::grid() const
{
    return qobject_cast<DayGrid *>(m_live->content());
}

AppointmentList *TodayScreen::list() const
{
    return qobject_cast<AppointmentList *>(m_live->content());
}

Segmented *TodayScreen::modeSwitch() const
{
    return m_header->modes;
}

QToolButton *TodayScreen::previousDay() const
{
    return m_header->previous;
}

QToolButton *TodayScreen::nextDay() const
{
    return m_header->next;
}

QPushButton *TodayScreen::dateButton() const
{
    return m_header->date;
}

int TodayScreen::midnightIn() const
{
    return m_midnight.isActive() ? m_midnight.interval() : -1;
}

void TodayScreen::setDay(const QDate &day)
{
    // The board has no date button, which showDay would dereference. An invalid date or the day
    // already shown changes nothing.
    if (!m_appointments || !day.isValid() || day == m_day)
        return;
    m_day = day;
    showDay();
    m_live->setDeps({ m_day, m_listMode });
}

void TodayScreen::setListMode(bool list)
{
    if (!m_appointments)
        return;
    // Set before the comparison, so that a caller other than the switch moves the switch too. A
    // call that finds the mode already taken ends at the comparison and hands over no new deps.
    m_header->modes->setValue(list ? QStringLiteral("list") : QStringLiteral("grid"));
    if (list == m_listMode)
        return;
    m_listMode = list;
    m_live->setDeps({ m_day, m_listMode });
}

void TodayScreen::showDay()
{
    m_header->date->setText(m_day == localToday() ? QStringLiteral("اليوم")
                                                  : dateFmt(QDateTime(m_day, QTime(12, 0))));
    setSubtitle(longDate(QDateTime(m_day, QTime(12, 0))));
}

// Keeps the current widget when it already has the type the mode asks for and only gives it the
// new rows. Otherwise, and also when current is null, the cast gives null and a new widget is
// made.
QWidget *TodayScreen::build(QWidget *current, const DayLoad &load)
{
    setSubtitle(longDate(QDateTime(load.date, QTime(12, 0))));
    if (!m_appointments) {
        auto *board = qobject_cast<TodayBoard *>(current);
        if (!board)
            board = new TodayBoard(m_clinic);
        board->setRows(load.rows);
        return board;
    }
    if (m_listMode) {
        auto *list = qobject_cast<AppointmentList *>(current);
        if (!list)
            list = new AppointmentList(m_clinic);
        list->setDay(load.date, load.rows);
        return list;
    }
    auto *grid = qobject_cast<DayGrid *>(current);
    if (!grid)
        grid = new DayGrid(m_clinic);
    grid->setDay(load.date, load.rows);
    return grid;
}

void TodayScreen::armMidnight()
{
    const QDateTime now = Clock::now().toLocalTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // The wait is at least 1 ms and at most 24 hours, which fits an int. At 00:00 of a 25-hour day
    // 90,000,000 ms remain but 86,400,000 are armed: the timer fires at 23:00, reloads the same
    // date and is armed for the last hour. A timeout that comes early is made up for in the same
    // way.
    m_midnight.start(int(qBound<qint64>(1, now.msecsTo(midnight), 24LL * 3600 * 1000)));
}

QCoro::Task<void> TodayScreen::walkIn()
{
    // The page may be destroyed while the picker is open. The pointer is null then, and no member
    // may be touched after the co_await until it is checked.
    QPointer<TodayScreen> self(this);
    QCoro::Task<std::optional<Row>> picking = FrontDeskLinks::pickPatient(this, m_clinic);
    const std::optional<Row> patient = co_await std::move(picking);
    if (!self || !patient)
        co_return;
    try {
        m_clinic.walkIn(s(patient->value(QStringLiteral("id"))));
        toast(this, s(patient->value(QStringLiteral("name"))) + QStringLiteral(" في قائمة الانتظار."));
    } catch (const std::exception &failure) {
        // A ClinicError brings its own message for the user; another exception shows what(), read
        // as UTF-8.
        const auto *refusal = dynamic_cast<const ClinicError *>(&failure);
        toast(this, refusal ? refusal->message() : QString::fromUtf8(failure.what()), true);
    }
}

QCoro::Task<void> TodayScreen::pickDay()
{
    QPointer<TodayScreen> self(this);
    const QDate at = m_day;
    // The picker is given 1 January 2024 up to 365 days from today. The arrow buttons do not keep
    // to this range, since setDay takes any valid date.
    const QDate last = localToday().addDays(365);
    const QString heading = QStringLiteral("اختر اليوم");
    const QDate first(2024, 1, 1);
    QCoro::Task<std::optional<QDate>> picking = pickDate(this, heading, at, first, last);
    const std::optional<QDate> picked = co_await std::move(picking);
    if (self && picked)
        self->setDay(*picked);
}
