/*
 * Asks for a patient's payment and records it. The dialog's widgets are read only when the save
 * starts, and their values travel as plain text in a PaymentRequest to savePayment. That returns
 * no value on success or the sentence to show on failure.
 */
#include "payment_dialog.h"

#include "choice_chips.h"
#include "clinic/screens/billing/invoice_draft_data.h"
#include "clinic/screens/billing/method_chips.h"
#include "clinic/screens/billing/save_failure_data.h"
#include "desk.h"
#include "field.h"
#include "form_dialog.h"
#include "money.h"

#include <memory>

#include <QPointer>

namespace {

// The amount stays as typed here and is read as a number just before it is stored.
struct PaymentRequest
{
    QString patientId;
    QString method;
    QString note;
    QString amount;
};

QCoro::Task<std::optional<QString>> savePayment(Clinic clinic, PaymentRequest request)
{
    // A failure leaves as a returned text instead of an exception, so the save action has one way
    // to report both a refusal and a storage error.
    try {
        clinic.payment(request.patientId, request.method, request.note.trimmed(), n(request.amount));
    } catch (const std::exception &failure) {
        co_return saveFailure(failure);
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> patientPayment(QWidget *context, Clinic clinic, Row patient)
{
    QPointer<QWidget> caller(context);
    if (!caller)
        co_return;
    const double balance = n(patient.value(QStringLiteral("balance")));
    auto *amount = new Field(QStringLiteral("المبلغ"),
                             { .number = true, .autofocus = true, .suffix = Money::symbol() });
    amount->setObjectName(QStringLiteral("amount"));
    // Only a debt is offered as the amount: a balance of 12500 fills in "12500", while 0 or a
    // negative balance leaves the field blank.
    amount->setText(balance > 0 ? amountInput(balance) : QString());
    auto *methods = methodChips(clinic, QStringLiteral("cash"));
    auto *note = new Field(QStringLiteral("ملاحظة"));
    note->setObjectName(QStringLiteral("note"));

    const QString patientId = s(patient.value(QStringLiteral("id")));
    // The chosen method starts as cash, whether or not the account lists it.
    auto method = std::make_shared<QString>(QStringLiteral("cash"));
    // The chip handler and the save action share this one string, so a save reads the choice made
    // last.
    QObject::connect(methods, &ChoiceChips::valueChanged, methods,
                     [method](const QString &key) { *method = key; });
    // The texts are copied into the request at the moment of saving, so a second attempt after a
    // failure takes the corrected input.
    const FormDialog::SaveAction save = [clinic, patientId, amount, method, note] {
        return savePayment(clinic, { patientId, *method, note->text(), amount->text() });
    };
    auto *dialog
        = new FormDialog(QStringLiteral("قبض دفعة من ") + s(patient.value(QStringLiteral("name"))),
                         { amount, methods, note }, save, 520, QStringLiteral("تسجيل الدفعة"), caller);
    dialog->setObjectName(QStringLiteral("paymentDialog"));
    co_await FormDialog::ask(dialog);
}
