// Sync engine: the pull of the service's changes, the first page's context and the apply of
// each page's rows under the rule that local unsent changes win.
#include "api.h"
#include "db_batch.h"
#include "desk.h"
#include "first_download.h"
#include "money.h"
#include "row_bases.h"
#include "schema.h"
#include "sync_pass.h"
#include "sync_values.h"
#include "turn_trace.h"

#include <algorithm>
#include <array>

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace DeskPull {

// The longest cursor the service may give; it travels in the address of every pull.
constexpr qsizetype maxCursorLength = 1024;

// Drugs written per transaction before the event loop gets a turn.
constexpr qsizetype drugSlice = 1000;
// Pulled rows of one table applied per transaction before the event loop gets a turn: at
// most applySlice, fewer when they take longer than sliceBudgetNs on this computer (a large
// table's indexes, a busy processor), never fewer than minSlice.
constexpr qsizetype applySlice = 250;
constexpr qsizetype firstSlice = 100;
constexpr qsizetype minSlice = 25;
constexpr qint64 sliceBudgetNs = 5'000'000;

// The size of the next slice, from how long the rows of the last ones took. A row's cost
// varies from slice to slice (which pages of the indexes it lands on, what else the computer
// does), so the estimate follows a slower slice at once and a quicker one only halfway.
class SliceSize
{
public:
    qsizetype next() const { return m_next; }
    void took(qsizetype rows, qint64 ns)
    {
        if (rows <= 0)
            return;
        const qint64 perRow = std::max<qint64>(1, ns / rows);
        m_perRowNs = m_perRowNs == 0 ? perRow : std::max(perRow, (m_perRowNs + perRow) / 2);
        m_next = std::clamp<qsizetype>(qsizetype(sliceBudgetNs / m_perRowNs), minSlice, applySlice);
    }

private:
    qsizetype m_next = firstSlice;
    qint64 m_perRowNs = 0;
};

// Columns that every synced row has from its first write on (the id and the stamps of the
// store), so every sound row of the service carries them.
const QSet<QString> &alwaysSent()
{
    static const QSet<QString> columns { QStringLiteral("id"), QStringLiteral("workspace_id"),
                                         QStringLiteral("created_at"), QStringLiteral("updated_at") };
    return columns;
}

QString idOf(const QVariant &row)
{
    return s(row.toMap().value(QStringLiteral("id")));
}

// The page's child rows that belong to the parents of one slice of the page; children whose
// parent is not on the page at all go with the last slice.
QVariantMap childrenOf(const TableDef &def, const QVariantList &slice, const QVariantList &page,
                       const QVariantMap &children, bool last)
{
    QSet<QString> mine;
    for (const QVariant &row : slice)
        mine.insert(idOf(row));
    QSet<QString> onPage;
    if (last) {
        for (const QVariant &row : page)
            onPage.insert(idOf(row));
    }
    QVariantMap result;
    for (const auto &[child, foreignKey] : def.children) {
        QVariantList kept;
        for (const QVariant &value : SyncPass::listOf(children.value(child))) {
            const QString parent = s(value.toMap().value(foreignKey));
            if (mine.contains(parent) || (last && !onPage.contains(parent)))
                kept << value;
        }
        result.insert(child, kept);
    }
    return result;
}

// A page of changes as the service writes one: its rows by table, and its lines (when it has
// any) by child table. Anything else is a 200 that carries no page at all.
bool isSoundPage(const QVariantMap &page)
{
    const QVariant children = page.value(QStringLiteral("children"));
    return SyncValues::isMap(page.value(QStringLiteral("rows")))
        && (!children.isValid() || children.isNull() || SyncValues::isMap(children));
}

QVariantList valuesOf(const QVariantMap &row, const QStringList &columns)
{
    QVariantList values;
    values.reserve(columns.size());
    for (const QString &column : columns)
        values << SyncValues::toSql(row.value(column));
    return values;
}

// Hands the last reference to a large value to a worker thread, which frees it there.
template<typename T> void freeOffLoop(T value)
{
    const QFuture<void> freeing = QtConcurrent::run([doomed = std::move(value)] { Q_UNUSED(doomed) });
    Q_UNUSED(freeing)
}

} // namespace DeskPull

