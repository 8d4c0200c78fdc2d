// Settings, the printer choice and the paths of a print through the printing service.
#include "print_fixture.h"

#include <QPainter>

namespace {
// Must equal the title in testDoc(), since the tests expect that title as the name of the print
// job.
const QString kTitle = QStringLiteral("تجربة طباعة");
}

TEST_F(PrintTest, SettingsDefaultToTheRollWithoutAutomaticPrinting)
{
    // Nothing has been saved yet, so these values are the defaults. The printer key is absent, not
    // present with an empty value.
    const QVariantMap settings = printer().settings();
    EXPECT_EQ(settings.value(QStringLiteral("paper")).toString(), QStringLiteral("roll80"));
    EXPECT_EQ(settings.value(QStringLiteral("auto")), QVariant(false));
    EXPECT_FALSE(settings.contains(QStringLiteral("printer")));

    const QVariantMap changed { { QStringLiteral("paper"), QStringLiteral("a4") },
                                { QStringLiteral("auto"), true },
                                { QStringLiteral("footer"), QStringLiteral("شكراً") } };
    printer().save(changed);
    // The whole map is compared, so saving may neither add nor drop a key. The next check looks
    // past DeskPrint at the database, where the same map is stored under the print key.
    EXPECT_EQ(printer().settings(), changed);
    EXPECT_EQ(db().getJson(QStringLiteral("print")), changed);
}

TEST_F(PrintTest, APickedPrinterIsStoredAndACancelledChoiceStoresNothing)
{
    setSettings({ { QStringLiteral("paper"), QStringLiteral("a5") }, { QStringLiteral("auto"), true } });
    // The fake has no picked printer yet, which stands for a cancelled dialog: the result is empty
    // and the settings stay without a printer.
    EXPECT_EQ(waitTask(printer().pickPrinter({})), std::nullopt);
    EXPECT_FALSE(printer().settings().contains(QStringLiteral("printer")));

    fakes.printing->picked
        = PrinterRef { QStringLiteral("ipp://desk-printer"), QStringLiteral("مكتب الاستقبال") };
    // The task returns the printer's name, while the settings keep both its address and its name
    // as a nested map.
    EXPECT_EQ(waitTask(printer().pickPrinter({})), QStringLiteral("مكتب الاستقبال"));
    const QVariantMap settings = printer().settings();
    // Paper and automatic printing were saved before the choice and must outlive it, so picking a
    // printer has to add to the stored settings instead of replacing them.
    EXPECT_EQ(settings.value(QStringLiteral("paper")).toString(), QStringLiteral("a5"));
    EXPECT_EQ(settings.value(QStringLiteral("auto")), QVariant(true));
    const QVariantMap saved = settings.value(QStringLiteral("printer")).toMap();
    EXPECT_EQ(saved.value(QStringLiteral("url")).toString(), QStringLiteral("ipp://desk-printer"));
    EXPECT_EQ(saved.value(QStringLiteral("name")).toString(), QStringLiteral("مكتب الاستقبال"));
    // The cancelled dialog counts as well.
    EXPECT_EQ(fakes.printing->pickDialogs, 2);
}

namespace {

// A way the print can go, and what the fake printer then holds.
struct PathCase
{
    const char *name;
    // No value means that the settings lack the printer key; an empty map means that the key
    // exists but names no address. Both must lead to the dialog.
    std::optional<QVariantMap> printer; // the saved printer
    // Empty lets the direct print succeed; otherwise it fails with this text.
    QString directFailure;
    FakePrintService::DialogAnswer dialog;
    // From here on come the expected results. Attempts are counted apart from finished jobs,
    // because a failed or cancelled attempt leaves no job.
    int directTries;
    int dialogs;
    bool printedDirect;
    bool printedThroughDialog;
    QString error; // the PrintError reaching the caller
};

void PrintTo(const PathCase &path, std::ostream *os)
{
    *os << path.name;
}

QVariantMap savedPrinter(const QString &url)
{
    return { { QStringLiteral("url"), url }, { QStringLiteral("name"), QStringLiteral("طابعة الاستقبال") } };
}

} // namespace

class PrintPaths : public PrintTest, public ::testing::WithParamInterface<PathCase>
{
};

