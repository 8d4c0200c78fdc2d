#pragma once

#include <QString>

// What this program tells the service about itself. These values are what the service
// speaks, so they stay the same on every platform.
namespace Identity {
inline const QString version = QStringLiteral("3.6.0");
inline const QString app = QStringLiteral("Clinic");
inline const QString kind = QStringLiteral("clinic");
inline const QString title = QStringLiteral("هالفورا للعيادات");
inline const QString platformName = QStringLiteral("macOS");
inline const QString appName = QStringLiteral("Halvora Clinic");
// The vendor's public web site, opened when the computer has no server address.
inline const QString vendorSite = QStringLiteral("https://halvora.app");
// The web map whose search page ("/maps?q=lat,lng") shows the clinic's place.
inline const QString mapSite = QStringLiteral("https://www.google.com");
// "Halvora-Clinic/3.6.0 (macOS)"
inline QString userAgent()
{
    return QStringLiteral("Halvora-") + app + QLatin1Char('/') + version + QStringLiteral(" (") + platformName
        + QLatin1Char(')');
}
// "Clinic 3.6.0"
inline QString appVersionHeader()
{
    return app + QLatin1Char(' ') + version;
}
// "macos-clinic"
inline QString pairPlatform()
{
    return platformName.toLower() + QLatin1Char('-') + kind;
}
// the update lookup's entry, "clinic-mac"
inline QString updateEntry()
{
    return kind + QStringLiteral("-mac");
}
} // namespace Identity
