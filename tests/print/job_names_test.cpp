// The names of the print jobs, which are the file names a print to PDF proposes: each
// print-out is named after what it is, whose it is and its date, safe as a file name.
#include "clinic/screens/dental/dental_plan.h"
#include "clinic/screens/printing.h"
#include "clinic/screens/report/print_medical_report.h"
#include "clinic/screens/report/report_data.h"
#include "print_fixture.h"

#include <functional>

class JobNamesTest : public ClinicPrintTest
{
protected:
    // What the printer was last given as the job's name.
    QString lastJobName() const
    {
        EXPECT_FALSE(fakes.printing->dialogJobs.isEmpty());
        return fakes.printing->dialogJobs.isEmpty() ? QString() : fakes.printing->dialogJobs.last();
    }
};

TEST_F(JobNamesTest, EachPrintOutIsNamedAfterItsKindPatientAndDate)
{
    // A "/" in a name would make the proposed file a path.
    const QString sami = patient(QStringLiteral("سامي / الحلبي"));
    const QString layla = patient(QStringLiteral("ليلى"));
    const QString samiVisit = visitWith(sami, { drug(QStringLiteral("باراسيتامول")) });
    setNow(QStringLiteral("2025-06-03 10:00"));
    const QString laylaVisit = visitWith(layla, { drug(QStringLiteral("أموكسيسيلين")) });
    const QString invoice
        = clinic->charge(sami, { { QString(), QStringLiteral("كشف"), 1, 1000 } }, QStringLiteral("cash"));
    ReportValues report;
    report.patientId = layla;
    report.kind = QStringLiteral("sick_leave");
    report.seenOn = QStringLiteral("2025-06-03");
    const QString reportId = ReportWork::saveReport(*clinic, report);
    QWidget context;

    const struct
    {
        const char *what;
        std::function<QCoro::Task<void>()> print;
        QString name;
    } cases[] = {
        { "invoice", [&] { return printInvoice(*clinic, invoice); },
          QStringLiteral("فاتورة 1 - سامي الحلبي - 2025-06-03") },
        { "prescription", [&] { return printPrescription(*clinic, samiVisit); },
          QStringLiteral("وصفة طبية - سامي الحلبي - 2025-06-02") },
        { "another patient's prescription", [&] { return printPrescription(*clinic, laylaVisit); },
          QStringLiteral("وصفة طبية - ليلى - 2025-06-03") },
        { "quote",
          [&] { return printPlan(*clinic, row(QStringLiteral("cl_patients"), sami), {}, 0, &context); },
          QStringLiteral("خطة العلاج - سامي الحلبي - 2025-06-03") },
        { "medical report", [&] { return printMedicalReport(&context, *clinic, reportId); },
          QStringLiteral("تقرير إجازة مرضية 1 - ليلى - 2025-06-03") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = fakes.printing->jobs.size();
        waitTask(c.print());
        ASSERT_EQ(fakes.printing->jobs.size(), before + 1);
        EXPECT_EQ(lastJobName(), c.name);
        EXPECT_EQ(fakes.printing->jobs.last().name, c.name);
    }
}

TEST_F(JobNamesTest, NamesAreSafeAsFileNames)
{
    const struct
    {
        QString text;
        QString name;
    } cases[] = {
        { QStringLiteral("وصفة طبية - أحمد/علي - 2025-06-02"),
          QStringLiteral("وصفة طبية - أحمد علي - 2025-06-02") },
        { QStringLiteral(R"(a\b:c*d?e"f<g>h|i)"), QStringLiteral("a b c d e f g h i") },
        { QStringLiteral("  ..hidden..  "), QStringLiteral("hidden") },
        { QStringLiteral("سطر\nثان\tو\u0007جرس"), QStringLiteral("سطر ثان و جرس") },
        { QStringLiteral("\u202Efdp.exe"), QStringLiteral("fdp exe") },
        // The print dialog would take ".سامي - 2025-06-02" for an extension and drop it.
        { QStringLiteral("وصفة طبية - م.سامي - 2025-06-02"),
          QStringLiteral("وصفة طبية - م سامي - 2025-06-02") },
        { QStringLiteral("/ / ."), QStringLiteral("طباعة") },
        { QString(), QStringLiteral("طباعة") },
        { QString(300, u'س'), QString(120, u'س') },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(safeFileName(c.text), c.name);
    }
    // The empty parts are left out; no date is today's.
    EXPECT_EQ(printJobName(QStringLiteral("تجربة طباعة"), {}, std::nullopt),
              QStringLiteral("تجربة طباعة - 2025-06-02"));
    EXPECT_EQ(printJobName(QStringLiteral("فاتورة 7"), QStringLiteral(" خالد "),
                           local(QStringLiteral("2025-01-31 23:30"))),
              QStringLiteral("فاتورة 7 - خالد - 2025-01-31"));
}
