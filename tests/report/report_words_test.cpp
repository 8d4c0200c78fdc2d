/*
 * Pins the exact Arabic wording of a report: dates, clock times, lengths of rest, and the
 * sentences that combine them. Cases sit in tables and the rows are built in memory, so no clinic
 * or database is set up. The small helpers are checked on their own first, and their wordings turn
 * up again inside the expected sentences. A changed wording, such as that of 16:30 as 4:30 مساءً,
 * therefore has to be changed in both places.
 */
#include "clinic/screens/report/report_words_data.h"
#include "clinic_fixture.h"

#include <gtest/gtest.h>

using namespace ReportWords;

TEST(ReportWords, DatesAndDays)
{
    // The two numeric forms pad day and month with zeros, while the long form writes the day as a
    // plain 2.
    EXPECT_EQ(_ymd(QDate(2025, 6, 2)), QStringLiteral("2025-06-02"));
    EXPECT_EQ(_dmy(QDate(2025, 6, 2)), QStringLiteral("02/06/2025"));
    EXPECT_EQ(_longDay(QDate(2025, 6, 2)), QStringLiteral("الاثنين 2 يونيو 2025"));
    EXPECT_EQ(_longDay(QDate(2025, 12, 14)), QStringLiteral("الأحد 14 ديسمبر 2025"));
    const struct
    {
        qint64 days;
        // Arabic counts change form with the number. One and two are words without a digit, 3 to
        // 10 take the plural أيام, and from 11 the noun is the singular يوماً. The cases 3, 10 and
        // 11 hold the edges of those ranges.
        const char *words;
    } rest[] = { { 1, "يوم واحد" }, { 2, "يومين" }, { 3, "3 أيام" }, { 10, "10 أيام" }, { 11, "11 يوماً" } };
    for (const auto &c : rest)
        EXPECT_EQ(_restDays(c.days), QString::fromUtf8(c.words)) << c.days;
}

TEST(ReportWords, ClockTimes)
{
    const struct
    {
        const char *typed;
        // Wording and acceptance are separate questions, and wording is the more lenient one. 9:5
        // is worded as 9:05 yet not accepted, and 25:00 still gets the wording 1:00 مساءً. Arabic
        // digits pass both. Text without exactly one colon between two numbers gets no wording at
        // all.
        const char *worded; // nullptr: no wording
        bool accepted; // by the dialog
    } cases[] = {
        { "16:30", "4:30 مساءً", true },  { "17:15", "5:15 مساءً", true },    { "0:05", "12:05 صباحاً", true },
        { "12:00", "12:00 مساءً", true }, { "9:5", "9:05 صباحاً", false },    { "٩:٣٠", "9:30 صباحاً", true },
        { "25:00", "1:00 مساءً", false }, { "10:60", "10:60 صباحاً", false }, { "4.30", nullptr, false },
        { "16:30:00", nullptr, false },  { "ab:cd", nullptr, false },       { "", nullptr, false },
    };
    for (const auto &c : cases) {
        const std::optional<QString> worded = _clock(QString::fromUtf8(c.typed));
        if (c.worded) {
            // Must be an assertion that ends the test, because the next line dereferences the
            // optional and that is undefined when it is empty.
            ASSERT_TRUE(worded) << c.typed;
            EXPECT_EQ(*worded, QString::fromUtf8(c.worded)) << c.typed;
        } else {
            EXPECT_FALSE(worded) << c.typed;
        }
        // Runs for each case, including those without a wording, so refusal by the dialog is
        // checked for them too.
        EXPECT_EQ(isClockTime(QString::fromUtf8(c.typed)), c.accepted) << c.typed;
    }
}

