/*
 * Opens a SQLite file in WAL mode, creates and extends its tables from Schema, and serves reads,
 * stamped writes, nested transactions and change notices over one connection. Free-form SQL goes
 * through prepare, which caches statements by text, while insertRow and updateRow use a second
 * cache keyed by table and column set. Stamped writes to non-child tables raise a counter in
 * _dirty, which pending counts and markClean clears. begin, commit and rollback share a depth and
 * a held notice, so listeners hear of a transaction once, after its outermost commit. Callbacks
 * registered in open feed the watch records and wake the checkpointer.
 */
#include "localdb.h"

#include "digits.h"
#include "row_bases.h"
#include "schema.h"
#include "sqlite_bind.h"
#include "timetext.h"
#include "ulid.h"
#include "wal_checkpointer.h"

#include <algorithm>
#include <limits>
#include <sqlite3.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QVarLengthArray>

namespace {
const QString fileName = QStringLiteral("halvora-clinic.db");
const QString idColumn = QStringLiteral("id");
const QString workspaceColumn = QStringLiteral("workspace_id");
const QString createdColumn = QStringLiteral("created_at");
const QString updatedColumn = QStringLiteral("updated_at");
const QString deletedColumn = QStringLiteral("deleted_at");

// What the stamped writes need to know about a table, looked up once per process.
struct TableInfo
{
    // Number of the table in the order it was added; it fills the bits from 32 upwards in the keys
    // of the write statements, above the column mask.
    quint64 index = 0;
    QString name;
    QStringList columns;
    QHash<QString, int> position; // column name -> index in columns
    // Child tables have no _dirty column, and insertRow and updateRow put no workspace or time
    // stamps on their rows.
    bool child = false;
    bool hasDeletedAt = false;
};

// The map is built on the first call and never changed afterwards, so references into it stay
// valid for the life of the process.
const QHash<QString, TableInfo> &tableInfos()
{
    static const QHash<QString, TableInfo> infos = [] {
        QHash<QString, TableInfo> result;
        auto add = [&result](const QString &name, bool child) {
            TableInfo info;
            // The size before the insert serves as the number: the first table gets 0, the second
            // 1, and so on. Write statements are told apart by it.
            info.index = static_cast<quint64>(result.size());
            info.name = name;
            info.columns = Schema::columnsOf(name);
            for (int k = 0; k < info.columns.size(); ++k)
                info.position.insert(info.columns.at(k), k);
            info.child = child;
            info.hasDeletedAt = info.columns.contains(deletedColumn);
            Q_ASSERT(info.columns.size() < 32); // column sets are keyed as bit masks
            result.insert(name, info);
        };
        for (const TableDef &def : Schema::forKind()) {
            add(def.name, false);
            for (const auto &child : def.children)
                add(child.first, true);
        }
        return result;
    }();
    return infos;
}

// Table names are pasted into SQL text because SQLite cannot bind them, so this lookup is also
// what limits the callers' names to those in the schema.
const TableInfo &tableInfo(const QString &table)
{
    const auto &infos = tableInfos();
    const auto found = infos.constFind(table);
    if (found == infos.cend())
        throw DbError("unknown table: " + table.toStdString());
    return *found;
}

// Resets a statement when its use ends, so that it holds no read lock and can be reused.
class StatementUse
{
public:
    explicit StatementUse(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    { }
    // The result of the reset is ignored because a failed step was already reported by fail, whose
    // message is built before unwinding gets here. Clearing the bindings makes a parameter left
    // unbound in the next use NULL instead of the previous value.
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

// Text and blobs are copied out of SQLite's buffers, which the next step or reset invalidates, so
// the result may outlive the statement. NULL becomes an invalid QVariant.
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

// Tells whether anything but blanks and semicolons follows a statement. "SELECT 1; " passes, while
// "SELECT 1; SELECT 2" does not; a trailing SQL comment counts as text too. Null and empty pass.
bool onlyBlanks(const char *text)
{
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\n' && *text != '\t' && *text != '\r' && *text != ';')
            return false;
    }
    return true;
}

// A count of 3 gives "?, ?, ?", and 0 gives an empty string. Three characters per mark is always
// enough room, as the first mark takes only one.
QString placeholders(qsizetype count)
{
    QString text;
    text.reserve(count * 3);
    for (qsizetype k = 0; k < count; ++k)
        text += k == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

// drug_skeleton(text): the phonetic skeleton of a drug name; "" for NULL.
void drugSkeleton(sqlite3_context *context, int, sqlite3_value **args)
{
    // The text is fetched before its size because the fetch may convert the value to UTF-16, and
    // the size must be that of the converted form. It comes in bytes, hence the halving.
    const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(args[0]));
    const QString skeleton = text
        ? DrugSearch::skeleton(QString::fromUtf16(text, sqlite3_value_bytes16(args[0]) / 2))
        : QString();
    // An empty result must be "" and not NULL: _backfillDrugSearchKeys joins two skeletons with
    // ||, and one NULL would turn the whole key into NULL. A non-empty result is passed as
    // SQLITE_TRANSIENT so that SQLite copies it before the local string is destroyed.
    if (skeleton.isEmpty())
        sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    else
        sqlite3_result_text16(context, skeleton.utf16(), int(skeleton.size() * 2), SQLITE_TRANSIENT);
}

// digits_only(text): the text's digits alone, as Latin digits; "" for NULL.
void digitsOnlyOf(sqlite3_context *context, int, sqlite3_value **args)
{
    const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(args[0]));
    const QString digits
        = text ? digitsOnly(QString::fromUtf16(text, sqlite3_value_bytes16(args[0]) / 2)) : QString();
    // As in drugSkeleton, "" is returned rather than NULL, and other results are copied by SQLite
    // before the local string goes.
    if (digits.isEmpty())
        sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    else
        sqlite3_result_text16(context, digits.utf16(), int(digits.size() * 2), SQLITE_TRANSIENT);
}

// Turns SQLite's secure delete on for the life of this object (deleted content is overwritten
// with zeros), then back to what it was.
class SecureDelete
{
public:
    explicit SecureDelete(LocalDb &db)
        : m_db(db)
        , m_was(db.scalar(QStringLiteral("PRAGMA secure_delete")))
    {
        m_db.scalar(QStringLiteral("PRAGMA secure_delete = 1"));
    }
    // An exception leaving a destructor ends the program, and this one may run while another
    // exception is already unwinding, so every failure is caught and logged here.
    ~SecureDelete()
    {
        try {
            m_db.scalar(QStringLiteral("PRAGMA secure_delete = %1").arg(int(m_was)));
        } catch (const DbError &error) {
            // the wipe's own outcome is what the caller learns; this is only noted
            qWarning("Secure delete could not be set back: %s", error.what());
        } catch (...) {
            qWarning("Secure delete could not be set back: unknown failure");
        }
    }
    SecureDelete(const SecureDelete &) = delete;
    SecureDelete &operator=(const SecureDelete &) = delete;

private:
    LocalDb &m_db;
    double m_was;
};

// When this many texts are cached, the next new one empties the whole cache before it is added.
constexpr int statementCacheLimit = 256;
// Log pages after which a commit asks for a checkpoint (SQLite's own default).
constexpr int checkpointAfterPages = 1000;
// Beyond this many listed rowids a watch only records that everything changed.
constexpr qsizetype watchedRowsLimit = 20000;
// The top bit separates an UPDATE from an INSERT on the same table and columns. For table 2 with
// columns 0 and 3 the mask is 9, so the insert key is 0x0000000200000009 and the update key
// 0x8000000200000009.
constexpr quint64 updateKey = quint64(1) << 63;
} // namespace

