// The report pages' reads without widgets: the visits a report can be written for, the
// patient's reports and a report ready to print.
#include "clinic/screens/report/report_data.h"
#include "clinic_fixture.h"

namespace {

using ReportReadsTest = ClinicTest;

// Keeps the order of the rows, so comparing the result with a list checks the sorting as well as
// the contents.
QStringList reportColumn(const Rows &rows, const QString &column)
{
    QStringList out;
    for (const Row &row : rows)
        out << s(row.value(column));
    return out;
}

TEST_F(ReportReadsTest, TheLatestTwentyVisitsOfThePatientNewestFirst)
{
    const QString patientId = patient(QStringLiteral("هدى"));
    const QString other = patient(QStringLiteral("غيرها"));
    QStringList started;
    for (int day = 1; day <= 22; ++day) {
        // Pads the day to two digits, so 3 becomes 2025-05-03.
        setNow(QStringLiteral("2025-05-%1 10:00").arg(day, 2, 10, QLatin1Char('0')));
        const QString id = clinic->startVisit(patientId);
        clinic->finishVisit(id);
        // Prepending builds the list newest first: index 0 is 22 May and index 21 is 1 May.
        started.prepend(id);
    }
    // The clock still reads 22 May, so a read that ignored the patient would find this visit among
    // the newest.
    clinic->finishVisit(clinic->startVisit(other));
    const QString gone = started.first();
    db().remove(QStringLiteral("cl_visits"), gone);

    const Rows visits = ReportWork::reportableVisits(*clinic, patientId);
    // With 22 May removed, 21 visits remain. mid(1, 20) takes 21 May down to 2 May, and 1 May
    // falls to the limit of twenty.
    EXPECT_EQ(reportColumn(visits, QStringLiteral("id")), started.mid(1, 20));
    EXPECT_EQ(visits.first().size(), 3); // id, started_at, diagnosis
}

TEST_F(ReportReadsTest, ReportsNewestFirstAndAPrintableReportNeedsItsPatient)
{
    const QString patientId = patient(QStringLiteral("هدى"));
    const auto report = [&](const QString &seenOn) {
        ReportValues values;
        values.patientId = patientId;
        values.kind = QStringLiteral("report");
        values.seenOn = seenOn;
        return ReportWork::saveReport(*clinic, values);
    };
    setNow(QStringLiteral("2025-06-01 09:00"));
    const QString first = report(QStringLiteral("2025-06-01"));
    setNow(QStringLiteral("2025-06-03 09:00"));
    const QString third = report(QStringLiteral("2025-06-03"));
    // Same seen_on as the third report but saved an hour later, so the order fourth, third cannot
    // come from seen_on alone.
    setNow(QStringLiteral("2025-06-03 10:00"));
    const QString fourth = report(QStringLiteral("2025-06-03"));
    setNow(QStringLiteral("2025-06-02 09:00"));
    // Would be listed between the third and the first report if the read did not leave out removed
    // rows.
    const QString gone = report(QStringLiteral("2025-06-02"));
    db().remove(QStringLiteral("cl_medical_reports"), gone);

    EXPECT_EQ(reportColumn(ReportWork::reports(*clinic, patientId), QStringLiteral("id")),
              (QStringList { fourth, third, first }));
    EXPECT_TRUE(ReportWork::reports(*clinic, patient(QStringLiteral("أخرى"))).isEmpty());

    const std::optional<ReportWork::Printable> printable = ReportWork::printable(*clinic, third);
    ASSERT_TRUE(printable);
    EXPECT_EQ(s(printable->report.value(QStringLiteral("id"))), third);
    EXPECT_EQ(s(printable->patient.value(QStringLiteral("name"))), QStringLiteral("هدى"));
    EXPECT_FALSE(ReportWork::printable(*clinic, QStringLiteral("nope")));
    // The same id printed above, so the empty answer that follows comes from the patient's row
    // being gone.
    db().exec(QStringLiteral("DELETE FROM cl_patients"));
    EXPECT_FALSE(ReportWork::printable(*clinic, third));
}

} // namespace
