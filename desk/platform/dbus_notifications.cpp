/*
 * Sends desktop notifications over D-Bus and runs a callback when one is clicked. init() must
 * succeed before show() does anything: it checks that the service answers, learns whether bodies
 * are read as markup and subscribes to its signals. show() sends without waiting; the reply brings
 * the id under which remember() files the callback. onActionInvoked() looks the callback up by
 * that id, and onClosed() drops it.
 */
#include "dbus_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

constexpr int setupTimeoutMs = 3000;
constexpr qsizetype rememberedClicks = 200;
} // namespace

DbusNotifications::DbusNotifications(QObject *parent)
    : QObject(parent)
{ }

DbusNotifications::DbusNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{ }

bool DbusNotifications::init(const QString &appName)
{
    if (m_ready)
        return true;
    // A bus given to the constructor is kept; otherwise the session bus is opened here.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected())
        return false;
    // Also starts a service that the bus only activates on demand.
    const QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    // Blocks the caller for up to 3 seconds. On failure m_ready stays false, so init() may be
    // called again.
    const QDBusMessage reply = m_bus->call(call, QDBus::Block, setupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    m_bodyMarkup = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    m_bus->connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                   SLOT(onActionInvoked(uint, QString)));
    m_bus->connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                   SLOT(onClosed(uint, uint)));
    m_appName = appName;
    m_ready = true;
    return true;
}

void DbusNotifications::show(const QString &title, const QString &body, std::function<void()> onClick)
{
    if (!m_ready)
        return;
    // The zero id asks for a new notification instead of replacing one, and -1 leaves the display
    // time to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints { { QStringLiteral("sound-name"), QStringLiteral("message-new-instant") } };
    // Texts come from the service and from patients' names: never let the server read them as markup.
    call << m_appName << uint(0) << QString() << title << (m_bodyMarkup ? body.toHtmlEscaped() : body)
         << QStringList { QStringLiteral("default"), QStringLiteral("فتح") } << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onClick = std::move(onClick)](QDBusPendingCallWatcher *finished) mutable {
                const QDBusPendingReply<uint> reply = *finished;
                // Only a successful reply carries an id to file the callback under; after an error
                // it is dropped.
                if (!reply.isError() && onClick)
                    remember(reply.value(), std::move(onClick));
                finished->deleteLater();
            });
}

void DbusNotifications::remember(uint id, std::function<void()> onClick)
{
    // An id that is already known gets the new callback but keeps its place, so m_order holds no
    // duplicates.
    if (!m_clicks.contains(id))
        m_order.append(id);
    m_clicks.insert(id, std::move(onClick));
    // The 201st id pushes out the oldest, whose click then does nothing. This bounds the memory
    // when no close signal arrives.
    while (m_order.size() > rememberedClicks)
        m_clicks.remove(m_order.takeFirst());
}

void DbusNotifications::onActionInvoked(uint id, const QString &action)
{
    if (action != QStringLiteral("default"))
        return;
    // A copy, so the callback outlives a change to m_clicks while it runs. An unknown id gives an
    // empty function.
    const auto handler = m_clicks.value(id);
    if (handler)
        handler();
}

void DbusNotifications::onClosed(uint id, uint)
{
    if (m_clicks.remove(id))
        m_order.removeOne(id);
}
