// LocalDb: the stamped row writes (see the stamping rules in localdb.h) and the count of
// unsent changes.
#include "local_db_detail.h"
#include "schema.h"
#include "time_text.h"
#include "ulid.h"
#include "value.h"

#include <QVarLengthArray>

namespace {
// Marks the key of an UPDATE, so that it never meets the key of an INSERT in the same statement
// map. The table index sits from bit 32 up and the column set in the low 32 bits: an insert into
// table 3 with columns 0 and 2 has the key (3 << 32) | 5, and the update of those columns has bit
// 63 set as well.
constexpr quint64 updateKey = quint64(1) << 63;
} // namespace

const LocalDbDetail::TableInfo &LocalDbDetail::tableInfo(const QString &table)
{
    // Built once, on the first call, and never changed afterwards, so the returned references stay
    // valid.
    static const QHash<QString, TableInfo> infos = [] {
        QHash<QString, TableInfo> result;
        auto add = [&result](const QString &name, bool child) {
            TableInfo info;
            // The number of tables added so far, so the first gets 0 and the next 1. It keeps the
            // statement keys of different tables apart.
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
    const auto found = infos.constFind(table);
    // Table names are pasted into SQL by the callers, so an unknown one must stop here.
    if (found == infos.cend())
        throw DbError("unknown table: " + table.toStdString());
    return *found;
}

// Tx: the store's statements inside a transaction.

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

QString Tx::insert(const QString &table, const QVariantMap &values) const
{
    // Calls insertRow() and not insert(), so no touch() follows the single row; update() below
    // does the same.
    return m_db.insertRow(table, values);
}

void Tx::update(const QString &table, const QString &id, const QVariantMap &values) const
{
    m_db.updateRow(table, id, values);
}

// Writes a whole row and returns its id, which is the caller's or, if that is missing or empty, a
// new one. The values are laid out by column position, the stamps are put over them, and the set
// of filled columns then selects the statement to bind.
QString LocalDb::insertRow(const QString &table, const QVariantMap &values)
{
    const LocalDbDetail::TableInfo &info = LocalDbDetail::tableInfo(table);
    const QString given = s(values.value(LocalDbDetail::idColumn));
    const QString id = given.isEmpty() ? Ulid::next() : given;

    // The row by column position; unknown keys are dropped here.
    QVarLengthArray<QVariant, 32> cells(info.columns.size());
    // Bit k says that column k has a value to write; columns 0 and 2 give 5. A null given by the
    // caller sets its bit too, unlike a column left out.
    quint32 present = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int position = info.position.value(it.key(), -1);
        if (position < 0)
            continue;
        cells[position] = it.value();
        present |= 1u << position;
    }
    auto set = [&](const QString &column, const QVariant &value) {
        const int position = info.position.value(column, -1);
        if (position < 0)
            return;
        cells[position] = value;
        present |= 1u << position;
    };
    set(LocalDbDetail::idColumn, id);
    // A child row gets nothing but its id. For other rows the workspace and the update time
    // replace whatever the caller passed, while a non-empty created_at is kept.
    if (!info.child) {
        const QString now = nowUtc();
        set(LocalDbDetail::workspaceColumn, workspaceId);
        if (s(values.value(LocalDbDetail::createdColumn)).isEmpty())
            set(LocalDbDetail::createdColumn, now);
        set(LocalDbDetail::updatedColumn, now);
    }

    // The key must cover everything the SQL text depends on, here the table and the column set,
    // because a statement is reused for each later write with the same key. The values themselves
    // are only bound.
    sqlite3_stmt *stmt = prepareWrite((info.index << 32) | present, [&] {
        QStringList names;
        QStringList updates;
        for (int k = 0; k < info.columns.size(); ++k) {
            const QString &column = info.columns.at(k);
            const bool has = present & (1u << k);
            if (has)
                names << column;
            // Columns left out are set to NULL on a conflict, so nothing of the old row shows
            // through. Stamps aside, columns id, a, b with only id and a given yield "a =
            // excluded.a, b = NULL".
            if (column != LocalDbDetail::idColumn)
                updates << column
                        + (has ? QStringLiteral(" = excluded.") + column : QStringLiteral(" = NULL"));
        }
        // Child tables have no _dirty column, so a plain replace is enough.
        if (info.child)
            return QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (")
                + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                + LocalDbDetail::placeholders(names.size()) + QLatin1Char(')');
        // A row with the same id is replaced whole; its write generation goes up by one.
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(", _dirty) VALUES (")
            + LocalDbDetail::placeholders(names.size())
            + QStringLiteral(", 1) ON CONFLICT(id) DO UPDATE SET ") + updates.join(QStringLiteral(", "))
            + QStringLiteral(", _dirty = _dirty + 1");
    });

    const LocalDbDetail::StatementUse use(stmt);
    int slot = 0;
    // Walks the columns in the same ascending order as the name list above, so slots and names
    // agree: for the set 5, column 0 goes to slot 1 and column 2 to slot 2.
    for (int k = 0; k < info.columns.size(); ++k) {
        if (present & (1u << k))
            bindAt(stmt, ++slot, cells[k]);
    }
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(QStringLiteral("insert into %1 failed").arg(table));
    return id;
}

// Changes only the columns named in values, plus the stamps. An id that matches no row is not an
// error; the statement then changes nothing.
void LocalDb::updateRow(const QString &table, const QString &id, const QVariantMap &values)
{
    const LocalDbDetail::TableInfo &info = LocalDbDetail::tableInfo(table);
    QVarLengthArray<QVariant, 32> cells(info.columns.size());
    quint32 present = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int position = info.position.value(it.key(), -1);
        if (position < 0 || it.key() == LocalDbDetail::idColumn)
            continue; // the row key never changes
        cells[position] = it.value();
        present |= 1u << position;
    }
    if (!info.child) {
        // Counts on updated_at being a column of every table that is not a child, since a failed
        // lookup would yield position 0. The stamp overrides a value from the caller.
        const int position = info.position.value(LocalDbDetail::updatedColumn);
        cells[position] = nowUtc();
        present |= 1u << position;
    }
    // Without this return the UPDATE would have an empty SET list, which is not valid SQL.
    if (present == 0)
        return; // a child row with nothing of its own to set

    sqlite3_stmt *stmt = prepareWrite(updateKey | (info.index << 32) | present, [&] {
        QStringList sets;
        for (int k = 0; k < info.columns.size(); ++k) {
            if (present & (1u << k))
                sets << info.columns.at(k) + QStringLiteral(" = ?");
        }
        // Each update raises the generation, which is how markClean() notices an edit made in the
        // meantime.
        if (!info.child)
            sets << QStringLiteral("_dirty = _dirty + 1");
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE id = ?");
    });

    const LocalDbDetail::StatementUse use(stmt);
    int slot = 0;
    for (int k = 0; k < info.columns.size(); ++k) {
        if (present & (1u << k))
            bindAt(stmt, ++slot, cells[k]);
    }
    // The id belongs to the WHERE clause and so takes the slot after the last column.
    bindAt(stmt, ++slot, id);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(QStringLiteral("update of %1 failed").arg(table));
}

QString LocalDb::insert(const QString &table, const QVariantMap &values, const Tx *tx)
{
    const QString id = insertRow(table, values);
    // Without a transaction touch() follows the write directly, and a failed write throws before
    // reaching it. With one it is left out here.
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

// Tables with deleted_at keep the row and only mark it, through update(), so the deletion counts
// as a changed row. In other tables the row goes, and its table and id are noted in _deletions
// instead.
void LocalDb::remove(const QString &table, const QString &id)
{
    const LocalDbDetail::TableInfo &info = LocalDbDetail::tableInfo(table);
    if (info.hasDeletedAt) {
        update(table, id, { { LocalDbDetail::deletedColumn, nowUtc() } });
        return;
    }
    // Both statements succeed or neither does; otherwise a row could vanish without a note of its
    // deletion.
    begin();
    try {
        exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), { id });
        // OR IGNORE lets an id that is already noted pass without an error.
        exec(QStringLiteral("INSERT OR IGNORE INTO _deletions (table_name, row_id) VALUES (?, ?)"),
             { table, id });
        touch();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

// Clears the mark only if the row is still at the given generation. If generation 3 was read and
// an edit then raised it to 4, nothing matches, the result is false and the row stays pending.
bool LocalDb::markClean(const QString &table, const QString &id, qint64 generation)
{
    if (LocalDbDetail::tableInfo(table).child)
        throw DbError("child rows carry no write generation: " + table.toStdString());
    return exec(QStringLiteral("UPDATE ") + table
                    + QStringLiteral(" SET _dirty = 0 WHERE id = ? AND _dirty = ?"),
                { id, generation })
        > 0;
}

// Adds up the changed rows of every parent table and the noted deletions in one statement, whose
// text is built once. Child tables have no _dirty and add nothing.
qint64 LocalDb::pending()
{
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
