// Sync engine: the first download into an empty store, its pages decoded and written on a
// worker thread while the next one is on its way.
#include "api.h"
#include "desk.h"
#include "first_download.h"
#include "sync_pass.h"

#include <QPointer>

QCoro::Task<void> Desk::_firstDownload(PageCheck check)
{
    LocalDb &db = *m_db;
    const std::optional<QString> since = db.get(QStringLiteral("cursor"));
    const QPointer<Desk> self(this);
    // Not a child of the desk: it ends with this pull, also when the desk goes first.
    const auto download = std::make_unique<FirstDownload>(db.path);
    std::exception_ptr failure;
    QString cursor;
    try {
        QCoro::Task<QString> pages = _downloadPages(*download, since, check);
        cursor = co_await std::move(pages);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Everything written so far goes: the next pull starts again from an empty store.
        try {
            QCoro::Task<QVariantMap> rollingBack = download->result(download->finish(false));
            co_await std::move(rollingBack);
        } catch (const std::exception &error) {
            qWarning("A first download could not be rolled back: %s", error.what());
        }
        std::rethrow_exception(failure);
    }
    SyncPass::stillOpen(self);
    // Watches over the clinic's tables did not see the rows written from the other connection.
    db.writtenElsewhere();
    if (!cursor.isEmpty())
        db.put(QStringLiteral("cursor"), cursor);
    db.touch(LocalDb::ChangeSource::Pull);
}

QCoro::Task<QString> Desk::_downloadPages(FirstDownload &download, std::optional<QString> since,
                                          PageCheck check)
{
    const QPointer<Desk> self(this);
    auto fetch = [this, since](const std::optional<QVariantMap> &from) {
        if (!api)
            throw ApiError(SyncPass::notLinked());
        return api->getAnswer(QStringLiteral("changes"), SyncPass::changesQuery(since, from));
    };

    // The event loop only fetches and checks. Pages go through three stages at once: while the
    // worker writes one page, the page after it is decoded on a thread of its own and, as soon
    // as that one names its successor, the successor is asked for. At most three pages are in
    // hand at a time.
    QCoro::Task<QByteArray> fetching = fetch(std::nullopt);
    quint64 decoding = download.decode(co_await std::move(fetching));
    SyncPass::stillOpen(self);
    std::optional<QVariantMap> resume;
    std::optional<QVariantMap> writtenResume; // the "next" of the page being written
    std::optional<quint64> writing;
    SyncPass::NextPages further(pullPageLimit);
    int pages = 0;
    QString cursor;
    for (;;) {
        const QVariantMap decoded = co_await download.result(decoding);
        SyncPass::stillOpen(self);
        const QVariantMap head = decoded.value(QStringLiteral("head")).toMap();
        if (check == PageCheck::strict && !decoded.value(QStringLiteral("sound")).toBool())
            throw ApiError(SyncPass::invalidAnswer());
        const bool first = !resume;
        resume = further.follow(head.value(QStringLiteral("next")));
        if (resume)
            fetching = fetch(resume);
        if (first) {
            cursor = _cursorOf(head);
            _contextState(head);
        }
        if (writing) {
            co_await download.result(*writing);
            SyncPass::stillOpen(self);
            _showProgress(++pages, writtenResume);
        }
        writing = download.write();
        writtenResume = resume;
        if (!resume)
            break;
        QByteArray answer = co_await std::move(fetching);
        SyncPass::stillOpen(self);
        decoding = download.decode(std::move(answer));
    }
    co_await download.result(*writing);
    SyncPass::stillOpen(self);
    _showProgress(++pages, writtenResume);
    co_await download.result(download.finish(true));
    co_return cursor;
}