QCoro::Task<void> Desk::_pull(bool progress, PageCheck check)
{
    LocalDb &db = *m_db;
    if (progress && FirstDownload::isEmptyStore(db)) {
        QCoro::Task<void> downloading = _firstDownload(check);
        co_await std::move(downloading);
        co_return;
    }
    const std::optional<QString> since = db.get(QStringLiteral("cursor"));
    const QList<TableDef> &defs = Schema::forKind(db.kind);
    std::optional<QVariantMap> resume;
    int pages = 0;
    QString cursor;

    // The next page is asked for as soon as the current one names it, so that the service
    // prepares it while the current one is applied.
    auto fetch = [this, &since](const std::optional<QVariantMap> &from) {
        if (!api)
            throw ApiError(SyncPass::notLinked());
        return api->get(QStringLiteral("changes"), SyncPass::changesQuery(since, from));
    };
    QCoro::Task<QVariantMap> fetching = fetch(resume);
    SyncPass::NextPages further(pullPageLimit);
    const QPointer<Desk> self(this);
    DeskPull::SliceSize sliceSize;

    do {
        QVariantMap page = co_await std::move(fetching);
        TurnTrace::mark("a page taken up by the pull");
        const bool first = !resume;
        if (check == PageCheck::strict && !DeskPull::isSoundPage(page))
            throw ApiError(SyncPass::invalidAnswer());
        resume = further.follow(page.value(QStringLiteral("next")));
        if (resume) {
            TurnTrace::mark("the next page asked for");
            fetching = fetch(resume);
        }

        QVariantMap rows = SyncPass::mapOf(page.value(QStringLiteral("rows")));
        QVariantMap children = SyncPass::mapOf(page.value(QStringLiteral("children")));
        if (first) {
            cursor = _cursorOf(page);
            co_await _context(std::move(page));
            SyncPass::stillOpen(self);
        }
        for (const TableDef &def : defs) {
            const QVariantList list = SyncPass::listOf(rows.value(def.name));
            // A large page is applied in slices, each in a turn of the event loop of its own, so
            // that the screen never waits long; each slice reads its own dirty set in its
            // transaction. Not even the page's arrival shares a slice's turn, nor the end of the
            // page before (a page that came meanwhile is taken up without the loop turning).
            for (qsizetype start = 0; start < list.size();) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                SyncPass::stillOpen(self);
                TurnTrace::mark("a slice of rows applied");
                const qsizetype count = std::min(sliceSize.next(), SyncPass::pullSliceCap);
                const QVariantList slice = list.mid(start, count);
                const bool whole = start == 0 && count >= list.size();
                const bool last = start + count >= list.size();
                QElapsedTimer took;
                took.start();
                _apply(def, slice, whole ? children : DeskPull::childrenOf(def, slice, list, children, last));
                sliceSize.took(slice.size(), took.nsecsElapsed());
                start += count;
            }
        }

        if (progress)
            _showProgress(++pages, resume);
        // Freeing a page's hundreds of maps would cost the loop milliseconds more.
        TurnTrace::mark("a page handed to a worker to be freed");
        DeskPull::freeOffLoop(std::array { std::move(page), std::move(rows), std::move(children) });
    } while (resume);

    TurnTrace::mark("the cursor stored");
    if (!cursor.isEmpty())
        db.put(QStringLiteral("cursor"), cursor);
    db.touch(LocalDb::ChangeSource::Pull);
}

void Desk::_showProgress(int pages, const std::optional<QVariantMap> &resume)
{
    const QList<TableDef> &defs = Schema::forKind(m_db->kind);
    const int count = defs.size();
    QString label = QStringLiteral("آخر البيانات");
    int position = count;
    if (resume) {
        const QString table = s(resume->value(QStringLiteral("table")));
        position = 0;
        for (int index = 0; index < count; ++index) {
            if (defs.at(index).name == table) {
                position = index;
                break;
            }
        }
        label = SyncValues::tableLabel(table);
    }
    const double floor = 0.05 * std::min(pages, 10);
    progress = std::min(1.0, std::max(floor, double(position) / count));
    progressLabel = label;
    notify();
}

