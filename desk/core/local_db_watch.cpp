// LocalDb: watched tables, through the connection's update hook and its authorizer.
#include "local_db_detail.h"

namespace {
// Beyond this many listed rowids a watch only records that everything changed.
constexpr qsizetype watchedRowsLimit = 20000;
} // namespace

std::shared_ptr<RowChanges> LocalDb::watch(const QString &table)
{
    auto changes = std::make_shared<RowChanges>();
    // Records whose keepers are gone are dropped here, so that screens made again and again
    // leave nothing behind.
    m_watches.removeIf([](const auto &watched) { return watched.second.expired(); });
    m_watches.append({ table.toUtf8(), changes });
    // Statements compiled before the watch may empty the table without reporting its rows
    // (see authorize); they are compiled again when next used.
    m_statements.clear();
    return changes;
}

void LocalDb::writtenElsewhere()
{
    for (const auto &[name, record] : std::as_const(m_watches)) {
        if (const auto changes = record.lock()) {
            changes->rowids.clear();
            changes->everything = true;
        }
    }
}

Rows LocalDb::changedRows(const QString &table, const QString &columns, const RowChanges &changes,
                          const QString &condition, const QVariantList &args)
{
    LocalDbDetail::tableInfo(table); // fails for names outside the schema
    if (changes.rowids.isEmpty())
        return {};
    QByteArray list = "[";
    for (const qint64 rowid : changes.rowids) {
        if (list.size() > 1)
            list += ',';
        list += QByteArray::number(rowid);
    }
    list += ']';
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table
        + QStringLiteral(" WHERE rowid IN (SELECT value FROM json_each(?))");
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND (") + condition + QLatin1Char(')');
    QVariantList bound { QString::fromLatin1(list) };
    bound += args;
    return q(sql, bound);
}

void LocalDb::rowWritten(void *self, int, const char *, const char *table, qint64 rowid)
{
    auto *db = static_cast<LocalDb *>(self);
    for (const auto &[name, record] : std::as_const(db->m_watches)) {
        if (qstrcmp(name.constData(), table) != 0)
            continue;
        const auto changes = record.lock();
        if (!changes || changes->everything)
            continue;
        if (changes->rowids.size() >= watchedRowsLimit) {
            changes->rowids.clear();
            changes->everything = true;
        } else {
            changes->rowids.insert(rowid);
        }
    }
}

int LocalDb::authorize(void *self, int action, const char *first, const char *, const char *, const char *)
{
    // A DELETE without WHERE empties a table in one step that SQLite does not report row by
    // row; answering "ignore" for a watched table makes it delete (and report) each row.
    if (action != SQLITE_DELETE || !first)
        return SQLITE_OK;
    const auto *db = static_cast<const LocalDb *>(self);
    for (const auto &watched : std::as_const(db->m_watches)) {
        if (qstrcmp(watched.first.constData(), first) == 0)
            return SQLITE_IGNORE;
    }
    return SQLITE_OK;
}
