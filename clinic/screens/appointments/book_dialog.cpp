/*
 * Shows the booking form and writes the appointment through the clinic. The form's state is the
 * patient, the day, the chosen time and the day's busy times; the pickers run as coroutines and
 * hand their result to setPatient or setDay. A new day reloads the busy times and drops the chosen
 * time before the time chips are rebuilt, because the chips are built from that state. Saving
 * checks that a patient and a time are set, then books.
 */
#include "book_dialog.h"

#include "booking_data.h"
#include "buttons.h"
#include "choice_chips.h"
#include "clinic/repo.h"
#include "clock.h"
#include "date_field.h"
#include "desk.h"
#include "dropdown.h"
#include "field.h"
#include "front_desk_links.h"
#include "isolate.h"
#include "money.h"
#include "text.h"
#include "time_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The option's value is the service id, which save passes on to the clinic; the name and price are
// only its label.
Dropdown::Options serviceOptions(const Rows &services)
{
    Dropdown::Options options;
    for (const Row &service : services) {
        options.append({ service.value(QStringLiteral("id")),
                         s(service.value(QStringLiteral("name"))) + QStringLiteral(" · ")
                             + isolate(Money::fmt(service.value(QStringLiteral("price")))) });
    }
    return options;
}

QString patientLabel(const std::optional<Row> &patient)
{
    if (!patient)
        return QStringLiteral("اختر المريض");
    return s(patient->value(QStringLiteral("name"))) + QStringLiteral(" — ملف ")
        + isolate(s(patient->value(QStringLiteral("file_no"))));
}

} // namespace

// The body widget is created here because the base class and the member widgets both need the same
// one, and the base is initialised before any member exists.
BookDialog::BookDialog(Clinic &clinic, const BookRequest &request, QWidget *parent)
    : BookDialog(clinic, request, new QWidget, parent)
{ }

// The requested time is kept twice: m_slot is the current choice and changes with the chips, while
// m_at stays as asked so that the time remains on offer. The save callback captures this before
// construction is finished, so it must not be called until the constructor is done.
BookDialog::BookDialog(Clinic &clinic, const BookRequest &request, QWidget *body, QWidget *parent)
    : FormDialog(
        QStringLiteral("حجز موعد"), { body }, [this] { return saveAsync(); }, 640, QStringLiteral("حجز"),
        parent)
    , m_clinic(clinic)
    , m_at(request.at)
    , m_day(request.day.value_or(Clock::now().toLocalTime().date()))
    , m_slot(request.at)
    , m_patient(request.patient)
    , m_patientButton(Buttons::outlined(patientLabel(request.patient), body))
    , m_dateButton(Buttons::outlined(longDate(QDateTime(m_day, QTime(12, 0))), body))
    , m_service(new Dropdown(QStringLiteral("الخدمة (اختياري)"), QVariant(),
                             serviceOptions(BookingData(clinic).services()), {}, body))
    , m_notes(new Field(QStringLiteral("ملاحظات"), {}, body))
    , m_chipBox(new QWidget(body))
{
    setObjectName(QStringLiteral("bookDialog"));
    // Must be loaded before buildChips, which disables the chips of the busy times.
    m_busy = BookingData(clinic).busyTimes(m_day);

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_patientButton->setObjectName(QStringLiteral("bookPatient"));
    m_patientButton->setMinimumHeight(42);
    column->addWidget(m_patientButton);

    auto *dayRow = new QHBoxLayout;
    dayRow->setSpacing(12);
    auto *dayColumn = new QVBoxLayout;
    dayColumn->setSpacing(6);
    dayColumn->addWidget(fieldLabel(QStringLiteral("اليوم"), body));
    m_dateButton->setObjectName(QStringLiteral("bookDay"));
    Buttons::setIcon(m_dateButton, QStringLiteral("calendar"), Theme::muted);
    dayColumn->addWidget(m_dateButton);
    dayRow->addLayout(dayColumn, 1);
    // The date reads whole; a long service name gives way instead (the list shows it whole).
    m_service->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_service->comboBox()->setMinimumContentsLength(8);
    holdDateWidth();
    dayRow->addWidget(m_service, 1, Qt::AlignBottom);
    column->addLayout(dayRow);

    column->addWidget(fieldLabel(QStringLiteral("الوقت (الرمادي محجوز)"), body));
    (new QVBoxLayout(m_chipBox))->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chipBox);
    column->addWidget(m_notes);

    connect(m_patientButton, &QPushButton::clicked, this, [this] { choosePatient(); });
    connect(m_dateButton, &QPushButton::clicked, this, [this] { chooseDay(); });
    // Comes after the chip box has its layout, since the chips are added to it.
    buildChips();
    retitle();
}

