#pragma once

#include "statement_cache.h"
#include "value.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the database layer (bad statement, constraint, missing table, unknown table name).
class DbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class LocalDb;
class WalCheckpointer;

// Rows read as value lists that share one column list: for reads of many rows, where a map
// per row would cost more than the query.
struct ValueRows
{
    QStringList columns;
    QList<QVariantList> rows;

    // Row k as a map of column name to value, as LocalDb::q gives it (a later column of the same
    // name wins), leaving out the columns before `from`.
    Row map(qsizetype k, qsizetype from = 0) const;

private:
    mutable std::vector<qsizetype> m_order; // the columns kept, in key order
    mutable qsizetype m_orderFrom = -1;
};

// Texts that repeat across the rows of one read (statuses, times of day, names of services):
// each is decoded once and then shared by every row that holds it. Up to kKept distinct texts
// are kept; any beyond them are decoded each time. One per column, living as long as the read.
class SharedTexts
{
public:
    SharedTexts();
    ~SharedTexts();
    SharedTexts(const SharedTexts &) = delete;
    SharedTexts &operator=(const SharedTexts &) = delete;

    // The text of these UTF-8 bytes, as QString::fromUtf8 decodes them.
    QString of(QByteArrayView utf8);

    static constexpr qsizetype kKept = 256;

private:
    struct Entry
    {
        size_t hash;
        QByteArray utf8;
        QString text;
    };
    std::vector<Entry> m_entries;
    qsizetype m_last = -1; // the entry given last: rows in order often repeat it
    std::vector<qint16> m_slots; // open addressing: 1 + the entry's index, 0 for a free slot
};

// One result row of LocalDb::each, read in place without building a map or a value list.
// Valid only inside the callback that receives it; columns are counted from 0.
class DbCursor
{
public:
    explicit DbCursor(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    { }
    QVariant value(int column) const;
    QString text(int column) const; // as s() reads the value: "" for NULL
    QString text(int column, SharedTexts &shared) const; // the same, a repeated text shared
    // The texts of several columns, each as text() reads it, written to where its pair points;
    // the texts of one call share one allocation, for rows that keep many short texts.
    void texts(std::initializer_list<std::pair<int, QString *>> columns) const;
    double number(int column) const; // as n() reads it
    qint64 whole(int column) const; // as i() reads it

private:
    sqlite3_stmt *m_stmt;
};

// The rowids of one table written since its keeper last looked (LocalDb::watch): what a cache
// over that table must read again. `everything` stands for more than is worth listing.
struct RowChanges
{
    QSet<qint64> rowids;
    bool everything = false;

    bool isEmpty() const { return rowids.isEmpty() && !everything; }
    void clear()
    {
        rowids.clear();
        everything = false;
    }
};

// Handed to the action of LocalDb::tx: the same statements as the store, run inside the
// transaction and without notifying (the transaction notifies once after its commit).
class Tx
{
public:
    explicit Tx(LocalDb &db)
        : m_db(db)
    { }
    Rows q(const QString &sql, const QVariantList &args = {}) const;
    std::optional<Row> one(const QString &sql, const QVariantList &args = {}) const;
    double scalar(const QString &sql, const QVariantList &args = {}) const;
    int exec(const QString &sql, const QVariantList &args = {}) const; // rows changed
    QString insert(const QString &table, const QVariantMap &values) const;
    void update(const QString &table, const QString &id, const QVariantMap &values) const;
    LocalDb &db() const { return m_db; }

private:
    LocalDb &m_db;
};

// The computer's one local database: synced tables, the drug catalogue, the key-value
// settings and the tombstones. Every call runs on the event-loop thread and is short.
//
// The `_dirty` column of a synced table is a write generation: every local insert, update
// and soft remove raises it by one, so `_dirty > 0` means "has unsent changes". Pulled rows
// are written with 0. The push reads each row's generation with the row it sends and, once
// the service has accepted it, marks it clean with markClean(table, id, generation), which
// only succeeds when no further local write happened in between (even within one second).
class LocalDb : public QObject
{
    Q_OBJECT
    struct OpenKey
    {
        explicit OpenKey() = default;
    };

public:
    // Where a change notification comes from: a local write, or the pull applying the
    // service's changes (which must not count as local work).
    enum class ChangeSource { Local, Pull };
    Q_ENUM(ChangeSource)

    // Opens (creating folder and file, owner-only) and migrates the store. Without a path,
    // "halvora-clinic.db" in the application support folder.
    static std::unique_ptr<LocalDb> open(const QString &path = {});
    LocalDb(OpenKey, sqlite3 *handle, const QString &path); // only through open()
    ~LocalDb() override;
    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    const QString path;
    const QString kind = QStringLiteral("clinic");
    qint64 workspaceId = 0;

    Rows q(const QString &sql, const QVariantList &args = {});
    ValueRows qValues(const QString &sql, const QVariantList &args = {});
    // Hands each result row to `row` as it is stepped: for reads of many rows into the caller's
    // own structs.
    void each(const QString &sql, const QVariantList &args, const std::function<void(const DbCursor &)> &row);
    std::optional<Row> one(const QString &sql, const QVariantList &args = {});
    std::optional<Row> find(const QString &table, const QString &id);
    double scalar(const QString &sql, const QVariantList &args = {});
    int exec(const QString &sql,
             const QVariantList &args = {}); // raw statement; rows changed; no notification

