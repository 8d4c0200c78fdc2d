/*
 * Fills an empty store with the pages of a first download, away from the caller's thread.
 * FirstDownload posts each answer to a decoder thread, which parses it and puts the page in a
 * locked queue, and posts writes to a second thread, which takes the oldest page and inserts it
 * over its own SQLite connection. One transaction spans the writes, from the first page until
 * finish keeps or drops it. Each posted call returns a ticket, whose outcome comes back as a
 * queued signal and is fetched with result. A page must be decoded before its write runs.
 */
#include "first_download.h"

#include "api.h"
#include "local_db.h"
#include "schema.h"
#include "shared_run.h"
#include "sqlite_bind.h"
#include "sync_values.h"
#include "value.h"

#include <limits>
#include <sqlite3.h>

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace FirstDownloadDetail {

// Every table a first download fills, synced tables and their line tables, and the tombstones
// that must be absent for it.
QStringList clinicTables()
{
    QStringList names;
    for (const TableDef &def : Schema::forKind()) {
        names << def.name;
        for (const auto &child : def.children)
            names << child.first;
    }
    return names;
}

// "INSERT OR REPLACE INTO t (c1, ...[, _dirty]) VALUES (?, ...[, 0])"
QString replaceStatement(const QString &table, const QStringList &columns, bool clean)
{
    // The names go in unquoted, so they must come from the schema, not from a page. _dirty is a
    // literal 0 and takes no slot: the slots are 1 to columns.size().
    QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + (clean ? QStringLiteral(", _dirty") : QString())
        + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
        + (clean ? QStringLiteral(", 0") : QString()) + QLatin1Char(')');
}

// Binds a pulled value straight from the page as the pull writes it (SyncValues::toSql, then
// bindValue), without a variant for texts and structured values: true and false as 1 and 0,
// an object or a list as its compact JSON text, a whole number as an integer, a text as it
// is. The text is kept in `texts` until the statement has run.
int bindPulled(sqlite3_stmt *stmt, int slot, const QJsonValue &value, QList<QByteArray> &texts)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return sqlite3_bind_int(stmt, slot, value.toBool() ? 1 : 0);
    case QJsonValue::Double:
        return ::bindValue(stmt, slot, SyncValues::toSql(value.toVariant()));
    case QJsonValue::String: {
        // UTF-8, the store's own encoding: SQLite need not translate it.
        texts.append(value.toString().toUtf8());
        // SQLITE_STATIC means SQLite reads these bytes in place. When `texts` grows it moves its
        // QByteArray handles, not the characters they point to, so addresses bound earlier stay
        // valid.
        const QByteArray &text = texts.constLast();
        // A null pointer would bind SQL NULL; the literal "" keeps an empty text an empty text.
        return sqlite3_bind_text64(stmt, slot, text.isEmpty() ? "" : text.constData(), quint64(text.size()),
                                   SQLITE_STATIC, SQLITE_UTF8);
    }
    case QJsonValue::Array:
    case QJsonValue::Object: {
        const QByteArray json = value.isObject()
            ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
        // `json` ends with this block, so SQLite has to take its own copy.
        return sqlite3_bind_text64(stmt, slot, json.constData(), quint64(json.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    // Covers null and also undefined, which is what a row gives for a column it does not carry.
    default:
        return sqlite3_bind_null(stmt, slot);
    }
}

} // namespace FirstDownloadDetail

void DecodedPages::append(QJsonObject page)
{
    const QMutexLocker lock(&m_mutex);
    m_pages.append(std::move(page));
}

std::optional<QJsonObject> DecodedPages::takeFirst()
{
    // The decoder's thread appends while the writer's thread takes, so each access to the list
    // holds the mutex.
    const QMutexLocker lock(&m_mutex);
    if (m_pages.isEmpty())
        return std::nullopt;
    return m_pages.takeFirst();
}

void DecodedPages::clear()
{
    // The pages are swapped out under the lock and freed after it is released, so freeing large
    // pages does not hold up the other thread.
    QList<QJsonObject> pages;
    {
        const QMutexLocker lock(&m_mutex);
        pages.swap(m_pages);
    }
}

FirstDownloadDecoder::FirstDownloadDecoder(std::shared_ptr<DecodedPages> pages)
    : m_pages(std::move(pages))
{ }

FirstDownloadWorker::FirstDownloadWorker(QString path, std::shared_ptr<DecodedPages> pages)
    : m_path(std::move(path))
    , m_decoded(std::move(pages))
{ }

FirstDownloadWorker::~FirstDownloadWorker()
{
    // Goes before the connection: with a statement still unfinalized, sqlite3_close_v2 would keep
    // the connection alive instead of closing it.
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db); // an open transaction is rolled back
}

