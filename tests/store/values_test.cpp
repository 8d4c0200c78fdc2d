/*
 * Checks how loosely typed values become text, numbers and truth values, how digits and search
 * texts are folded, how money is rounded and shown, and how row ids are generated. Most tests run
 * a table of inputs against expected results. The money tests change Money::currency and the id
 * tests change the Clock, both shared by the whole process, so their fixtures undo this after each
 * test. The id tests rebuild the expected next id themselves with plusOne().
 */
#include "clock.h"
#include "digits.h"
#include "money.h"
#include "scoped_globals.h"
#include "ulid.h"
#include "value.h"

#include <gtest/gtest.h>
#include <limits>

#include <QVariantMap>

namespace {

TEST(Values, TextOfAnyValue)
{
    // Both kinds of empty value are covered, the invalid QVariant and the valid one holding a null
    // pointer. A whole double prints without a fraction, so 12 and 12.0 give the same text.
    const struct
    {
        QVariant value;
        QString expected;
    } cases[] = {
        { QVariant(), QString() },
        { QVariant::fromValue(nullptr), QString() },
        { 12, QStringLiteral("12") },
        { 12.0, QStringLiteral("12") },
        { 7.5, QStringLiteral("7.5") },
        { QStringLiteral("نص"), QStringLiteral("نص") },
        { qint64(1234567890123), QStringLiteral("1234567890123") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(c.value), c.expected) << c.value.typeName();
}

TEST(Values, NumberOfAnyValue)
{
    // Text counts only if all of it, apart from outer blanks, is a number: "1,000" gives 0, not 1.
    // Infinity, NaN and the overflowing 1e999 also give 0, so none of them can spread through
    // later sums. The boolean true gives 0 too, unlike QVariant's own conversion, which gives 1.
    const struct
    {
        QVariant value;
        double expected;
    } cases[] = {
        { QVariant(), 0 },
        { QVariant::fromValue(nullptr), 0 },
        { QStringLiteral(" 7.5 "), 7.5 },
        { QStringLiteral("-3"), -3 },
        { QStringLiteral("1e3"), 1000 },
        { QStringLiteral("abc"), 0 },
        { QStringLiteral(""), 0 },
        { QStringLiteral("1,000"), 0 },
        { QStringLiteral("inf"), 0 },
        { QStringLiteral("-inf"), 0 },
        { QStringLiteral("nan"), 0 },
        { QStringLiteral("1e999"), 0 },
        { std::numeric_limits<double>::infinity(), 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { 42, 42 },
        { qint64(5), 5 },
        { 2.25, 2.25 },
        { true, 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(n(c.value), c.expected) << s(c.value).toStdString();
}

TEST(Values, WholeNumberRoundsHalvesAwayFromZero)
{
    // The value 1e30 is held at the largest qint64, because converting a double outside the
    // integer's range is undefined in C++.
    const struct
    {
        QVariant value;
        qint64 expected;
    } cases[] = {
        { QStringLiteral("2.5"), 3 },
        { QStringLiteral("-2.5"), -3 },
        { 2.4, 2 },
        { -2.4, -2 },
        { QStringLiteral("x"), 0 },
        { QVariant(), 0 },
        { 1e30, std::numeric_limits<qint64>::max() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(i(c.value), c.expected) << s(c.value).toStdString();
}

TEST(Values, Truth)
{
    // Only one and the exact lower-case word are true. Any other number or spelling, such as 2 or
    // TRUE, is false, so this is stricter than the usual test for non-zero.
    const struct
    {
        QVariant value;
        bool expected;
    } cases[] = {
        { true, true },
        { 1, true },
        { 1.0, true },
        { QStringLiteral("1"), true },
        { QStringLiteral("true"), true },
        { QVariant(), false },
        { false, false },
        { 0, false },
        { 2, false },
        { QStringLiteral("0"), false },
        { QStringLiteral("false"), false },
        { QStringLiteral("yes"), false },
        { QStringLiteral("TRUE"), false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(b(c.value), c.expected) << s(c.value).toStdString();
}

TEST(Digits, LatinDigitsAndFolding)
{
    // The last digit is the Persian form of five, which has a different code from the Arabic one;
    // both must become a Latin 5.
    EXPECT_EQ(latinDigits(QStringLiteral("٠٩٩٤۵")), QStringLiteral("09945"));
    EXPECT_EQ(latinDigits(QStringLiteral("رقم ١٢ abc")), QStringLiteral("رقم 12 abc"));
    // Folding maps spellings that people mix up to one form: the variants of alef become a bare
    // alef, final ة becomes ه, ى becomes ي, and vowel marks, outer blanks and Latin capitals
    // disappear.
    EXPECT_EQ(fold(QStringLiteral("  أحمد  ")), QStringLiteral("احمد"));
    EXPECT_EQ(fold(QStringLiteral("فاطمة")), QStringLiteral("فاطمه"));
    EXPECT_EQ(fold(QStringLiteral("مُصطفى إبراهيم آمنة")), QStringLiteral("مصطفي ابراهيم امنه"));
    EXPECT_EQ(fold(QStringLiteral("ABC ٣")), QStringLiteral("abc 3"));
}

TEST(Digits, DrugSearchTexts)
{
    // Here runs of blanks inside the text also shrink to one. The next case drops the stretching
    // stroke within a word and replaces the hamza carriers ؤ and ئ with و and ي.
    EXPECT_EQ(DrugSearch::normalize(QStringLiteral("  Panadol   EXTRA ٥٠٠ ")),
              QStringLiteral("panadol extra 500"));
    EXPECT_EQ(DrugSearch::normalize(QStringLiteral("أمـوكسيسيلين مؤقت ئ")),
              QStringLiteral("اموكسيسيلين موقت ي"));
    EXPECT_TRUE(DrugSearch::hasArabic(QStringLiteral("abc ب")));
    EXPECT_FALSE(DrugSearch::hasArabic(QStringLiteral("abc")));

    // The skeleton is a consonant key under which Latin and Arabic spellings of a name meet:
    // panadol and بنادول both give bndl. Vowels fall away, p becomes b, ph becomes f and x becomes
    // ks. Repeats shrink as well, even in digits, so 500mg gives 50mj. Words stay apart, and a
    // text with no letters or digits gives an empty key.
    const struct
    {
        const char16_t *text;
        const char16_t *skeleton;
    } cases[] = {
        { u"panadol", u"bndl" },
        { u"بنادول", u"bndl" },
        { u"Panadol Extra", u"bndl kstr" },
        { u"Cipro 500mg", u"sbr 50mj" },
        { u"Phenergan", u"fnrjn" },
        { u"thyroxine", u"trksn" },
        { u"chick", u"sk" },
        { u"", u"" },
        { u"  - ", u"" },
        { u"أموكسيل 250", u"mksl 250" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DrugSearch::skeleton(QString::fromUtf16(c.text)), QString::fromUtf16(c.skeleton))
            << QString::fromUtf16(c.text).toStdString();
}

// The tests leave Money::currency on the last code of their tables, so without the saved value the
// outcome of later tests would depend on their order.
class MoneyTest : public ::testing::Test
{
private:
    const ScopedCurrency m_currency { Money::currency }; // each test's changes end with it
};

TEST_F(MoneyTest, RoundsHalvesAwayFromZeroOnTheDecimalValue)
{
    // The double nearest to 1.005 lies slightly below it, so multiplying by 100 and rounding would
    // give 1.00. The expected 1.01 follows the decimal value as written. The currency sets the
    // number of places: none for SYP, so 2.5 gives 3, and two for an unknown code such as XYZ.
    const struct
    {
        const char *currency;
        double amount;
        double expected;
    } cases[] = {
        { "USD", 1.005, 1.01 },   { "USD", 10.075, 10.08 }, { "USD", -1.005, -1.01 }, { "USD", 2.344, 2.34 },
        { "USD", 0.125, 0.13 },   { "USD", 1.0, 1.0 },      { "SYP", 2.5, 3 },        { "SYP", -2.5, -3 },
        { "SYP", 1499.49, 1499 }, { "IQD", 0.5, 1 },        { "EUR", 99.995, 100.0 }, { "XYZ", 1.005, 1.01 },
    };
    for (const auto &c : cases) {
        Money::currency = QString::fromLatin1(c.currency);
        EXPECT_EQ(Money::round(c.amount), c.expected) << c.currency << " " << c.amount;
    }
}

TEST_F(MoneyTest, FormatsWithGroupingDecimalsAndSymbol)
{
    // With the symbol a whole amount loses its decimals (12 $), but without it they stay
    // (1,000.00). Rounding comes before grouping and the sign: 999.999 gains a thousands
    // separator, and -0.001 becomes 0.00 with no minus.
    const struct
    {
        const char *currency;
        QVariant amount;
        bool sym;
        QString expected;
    } cases[] = {
        { "SYP", 1500, true, QStringLiteral("1,500 ل.س") },
        { "USD", 12, true, QStringLiteral("12 $") },
        { "USD", 12.5, true, QStringLiteral("12.50 $") },
        { "USD", 12.5, false, QStringLiteral("12.50") },
        { "USD", 1.005, false, QStringLiteral("1.01") },
        { "USD", -1234567.891, false, QStringLiteral("-1,234,567.89") },
        { "USD", -0.001, false, QStringLiteral("0.00") },
        { "USD", QStringLiteral("999.999"), false, QStringLiteral("1,000.00") },
        { "USD", QStringLiteral("nonsense"), true, QStringLiteral("0 $") },
        { "SYP", 2.5, false, QStringLiteral("3") },
        { "SYP", 123456789, false, QStringLiteral("123,456,789") },
        { "XYZ", 12.5, true, QStringLiteral("12.50 XYZ") },
        { "LBP", 1000.4, true, QStringLiteral("1,000 ل.ل") },
        { "JOD", 3, true, QStringLiteral("3 د.أ") },
    };
    for (const auto &c : cases) {
        Money::currency = QString::fromLatin1(c.currency);
        EXPECT_EQ(Money::fmt(c.amount, c.sym), c.expected) << c.currency << " " << s(c.amount).toStdString();
    }
}

TEST_F(MoneyTest, CurrencyTable)
{
    // GBP stands for a code without an entry of its own: the code itself serves as the symbol,
    // with two decimals.
    const struct
    {
        const char *code;
        const char16_t *symbol;
        int decimals;
    } cases[] = {
        { "SYP", u"ل.س", 0 }, { "USD", u"$", 2 },   { "ILS", u"₪", 2 },   { "JOD", u"د.أ", 2 },
        { "TRY", u"₺", 2 },   { "EUR", u"€", 2 },   { "SAR", u"ر.س", 2 }, { "IQD", u"د.ع", 0 },
        { "EGP", u"ج.م", 2 }, { "LBP", u"ل.ل", 0 }, { "GBP", u"GBP", 2 },
    };
    for (const auto &c : cases) {
        Money::currency = QString::fromLatin1(c.code);
        EXPECT_EQ(Money::symbol(), QString::fromUtf16(c.symbol)) << c.code;
        EXPECT_EQ(Money::decimals(), c.decimals) << c.code;
    }
}

class UlidTest : public ::testing::Test
{
protected:
    // A fixed clock left in place would stop time for the tests that follow.
    void TearDown() override { Clock::setNow({}); }
};

// The 16 random digits of an id plus one, as a base-32 number.
QString plusOne(const QString &id)
{
    // The 32 digits leave out i, l, o and u and stand in ascending character order, so comparing
    // ids as text is the same as comparing them as numbers.
    static const QString alphabet = QStringLiteral("0123456789abcdefghjkmnpqrstvwxyz");
    QString next = id;
    // Adds from the last digit and carries to the left: an ending of 0z becomes 10. The loop stops
    // at index 10, so a carry never reaches the time part.
    for (qsizetype k = next.size() - 1; k >= 10; --k) {
        const qsizetype digit = alphabet.indexOf(next.at(k));
        if (digit < 31) {
            next[k] = alphabet.at(digit + 1);
            break;
        }
        next[k] = alphabet.at(0);
    }
    return next;
}

TEST_F(UlidTest, IdsOfOneMillisecondIncreaseByOne)
{
    const QDateTime fixed = QDateTime::fromMSecsSinceEpoch(1709332200123, Qt::UTC);
    // With the time held still, the ids can differ only in their last 16 digits. The first is the
    // starting point and each later one must be exactly one more.
    Clock::setNow([fixed] { return fixed; });
    QString previous = Ulid::next();
    for (int k = 0; k < 50; ++k) {
        const QString id = Ulid::next();
        EXPECT_EQ(id.left(10), previous.left(10));
        EXPECT_EQ(id, plusOne(previous));
        EXPECT_GT(id, previous);
        previous = id;
    }
}

TEST_F(UlidTest, TimePartAndAlphabet)
{
    static const QString alphabet = QStringLiteral("0123456789abcdefghjkmnpqrstvwxyz");
    const qint64 ms = 1709332200123;
    Clock::setNow([ms] { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); });
    const QString id = Ulid::next();
    ASSERT_EQ(id.size(), 26);
    qint64 decoded = 0;
    // Reads the first ten digits as a base-32 number, highest digit first: the digits 1 and 0
    // would give 1 * 32 + 0 = 32.
    for (const QChar c : id.left(10))
        decoded = decoded * 32 + alphabet.indexOf(c);
    EXPECT_EQ(decoded, ms);
    for (const QChar c : id)
        EXPECT_TRUE(alphabet.contains(c)) << QString(c).toStdString();

    // One millisecond is enough for the new id to sort after the old one, whatever its random
    // digits are, because the time part comes first.
    Clock::setNow([ms] { return QDateTime::fromMSecsSinceEpoch(ms + 1, Qt::UTC); });
    const QString later = Ulid::next();
    EXPECT_GT(later, id);
    EXPECT_NE(later.mid(10), plusOne(id).mid(10)); // a new millisecond draws fresh digits
}

} // namespace
