// Messaging links and the prepared reminder texts.
#include "clinic/screens/appointments/wa_link_data.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUrl>

namespace {

// Checks, table by table, the wa.me links that waLink builds and the Arabic reminder sentences
// meant to go into them. The first test feeds a phone, a message and a dial code through waLink
// and compares the whole link, so number clean-up and text encoding are checked together. The
// second compares the sentences alone, before any encoding. The two meet in the first table's last
// row, which sends a real appointment reminder through waLink.
TEST(WaLinkTest, NumbersAndTexts)
{
    const QDateTime start(QDate(2025, 6, 3), QTime(10, 30));
    const struct
    {
        const char *name;
        // Raw input: spaces, a plus sign and letters are expected to vanish. A leading 00 goes
        // first, then a remaining 0 gives way to the dial code: 000933 with 961 becomes 0933, then
        // 961933.
        QString phone;
        QString message;
        // Used only for local numbers: the 00961 row passes 963 and still expects 961 in the link.
        QString code;
        // Written out already encoded, except in the reminder row, where QUrl encodes the sentence
        // and is told to leave !*'() as they are, matching the row on marks.
        QString link;
    } cases[] = {
        { "a local number loses its 0 and spaces", QStringLiteral("0933 123 456"), QStringLiteral("a b"),
          QStringLiteral("963"), QStringLiteral("https://wa.me/963933123456?text=a%20b") },
        { "00 is dropped and the country code kept", QStringLiteral("00961 3 123456"), QStringLiteral("x"),
          QStringLiteral("963"), QStringLiteral("https://wa.me/9613123456?text=x") },
        { "00 then 0 gets the dial code", QStringLiteral("000933"), QStringLiteral("x"),
          QStringLiteral("961"), QStringLiteral("https://wa.me/961933?text=x") },
        { "a number with its country code is unchanged", QStringLiteral("+963 933 123456"),
          QStringLiteral("x"), QStringLiteral("963"), QStringLiteral("https://wa.me/963933123456?text=x") },
        { "Arabic-Indic digits become Latin", QStringLiteral("٠٩٣٣١٢٣"), QStringLiteral("x"),
          QStringLiteral("963"), QStringLiteral("https://wa.me/963933123?text=x") },
        { "no digits gives an empty number", QStringLiteral("بلا رقم"), QStringLiteral("x"),
          QStringLiteral("963"), QStringLiteral("https://wa.me/?text=x") },
        { "marks that stay and marks that are encoded", QStringLiteral("963"),
          QStringLiteral("-_.!~*'() &?=/#"), QStringLiteral("963"),
          QStringLiteral("https://wa.me/963?text=-_.!~*'()%20%26%3F%3D%2F%23") },
        { "Arabic text is UTF-8 percent-encoded", QStringLiteral("963"), QStringLiteral("غداً"),
          QStringLiteral("963"), QStringLiteral("https://wa.me/963?text=%D8%BA%D8%AF%D8%A7%D9%8B") },
        { "the appointment reminder", QStringLiteral("963"),
          appointmentReminder(QStringLiteral("سامي"), QStringLiteral("عيادة النور"), start, start),
          QStringLiteral("963"),
          QStringLiteral("https://wa.me/963?text=")
              + QString::fromLatin1(QUrl::toPercentEncoding(
                  QStringLiteral(
                      "مرحباً سامي، نذكّرك بموعدك في عيادة النور يوم الثلاثاء 3 حزيران 2025 الساعة 10:30. "
                      "نرجو إعلامنا إذا تعذّر حضورك."),
                  "!*'()")) },
    };
    for (const auto &c : cases) {
        // All rows share one expectation, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(waLink(c.phone, c.message, c.code), c.link);
    }
}

TEST(WaLinkTest, ReminderTexts)
{
    const QDateTime start(QDate(2025, 6, 3), QTime(10, 30));
    // Differs from start in both day and time, so the text shows which one was used: without a
    // start, the date becomes Monday 2 June but the time is a dash, not 9:00.
    const QDateTime fallback(QDate(2025, 6, 2), QTime(9, 0));
    const struct
    {
        const char *name;
        // Filled while the table is built, so every reminder function has run before the loop
        // starts.
        QString text;
        QString expected;
    } cases[] = {
        { "appointment",
          appointmentReminder(QStringLiteral("سامي"), QStringLiteral("عيادة النور"), start, fallback),
          QStringLiteral(
              "مرحباً سامي، نذكّرك بموعدك في عيادة النور يوم الثلاثاء 3 حزيران 2025 الساعة 10:30. نرجو "
              "إعلامنا إذا تعذّر حضورك.") },
        { "appointment without a readable start",
          appointmentReminder(QStringLiteral("سامي"), QStringLiteral("عيادة النور"), std::nullopt, fallback),
          QStringLiteral(
              "مرحباً سامي، نذكّرك بموعدك في عيادة النور يوم الاثنين 2 حزيران 2025 الساعة —. نرجو إعلامنا "
              "إذا تعذّر حضورك.") },
        { "tomorrow",
          tomorrowReminder(QStringLiteral("ليلى"), QStringLiteral("عيادة النور"), start, fallback),
          QStringLiteral(
              "مرحباً ليلى، نذكّرك بموعدك في عيادة النور غداً الثلاثاء 3 حزيران 2025 الساعة 10:30. نرجو "
              "إعلامنا إذا تعذّر حضورك.") },
        { "follow-up", followUpReminder(QStringLiteral("رنا"), QStringLiteral("عيادة النور")),
          QStringLiteral("مرحباً رنا، حان موعد مراجعتك في عيادة النور. نرجو التواصل معنا لحجز موعد مناسب.") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The match is exact, down to punctuation and diacritics; rewording the appointment
        // reminder also means updating the last row of NumbersAndTexts.
        EXPECT_EQ(c.text, c.expected);
    }
}

} // namespace
