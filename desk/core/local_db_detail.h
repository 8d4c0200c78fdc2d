#pragma once

// What the files of LocalDb share and nobody else needs.

#include "local_db.h"

#include <sqlite3.h>

#include <QHash>
#include <QString>
#include <QStringList>

namespace LocalDbDetail {

inline const QString idColumn = QStringLiteral("id");
inline const QString workspaceColumn = QStringLiteral("workspace_id");
inline const QString createdColumn = QStringLiteral("created_at");
inline const QString updatedColumn = QStringLiteral("updated_at");
inline const QString deletedColumn = QStringLiteral("deleted_at");

// Resets a statement when its use ends, so that it holds no read lock and can be reused.
class StatementUse
{
public:
    explicit StatementUse(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    { }
    ~StatementUse()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *m_stmt;
};

// The value of a result column as the store's rows hold it.
QVariant columnValue(sqlite3_stmt *stmt, int column);

// "?, ?, ..." for count parameters.
QString placeholders(qsizetype count);

// What the stamped writes need to know about a table.
struct TableInfo
{
    quint64 index = 0;
    QString name;
    QStringList columns;
    QHash<QString, int> position; // column name -> index in columns
    bool child = false;
    bool hasDeletedAt = false;
};

// The table's facts, read from the installed edition's tables on first use; fails with DbError
// for a name outside the schema.
const TableInfo &tableInfo(const QString &table);

} // namespace LocalDbDetail
