/*
 * Builds the Arabic sentences of a medical report from a patient row and a report row, joining
 * fixed phrases to formatted dates, times and day counts. The opening, rest and closing sentences
 * choose feminine or masculine words through one gender test. Stored dates and times first pass
 * through small readers that turn unreadable input into an invalid date or an empty optional, so
 * that a sentence can replace or drop that part. The clock is read only when a report has no
 * readable visit date, and nothing but constant tables and a compiled pattern is kept between
 * calls.
 */
#include "report_words_data.h"

#include "clock.h"
#include "digits.h"
#include "time_text.h"

#include <QRegularExpression>

namespace ReportWords {

namespace {

bool isFemale(const Row &patient)
{
    // The match is case-sensitive, and an empty gender takes the masculine wording.
    return s(patient.value(QStringLiteral("gender"))).startsWith(QLatin1Char('f'));
}

QString gendered(const Row &patient, const char *female, const char *male)
{
    // The words arrive as UTF-8 bytes, so they are decoded as such; reading them as Latin-1 would
    // garble the Arabic.
    return QString::fromUtf8(isFemale(patient) ? female : male);
}

std::optional<qint64> wholeNumber(const QString &text)
{
    // toLongLong gives 0 both for "0" and for a text it cannot read or hold, so only this flag
    // tells them apart.
    bool ok = false;
    const qint64 value = latinDigits(text.trimmed()).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QDate dateOf(const QVariant &value)
{
    const std::optional<QDateTime> moment = parseDate(value);
    // An invalid date stands for "unreadable"; the sentences test isValid before they use it.
    return moment ? moment->date() : QDate();
}

} // namespace

QStringList kinds()
{
    return { QStringLiteral("attendance"), QStringLiteral("sick_leave"), QStringLiteral("report") };
}

QString kindLabel(const QString &kind)
{
    if (kind == QLatin1String("attendance"))
        return QStringLiteral("إفادة مراجعة طبية");
    if (kind == QLatin1String("sick_leave"))
        return QStringLiteral("تقرير إجازة مرضية");
    if (kind == QLatin1String("report"))
        return QStringLiteral("تقرير طبي");
    return {};
}

QString _ymd(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString _dmy(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QString _longDay(const QDate &date)
{
    // QDate counts weekdays from 1 for Monday to 7 for Sunday, so this table must start with
    // Monday, and both tables are read at the number less 1.
    static const char *const weekdays[]
        = { "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد" };
    static const char *const months[] = { "يناير", "فبراير", "مارس",   "أبريل",  "مايو",   "يونيو",
                                          "يوليو", "أغسطس",  "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر" };
    // An invalid date has weekday 0 and month 0, which would read both tables at index -1.
    if (!date.isValid())
        return {};
    return QString::fromUtf8(weekdays[date.dayOfWeek() - 1]) + QLatin1Char(' ') + QString::number(date.day())
        + QLatin1Char(' ') + QString::fromUtf8(months[date.month() - 1]) + QLatin1Char(' ')
        + QString::number(date.year());
}

QString _restDays(qint64 days)
{
    // One and two days have wordings of their own without a digit, so they must be picked off
    // before the numbered forms.
    if (days == 1)
        return QStringLiteral("يوم واحد");
    if (days == 2)
        return QStringLiteral("يومين");
    // The noun changes form after 10, so 10 falls through to the plural below and 11 stops here.
    // Zero would also reach the plural; callers check for at least 1 day first.
    if (days > 10)
        return QString::number(days) + QStringLiteral(" يوماً");
    return QString::number(days) + QStringLiteral(" أيام");
}

std::optional<QString> _clock(const QString &time)
{
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint64> hour = wholeNumber(parts.at(0));
    const std::optional<qint64> minute = wholeNumber(parts.at(1));
    if (!hour || !minute)
        return std::nullopt;
    // Hours 0 and 12 both leave remainder 0 and show as 12: "0:05" becomes 12:05 with the morning
    // word, "12:05" the same with the evening word, and "16:30" becomes 4:30. Only the shape of
    // the text is checked here; the hour and minute limits are tested in isClockTime.
    const qint64 twelve = *hour % 12 == 0 ? 12 : *hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(twelve)
        .arg(*minute, 2, 10, QLatin1Char('0'))
        .arg(*hour >= 12 ? QStringLiteral("مساءً") : QStringLiteral("صباحاً"));
}

bool isClockTime(const QString &time)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    // Digits are made Latin first because the pattern accepts only 0-9. The hour may have one
    // digit but the minute needs two, so "9:05" passes and "9:5" does not.
    const QRegularExpressionMatch match = pattern.match(latinDigits(time.trimmed()));
    return match.hasMatch() && match.captured(1).toInt() <= 23 && match.captured(2).toInt() <= 59;
}

QString openingSentence(const Row &patient, const Row &report, std::optional<int> age)
{
    const QString kind = s(report.value(QStringLiteral("kind")));
    QDate seen = dateOf(report.value(QStringLiteral("seen_on")));
    // Without a readable visit date the sentence names today's local date instead of leaving a gap
    // after the word for "day".
    if (!seen.isValid())
        seen = Clock::now().toLocalTime().date();
    QString text = QStringLiteral("نفيد بأنّ ") + gendered(patient, "المريضة", "المريض") + QLatin1Char(' ')
        + s(patient.value(QStringLiteral("name")));
    // The age phrase brings its own commas, so leaving it out leaves no stray punctuation.
    if (age)
        text += QStringLiteral("، العمر ") + QString::number(*age) + QStringLiteral(" سنة،");
    text += QLatin1Char(' ') + gendered(patient, "راجعت", "راجع") + QStringLiteral(" عيادتنا يوم ")
        + _longDay(seen);
    if (kind == QLatin1String("attendance")) {
        // A stored time that cannot be worded leaves its part of the clause out.
        const std::optional<QString> from = _clock(s(report.value(QStringLiteral("from_time"))));
        // The end time is looked at only once a start time was worded; an end time alone adds
        // nothing.
        if (from) {
            text += QStringLiteral(" من الساعة ") + *from;
            const std::optional<QString> to = _clock(s(report.value(QStringLiteral("to_time"))));
            if (to)
                text += QStringLiteral(" حتى الساعة ") + *to;
        }
        text += QStringLiteral(" لتلقّي العلاج.");
    } else {
        text += QLatin1Char('.');
    }
    return text;
}

QString restSentence(const Row &patient, const Row &report)
{
    if (s(report.value(QStringLiteral("kind"))) != QLatin1String("sick_leave"))
        return {};
    const qint64 days = i(report.value(QStringLiteral("rest_days")));
    const QDate from = dateOf(report.value(QStringLiteral("rest_from")));
    // Both a day count and a start date are needed to name the period, so the whole sentence is
    // dropped when either is unusable.
    if (days < 1 || !from.isValid())
        return {};
    QString text = QStringLiteral("وبناءً على ") + gendered(patient, "حالتها", "حالته")
        + QStringLiteral(" الصحية ") + gendered(patient, "تحتاج", "يحتاج")
        + QStringLiteral(" إلى راحة مدتها ") + _restDays(days) + QStringLiteral("، ");
    // With one day the first and last dates would be the same, so a single date is given.
    if (days == 1)
        return text + QStringLiteral("بتاريخ ") + _dmy(from) + QLatin1Char('.');
    // The start date is itself a day of rest, hence the 1 taken off: 3 days from 10/03/2025 end on
    // 12/03/2025.
    return text + QStringLiteral("من ") + _dmy(from) + QStringLiteral(" حتى ") + _dmy(from.addDays(days - 1))
        + QLatin1Char('.');
}

QString closingSentence(const Row &patient)
{
    return QStringLiteral("أُعطي هذا التقرير بناءً على طلب ") + gendered(patient, "المريضة", "المريض")
        + QStringLiteral(" لتقديمه إلى الجهة المعنية، دون أي مسؤولية على العيادة تجاه الغير.");
}

} // namespace ReportWords