// ---- Tx ----

Rows Tx::q(const QString &sql, const QVariantList &args) const
{
    return m_db.q(sql, args);
}

std::optional<Row> Tx::one(const QString &sql, const QVariantList &args) const
{
    return m_db.one(sql, args);
}

double Tx::scalar(const QString &sql, const QVariantList &args) const
{
    return m_db.scalar(sql, args);
}

int Tx::exec(const QString &sql, const QVariantList &args) const
{
    return m_db.exec(sql, args);
}

// Goes to insertRow and not to LocalDb::insert, so the write itself raises no change notice.
QString Tx::insert(const QString &table, const QVariantMap &values) const
{
    return m_db.insertRow(table, values);
}

// Like Tx::insert, this bypasses the touch that LocalDb::update makes when it is given no
// transaction.
void Tx::update(const QString &table, const QString &id, const QVariantMap &values) const
{
    m_db.updateRow(table, id, values);
}

// ---- opening and migration ----

std::unique_ptr<LocalDb> LocalDb::open(const QString &path)
{
    // An empty path means the default file in the application's data folder.
    const QString target = path.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + fileName
        : path;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // mkpath creates missing parent folders as well. Permissions are narrowed only on a target
        // folder made here; one that already exists keeps its own.
        if (!QDir().mkpath(folder))
            throw DbError("cannot create the folder " + folder.toStdString());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!QFileInfo::exists(target)) {
        // Created here, readable by its owner only, before SQLite opens it; SQLite gives
        // its journal files the same permissions.
        QFile file(target);
        // NewOnly makes the open fail if the file has appeared since the check above, so a file
        // made by someone else is not taken for ours. SQLite treats the resulting empty file as a
        // new database.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw DbError("cannot create the database file " + target.toStdString());
    }

    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(target.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands out a connection even when opening fails. It has to be closed all the
    // same, and the message must be read from it first.
    if (rc != SQLITE_OK) {
        const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        throw DbError("cannot open " + target.toStdString() + ": " + message);
    }
    // From here on the object owns the connection, so an exception in a later step closes it
    // through the destructor.
    auto db = std::make_unique<LocalDb>(OpenKey(), handle, QFileInfo(target).absoluteFilePath());
    // The SQL functions belong to this connection and must exist before _migrate, whose backfill
    // calls drug_skeleton.
    if (sqlite3_create_function_v2(handle, "drug_skeleton", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                   &drugSkeleton, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        db->fail(QStringLiteral("cannot register drug_skeleton"));
    if (sqlite3_create_function_v2(handle, "digits_only", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                   &digitsOnlyOf, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        db->fail(QStringLiteral("cannot register digits_only"));
    // The callbacks get the bare object pointer. It stays valid when the unique_ptr is handed to
    // the caller, because only the ownership moves.
    sqlite3_update_hook(handle, &LocalDb::rowWritten, db.get());
    // SQLite consults the authorizer while it compiles a statement, not while it runs one, which
    // is why watch has to discard statements already compiled.
    sqlite3_set_authorizer(handle, &LocalDb::authorize, db.get());
    // A connection that is closing on the same file (a desk restarting, the checkpointer
    // finishing) holds its lock for a moment: wait for it briefly instead of failing the open.
    sqlite3_busy_timeout(handle, 2000);
    db->q(QStringLiteral("PRAGMA journal_mode=WAL"));
    db->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A page cache sized for a clinic's working set (64 MiB; SQLite reads a negative size as
    // KiB): the day's appointments, their patients and the cash day stay in memory.
    db->exec(QStringLiteral("PRAGMA cache_size = -65536"));
    // No checkpoint inside a commit on this connection: the worker connection makes them.
    db->q(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    // Must exist before the hook on the next line is set, since walCommitted uses it without a
    // check and the commits of _migrate can already call it.
    db->m_checkpointer = std::make_unique<WalCheckpointer>(db->path);
    sqlite3_wal_hook(handle, &LocalDb::walCommitted, db.get());
    // A file in which the number was never set reads as 0. Only then is 1 written, so a higher
    // number already in the file is kept.
    if (db->scalar(QStringLiteral("PRAGMA user_version")) == 0)
        db->exec(QStringLiteral("PRAGMA user_version = 1"));
    db->_migrate();
    return db;
}

LocalDb::LocalDb(OpenKey, sqlite3 *handle, const QString &path)
    : path(path)
    , m_db(handle)
{ }

LocalDb::~LocalDb()
{
    m_checkpointer.reset(); // its connection closes first; closing ours then checkpoints
    // sqlite3_close_v2 keeps the connection open behind the scenes while an unfinalized statement
    // remains, so both caches are emptied before the close.
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    for (sqlite3_stmt *stmt : std::as_const(m_writeStatements))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(m_db);
}

// Runs at every open, so each step must be harmless when repeated. Tables and columns are made in
// one transaction and a failure undoes them together; the search keys and indexes follow after its
// commit, each statement on its own.
void LocalDb::_migrate()
{
    begin();
    try {
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT)"));
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _deletions (table_name TEXT, row_id TEXT, "
                            "PRIMARY KEY (table_name, row_id))"));
        exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS drugs (id TEXT PRIMARY KEY, name TEXT, generic_name TEXT, "
            "strength TEXT, form TEXT, form_label TEXT, manufacturer TEXT, barcode TEXT, "
            "pack_units NUMERIC, strip_units NUMERIC, price NUMERIC, rx_only NUMERIC, "
            "search TEXT, skey TEXT)"));
        // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a column that such a
        // table lacks has to be added separately. The same pairing is used for the schema's tables
        // below.
        _addMissing(QStringLiteral("drugs"), { { QStringLiteral("skey"), QStringLiteral("TEXT") } });

        auto definitions = [](const QStringList &columns) {
            QStringList parts;
            for (const QString &column : columns)
                parts << (column == idColumn ? QStringLiteral("id TEXT PRIMARY KEY")
                                             : column + QLatin1Char(' ') + Schema::sqlType(column));
            return parts.join(QStringLiteral(", "));
        };
        // Here the id is plain TEXT, unlike in definitions, because SQLite cannot add a PRIMARY
        // KEY column with ALTER TABLE.
        auto typed = [](const QStringList &columns) {
            QList<QPair<QString, QString>> result;
            for (const QString &column : columns)
                result.append(
                    { column, column == idColumn ? QStringLiteral("TEXT") : Schema::sqlType(column) });
            return result;
        };

        for (const TableDef &def : Schema::forKind(kind)) {
            // _dirty is kept out of the schema's column list and added here. It defaults to 0, so
            // a row inserted without naming it counts as clean.
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + def.name + QStringLiteral(" (")
                 + definitions(def.columns) + QStringLiteral(", _dirty INTEGER NOT NULL DEFAULT 0)"));
            _addMissing(def.name, typed(def.columns));
            // Lets pending find the rows with _dirty > 0 without reading whole tables.
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + def.name + QStringLiteral("_dirty ON ")
                 + def.name + QStringLiteral(" (_dirty)"));
            // Child tables get an index on the foreign key instead of one on _dirty, which they do
            // not have.
            for (const auto &[child, foreignKey] : def.children) {
                const QStringList columns = Schema::columnsOf(child);
                exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + child + QStringLiteral(" (")
                     + definitions(columns) + QLatin1Char(')'));
                _addMissing(child, typed(columns));
                exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + child + QStringLiteral("_fk ON ") + child
                     + QStringLiteral(" (") + foreignKey + QLatin1Char(')'));
            }
        }
        // Inside the transaction, so its tables appear or vanish together with the others.
        RowBases::migrate(*this);
        commit();
    } catch (...) {
        rollback();
        throw;
    }

    _backfillDrugSearchKeys();

    static const char *const indexes[] = {
        "cl_patients (name)", "cl_patients (phone)", "cl_patients (file_no)", "cl_appointments (starts_at)",
        "cl_visits (patient_id)", "cl_invoices (patient_id)", "cl_payments (patient_id)",
        "cl_prescriptions (visit_id)",
        // The day's appointments (Clinic::day) are read and sorted from this alone.
        "cl_appointments (starts_at, status, queue_no, patient_id, service_id, ends_at, source, notes, id)",
        // The day's board reads each appointment's patient and visit from these alone,
        // without visiting the rows.
        "cl_visits (appointment_id, deleted_at, id)",
        "cl_patients (id, name, phone, file_no, balance, birth_date, gender)",
        // The reminders panel looks for the follow-ups due around today.
        "cl_visits (follow_up_on)",
        // The cash day reads one day's and one month's invoices and payments.
        "cl_invoices (issued_at)", "cl_payments (paid_on)",
        // A patient's dental chart, and the work of one treatment plan.
        "cl_dental_items (patient_id)", "cl_dental_items (plan_id)"
    };
    // The index name is made from its definition, with every character outside a-z and _ turned
    // into _: "cl_patients (file_no)" gives ix_cl_patients__file_no_. IF NOT EXISTS compares only
    // names, so definitions must differ after this mapping. An edited column list gets a new name,
    // and the index under the old name stays in the file.
    for (const char *indexed : indexes) {
        const QString target = QString::fromLatin1(indexed);
        QString name = target;
        for (QChar &c : name) {
            if (!((c >= u'a' && c <= u'z') || c == u'_'))
                c = u'_';
        }
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_") + name + QStringLiteral(" ON ") + target);
    }
}