// Runs one print for each case and compares the attempts, the dialogs, the finished jobs and the
// error with the table. A direct print is tried only when a printer with an address is saved, and
// the dialog serves when there is none or when that try fails.
TEST_P(PrintPaths, PrintGoesToTheSavedPrinterOrTheDialog)
{
    const PathCase path = GetParam();
    QVariantMap settings { { QStringLiteral("paper"), QStringLiteral("a5") } };
    // The key is inserted only when the case has a printer, which keeps a missing printer distinct
    // from an empty one.
    if (path.printer)
        settings.insert(QStringLiteral("printer"), *path.printer);
    setSettings(settings);
    // The fake must know its answers before the print starts.
    fakes.printing->directFailure = path.directFailure;
    fakes.printing->dialogAnswer = path.dialog;

    QString error;
    // A failure leaves waitTask as an exception. Only PrintError is caught, so any other exception
    // fails the test. The text stays empty both after success and after a cancelled dialog.
    try {
        waitTask(printer().print(testDoc()));
    } catch (const PrintError &failure) {
        error = failure.reason();
    }

    EXPECT_EQ(error, path.error);
    EXPECT_EQ(fakes.printing->directTries.size(), path.directTries);
    for (const auto &[url, job] : std::as_const(fakes.printing->directTries))
        EXPECT_EQ(job, kTitle);
    // Builds a list with the title repeated once per expected dialog, so a single comparison
    // covers the count and the job names; zero gives an empty list.
    EXPECT_EQ(fakes.printing->dialogJobs, QStringList(path.dialogs, kTitle));
    // For a failing saved printer there is one direct try and one dialog, but only 0 + 1 = 1
    // finished job: the failed try leaves nothing behind.
    const qsizetype printed = (path.printedDirect ? 1 : 0) + (path.printedThroughDialog ? 1 : 0);
    ASSERT_EQ(fakes.printing->jobs.size(), printed);
    // Cancelled and failed prints end here, as they have no PDF to read.
    if (printed == 0)
        return;
    const FakePrintJob &job = fakes.printing->jobs.first();
    EXPECT_EQ(job.name, kTitle);
    // The fake's job names a printer only when it was printed directly; a job from the dialog has
    // none.
    EXPECT_EQ(job.printer.has_value(), path.printedDirect);
    if (path.printedDirect) {
        EXPECT_EQ(job.printer->url, QStringLiteral("ipp://reception"));
    }
    // The printer receives the drawing that build gives.
    const PdfReader received(job.pdf);
    // Pages, size and text are compared instead of raw bytes, because a PDF can carry data such as
    // its creation time that differs between two runs.
    const PdfReader built(printer().build(testDoc()));
    EXPECT_EQ(received.pages(), built.pages());
    EXPECT_EQ(received.pageSize(), built.pageSize());
    EXPECT_EQ(received.compact(), built.compact());
}

// When direct printing fails, its message is not passed on, because the dialog gets a second
// chance; the expected error is empty. Only a failure in the dialog itself reaches the caller.
INSTANTIATE_TEST_SUITE_P(Paths, PrintPaths,
                         ::testing::Values(PathCase { "NoSavedPrinterOpensTheDialog",
                                                      std::nullopt,
                                                      {},
                                                      FakePrintService::DialogAnswer::print,
                                                      0,
                                                      1,
                                                      false,
                                                      true,
                                                      {} },
                                           PathCase { "SavedPrinterPrintsDirectly",
                                                      savedPrinter(QStringLiteral("ipp://reception")),
                                                      {},
                                                      FakePrintService::DialogAnswer::print,
                                                      1,
                                                      0,
                                                      true,
                                                      false,
                                                      {} },
                                           PathCase { "EmptyUrlCountsAsNone",
                                                      savedPrinter(QString()),
                                                      {},
                                                      FakePrintService::DialogAnswer::print,
                                                      0,
                                                      1,
                                                      false,
                                                      true,
                                                      {} },
                                           PathCase { "PrinterThatIsNotAnObjectCountsAsNone",
                                                      QVariantMap {},
                                                      {},
                                                      FakePrintService::DialogAnswer::print,
                                                      0,
                                                      1,
                                                      false,
                                                      true,
                                                      {} },
                                           PathCase { "FailingPrinterFallsBackToTheDialog",
                                                      savedPrinter(QStringLiteral("ipp://reception")),
                                                      QStringLiteral("الطابعة مطفأة."),
                                                      FakePrintService::DialogAnswer::print,
                                                      1,
                                                      1,
                                                      false,
                                                      true,
                                                      {} },
                                           PathCase { "CancelIsNoError",
                                                      std::nullopt,
                                                      {},
                                                      FakePrintService::DialogAnswer::cancel,
                                                      0,
                                                      1,
                                                      false,
                                                      false,
                                                      {} },
                                           PathCase { "FailedDialogPrintReachesTheCaller",
                                                      std::nullopt,
                                                      {},
                                                      FakePrintService::DialogAnswer::fail,
                                                      0,
                                                      1,
                                                      false,
                                                      false,
                                                      QStringLiteral("الطابعة لا تستجيب.") }),
                         [](const ::testing::TestParamInfo<PathCase> &info) {
                             // Becomes part of the test's name, so the case names must be unique
                             // and free of spaces.
                             return std::string(info.param.name);
                         });

