// The system's printing service: its print dialog is opened and awaited without a nested
// event loop; cancelling and printing are told apart.
#include "platform/qtservices.h"
#include "print_fixture.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>

namespace {

QPrintDialog *openPrintDialog()
{
    QPrintDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QPrintDialog *>(widget);
                if (dialog && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        },
        10000);
    return found;
}

QCoro::Task<void> printThroughDialog(QtPrintService *service, QString jobName, PageRenderer render,
                                     std::optional<PrintResult> *result, QWidget *parent = nullptr)
{
    *result = co_await service->printWithDialog(parent, jobName, render);
}

QCoro::Task<void> askForPrinter(QtPrintService *service, std::optional<bool> *gotPrinter)
{
    const std::unique_ptr<QPrinter> printer = co_await service->printDialog(nullptr, QStringLiteral("تقرير"));
    *gotPrinter = printer != nullptr;
}

} // namespace

class QtPrintServiceTest : public PrintTest
{
protected:
    QtPrintService service;
    QTemporaryDir folder;
};

TEST_F(QtPrintServiceTest, CancellingTheDialogPrintsNothingAndIsNoError)
{
    bool painted = false;
    std::optional<PrintResult> result;
    QCoro::Task<void> running = printThroughDialog(
        &service, QStringLiteral("فاتورة"), [&](QPagedPaintDevice &) { painted = true; }, &result);
    QPrintDialog *dialog = openPrintDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(result); // the dialog is open and the caller waits, without a nested loop
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(result->outcome, PrintOutcome::cancelled);
    EXPECT_FALSE(painted);
}

TEST_F(QtPrintServiceTest, PrintingFromTheDialogPaintsTheDocumentWithItsOwnPage)
{
    const QString file = folder.filePath(QStringLiteral("printed.pdf"));
    std::optional<PrintResult> result;
    const DeskPrint printer(*desk);
    const PageRenderer render
        = [&](QPagedPaintDevice &device) { printer.paint(testDoc(), QStringLiteral("a5"), device); };
    QCoro::Task<void> running = printThroughDialog(&service, QStringLiteral("تجربة طباعة"), render, &result);
    QPrintDialog *dialog = openPrintDialog();
    ASSERT_TRUE(dialog);
    // The user prints to a PDF file on A4 paper (set once the dialog has applied its own
    // choices); the document keeps its own page.
    QPrinter *chosen = dialog->printer();
    QObject::connect(dialog, static_cast<void (QDialog::*)()>(&QDialog::accepted), dialog, [chosen, file] {
        chosen->setOutputFormat(QPrinter::PdfFormat);
        chosen->setOutputFileName(file);
        chosen->setPageSize(QPageSize(QPageSize::A4));
    });
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_EQ(result->outcome, PrintOutcome::printed) << result->reason.toStdString();
    QFile printed(file);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const PdfReader pdf(printed.readAll());
    EXPECT_NEAR(pdf.pageSize().width(), 419.53, 0.5);
    EXPECT_NEAR(pdf.pageSize().height(), 595.28, 0.5);
    EXPECT_TRUE(pdf.has(QStringLiteral("تجربة طباعة")));
}

TEST_F(QtPrintServiceTest, AnUnknownSavedPrinterFailsWithItsReason)
{
    bool painted = false;
    const PrintResult result
        = service.printDirect({ QStringLiteral("no-such-printer"), QStringLiteral("طابعة قديمة") },
                              QStringLiteral("فاتورة"), [&](QPagedPaintDevice &) { painted = true; });
    EXPECT_EQ(result.outcome, PrintOutcome::failed);
    EXPECT_TRUE(result.reason.contains(QStringLiteral("طابعة قديمة")));
    EXPECT_FALSE(painted);
}

TEST_F(QtPrintServiceTest, ThePrintDialogStepGivesNoPrinterOnCancel)
{
    std::optional<bool> gotPrinter;
    QCoro::Task<void> running = askForPrinter(&service, &gotPrinter);
    QPrintDialog *dialog = openPrintDialog();
    ASSERT_TRUE(dialog);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gotPrinter.has_value(); }, 10000));
    EXPECT_FALSE(*gotPrinter);
}

TEST_F(QtPrintServiceTest, AWindowClosedUnderTheDialogCountsAsCancelled)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    std::optional<PrintResult> result;
    bool painted = false;
    QCoro::Task<void> running = printThroughDialog(
        &service, QStringLiteral("فاتورة"), [&](QPagedPaintDevice &) { painted = true; }, &result,
        window.get());
    ASSERT_TRUE(openPrintDialog());
    window.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(result->outcome, PrintOutcome::cancelled);
    EXPECT_FALSE(painted);
}
