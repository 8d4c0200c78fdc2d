/*
 * Builds click-to-chat links and Arabic reminder texts from plain values, and hands finished links
 * to the platform's opener. The text functions touch neither database nor widgets, so a caller
 * composes a message, passes it with the phone and dial code to the link builder, then opens the
 * result.
 */
#include "wa_link_data.h"

#include "desk.h"
#include "digits.h"
#include "platform.h"
#include "time_text.h"

#include <QUrl>

QString waLink(const QString &phone, const QString &message, const QString &dialCode)
{
    QString digits;
    for (const QChar c : latinDigits(phone)) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    // "00" must go before the single "0" is tested, or an international number would get the dial
    // code as well. With dial code 963, "0944 123" becomes "963944123", and "0044 20" becomes
    // "4420".
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    if (digits.startsWith(u'0'))
        digits.replace(0, 1, dialCode);
    return QLatin1String(kChatBase) + u'/' + digits + QStringLiteral("?text=")
        + QString::fromLatin1(QUrl::toPercentEncoding(message, "!*'()"));
}

QString dialCode(const Desk &desk)
{
    const QString code = s(desk.account.value(QStringLiteral("dial_code"))).trimmed();
    return code.isEmpty() ? QStringLiteral("963") : code;
}

bool openLink(const QString &link)
{
    UrlOpener *opener = Platform::urlOpener();
    // A platform without an opener gives false, the same answer as a failed open.
    return opener && opener->open(QUrl(link));
}

QString appointmentReminder(const QString &patient, const QString &clinic,
                            const std::optional<QDateTime> &start, const QDateTime &fallback)
{
    return QStringLiteral("مرحباً ") + patient + QStringLiteral("، نذكّرك بموعدك في ") + clinic
        + QStringLiteral(" يوم ") + longDate(start.value_or(fallback)) + QStringLiteral(" الساعة ")
        + timeFmt(start) + QStringLiteral(". نرجو إعلامنا إذا تعذّر حضورك.");
}

QString tomorrowReminder(const QString &patient, const QString &clinic, const std::optional<QDateTime> &start,
                         const QDateTime &fallback)
{
    return QStringLiteral("مرحباً ") + patient + QStringLiteral("، نذكّرك بموعدك في ") + clinic
        + QStringLiteral(" غداً ") + longDate(start.value_or(fallback)) + QStringLiteral(" الساعة ")
        + timeFmt(start) + QStringLiteral(". نرجو إعلامنا إذا تعذّر حضورك.");
}

QString followUpReminder(const QString &patient, const QString &clinic)
{
    return QStringLiteral("مرحباً ") + patient + QStringLiteral("، حان موعد مراجعتك في ") + clinic
        + QStringLiteral(". نرجو التواصل معنا لحجز موعد مناسب.");
}