// Only adds columns: those the table has beyond the list stay, and a column with a different type
// is not altered. Existing rows read NULL in an added column.
void LocalDb::_addMissing(const QString &table, const QList<QPair<QString, QString>> &columns)
{
    QSet<QString> present;
    for (const Row &row : q(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        present.insert(s(row.value(QStringLiteral("name"))));
    for (const auto &[name, type] : columns) {
        if (!present.contains(name))
            exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + name
                 + QLatin1Char(' ') + type);
    }
}

// A NULL skey marks a drug still to be done. One without either name gets trim("" || ' ' || ""),
// which is "" and not NULL, so it is not picked again at each open.
void LocalDb::_backfillDrugSearchKeys()
{
    // Bounded per open so that a large catalogue never holds the start for long; the rest
    // is done at the next open. One statement: the skeletons are computed by a function of
    // this connection, so the whole batch is written and committed at once.
    exec(QStringLiteral(
        "UPDATE drugs SET skey = trim(drug_skeleton(name) || ' ' || drug_skeleton(generic_name)) "
        "WHERE rowid IN (SELECT rowid FROM drugs WHERE skey IS NULL LIMIT 40000)"));
}

// ---- statements ----

void LocalDb::fail(const QString &what) const
{
    // Always throws. The message is that of the connection's latest failed call, so this must come
    // before any other SQLite call on it.
    throw DbError((what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
}

// The cache owns the statement: callers wrap it in a StatementUse and never finalize it. The key
// is the exact SQL text, so values belong in the arguments; a text with values written into it
// would be compiled and stored anew for each value.
sqlite3_stmt *LocalDb::prepare(const QString &sql)
{
    if (sqlite3_stmt *cached = m_statements.value(sql))
        return cached;
    if (m_statements.size() >= statementCacheLimit) {
        // Texts built per call (IN lists of varying length) must not grow the cache forever.
        for (sqlite3_stmt *stmt : std::as_const(m_statements))
            sqlite3_finalize(stmt);
        m_statements.clear();
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail)
        != SQLITE_OK)
        fail(QStringLiteral("cannot prepare \"%1\"").arg(sql));
    // SQLite reports success with no statement when the text is empty or holds only comments.
    if (!stmt)
        throw DbError("no statement in \"" + sql.toStdString() + "\"");
    // SQLite compiles just the first statement and points to the rest. Without this check,
    // whatever follows would silently not run.
    if (!onlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        throw DbError("one statement at a time: \"" + sql.toStdString() + "\"");
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

// Statements stored here stay until the destructor finalizes them. There is no limit as in
// prepare, because a key stands for a table and a set of its columns and not for a text built per
// call.
sqlite3_stmt *LocalDb::compileWrite(quint64 key, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr)
        != SQLITE_OK)
        fail(QStringLiteral("cannot prepare \"%1\"").arg(sql));
    m_writeStatements.insert(key, stmt);
    return stmt;
}

// Slots count from 1, as SQLite numbers its parameters.
void LocalDb::bindAt(sqlite3_stmt *stmt, int slot, const QVariant &value)
{
    if (bindValue(stmt, slot, value) != SQLITE_OK)
        fail(QStringLiteral("cannot bind argument %1 of \"%2\"")
                 .arg(slot)
                 .arg(QString::fromUtf8(sqlite3_sql(stmt))));
}

// Too many arguments are an error, but too few are accepted: the parameters left over are NULL,
// because StatementUse cleared the earlier bindings.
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

// A negative limit reads to the end. With a limit, stepping stops once enough rows are in hand and
// StatementUse abandons the rest. If two result columns share a name, the row keeps the value of
// the last one; qValues keeps both.
Rows LocalDb::run(const QString &sql, const QVariantList &args, int limit)
{
    sqlite3_stmt *stmt = prepare(sql);
    const StatementUse use(stmt);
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
        // The names are fetched once, at the first row, and reused for the others.
        if (names.isEmpty()) {
            for (int c = 0; c < count; ++c)
                names << QString::fromUtf8(sqlite3_column_name(stmt, c));
        }
        Row row;
        for (int c = 0; c < count; ++c)
            row.insert(names.at(c), columnValue(stmt, c));
        rows.append(row);
    }
    return rows;
}

// Builds the map for row k from the columns at position from onwards. The column order is worked
// out once per value of from and kept, although the method is const, so columns must not change
// between calls. For columns id, name, id and from 0 the order is 2, 1: the later id wins, and
// "id" sorts before "name".
Row ValueRows::map(qsizetype k, qsizetype from) const
{
    if (m_orderFrom != from) {
        // Each column once (its last occurrence), in key order, so that every map is filled at
        // its end without a search.
        m_order.clear();
        for (qsizetype c = from; c < columns.size(); ++c) {
            if (columns.lastIndexOf(columns.at(c)) == c)
                m_order.push_back(c);
        }
        std::sort(m_order.begin(), m_order.end(),
                  [this](qsizetype a, qsizetype b) { return columns.at(a) < columns.at(b); });
        m_orderFrom = from;
    }
    const QVariantList &values = rows.at(k);
    Row row;
    for (const qsizetype c : m_order)
        row.insert(row.cend(), columns.at(c), values.at(c));
    return row;
}

// Returns values by position with the names held once, which spares a map per row. Names are read
// before the first step, so an empty result still lists its columns.
ValueRows LocalDb::qValues(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    const StatementUse use(stmt);
    bind(stmt, args);
    ValueRows result;
    const int count = sqlite3_column_count(stmt);
    for (int c = 0; c < count; ++c)
        result.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("\"%1\" failed").arg(sql));
        QVariantList row;
        row.reserve(count);
        for (int c = 0; c < count; ++c)
            row.append(columnValue(stmt, c));
        result.rows.append(std::move(row));
    }
    return result;
}

