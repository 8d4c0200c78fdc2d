/*
 * Lists the doses of the vaccine schedule for one child and records those given. A Live view loads
 * the given doses by code, and build() sets each against its due date and the clock to choose its
 * icon, colours, subtitle and button. The button opens a dialog through give(), whose callback
 * writes the record; the view then brings the change back. Because a status also depends on the
 * date, a timer reloads the view at midnight. Without a birth date neither the view nor the timer
 * exists.
 */
#include "vaccines_panel.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "clock.h"
#include "field.h"
#include "follow_up_dates_data.h"
#include "form_dialog.h"
#include "icon_view.h"
#include "isolate.h"
#include "list_row.h"
#include "live.h"
#include "local_db.h"
#include "session.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"
#include "vaccine_data.h"

#include <algorithm>

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor givenColor { 0x0f, 0x7b, 0x6c };
const QColor lateColor { 0xc4, 0x30, 0x2b };
const QColor soonColor { 0x9a, 0x67, 0x00 };
const QColor laterColor { 0xa5, 0xa4, 0xa0 };

// Keeps only the calendar date, as due dates are counted from the day of birth; gives nothing when
// the stored value cannot be read as a date.
std::optional<QDate> birthDate(const Row &patient)
{
    const std::optional<QDateTime> born = parseDate(patient.value(QStringLiteral("birth_date")));
    return born ? std::optional<QDate>(born->date()) : std::nullopt;
}

QCoro::Task<QHash<QString, Row>> loadGiven(Clinic *clinic, QString patientId)
{
    co_return VaccineWork::given(*clinic, patientId);
}

QCoro::Task<std::optional<QString>> saveDose(QPointer<Field> lot, Clinic *clinic, QString patientId,
                                             QString code)
{
    // The field is gone once its dialog has been destroyed; nothing is recorded then.
    if (!lot)
        co_return QStringLiteral("أُغلق النموذج.");
    VaccineWork::give(*clinic, patientId, code, lot->text());
    co_return std::nullopt;
}

// "أُعطي 2025/03/02 · رقم الطبخة A12", or "موعده 2025/03/02 — متأخر".
QString subtitleOf(DoseStatus status, const Row *given, const QDate &due)
{
    // A record decides the wording by itself; the status matters only for a dose without one,
    // where it can add the late mark.
    if (given) {
        QString line
            = QStringLiteral("أُعطي ") + isolate(dateFmt(parseDate(given->value(QStringLiteral("given_on")))));
        const QString lot = s(given->value(QStringLiteral("lot")));
        if (!lot.isEmpty())
            line += QStringLiteral(" · رقم الطبخة ") + isolate(lot);
        return line;
    }
    QString line = QStringLiteral("موعده ") + isolate(due.toString(QStringLiteral("yyyy/MM/dd")));
    if (status == DoseStatus::Late)
        line += QStringLiteral(" — متأخر");
    return line;
}

} // namespace

