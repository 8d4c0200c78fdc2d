#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class AccountStore;
class DrugCatalogue;
class RowStore;
class ServiceDb;

// The two messages of the data exchange: "push" stores what a computer sends and
// "changes" pages out what changed since a cursor.
class SyncExchange
{
public:
    SyncExchange(ServiceDb &db, AccountStore &accounts, RowStore &rows, const DrugCatalogue &drugs);

    // Applies one push message for a member of the given role; answers "renumbered" and "problems".
    QJsonObject push(qint64 workspaceId, const QString &role, const QJsonObject &message);
    // One page of changes as its JSON text. `since` is a cursor given earlier (or empty),
    // `resume` the JSON text of the previous page's "next" (or empty for the first page). The
    // rows go out as they are stored, without being decoded and written again.
    QByteArray changes(qint64 workspaceId, const QString &since, const QString &resume, int pageSize);

private:
    ServiceDb &m_db;
    AccountStore &m_accounts;
    RowStore &m_rows;
    const DrugCatalogue &m_drugs;
};
