// The clinic's settings and its pure helpers: slot length, working hours, payment method
// labels, vital signs and ages.
#include "clinic_fixture.h"

#include <QJsonDocument>

namespace {

using ClinicSettingsTest = ClinicTest;

// Only a usable number of minutes inside a settings map counts. Everything else gives the default
// of 15.
TEST_F(ClinicSettingsTest, SlotMinutes)
{
    // The 4 and 5 rows pin the lower limit: 5 is accepted as it stands, while 4 falls back to 15
    // rather than being raised to 5. Numeric text such as "20" is converted, but the text
    // "slot_minutes=30" is not a map, so its 30 is ignored.
    const struct
    {
        QVariant settings;
        int minutes;
    } cases[] = {
        { QVariantMap { { QStringLiteral("slot_minutes"), 4 } }, 15 },
        { QVariantMap {}, 15 },
        { QVariantMap { { QStringLiteral("slot_minutes"), QStringLiteral("20") } }, 20 },
        { QVariantMap { { QStringLiteral("slot_minutes"), 5 } }, 5 },
        { QVariant(QStringLiteral("slot_minutes=30")), 15 },
        { QVariant(), 15 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings.toString().toStdString());
        // The insert overwrites the previous case's settings while the clinic object stays the
        // same, so slotMinutes() has to read the workspace on each call; a cached value would fail
        // from the third row on.
        desk->workspace.insert(QStringLiteral("settings"), c.settings);
        EXPECT_EQ(clinic->slotMinutes(), c.minutes);
    }
}

// Hours come back as a pair of minutes since midnight, so "9:30" is 9 * 60 + 30 = 570.
TEST_F(ClinicSettingsTest, Hours)
{
    // An unreadable start becomes 600 and a missing end 1080. An end that is not after the start
    // is replaced by one eight hours later: 9:00 is 540, before 570, so the result is 570 + 480 =
    // 1050. Minutes need two digits, which rejects "7:5", yet text after the time is tolerated, so
    // "16:00 pm" is 960. Hours above 23 are not rejected: "25:00" gives 1500.
    const struct
    {
        QVariant starts;
        QVariant ends;
        int start;
        int end;
    } cases[] = {
        { QStringLiteral("9:30"), QStringLiteral("9:00"), 570, 1050 },
        { QStringLiteral("x9:30"), QStringLiteral("17:00"), 600, 1020 },
        { QVariant(), QVariant(), 600, 1080 },
        { QStringLiteral("08:00"), QStringLiteral("20:30"), 480, 1230 },
        { QStringLiteral("7:5"), QStringLiteral("16:00 pm"), 600, 960 },
        { QStringLiteral("25:00"), QStringLiteral("26:00"), 1500, 1560 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.starts.toString().toStdString() + " - " + c.ends.toString().toStdString());
        desk->workspace.insert(QStringLiteral("settings"),
                               QVariantMap { { QStringLiteral("day_starts"), c.starts },
                                             { QStringLiteral("day_ends"), c.ends } });
        EXPECT_EQ(clinic->hours(), qMakePair(c.start, c.end));
    }
    // Settings of the wrong type must give both defaults, just like a map with empty values.
    desk->workspace.insert(QStringLiteral("settings"), QStringLiteral("not a map"));
    EXPECT_EQ(clinic->hours(), qMakePair(600, 1080));
}

TEST_F(ClinicSettingsTest, ModulesAndMethodLabels)
{
    desk->account = {
        { QStringLiteral("modules"), QVariantList { QStringLiteral("dental"), QStringLiteral("pregnancy") } },
        { QStringLiteral("payment_methods"),
          QVariantMap { { QStringLiteral("cash"), QStringLiteral("كاش") },
                        { QStringLiteral("wallet"), QStringLiteral("محفظة") } } },
    };
    EXPECT_TRUE(clinic->has(QStringLiteral("dental")));
    EXPECT_FALSE(clinic->has(QStringLiteral("vaccines")));

    // Labels from the account come first, then the built-in ones for card, bank and sham_cash. An
    // unknown key is shown as itself, and a null key gives an empty label.
    const struct
    {
        QVariant key;
        QString label;
    } cases[] = {
        { QStringLiteral("cash"), QStringLiteral("كاش") },
        { QStringLiteral("wallet"), QStringLiteral("محفظة") },
        { QStringLiteral("card"), QStringLiteral("بطاقة") },
        { QStringLiteral("bank"), QStringLiteral("تحويل بنكي") },
        { QStringLiteral("sham_cash"), QStringLiteral("شام كاش") },
        { QStringLiteral("crypto"), QStringLiteral("crypto") },
        { QVariant(), QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(clinic->methodLabel(c.key), c.label) << c.key.toString().toStdString();
}

TEST_F(ClinicSettingsTest, VitalsAndTheirLine)
{
    // Blood pressure appears only when both readings exist, so the lone bp_sys in the first row is
    // dropped. Empty values are skipped, numbers work as well as text, and the parts follow a
    // fixed order whatever the order in the JSON. Input may be JSON text or a ready map; text that
    // is not an object gives an empty line.
    const struct
    {
        QVariant value;
        QString line;
    } cases[] = {
        { QStringLiteral(R"({"bp_sys":"120","pulse":"80"})"), QStringLiteral("النبض 80") },
        { QStringLiteral("{}"), QString() },
        { QStringLiteral("not json"), QString() },
        { QStringLiteral("[1,2]"), QString() },
        { QString(), QString() },
        { QVariant(), QString() },
        { QStringLiteral(
              R"({"sugar":"90","bp_dia":"80","spo2":98,"bp_sys":"120","temp":"37.5","weight":""})"),
          QStringLiteral("الضغط 120/80 · الحرارة 37.5 · SpO₂ 98 · السكر 90") },
        { QVariantMap { { QStringLiteral("weight"), QStringLiteral("70") } }, QStringLiteral("الوزن 70") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Clinic::vitalsLine(c.value), c.line) << c.value.toString().toStdString();

    EXPECT_EQ(Clinic::vitals(QStringLiteral(R"({"pulse":"72"})")),
              (QVariantMap { { QStringLiteral("pulse"), QStringLiteral("72") } }));
    // A bare number is not a JSON object, so it yields an empty map.
    EXPECT_TRUE(Clinic::vitals(QStringLiteral("12")).isEmpty());
}

TEST_F(ClinicSettingsTest, VitalsJsonKeepsTheFixedOrder)
{
    // QVariantMap iterates by sorted key, which would put sugar before temp; the expected text has
    // temp first, so the order must come from a fixed list of keys. The row also covers a blank
    // value and an unknown key, both left out, spaces to trim and a quote to escape.
    const QVariantMap typed = {
        { QStringLiteral("sugar"), QStringLiteral("90") },
        { QStringLiteral("bp_sys"), QStringLiteral("120") },
        { QStringLiteral("bp_dia"), QString() },
        { QStringLiteral("pulse"), QStringLiteral(" 72 ") },
        { QStringLiteral("other"), QStringLiteral("1") },
        { QStringLiteral("temp"), QStringLiteral("37\"5") },
    };
    const QString json = Clinic::vitalsJson(typed);
    EXPECT_EQ(json, QStringLiteral(R"({"bp_sys":"120","pulse":"72","temp":"37\"5","sugar":"90"})"));
    EXPECT_TRUE(QJsonDocument::fromJson(json.toUtf8()).isObject());
    EXPECT_EQ(Clinic::vitalsJson({}), QStringLiteral("{}"));
}

TEST_F(ClinicSettingsTest, Age)
{
    // Years count only once the birthday is reached: someone born on 2000-12-31 is 24 on
    // 2025-12-30 and 25 ten minutes into the next day. A date without its day gives no age, while
    // a time after the date is accepted.
    const struct
    {
        QString now;
        QVariant birth;
        std::optional<int> years;
    } cases[] = {
        { QStringLiteral("2025-12-30 12:00"), QStringLiteral("2000-12-31"), 24 },
        { QStringLiteral("2025-12-31 00:10"), QStringLiteral("2000-12-31"), 25 },
        { QStringLiteral("2025-06-02 09:00"), QStringLiteral("2000-12"), std::nullopt },
        { QStringLiteral("2025-06-02 09:00"), QStringLiteral("not a date"), std::nullopt },
        { QStringLiteral("2025-06-02 09:00"), QVariant(), std::nullopt },
        { QStringLiteral("2025-06-02 09:00"), QStringLiteral("2020-06-02T00:00:00"), 5 },
        { QStringLiteral("2025-06-02 09:00"), QStringLiteral("2020-07-01"), 4 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toStdString() + " " + c.birth.toString().toStdString());
        // Clinic::age() takes only the birth date, so the clock has to be set before the call.
        setNow(c.now);
        EXPECT_EQ(Clinic::age(c.birth), c.years);
    }
}

} // namespace