void FirstDownloadWorker::fail(const QString &what) const
{
    // Reads the connection's latest error, so call it straight after the failure; a later SQLite
    // call may overwrite the text.
    throw DbError(
        (what + QStringLiteral(": ") + QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "no database"))
            .toStdString());
}

void FirstDownloadWorker::open()
{
    if (m_db)
        return;
    // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new store without
    // tables.
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot open ") + m_path);
    // Another connection's lock is waited for up to 5 seconds. The negative cache size below
    // counts KiB: 32768 of them are 32 MiB.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA synchronous=NORMAL");
    // Rows go in with their key index only; the secondary indexes are sorted once at the end.
    exec("PRAGMA cache_size = -32768");
    // Building them again sorts on helper threads.
    exec("PRAGMA threads = 4");
}

void FirstDownloadWorker::exec(const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocated the text, so it is copied, then freed with sqlite3_free, before the
        // throw leaves this block.
        const QString message = QString::fromUtf8(error ? error : "unknown failure");
        sqlite3_free(error);
        throw DbError((QString::fromUtf8(sql) + QStringLiteral(": ") + message).toStdString());
    }
}

sqlite3_stmt *FirstDownloadWorker::statement(const QString &sql)
{
    return m_statements.get(m_db, sql);
}

void FirstDownloadWorker::step(sqlite3_stmt *stmt, const QVariantList &values)
{
    // SQLite counts slots from 1, the list from 0.
    for (int k = 0; k < values.size(); ++k) {
        if (::bindValue(stmt, k + 1, values.at(k)) != SQLITE_OK)
            fail(QStringLiteral("cannot bind"));
    }
    const int rc = sqlite3_step(stmt);
    // Reset before the result is judged, so the statement can be used again even when this throws.
    // Resetting after a failed step keeps that step's error for fail to read.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("\"%1\" failed").arg(QString::fromUtf8(sqlite3_sql(stmt))));
}

void FirstDownloadWorker::insertPulled(sqlite3_stmt *stmt, const QJsonObject &row, const QStringList &columns,
                                       const QString &id)
{
    m_texts.clear();
    for (int k = 0; k < columns.size(); ++k) {
        const QString &column = columns.at(k);
        int rc = SQLITE_OK;
        // The id is bound as the text the caller tested and keeps in m_parents, not from the row
        // again, so the stored key and the set agree.
        if (column == QLatin1String("id")) {
            m_texts.append(id.toUtf8());
            rc = sqlite3_bind_text64(stmt, k + 1, m_texts.constLast().constData(),
                                     quint64(m_texts.constLast().size()), SQLITE_STATIC, SQLITE_UTF8);
        } else {
            rc = FirstDownloadDetail::bindPulled(stmt, k + 1, row.value(column), m_texts);
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("cannot bind"));
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // Only now may the texts go: until the bindings are cleared, the statement's slots point into
    // them.
    m_texts.clear();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("\"%1\" failed").arg(QString::fromUtf8(sqlite3_sql(stmt))));
}