void LocalDb::each(const QString &sql, const QVariantList &args,
                   const std::function<void(const DbCursor &)> &row)
{
    // The cursor shows the row the statement stands on at that moment, so it is of use only during
    // the callback. If the callback throws, StatementUse still resets the statement.
    sqlite3_stmt *stmt = prepare(sql);
    const StatementUse use(stmt);
    bind(stmt, args);
    const DbCursor cursor(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("\"%1\" failed").arg(sql));
        row(cursor);
    }
}

QVariant DbCursor::value(int column) const
{
    return columnValue(m_stmt, column);
}

// NULL gives a null string. Text is read directly, and other types take the detour through
// QVariant and s.
QString DbCursor::text(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    default:
        return s(value(column));
    }
}

// Integers skip the QVariant, and NULL counts as 0. A double holds whole numbers exactly only up
// to 2^53; beyond that, whole keeps the digits that this would round.
double DbCursor::number(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(m_stmt, column));
    case SQLITE_NULL:
        return 0;
    default:
        return n(value(column));
    }
}

// NULL counts as 0 here too. An integer column is returned as stored, with no passage through
// double.
qint64 DbCursor::whole(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_stmt, column);
    case SQLITE_NULL:
        return 0;
    default:
        return i(value(column));
    }
}

// ---- reading ----

