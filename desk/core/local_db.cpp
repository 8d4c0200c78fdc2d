// LocalDb: opening the file and migrating its tables, additively, on every open.
#include "digits.h"
#include "edition_tables.h"
#include "local_db_detail.h"
#include "schema.h"
#include "value.h"
#include "wal_checkpointer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

const QString fileName = QStringLiteral("halvora-clinic.db");

// Log pages after which a commit asks for a checkpoint (SQLite's own default).
constexpr int checkpointAfterPages = 1000;

// drug_skeleton(text): the phonetic skeleton of a drug name; "" for NULL.
void drugSkeleton(sqlite3_context *context, int, sqlite3_value **args)
{
    const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(args[0]));
    const QString skeleton = text
        ? DrugSearch::skeleton(QString::fromUtf16(text, sqlite3_value_bytes16(args[0]) / 2))
        : QString();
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
    if (digits.isEmpty())
        sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    else
        sqlite3_result_text16(context, digits.utf16(), int(digits.size() * 2), SQLITE_TRANSIENT);
}

// Makes the trigger name with the statement sql, unless the store already has that very
// trigger: an unchanged schema is not written again at every open.
void keepTrigger(LocalDb &db, const QHash<QString, QString> &present, const QString &name, const QString &sql)
{
    if (present.value(name) == sql)
        return;
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
    db.exec(sql);
}

// The base of each row as it was before its first unsent change (RowBases): the table, and on
// every synced table the triggers that record it, checked on every open so that they list
// every column.
void migrateBases(LocalDb &db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _bases (table_name TEXT, row_id TEXT, base TEXT, "
                           "PRIMARY KEY (table_name, row_id))"));
    QHash<QString, QString> present;
    for (const Row &row : db.q(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")))
        present.insert(s(row.value(QStringLiteral("name"))), s(row.value(QStringLiteral("sql"))));
    for (const TableDef &def : Schema::forKind(db.kind)) {
        QStringList pairs;
        for (const QString &column : def.columns)
            pairs << QLatin1Char('\'') + column + QStringLiteral("', OLD.") + column;
        const QString edit = def.name + QStringLiteral("_base_edit");
        const QString added = def.name + QStringLiteral("_base_new");
        keepTrigger(db, present, edit,
                    QStringLiteral("CREATE TRIGGER ") + edit + QStringLiteral(" BEFORE UPDATE OF _dirty ON ")
                        + def.name
                        + QStringLiteral(" WHEN OLD._dirty = 0 AND NEW._dirty > 0 BEGIN "
                                         "INSERT OR REPLACE INTO _bases (table_name, row_id, base) VALUES ('")
                        + def.name + QStringLiteral("', OLD.id, json_object(")
                        + pairs.join(QStringLiteral(", ")) + QStringLiteral(")); END"));
        keepTrigger(db, present, added,
                    QStringLiteral("CREATE TRIGGER ") + added + QStringLiteral(" AFTER INSERT ON ") + def.name
                        + QStringLiteral(" WHEN NEW._dirty > 0 BEGIN "
                                         "INSERT OR REPLACE INTO _bases (table_name, row_id, base) VALUES ('")
                        + def.name + QStringLiteral("', NEW.id, NULL); END"));
    }
}

} // namespace

std::unique_ptr<LocalDb> LocalDb::open(const QString &path)
{
    const QString target = path.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + fileName
        : path;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throw DbError("cannot create the folder " + folder.toStdString());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!QFileInfo::exists(target)) {
        // Created here, readable by its owner only, before SQLite opens it; SQLite gives
        // its journal files the same permissions.
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw DbError("cannot create the database file " + target.toStdString());
    }

    // The connection is used on the event loop alone (workers open their own), so SQLite need
    // not take its lock around every call; reading a column of a row is such a call.
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(target.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        throw DbError("cannot open " + target.toStdString() + ": " + message);
    }
    auto db = std::make_unique<LocalDb>(OpenKey(), handle, QFileInfo(target).absoluteFilePath());
    if (sqlite3_create_function_v2(handle, "drug_skeleton", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                   &drugSkeleton, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        db->fail(QStringLiteral("cannot register drug_skeleton"));
    if (sqlite3_create_function_v2(handle, "digits_only", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                   &digitsOnlyOf, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        db->fail(QStringLiteral("cannot register digits_only"));
    sqlite3_update_hook(handle, &LocalDb::rowWritten, db.get());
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
    db->m_checkpointer = std::make_unique<WalCheckpointer>(db->path);
    sqlite3_wal_hook(handle, &LocalDb::walCommitted, db.get());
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
    m_statements.clear();
    for (sqlite3_stmt *stmt : std::as_const(m_writeStatements))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(m_db);
}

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
        _addMissing(QStringLiteral("drugs"), { { QStringLiteral("skey"), QStringLiteral("TEXT") } });

        auto definitions = [](const QStringList &columns) {
            QStringList parts;
            for (const QString &column : columns)
                parts << (column == LocalDbDetail::idColumn
                              ? QStringLiteral("id TEXT PRIMARY KEY")
                              : column + QLatin1Char(' ') + Schema::sqlType(column));
            return parts.join(QStringLiteral(", "));
        };
        auto typed = [](const QStringList &columns) {
            QList<QPair<QString, QString>> result;
            for (const QString &column : columns)
                result.append(
                    { column,
                      column == LocalDbDetail::idColumn ? QStringLiteral("TEXT") : Schema::sqlType(column) });
            return result;
        };

        for (const TableDef &def : Schema::forKind(kind)) {
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + def.name + QStringLiteral(" (")
                 + definitions(def.columns) + QStringLiteral(", _dirty INTEGER NOT NULL DEFAULT 0)"));
            _addMissing(def.name, typed(def.columns));
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + def.name + QStringLiteral("_dirty ON ")
                 + def.name + QStringLiteral(" (_dirty)"));
            for (const auto &[child, foreignKey] : def.children) {
                const QStringList columns = Schema::columnsOf(child);
                exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + child + QStringLiteral(" (")
                     + definitions(columns) + QLatin1Char(')'));
                _addMissing(child, typed(columns));
                exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + child + QStringLiteral("_fk ON ") + child
                     + QStringLiteral(" (") + foreignKey + QLatin1Char(')'));
            }
        }
        migrateBases(*this);
        commit();
    } catch (...) {
        rollback();
        throw;
    }

    const EditionTables &edition = EditionTables::installed();
    for (const auto &backfill : edition.backfills)
        backfill(*this);
    for (const QString &target : edition.indexes) {
        QString name = target;
        for (QChar &c : name) {
            if (!((c >= u'a' && c <= u'z') || c == u'_'))
                c = u'_';
        }
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_") + name + QStringLiteral(" ON ") + target);
    }
}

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