void Desk::_contextState(const QVariantMap &page)
{
    LocalDb &db = *m_db;

    const QVariant workspaceValue = page.value(QStringLiteral("workspace"));
    if (SyncValues::isMap(workspaceValue))
        workspace = workspaceValue.toMap();
    db.putJson(QStringLiteral("workspace"), workspace);
    db.workspaceId = i(workspace.value(QStringLiteral("id")));

    const QVariant accountValue = page.value(QStringLiteral("account"));
    if (SyncValues::isMap(accountValue)) {
        account = accountValue.toMap();
        db.putJson(QStringLiteral("account"), account);
    }

    Money::currency = currency();

    // Members and rates change only when the page carries them: a page without them (a 200
    // answer that is no JSON object among them) must not turn the owner into reception.
    if (SyncValues::isList(page.value(QStringLiteral("members")))) {
        members.clear();
        for (const QVariant &member : SyncPass::listOf(page.value(QStringLiteral("members"))))
            members << SyncPass::mapOf(member);
        db.putJson(QStringLiteral("members"), { { QStringLiteral("list"), members } });
    }

    if (user && stage == Stage::ready && !members.isEmpty()) {
        const QString me = s(user->value(QStringLiteral("id")));
        std::optional<QVariantMap> found;
        for (const QVariant &member : std::as_const(members)) {
            if (s(member.toMap().value(QStringLiteral("id"))) == me) {
                found = member.toMap();
                break;
            }
        }
        // A member without "is_active" counts as active; only an explicit false stops the member.
        const bool inactive = found && found->contains(QStringLiteral("is_active"))
            && !found->value(QStringLiteral("is_active")).isNull()
            && !b(found->value(QStringLiteral("is_active")));
        if (!found || inactive) {
            const QString email = s(user->value(QStringLiteral("email"))).trimmed().toLower();
            db.put(QStringLiteral("pw:") + email, std::nullopt);
            const QString name = s(workspace.value(QStringLiteral("name")));
            lockMessage = QStringLiteral("أُوقف دخولك إلى ")
                + (name.isEmpty() ? QStringLiteral("العيادة") : name)
                + QStringLiteral(". راجع الطبيب المسؤول.");
            lock();
        }
    }

    const QVariant rates = page.value(QStringLiteral("rates"));
    if (SyncValues::isList(rates))
        db.putJson(QStringLiteral("rates"), { { QStringLiteral("list"), rates.toList() } });
}

QCoro::Task<void> Desk::_context(QVariantMap page)
{
    LocalDb &db = *m_db;
    _contextState(page);

    // The catalogue is written in slices, each its own transaction, with the event loop turning
    // in between: a catalogue of tens of thousands of drugs would otherwise freeze the screen.
    // Rewriting a drug is idempotent, so a pull that fails halfway loses nothing.
    // The service's list (tens of thousands of maps) is freed on a worker thread afterwards.
    QVariant drugList = page.take(QStringLiteral("drugs"));
    {
        const QVariantList drugs = SyncPass::listOf(drugList);
        const QString drugSql = SyncPass::replaceSql(QStringLiteral("drugs"), SyncValues::drugColumns());
        const QPointer<Desk> self(this);
        for (qsizetype start = 0; start < drugs.size(); start += DeskPull::drugSlice) {
            if (start > 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                SyncPass::stillOpen(self);
            }
            DbBatch batch(db);
            for (qsizetype k = start; k < std::min(start + DeskPull::drugSlice, drugs.size()); ++k)
                db.exec(drugSql, SyncValues::drugRow(SyncPass::mapOf(drugs.at(k))));
            batch.commit();
        }
    }
    DeskPull::freeOffLoop(std::exchange(drugList, {}));

    for (const QVariant &element : SyncPass::listOf(page.value(QStringLiteral("deletions")))) {
        const QVariantMap deletion = SyncPass::mapOf(element);
        const QString table = s(deletion.value(QStringLiteral("table_name")));
        if (!SyncPass::isSynced(table))
            continue;
        db.exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ? AND _dirty = 0"),
                { s(deletion.value(QStringLiteral("row_id"))) });
    }
}

