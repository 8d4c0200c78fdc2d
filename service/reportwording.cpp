/*
 * Builds the Arabic sentences of a report by joining fixed phrases with word forms chosen by the
 * patient's gender. The stored values may be strings or numbers, so small helpers first read them
 * as text, whole numbers, dates or times. A value that does not read leads to a left-out clause, a
 * fallback or an empty text, not to an error. No state is kept, and the current day is passed in
 * by the caller.
 */
#include "reportwording.h"

#include <cmath>

#include <QStringList>

namespace ReportWording {

namespace {

// A stored value as text: numbers without a fraction as whole numbers.
QString textOf(const QJsonValue &value)
{
    // Fifteen digits hide the rounding noise of a double: 3.0 gives "3" and 0.1 gives "0.1".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// A stored value as a whole number, halves away from zero; 0 when it does not read.
qint64 wholeOf(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else {
        bool ok = false;
        // Text is read as a decimal number too, so "2.5" ends up as 3 and "-2.5" as -3.
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            number = 0;
    }
    // Text such as "inf" or "nan" parses as a double, and converting that to an integer would be
    // undefined, so it counts as 0.
    return std::isfinite(number) ? qint64(std::round(number)) : 0;
}

// Only the first ten characters count, so "2025-06-02T09:30:00" reads as 2 June 2025. Shorter
// text, or an impossible day, gives an invalid date that callers must test for.
QDate dateOf(const QJsonValue &value)
{
    const QString text = textOf(value);
    return text.size() < 10 ? QDate() : QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

// Arabic-Indic and Persian digits as Latin ones.
QString latin(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // The two digit sets have separate code ranges, each running from 0 to 9 in order: U+0664
        // minus 0x0660 is 4 and becomes '4'. Other characters stay as they are.
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

// Gives none for empty text, fractions, stray characters and values beyond 64 bits. A leading zero
// is fine: "09" gives 9.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = latin(text.trimmed()).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Both "f" and "female" select the first form; a missing gender falls to the male one.
QString gendered(const QJsonObject &patient, const char *female, const char *male)
{
    const bool isFemale = patient.value(QStringLiteral("gender")).toString().startsWith(QLatin1Char('f'));
    return QString::fromUtf8(isFemale ? female : male);
}

} // namespace

QString title(const QString &kind)
{
    if (kind == QLatin1String("attendance"))
        return QStringLiteral("إفادة مراجعة طبية");
    if (kind == QLatin1String("sick_leave"))
        return QStringLiteral("تقرير إجازة مرضية");
    return QStringLiteral("تقرير طبي");
}

QString dmy(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QString longDay(const QDate &date)
{
    // Starts with Monday because dayOfWeek() counts from 1 for Monday to 7 for Sunday.
    static const char *const weekdays[]
        = { "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد" };
    static const char *const months[] = { "يناير", "فبراير", "مارس",   "أبريل",  "مايو",   "يونيو",
                                          "يوليو", "أغسطس",  "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر" };
    // An invalid date has weekday and month 0, which would index the arrays at -1.
    if (!date.isValid())
        return {};
    return QString::fromUtf8(weekdays[date.dayOfWeek() - 1]) + QLatin1Char(' ') + QString::number(date.day())
        + QLatin1Char(' ') + QString::fromUtf8(months[date.month() - 1]) + QLatin1Char(' ')
        + QString::number(date.year());
}

// Arabic has its own forms for one and two, a plural from 3 to 10 and a singular again from 11.
// The last line serves 3 to 10 only because the tests above have taken the other positive counts.
QString restDays(qint64 days)
{
    if (days == 1)
        return QStringLiteral("يوم واحد");
    if (days == 2)
        return QStringLiteral("يومين");
    if (days > 10)
        return QString::number(days) + QStringLiteral(" يوماً");
    return QString::number(days) + QStringLiteral(" أيام");
}

std::optional<QString> clock(const QString &time)
{
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint64> hour = wholeNumber(parts.at(0));
    const std::optional<qint64> minute = wholeNumber(parts.at(1));
    if (!hour || !minute)
        return std::nullopt;
    // Hours 0 and 12 both show as 12, so "00:05" becomes 12:05 in the morning and "12:05" the same
    // in the afternoon.
    const qint64 twelve = *hour % 12 == 0 ? 12 : *hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(twelve)
        .arg(*minute, 2, 10, QLatin1Char('0'))
        .arg(*hour >= 12 ? QStringLiteral("مساءً") : QStringLiteral("صباحاً"));
}

std::optional<int> age(const QJsonValue &birthDate, const QDate &today)
{
    const QDate born = dateOf(birthDate);
    if (!born.isValid())
        return std::nullopt;
    int years = today.year() - born.year();
    // Takes a year off while this year's birthday is still ahead: born on 15 June 2000, a patient
    // is 24 on 14 June 2025 and 25 a day later.
    if (today.month() < born.month() || (today.month() == born.month() && today.day() < born.day()))
        --years;
    return years;
}

// The parameter hides the function age() in here, so the caller works out the age beforehand.
// Without one, its clause is dropped and the sentence still joins up.
QString opening(const QJsonObject &patient, const QJsonObject &report, std::optional<int> age,
                const QDate &today)
{
    const QString kind = report.value(QStringLiteral("kind")).toString();
    QDate seen = dateOf(report.value(QStringLiteral("seen_on")));
    if (!seen.isValid())
        seen = today;
    QString text = QStringLiteral("نفيد بأنّ ") + gendered(patient, "المريضة", "المريض") + QLatin1Char(' ')
        + textOf(patient.value(QStringLiteral("name")));
    if (age)
        text += QStringLiteral("، العمر ") + QString::number(*age) + QStringLiteral(" سنة،");
    text += QLatin1Char(' ') + gendered(patient, "راجعت", "راجع") + QStringLiteral(" عيادتنا يوم ")
        + longDay(seen);
    if (kind == QLatin1String("attendance")) {
        // A time that cannot be worded leaves its part of the clause out.
        const std::optional<QString> from = clock(textOf(report.value(QStringLiteral("from_time"))));
        // The end time is looked at only when the start time reads, so it never stands alone in
        // the sentence.
        if (from) {
            text += QStringLiteral(" من الساعة ") + *from;
            const std::optional<QString> to = clock(textOf(report.value(QStringLiteral("to_time"))));
            if (to)
                text += QStringLiteral(" حتى الساعة ") + *to;
        }
        text += QStringLiteral(" لتلقّي العلاج.");
    } else {
        text += QLatin1Char('.');
    }
    return text;
}

// Needs a sick-leave report with at least one day of rest and a readable first day; otherwise the
// result is empty.
QString rest(const QJsonObject &patient, const QJsonObject &report)
{
    if (report.value(QStringLiteral("kind")).toString() != QLatin1String("sick_leave"))
        return {};
    const qint64 days = wholeOf(report.value(QStringLiteral("rest_days")));
    const QDate from = dateOf(report.value(QStringLiteral("rest_from")));
    if (days < 1 || !from.isValid())
        return {};
    QString text = QStringLiteral("وبناءً على ") + gendered(patient, "حالتها", "حالته")
        + QStringLiteral(" الصحية ") + gendered(patient, "تحتاج", "يحتاج")
        + QStringLiteral(" إلى راحة مدتها ") + restDays(days) + QStringLiteral("، ");
    if (days == 1)
        return text + QStringLiteral("بتاريخ ") + dmy(from) + QLatin1Char('.');
    // The first day counts as a day of rest, hence the minus one: 3 days from 02/06/2025 end on
    // 04/06/2025.
    return text + QStringLiteral("من ") + dmy(from) + QStringLiteral(" حتى ") + dmy(from.addDays(days - 1))
        + QLatin1Char('.');
}

QString closing(const QJsonObject &patient)
{
    return QStringLiteral("أُعطي هذا التقرير بناءً على طلب ") + gendered(patient, "المريضة", "المريض")
        + QStringLiteral(" لتقديمه إلى الجهة المعنية، دون أي مسؤولية على العيادة تجاه الغير.");
}

} // namespace ReportWording
