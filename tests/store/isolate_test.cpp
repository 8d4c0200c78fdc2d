#include "isolate.h"
#include "money.h"
#include "scoped_globals.h"
#include "time_text.h"
#include "visual_order.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

const QChar fsi(0x2068);
const QChar pdi(0x2069);

struct Kind
{
    const char *name;
    QString value;
    // The value's characters from left to right, as a right-to-left Arabic sentence shows it.
    QString shown;
};

// One value of every kind the screens put into Arabic sentences.
QList<Kind> kinds()
{
    const QDateTime moment(QDate(2025, 3, 7), QTime(9, 5));
    QList<Kind> all {
        { "phone with blanks", QStringLiteral("0944 123 456"), QStringLiteral("0944 123 456") },
        { "phone with a dial code", QStringLiteral("+963 944 123 456"), QStringLiteral("+963 944 123 456") },
        { "typed date", QStringLiteral("2025-03-07"), QStringLiteral("2025-03-07") },
        { "shown date", dateFmt(moment), QStringLiteral("2025/03/07") },
        { "time", timeFmt(moment), QStringLiteral("09:05") },
        { "date and time", dateFmt(moment, true), QStringLiteral("2025/03/07  09:05") },
        { "lot of Latin letters and Arabic-Indic digits", QStringLiteral("HB-٩٩٢١"),
          QStringLiteral("HB-٩٩٢١") },
        { "lot of Latin letters and digits", QStringLiteral("AB12-7"), QStringLiteral("AB12-7") },
        { "file number", QStringLiteral("1207"), QStringLiteral("1207") },
        { "percentage", QStringLiteral("45%"), QStringLiteral("45%") },
        { "range", QStringLiteral("4–5"), QStringLiteral("4–5") },
    };
    {
        const ScopedCurrency usd(QStringLiteral("USD"));
        all.append({ "amount in dollars", Money::fmt(12.5), QStringLiteral("12.50 $") });
        all.append({ "negative amount in dollars", Money::fmt(-1250), QStringLiteral("-1,250 $") });
    }
    {
        const ScopedCurrency syp(QStringLiteral("SYP"));
        // An Arabic symbol makes the amount read right to left: the number stays whole and the
        // symbol follows it on its left, as an Arabic reader expects.
        all.append({ "amount in pounds", Money::fmt(1500), QStringLiteral("س.ل 1,500") });
    }
    return all;
}

TEST(Isolate, WrapsEveryKindOfValueInAFirstStrongIsolate)
{
    for (const Kind &kind : kinds()) {
        const QString isolated = isolate(kind.value);
        EXPECT_EQ(isolated, fsi + kind.value + pdi) << kind.name;
        EXPECT_EQ(withoutIsolates(isolated), kind.value) << kind.name;
    }
    EXPECT_EQ(isolate(QString()), QString());
    EXPECT_EQ(withoutIsolates(QStringLiteral("ملف \u20661207\u2069 · \u2067x\u2069")),
              QStringLiteral("ملف 1207 · x"));
}

TEST(Isolate, AnArabicSentenceShowsTheValueAsTyped)
{
    const QFont font = arabicBodyFont();
    const QString before = QStringLiteral("هاتف المريض ");
    const QString after = QStringLiteral(" للمراجعة.");
    for (const Kind &kind : kinds()) {
        const QString isolated = isolate(kind.value);
        const QString sentence = before + isolated + after;
        EXPECT_EQ(shownLeftToRight(sentence, before.size(), isolated.size(), Qt::RightToLeft, font),
                  kind.shown)
            << kind.name;
    }
}

TEST(Isolate, WithoutTheIsolateTheSentenceReversesTheValue)
{
    // The faults the isolate mends, as the layout makes them.
    const QFont font = arabicBodyFont();
    const struct
    {
        QString value;
        QString shown;
    } cases[] = {
        { QStringLiteral("0944 123 456"), QStringLiteral("456 123 0944") },
        { QStringLiteral("2025-03-07"), QStringLiteral("07-03-2025") },
        { QStringLiteral("HB-٩٩٢١"), QStringLiteral("٩٩٢١-HB") },
        { QStringLiteral("45%"), QStringLiteral("%45") },
    };
    const QString before = QStringLiteral("اكتب موعد المراجعة هكذا ");
    for (const auto &c : cases) {
        const QString sentence = before + c.value + QStringLiteral(".");
        EXPECT_EQ(shownLeftToRight(sentence, before.size(), c.value.size(), Qt::RightToLeft, font), c.shown)
            << c.value.toStdString();
    }
}

TEST(Isolate, TheSentenceAroundTheValueKeepsItsOrder)
{
    // The words before the value stay at its right and the words after it at its left.
    const QFont font = arabicBodyFont();
    const QString sentence
        = QStringLiteral("قبل ") + isolate(QStringLiteral("0944 123 456")) + QStringLiteral(" بعد");
    const QString shown = shownLeftToRight(sentence, 0, sentence.size(), Qt::RightToLeft, font);
    EXPECT_EQ(shown, QStringLiteral("دعب 0944 123 456 لبق"));
}

} // namespace
