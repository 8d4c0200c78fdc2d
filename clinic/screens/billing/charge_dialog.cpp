#include "charge_dialog.h"

#include "clinic/screens/billing/charge_form.h"
#include "clinic/screens/billing/save_failure_data.h"
#include "clinic/screens/billing/services_data.h"
#include "clinic/screens/printing.h"
#include "desk.h"
#include "detached.h"
#include "form_dialog.h"
#include "print.h"

#include <QPointer>

namespace {

// The invoice as the dialog hands it to the repository.
struct InvoiceRequest
{
    QString patientId;
    QList<InvoiceLine> lines;
    QString method;
    std::optional<double> paid;
    double discount = 0;
    ChargeOptions options;
};

// Prints a saved invoice, keeping its own copies and touching no widget, so that it can run
// without holding anything up.
QCoro::Task<void> printSaved(Clinic clinic, QString invoiceId)
{
    QCoro::Task<void> job = printInvoice(clinic, invoiceId);
    co_await std::move(job);
}

// Whether the print settings ask for every new invoice to be printed ("auto" exactly true).
bool printsAutomatically(const Clinic &clinic)
{
    try {
        const QVariant value = DeskPrint(clinic.desk).settings().value(QStringLiteral("auto"));
        return value.typeId() == QMetaType::Bool && value.toBool();
    } catch (...) {
        return false;
    }
}

QCoro::Task<std::optional<QString>> saveInvoice(Clinic clinic, InvoiceRequest request)
{
    QString invoiceId;
    try {
        invoiceId = clinic.charge(request.patientId, request.lines, request.method, request.paid,
                                  request.options.visitId, request.options.apptId, request.discount);
    } catch (const std::exception &failure) {
        co_return saveFailure(failure);
    }
    // A failure to print (the printer's refusal, or an unreadable invoice) shows nothing: the
    // invoice is stored either way; it is only noted.
    if (printsAutomatically(clinic))
        detached(printSaved(clinic, invoiceId),
                 QStringLiteral("The saved invoice %1 was not printed").arg(invoiceId));
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> chargeDialog(QWidget *context, Clinic clinic, Row patient, ChargeOptions options)
{
    QPointer<QWidget> caller(context);
    const Rows services = ServicesData::active(clinic);
    if (!caller || !caller->isVisible())
        co_return;

    auto *form = new ChargeForm(clinic, services);
    const QString patientId = s(patient.value(QStringLiteral("id")));
    const FormDialog::SaveAction save = [clinic, form, patientId, options] {
        return saveInvoice(clinic,
                           { patientId, form->draft().lines(), form->method(),
                             InvoiceDraft::paidNow(form->paidText()), n(form->discountText()), options });
    };
    auto *dialog = new FormDialog(QStringLiteral("فاتورة — ") + s(patient.value(QStringLiteral("name"))),
                                  { form }, save, 620, QStringLiteral("حفظ الفاتورة"), caller);
    dialog->setObjectName(QStringLiteral("chargeDialog"));
    dialog->setFooter(form->totalBar());
    // A refusal of the lines as they were (none at all, for one) goes once they change.
    QObject::connect(form, &ChargeForm::linesChanged, dialog, &FormDialog::clearError);
    co_await FormDialog::ask(dialog);
}
