/*
 * Produces pictures of the report screens from one patient whose visit has a diagnosis, a plan and
 * an invoice. One test opens the dialog anew for each kind, takes its picture and rejects it; the
 * other saves two reports, pictures the panel that lists them and prints the first. The checks
 * only make sure that there is something to show, and the printed PDF is written out only when
 * HALVORA_SCREENS names a folder.
 */
#include "clinic/screens/report/medical_report_form.h"
#include "clinic/screens/report/new_medical_report.h"
#include "clinic/screens/report/print_medical_report.h"
#include "clinic/screens/report/report_data.h"
#include "clinic/screens/report/reports_panel.h"
#include "clinic_screen_fixture.h"
#include "field.h"
#include "form_dialog.h"
#include "live.h"

#include <QDir>
#include <QFile>

// Pictures of the medical reports: the dialog for each kind, the patient file's panel and
// the A4 print-out.
class ReportGallery : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        desk->members = { QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                        { QStringLiteral("role"), QStringLiteral("owner") },
                                        { QStringLiteral("name"), QStringLiteral("د. سامر النجار") } } };
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("فاطمة حسن الزين") },
                                          { QStringLiteral("gender"), QStringLiteral("f") },
                                          { QStringLiteral("birth_date"), QStringLiteral("1992-09-03") } });
        // The visit takes place three days before the day of the pictures, so its date can be told
        // from today's in them.
        setNow(QStringLiteral("2025-05-30 10:00"));
        visitId = clinic->startVisit(patientId);
        VisitValues values;
        values.diagnosis = QStringLiteral("التهاب لوزات حاد");
        values.plan = QStringLiteral("راحة في المنزل وسوائل دافئة");
        clinic->saveVisit(visitId, values);
        // Charged to the visit, so that the drafted text has a treatment to name.
        clinic->charge(patientId, { InvoiceLine { {}, QStringLiteral("كشف"), 1, 25000 } },
                       QStringLiteral("cash"), 0, visitId);
        setNow(QStringLiteral("2025-06-02 09:00"));
        patientRow = row(QStringLiteral("cl_patients"), patientId);
    }

    QString patientId;
    QString visitId;
    Row patientRow;
};

TEST_F(ReportGallery, DialogPerKind)
{
    // Each kind gets a new dialog, so nothing typed for one shows in the picture of the next.
    for (const QString &kind :
         { QStringLiteral("sick_leave"), QStringLiteral("attendance"), QStringLiteral("report") }) {
        // Passing the visit makes the form open with a drafted text instead of an empty body.
        newMedicalReport(stack->currentWidget(), *clinic, patientRow, visitId);
        settle();
        auto *dialog = window->findChild<FormDialog *>(QStringLiteral("medicalReportDialog"));
        ASSERT_TRUE(dialog);
        auto *form = dialog->findChild<MedicalReportForm *>();
        form->setKind(kind);
        // The times belong to the attendance statement; a sick leave hides these fields.
        if (kind == QLatin1String("attendance")) {
            form->fromTime()->setText(QStringLiteral("16:30"));
            form->toTime()->setText(QStringLiteral("17:15"));
        }
        picture(QStringLiteral("report-dialog-") + kind);
        // The dialog has to be gone before the next round, which looks it up by the same object
        // name.
        dialog->reject();
        settle();
    }
}

TEST_F(ReportGallery, PanelAndA4PrintOut)
{
    // The full case: visit, rest, addressee and a body of three lines, laid out like a draft from
    // the dialog.
    ReportValues sick;
    sick.patientId = patientId;
    sick.visitId = visitId;
    sick.kind = QStringLiteral("sick_leave");
    sick.seenOn = QStringLiteral("2025-05-30");
    sick.restDays = 3;
    sick.restFrom = QStringLiteral("2025-05-30");
    sick.addressedTo = QStringLiteral("إدارة الجامعة");
    sick.body = QStringLiteral(
        "التشخيص: التهاب لوزات حاد\nالعلاج: كشف\nتوصيات واقتراحات: راحة في المنزل وسوائل دافئة");
    const QString id = ReportWork::saveReport(*clinic, sick);
    // The sparse case beside it: no visit, body, addressee or end time.
    ReportValues attendance;
    attendance.patientId = patientId;
    attendance.kind = QStringLiteral("attendance");
    attendance.seenOn = QStringLiteral("2025-06-02");
    attendance.fromTime = QStringLiteral("16:30");
    ReportWork::saveReport(*clinic, attendance);

    // The panel sits in a plain page with a fixed geometry, so it keeps its own size instead of
    // filling the window. The page is its parent and owns it.
    auto *page = new QWidget;
    auto *panel = new ReportsPanel(*clinic, patientRow, page);
    panel->setGeometry(32, 24, 520, 260);
    open(page);
    // Without this wait the picture could show the panel before its list has loaded.
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->live()->content() != nullptr; }, 10000));
    picture(QStringLiteral("report-panel"));

    // This runs the event loop until the printing has ended, so the job can be counted right after
    // without polling.
    QCoro::waitFor(printMedicalReport(page, *clinic, id));
    ASSERT_EQ(fakes.printing->jobs.size(), 1);
    const QString folder = qEnvironmentVariable("HALVORA_SCREENS");
    // An unset variable reads as an empty string: the print-out is still made and counted, but no
    // file is written.
    if (!folder.isEmpty()) {
        QFile file(QDir(folder).filePath(QStringLiteral("report-a4.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fakes.printing->jobs.first().pdf);
    }
}
