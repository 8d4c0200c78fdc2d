// Sync engine: the push of local changes, and what the service's answer to it changes here.
#include "api.h"
#include "db_batch.h"
#include "desk.h"
#include "edition_tables.h"
#include "row_bases.h"
#include "schema.h"
#include "sync_pass.h"
#include "sync_values.h"

#include <QFile>
#include <QFileInfo>

namespace DeskPush {

// Rows per table and push; a full table makes the pass repeat.
constexpr int pushLimit = 400;
// A single attachment larger than this is never sent.
constexpr qint64 maxFileBytes = 20971520;
// Attachment bytes of one push in all; the first file always goes, the rest waits for the next pass.
constexpr qint64 pushFileBudget = 20971520;

// The edition's table whose rows carry a file.
const QString &attachments()
{
    return EditionTables::installed().fileTable;
}

const QList<Renumbering> &renumberings()
{
    return EditionTables::installed().renumberings;
}

} // namespace DeskPush

// A push being built: the rows, lines, deletions and workspace edits that go out, and what
// is needed to mark them sent once the service has them.
struct Desk::Outgoing
{
    QVariantMap tables;
    QVariantMap children;
    // Per table, every sent row's id with the write generation that was read.
    QList<QPair<QString, QList<QPair<QString, qint64>>>> sent;
    QHash<QString, Row> sentRows; // "table/id" -> the row as read, for its base
    QVariantMap files;
    Rows tombstones;
    std::optional<QString> workspaceText; // the workspace edits as stored when read
    bool full = false; // some of what waits stays for the next pass

    bool isEmpty() const { return tables.isEmpty() && tombstones.isEmpty() && !workspaceText; }
};

QVariantMap Desk::_noNulls(const QVariantMap &row)
{
    QVariantMap copy;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (!it.value().isNull())
            copy.insert(it.key(), it.value());
    }
    return copy;
}

QVariantMap Desk::_files(const QVariantMap &tables, QStringList *leftOut)
{
    QVariantMap files;
    qint64 total = 0;
    for (const QVariant &sent : SyncPass::listOf(tables.value(DeskPush::attachments()))) {
        const QString id = s(sent.toMap().value(QStringLiteral("id")));
        const std::optional<QString> path = m_db->get(QStringLiteral("file:") + id);
        if (!path || path->isEmpty())
            continue;
        const QFileInfo info(*path);
        if (!info.isFile() || info.size() > DeskPush::maxFileBytes)
            continue;
        if (!files.isEmpty() && total + info.size() > DeskPush::pushFileBudget) {
            // No room left in this push: the row waits, dirty, for the next pass.
            if (leftOut)
                *leftOut << id;
            continue;
        }
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        total += bytes.size();
        files.insert(id, QString::fromLatin1(bytes.toBase64()));
    }
    return files;
}

QCoro::Task<void> Desk::_push()
{
    LocalDb &db = *m_db;
    Outgoing out;
    _collectDirtyRows(out);
    _holdBackFiles(out);
    _collectChildren(out);
    out.tombstones = db.q(QStringLiteral("SELECT table_name, row_id FROM _deletions"));
    out.workspaceText = db.get(QStringLiteral("workspace_changes"));
    if (out.isEmpty())
        co_return;

    const QVariantMap message = _pushMessage(out);
    if (!api)
        throw ApiError(SyncPass::notLinked());
    _recordSending(out.sent, out.sentRows);
    const QVariantMap answer = co_await api->post(QStringLiteral("push"), message);

    // Workspace edits made while the push was in flight are newer than the ones sent: keep them
    // for the next push (the stored map still holds every key sent, so nothing is lost by resending).
    if (out.workspaceText && db.get(QStringLiteral("workspace_changes")) == out.workspaceText)
        db.put(QStringLiteral("workspace_changes"), std::nullopt);

    _takeRenumbered(answer);
    _logProblems(answer);
    _markSent(out);

    if (out.full)
        m_loop.repeat();
}

void Desk::_collectDirtyRows(Outgoing &out)
{
    LocalDb &db = *m_db;
    for (const TableDef &def : Schema::forKind(db.kind)) {
        const Rows rows
            = db.q(QStringLiteral("SELECT * FROM ") + def.name + QStringLiteral(" WHERE _dirty > 0 LIMIT ")
                   + QString::number(DeskPush::pushLimit));
        if (rows.isEmpty())
            continue;
        out.full = out.full || rows.size() >= DeskPush::pushLimit;
        QVariantList list;
        QList<QPair<QString, qint64>> generations;
        for (const Row &row : rows) {
            QVariantMap sent = _noNulls(row);
            sent.remove(QStringLiteral("_dirty"));
            list << sent;
            const QString id = s(row.value(QStringLiteral("id")));
            generations << qMakePair(id, i(row.value(QStringLiteral("_dirty"))));
            out.sentRows.insert(def.name + QLatin1Char('/') + id, row);
        }
        out.tables.insert(def.name, list);
        out.sent << qMakePair(def.name, generations);
    }
}

