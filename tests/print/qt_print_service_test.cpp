// The system's printing service: its print dialog is opened and awaited without a nested
// event loop; cancelling and printing are told apart; a dialog accepted by the user ends the
// call once, and the caller may close its window at once.
#include "print_fixture.h"
#include "qt_services.h"

#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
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

// The print dialog as the user meets it: the active modal window.
QPrintDialog *activePrintDialog()
{
    QPrintDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            return found && found->isVisible();
        },
        10000);
    return found;
}

// What the dialog prints goes into file as a PDF: the user types the file's name (the dialog
// offers printing to a file when the machine has no printer), and whatever printer the dialog
// offers, the output is sent there once the dialog has applied its own choices, before the
// caller hears of them.
void printIntoFile(QPrintDialog *dialog, const QString &file)
{
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
        name->setText(file);
    QPrinter *chosen = dialog->printer();
    QObject::connect(dialog, static_cast<void (QDialog::*)()>(&QDialog::accepted), dialog, [chosen, file] {
        chosen->setOutputFormat(QPrinter::PdfFormat);
        chosen->setOutputFileName(file);
    });
}

enum class Acceptance { printButton, enterKey };

// Accepts the dialog as the user does: a click on its print button, or Enter.
void acceptAsTheUser(QPrintDialog *dialog, Acceptance how)
{
    if (how == Acceptance::printButton) {
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(buttons);
        QPushButton *print = buttons->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(print && print->isVisible());
        QTest::mouseClick(print, Qt::LeftButton);
        return;
    }
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused && dialog->isAncestorOf(focused) ? focused : dialog, Qt::Key_Return);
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

// Every dialog of the service, accepted by a click on its print button or by Enter: the call
// ends once, after the dialog's own code has returned, and the caller closes the window the
// dialog was opened for at once (an invoice dialog that closes after printing).
TEST_F(QtPrintServiceTest, EveryDialogAcceptedByTheUserEndsOnceAndTheCallerMayCloseItsWindow)
{
    using Ask = std::function<QCoro::Task<QString>(QtPrintService &, QWidget *)>;
    const PageRenderer render = [](QPagedPaintDevice &device) {
        QPainter painter(&device);
        painter.drawText(QPointF(40, 40), QStringLiteral("فاتورة"));
    };
    const struct
    {
        const char *name;
        Ask ask;
        QString answer;
        bool writesFile;
    } entries[] = {
        { "print with the dialog",
          [render](QtPrintService &service, QWidget *parent) -> QCoro::Task<QString> {
              const PrintResult result
                  = co_await service.printWithDialog(parent, QStringLiteral("فاتورة"), render);
              co_return result.outcome == PrintOutcome::printed ? QStringLiteral("printed") : result.reason;
          },
          QStringLiteral("printed"), true },
        { "the dialog step of a web page",
          [](QtPrintService &service, QWidget *parent) -> QCoro::Task<QString> {
              const std::unique_ptr<QPrinter> printer
                  = co_await service.printDialog(parent, QStringLiteral("تقرير"));
              co_return printer ? QStringLiteral("printer") : QStringLiteral("none");
          },
          QStringLiteral("printer"), false },
        // A file is no printer to keep.
        { "the printer choice",
          [](QtPrintService &service, QWidget *parent) -> QCoro::Task<QString> {
              const std::optional<PrinterRef> picked = co_await service.pickPrinter(parent);
              co_return picked ? picked->name : QStringLiteral("none");
          },
          QStringLiteral("none"), false },
    };
    for (const auto &entry : entries) {
        for (const Acceptance how : { Acceptance::printButton, Acceptance::enterKey }) {
            const std::string what
                = std::string(entry.name) + (how == Acceptance::printButton ? ", print button" : ", Enter");
            auto window = std::make_unique<QWidget>();
            window->resize(900, 600);
            window->show();
            QPointer<QWidget> shown(window.get());
            int resumed = 0;
            std::optional<QString> answer;
            auto caller = [](Ask ask, QtPrintService *service, std::unique_ptr<QWidget> *owned, int *count,
                             std::optional<QString> *out) -> QCoro::Task<void> {
                const QString got = co_await ask(*service, owned->get());
                ++*count;
                *out = got;
                owned->reset();
            };
            QCoro::Task<void> running = caller(entry.ask, &service, &window, &resumed, &answer);
            QPrintDialog *dialog = activePrintDialog();
            ASSERT_TRUE(dialog) << what;
            const QString file = folder.filePath(QString::fromStdString(what) + QStringLiteral(".pdf"));
            printIntoFile(dialog, file);
            acceptAsTheUser(dialog, how);
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000)) << what;
            QCoreApplication::processEvents();
            EXPECT_EQ(resumed, 1) << what;
            EXPECT_EQ(*answer, entry.answer) << what;
            EXPECT_FALSE(shown) << what;
            EXPECT_FALSE(QApplication::activeModalWidget()) << what;
            EXPECT_EQ(QFile::exists(file), entry.writesFile) << what;
        }
    }
}

// "طباعة" with no saved printer: the program's own print call opens the system dialog, the
// user clicks its print button, the document is printed and the screen that asked for it
// closes right after.
TEST_F(QtPrintServiceTest, WithoutASavedPrinterTheSystemDialogPrintsTheDocument)
{
    Platform::registerPrinting(std::make_unique<QtPrintService>());
    auto window = std::make_unique<QWidget>();
    window->resize(900, 600);
    window->show();
    QPointer<QWidget> shown(window.get());
    bool done = false;
    auto caller = [](Desk *owner, std::unique_ptr<QWidget> *owned, PrintDoc doc,
                     bool *finished) -> QCoro::Task<void> {
        co_await DeskPrint(*owner).print(doc, std::nullopt, owned->get());
        owned->reset();
        *finished = true;
    };
    QCoro::Task<void> running = caller(desk.get(), &window, testDoc(), &done);
    QPrintDialog *dialog = activePrintDialog();
    ASSERT_TRUE(dialog);
    const QString file = folder.filePath(QStringLiteral("invoice.pdf"));
    printIntoFile(dialog, file);
    acceptAsTheUser(dialog, Acceptance::printButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_FALSE(shown);
    QFile printed(file);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const PdfReader pdf(printed.readAll());
    EXPECT_TRUE(pdf.has(QStringLiteral("تجربة طباعة")));
    EXPECT_NEAR(pdf.pageSize().width(), 226.77, 0.5); // the roll, the default paper
}
