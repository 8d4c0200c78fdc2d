/*
 * Reads the clinic's settings from the desk, with fallbacks, and converts the small values that
 * screens show and the database stores: payment labels, vitals, ages and ids. The settings are
 * looked up again at each call, so a change takes effect without any refresh. Missing or malformed
 * input gives a default, an empty value or nothing, not an exception. Vitals travel as a map while
 * edited and as JSON text once stored; vitals() accepts both forms, and vitalsLine() builds on it.
 * The booking and billing methods take their slot length, user id and NULL handling from the
 * helpers here.
 */
#include "clinic/repo.h"

#include "clock.h"
#include "desk.h"
#include "time_text.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The workspace settings when they are a map, else nothing.
std::optional<QVariantMap> settingsOf(const Desk &desk)
{
    const QVariant value = desk.workspace.value(QStringLiteral("settings"));
    // The type is tested first because toMap() turns any other type into an empty map, which would
    // look like settings that exist but hold nothing.
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject:
        return value.toMap();
    default:
        return std::nullopt;
    }
}

// "H:MM" or "HH:MM" at the start of a settings text, as minutes after midnight.
std::optional<int> clockMinutes(const QVariant &value)
{
    // Anchored at the start only, so a text with seconds passes too: "09:30:00" gives 9 * 60 + 30
    // = 570.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})"));
    const QRegularExpressionMatch match = pattern.match(s(value));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

// The list's order is the order on the vitals line. Blood pressure is absent because vitalsLine()
// joins its two keys into one part.
const QList<QPair<QString, QString>> &vitalLabels()
{
    static const QList<QPair<QString, QString>> labels = {
        { QStringLiteral("pulse"), QStringLiteral("النبض") },
        { QStringLiteral("temp"), QStringLiteral("الحرارة") },
        { QStringLiteral("spo2"), QStringLiteral("SpO₂") },
        { QStringLiteral("weight"), QStringLiteral("الوزن") },
        { QStringLiteral("sugar"), QStringLiteral("السكر") },
    };
    return labels;
}

} // namespace

Clinic::Clinic(Desk &desk)
    : desk(desk)
{ }

Session &Clinic::session() const
{
    return desk;
}

bool Clinic::has(const QString &module) const
{
    return desk.modules().contains(module);
}

int Clinic::slotMinutes() const
{
    const std::optional<QVariantMap> settings = settingsOf(desk);
    if (!settings)
        return 15;
    const qint64 minutes = i(settings->value(QStringLiteral("slot_minutes")));
    // Capped while still 64 bits wide, so the narrowing to int cannot overflow: 3 gives 15, and
    // 2000 gives 1440, a full day.
    return minutes < 5 ? 15 : int(qMin<qint64>(minutes, 24 * 60));
}

QPair<int, int> Clinic::hours() const
{
    const std::optional<QVariantMap> settings = settingsOf(desk);
    // The defaults are 10:00 and 18:00; each end falls back by itself when its text has no clock
    // time.
    int start = 600;
    int end = 1080;
    if (settings) {
        start = clockMinutes(settings->value(QStringLiteral("day_starts"))).value_or(600);
        end = clockMinutes(settings->value(QStringLiteral("day_ends"))).value_or(1080);
    }
    // The end must lie after the start. With a start of 20:00 and no end set, 1200 is past 1080,
    // so the end becomes 1680: callers can get an end beyond midnight (1440).
    if (end <= start)
        end = start + 480;
    return { start, end };
}

QList<QPair<QString, QString>> Clinic::methods() const
{
    return desk.paymentMethods();
}

QString Clinic::methodLabel(const QVariant &key) const
{
    const QString text = s(key);
    // The desk's own methods come first, so their labels win over the built-in ones; a key known
    // to neither is shown as it is.
    for (const auto &[methodKey, label] : desk.paymentMethods()) {
        if (methodKey == text)
            return label;
    }
    static const QHash<QString, QString> builtIn = {
        { QStringLiteral("cash"), QStringLiteral("نقداً") },
        { QStringLiteral("sham_cash"), QStringLiteral("شام كاش") },
        { QStringLiteral("card"), QStringLiteral("بطاقة") },
        { QStringLiteral("bank"), QStringLiteral("تحويل بنكي") },
    };
    return builtIn.value(text, text);
}

QVariantMap Clinic::vitals(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash)
        return value.toMap();
    const QString text = s(value);
    if (text.isEmpty())
        return {};
    // Text that does not parse gives a null document, which is no object, so it ends as an empty
    // map just like a JSON array does.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object().toVariantMap() : QVariantMap {};
}

QString Clinic::vitalsLine(const QVariant &value)
{
    const QVariantMap map = vitals(value);
    QStringList parts;
    const QString systolic = s(map.value(QStringLiteral("bp_sys")));
    const QString diastolic = s(map.value(QStringLiteral("bp_dia")));
    // A pressure needs both numbers; with only one of them the part is left out.
    if (!systolic.isEmpty() && !diastolic.isEmpty())
        parts << QStringLiteral("الضغط ") + systolic + QLatin1Char('/') + diastolic;
    for (const auto &[key, label] : vitalLabels()) {
        const QString text = s(map.value(key));
        if (!text.isEmpty())
            parts << label + QLatin1Char(' ') + text;
    }
    return parts.join(QStringLiteral(" · "));
}

QString Clinic::vitalsJson(const QVariantMap &values)
{
    // The object is put together by hand because QJsonObject would sort its keys. Keys not listed
    // here are dropped, and each value is written as a string: a pulse of 72 gives {"pulse":"72"}.
    static const QStringList order
        = { QStringLiteral("bp_sys"), QStringLiteral("bp_dia"), QStringLiteral("pulse"),
            QStringLiteral("temp"),   QStringLiteral("spo2"),   QStringLiteral("weight"),
            QStringLiteral("sugar") };
    QStringList members;
    for (const QString &key : order) {
        const QString text = s(values.value(key)).trimmed();
        if (text.isEmpty())
            continue;
        // A one-element array serialises the text with JSON's escaping; its brackets are dropped.
        const QByteArray quoted = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
        members << QLatin1Char('"') + key + QStringLiteral("\":")
                + QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

std::optional<int> Clinic::age(const QVariant &birthDate)
{
    const QString text = s(birthDate);
    if (text.size() < 10)
        return std::nullopt;
    // Only the date part is read, so a time after it does no harm.
    const QDate born = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!born.isValid())
        return std::nullopt;
    const QDate now = Clock::now().toLocalTime().date();
    int years = now.year() - born.year();
    // The year counts only once the birthday is reached: born 2000-06-15, the age on 2024-06-14 is
    // 24 - 1 = 23.
    if (now.month() < born.month() || (now.month() == born.month() && now.day() < born.day()))
        --years;
    return years;
}

QString Clinic::_utc(const QDateTime &moment)
{
    return utcText(moment);
}

QVariant Clinic::_userId() const
{
    // With nobody signed in, or a user without an id, the result is a null variant, so the row is
    // written without a user.
    if (!desk.user)
        return {};
    const QString id = s(desk.user->value(QStringLiteral("id")));
    return id.isEmpty() ? QVariant() : QVariant(id);
}

QVariant Clinic::_orNull(const QString &id)
{
    return id.isEmpty() ? QVariant() : QVariant(id);
}
