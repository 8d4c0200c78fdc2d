/*
 * Checks PerioWork's static functions by their return values and by the rows they leave in
 * cl_perio_charts. The database tests share a fixture whose helpers insert exams and visits
 * straight into the store, so a test can set up dates and teeth that newPerio would not produce.
 * They then call PerioWork and read the columns back. The tests of JSON reading and of the header
 * need no database and pass values in directly.
 */
#include "clinic/screens/perio/perio_data.h"
#include "clinic_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

// The gum chart's rules without widgets: stored JSON, new exams and what they carry, the
// printed header.

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty map here, so a
// typo in an expected value would compare as {}.
QVariantMap object(const char *json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

class PerioWorkTest : public ClinicTest
{
protected:
    // Writes the row without going through newPerio, so kind is "initial" even for a patient's
    // second or third exam. A summary left out is passed as an invalid QVariant.
    QString exam(const QString &patientId, const QString &on, const QVariant &teeth,
                 const QVariant &summary = {})
    {
        return db().insert(QStringLiteral("cl_perio_charts"),
                           { { QStringLiteral("patient_id"), patientId },
                             { QStringLiteral("kind"), QStringLiteral("initial") },
                             { QStringLiteral("examined_on"), on },
                             { QStringLiteral("teeth"), teeth },
                             { QStringLiteral("summary"), summary } });
    }

    // Takes the start as local wall-clock time and stores it converted to UTC text, so the tests
    // can speak of days as the clinic sees them.
    QString visit(const QString &patientId, const QString &localStart)
    {
        return db().insert(QStringLiteral("cl_visits"),
                           { { QStringLiteral("patient_id"), patientId },
                             { QStringLiteral("status"), QStringLiteral("open") },
                             { QStringLiteral("started_at"), utcText(local(localStart)) } });
    }
};

} // namespace

TEST(PerioJson, ReadsOnlyObjects)
{
    const struct
    {
        QVariant stored;
        QVariantMap expected;
    } cases[] = {
        { QVariant(QVariantMap { { QStringLiteral("a"), 1 } }), QVariantMap { { QStringLiteral("a"), 1 } } },
        { QStringLiteral(R"({"18": {"x": 1}})"), object(R"({"18": {"x": 1}})") },
        { QStringLiteral("[1,2]"), {} },
        { QStringLiteral("not json"), {} },
        { QStringLiteral("\"text\""), {} },
        { QStringLiteral(""), {} },
        { QVariant(), {} },
        { QVariant(42), {} },
        { QVariant(QVariantList { 1, 2 }), {} },
    };
    // A failure prints the stored value as text; the map and list cases print as empty, because
    // QVariant does not turn those into a string.
    for (const auto &c : cases)
        EXPECT_EQ(PerioWork::_json(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST_F(PerioWorkTest, FirstExamIsInitialAndEmptyThenTheNextCarriesOnlyMissingAndImplantMarks)
{
    const QString p = patient(QStringLiteral("سعاد"));
    const QString first = PerioWork::newPerio(*clinic, p);
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), first, QStringLiteral("kind")),
              QStringLiteral("initial"));
    // A new exam stores an empty object as text, while a visit or summary it does not have stays
    // null.
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), first, QStringLiteral("teeth")), QStringLiteral("{}"));
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), first, QStringLiteral("examined_on")),
              QStringLiteral("2025-06-02"));
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), first, QStringLiteral("doctor_id")),
              QStringLiteral("doc"));
    EXPECT_TRUE(row(QStringLiteral("cl_perio_charts"), first).value(QStringLiteral("visit_id")).isNull());
    EXPECT_TRUE(row(QStringLiteral("cl_perio_charts"), first).value(QStringLiteral("summary")).isNull());

    // Each tooth tests one rule. 18 loses its pd and keeps x; 36 has true turned into 1 and gains
    // x 0; 26 keeps both marks. 11 has only measurements, 21 holds the text "1" and the number 2,
    // and 22 has both marks off, so none of these three is carried.
    db().update(
        QStringLiteral("cl_perio_charts"), first,
        { { QStringLiteral("teeth"),
            QStringLiteral(R"({"18": {"x": 1, "pd": [3, 3, 3, 3, 3, 3]}, "36": {"i": true, "b": [1]},)"
                           R"( "26": {"x": 1, "i": 1}, "11": {"pd": [2, 2, 2, 2, 2, 2]},)"
                           R"( "21": {"x": "1", "i": 2}, "22": {"x": 0, "i": false}})") } });
    // Moving the clock on a day shows that the second exam is dated from now and not copied from
    // the first.
    setNow(QStringLiteral("2025-06-03 10:00"));
    const QString next = PerioWork::newPerio(*clinic, p);
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), next, QStringLiteral("kind")),
              QStringLiteral("reevaluation"));
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), next, QStringLiteral("examined_on")),
              QStringLiteral("2025-06-03"));
    // Compared as parsed maps, so key order and spacing in the stored text do not matter.
    EXPECT_EQ(PerioWork::_json(row(QStringLiteral("cl_perio_charts"), next).value(QStringLiteral("teeth"))),
              object(R"({"18": {"x": 1, "i": 0}, "36": {"x": 0, "i": 1}, "26": {"x": 1, "i": 1}})"));
}

