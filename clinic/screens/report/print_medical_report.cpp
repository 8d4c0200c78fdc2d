/*
 * Brings a stored medical report to paper, either through the service's page or through a document
 * built here. printMedicalReport() first awaits showServicePage(); if that returns false, it reads
 * the report and its patient from the local database, lets medicalReportDoc() compose the pages
 * and prints them. Because widgets can disappear during the waits, the caller is held through
 * QPointer and checked before it is used.
 */
#include "print_medical_report.h"

#include "api.h"
#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "page_stack.h"
#include "platform.h"
#include "print.h"
#include "report_data.h"
#include "report_words_data.h"
#include "time_limit.h"
#include "time_text.h"
#include "toast.h"
#include "web/web_rule.h"
#include "web/web_window.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

// The service's printable page of the report, when the computer is online and in sync and the
// service answers in time; completes when its window has been closed. False when the page
// could not be shown, so the report is printed here instead.
QCoro::Task<bool> showServicePage(QPointer<QWidget> context, Desk *desk, QString reportId)
{
    // The report was saved in the local database, so the service can know it only after a sync. An
    // exception here does not end the attempt.
    try {
        QCoro::Task<void> run = desk->syncNow();
        co_await std::move(run);
    } catch (const std::exception &error) {
        // The sync card shows the run's own failure; the state below decides.
        qWarning("The sync before the report's page failed: %s", error.what());
    }
    if (!desk->api || desk->syncState != SyncState::idle)
        co_return false;
    QString answered;
    try {
        QCoro::Task<QVariantMap> request
            = desk->api->post(QStringLiteral("web-link"),
                              { { QStringLiteral("path"), QStringLiteral("/clinic-report/") + reportId } });
        // The time limit takes ownership of the request, so the wait for the service's answer is
        // bounded by reportMs.
        QCoro::Task<QVariantMap> limited = withinLimit(std::move(request), WebLimits::reportMs);
        const QVariantMap answer = co_await std::move(limited);
        answered = answer.value(QStringLiteral("url")).toString();
    } catch (...) {
        // Whatever went wrong with the request, the answer is the same: no page, and the caller
        // prints locally.
        co_return false;
    }
    const std::optional<QUrl> url = loadableWebUrl(answered);
    // Looked up after the waits, since the calling widget may have been deleted meanwhile; without
    // it there is no stack to show the page on. An answer without a loadable address ends the same
    // way.
    PageStack *stack = context ? PageStack::of(context) : nullptr;
    if (!url || !stack)
        co_return false;
    QPointer<WebWindow> window = new WebWindow(url->toString(), QStringLiteral("تقرير طبي"));
    stack->push(window);
    // If the window is already gone after the push, there is nothing to wait for and the page
    // still counts as shown.
    if (window) {
        // The window is deleted once it has been popped; its destruction ends the wait.
        auto closed = std::make_shared<TimeLimitDetail::Settled>();
        TimeLimitDetail::Settled *signal = closed.get();
        // The settled object is also the connection's context, so the connection goes away with it
        // and the lambda cannot run on a deleted object.
        QObject::connect(window.data(), &QObject::destroyed, signal, [signal] { signal->finish(); });
        // Awaiting a signal that has already fired would never end, so the flag is checked first.
        if (!signal->done) {
            auto waiting = qCoro(signal, &TimeLimitDetail::Settled::settled);
            co_await std::move(waiting);
        }
    }
    // Means that the page was opened, not that anything was printed from it; the caller then makes
    // no second print-out.
    co_return true;
}

} // namespace

// Composes the sheet in reading order: opening sentence, body, rest sentence, closing sentence.
// Body and rest get a section only when they have text.
PrintDoc medicalReportDoc(Clinic &clinic, const Row &report, const Row &patient)
{
    Desk &desk = clinic.desk;
    const QString kind = s(report.value(QStringLiteral("kind")));
    PrintDoc doc;
    // A kind without a label falls back to the general title, so the heading and the job name are
    // not left empty.
    doc.title
        = ReportWords::kindLabel(kind).isEmpty() ? QStringLiteral("تقرير طبي") : ReportWords::kindLabel(kind);
    doc.number = QString::number(i(report.value(QStringLiteral("number"))));
    const std::optional<QDateTime> issued = parseDate(report.value(QStringLiteral("issued_on")));
    // An issue date that cannot be parsed is replaced by the current local time.
    doc.date = issued ? *issued : Clock::now().toLocalTime();
    doc.jobName
        = printJobName(doc.title + u' ' + *doc.number, s(patient.value(QStringLiteral("name"))), doc.date);
    const QString addressed = s(report.value(QStringLiteral("addressed_to"))).trimmed();
    doc.party = addressed.isEmpty() ? QStringLiteral("إلى من يهمه الأمر") : addressed;
    // The report's own doctor comes first; the signed-in user's name is used when that gives no
    // name.
    QString doctor = desk.memberName(report.value(QStringLiteral("doctor_id")));
    if (doctor.isEmpty())
        doctor = desk.userName();
    doc.note = QStringLiteral("الطبيب: ") + doctor + QLatin1Char('\n') + QStringLiteral("التوقيع والختم:");
    const std::optional<int> age = Clinic::age(patient.value(QStringLiteral("birth_date")));
    doc.sections << PrintSection { {}, { ReportWords::openingSentence(patient, report, age) } };
    const QString body = s(report.value(QStringLiteral("body")));
    // Split at line breaks so that they survive on paper: a draft with diagnosis, treatment and
    // plan becomes three lines of one section.
    if (!body.isEmpty())
        doc.sections << PrintSection { {}, body.split(QLatin1Char('\n')) };
    const QString rest = ReportWords::restSentence(patient, report);
    if (!rest.isEmpty())
        doc.sections << PrintSection { {}, { rest } };
    doc.sections << PrintSection { {}, { ReportWords::closingSentence(patient) } };
    return doc;
}

QCoro::Task<void> printMedicalReport(QWidget *context, Clinic &clinic, QString reportId)
{
    QPointer<QWidget> caller(context);
    Clinic *repo = &clinic;
    QCoro::Task<bool> online = showServicePage(caller, &clinic.desk, reportId);
    const bool shown = co_await std::move(online);
    if (shown)
        co_return;
    const std::optional<ReportWork::Printable> printable = ReportWork::printable(*repo, reportId);
    // Ends without a message when the report or its patient cannot be found.
    if (!printable)
        co_return;
    // These point into printable, which lives in the coroutine until the printing is over.
    const Row *report = &printable->report;
    const Row *patient = &printable->patient;
    try {
        const DeskPrint printer(repo->desk);
        // The document is built inside the try as well, so a failure while composing it reaches
        // the user like a failure of the printer.
        QCoro::Task<void> printing
            = printer.print(medicalReportDoc(*repo, *report, *patient), QStringLiteral("a4"), caller);
        co_await std::move(printing);
    } catch (const PrintError &e) {
        // The toast needs a living widget; if the caller is gone, the failure is swallowed without
        // a message.
        if (caller)
            toast(caller,
                  QStringLiteral("تعذّرت طباعة التقرير: ") + e.reason() + QStringLiteral(" التقرير محفوظ."),
                  true);
    } catch (const std::exception &e) {
        if (caller)
            toast(caller,
                  QStringLiteral("تعذّرت طباعة التقرير: ") + QString::fromUtf8(e.what())
                      + QStringLiteral(" التقرير محفوظ."),
                  true);
    }
}
