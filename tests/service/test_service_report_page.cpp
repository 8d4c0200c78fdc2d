// The service's printable page of a medical report: a signed sheet worded as the program's
// own A4 print-out words it, whose print button stays off the paper.
#include "clinic/repo.h"
#include "clinic/screens/report/report_words_data.h"
#include "service_client.h"
#include "serviceseed.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>

namespace {

// Holds no client, unlike a fixture with one fixed user: every page is fetched as a member chosen
// by the case, and pageOf links a device for that member on each call.
class ServiceReportPage : public ::testing::Test
{
protected:
    ServiceReportPage()
        : clinic(service.seedClinic())
    { }

    // The page of a report as the member who asked for its link sees it.
    QString pageOf(const QString &reportId, const SeededMember &asker)
    {
        // The token decides who asks for the link, and through it who signs a report that names no
        // doctor.
        ServiceClient client(service.url(), service.linkDevice(clinic.workspaceId, asker.id).token);
        const auto link
            = client.post(QStringLiteral("web-link"),
                          { { QStringLiteral("path"), QStringLiteral("/clinic-report/") + reportId } });
        // These checks are EXPECT because ASSERT returns without a value and would not compile in
        // a method that returns a QString. After a failure the method still goes on and returns
        // whatever body it got.
        EXPECT_EQ(link.status, 200);
        const QUrl url(link.json.value(QStringLiteral("url")).toString());
        // The path and query are kept and the rest is dropped, since the client already knows the
        // host and the query carries what the service added to the path.
        const auto page
            = client.getAbsolute(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        EXPECT_EQ(page.status, 200);
        return QString::fromUtf8(page.body);
    }

    // The text of every element of a tag, without inner tags and entities.
    static QStringList textsOf(const QString &html, const QString &tag)
    {
        QStringList out;
        // Attributes count only after a space, so "p" finds "<p>" and "<p class=...>" but not
        // "<pre>". The lazy capture ends at the first closing tag, so an element nested in one of
        // the same tag would be cut short. Dots match line breaks too, for elements that run over
        // several lines.
        const QRegularExpression element(QStringLiteral("<%1(?: [^>]*)?>(.*?)</%1>").arg(tag),
                                         QRegularExpression::DotMatchesEverythingOption);
        for (const QRegularExpressionMatch &match : element.globalMatch(html)) {
            QString text = match.captured(1);
            // Tags go before entities are decoded. The other way round, an escaped "&lt;x&gt;"
            // would turn into "<x>" and be removed as if it were a tag.
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            // "&amp;" is decoded last: "&amp;lt;" then ends as the text "&lt;", while decoding it
            // first would turn it into "<".
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            out << text;
        }
        return out;
    }

    // Declared before clinic because the constructor seeds clinic from it.
    TestService service;
    SeededClinic clinic;
};

TEST_F(ServiceReportPage, ReadsAsTheSignedPrintOut)
{
    // Each case leaves out different fields, so together they reach the branches below: with and
    // without an addressee, a body, a birth date and a gender.
    const struct
    {
        const char *name;
        QJsonObject patient;
        QJsonObject report;
        // True puts doctor_id on the row and lets reception ask for the page; false leaves it out
        // and lets the doctor ask. The doctor's name is expected as signature both times.
        bool doctorOnReport;
    } cases[] = {
        { "female sick leave of two days with a body and an addressee",
          { { QStringLiteral("name"), QStringLiteral("فاطمة حسن") },
            { QStringLiteral("gender"), QStringLiteral("f") },
            { QStringLiteral("birth_date"), QStringLiteral("1990-05-05") } },
          { { QStringLiteral("kind"), QStringLiteral("sick_leave") },
            { QStringLiteral("number"), 7 },
            { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
            { QStringLiteral("rest_days"), 2 },
            { QStringLiteral("rest_from"), QStringLiteral("2025-06-02") },
            { QStringLiteral("addressed_to"), QStringLiteral("مدرسة <الأمل>") },
            { QStringLiteral("issued_on"), QStringLiteral("2025-06-02") },
            { QStringLiteral("body"), QStringLiteral("التشخيص: التهاب لوزات\nالعلاج: مضاد حيوي") } },
          true },
        { "male attendance between two times, no age, no addressee",
          { { QStringLiteral("name"), QStringLiteral("Omar Haddad") },
            { QStringLiteral("gender"), QStringLiteral("m") } },
          { { QStringLiteral("kind"), QStringLiteral("attendance") },
            { QStringLiteral("number"), 8 },
            { QStringLiteral("seen_on"), QStringLiteral("2025-06-03") },
            { QStringLiteral("from_time"), QStringLiteral("16:30") },
            { QStringLiteral("to_time"), QStringLiteral("17:15") },
            { QStringLiteral("issued_on"), QStringLiteral("2025-06-03") } },
          false },
        { "free report, one rest day ignored, gender unknown",
          { { QStringLiteral("name"), QStringLiteral("سامي") },
            { QStringLiteral("birth_date"), QStringLiteral("2015-11-30") } },
          { { QStringLiteral("kind"), QStringLiteral("report") },
            { QStringLiteral("number"), 9 },
            { QStringLiteral("seen_on"), QStringLiteral("2025-01-31") },
            { QStringLiteral("rest_days"), 1 },
            { QStringLiteral("rest_from"), QStringLiteral("2025-01-31") },
            { QStringLiteral("issued_on"), QStringLiteral("2025-02-01") },
            { QStringLiteral("body"), QStringLiteral("يحتاج إلى متابعة بعد 3 أسابيع") } },
          true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const, so ids are added to copies. Fresh ids also keep the rows of one
        // case apart from those of the others, as all share one clinic.
        QJsonObject patient = c.patient;
        patient.insert(QStringLiteral("id"), ServiceSeed::rowId());
        service.putRow(clinic.workspaceId, QStringLiteral("cl_patients"), patient);
        QJsonObject report = c.report;
        report.insert(QStringLiteral("id"), ServiceSeed::rowId());
        report.insert(QStringLiteral("patient_id"), patient.value(QStringLiteral("id")));
        if (c.doctorOnReport)
            report.insert(QStringLiteral("doctor_id"), QString::number(clinic.doctor.id));
        service.putRow(clinic.workspaceId, QStringLiteral("cl_medical_reports"), report);
        // Without a doctor on the report, the member who opened it signs, as on this computer.
        const SeededMember &asker = c.doctorOnReport ? clinic.reception : clinic.doctor;
        const QString html = pageOf(report.value(QStringLiteral("id")).toString(), asker);

        // The expected sentences come from the program's own ReportWords, fed with the very rows
        // the service was given. A change of wording there fails this test until the service's
        // page says the same.
        const Row patientRow = patient.toVariantMap();
        const Row reportRow = report.toVariantMap();
        const QString kind = ReportWords::kindLabel(reportRow.value(QStringLiteral("kind")).toString());
        // The document keeps the program window's name; the sheet's heading names the kind.
        EXPECT_EQ(textsOf(html, QStringLiteral("title")).join(QLatin1Char('|')).toStdString(),
                  std::string("تقرير طبي"));
        // The heading is the label of the kind, a space and the number, so the first case ends in
        // " 7".
        EXPECT_EQ(textsOf(html, QStringLiteral("h1")).join(QLatin1Char('|')).toStdString(),
                  (kind + QLatin1Char(' ') + QString::number(report.value(QStringLiteral("number")).toInt()))
                      .toStdString());
        // Dates are stored with dashes and shown with slashes: "2025-06-02" must appear as
        // "2025/06/02".
        EXPECT_TRUE(html.contains(QStringLiteral("<bdi>")
                                  + reportRow.value(QStringLiteral("issued_on"))
                                        .toString()
                                        .replace(QLatin1Char('-'), QLatin1Char('/'))
                                  + QStringLiteral("</bdi>")));

        // Collected in the order of the page, because textsOf returns paragraphs as they stand in
        // the document. A missing, extra or moved paragraph therefore fails the comparison.
        QStringList expected;
        const QString addressed = reportRow.value(QStringLiteral("addressed_to")).toString();
        // Only the first case has an addressee; the others have no such key, which reads as an
        // empty string and calls for the general form of address.
        expected << (addressed.isEmpty() ? QStringLiteral("إلى من يهمه الأمر") : addressed);
        expected << ReportWords::openingSentence(patientRow, reportRow,
                                                 Clinic::age(patientRow.value(QStringLiteral("birth_date"))));
        // Each line of the body is a paragraph of its own, two in the first case. An empty body
        // must be skipped, since splitting an empty string still gives one empty entry.
        const QString body = reportRow.value(QStringLiteral("body")).toString();
        if (!body.isEmpty())
            expected << body.split(QLatin1Char('\n'));
        // An empty sentence means that the report grants no rest to speak of, and the page must
        // then have no paragraph for it.
        const QString rest = ReportWords::restSentence(patientRow, reportRow);
        if (!rest.isEmpty())
            expected << rest;
        expected << ReportWords::closingSentence(patientRow);
        expected << QStringLiteral("الطبيب: ") + clinic.doctor.name << QStringLiteral("التوقيع والختم:");
        expected << QStringLiteral("طباعة"); // the screen's print button, last
        // Joined with line breaks and turned into std::string, so that a failure is printed as
        // readable text.
        EXPECT_EQ(textsOf(html, QStringLiteral("p")).join(QLatin1Char('\n')).toStdString(),
                  expected.join(QLatin1Char('\n')).toStdString());

        // Right to left, numbers and dates isolated, the print button only on the screen.
        EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"ar\" dir=\"rtl\">")));
        // Only the opening tag and the first four characters, "2025" in these cases, are looked
        // for, so what follows the year is left open.
        EXPECT_TRUE(html.contains(QStringLiteral("<bdi>")
                                  + reportRow.value(QStringLiteral("seen_on")).toString().left(4)))
            << "the year of the visit stands isolated";
        EXPECT_TRUE(html.contains(QStringLiteral("@media print{.screen-only{display:none}}")));
        EXPECT_TRUE(html.contains(QStringLiteral(
            "<p class=\"screen-only\"><button onclick=\"window.print()\">طباعة</button></p>")));
        // Only the first case holds this text, in its addressee. The paragraph check above decodes
        // entities and so accepts the escaped form; this line makes sure the raw form is not in
        // the page.
        EXPECT_FALSE(html.contains(QStringLiteral("<الأمل>")));
    }
}

} // namespace
