/*
 * Writes and reads a workspace's notices through SQL on the shared database. Each method takes the
 * database lock first and holds it to its end, so statements that belong together see the same
 * state. list() calls unread() while holding that lock, so the lock must let the same thread take
 * it again.
 */
#include "noticestore.h"

#include "servicedb.h"

#include <QJsonArray>

NoticeStore::NoticeStore(ServiceDb &db)
    : m_db(db)
{ }

// The time is stored as ISO text in UTC, so sorting the text also sorts by time, whatever zone the
// caller used.
qint64 NoticeStore::add(qint64 workspaceId, const QString &kind, const QString &title, const QString &body,
                        const QDateTime &at, bool read)
{
    auto lock = m_db.lock();
    m_db.sql().run(
        QStringLiteral(
            "INSERT INTO notices (workspace_id, kind, title, body, at, read) VALUES (?, ?, ?, ?, ?, ?)"),
        { workspaceId, kind, title, body, at.toUTC().toString(Qt::ISODate), read ? 1 : 0 });
    // Read under the same lock as the insert; otherwise another thread's insert could come between
    // and its id be returned.
    return m_db.sql().lastInsertId();
}

QJsonObject NoticeStore::list(qint64 workspaceId)
{
    auto lock = m_db.lock();
    QJsonArray notices;
    // Stored times have whole seconds, so the id settles the order of notices from the same
    // second.
    auto statement
        = m_db.sql().prepare(QStringLiteral("SELECT id, kind, title, body, at, read FROM notices WHERE "
                                            "workspace_id = ? ORDER BY at DESC, id DESC LIMIT 100"),
                             { workspaceId });
    while (statement.next()) {
        notices.append(QJsonObject { { QStringLiteral("id"), QString::number(statement.integer(0)) },
                                     { QStringLiteral("kind"), statement.text(1) },
                                     { QStringLiteral("title"), statement.text(2) },
                                     { QStringLiteral("body"), statement.text(3) },
                                     { QStringLiteral("at"), statement.text(4) },
                                     { QStringLiteral("read"), statement.integer(5) != 0 } });
    }
    // The count covers the whole workspace, not just the listed notices: with 150 unread, the list
    // holds 100 and "unread" is 150.
    return { { QStringLiteral("notices"), notices }, { QStringLiteral("unread"), unread(workspaceId) } };
}

int NoticeStore::unread(qint64 workspaceId)
{
    auto lock = m_db.lock();
    return m_db.sql()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM notices WHERE workspace_id = ? AND read = 0"),
                { workspaceId })
        .toInt();
}

// An id that is unknown or belongs to another workspace matches no row and changes nothing.
// Marking a notice twice does no harm.
void NoticeStore::markRead(qint64 workspaceId, std::optional<qint64> id)
{
    auto lock = m_db.lock();
    if (id)
        m_db.sql().run(QStringLiteral("UPDATE notices SET read = 1 WHERE workspace_id = ? AND id = ?"),
                       { workspaceId, *id });
    else
        m_db.sql().run(QStringLiteral("UPDATE notices SET read = 1 WHERE workspace_id = ?"), { workspaceId });
}
