/*
 * Lists printers, lets the user pick one and prints with or without a dialog. A PrinterRef carries
 * the printer's name as its url, and direct printing later looks the printer up again by that
 * name. Both print paths set up a QPrinter, pass it to the caller's render function and then read
 * the printer's state for the result.
 */
#include "qtservices.h"

#include <QPainter>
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
} // namespace

QList<PrinterRef> QtPrintService::printers()
{
    QList<PrinterRef> result;
    const QList<QPrinterInfo> available = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &info : available)
        result << refOf(info);
    return result;
}

std::optional<PrinterRef> QtPrintService::pickPrinter(QWidget *parent)
{
    // Nothing is printed here: this printer only receives the dialog's choice. An empty name
    // leaves nothing to refer to, so it counts as no choice.
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted || printer.printerName().isEmpty())
        return std::nullopt;
    return refOf(QPrinterInfo::printerInfo(printer.printerName()));
}

bool QtPrintService::printDirect(const PrinterRef &target, const QString &jobName, const PageRenderer &render)
{
    if (target.url.isEmpty())
        return false;
    // The printer may have been removed since the reference was made; the lookup then gives a null
    // info.
    const QPrinterInfo info = QPrinterInfo::printerInfo(target.url);
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    if (!printer.isValid())
        return false;
    render(printer);
    return printer.printerState() != QPrinter::Error;
}

bool QtPrintService::printWithDialog(QWidget *parent, const QString &jobName, const PageRenderer &render)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    render(printer);
    // False stands for a cancelled dialog as well as a printer error.
    return printer.printerState() != QPrinter::Error;
}
