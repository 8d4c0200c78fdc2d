// LocalDb: compiling, caching and binding statements, and the raw statements on them.
#include "local_db_detail.h"
#include "sqlite_bind.h"
#include "statement_cache.h"
#include "value.h"

namespace LocalDbDetail {

// The type is asked first because SQLite's getters may convert the value in place, after which the
// type is no longer defined. Lengths come from SQLite, so a zero byte inside a text or blob does
// not cut it short. NULL becomes an invalid QVariant.
QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                          sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    default:
        return {};
    }
}

QString placeholders(qsizetype count)
{
    QString text;
    // Three characters a mark is just enough: 3 marks make "?, ?, ?", 8 or fewer characters. A
    // count of 0 gives an empty text.
    text.reserve(count * 3);
    for (qsizetype k = 0; k < count; ++k)
        text += k == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

} // namespace LocalDbDetail

// Takes the connection's latest error message, so it must be called before another SQLite call
// replaces it. The StatementUse of the caller resets only after the message has been copied.
void LocalDb::fail(const QString &what) const
{
    throw DbError((what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
}

// The statement belongs to m_statements; callers reset it through StatementUse and never finalize
// it.
sqlite3_stmt *LocalDb::prepare(const QString &sql)
{
    return m_statements.get(m_db, sql);
}

sqlite3_stmt *LocalDb::compileWrite(quint64 key, const QString &sql)
{
    sqlite3_stmt *stmt = compileStatement(m_db, sql);
    // Kept under its key for later writes with the same table and columns.
    m_writeStatements.insert(key, stmt);
    return stmt;
}

void LocalDb::bindAt(sqlite3_stmt *stmt, int slot, const QVariant &value)
{
    if (bindValue(stmt, slot, value) != SQLITE_OK)
        fail(QStringLiteral("cannot bind argument %1 of \"%2\"")
                 .arg(slot)
                 .arg(QString::fromUtf8(sqlite3_sql(stmt))));
}

// Too many arguments throw. Fewer are accepted, and the parameters left over read as NULL, because
// StatementUse clears the bindings after each use.
void LocalDb::bind(sqlite3_stmt *stmt, const QVariantList &args)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (args.size() > expected)
        throw DbError(QStringLiteral("%1 arguments for %2 parameters in \"%3\"")
                          .arg(args.size())
                          .arg(expected)
                          .arg(QString::fromUtf8(sqlite3_sql(stmt)))
                          .toStdString());
    for (int k = 0; k < args.size(); ++k)
        bindAt(stmt, k + 1, args.at(k));
}

// Collects rows as maps, up to limit, or without bound if it is negative. Of columns with the same
// name the last one wins.
Rows LocalDb::run(const QString &sql, const QVariantList &args, int limit)
{
    sqlite3_stmt *stmt = prepare(sql);
    const LocalDbDetail::StatementUse use(stmt);
    bind(stmt, args);
    Rows rows;
    QStringList names;
    while (limit < 0 || rows.size() < limit) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("\"%1\" failed").arg(sql));
        const int count = sqlite3_column_count(stmt);
        // The names are read with the first row and reused for the rest.
        if (names.isEmpty()) {
            for (int c = 0; c < count; ++c)
                names << QString::fromUtf8(sqlite3_column_name(stmt, c));
        }
        Row row;
        for (int c = 0; c < count; ++c)
            row.insert(names.at(c), LocalDbDetail::columnValue(stmt, c));
        rows.append(row);
    }
    return rows;
}

// Gives the first column of the first row as a number, and 0 if there is no row.
double LocalDb::scalar(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    const LocalDbDetail::StatementUse use(stmt);
    bind(stmt, args);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        fail(QStringLiteral("\"%1\" failed").arg(sql));
    if (sqlite3_column_count(stmt) < 1)
        return 0;
    return n(LocalDbDetail::columnValue(stmt, 0));
}

// Steps to the end and drops any rows the statement returns.
int LocalDb::exec(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    const LocalDbDetail::StatementUse use(stmt);
    bind(stmt, args);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("\"%1\" failed").arg(sql));
    }
    // Counts the rows of the latest INSERT, UPDATE or DELETE on the connection; another kind of
    // statement leaves the earlier count standing. markClean() relies on this result.
    return sqlite3_changes(m_db);
}
