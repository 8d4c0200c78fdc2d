/*
 * Decides which country servers the program offers and maps a server address back to its country.
 * countries() takes the compiled-in list unless the environment variable has text, in which case
 * fromSpec() parses it, drops unusable entries and restores the compiled-in order. countryOf()
 * searches that same list, so an address counts only while the current setting offers it.
 */
#include "servers.h"

#include <algorithm>

#include <QHostAddress>
#include <QUrl>

namespace {

QList<Country> compiledIn()
{
    return {
        { QStringLiteral("sy"), QStringLiteral("سوريا"), QStringLiteral("https://sy.halvora.app") },
        { QStringLiteral("ps"), QStringLiteral("فلسطين"), QStringLiteral("https://ps.halvora.app") },
    };
}

bool loopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal IP address parses here; other host names give a null address and are refused
    // without a lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// An address the program may talk to: https anywhere, http only on this computer.
bool acceptable(const QString &server)
{
    const QUrl url(server, QUrl::StrictMode);
    // Credentials, a query or a fragment disqualify the address even over https, as does a missing
    // host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && loopback(url.host());
}

QString normalised(const QString &server)
{
    // Applied to both sides of the comparison in countryOf(), so case in scheme or host, outer
    // blanks and trailing slashes do not matter. Text that does not parse is compared merely
    // trimmed.
    QUrl url(server.trimmed());
    if (!url.isValid())
        return server.trimmed();
    url.setScheme(url.scheme().toLower());
    url.setHost(url.host().toLower());
    QString text = url.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

namespace Servers {

QList<Country> fromSpec(const QString &spec)
{
    const QList<Country> known = compiledIn();
    QList<Country> list;
    const QStringList entries = spec.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Covers both a missing "=" (-1) and an empty code (0).
        if (eq <= 0)
            continue;
        const QString code = entry.left(eq).trimmed().toLower();
        QString server = entry.mid(eq + 1).trimmed();
        while (server.endsWith(QLatin1Char('/')))
            server.chop(1);
        if (!acceptable(server))
            continue;
        for (const Country &country : known) {
            // The first usable entry for a code wins. Unacceptable addresses were skipped above,
            // so a bad first entry does not block a good later one.
            const bool taken
                = std::any_of(list.cbegin(), list.cend(), [&](const Country &c) { return c.code == code; });
            if (country.code == code && !taken)
                list.append({ country.code, country.name, server });
        }
    }
    if (list.isEmpty())
        return known;
    // Keep the countries in their usual order.
    QList<Country> ordered;
    // A spec naming ps before sy still gives sy first. Countries the spec leaves out stay out;
    // they are not filled in from the compiled-in list.
    for (const Country &country : known) {
        for (const Country &chosen : std::as_const(list)) {
            if (chosen.code == country.code)
                ordered.append(chosen);
        }
    }
    return ordered;
}

QList<Country> countries()
{
    // Read again on each call, with nothing cached.
    const QString spec = qEnvironmentVariable("HALVORA_SERVERS");
    return spec.trimmed().isEmpty() ? compiledIn() : fromSpec(spec);
}

std::optional<Country> countryOf(const QString &server)
{
    if (server.trimmed().isEmpty())
        return std::nullopt;
    const QString wanted = normalised(server);
    const QList<Country> list = countries();
    for (const Country &country : list) {
        if (normalised(country.server) == wanted)
            return country;
    }
    return std::nullopt;
}

} // namespace Servers
