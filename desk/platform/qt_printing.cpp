#include "dialog_end.h"
#include "qt_services.h"

#include <memory>

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

PrinterRef refOf(const QPrinterInfo &info)
{
    // The system's printer name is the address the printer is reached by here.
    return PrinterRef { info.printerName(),
                        info.description().isEmpty() ? info.printerName() : info.description() };
}

// Paints the document on a printer that is ready to print. The job counts as printed when the
// painter began and ended on the printer without the printer reporting an error (the system
// tells nothing more about a job once it has been handed over).
PrintResult paintOn(QPrinter &printer, const PageRenderer &render)
{
    if (!printer.isValid())
        return { PrintOutcome::failed, QStringLiteral("الطابعة غير متاحة.") };
    try {
        render(printer);
    } catch (const PrintError &error) {
        return { PrintOutcome::failed, error.reason() };
    }
    if (printer.printerState() == QPrinter::Error)
        return { PrintOutcome::failed, QStringLiteral("تعذّرت الطباعة على ") + printer.printerName() };
    return { PrintOutcome::printed, {} };
}

// The system's print dialog for printer, in a window of its own, modal to its parent's window
// and awaited (never a nested event loop); true when the user chose to print. The dialog is
// gone when this completes, so the printer may be used and destroyed freely afterwards.
QCoro::Task<bool> askPrinter(QWidget *parent, QPrinter *printer,
                             QAbstractPrintDialog::PrintDialogOptions options)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer, parent);
    dialog->setOptions(options);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // A named awaiter: g++ 12 mishandles a temporary awaiter of a co_await expression.
    DialogEnd end(dialog.data());
    const int result = co_await end;
    // Resumed from the event loop once the dialog's done() has returned: it still reads the
    // printer after the dialog has finished. Deleted before the printer it points at can go.
    delete dialog.data();
    co_return result == QDialog::Accepted;
}

} // namespace

QList<PrinterRef> QtPrintService::printers()
{
    QList<PrinterRef> result;
    const QList<QPrinterInfo> available = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &info : available)
        result << refOf(info);
    return result;
}

QCoro::Task<std::optional<PrinterRef>> QtPrintService::pickPrinter(QWidget *parent)
{
    auto printer = std::make_unique<QPrinter>();
    const bool chosen = co_await askPrinter(parent, printer.get(), QAbstractPrintDialog::PrintShowPageSize);
    if (!chosen || printer->outputFormat() != QPrinter::NativeFormat || printer->printerName().isEmpty())
        co_return std::nullopt;
    co_return refOf(QPrinterInfo::printerInfo(printer->printerName()));
}

PrintResult QtPrintService::printDirect(const PrinterRef &target, const QString &jobName,
                                        const PageRenderer &render)
{
    if (target.url.isEmpty())
        return { PrintOutcome::failed, QStringLiteral("لم تُحدَّد طابعة.") };
    const QPrinterInfo info = QPrinterInfo::printerInfo(target.url);
    if (info.isNull())
        return { PrintOutcome::failed, QStringLiteral("الطابعة غير موجودة: ") + target.name };
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    return paintOn(printer, render);
}

QCoro::Task<PrintResult> QtPrintService::printWithDialog(QWidget *parent, QString jobName,
                                                         PageRenderer render)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    const bool chosen = co_await askPrinter(parent, printer.get(), QAbstractPrintDialog::PrintToFile);
    if (!chosen)
        co_return PrintResult { PrintOutcome::cancelled, {} };
    co_return paintOn(*printer, render);
}

QCoro::Task<std::unique_ptr<QPrinter>> QtPrintService::printDialog(QWidget *parent, QString jobName)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    const bool chosen = co_await askPrinter(
        parent, printer.get(), QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (!chosen)
        co_return std::unique_ptr<QPrinter>();
    if (!printer->isValid())
        throw PrintError(QStringLiteral("الطابعة غير متاحة."));
    co_return printer;
}
