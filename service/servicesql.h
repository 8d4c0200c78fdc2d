#pragma once

#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

class SqlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SqlStatement;

// The service's own SQLite file: one connection, used under the caller's lock.
class SqlDatabase
{
public:
    explicit SqlDatabase(const QString &path);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase &) = delete;
    SqlDatabase &operator=(const SqlDatabase &) = delete;

    void exec(const QString &sql);
    // Runs a statement with the values bound in order; returns the number of changed rows.
    int run(const QString &sql, const QVariantList &values = {});
    SqlStatement prepare(const QString &sql, const QVariantList &values = {});
    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    qint64 lastInsertId() const;

    sqlite3 *handle() const { return m_db; }

private:
    friend class SqlStatement;
    // Prepared statements kept for reuse, by their text; a statement in use is lent out
    // and comes back when its SqlStatement ends.
    sqlite3_stmt *borrow(const QString &sql);
    void giveBack(const QString &sql, sqlite3_stmt *statement);

    sqlite3 *m_db = nullptr;
    QHash<QString, sqlite3_stmt *> m_cache;
};

// A prepared statement that steps through its rows.
class SqlStatement
{
public:
    SqlStatement(SqlDatabase &db, const QString &sql, const QVariantList &values);
    ~SqlStatement();
    SqlStatement(SqlStatement &&other) noexcept;
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    // Moves to the next row; false when there is none.
    bool next();
    QVariant value(int column) const;
    QString text(int column) const;
    // The column's text as SQLite stores it (UTF-8), without a conversion.
    QByteArray utf8(int column) const;
    qint64 integer(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    void bind(int index, const QVariant &value);

    SqlDatabase *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
};

// Commits on commit(), rolls back when left without it.
class SqlTransaction
{
public:
    explicit SqlTransaction(SqlDatabase &db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();

private:
    SqlDatabase &m_db;
    bool m_done = false;
};