void Desk::_holdBackFiles(Outgoing &out)
{
    // Attachments whose files do not fit into this push stay out of it (and dirty).
    if (!out.tables.contains(DeskPush::attachments()))
        return;
    QStringList leftOut;
    out.files = _files(out.tables, &leftOut);
    if (leftOut.isEmpty())
        return;
    const QSet<QString> waiting(leftOut.cbegin(), leftOut.cend());
    QVariantList kept;
    for (const QVariant &row : out.tables.value(DeskPush::attachments()).toList()) {
        if (!waiting.contains(s(row.toMap().value(QStringLiteral("id")))))
            kept << row;
    }
    out.tables.insert(DeskPush::attachments(), kept);
    for (auto &[table, generations] : out.sent) {
        if (table == DeskPush::attachments())
            generations.removeIf([&waiting](const auto &entry) { return waiting.contains(entry.first); });
    }
    out.full = true;
}

void Desk::_collectChildren(Outgoing &out)
{
    // Children of the sent parents, in the definitions' order.
    LocalDb &db = *m_db;
    for (const auto &[table, generations] : std::as_const(out.sent)) {
        const TableDef def = *Schema::table(table);
        if (def.children.isEmpty())
            continue;
        QStringList ids;
        for (const auto &entry : generations)
            ids << entry.first;
        for (const auto &[child, foreignKey] : def.children) {
            QVariantList childRows = out.children.value(child).toList();
            LocalDb::forChunks(ids, [&](const QStringList &chunk, const QString &placeholders) {
                const QVariantList args(chunk.cbegin(), chunk.cend());
                for (const Row &row :
                     db.q(QStringLiteral("SELECT * FROM ") + child + QStringLiteral(" WHERE ") + foreignKey
                              + QStringLiteral(" IN (") + placeholders + QLatin1Char(')'),
                          args))
                    childRows << _noNulls(row);
            });
            out.children.insert(child, childRows);
        }
    }
}

QVariantMap Desk::_pushMessage(const Outgoing &out)
{
    QVariantMap message;
    message.insert(QStringLiteral("tables"), out.tables);
    message.insert(QStringLiteral("children"), out.children);
    QVariantList deletions;
    for (const Row &tombstone : out.tombstones)
        deletions << tombstone;
    message.insert(QStringLiteral("deletions"), deletions);
    if (out.workspaceText)
        message.insert(QStringLiteral("workspace"),
                       m_db->getJson(QStringLiteral("workspace_changes")).value_or(QVariantMap {}));
    if (!out.files.isEmpty())
        message.insert(QStringLiteral("files"), out.files);
    return message;
}

void Desk::_takeRenumbered(const QVariantMap &answer)
{
    LocalDb &db = *m_db;
    for (const QVariant &element : SyncPass::listOf(answer.value(QStringLiteral("renumbered")))) {
        const QVariantMap item = SyncPass::mapOf(element);
        const QString table = s(item.value(QStringLiteral("table")));
        for (const Renumbering &renumbering : DeskPush::renumberings()) {
            if (renumbering.table != table)
                continue;
            const QVariant number = SyncValues::toSql(item.value(QStringLiteral("number")));
            const QString id = s(item.value(QStringLiteral("id")));
            db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + renumbering.column
                        + QStringLiteral(" = ? WHERE id = ?"),
                    { number, id });
            _log(QStringLiteral("renumbered"),
                 renumbering.label + QStringLiteral(" أُعطي الرقم ") + s(number)
                     + QStringLiteral(" لأن رقمه استُخدم على جهاز آخر"),
                 table, id);
        }
    }
}

void Desk::_logProblems(const QVariantMap &answer)
{
    for (const QVariant &element : SyncPass::listOf(answer.value(QStringLiteral("problems")))) {
        const QVariantMap item = SyncPass::mapOf(element);
        const QString table = s(item.value(QStringLiteral("table")));
        if (!SyncPass::isSynced(table))
            continue; // only names of our own tables reach the log
        const QString label = SyncValues::tableLabel(table);
        const QString text = s(item.value(QStringLiteral("reason"))) == QStringLiteral("not_allowed")
            ? QStringLiteral("لم يُقبل سجل من ") + label + QStringLiteral(": ليس من صلاحيات هذا المستخدم")
            : QStringLiteral("لم يقبل الخادم سجلاً من ") + label;
        _log(QStringLiteral("rejected"), text, table, s(item.value(QStringLiteral("id"))));
    }
}

void Desk::_markSent(const Outgoing &out)
{
    // Mark clean what was sent, unless it was written again meanwhile (its generation moved on).
    LocalDb &db = *m_db;
    DbBatch batch(db);
    for (const auto &[table, generations] : out.sent) {
        const QString sql = QStringLiteral("UPDATE ") + table
            + QStringLiteral(" SET _dirty = 0 WHERE id = ? AND _dirty = ?");
        for (const auto &[id, generation] : generations) {
            const bool clean = db.exec(sql, { id, generation }) > 0;
            RowBases::accepted(db, table, id, out.sentRows.value(table + QLatin1Char('/') + id), clean);
        }
    }
    for (const Row &tombstone : out.tombstones)
        db.exec(QStringLiteral("DELETE FROM _deletions WHERE table_name = ? AND row_id = ?"),
                { tombstone.value(QStringLiteral("table_name")), tombstone.value(QStringLiteral("row_id")) });
    batch.commit();
}

void Desk::_recordSending(const QList<QPair<QString, QList<QPair<QString, qint64>>>> &sent,
                          const QHash<QString, Row> &rows)
{
    DbBatch batch(*m_db);
    for (const auto &[table, generations] : sent) {
        for (const auto &entry : generations)
            RowBases::sending(*m_db, table, entry.first, rows.value(table + QLatin1Char('/') + entry.first));
    }
    batch.commit();
}