// birthDate() is read for the title as well as for m_birth, because the base class is built before
// any member has its value.
VaccinesPanel::VaccinesPanel(Clinic &clinic, const Row &patient, QWidget *parent)
    : Panel(birthDate(patient) ? QStringLiteral("اللقاحات — الجدول الوطني") : QStringLiteral("اللقاحات"),
            nullptr, nullptr, QMargins(8, 8, 8, 10), parent)
    , m_clinic(clinic)
    , m_patient(patient)
    , m_birth(birthDate(patient))
{
    setObjectName(QStringLiteral("vaccinesPanel"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    // Due dates need a birth date, so the constructor stops at the hint. m_live and m_midnight
    // stay null, and build(), which reads m_birth unchecked, is never reached.
    if (!m_birth) {
        auto *hint
            = new Text(QStringLiteral("أضف تاريخ ميلاد الطفل ليظهر جدول اللقاحات (الجدول الوطني السوري)."),
                       ts(13.5, { .c = Theme::secondary }), child());
        hint->setObjectName(QStringLiteral("birthDateHint"));
        hint->setMode(Text::Mode::Wrap);
        column->setContentsMargins(8, 6, 8, 6);
        column->addWidget(hint);
        return;
    }
    const QString patientId = s(patient.value(QStringLiteral("id")));
    Clinic *repo = &clinic;
    auto *live = new Live<QHash<QString, Row>>(
        clinic.session().db(), [repo, patientId] { return loadGiven(repo, patientId); },
        [this](QWidget *current, const QHash<QString, Row> &given) { return build(current, given); },
        { patientId }, child());
    m_live = live;
    column->addWidget(live);

    m_midnight = new QTimer(this);
    m_midnight->setObjectName(QStringLiteral("midnightTimer"));
    // Fires once and is armed again each time, because the wait until the next midnight is not
    // always 24 hours.
    m_midnight->setSingleShot(true);
    // A coarse timer may be off by 5%, which on a wait of ten hours is half an hour.
    m_midnight->setTimerType(Qt::PreciseTimer);
    connect(m_midnight, &QTimer::timeout, this, [this] {
        // The rows may be unchanged in the store, but their statuses have to be judged again for
        // the new day.
        m_live->reload();
        armMidnight();
    });
    armMidnight();
}

// Gives null as well before the view has any content, and for an index outside the list.
ListRow *VaccinesPanel::row(int index) const
{
    if (!m_live || !m_live->content())
        return nullptr;
    const QList<ListRow *> rows = m_live->content()->findChildren<ListRow *>();
    return rows.value(index);
}

void VaccinesPanel::armMidnight()
{
    const QDateTime now = Clock::now().toLocalTime();
    const std::optional<QDateTime> midnight = parseDate(now.date().addDays(1).toString(Qt::ISODate));
    // At least a second: a timer that fires a moment early only comes back shortly after.
    const qint64 wait = midnight ? now.msecsTo(*midnight) : 3'600'000;
    m_midnight->start(int(std::clamp<qint64>(wait, 1000, 25 * 3'600'000)));
}

// Makes the rows on the first call and only refills them afterwards, so a reload keeps the same
// widgets.
QWidget *VaccinesPanel::build(QWidget *current, const QHash<QString, Row> &given)
{
    const QList<VaccineDose> &schedule = FollowUpDates::vaccineSchedule();
    QWidget *list = current;
    if (!list) {
        list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const VaccineDose &dose : schedule) {
            // The icon and the blank subtitle are placeholders that the loop below replaces within
            // the same call.
            auto *row = new ListRow(QStringLiteral("clock"), dose.label, QStringLiteral(" "), nullptr, list);
            row->setObjectName(dose.code);
            row->setMinimumHeight(46);
            column->addWidget(row);
        }
    }
    // Read once, so that all the doses are judged against the same moment.
    const QDateTime now = Clock::now();
    const QList<ListRow *> rows = list->findChildren<ListRow *>();
    // Rows and doses are paired by position, which holds because the rows were added in the
    // schedule's order. Checking both sizes keeps the index inside either list.
    for (qsizetype k = 0; k < schedule.size() && k < rows.size(); ++k) {
        const VaccineDose &dose = schedule.at(k);
        ListRow *row = rows.at(k);
        const auto found = given.constFind(dose.code);
        // Points into the given hash, so it is good only during this call; null means the dose has
        // no record.
        const Row *record = found == given.constEnd() ? nullptr : &found.value();
        const QDate due = FollowUpDates::doseDueDate(*m_birth, dose.months);
        const DoseStatus status = FollowUpDates::doseStatus(record != nullptr, due, now);
        auto *icon = row->findChild<IconView *>();
        switch (status) {
        case DoseStatus::Given:
            icon->setName(QStringLiteral("check-circle"));
            icon->setColor(givenColor);
            break;
        case DoseStatus::Late:
            icon->setName(QStringLiteral("error"));
            icon->setColor(lateColor);
            break;
        case DoseStatus::DueSoon:
            icon->setName(QStringLiteral("clock"));
            icon->setColor(soonColor);
            break;
        case DoseStatus::Later:
            icon->setName(QStringLiteral("clock"));
            icon->setColor(laterColor);
            break;
        }
        row->setSubtitle(subtitleOf(status, record, due));
        // Set in both cases, since a reused row may have been late at the last drawing and be
        // given now.
        row->subtitleText()->setColor(status == DoseStatus::Late ? lateColor : Theme::secondary);
        // "أُعطي" is made the first time a dose shows as not given; a given dose keeps none.
        if (!record && !row->trailing()) {
            QPushButton *giveButton = Buttons::text(QStringLiteral("أُعطي"));
            giveButton->setObjectName(QStringLiteral("giveDose"));
            // The click handler keeps its own copy of the code, as it runs long after this loop.
            const QString code = dose.code;
            connect(giveButton, &QPushButton::clicked, this, [this, code] { give(code); });
            row->setTrailing(giveButton);
        }
        // Hides the button once the dose has a record and shows it again if that record disappears
        // from the store.
        if (row->trailing())
            row->trailing()->setVisible(!record);
    }
    return list;
}

// Opens the dialog for one dose; a code that is not in the schedule does nothing. The date is not
// asked for, as the dose is recorded as given today.
QCoro::Task<void> VaccinesPanel::give(QString code)
{
    const VaccineDose *dose = FollowUpDates::doseOf(code);
    if (!dose)
        co_return;
    auto *lot = new Field(QStringLiteral("رقم الطبخة (اختياري)"), { .autofocus = true });
    lot->setObjectName(QStringLiteral("lot"));
    // The callback gets a guarded pointer and copies instead of the panel, so it does not depend
    // on the panel's members when it runs.
    QPointer<Field> lotRef(lot);
    Clinic *repo = &m_clinic;
    const QString patientId = s(m_patient.value(QStringLiteral("id")));
    auto *dialog = new FormDialog(
        dose->label, { lot },
        [lotRef, repo, patientId, code]() { return saveDose(lotRef, repo, patientId, code); }, 520,
        QStringLiteral("أُعطي اليوم"), this);
    dialog->setObjectName(QStringLiteral("doseDialog"));
    QCoro::Task<bool> asking = FormDialog::ask(dialog);
    co_await std::move(asking);
}