TEST(ReportWords, SentencesAgreeWithTheGender)
{
    // Both report rows stay the same for each gender, so a difference between the expected
    // sentences can come only from the patient's row.
    const Row attendance { { QStringLiteral("kind"), QStringLiteral("attendance") },
                           { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
                           { QStringLiteral("from_time"), QStringLiteral("16:30") },
                           { QStringLiteral("to_time"), QStringLiteral("17:15") } };
    const Row sickLeave { { QStringLiteral("kind"), QStringLiteral("sick_leave") },
                          { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
                          { QStringLiteral("rest_days"), 2 },
                          { QStringLiteral("rest_from"), QStringLiteral("2025-06-02") } };
    const struct
    {
        const char *gender;
        // A null opening or closing means that sentence is not checked for the case. With an empty
        // gender only the rest sentence is compared, and it takes the masculine form.
        const char *opening;
        const char *rest;
        const char *closing;
    } cases[] = {
        { "f",
          "نفيد بأنّ المريضة سلمى، العمر 30 سنة، راجعت عيادتنا يوم الاثنين 2 يونيو 2025 من الساعة 4:30 مساءً "
          "حتى "
          "الساعة 5:15 مساءً لتلقّي العلاج.",
          "وبناءً على حالتها الصحية تحتاج إلى راحة مدتها يومين، من 02/06/2025 حتى 03/06/2025.",
          "أُعطي هذا التقرير بناءً على طلب المريضة لتقديمه إلى الجهة المعنية، دون أي مسؤولية على العيادة تجاه "
          "الغير." },
        { "m",
          "نفيد بأنّ المريض سلمى، العمر 30 سنة، راجع عيادتنا يوم الاثنين 2 يونيو 2025 من الساعة 4:30 مساءً حتى "
          "الساعة 5:15 مساءً لتلقّي العلاج.",
          "وبناءً على حالته الصحية يحتاج إلى راحة مدتها يومين، من 02/06/2025 حتى 03/06/2025.",
          "أُعطي هذا التقرير بناءً على طلب المريض لتقديمه إلى الجهة المعنية، دون أي مسؤولية على العيادة تجاه "
          "الغير." },
        { "", nullptr, "وبناءً على حالته الصحية يحتاج إلى راحة مدتها يومين، من 02/06/2025 حتى 03/06/2025.",
          nullptr },
    };
    for (const auto &c : cases) {
        // The name is the same in each case, which leaves the agreeing words, such as راجعت and
        // راجع, as the only difference.
        const Row patient { { QStringLiteral("name"), QStringLiteral("سلمى") },
                            { QStringLiteral("gender"), QString::fromUtf8(c.gender) } };
        if (c.opening) {
            // The age is handed in as an argument; neither row carries it.
            EXPECT_EQ(openingSentence(patient, attendance, 30), QString::fromUtf8(c.opening)) << c.gender;
        }
        EXPECT_EQ(restSentence(patient, sickLeave), QString::fromUtf8(c.rest)) << c.gender;
        if (c.closing) {
            EXPECT_EQ(closingSentence(patient), QString::fromUtf8(c.closing)) << c.gender;
        }
    }
}

TEST(ReportWords, RestAndTimeClausesByCase)
{
    const Row patient { { QStringLiteral("name"), QStringLiteral("أحمد") },
                        { QStringLiteral("gender"), QStringLiteral("m") } };
    const struct
    {
        // The last day is the start plus the days less one, also across a month's end: 3 days from
        // 30 June end on 2 July, and 11 days from 2 June end on 12 June. A single day is worded
        // with one date instead of a range. Zero days, a null start or a kind other than
        // sick_leave give an empty sentence.
        Row report;
        const char *expected;
    } rests[] = {
        { { { QStringLiteral("kind"), QStringLiteral("sick_leave") },
            { QStringLiteral("rest_days"), 1 },
            { QStringLiteral("rest_from"), QStringLiteral("2025-06-02") } },
          "وبناءً على حالته الصحية يحتاج إلى راحة مدتها يوم واحد، بتاريخ 02/06/2025." },
        { { { QStringLiteral("kind"), QStringLiteral("sick_leave") },
            { QStringLiteral("rest_days"), 3 },
            { QStringLiteral("rest_from"), QStringLiteral("2025-06-30") } },
          "وبناءً على حالته الصحية يحتاج إلى راحة مدتها 3 أيام، من 30/06/2025 حتى 02/07/2025." },
        { { { QStringLiteral("kind"), QStringLiteral("sick_leave") },
            { QStringLiteral("rest_days"), 11 },
            { QStringLiteral("rest_from"), QStringLiteral("2025-06-02") } },
          "وبناءً على حالته الصحية يحتاج إلى راحة مدتها 11 يوماً، من 02/06/2025 حتى 12/06/2025." },
        { { { QStringLiteral("kind"), QStringLiteral("sick_leave") },
            { QStringLiteral("rest_days"), 0 },
            { QStringLiteral("rest_from"), QStringLiteral("2025-06-02") } },
          "" },
        { { { QStringLiteral("kind"), QStringLiteral("sick_leave") },
            { QStringLiteral("rest_days"), 2 },
            { QStringLiteral("rest_from"), QVariant() } },
          "" },
        { { { QStringLiteral("kind"), QStringLiteral("report") },
            { QStringLiteral("rest_days"), 2 },
            { QStringLiteral("rest_from"), QStringLiteral("2025-06-02") } },
          "" },
    };
    for (const auto &c : rests)
        EXPECT_EQ(restSentence(patient, c.report), QString::fromUtf8(c.expected));

    // Fixes the age to none, so the expected texts below go from the name straight to the verb.
    const auto opening = [&](const Row &report) { return openingSentence(patient, report, std::nullopt); };
    // No age: no age clause. A stored time that cannot be worded leaves its part out.
    const struct
    {
        // The end time depends on the start: when from_time cannot be worded, a good to_time of
        // 17:15 is dropped with it, while a bad to_time drops only itself. A stored 9:5 is still
        // worded, although the dialog would not accept it. The kind report leaves out both the
        // time and the closing words about treatment, even with a from_time of 16:30.
        Row report;
        const char *expected;
    } times[] = {
        { { { QStringLiteral("kind"), QStringLiteral("attendance") },
            { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") } },
          "نفيد بأنّ المريض أحمد راجع عيادتنا يوم الاثنين 2 يونيو 2025 لتلقّي العلاج." },
        { { { QStringLiteral("kind"), QStringLiteral("attendance") },
            { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
            { QStringLiteral("from_time"), QStringLiteral("9:5") } },
          "نفيد بأنّ المريض أحمد راجع عيادتنا يوم الاثنين 2 يونيو 2025 من الساعة 9:05 صباحاً لتلقّي العلاج." },
        { { { QStringLiteral("kind"), QStringLiteral("attendance") },
            { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
            { QStringLiteral("from_time"), QStringLiteral("بعد الظهر") },
            { QStringLiteral("to_time"), QStringLiteral("17:15") } },
          "نفيد بأنّ المريض أحمد راجع عيادتنا يوم الاثنين 2 يونيو 2025 لتلقّي العلاج." },
        { { { QStringLiteral("kind"), QStringLiteral("attendance") },
            { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
            { QStringLiteral("from_time"), QStringLiteral("16:30") },
            { QStringLiteral("to_time"), QStringLiteral("later") } },
          "نفيد بأنّ المريض أحمد راجع عيادتنا يوم الاثنين 2 يونيو 2025 من الساعة 4:30 مساءً لتلقّي العلاج." },
        { { { QStringLiteral("kind"), QStringLiteral("report") },
            { QStringLiteral("seen_on"), QStringLiteral("2025-06-02") },
            { QStringLiteral("from_time"), QStringLiteral("16:30") } },
          "نفيد بأنّ المريض أحمد راجع عيادتنا يوم الاثنين 2 يونيو 2025." },
    };
    for (const auto &c : times)
        EXPECT_EQ(opening(c.report), QString::fromUtf8(c.expected));
}
