#pragma once

#include "statement_cache.h"

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class LocalDb;
struct sqlite3;
struct sqlite3_stmt;
class QThread;
class SharedRun;

// The pages decoded and not written yet, oldest first: filled by the decoding thread, emptied
// by the writing one.
class DecodedPages
{
public:
    void append(QJsonObject page);
    std::optional<QJsonObject> takeFirst();
    void clear();

private:
    QMutex m_mutex;
    QList<QJsonObject> m_pages;
};

// The decoding side of a first download, on a thread of its own, so that the next page is
// read while the current one is written. Each answer's bytes and its parse stay off the
// event loop; the decoded page goes to the writer through the shared DecodedPages.
class FirstDownloadDecoder : public QObject
{
    Q_OBJECT
public:
    explicit FirstDownloadDecoder(std::shared_ptr<DecodedPages> pages);

    // Decodes an answer; the result's "head" holds its members other than the rows, the lines,
    // the drug catalogue and the deletions, as Api::get would give them, and "sound" tells
    // whether it is a page of changes ("rows" an object, "children" an object or absent).
    void decode(quint64 ticket, QByteArray answer);

Q_SIGNALS:
    void done(quint64 ticket, const QVariantMap &result, const QString &failure);

private:
    const std::shared_ptr<DecodedPages> m_pages;
};

// The writing side of a first download, on a worker thread with a connection of its own to
// the store. It writes each decoded page's rows and lines and frees the page on its thread;
// results go back to the event loop by the queued signal done().
//
// The whole download is one transaction: the store's secondary indexes on the clinic's tables
// are dropped inside it when the first page is written and built again after the last, so a
// download that fails or is cut off part way rolls back to the empty store with its indexes.
class FirstDownloadWorker : public QObject
{
    Q_OBJECT
public:
    FirstDownloadWorker(QString path, std::shared_ptr<DecodedPages> pages);
    ~FirstDownloadWorker() override; // an unfinished download is rolled back

    // Writes the oldest decoded page that is not written yet; "rows" counts what was written.
    void write(quint64 ticket);
    // Builds the indexes again and commits (keep), or rolls back.
    void finish(quint64 ticket, bool keep);

Q_SIGNALS:
    void done(quint64 ticket, const QVariantMap &result, const QString &failure);

private:
    void open();
    void begin();
    void exec(const QByteArray &sql);
    sqlite3_stmt *statement(const QString &sql);
    void step(sqlite3_stmt *stmt, const QVariantList &values);
    void insertPulled(sqlite3_stmt *stmt, const QJsonObject &row, const QStringList &columns,
                      const QString &id);
    qint64 writeDrugs(const QJsonValue &drugs);
    qint64 writeRows(const QJsonObject &rows, const QJsonObject &children);
    [[noreturn]] void fail(const QString &what) const;

    const QString m_path;
    sqlite3 *m_db = nullptr;
    StatementCache m_statements; // by text; none is dropped while the download runs
    const std::shared_ptr<DecodedPages> m_decoded; // pages decoded and not written yet
    QList<QByteArray> m_texts; // the texts bound to the row being inserted
    bool m_begun = false;
    int m_written = 0; // pages written
    QList<QPair<QString, QString>> m_indexes; // name, statement of the dropped indexes
    QHash<QString, QSet<QString>> m_parents; // parent table -> the ids written so far
};

// The event loop's handle on a first download: starts the worker thread and hands it the
// pages; every operation gives a ticket whose result is awaited with result().
class FirstDownload : public QObject
{
    Q_OBJECT
public:
    explicit FirstDownload(const QString &path, QObject *parent = nullptr);
    ~FirstDownload() override; // waits for the worker's current step, then ends it

    quint64 decode(QByteArray answer);
    quint64 write();
    quint64 finish(bool keep);
    // The ticket's result; throws the worker's failure as a DbError.
    QCoro::Task<QVariantMap> result(quint64 ticket);

    // Whether the store holds no row of the clinic's tables, no line and no tombstone: the
    // only store a first download may write from its own connection.
    static bool isEmptyStore(LocalDb &db);

private:
    struct Outcome
    {
        QVariantMap result;
        QString failure;
    };
    void arrived(quint64 ticket, const QVariantMap &result, const QString &failure);

    QThread *m_thread = nullptr;
    QThread *m_decoding = nullptr;
    FirstDownloadWorker *m_worker = nullptr;
    FirstDownloadDecoder *m_decoder = nullptr;
    quint64 m_next = 0;
    QHash<quint64, Outcome> m_outcomes;
    // Who waits for a ticket's result: each is finished once, when that result arrives.
    QHash<quint64, std::shared_ptr<SharedRun>> m_waiting;
};
