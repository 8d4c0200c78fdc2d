// The service's page of a medical report in a real web view, printed as the view prints it:
// the signed sheet is on the paper and the page's own print button is not.
#include "engine_view.h"
#include "pdf_reader.h"
#include "wait_task.h"
#include "web_fixture.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>

// The patient and report rows go straight into the service, and the program's own request turns
// the report's path into an address for a web window. The test then checks the page twice, by
// script on the screen and by text on the printed sheet, so the missing button on paper can't come
// from a page without a button.
TEST_F(WebTest, TheReportPagePrintsTheSheetWithoutItsButton)
{
    // Registered before the window is made, because the steps below read the title, run a script
    // and print through the body's view, which needs a real engine.
    useRealViews();
    const QString patientId = ServiceSeed::rowId();
    service().putRow(clinic.workspaceId, QStringLiteral("cl_patients"),
                     { { QStringLiteral("id"), patientId },
                       { QStringLiteral("name"), QStringLiteral("فاطمة حسن") },
                       { QStringLiteral("gender"), QStringLiteral("f") } });
    const QString reportId = ServiceSeed::rowId();
    // The values are picked for the wording they produce on paper: gender "f" gives the feminine
    // word for the patient, two rest days give the dual word instead of a digit, and the issue
    // date 2025-06-02 is looked for as 02/06/2025.
    service().putRow(clinic.workspaceId, QStringLiteral("cl_medical_reports"),
                     { { QStringLiteral("id"), reportId },
                       { QStringLiteral("patient_id"), patientId },
                       { QStringLiteral("kind"), QStringLiteral("sick_leave") },
                       { QStringLiteral("number"), 12 },
                       { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
                       { QStringLiteral("rest_days"), 2 },
                       { QStringLiteral("rest_from"), QStringLiteral("2025-06-02") },
                       { QStringLiteral("issued_on"), QStringLiteral("2025-06-02") },
                       { QStringLiteral("doctor_id"), QString::number(clinic.doctor.id) } });
    const QVariantMap answer = waitTask(
        desk->api->post(QStringLiteral("web-link"),
                        { { QStringLiteral("path"), QStringLiteral("/clinic-report/") + reportId } }));
    auto *shown = new WebWindow(answer.value(QStringLiteral("url")).toString(), QStringLiteral("تقرير طبي"));
    stack->push(shown);
    ASSERT_TRUE(QTest::qWaitFor(
        [shown] {
            // The body and its view are checked before the title is read, since either may still
            // be null while the window is starting. The title tells the report from another page
            // that has also finished loading.
            return shown->body() && shown->body()->view() && !shown->body()->isLoading()
                && shown->body()->view()->title() == QStringLiteral("تقرير طبي");
        },
        30000));

    // On the screen the button is there.
    std::optional<QVariant> onScreen;
    // The script's result arrives later through the callback, so the optional separates "no answer
    // yet" from an answer of false. offsetParent is null for an element that isn't displayed.
    engineOf(shown->body()->view())
        ->page()
        ->runJavaScript(QStringLiteral("document.querySelector('button').offsetParent !== null"),
                        [&onScreen](const QVariant &value) { onScreen = value; });
    ASSERT_TRUE(QTest::qWaitFor([&onScreen] { return onScreen.has_value(); }, 10000));
    EXPECT_TRUE(onScreen->toBool());

    std::optional<QByteArray> pdf;
    // Printing is asynchronous too and lays the page out with its print styles. Empty bytes would
    // mean that printing failed, hence the check before they are parsed.
    engineOf(shown->body()->view())
        ->page()
        ->printToPdf([&pdf](const QByteArray &bytes) { pdf = bytes; },
                     QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    ASSERT_TRUE(QTest::qWaitFor([&pdf] { return pdf.has_value(); }, 30000));
    ASSERT_FALSE(pdf->isEmpty());
    const PdfReader paper(*pdf);
    EXPECT_EQ(paper.pages(), 1);
    // The sheet's text in reading order, as poppler gives it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*pdf);
    // Closing writes out what is still buffered, so the other process reads the whole file.
    file.close();
    QProcess reader;
    // The "-" sends the text to standard output. The pdftotext program must be installed, or the
    // wait below fails.
    reader.start(QStringLiteral("pdftotext"), { file.fileName(), QStringLiteral("-") });
    ASSERT_TRUE(reader.waitForFinished(30000));
    // The words sought below go through the same compact(), so both sides are compared in the same
    // form.
    const QString text = PdfReader::compact(QString::fromUtf8(reader.readAllStandardOutput()));
    for (const QString &words :
         { QStringLiteral("تقرير إجازة مرضية"), QStringLiteral("نفيد بأنّ المريضة"), QStringLiteral("يومين"),
           QStringLiteral("الطبيب: ") + clinic.doctor.name, QStringLiteral("التوقيع والختم") }) {
        EXPECT_TRUE(text.contains(PdfReader::compact(words))) << words.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("02/06/2025"))) << text.toStdString();
    EXPECT_FALSE(text.contains(PdfReader::compact(QStringLiteral("طباعة"))))
        << "the page's own button printed";
}