void FirstDownloadWorker::begin()
{
    open();
    // Takes the write lock at once, so no other connection can add rows between the checks below
    // and the first insert.
    exec("BEGIN IMMEDIATE");
    // Set before the checks, so that finish still ends the transaction when one of them throws.
    m_begun = true;
    const QStringList tables = FirstDownloadDetail::clinicTables();
    for (const QString &table : tables + QStringList { QStringLiteral("_deletions") }) {
        sqlite3_stmt *probe
            = statement(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1"));
        const int rc = sqlite3_step(probe);
        // Reset at once: a SELECT left in mid-read would make the DROP INDEX below fail with a
        // locked table.
        sqlite3_reset(probe);
        if (rc == SQLITE_ROW)
            throw DbError("the store took rows of its own during the first download: " + table.toStdString());
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("cannot read ") + table);
    }
    QStringList quoted;
    for (const QString &table : tables)
        quoted << QLatin1Char('\'') + table + QLatin1Char('\'');
    // Indexes that SQLite makes for PRIMARY KEY and UNIQUE have no SQL text and cannot be dropped,
    // so they are left out and go on guarding the keys during the inserts.
    sqlite3_stmt *indexes = statement(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                       "AND tbl_name IN (")
        + quoted.join(QStringLiteral(", ")) + QLatin1Char(')'));
    // Name and SQL are collected before anything is dropped: the name serves the DROP below, the
    // SQL lets finish build the index again. The drops are part of the transaction, so a rollback
    // brings the indexes back.
    while (sqlite3_step(indexes) == SQLITE_ROW)
        m_indexes.append(
            { QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(indexes, 0))),
              QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(indexes, 1))) });
    sqlite3_reset(indexes);
    // Statements compiled against the old schema are compiled again when next used.
    m_statements.clear();
    for (const auto &index : std::as_const(m_indexes))
        exec("DROP INDEX \"" + index.first.toUtf8() + '"');
}

void FirstDownloadDecoder::decode(quint64 ticket, QByteArray answer)
{
    try {
        // Bytes that are no valid JSON raise no exception here: they give a null document, hence
        // an empty page with `sound` false, which is still queued. The caller has to look at
        // `sound` before it asks for the write.
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        QJsonObject page = document.isObject() ? document.object() : QJsonObject();
        const QJsonValue children = page.value(QStringLiteral("children"));
        // `rows` must be an object; `children` may be missing or null, but nothing else than an
        // object if present.
        const bool sound = page.value(QStringLiteral("rows")).isObject()
            && (children.isUndefined() || children.isNull() || children.isObject());
        // Only this copy loses the bulk entries; the page keeps them for the writer, and the
        // result sent back to the caller stays small.
        QJsonObject head = page;
        for (const char *bulk : { "rows", "children", "drugs", "deletions" })
            head.remove(QString::fromLatin1(bulk));
        const QVariantMap result { { QStringLiteral("head"), answerMap(head, answer) },
                                   { QStringLiteral("sound"), sound } };
        answer = {}; // the answer's bytes are freed here, off the event loop
        m_pages->append(std::move(page));
        Q_EMIT done(ticket, result, {});
    } catch (const std::exception &failure) {
        Q_EMIT done(ticket, {}, QString::fromUtf8(failure.what()));
    }
}

void FirstDownloadWorker::write(quint64 ticket)
{
    try {
        // Pages leave in the order they were decoded. This one is out of the queue before it is
        // written, so a failed write is not tried again with the same page.
        const std::optional<QJsonObject> decoded = m_decoded->takeFirst();
        if (!decoded)
            throw DbError("no decoded page to write");
        const QJsonObject &page = *decoded;
        if (!m_begun)
            begin();
        qint64 rows = 0;
        // m_written rises only after a page went in whole, so the catalogue is read from the first
        // page alone. The reported count adds up all kinds: 3 drugs, 2 rows and 5 lines give 10.
        if (m_written == 0)
            rows += writeDrugs(page.value(QStringLiteral("drugs")));
        rows += writeRows(page.value(QStringLiteral("rows")).toObject(),
                          page.value(QStringLiteral("children")).toObject());
        ++m_written;
        Q_EMIT done(ticket, { { QStringLiteral("rows"), rows } }, {});
    } catch (const std::exception &failure) {
        Q_EMIT done(ticket, {}, QString::fromUtf8(failure.what()));
    }
}

