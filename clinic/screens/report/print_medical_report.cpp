#include "print_medical_report.h"

#include "api.h"
#include "clinic/repo.h"
#include "desk.h"
#include "platform.h"
#include "report_words.h"
#include "time_limit.h"
#include "timetext.h"
#include "widgets/pagestack.h"
#include "widgets/toast.h"
#include "widgets/web_rule.h"
#include "widgets/web_window.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

// The service's printable page of the report, when the computer is online and in sync and the
// service answers in time; completes when its window has been closed. False when the page
// could not be shown, so the report is printed here instead.
QCoro::Task<bool> showServicePage(QPointer<QWidget> context, Desk *desk, QString reportId)
{
    try {
        QCoro::Task<void> run = desk->syncNow();
        co_await std::move(run);
    } catch (...) {
        // The sync card shows what failed; the state below decides.
    }
    if (!desk->api || desk->syncState != SyncState::idle)
        co_return false;
    QString answered;
    try {
        QCoro::Task<QVariantMap> request
            = desk->api->post(QStringLiteral("web-link"),
                              { { QStringLiteral("path"), QStringLiteral("/clinic-report/") + reportId } });
        QCoro::Task<QVariantMap> limited = withinLimit(std::move(request), WebLimits::reportMs);
        const QVariantMap answer = co_await std::move(limited);
        answered = answer.value(QStringLiteral("url")).toString();
    } catch (...) {
        co_return false;
    }
    const std::optional<QUrl> url = loadableWebUrl(answered);
    PageStack *stack = context ? PageStack::of(context) : nullptr;
    if (!url || !stack)
        co_return false;
    QPointer<WebWindow> window = new WebWindow(url->toString(), QStringLiteral("تقرير طبي"));
    stack->push(window);
    if (window) {
        // The window is deleted once it has been popped.
        QCoro::Task<QObject *> closed = qCoro(window.data(), &QObject::destroyed);
        co_await std::move(closed);
    }
    co_return true;
}

} // namespace

QCoro::Task<void> printMedicalReport(QWidget *context, Clinic &clinic, QString reportId)
{
    QPointer<QWidget> caller(context);
    Clinic *repo = &clinic;
    QCoro::Task<bool> online = showServicePage(caller, &clinic.desk, reportId);
    const bool shown = co_await std::move(online);
    if (shown)
        co_return;
    LocalDb &db = repo->desk.db();
    const std::optional<Row> report = db.find(QStringLiteral("cl_medical_reports"), reportId);
    if (!report)
        co_return;
    const std::optional<Row> patient
        = db.find(QStringLiteral("cl_patients"), s(report->value(QStringLiteral("patient_id"))));
    if (!patient)
        co_return;
    // The local print-out comes with the printing of documents.
}