void Desk::_apply(const TableDef &table, const QVariantList &rows, const QVariantMap &children)
{
    LocalDb &db = *m_db;
    DbBatch batch(db);

    QStringList ids;
    QList<QVariantMap> pulled;
    ids.reserve(rows.size());
    pulled.reserve(rows.size());
    for (const QVariant &value : rows) {
        QVariantMap row = SyncPass::mapOf(value);
        const QString id = s(row.value(QStringLiteral("id")));
        if (id.isEmpty())
            continue; // a row without an id cannot be keyed; nothing sensible can be written for it
        row.insert(QStringLiteral("id"), id);
        ids << id;
        pulled << row;
    }

    TurnTrace::mark("apply: the watched columns read");
    // The watched columns' values here, read before the pulled rows land.
    const QList<QPair<PullWatch, QList<PulledChange>>> watched = _watchedChanges(table, pulled);

    TurnTrace::mark("apply: the dirty set read");
    QSet<QString> dirty;
    LocalDb::forChunks(ids, [&](const QStringList &chunk, const QString &placeholders) {
        const QVariantList args(chunk.cbegin(), chunk.cend());
        for (const Row &row :
             db.q(QStringLiteral("SELECT id FROM ") + table.name
                      + QStringLiteral(" WHERE _dirty > 0 AND id IN (") + placeholders + QLatin1Char(')'),
                  args))
            dirty.insert(s(row.value(QStringLiteral("id"))));
    });

    // Every clean row is replaced whole: a column the service did not send becomes empty.
    const QString replace
        = SyncPass::replaceSql(table.name, table.columns, QStringLiteral("_dirty"), QStringLiteral("0"));
    TurnTrace::mark("apply: the rows written");
    QStringList cleanIds;
    QStringList dirtyIds;
    for (const QVariantMap &row : std::as_const(pulled)) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (!dirty.contains(id)) {
            db.exec(replace, DeskPull::valuesOf(row, table.columns));
            cleanIds << id;
            continue;
        }
        dirtyIds << id;
    }
    // A row with unsent local changes keeps them and takes, column by column, what only the
    // service changed, and what the service decides. A row made here that has never gone out
    // takes nothing until it has: the service cannot have a version of it yet.
    if (!dirtyIds.isEmpty()) {
        const QHash<QString, QVariantMap> bases = RowBases::load(db, table.name, dirtyIds);
        const QSet<QString> neverSent = RowBases::neverSent(db, table.name, dirtyIds);
        for (const QVariantMap &row : std::as_const(pulled)) {
            const QString id = row.value(QStringLiteral("id")).toString();
            if (!dirty.contains(id) || neverSent.contains(id))
                continue;
            const auto base = bases.constFind(id);
            _mergeDirty(table, row, base == bases.cend() ? std::nullopt : std::optional<QVariantMap>(*base));
        }
    }

    TurnTrace::mark("apply: the lines written");
    for (const auto &[child, foreignKey] : table.children) {
        LocalDb::forChunks(cleanIds, [&](const QStringList &chunk, const QString &placeholders) {
            db.exec(QStringLiteral("DELETE FROM ") + child + QStringLiteral(" WHERE ") + foreignKey
                        + QStringLiteral(" IN (") + placeholders + QLatin1Char(')'),
                    QVariantList(chunk.cbegin(), chunk.cend()));
        });
        const QStringList columns = Schema::columnsOf(child);
        const QString replaceChild = SyncPass::replaceSql(child, columns);
        const QVariantList lines = SyncPass::listOf(children.value(child));
        const QSet<QString> refused = _linesToRefuse(table.name, child, foreignKey, lines);
        for (const QVariant &value : lines) {
            const QVariantMap row = SyncPass::mapOf(value);
            const QString id = s(row.value(QStringLiteral("id")));
            if (id.isEmpty() || refused.contains(id))
                continue;
            QVariantMap keyed = row;
            keyed.insert(QStringLiteral("id"), id);
            db.exec(replaceChild, DeskPull::valuesOf(keyed, columns));
        }
    }

    TurnTrace::mark("apply: the watchers told");
    for (const auto &[watch, changes] : watched)
        watch.changed(changes);

    batch.commit();
}

QList<QPair<Desk::PullWatch, QList<Desk::PulledChange>>>
Desk::_watchedChanges(const TableDef &table, const QList<QVariantMap> &pulled)
{
    QList<QPair<PullWatch, QList<PulledChange>>> result;
    for (const PullWatch &watch : std::as_const(pullWatches)) {
        if (watch.table != table.name || !table.hasColumn(watch.column) || !watch.changed)
            continue;
        QStringList ids;
        for (const QVariantMap &row : pulled)
            ids << row.value(QStringLiteral("id")).toString();
        QHash<QString, QVariant> local;
        LocalDb::forChunks(ids, [&](const QStringList &chunk, const QString &placeholders) {
            for (const Row &row : m_db->q(
                     QStringLiteral("SELECT id, ") + watch.column + QStringLiteral(" AS value FROM ")
                         + table.name + QStringLiteral(" WHERE id IN (") + placeholders + QLatin1Char(')'),
                     QVariantList(chunk.cbegin(), chunk.cend())))
                local.insert(s(row.value(QStringLiteral("id"))), row.value(QStringLiteral("value")));
        });
        QList<PulledChange> changes;
        for (const QVariantMap &row : pulled) {
            const QString id = row.value(QStringLiteral("id")).toString();
            const auto here = local.constFind(id);
            if (here == local.cend())
                continue; // new to this computer: nothing of its own to differ from
            // A column the service left out of the row is empty on the service.
            const QVariant theirs = SyncValues::toSql(row.value(watch.column));
            if (!RowBases::sameValue(*here, theirs))
                changes << PulledChange { id, *here, theirs };
        }
        if (!changes.isEmpty())
            result << qMakePair(watch, changes);
    }
    return result;
}