qint64 FirstDownloadWorker::writeDrugs(const QJsonValue &drugs)
{
    // The catalogue of the first page, as the pull writes it; the store's deletions, the other
    // part of the first page, have nothing to delete in an empty store.
    if (!drugs.isArray())
        return 0;
    // `false` leaves _dirty out of the statement, as for the line tables; only the synced tables
    // in writeRows are given it.
    sqlite3_stmt *insert = statement(
        FirstDownloadDetail::replaceStatement(QStringLiteral("drugs"), SyncValues::drugColumns(), false));
    qint64 written = 0;
    for (const QJsonValue &drug : drugs.toArray()) {
        step(insert, SyncValues::drugRow(drug.toObject().toVariantMap()));
        ++written;
    }
    return written;
}

qint64 FirstDownloadWorker::writeRows(const QJsonObject &rows, const QJsonObject &children)
{
    qint64 written = 0;
    for (const TableDef &def : Schema::forKind()) {
        const QJsonValue listed = rows.value(def.name);
        if (!listed.isArray() || listed.toArray().isEmpty())
            continue; // a table without rows on the page takes none of its lines either
        const QJsonArray list = listed.toArray();
        sqlite3_stmt *insert = statement(FirstDownloadDetail::replaceStatement(def.name, def.columns, true));
        // Kept across pages, so a line is also accepted when its parent came on an earlier page.
        QSet<QString> &parents = m_parents[def.name];
        QStringList again; // parents written before in this download: their lines are replaced
        for (const QJsonValue &value : list) {
            const QJsonObject row = value.toObject();
            const QString id = s(row.value(QStringLiteral("id")).toVariant());
            if (id.isEmpty())
                continue; // a row without an id cannot be keyed
            insertPulled(insert, row, def.columns, id);
            ++written;
            if (!def.children.isEmpty() && parents.contains(id))
                again << id;
            if (!def.children.isEmpty())
                parents.insert(id);
        }
        // Runs after all parents of the table are in, because the test for a line's parent relies
        // on the filled set, and the deletes must come before this page's lines.
        for (const auto &[child, foreignKey] : def.children) {
            if (!again.isEmpty()) {
                sqlite3_stmt *clear
                    = statement(QStringLiteral("DELETE FROM ") + child + QStringLiteral(" WHERE ")
                                + foreignKey + QStringLiteral(" = ?"));
                for (const QString &parent : std::as_const(again))
                    step(clear, { parent });
            }
            const QStringList columns = Schema::columnsOf(child);
            sqlite3_stmt *insertLine
                = statement(FirstDownloadDetail::replaceStatement(child, columns, false));
            // A child table missing from the page gives an empty list: nothing is inserted, though
            // the old lines of repeated parents are gone by then.
            for (const QJsonValue &value : children.value(child).toArray()) {
                const QJsonObject line = value.toObject();
                const QString id = s(line.value(QStringLiteral("id")).toVariant());
                // A line whose parent this store does not hold has nowhere to go.
                if (id.isEmpty() || !parents.contains(s(line.value(foreignKey).toVariant())))
                    continue;
                insertPulled(insertLine, line, columns, id);
                ++written;
            }
        }
    }
    return written;
}

void FirstDownloadWorker::finish(quint64 ticket, bool keep)
{
    try {
        // When no page was written there is no transaction, and only the clean-up below is left to
        // do.
        if (m_begun) {
            // If an index or the COMMIT fails after this, the transaction stays open, and closing
            // the connection, in a later finish or the destructor, rolls it back.
            m_begun = false;
            if (keep) {
                // Built inside the same transaction, so other connections see the rows and their
                // indexes appear together or not at all.
                for (const auto &index : std::as_const(m_indexes))
                    exec(index.second.toUtf8());
                exec("COMMIT");
            } else {
                exec("ROLLBACK");
            }
        }
        // Pages that were decoded but never written are dropped here.
        m_decoded->clear();
        m_parents.clear();
        m_statements.clear();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
#if defined(__GLIBC__)
        // The pages and the connection's cache were freed on this thread; give their memory back.
        malloc_trim(0);
#endif
        Q_EMIT done(ticket, {}, {});
    } catch (const std::exception &failure) {
        Q_EMIT done(ticket, {}, QString::fromUtf8(failure.what()));
    }
}