Rows LocalDb::q(const QString &sql, const QVariantList &args)
{
    return run(sql, args, -1);
}

// Stops after the first row, so which one is returned depends on the query's ORDER BY when several
// match.
std::optional<Row> LocalDb::one(const QString &sql, const QVariantList &args)
{
    Rows rows = run(sql, args, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

// Rows with deleted_at set are returned too; callers who want only live rows have to check it.
// drugs is exempt from the name check because _migrate creates it itself and not from Schema.
std::optional<Row> LocalDb::find(const QString &table, const QString &id)
{
    if (table != QLatin1String("drugs"))
        tableInfo(table); // fails for names outside the schema
    if (id.isEmpty())
        return std::nullopt;
    return one(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), { id });
}

// A query without rows gives 0, so that case cannot be told from a stored 0. Only the first column
// of the first row is read.
double LocalDb::scalar(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    const StatementUse use(stmt);
    bind(stmt, args);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        fail(QStringLiteral("\"%1\" failed").arg(sql));
    if (sqlite3_column_count(stmt) < 1)
        return 0;
    return n(columnValue(stmt, 0));
}

int LocalDb::exec(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    const StatementUse use(stmt);
    bind(stmt, args);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("\"%1\" failed").arg(sql));
    }
    return sqlite3_changes(m_db);
}

// ---- stamped writes ----