TEST_F(PerioWorkTest, TheExamTakesTheLatestVisitStartedToday)
{
    const QString p = patient(QStringLiteral("سعاد"));
    // Yesterday's visit is the patient's only one at this point, and the exam still stays without
    // a visit.
    visit(p, QStringLiteral("2025-06-01 18:00"));
    EXPECT_TRUE(row(QStringLiteral("cl_perio_charts"), PerioWork::newPerio(*clinic, p))
                    .value(QStringLiteral("visit_id"))
                    .isNull());
    visit(p, QStringLiteral("2025-06-02 00:30"));
    const QString later = visit(p, QStringLiteral("2025-06-02 08:15"));
    // Starts after the 08:15 visit, so it would be picked if the search did not keep to the exam's
    // own patient.
    const QString other = visit(patient(QStringLiteral("غيرها")), QStringLiteral("2025-06-02 08:45"));
    Q_UNUSED(other);
    EXPECT_EQ(
        text(QStringLiteral("cl_perio_charts"), PerioWork::newPerio(*clinic, p), QStringLiteral("visit_id")),
        later);
}

TEST_F(PerioWorkTest, ExamsAndThePreviousOneSkipDeletedRows)
{
    const QString p = patient(QStringLiteral("سعاد"));
    const QString older = exam(p, QStringLiteral("2025-01-10"), QStringLiteral("{}"));
    const QString gone = exam(p, QStringLiteral("2025-03-10"), QStringLiteral("{}"));
    const QString latest = exam(p, QStringLiteral("2025-05-10"), QStringLiteral("{}"));
    // Removes the middle exam, so that both the list and the step back from May to January have to
    // pass over it.
    PerioWork::remove(*clinic, gone);
    EXPECT_FALSE(PerioWork::exam(*clinic, gone)); // the store still has the row
    EXPECT_TRUE(db().find(QStringLiteral("cl_perio_charts"), gone));
    const Rows all = PerioWork::exams(*clinic, p);
    // Must stop the test on failure, since at(0) below needs a row. The list runs newest first, so
    // that row is May's.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(s(all.at(0).value(QStringLiteral("id"))), latest);
    const std::optional<Row> previous = PerioWork::previousExam(*clinic, *PerioWork::exam(*clinic, latest));
    ASSERT_TRUE(previous);
    EXPECT_EQ(s(previous->value(QStringLiteral("id"))), older);
    // The patient's earliest exam has nothing before it, which comes back as an empty optional.
    EXPECT_FALSE(PerioWork::previousExam(*clinic, *PerioWork::exam(*clinic, older)));
}

TEST_F(PerioWorkTest, DatesThatDoNotReadAsDatesAreNotSaved)
{
    const QString id
        = exam(patient(QStringLiteral("سعاد")), QStringLiteral("2025-05-10"), QStringLiteral("{}"));
    // Covers a date cut off while typing, an empty field, and text with the length and dashes of a
    // date but no digits.
    for (const char *typed : { "2024-05-0", "2024-5", "", "abcd-ef-gh" })
        EXPECT_FALSE(PerioWork::saveDate(*clinic, id, QString::fromUtf8(typed))) << typed;
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), id, QStringLiteral("examined_on")),
              QStringLiteral("2025-05-10"));
    // A full date is taken even though it lies a year before the stored one.
    EXPECT_TRUE(PerioWork::saveDate(*clinic, id, QStringLiteral("2024-05-07")));
    EXPECT_EQ(text(QStringLiteral("cl_perio_charts"), id, QStringLiteral("examined_on")),
              QStringLiteral("2024-05-07"));
}

TEST(PerioHead, EscapesTextsAndWritesOnlyNumbersAsFigures)
{
    PerioWork::Head head;
    head.workspace = QStringLiteral("عيادة <الأسنان>");
    head.patientName = QStringLiteral("<b>سعاد</b> & أخت");
    head.fileNo = 12;
    head.kind = QStringLiteral("فحص أولي");
    head.date = QStringLiteral("2025-06-02");
    head.doctor = QStringLiteral("د. سامي");
    // The text under pd and the null under plaque both print as a dash, so markup in a figure's
    // place never reaches the page. 3.14159 is rounded to 3.1 and 12.6 to 13%. The count of 4–5 mm
    // sites, for which no number is given here, prints as 0 and not as a dash.
    head.summary = object(R"({"pd": "<img src=x onerror=alert(1)>", "cal": 3.14159, "bop": 12.6,)"
                          R"( "plaque": null, "pd6": 4})");
    // The outer spaces are trimmed before printing and the tags are escaped.
    head.notes = QStringLiteral("  <script>x</script>  ");
    const QString html = PerioWork::headHtml(head);
    EXPECT_EQ(
        html,
        QStringLiteral(
            "<h1>مخطط اللثة — عيادة &lt;الأسنان&gt;</h1><div>المريض: &lt;b&gt;سعاد&lt;/b&gt; &amp; "
            "أخت — ملف <bdi>12</bdi> · فحص أولي · <bdi>2025-06-02</bdi> · الطبيب: د. سامي</div><div>متوسط "
            "العمق <bdi>— ملم</bdi> · متوسط الارتباط <bdi>3.1 ملم</bdi> · النزف <bdi>13%</bdi> · البلاك "
            "<bdi>—%</bdi> · مواقع <bdi>4–5</bdi> ملم <bdi>0</bdi> · مواقع <bdi>≥6</bdi> ملم "
            "<bdi>4</bdi></div><div>ملاحظات: &lt;script&gt;x&lt;/script&gt;</div>"));
    // Notes of spaces alone count as empty, so the whole notes line goes, label included.
    head.notes = QStringLiteral("   ");
    EXPECT_FALSE(PerioWork::headHtml(head).contains(QStringLiteral("ملاحظات")));
}