// The button may not shrink below its current text. The old minimum is dropped first, so a shorter
// date can make it narrower again; call this after each change of the text.
void BookDialog::holdDateWidth()
{
    m_dateButton->setMinimumWidth(0);
    m_dateButton->setMinimumWidth(m_dateButton->sizeHint().width());
}

void BookDialog::fitForm()
{
    // The times changed: the layouts measure afresh, and the dialog's scrolling body follows
    // the form's new height, short of the window.
    m_chipBox->updateGeometry();
    m_chipBox->parentWidget()->updateGeometry();
}

QList<int> BookDialog::offeredSlots(QPair<int, int> hours, int slot, const QDate &day,
                                    std::optional<QTime> at, const QDateTime &now)
{
    // A slot under 5 minutes, zero and negative included, falls back to 15, which also keeps the
    // loop below from running forever.
    slot = slot >= 5 ? slot : 15;
    QList<int> minutes;
    // The closing time itself is not offered: 600 to 1080 in steps of 15 ends at 1065, or 17:45.
    // Times from 1440 on are left out because a QTime cannot hold them.
    for (int minute = hours.first; minute < hours.second && minute < 1440; minute += slot)
        minutes.append(minute);
    // A requested time that is off the steps, such as 10:20 with 15-minute slots, is added at the
    // front, whatever its place in the day.
    if (at) {
        const int chosen = at->hour() * 60 + at->minute();
        if (!minutes.contains(chosen))
            minutes.prepend(chosen);
    }
    const QDateTime local = now.toLocalTime();
    // Runs after the requested time was added, so that one is dropped too once it has passed. At
    // 10:07 today, 10:00 goes and 10:15 stays; the current minute itself is still offered.
    if (day == local.date()) {
        const int current = local.time().hour() * 60 + local.time().minute();
        minutes.removeIf([current](int minute) { return minute < current; });
    }
    return minutes;
}

