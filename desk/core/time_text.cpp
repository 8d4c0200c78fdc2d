#include "time_text.h"

#include "clock.h"
#include "digits.h"
#include "value.h"

#include <cstdio>

#include <QRegularExpression>

namespace {
const QString timestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// First instant (seconds since 1970) whose local date is `date` or later. Usually the
// local midnight; on a day whose midnight is skipped by a clock change, the first valid
// instant of the day. The local date only moves forward with time, so a binary search
// over a window wide enough for every zone offset finds it.
qint64 firstLocalSecond(const QDate &date)
{
    const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
    if (midnight.isValid() && midnight.date() == date && midnight.time() == QTime(0, 0)) {
        const qint64 seconds = midnight.toSecsSinceEpoch();
        if (QDateTime::fromSecsSinceEpoch(seconds - 1, Qt::LocalTime).date() < date)
            return seconds;
    }
    const qint64 utcMidnight = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    qint64 low = utcMidnight - 16 * 3600; // local date still before `date` at every offset
    qint64 high = utcMidnight + 16 * 3600; // local date already `date` or later
    while (low + 1 < high) {
        const qint64 middle = low + (high - low) / 2;
        if (QDateTime::fromSecsSinceEpoch(middle, Qt::LocalTime).date() >= date)
            high = middle;
        else
            low = middle;
    }
    return high;
}

} // namespace

std::optional<QDateTime> utcMoment(const QVariant &value)
{
    QString text = s(value);
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(u'T')) {
        const qsizetype blank = text.indexOf(u' ');
        if (blank >= 0)
            text[blank] = u'T';
        text += u'Z';
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString utcText(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    const QDateTime utc = moment.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    if (date.year() < 1 || date.year() > 9999)
        return utc.toString(timestampFormat);
    // Written by hand: this runs for every stamped row, and format strings are parsed per call.
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, 19);
}

QString nowUtc()
{
    return utcText(Clock::now());
}

QString today()
{
    return Clock::now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDateTime> parseUtc(const QVariant &value)
{
    const std::optional<QDateTime> parsed = utcMoment(value);
    if (!parsed)
        return std::nullopt;
    return parsed->toLocalTime();
}

std::optional<QDateTime> parseUtc(const QVariant &value, const QTimeZone &zone)
{
    const std::optional<QDateTime> parsed = utcMoment(value);
    if (!parsed)
        return std::nullopt;
    return parsed->toTimeZone(zone);
}

std::optional<QDateTime> parseDate(const QVariant &value)
{
    const QString text = s(value);
    if (text.size() < 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(firstLocalSecond(date), Qt::LocalTime);
}

QPair<QString, QString> dayRangeUtc(const QDateTime &day)
{
    const QDate date = day.date();
    const qint64 start = firstLocalSecond(date);
    const qint64 end = firstLocalSecond(date.addDays(1)) - 1;
    return { utcText(QDateTime::fromSecsSinceEpoch(start, Qt::UTC)),
             utcText(QDateTime::fromSecsSinceEpoch(end, Qt::UTC)) };
}

QString dateFmt(const std::optional<QDateTime> &moment, bool time)
{
    if (!moment || !moment->isValid())
        return QStringLiteral("—");
    return moment->toString(time ? QStringLiteral("yyyy/MM/dd  HH:mm") : QStringLiteral("yyyy/MM/dd"));
}

QString timeFmt(const std::optional<QDateTime> &moment)
{
    if (!moment || !moment->isValid())
        return QStringLiteral("—");
    return moment->toString(QStringLiteral("HH:mm"));
}

QString monthName(int month)
{
    static const char16_t *const months[]
        = { u"كانون الثاني", u"شباط", u"آذار",  u"نيسان",       u"أيار",         u"حزيران",
            u"تموز",         u"آب",   u"أيلول", u"تشرين الأول", u"تشرين الثاني", u"كانون الأول" };
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf16(months[month - 1]);
}

QString longDate(const QDateTime &moment)
{
    static const char16_t *const weekdays[]
        = { u"الاثنين", u"الثلاثاء", u"الأربعاء", u"الخميس", u"الجمعة", u"السبت", u"الأحد" };
    const QDate date = moment.date();
    if (!date.isValid())
        return QStringLiteral("—");
    return QString::fromUtf16(weekdays[date.dayOfWeek() - 1]) + u' ' + QString::number(date.day()) + u' '
        + monthName(date.month()) + u' ' + QString::number(date.year());
}

std::optional<QDate> readIsoDate(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?[-+]\d\d(?::?\d\d)?)?)?$)"));
    const auto match = iso.match(latinDigits(text.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}