QString LocalDb::insertRow(const QString &table, const QVariantMap &values)
{
    const TableInfo &info = tableInfo(table);
    // An id that is missing or empty is replaced by a new one. The id used is returned either way.
    const QString given = s(values.value(idColumn));
    const QString id = given.isEmpty() ? Ulid::next() : given;

    // The row by column position; unknown keys are dropped here.
    QVarLengthArray<QVariant, 32> cells(info.columns.size());
    // Bit k stands for column k of the table. With only columns 0 and 3 given, the mask is 0b1001,
    // or 9. It decides the SQL text, the cache key and which cells are bound.
    quint32 present = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int position = info.position.value(it.key(), -1);
        if (position < 0)
            continue;
        cells[position] = it.value();
        present |= 1u << position;
    }
    // Overrides what the caller passed, and does nothing for a column that the table lacks.
    auto set = [&](const QString &column, const QVariant &value) {
        const int position = info.position.value(column, -1);
        if (position < 0)
            return;
        cells[position] = value;
        present |= 1u << position;
    };
    set(idColumn, id);
    if (!info.child) {
        // The time is taken once, so created_at and updated_at are equal on a new row. A
        // created_at given by the caller is kept, while workspace_id and updated_at are always
        // overwritten.
        const QString now = nowUtc();
        set(workspaceColumn, workspaceId);
        if (s(values.value(createdColumn)).isEmpty())
            set(createdColumn, now);
        set(updatedColumn, now);
    }

    // The text may depend only on what the key holds, namely the table and the set of columns.
    // Anything else that shaped it would make two different statements share one key.
    sqlite3_stmt *stmt = prepareWrite((info.index << 32) | present, [&] {
        QStringList names;
        QStringList updates;
        // For columns id, name and phone with phone missing, the conflict branch reads "name =
        // excluded.name, phone = NULL". A column left out is thereby cleared and does not keep its
        // old value.
        for (int k = 0; k < info.columns.size(); ++k) {
            const QString &column = info.columns.at(k);
            const bool has = present & (1u << k);
            if (has)
                names << column;
            if (column != idColumn)
                updates << column
                        + (has ? QStringLiteral(" = excluded.") + column : QStringLiteral(" = NULL"));
        }
        // REPLACE drops a child row with the same id and inserts the new one, which also clears
        // the columns not given. No counter is kept for it.
        if (info.child)
            return QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (")
                + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + placeholders(names.size())
                + QLatin1Char(')');
        // A row with the same id is replaced whole; its write generation goes up by one.
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(", _dirty) VALUES (")
            + placeholders(names.size()) + QStringLiteral(", 1) ON CONFLICT(id) DO UPDATE SET ")
            + updates.join(QStringLiteral(", ")) + QStringLiteral(", _dirty = _dirty + 1");
    });

    const StatementUse use(stmt);
    int slot = 0;
    // Walks the columns in the same order as the text was built, so the nth set bit meets the nth
    // placeholder.
    for (int k = 0; k < info.columns.size(); ++k) {
        if (present & (1u << k))
            bindAt(stmt, ++slot, cells[k]);
    }
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(QStringLiteral("insert into %1 failed").arg(table));
    return id;
}

// Changes only the columns given, unlike insertRow, which replaces the whole row. An id that
// matches no row is not an error; the statement then changes nothing.
void LocalDb::updateRow(const QString &table, const QString &id, const QVariantMap &values)
{
    const TableInfo &info = tableInfo(table);
    QVarLengthArray<QVariant, 32> cells(info.columns.size());
    quint32 present = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int position = info.position.value(it.key(), -1);
        if (position < 0 || it.key() == idColumn)
            continue; // the row key never changes
        cells[position] = it.value();
        present |= 1u << position;
    }
    if (!info.child) {
        // The current time replaces any updated_at among the values, so a non-child row always has
        // at least this column to set.
        const int position = info.position.value(updatedColumn);
        cells[position] = nowUtc();
        present |= 1u << position;
    }
    if (present == 0)
        return; // a child row with nothing of its own to set

    sqlite3_stmt *stmt = prepareWrite(updateKey | (info.index << 32) | present, [&] {
        QStringList sets;
        for (int k = 0; k < info.columns.size(); ++k) {
            if (present & (1u << k))
                sets << info.columns.at(k) + QStringLiteral(" = ?");
        }
        // The counter rises with every write, so markClean can tell whether the row changed since
        // it was read.
        if (!info.child)
            sets << QStringLiteral("_dirty = _dirty + 1");
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE id = ?");
    });

    const StatementUse use(stmt);
    int slot = 0;
    for (int k = 0; k < info.columns.size(); ++k) {
        if (present & (1u << k))
            bindAt(stmt, ++slot, cells[k]);
    }
    // The id has the last placeholder. With mask 0b1010 the two columns take slots 1 and 2, and
    // the id takes slot 3.
    bindAt(stmt, ++slot, id);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(QStringLiteral("update of %1 failed").arg(table));
}

// With a transaction given, the notice is left to the code that runs it. Without one, touch
// announces the write, or holds the notice if a transaction is open anyway.
QString LocalDb::insert(const QString &table, const QVariantMap &values, const Tx *tx)
{
    const QString id = insertRow(table, values);
    if (!tx)
        touch();
    return id;
}

void LocalDb::update(const QString &table, const QString &id, const QVariantMap &values, const Tx *tx)
{
    updateRow(table, id, values);
    if (!tx)
        touch();
}

