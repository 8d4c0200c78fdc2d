#pragma once

#include "platform.h"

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
    explicit DbusNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                               QObject *parent = nullptr);

    // Asks the service for its capabilities; false without a bus or without a service.
    bool init(const QString &appName) override;
    void show(const QString &title, const QString &body, std::function<void()> onClick) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void remember(uint id, std::function<void()> onClick);

    QDBusConnection m_bus;
    QString m_appName;
    bool m_ready = false;
    bool m_bodyMarkup = false; // the service reads the body as markup
    QHash<uint, std::function<void()>> m_clicks;
    QList<uint> m_order; // ids of m_clicks, oldest first
};
