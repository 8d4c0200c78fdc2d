/*
 * Runs the dialog for a new medical report, from choosing the visit to printing the result. The
 * form delivers the values, saveFrom() stores them and leaves the new id in a string shared with
 * the waiting coroutine, and that id is then printed. Widgets are held through QPointer because
 * they can be deleted while a coroutine waits.
 */
#include "new_medical_report.h"

#include "clinic/repo.h"
#include "desk.h"
#include "form_dialog.h"
#include "medical_report_form.h"
#include "print_medical_report.h"

#include <QPointer>

namespace {

// All arguments are held by value, so this coroutine does not depend on the dialog's callback
// staying alive. A returned text is the refusal to show; std::nullopt means the report was saved.
QCoro::Task<std::optional<QString>> saveFrom(QPointer<MedicalReportForm> form, Clinic *clinic,
                                             std::shared_ptr<QString> savedId)
{
    if (!form)
        co_return QStringLiteral("أُغلق النموذج.");
    const std::variant<ReportValues, QString> values = form->values();
    if (const QString *refusal = std::get_if<QString>(&values))
        co_return *refusal;
    *savedId = ReportWork::saveReport(*clinic, std::get<ReportValues>(values));
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> newMedicalReport(QWidget *context, Clinic &clinic, Row patient, QString visitId)
{
    QPointer<QWidget> caller(context);
    Clinic *repo = &clinic;
    const Rows visits = ReportWork::reportableVisits(clinic, s(patient.value(QStringLiteral("id"))));
    std::optional<QString> chosen;
    // A given visit wins even if it is not among those read.
    if (!visitId.isEmpty())
        chosen = visitId;
    else if (!visits.isEmpty())
        chosen = s(visits.first().value(QStringLiteral("id")));
    if (!caller)
        co_return;

    auto *form = new MedicalReportForm(clinic, patient, visits, chosen);
    auto savedId = std::make_shared<QString>();
    QPointer<MedicalReportForm> formRef(form);
    auto *dialog = new FormDialog(
        QStringLiteral("تقرير طبي — ") + s(patient.value(QStringLiteral("name"))), { form },
        [formRef, repo, savedId]() { return saveFrom(formRef, repo, savedId); }, 640,
        QStringLiteral("حفظ وطباعة"), caller);
    dialog->setObjectName(QStringLiteral("medicalReportDialog"));
    QCoro::Task<bool> asking = FormDialog::ask(dialog);
    const bool saved = co_await std::move(asking);
    // Printing needs a confirmed dialog, a stored id and a caller that still exists; a report
    // already saved stays saved without it.
    if (!saved || savedId->isEmpty() || !caller)
        co_return;
    QCoro::Task<void> printing = printMedicalReport(caller, *repo, *savedId);
    co_await std::move(printing);
}