// A table with deleted_at keeps the row and only stamps it, which also raises _dirty, so pending
// counts it. In other tables the row goes, and its name and id in _deletions are the trace that
// pending counts.
void LocalDb::remove(const QString &table, const QString &id)
{
    const TableInfo &info = tableInfo(table);
    if (info.hasDeletedAt) {
        update(table, id, { { deletedColumn, nowUtc() } });
        return;
    }
    // The delete and its record must stand or fall together, otherwise a row could vanish without
    // a trace in _deletions. The touch inside the transaction is held until the commit.
    begin();
    try {
        exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), { id });
        exec(QStringLiteral("INSERT OR IGNORE INTO _deletions (table_name, row_id) VALUES (?, ?)"),
             { table, id });
        touch();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

// Clears the counter only if it still has the value the caller read. If it read 3 and another
// write has made it 4 since, no row matches, false is returned and the row stays pending.
bool LocalDb::markClean(const QString &table, const QString &id, qint64 generation)
{
    if (tableInfo(table).child)
        throw DbError("child rows carry no write generation: " + table.toStdString());
    return exec(QStringLiteral("UPDATE ") + table
                    + QStringLiteral(" SET _dirty = 0 WHERE id = ? AND _dirty = ?"),
                { id, generation })
        > 0;
}

// SQLite calls this after a commit with the number of pages in the log. It only asks for the work,
// so the commit does not wait for a checkpoint; a result other than SQLITE_OK would surface as an
// error of the committing statement.
int LocalDb::walCommitted(void *self, sqlite3 *, const char *, int pages)
{
    if (pages >= checkpointAfterPages)
        static_cast<LocalDb *>(self)->m_checkpointer->request();
    return SQLITE_OK;
}

int LocalDb::checkpoints() const
{
    return m_checkpointer->completed();
}

// ---- watched tables ----

std::shared_ptr<RowChanges> LocalDb::watch(const QString &table)
{
    // The caller holds the only lasting reference, as m_watches keeps just a weak one. Dropping
    // the returned pointer ends the watch.
    auto changes = std::make_shared<RowChanges>();
    // Records whose keepers are gone are dropped here, so that screens made again and again
    // leave nothing behind.
    m_watches.removeIf([](const auto &watched) { return watched.second.expired(); });
    // The name is stored as UTF-8 because the callbacks compare it byte by byte with the name
    // SQLite passes. It must therefore match the table's name exactly, including case.
    m_watches.append({ table.toUtf8(), changes });
    // Statements compiled before the watch may empty the table without reporting its rows
    // (see authorize); they are compiled again when next used.
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    return changes;
}

// For writes that the update hook of this connection does not see: each live record is marked as
// changed throughout, and its list is dropped as no longer needed.
void LocalDb::writtenElsewhere()
{
    for (const auto &[name, record] : std::as_const(m_watches)) {
        if (const auto changes = record.lock()) {
            changes->rowids.clear();
            changes->everything = true;
        }
    }
}