FirstDownload::FirstDownload(const QString &path, QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_decoding(new QThread(this))
{
    const auto pages = std::make_shared<DecodedPages>();
    // Both are made without a parent, because Qt does not move an object with a parent to another
    // thread; the destructor deletes them instead.
    m_worker = new FirstDownloadWorker(path, pages);
    m_decoder = new FirstDownloadDecoder(pages);
    m_thread->setObjectName(QStringLiteral("first download"));
    m_decoding->setObjectName(QStringLiteral("first download pages"));
    m_worker->moveToThread(m_thread);
    m_decoder->moveToThread(m_decoding);
    // The signals are emitted on the two threads, but queued delivery runs arrived on this
    // object's thread, so m_outcomes and m_waiting need no lock.
    connect(m_worker, &FirstDownloadWorker::done, this, &FirstDownload::arrived, Qt::QueuedConnection);
    connect(m_decoder, &FirstDownloadDecoder::done, this, &FirstDownload::arrived, Qt::QueuedConnection);
    m_thread->start();
    m_decoding->start();
}

FirstDownload::~FirstDownload()
{
    // A decode or write in progress runs to its end first. Both threads are told to quit before
    // either is waited for, so they wind down side by side.
    m_decoding->quit();
    m_thread->quit();
    m_decoding->wait();
    m_thread->wait();
    // Their threads have ended; the worker's connection, if still open, rolls back.
    delete m_decoder;
    delete m_worker;
}

void FirstDownload::arrived(quint64 ticket, const QVariantMap &result, const QString &failure)
{
    // Stored before the waiter is woken, since result looks here when it resumes. With no waiter
    // yet, the outcome stays until result asks for it.
    m_outcomes.insert(ticket, { result, failure });
    if (const std::shared_ptr<SharedRun> waiter = m_waiting.take(ticket))
        waiter->finish(nullptr);
}

quint64 FirstDownload::decode(QByteArray answer)
{
    // decode, write and finish draw from this one counter, so a ticket is unique among all three.
    const quint64 ticket = ++m_next;
    // The answer is moved into the call and out of it again, so its bytes are not copied on the
    // way to the decoder.
    QMetaObject::invokeMethod(
        m_decoder,
        [worker = m_decoder, ticket, answer = std::move(answer)]() mutable {
            worker->decode(ticket, std::move(answer));
        },
        Qt::QueuedConnection);
    return ticket;
}

quint64 FirstDownload::write()
{
    // Names no page: whichever is oldest in the queue when the call runs is written.
    const quint64 ticket = ++m_next;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, ticket] { worker->write(ticket); }, Qt::QueuedConnection);
    return ticket;
}

quint64 FirstDownload::finish(bool keep)
{
    // Runs after the writes posted before it, as they share a thread. Decodes run on the other
    // one, so wait for their results before calling this.
    const quint64 ticket = ++m_next;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, ticket, keep] { worker->finish(ticket, keep); }, Qt::QueuedConnection);
    return ticket;
}

QCoro::Task<QVariantMap> FirstDownload::result(quint64 ticket)
{
    // An outcome that is already here is returned without suspending. Ask once per ticket: the
    // outcome is taken out below, and a second call would wait for a signal that does not come
    // again.
    if (!m_outcomes.contains(ticket)) {
        // Held here as well as in m_waiting, so it outlives its removal from the map in arrived.
        const auto waiter = std::make_shared<SharedRun>();
        m_waiting.insert(ticket, waiter);
        co_await qCoro(waiter.get(), &SharedRun::finished);
    }
    const Outcome outcome = m_outcomes.take(ticket);
    // Success sends a null string, while an exception's text is never null, so a failure with an
    // empty message still throws.
    if (!outcome.failure.isNull())
        throw DbError(outcome.failure.toStdString());
    co_return outcome.result;
}

bool FirstDownload::isEmptyStore(LocalDb &db)
{
    // Looks at the same tables as the worker's begin, which checks again under the write lock
    // because rows may arrive between this answer and the first write.
    for (const QString &table :
         FirstDownloadDetail::clinicTables() + QStringList { QStringLiteral("_deletions") }) {
        if (db.one(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1")))
            return false;
    }
    return true;
}