void Desk::_mergeDirty(const TableDef &table, const QVariantMap &pulled,
                       const std::optional<QVariantMap> &base)
{
    LocalDb &db = *m_db;
    const QString id = s(pulled.value(QStringLiteral("id")));
    const std::optional<Row> local = db.find(table.name, id);
    if (!local)
        return;
    // A push leaves empty columns out, so a column missing from the service's row was emptied
    // there. Server-owned columns and the columns every row carries from its first write on are
    // the exception: the service always sends those, and a row without them says nothing.
    QVariantMap service;
    for (const QString &column : table.columns) {
        if (pulled.contains(column))
            service.insert(column, SyncValues::toSql(pulled.value(column)));
        else if (!table.serverOwned.contains(column) && !DeskPull::alwaysSent().contains(column))
            service.insert(column, QVariant());
    }
    const QVariantMap writes = RowBases::merge(table, *local, base, service);
    if (!writes.isEmpty()) {
        QStringList sets;
        QVariantList args;
        for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
            sets << it.key() + QStringLiteral(" = ?");
            args << it.value();
        }
        args << id;
        db.exec(QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET ")
                    + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = ?"),
                args);
    }
    RowBases::rebase(db, table.name, id, base, service);
}

QSet<QString> Desk::_linesToRefuse(const QString &parentTable, const QString &child,
                                   const QString &foreignKey, const QVariantList &lines)
{
    // The lines of a parent with unsent changes are this computer's: a pulled line may neither
    // join such a parent nor take away one of its lines by reusing its id. A line whose parent
    // this computer does not know has nowhere to go.
    LocalDb &db = *m_db;
    QStringList lineIds;
    QSet<QString> parents;
    for (const QVariant &value : lines) {
        const QVariantMap line = SyncPass::mapOf(value);
        lineIds << s(line.value(QStringLiteral("id")));
        parents.insert(s(line.value(foreignKey)));
    }
    QHash<QString, QString> holder; // line id -> the parent it belongs to here
    LocalDb::forChunks(lineIds, [&](const QStringList &chunk, const QString &placeholders) {
        for (const Row &row :
             db.q(QStringLiteral("SELECT id, ") + foreignKey + QStringLiteral(" AS parent FROM ") + child
                      + QStringLiteral(" WHERE id IN (") + placeholders + QLatin1Char(')'),
                  QVariantList(chunk.cbegin(), chunk.cend()))) {
            const QString parent = s(row.value(QStringLiteral("parent")));
            holder.insert(s(row.value(QStringLiteral("id"))), parent);
            parents.insert(parent);
        }
    });
    QHash<QString, bool> unsent; // parent id -> has unsent changes; absent when unknown here
    const QStringList parentIds(parents.cbegin(), parents.cend());
    LocalDb::forChunks(parentIds, [&](const QStringList &chunk, const QString &placeholders) {
        for (const Row &row : db.q(QStringLiteral("SELECT id, _dirty FROM ") + parentTable
                                       + QStringLiteral(" WHERE id IN (") + placeholders + QLatin1Char(')'),
                                   QVariantList(chunk.cbegin(), chunk.cend())))
            unsent.insert(s(row.value(QStringLiteral("id"))), i(row.value(QStringLiteral("_dirty"))) > 0);
    });

    QSet<QString> refused;
    for (const QVariant &value : lines) {
        const QVariantMap line = SyncPass::mapOf(value);
        const QString id = s(line.value(QStringLiteral("id")));
        const QString parent = s(line.value(foreignKey));
        const auto current = holder.constFind(id);
        const bool takesAway
            = current != holder.cend() && *current != parent && unsent.value(*current, false);
        if (!unsent.contains(parent) || unsent.value(parent) || takesAway)
            refused.insert(id);
    }
    return refused;
}

QString Desk::_cursorOf(const QVariantMap &page)
{
    const QVariant cursor = page.value(QStringLiteral("cursor"));
    if (!cursor.isValid() || cursor.isNull())
        return {};
    // The cursor goes back in the address of every later pull: one that is not a short text
    // would make every pull fail until the computer is linked again.
    if (cursor.typeId() != QMetaType::QString || cursor.toString().size() > DeskPull::maxCursorLength)
        throw ApiError(SyncPass::invalidAnswer());
    return cursor.toString();
}