// SQLite calls this for a row while the writing statement is still running, so it must not use the
// connection. Rows are noted at once and not at commit, so those of a transaction later rolled
// back stay listed.
void LocalDb::rowWritten(void *self, int, const char *, const char *table, qint64 rowid)
{
    auto *db = static_cast<LocalDb *>(self);
    for (const auto &[name, record] : std::as_const(db->m_watches)) {
        if (qstrcmp(name.constData(), table) != 0)
            continue;
        const auto changes = record.lock();
        if (!changes || changes->everything)
            continue;
        // With 20000 rowids listed, the next reported row empties the list and sets everything,
        // even if that row was already in it. This bounds the memory one large write can take.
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
    // A watch whose record is gone still matches until the next call of watch removes it. That
    // only makes emptying the table slower.
    for (const auto &watched : std::as_const(db->m_watches)) {
        if (qstrcmp(watched.first.constData(), first) == 0)
            return SQLITE_IGNORE;
    }
    return SQLITE_OK;
}

// ---- transactions and notifications ----

void LocalDb::begin()
{
    // The outermost level is a real transaction and inner ones are savepoints: three nested calls
    // run BEGIN, SAVEPOINT tx1 and SAVEPOINT tx2. The fields change only after the statement has
    // succeeded, so a failed begin needs no rollback.
    exec(m_txDepth == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT tx%1").arg(m_txDepth));
    // Remembers the notice held so far, so that rolling back this level can forget what was held
    // inside it.
    m_heldAtBegin.append(m_heldChange);
    ++m_txDepth;
}

void LocalDb::commit()
{
    if (m_txDepth == 0)
        throw DbError("commit without a transaction");
    // At depth 2 this releases tx1. The remembered notice is dropped, but the held one stays and
    // passes to the enclosing level, since nothing is final before the outermost commit.
    if (m_txDepth > 1) {
        exec(QStringLiteral("RELEASE tx%1").arg(m_txDepth - 1));
        --m_txDepth;
        m_heldAtBegin.removeLast();
        return;
    }
    exec(QStringLiteral("COMMIT")); // on failure the transaction stays open for the caller's rollback
    m_txDepth = 0;
    m_heldAtBegin.clear();
    // The depth and the held notice are cleared before the signal goes out, so a directly
    // connected slot can already begin a transaction of its own.
    const std::optional<ChangeSource> held = std::exchange(m_heldChange, std::nullopt);
    if (held)
        Q_EMIT changed(*held);
}

void LocalDb::rollback()
{
    // Without an open transaction this does nothing, so a cleanup path may call it without
    // checking.
    if (m_txDepth == 0)
        return;
    // Depth and held notice are set back before any SQL runs, so they are right even if a
    // statement below throws.
    const int depth = m_txDepth--;
    m_heldChange = m_heldAtBegin.takeLast();
    if (depth > 1) {
        // ROLLBACK TO undoes the changes but leaves the savepoint in place. The RELEASE removes
        // it, so the same name can be used by the next begin.
        exec(QStringLiteral("ROLLBACK TO tx%1").arg(depth - 1));
        exec(QStringLiteral("RELEASE tx%1").arg(depth - 1));
    } else if (!sqlite3_get_autocommit(m_db)) {
        // Reached only while SQLite still has the transaction open. After some errors, such as a
        // full disk, it may have rolled back by itself, and a second ROLLBACK would fail.
        exec(QStringLiteral("ROLLBACK"));
    }
}

// Inside a transaction nothing is emitted; the source is held for the outermost commit. Outside
// one the signal goes out immediately.
void LocalDb::touch(ChangeSource source)
{
    if (m_txDepth > 0) {
        // A local write anywhere in the transaction makes the whole notification local.
        if (!m_heldChange || source == ChangeSource::Local)
            m_heldChange = source;
        return;
    }
    Q_EMIT changed(source);
}

// ---- key-value settings ----

std::optional<QString> LocalDb::get(const QString &key)
{
    const std::optional<Row> row = one(QStringLiteral("SELECT v FROM kv WHERE k = ?"), { key });
    if (!row)
        return std::nullopt;
    const QVariant value = row->value(QStringLiteral("v"));
    // A stored NULL is treated like a missing key, while an empty string is returned as a value.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return s(value);
}

// No value means the key is deleted. Settings raise no change notice, as touch is not called here.
void LocalDb::put(const QString &key, const std::optional<QString> &value)
{
    if (value)
        exec(QStringLiteral("INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)"), { key, *value });
    else
        exec(QStringLiteral("DELETE FROM kv WHERE k = ?"), { key });
}

// A missing key gives nothing, but a text that does not parse, or that holds an array, throws.
// Callers can thus tell an unset setting from a damaged one.
std::optional<QVariantMap> LocalDb::getJson(const QString &key)
{
    const std::optional<QString> text = get(key);
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        throw DbError("the setting " + key.toStdString() + " is not a JSON object");
    return document.object().toVariantMap();
}

void LocalDb::putJson(const QString &key, const QVariantMap &value)
{
    put(key,
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value)).toJson(QJsonDocument::Compact)));
}

// ---- whole-store operations ----

qint64 LocalDb::pending()
{
    // The text is built once and sums all counts in a single statement, so they come from one
    // state of the database. Child tables are absent because they have no _dirty.
    static const QString sql = [] {
        QStringList counts;
        for (const TableDef &def : Schema::forKind())
            counts << QStringLiteral("(SELECT COUNT(*) FROM ") + def.name
                    + QStringLiteral(" WHERE _dirty > 0)");
        counts << QStringLiteral("(SELECT COUNT(*) FROM _deletions)");
        return QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + "));
    }();
    return static_cast<qint64>(scalar(sql));
}

// The order matters: secure delete is on before the first row goes and is set back only after the
// log has been truncated, as its object is destroyed last. The truncation has to follow the commit
// because SQLite cannot checkpoint while the connection has a write transaction open.
void LocalDb::wipe()
{
    // What is deleted here (the device token, remembered-password digests, the clinic's rows)
    // is overwritten in the file too, not only unlinked from it.
    const SecureDelete secure(*this);
    begin();
    try {
        for (const TableDef &def : Schema::forKind(kind)) {
            // All tables are emptied in one transaction, so a failure leaves the whole content in
            // place. On a watched table authorize makes this report each row.
            exec(QStringLiteral("DELETE FROM ") + def.name);
            for (const auto &child : def.children)
                exec(QStringLiteral("DELETE FROM ") + child.first);
        }
        exec(QStringLiteral("DELETE FROM _deletions"));
        exec(QStringLiteral("DELETE FROM _bases"));
        exec(QStringLiteral("DELETE FROM drugs"));
        exec(QStringLiteral("DELETE FROM kv"));
        // Held until the commit below, so listeners hear of the wipe once and find the tables
        // already empty.
        touch();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
    // Older page images in the write-ahead log would still hold the deleted bytes.
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void LocalDb::forChunks(const QStringList &ids,
                        const std::function<void(const QStringList &chunk, const QString &placeholders)> &fn,
                        int chunkSize)
{
    // SQLite allows 32,766 bound parameters; stay well below with room for the caller's own.
    const int size = std::clamp(chunkSize, 1, 30000);
    QString marks;
    for (qsizetype start = 0; start < ids.size(); start += size) {
        const QStringList chunk = ids.mid(start, size);
        // The marks are rebuilt only when the length differs: 70 ids in chunks of 30 give 30, 30
        // and 10, so they are made for the first and the third. Full chunks get identical marks,
        // which lets the caller's SQL hit the statement cache in prepare.
        if (marks.isEmpty() || chunk.size() != size)
            marks = placeholders(chunk.size());
        fn(chunk, marks);
    }
}