// The text serves as the chip's key as well as its label. It has to match the format of the
// entries in m_busy and the "HH:mm" that buildChips parses back into a time.
QString BookDialog::chipText(int minute)
{
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// Gives the buttons in the order of the options, or an empty list while no chips exist.
QList<QPushButton *> BookDialog::chips() const
{
    QList<QPushButton *> out;
    if (m_chips) {
        for (const ChipOption &option : m_chips->options())
            out.append(m_chips->chip(option.key));
    }
    return out;
}

void BookDialog::buildChips()
{
    // The old chips are destroyed at once, so this must not be called from their own valueChanged
    // signal.
    delete m_chips;
    QList<ChipOption> options;
    for (const int minute : offeredSlots(m_clinic.hours(), m_clinic.slotMinutes(), m_day, m_at, Clock::now()))
        options.append({ chipText(minute), chipText(minute) });
    m_chips = new ChoiceChips(options, ChoiceChips::Mode::Single, m_chipBox);
    m_chips->setObjectName(QStringLiteral("bookTimes"));
    for (const ChipOption &option : std::as_const(options))
        m_chips->setOptionEnabled(option.key, !m_busy.contains(option.key));
    // The value is set before the signal is connected, so restoring the choice does not run the
    // handler below.
    if (m_slot)
        m_chips->setValue(chipText(m_slot->hour() * 60 + m_slot->minute()));
    connect(m_chips, &ChoiceChips::valueChanged, this, [this](const QString &key) {
        m_slot = QTime::fromString(key, QStringLiteral("HH:mm"));
        retitle();
    });
    m_chipBox->layout()->addWidget(m_chips);
    fitForm();
}

void BookDialog::retitle()
{
    QString title = QStringLiteral("حجز موعد");
    if (m_slot && m_at)
        title = QStringLiteral("حجز ") + longDate(QDateTime(m_day, QTime(12, 0))) + QStringLiteral(" · ")
            + isolate(chipText(m_at->hour() * 60 + m_at->minute()));
    titleText()->setText(title);
    setWindowTitle(title);
}

// The chosen time is cleared because it may be taken on the new day, so the user has to pick
// again. Both the busy times and the cleared choice must be in place before buildChips reads them.
void BookDialog::setDay(const QDate &day)
{
    m_day = day;
    // The time of day is only a filler here, as the label needs just the date.
    m_dateButton->setText(longDate(QDateTime(day, QTime(12, 0))));
    holdDateWidth();
    m_busy = BookingData(m_clinic).busyTimes(day);
    m_slot.reset();
    buildChips();
    retitle();
}

void BookDialog::setPatient(const Row &patient)
{
    m_patient = patient;
    m_patientButton->setText(patientLabel(patient));
}

// The dialog may be destroyed while the picker is open, so after the wait it is reached only
// through the guarded pointer. Leaving the picker without a choice keeps the patient as it was.
QCoro::Task<void> BookDialog::choosePatient()
{
    QPointer<BookDialog> self(this);
    QCoro::Task<std::optional<Row>> picking = FrontDeskLinks::pickPatient(this, m_clinic);
    const std::optional<Row> chosen = co_await std::move(picking);
    if (self && chosen)
        self->setPatient(*chosen);
}

QCoro::Task<void> BookDialog::chooseDay()
{
    QPointer<BookDialog> self(this);
    const QDate today = Clock::now().toLocalTime().date();
    const QDate at = m_day;
    const QString heading = QStringLiteral("يوم الموعد");
    // Bookings can be made from today up to 365 days ahead.
    const QDate last = today.addDays(365);
    QCoro::Task<std::optional<QDate>> picking = pickDate(this, heading, at, today, last);
    const std::optional<QDate> picked = co_await std::move(picking);
    // Picking the day already shown also goes through setDay and clears the chosen time.
    if (self && picked)
        self->setDay(*picked);
}

// Wraps the plain save in the task the form expects. An exception from the clinic is stored in the
// task and thrown again where it is awaited.
QCoro::Task<std::optional<QString>> BookDialog::saveAsync()
{
    co_return save();
}

// A returned text says what is missing, and nothing has been written then; an empty result means
// the booking went through.
std::optional<QString> BookDialog::save()
{
    if (!m_patient)
        return QStringLiteral("اختر المريض.");
    if (!m_slot)
        return QStringLiteral("اختر الوقت.");
    const QString notes = m_notes->text().trimmed();
    // The day and time are combined as local time. Notes made only of spaces are trimmed to
    // nothing and passed as absent.
    m_clinic.book(s(m_patient->value(QStringLiteral("id"))), QDateTime(m_day, *m_slot),
                  notes.isEmpty() ? std::nullopt : std::optional<QString>(notes), s(m_service->value()));
    return std::nullopt;
}

// The request is taken by value so that the coroutine owns it. Without a visible widget to open
// over, nothing happens.
QCoro::Task<void> bookDialog(QWidget *context, Clinic &clinic, BookRequest request)
{
    if (!context || !context->isVisible())
        co_return;
    auto *dialog = new BookDialog(clinic, request, context);
    co_await FormDialog::ask(dialog);
}
