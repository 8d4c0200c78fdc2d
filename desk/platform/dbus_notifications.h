#pragma once

#include "platform.h"

#include <optional>

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

// Desktop notifications through the session's org.freedesktop.Notifications service. A
// click on a notification arrives as its "default" action.
class DbusNotifications : public QObject, public DesktopNotifications
{
    Q_OBJECT
public:
    // On the session bus, connected at the set-up (init), not before.
    explicit DbusNotifications(QObject *parent = nullptr);
    explicit DbusNotifications(const QDBusConnection &bus, QObject *parent = nullptr);

    // Asks the service for its capabilities; false without a bus or without a service.
    bool init(const QString &appName) override;
    void show(const QString &title, const QString &body, std::function<void()> onClick) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void remember(uint id, std::function<void()> onClick);

    std::optional<QDBusConnection> m_bus; // the session bus until init
    QString m_appName;
    bool m_ready = false;
    bool m_bodyMarkup = false; // the service reads the body as markup
    QHash<uint, std::function<void()>> m_clicks;
    QList<uint> m_order; // ids of m_clicks, oldest first
};