    // Stamped writes (see the stamping rules); with a transaction they do not notify.
    QString insert(const QString &table, const QVariantMap &values, const Tx *tx = nullptr);
    void update(const QString &table, const QString &id, const QVariantMap &values, const Tx *tx = nullptr);
    void remove(const QString &table, const QString &id);

    // Runs action in one transaction; notifies once after the commit; rolls back and
    // rethrows on failure without notifying.
    template<typename Action> auto tx(Action &&action) -> decltype(action(std::declval<Tx &>()));

    void touch(ChangeSource source = ChangeSource::Local);

    std::optional<QString> get(const QString &key);
    void put(const QString &key, const std::optional<QString> &value);
    std::optional<QVariantMap> getJson(const QString &key); // throws DbError when not a JSON object
    void putJson(const QString &key, const QVariantMap &value);

    qint64 pending();
    void wipe();

    // Sets `_dirty` to 0 when the row still carries `generation` (the value read with the row
    // that was pushed); false when it was written again meanwhile and stays dirty.
    bool markClean(const QString &table, const QString &id, qint64 generation);

    // From now on, records the rowid of every row of `table` that is inserted, updated or
    // deleted on this connection, whatever the statement. The record lives as long as the
    // caller keeps it.
    std::shared_ptr<RowChanges> watch(const QString &table);
    // Rows were written from another connection, which no watch sees: every watch records
    // that everything changed.
    void writtenElsewhere();
    // The rows of `table` among those that `changes` lists by rowid, with `columns` (a column
    // list, "rowid AS _rowid, *" for instance) and, when given, only those that also meet
    // `condition` (whose parameters are `args`); in no particular order. A listed row that is
    // gone, or fails the condition, is left out. Whatever the number of rows, one statement
    // reads them (the rowids go in as one JSON list), so its text stays the same from call to
    // call. Fails for a table name outside the schema.
    Rows changedRows(const QString &table, const QString &columns, const RowChanges &changes,
                     const QString &condition = {}, const QVariantList &args = {});

    // Runs fn over ids in chunks that stay below SQLite's bound-parameter limit; placeholders
    // is "?, ?, ..." for the chunk.
    static void
    forChunks(const QStringList &ids,
              const std::function<void(const QStringList &chunk, const QString &placeholders)> &fn,
              int chunkSize = 500);

    // Checkpoints of the write-ahead log run on a worker connection; this counts those done.
    int checkpoints() const;

    // Low-level transaction control for tx(); public for the sync engine's own batches.
    // Transactions nest (inner ones become savepoints). Notifications raised inside a
    // transaction are held back and sent once after the outermost commit; a rollback of the
    // outermost transaction drops them.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_txDepth > 0; }

Q_SIGNALS:
    void changed(LocalDb::ChangeSource source);

private:
    void _migrate();
    void _addMissing(const QString &table, const QList<QPair<QString, QString>> &columns);
    sqlite3_stmt *prepare(const QString &sql);
    // The cached statement of a stamped write; makeSql builds its text the first time only.
    template<typename MakeSql> sqlite3_stmt *prepareWrite(quint64 key, MakeSql &&makeSql)
    {
        if (sqlite3_stmt *cached = m_writeStatements.value(key))
            return cached;
        return compileWrite(key, makeSql());
    }
    sqlite3_stmt *compileWrite(quint64 key, const QString &sql);
    void bind(sqlite3_stmt *stmt, const QVariantList &args);
    void bindAt(sqlite3_stmt *stmt, int slot, const QVariant &value);
    Rows run(const QString &sql, const QVariantList &args, int limit);
    static void rowWritten(void *self, int operation, const char *database, const char *table, qint64 rowid);
    static int walCommitted(void *self, sqlite3 *, const char *, int pages);
    static int authorize(void *self, int action, const char *first, const char *, const char *, const char *);
    [[noreturn]] void fail(const QString &what) const;
    QString insertRow(const QString &table, const QVariantMap &values);
    void updateRow(const QString &table, const QString &id, const QVariantMap &values);

    sqlite3 *m_db = nullptr;
    StatementCache m_statements { 256 }; // caller SQL, by text
    QHash<quint64, sqlite3_stmt *> m_writeStatements; // stamped writes, by table and column set
    QList<QPair<QByteArray, std::weak_ptr<RowChanges>>> m_watches; // table name, its record
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    int m_txDepth = 0;
    std::optional<ChangeSource> m_heldChange; // notification waiting for the commit
    QList<std::optional<ChangeSource>> m_heldAtBegin; // per open transaction, for rollbacks

    friend class Tx;
};

template<typename Action> auto LocalDb::tx(Action &&action) -> decltype(action(std::declval<Tx &>()))
{
    Tx executor(*this);
    begin();
    try {
        // touch() inside the transaction is held back and sent once by the outermost commit.
        if constexpr (std::is_void_v<decltype(action(executor))>) {
            action(executor);
            touch();
            commit();
        } else {
            auto result = action(executor);
            touch();
            commit();
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}
