/*
 * Judges where a navigation may go and which addresses may be opened at all. webNavigation()
 * compares the target with the view's origin and then weighs who asked for it; browsableUrl()
 * tests an address by itself, and loadableWebUrl() applies that test to strictly parsed text.
 */
#include "web_rule.h"

#include <QHostAddress>

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Filling in the default port makes an https address without a port equal to one with port
    // 443.
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool isWeb(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

WebNavigation webNavigation(const QUrl &target, const QUrl &origin, WebNavigationKind kind, bool mainFrame)
{
    if (!mainFrame)
        return WebNavigation::Allow;
    if (target.isEmpty() || origin.isEmpty())
        return WebNavigation::Allow;
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("about"))
        return WebNavigation::Allow;
    if (isWeb(scheme) && sameOrigin(target, origin))
        return WebNavigation::Allow;
    const bool userAsked = kind == WebNavigationKind::LinkClick || kind == WebNavigationKind::UserWindow;
    const bool handable = (isWeb(scheme) && !target.host().isEmpty()) || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("tel");
    // For another https host, a clicked link gives External, while a script's redirect gives Drop.
    return userAsked && handable ? WebNavigation::External : WebNavigation::Drop;
}

bool browsableUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()));
}

std::optional<QUrl> loadableWebUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!browsableUrl(url))
        return std::nullopt;
    return url;
}
