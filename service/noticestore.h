#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class ServiceDb;

// The notices of each workspace, newest first, with their read marks.
class NoticeStore
{
public:
    explicit NoticeStore(ServiceDb &db);

    qint64 add(qint64 workspaceId, const QString &kind, const QString &title, const QString &body,
               const QDateTime &at = QDateTime::currentDateTimeUtc(), bool read = false);
    // {"notices": [...], "unread": n}
    QJsonObject list(qint64 workspaceId);
    int unread(qint64 workspaceId);
    // One notice, or all of them when no id is given.
    void markRead(qint64 workspaceId, std::optional<qint64> id);

private:
    ServiceDb &m_db;
};
