/*
 * Turns SQL text into prepared statements and keeps them for reuse, keyed by that text. get()
 * looks the text up first and calls compileStatement() on a miss; the cache owns what it returns,
 * so callers must not finalize it.
 */
#include "statement_cache.h"

#include "local_db.h"

#include <sqlite3.h>

namespace StatementCacheParts {

bool onlyBlanks(const char *text)
{
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\n' && *text != '\t' && *text != '\r' && *text != ';')
            return false;
    }
    return true;
}

} // namespace StatementCacheParts

sqlite3_stmt *compileStatement(sqlite3 *db, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail)
        != SQLITE_OK)
        throw DbError((QStringLiteral("cannot prepare \"%1\": ").arg(sql)
                       + QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database"))
                          .toStdString());
    // Blank or comment-only SQL prepares without an error but yields no statement.
    if (!stmt)
        throw DbError("no statement in \"" + sql.toStdString() + "\"");
    // The tail is what follows the first statement. Blanks and semicolons may remain; anything
    // else is refused, even a comment after the semicolon, and the compiled statement is finalized
    // first so that it does not leak.
    if (!StatementCacheParts::onlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        throw DbError("one statement at a time: \"" + sql.toStdString() + "\"");
    }
    return stmt;
}

sqlite3_stmt *StatementCache::get(sqlite3 *db, const QString &sql)
{
    // The key is the text alone, without db, so one cache must serve one connection.
    if (sqlite3_stmt *cached = m_statements.value(sql))
        return cached;
    // Pointers handed out earlier become invalid here. With a limit of 3, the fourth distinct text
    // empties the cache; a limit of 0 never does.
    if (m_limit > 0 && m_statements.size() >= m_limit)
        clear();
    sqlite3_stmt *stmt = compileStatement(db, sql);
    m_statements.insert(sql, stmt);
    return stmt;
}

void StatementCache::clear()
{
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
}
