/*
 * Wraps one SQLite connection so that SQL runs with bound values and errors arrive as SqlError. A
 * SqlStatement borrows a compiled statement from the database's cache by its SQL text, binds the
 * values, steps through the rows and hands the statement back when it ends. So each SqlStatement
 * must end before its SqlDatabase does. SqlTransaction brackets such calls and rolls back unless
 * commit() was reached.
 */
#include "servicesql.h"

#include <sqlite3.h>

namespace {

// Reads the connection's latest error, so call it right after the failed call, before another
// SQLite call replaces the message.
[[noreturn]] void fail(sqlite3 *db, const QString &what)
{
    throw SqlError((what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}

} // namespace

SqlDatabase::SqlDatabase(const QString &path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that holds the reason. Copy the message first,
        // then close the handle.
        const QString message
            = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqlError(
            (QStringLiteral("cannot open ") + path + QStringLiteral(": ") + message).toStdString());
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // SQLite keeps this setting per connection, so it has to be repeated at every open.
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
}

SqlDatabase::~SqlDatabase()
{
    for (sqlite3_stmt *statement : std::as_const(m_cache))
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

sqlite3_stmt *SqlDatabase::borrow(const QString &sql)
{
    // take() removes the entry, so two live statements with the same text can't share one
    // sqlite3_stmt and disturb each other's rows.
    if (sqlite3_stmt *cached = m_cache.take(sql))
        return cached;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // No tail pointer is asked for, so just the first statement of the text is compiled; text with
    // several statements belongs in exec().
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr)
        != SQLITE_OK)
        fail(m_db, QStringLiteral("prepare ") + sql.left(80));
    return statement;
}

void SqlDatabase::giveBack(const QString &sql, sqlite3_stmt *statement)
{
    // The reset ends a half-read query and releases its read lock. It keeps the bound values,
    // hence the separate clearing.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // A second user of the same text meanwhile prepared its own: keep one of them.
    if (m_cache.contains(sql) || m_cache.size() >= 200)
        sqlite3_finalize(statement);
    else
        m_cache.insert(sql, statement);
}

void SqlDatabase::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        throw SqlError((message + QStringLiteral(" in ") + sql.left(80)).toStdString());
    }
}

int SqlDatabase::run(const QString &sql, const QVariantList &values)
{
    // One step is enough for an INSERT, UPDATE or DELETE without RETURNING. For other statements
    // the count returned is left over from an earlier change.
    SqlStatement statement(*this, sql, values);
    statement.next();
    return sqlite3_changes(m_db);
}

SqlStatement SqlDatabase::prepare(const QString &sql, const QVariantList &values)
{
    return SqlStatement(*this, sql, values);
}

QVariant SqlDatabase::scalar(const QString &sql, const QVariantList &values)
{
    SqlStatement statement(*this, sql, values);
    return statement.next() ? statement.value(0) : QVariant();
}

qint64 SqlDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

SqlStatement::SqlStatement(SqlDatabase &db, const QString &sql, const QVariantList &values)
    : m_db(&db)
    , m_stmt(db.borrow(sql))
    , m_sql(sql)
{
    // A constructor that throws gets no destructor call, so the borrowed statement must be handed
    // back here or it would leak.
    try {
        // SQLite numbers its parameters from 1, the list from 0: values.at(0) goes to the first
        // "?".
        for (int index = 0; index < values.size(); ++index)
            bind(index + 1, values.at(index));
    } catch (...) {
        m_db->giveBack(m_sql, m_stmt);
        throw;
    }
}

SqlStatement::~SqlStatement()
{
    if (m_stmt)
        m_db->giveBack(m_sql, m_stmt);
}

SqlStatement::SqlStatement(SqlStatement &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
    , m_sql(std::move(other.m_sql))
{
    // The moved-from object must not give the statement back a second time.
    other.m_stmt = nullptr;
}

void SqlStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes now; the local buffer is gone before
            // the statement is stepped.
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Types without a case above, such as dates, are stored in their QVariant text form.
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(m_db->handle(), QStringLiteral("bind"));
}

bool SqlStatement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db->handle(), QStringLiteral("step"));
}

QVariant SqlStatement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return QVariant();
    }
}

QString SqlStatement::text(int column) const
{
    // Fetch the text before its size: the first call may convert the value to UTF-8, and the byte
    // count then refers to that form. SQL NULL gives a null pointer and so an empty string.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray SqlStatement::utf8(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? QByteArray(data, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

qint64 SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QByteArray SqlStatement::blob(int column) const
{
    // SQLite answers a null pointer for a zero-length blob too; use isNull() to tell it from NULL.
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return data ? QByteArray(data, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

SqlTransaction::SqlTransaction(SqlDatabase &db)
    : m_db(db)
{
    // IMMEDIATE takes the write lock at the start, so a busy database shows here and not at the
    // first write. SQLite refuses a BEGIN inside an open transaction, so these objects can't be
    // nested.
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqlTransaction::~SqlTransaction()
{
    if (!m_done) {
        // A destructor must not throw, and the ROLLBACK fails when SQLite has already ended the
        // transaction by itself.
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const SqlError &) { }
    }
}

void SqlTransaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    // Set after COMMIT has succeeded; if it throws, the destructor still rolls back.
    m_done = true;
}
