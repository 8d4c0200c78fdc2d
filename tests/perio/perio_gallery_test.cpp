/*
 * Takes pictures of the gum chart on the demo clinic and checks its printed PDF. SetUp() registers
 * real web views and the gum panel's builder before any patient file is opened, then opens the
 * patients page, whose stack the tests push their screens onto. Panel tests go through openFile(),
 * and exam tests through openLatestExam(), which waits until the chart is mounted. Web pages draw
 * outside the program's event handling, so pictures of them need extra waiting after each resize.
 */
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/perio/perio_data.h"
#include "clinic/screens/perio/perio_panel.h"
#include "clinic/screens/perio/perio_screen.h"
#include "demo_clinic_fixture.h"
#include "live.h"
#include "pdf_reader.h"
#include "qt_services.h"
#include "web/web_component.h"

#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QSignalSpy>

// Pictures of the gum chart on the demo clinic: the patient file's panel empty and with the
// dental patient's two exams, the re-evaluation with the first exam's figures, and its print.
class PerioGallery : public DemoClinicTest
{
protected:
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
        // The file page builds its panel through this slot, so without the builder openFile()
        // would find no panel.
        PatientFileSlots::setPanel(PatientFileSlots::Panel::Perio,
                                   [](Clinic &clinic, const Row &patient, QWidget *parent) -> QWidget * {
                                       return new PerioPanel(clinic, patient, parent);
                                   });
        openDemo();
        clinic = std::make_unique<Clinic>(*desk);
        stack = openEntry(QStringLiteral("المرضى"));
        ASSERT_TRUE(stack);
    }

    // The widgets hold references to the clinic, so the window goes first, pending events run
    // while the clinic still exists, and only then is it released. The base fixture takes down
    // what lies below it last.
    void TearDown() override
    {
        delete root;
        root = nullptr;
        QCoreApplication::processEvents();
        clinic.reset();
        PatientFileSlots::setPanel(PatientFileSlots::Panel::Perio, {});
        DemoClinicTest::TearDown();
    }

    // Gives an empty text when no patient has this name.
    QString patientNamed(const QString &name) const
    {
        return s(desk->db()
                     .one(QStringLiteral("SELECT id FROM cl_patients WHERE name = ?"), { name })
                     .value_or(Row {})
                     .value(QStringLiteral("id")));
    }

    // The patient's file, scrolled so that the gum panel shows.
    void openFile(const QString &name)
    {
        stack->push(new PatientScreen(*clinic, patientNamed(name)));
        // The panel is waited for, since it need not exist as soon as the page is pushed. It must
        // also stop loading, or the picture would show a spinner.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return stack->top()->findChild<PerioPanel *>() != nullptr; }, 20000));
        auto *panel = stack->top()->findChild<PerioPanel *>();
        (void)QTest::qWaitFor([panel] { return !panel->live()->isSpinning(); }, 20000);
        QCoreApplication::processEvents();
        // Scroll areas can be nested, so each one that contains the panel is scrolled, with 40
        // pixels kept free above and below. The events handled just before let the layout settle,
        // as positions would otherwise be out of date.
        for (QScrollArea *area : stack->top()->findChildren<QScrollArea *>()) {
            if (area->widget() && area->widget()->isAncestorOf(panel))
                area->ensureWidgetVisible(panel, 0, 40);
        }
        QCoreApplication::processEvents();
    }

    PerioScreen *openLatestExam()
    {
        // The first row is taken as the latest exam. The second exam is needed too, because its
        // figures appear beside the current ones.
        const Rows exams = PerioWork::exams(*clinic, patientNamed(QStringLiteral("أحمد محمود العلي")));
        EXPECT_EQ(exams.size(), 2);
        auto *screen = new PerioScreen(*clinic, s(exams.value(0).value(QStringLiteral("id"))));
        stack->push(screen);
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->isMounted(); }, 60000));
        // Let the view draw its first frames.
        QTest::qWait(500);
        return screen;
    }

    // The window at the program's two sizes, as picture() saves it, after the web view has
    // laid its page out again for the new size.
    void webPicture(const QString &name)
    {
        // The callback runs for each picture size. Resizing returns at once while the page is
        // still laid out for the old size, hence the pause.
        savePictures(root, name, [this](const QSize &size) {
            root->resize(size);
            QTest::qWait(1200);
        });
    }

    std::unique_ptr<Clinic> clinic;
    PageStack *stack = nullptr;
};

TEST_F(PerioGallery, PanelEmpty)
{
    // This patient has no exams in the demo data, so the panel shows its empty state.
    openFile(QStringLiteral("فاطمة حسن الزين"));
    picture(QStringLiteral("perio-panel-empty"));
}

TEST_F(PerioGallery, PanelWithExams)
{
    openFile(QStringLiteral("أحمد محمود العلي"));
    picture(QStringLiteral("perio-panel-full"));
}

TEST_F(PerioGallery, ExamWithThePreviousFigures)
{
    PerioScreen *screen = openLatestExam();
    // openLatestExam() records a failed wait but goes on, so this stops the test before an
    // unfinished chart is saved as a picture.
    ASSERT_TRUE(screen->isMounted());
    webPicture(QStringLiteral("perio-exam"));
}

TEST_F(PerioGallery, Print)
{
    PerioScreen *screen = openLatestExam();
    // The spy has to listen before printing starts, or it could miss the signal.
    QSignalSpy printed(screen->component(), &WebComponent::printed);
    screen->print();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.size() == 1; }, 60000));
    // The fake printing service keeps the path of each PDF handed to the print dialog, so the file
    // can be read without a printer.
    ASSERT_EQ(fakes.printing->dialogPdfs.size(), 1);
    QFile pdf(fakes.printing->dialogPdfs.first());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    const PdfReader reader(bytes);
    // The whole chart has to fit on one page.
    ASSERT_EQ(reader.pages(), 1);
    // The picture of the print is made only when this variable names a folder; otherwise the test
    // ends with the page count.
    const QString folder = qEnvironmentVariable("HALVORA_SCREENS");
    if (!folder.isEmpty()) {
        // In colour, as the printer has it.
        QProcess render;
        // With -singlefile the tool adds no page number, so the result is perio-print.png, drawn
        // at 110 dots per inch.
        render.start(QStringLiteral("pdftoppm"),
                     { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                       QStringLiteral("-singlefile"), pdf.fileName(),
                       QDir(folder).filePath(QStringLiteral("perio-print")) });
        EXPECT_TRUE(render.waitForFinished(60000));
    }
}
