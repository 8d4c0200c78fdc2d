/*
 * Decides which actions an appointment offers for its status and the user's role, and carries them
 * out. The button and menu functions are pure lookups that return action keys with their labels;
 * run takes such a key back and either opens a view, opens a reminder link, or writes a status
 * through the clinic. Invoicing and cancelling wait for a dialog, so they are coroutines that
 * outlive the call to run and must check that their widget still exists.
 */
#include "appointment_actions.h"

#include "clinic/repo.h"
#include "confirm.h"
#include "desk.h"
#include "front_desk_links.h"
#include "time_text.h"
#include "toast.h"
#include "wa_link_data.h"

#include <exception>

#include <QCoroTask>
#include <QPointer>

namespace AppointmentActions {

namespace {

// The sentence of a failure: the clinic's own refusal, or the failure's text.
QString sentenceOf(const std::exception &failure)
{
    // The cast picks the clinic's own error type out of the general exception, so its message is
    // shown instead of the what() text.
    if (const auto *refusal = dynamic_cast<const ClinicError *>(&failure))
        return refusal->message();
    return QString::fromUtf8(failure.what());
}

// The pointer and the row are taken by value because the coroutine's frame must keep them while
// the dialog is open. The clinic is only a reference and has to outlive the wait.
QCoro::Task<void> invoice(QPointer<QWidget> context, Clinic &clinic, DayRow row)
{
    const std::optional<Row> patient = clinic.patient(row.patientId);
    // An unknown patient or a vanished widget ends the action without opening a dialog.
    if (!patient || !context)
        co_return;
    // Arguments and task are named: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<void> dialog = FrontDeskLinks::charge(context, clinic, *patient, row.id, row.visitId);
    co_await std::move(dialog);
}

// Cancelling cannot be taken back from where it is done: the desk names the patient and the
// time and asks first. Nothing happens when the view that asked is gone meanwhile.
QCoro::Task<void> cancel(QPointer<QWidget> context, Clinic &clinic, DayRow row)
{
    const std::optional<QDateTime> start = parseUtc(row.startsAt);
    QString when;
    // An unreadable start leaves the day and time out of the question, which then names only the
    // patient.
    if (start) {
        const QDateTime local = start->toLocalTime();
        when = QStringLiteral(" يوم ") + longDate(local) + QStringLiteral(" الساعة ") + timeFmt(local);
    }
    const QString body = QStringLiteral("يُلغى موعد ") + row.patient + when + QStringLiteral(".");
    QCoro::Task<bool> asking
        = confirm(context, QStringLiteral("إلغاء الموعد؟"), body, QStringLiteral("إلغاء الموعد"), true);
    const bool sure = co_await std::move(asking);
    // The widget may have been destroyed while the question was open; then even a confirmed
    // cancellation writes nothing.
    if (!sure || !context)
        co_return;
    // The failure is caught here because run's own catch cannot see it: an exception thrown inside
    // a coroutine is stored in its task, and run drops that task.
    try {
        clinic.setStatus(row.id, QStringLiteral("cancelled"));
    } catch (const std::exception &failure) {
        toast(context, sentenceOf(failure), true);
    }
}

} // namespace

QColor statusColor(const QString &status)
{
    static const QHash<QString, QColor> colors = {
        { QStringLiteral("booked"), QColor(0x191919) },  { QStringLiteral("arrived"), QColor(0x9A6700) },
        { QStringLiteral("in_room"), QColor(0x1E54E6) }, { QStringLiteral("done"), QColor(0x0F7B6C) },
        { QStringLiteral("no_show"), QColor(0x6B6A66) }, { QStringLiteral("cancelled"), QColor(0xC4302B) },
    };
    // An unknown status gets the same grey as no_show.
    return colors.value(status, QColor(0x6B6A66));
}

QString statusLabel(const QString &status)
{
    static const QHash<QString, QString> labels = {
        { QStringLiteral("booked"), QStringLiteral("محجوز") },
        { QStringLiteral("arrived"), QStringLiteral("في الانتظار") },
        { QStringLiteral("in_room"), QStringLiteral("عند الطبيب") },
        { QStringLiteral("done"), QStringLiteral("انتهى") },
        { QStringLiteral("no_show"), QStringLiteral("لم يحضر") },
        { QStringLiteral("cancelled"), QStringLiteral("ملغى") },
    };
    // An unknown status is shown as its raw key rather than as an empty label.
    return labels.value(status, status);
}

// The first string is a key for run. For an arrived patient a doctor gets "visit", which starts a
// visit and opens it, while the desk gets "in_room", which only sets the status. Statuses with no
// next step for the role, such as in_room at the desk, give a pair of empty strings.
QPair<QString, QString> cardButton(const QString &status, bool doctor)
{
    if (status == QLatin1String("booked") || status == QLatin1String("no_show"))
        return { QStringLiteral("arrived"), QStringLiteral("وصل") };
    if (status == QLatin1String("arrived"))
        return doctor ? QPair<QString, QString>(QStringLiteral("visit"), QStringLiteral("أدخل للمعاينة"))
                      : QPair<QString, QString>(QStringLiteral("in_room"), QStringLiteral("أدخله للطبيب"));
    if (status == QLatin1String("in_room") && doctor)
        return { QStringLiteral("visit"), QStringLiteral("متابعة المعاينة") };
    return {};
}

// The order of the checks is the order of the menu: a booked row gives invoice, no_show,
// cancelled; a no_show row gives invoice, cancelled, booked; a done row gives the invoice alone.
QList<QPair<QString, QString>> cardMenu(const QString &status)
{
    QList<QPair<QString, QString>> items;
    items.append({ QStringLiteral("invoice"), QStringLiteral("فاتورة") });
    if (status == QLatin1String("booked"))
        items.append({ QStringLiteral("no_show"), QStringLiteral("لم يحضر") });
    if (status != QLatin1String("cancelled") && status != QLatin1String("done"))
        items.append({ QStringLiteral("cancelled"), QStringLiteral("إلغاء الموعد") });
    if (status == QLatin1String("no_show") || status == QLatin1String("cancelled"))
        items.append({ QStringLiteral("booked"), QStringLiteral("إعادة إلى محجوز") });
    return items;
}

// An arrived row gives a doctor file, visit, invoice, cancelled; the desk gets in_room in place of
// visit.
QList<QPair<QString, QString>> gridMenu(const DayRow &row, bool doctor)
{
    const QString &status = row.status;
    QList<QPair<QString, QString>> items;
    items.append({ QStringLiteral("file"), QStringLiteral("ملف المريض") });
    if (status == QLatin1String("booked") || status == QLatin1String("no_show"))
        items.append({ QStringLiteral("arrived"), QStringLiteral("وصل") });
    if ((status == QLatin1String("arrived") || status == QLatin1String("in_room")) && doctor)
        items.append({ QStringLiteral("visit"),
                       status == QLatin1String("in_room") ? QStringLiteral("متابعة المعاينة")
                                                          : QStringLiteral("أدخل للمعاينة") });
    if (status == QLatin1String("arrived") && !doctor)
        items.append({ QStringLiteral("in_room"), QStringLiteral("أدخله للطبيب") });
    items.append({ QStringLiteral("invoice"), QStringLiteral("فاتورة") });
    // The reminder needs a number to send to, so a row without a phone does not offer it.
    if (status == QLatin1String("booked") && !row.phone.isEmpty())
        items.append({ QStringLiteral("wa"), QStringLiteral("تذكير على واتساب") });
    if (status == QLatin1String("booked"))
        items.append({ QStringLiteral("no_show"), QStringLiteral("لم يحضر") });
    // Stricter than the card's menu, which still offers cancelling for in_room.
    if (status != QLatin1String("done") && status != QLatin1String("in_room"))
        items.append({ QStringLiteral("cancelled"), QStringLiteral("إلغاء الموعد") });
    return items;
}

void run(QWidget *context, Clinic &clinic, const DayRow &row, const QString &action, const QDate &shownDay)
{
    const QString &id = row.id;
    try {
        if (action == QLatin1String("file")) {
            FrontDeskLinks::openPatient(context, clinic, row.patientId);
        } else if (action == QLatin1String("visit")) {
            // The visit has to be started first, since its id is what openVisit is given.
            const QString visit = clinic.startVisit(row.patientId, id);
            FrontDeskLinks::openVisit(context, clinic, visit);
        } else if (action == QLatin1String("invoice")) {
            // The task is not awaited: the coroutine goes on by itself after run returns, with its
            // own copy of the row.
            invoice(context, clinic, row);
        } else if (action == QLatin1String("cancelled")) {
            cancel(context, clinic, row);
        } else if (action == QLatin1String("wa")) {
            const std::optional<QDateTime> start = parseUtc(row.startsAt);
            const QString text = appointmentReminder(row.patient, clinic.session().wsName(), start,
                                                     QDateTime(shownDay, QTime(12, 0)));
            openLink(waLink(row.phone, text, dialCode(clinic.desk)));
        } else {
            // Every other key is written as the new status unchecked, so a new action that is not
            // a status needs its own branch above.
            clinic.setStatus(id, action);
        }
    } catch (const std::exception &failure) {
        toast(context, sentenceOf(failure), true);
    }
}

} // namespace AppointmentActions