TEST_F(PrintTest, APaperChosenInTheDialogDoesNotChangeTheLayout)
{
    // The fake's PDF writer starts on A4, as a printer set to A4 in the dialog would.
    setSettings({ { QStringLiteral("paper"), QStringLiteral("roll80") } });
    waitTask(printer().print(testDoc()));
    ASSERT_EQ(fakes.printing->jobs.size(), 1);
    const PdfReader received(fakes.printing->jobs.first().pdf);
    // A4 would be 595.28 wide and 841.89 high. The roll's width and a height under 300 show that
    // the layout sets its own page size on the printer it is given.
    EXPECT_NEAR(received.pageSize().width(), 226.77, 0.5);
    EXPECT_LT(received.pageSize().height(), 300);
}

TEST_F(PrintTest, TheGivenPaperWinsOverTheSettings)
{
    setSettings({ { QStringLiteral("paper"), QStringLiteral("roll80") } });
    // The paper argument applies to this print and takes the place of the saved roll.
    waitTask(printer().print(testDoc(), QStringLiteral("a4")));
    ASSERT_EQ(fakes.printing->jobs.size(), 1);
    EXPECT_NEAR(PdfReader(fakes.printing->jobs.first().pdf).pageSize().width(), 595.28, 0.5);
}

TEST_F(PrintTest, SettingsAreReadAnewForEveryPrint)
{
    setSettings({ { QStringLiteral("paper"), QStringLiteral("a5") } });
    waitTask(printer().print(testDoc()));
    // Saved between two prints on the same desk. The second job must show both changes: the width
    // goes from 419.53 to 595.28, and the new footer appears.
    setSettings({ { QStringLiteral("paper"), QStringLiteral("a4") },
                  { QStringLiteral("footer"), QStringLiteral("سطر جديد") } });
    waitTask(printer().print(testDoc()));
    ASSERT_EQ(fakes.printing->jobs.size(), 2);
    const PdfReader second(fakes.printing->jobs.last().pdf);
    EXPECT_NEAR(second.pageSize().width(), 595.28, 0.5);
    EXPECT_TRUE(second.has(QStringLiteral("سطر جديد")));
}

// Exercises the dialog step of the fake service directly, without DeskPrint, through its three
// answers: a printer, none, and an error.
TEST_F(PrintTest, ThePrintDialogStepGivesAPrinterOrNone)
{
    // The title passed to the dialog becomes the document name of the returned printer, and the
    // caller owns that printer.
    std::unique_ptr<QPrinter> chosen
        = waitTask(fakes.printing->printDialog(nullptr, QStringLiteral("تقرير")));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->docName(), QStringLiteral("تقرير"));
    {
        // The inner scope ends the painter before the printer is destroyed; a QPainter must not
        // outlive the device it paints on.
        QPainter painter(chosen.get());
        painter.drawText(QPointF(100, 100), QStringLiteral("Page"));
    }
    // Destroying the printer before the file is read makes sure that the PDF has been written out
    // and closed.
    chosen.reset();
    ASSERT_EQ(fakes.printing->dialogPdfs.size(), 1);
    // The file is read inside a lambda called on the spot, so its bytes can go straight to the
    // reader. EXPECT_TRUE is used there because a fatal assertion does not compile in a lambda
    // that returns a value.
    EXPECT_TRUE(PdfReader([&] {
                    QFile file(fakes.printing->dialogPdfs.first());
                    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                    return file.readAll();
                }())
                    .has(QStringLiteral("Page")));

    fakes.printing->dialogAnswer = FakePrintService::DialogAnswer::cancel;
    // Cancelling yields a null pointer and no exception, so callers must test the result before
    // painting. A failure is told apart by the PrintError below.
    EXPECT_FALSE(waitTask(fakes.printing->printDialog(nullptr, QStringLiteral("تقرير"))));
    fakes.printing->dialogAnswer = FakePrintService::DialogAnswer::fail;
    EXPECT_THROW(waitTask(fakes.printing->printDialog(nullptr, QStringLiteral("تقرير"))), PrintError);
}
