/*
 * Builds the read-only dialog of a stored invoice and prints it on request. The record is loaded
 * first, and the dialog is made only if it was found and the caller is still visible. The figures
 * come from the stored columns and are formatted, not worked out again from the lines. Printing
 * runs as its own coroutine beside the open dialog, so it holds copies of its inputs and a guarded
 * pointer to the view.
 */
#include "invoice_view.h"

#include "buttons.h"
#include "clinic/screens/billing/invoice_data.h"
#include "clinic/screens/printing.h"
#include "desk.h"
#include "dialogs.h"
#include "isolate.h"
#include "money.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"
#include "toast.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPointer>
#include <QPushButton>

namespace {

// A row of the invoice: a text at the start, an amount at the end.
QWidget *amountRow(const QString &label, const QString &amount, const TextStyle &style, QWidget *parent)
{
    // The label ignores its own width hint and takes the stretch, so a long service name gives way
    // while the amount keeps its natural width.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto *name = new Text(label, style, row);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    auto *figure = new Text(amount, style, row);
    figure->setAlign(Text::Align::End);
    layout->addWidget(figure);
    return row;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::css(Theme::border)));
    return line;
}

// The view's print button: the invoice on the paper of the print settings; a failure is
// told in an error toast and the view stays open.
QCoro::Task<void> printFromView(Clinic clinic, QString invoiceId, QPointer<QWidget> view)
{
    // The text is collected in the handlers and shown once after them; while it is empty, the
    // print has succeeded and nothing is told.
    QString failure;
    try {
        QCoro::Task<void> job = printInvoice(clinic, invoiceId, view);
        co_await std::move(job);
    } catch (const ClinicError &refusal) {
        failure = refusal.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The view may have been closed during the await, so the guarded pointer is tested again
    // before the toast uses it.
    if (!failure.isEmpty() && view)
        toast(view, failure, true);
}

} // namespace

QCoro::Task<void> showInvoice(QWidget *context, Clinic clinic, QString invoiceId)
{
    // Guarded, so that a caller destroyed in the meantime reads as null in the test below instead
    // of dangling.
    QPointer<QWidget> caller(context);
    const std::optional<InvoiceRecord> record = InvoiceRecord::load(clinic, invoiceId);
    if (!record)
        co_return;
    // This pointer and the two references below look into record, which stays in the coroutine's
    // frame until the dialog has closed.
    const Row *invoice = &record->invoice;
    const std::optional<Row> &patient = record->patient;
    const Rows &lines = record->lines;
    if (!caller || !caller->isVisible())
        co_return;

    const QString title = QStringLiteral("فاتورة رقم ")
        + isolate(QString::number(i(invoice->value(QStringLiteral("number")))));
    auto *dialog = new DeskDialog({}, caller);
    dialog->setObjectName(QStringLiteral("invoiceView"));
    dialog->setWindowTitle(title);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto *titleText = new Text(title, ts(18, { .w = 600 }), dialog);
    titleText->setObjectName(QStringLiteral("invoiceTitle"));
    heading->addWidget(titleText, 1);
    // The stored time is parsed as UTC before it is formatted for display.
    auto *issued = new Text(dateFmt(parseUtc(invoice->value(QStringLiteral("issued_at"))), true),
                            ts(12, { .c = Theme::faint }), dialog);
    issued->setObjectName(QStringLiteral("invoiceIssued"));
    heading->addWidget(issued, 0, Qt::AlignVCenter);
    dialog->content()->addLayout(heading);
    dialog->content()->addSpacing(14);

    auto *body = new QWidget(dialog);
    // The fixed width gives the amounts one common edge and keeps a long name from widening the
    // dialog.
    body->setFixedWidth(460);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // An invoice whose patient row is not found still opens, with an empty name in this place.
    auto *name = new Text(patient ? s(patient->value(QStringLiteral("name"))) : QString(),
                          ts(15, { .w = 700 }), body);
    name->setObjectName(QStringLiteral("invoicePatient"));
    column->addWidget(name);
    column->addSpacing(8);
    for (const Row &line : lines) {
        // Each line shows its name and whole quantity, such as "name × 2", beside the stored line
        // total; price times quantity is not recomputed here.
        column->addWidget(amountRow(s(line.value(QStringLiteral("name"))) + QStringLiteral(" × ")
                                        + QString::number(i(line.value(QStringLiteral("qty")))),
                                    Money::fmt(line.value(QStringLiteral("total"))), ts(14), body));
    }
    column->addSpacing(6);
    column->addWidget(divider(body));
    column->addSpacing(6);
    const double discount = n(invoice->value(QStringLiteral("discount")));
    // A zero, missing or negative discount gets no row. A discount of 500 is shown as a minus sign
    // followed by the formatted 500, since the column holds it as a positive number.
    if (discount > 0) {
        QWidget *row = amountRow(QStringLiteral("حسم"),
                                 QStringLiteral("\u2212 ") + isolate(Money::fmt(discount)), ts(14), body);
        row->setObjectName(QStringLiteral("invoiceDiscount"));
        column->addWidget(row);
    }
    QWidget *total
        = amountRow(QStringLiteral("الإجمالي"), Money::fmt(invoice->value(QStringLiteral("total"))),
                    ts(20, { .w = 700 }), body);
    total->setObjectName(QStringLiteral("invoiceTotal"));
    column->addWidget(total);
    QWidget *paid = amountRow(QStringLiteral("المدفوع"), Money::fmt(invoice->value(QStringLiteral("paid"))),
                              ts(14, { .c = Theme::secondary }), body);
    paid->setObjectName(QStringLiteral("invoicePaid"));
    column->addWidget(paid);
    dialog->content()->addWidget(body);

    auto *print = Buttons::outlined(QStringLiteral("طباعة"), dialog);
    print->setObjectName(QStringLiteral("printInvoice"));
    Buttons::setIcon(print, QStringLiteral("print"), Theme::ink);
    dialog->buttons()->addWidget(print);
    // The click handler holds the dialog through this guarded pointer, and printFromView receives
    // its own, so a print that outlasts the dialog finds null.
    const QPointer<QDialog> shown(dialog);
    // The task is not awaited: the handler returns at once and the print goes on by itself. Clinic
    // and id are captured by value because the job needs them after this click.
    QObject::connect(print, &QPushButton::clicked, dialog,
                     [clinic, invoiceId, shown] { printFromView(clinic, invoiceId, shown.data()); });
    auto *close = Buttons::filled(QStringLiteral("إغلاق"), dialog);
    dialog->buttons()->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);

    // The coroutine waits here, so a caller that awaits showInvoice continues only after the
    // dialog is closed.
    co_await showDialog(dialog);
}
