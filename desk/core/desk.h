#pragma once

#include "daily_backup.h"
#include "local_db.h"
#include "schema.h"
#include "session.h"
#include "sign_in_guard.h"
#include "sync_loop.h"
#include "value.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

class Api;
class FirstDownload;
class SharedRun;

enum class Stage { setup, locked, ready };
enum class SyncState { idle, syncing, offline, error };

// The edition's constant description.
struct Product
{
    QString kind;
    QString title;
    QString app;
    QString version;
    QString icon;
};

// The central application state: one per run, built by Desk::boot and handed to every view.
// changed() is the "notify" that views listen to.
class Desk : public QObject, public Session
{
    Q_OBJECT
public:
    // ---- start-up and state
    // Opens the store (at dbPath, or the default file) and restores the link; makes no network call.
    static std::unique_ptr<Desk> boot(const QString &dbPath = {});
    // The same with a store already open (on this thread).
    static std::unique_ptr<Desk> boot(std::unique_ptr<LocalDb> db);
    ~Desk() override;

    const Product product;
    LocalDb &db() const override { return *m_db; }

    Stage stage = Stage::setup;
    Api *api = nullptr; // child of this object while linked
    QVariantMap workspace;
    QVariantList members;
    std::optional<QVariantMap> user;
    QString deviceId;
    SyncState syncState = SyncState::idle;
    std::optional<QString> syncMessage;
    std::optional<QDateTime> lastSync;
    qint64 pending = 0;
    std::optional<double> progress;
    QString progressLabel;
    QVariantMap account;
    QVariantList notices;
    qint64 unread = 0;
    QVariantList log;
    std::optional<QVariantMap> update;
    QDateTime lastActivity;
    std::optional<QDateTime> noticesAt;
    bool openNotices = false;
    QList<std::function<QCoro::Task<void>()>> afterSync;
    // A column of a synced table that the edition watches during the pull's apply: every
    // pulled row whose value there differs from the local row's is reported, inside the
    // apply's transaction and once its rows are written, with both values as stored. A row
    // with unsent changes is reported too, whether or not the merge takes the pulled value;
    // a row new to this computer is not. A failure of `changed` fails the apply.
    struct PulledChange
    {
        QString id;
        QVariant local;
        QVariant pulled;
    };
    struct PullWatch
    {
        QString table;
        QString column;
        std::function<void(const QList<PulledChange> &changes)> changed;
    };
    QList<PullWatch> pullWatches;
    // The reason the lock screen shows once (and then clears).
    std::optional<QString> lockMessage;
    std::optional<double> updateProgress;

    // ---- getters
    QString memberId() const override;
    QString userRole() const override;
    bool isOwner() const override;
    bool isDoctor() const override;
    QString roleLabel() const;
    QStringList permissions() const;
    bool can(const QString &permission) const override;
    QString userName() const override;
    QString memberName(const QVariant &memberId) const override;
    QString wsName() const override;
    QString wsSlug() const;
    QString currency() const override;
    QStringList modules() const override;
    // The account's payment methods in the order the service sent them (the answer's decoder
    // records it under paymentMethodsOrderKey, json_keys.h).
    QList<QPair<QString, QString>> paymentMethods() const;
    QString kind() const { return product.kind; }

    void changeWorkspace(const QVariantMap &changes);
    QDateTime activity();

    // ---- linking, sign-in, lock and unlinking
    // Empty result when linked; the workspaces (name, slug) when the account must choose one.
    QCoro::Task<QVariantList> link(QString email, QString server, QString password,
                                   std::optional<QString> slug);
    QCoro::Task<void> signIn(QString email, QString password); // throws ApiError with the message to show
    void lock();
    // Nothing, or the note to show when unsent changes were copied aside ("-before-unlink")
    // before the wipe; fails (and changes nothing) when that copy cannot be made.
    QCoro::Task<std::optional<QString>> unlink();
    QCoro::Task<std::optional<QString>> relinkFromLock();
    std::optional<QString> lastEmail();
    // Seconds of the current sign-in lockout still to wait (0 when none).
    qint64 lockoutSecondsLeft() const;

    // ---- sync loop
    QCoro::Task<void> syncNow();
    QCoro::Task<void> firstSync();
    // Whether a sync run is in flight.
    bool syncRunning() const;
    void clearLog();

    // ---- notices, alerts, backup, update
    QCoro::Task<void> loadNotices();
    QCoro::Task<void> readNotices(std::optional<QString> id = std::nullopt);
    void alert(const QString &key, const QString &title, const QString &body);
    // Copies the database into the backups folder (the daily copy; with force the copy
    // "-before-update", or the given suffix such as "-before-link", replacing one of that
    // name). The copy is made from a connection of its own on a worker thread, so the
    // interface keeps turning. True when the copy exists afterwards; never throws.
    QCoro::Task<bool> backup(bool force = false, QString suffix = {});
    // The daily copy when today's is still missing and no copy is under way (the sync loop's
    // start and tick call this without waiting).
    QCoro::Task<void> backupIfDue();
    // home + "/Documents/Halvora Backups/Clinic"; empty without a home folder.
    static QString backupFolder();
    QCoro::Task<void> checkUpdate();
    QCoro::Task<void> installUpdate();

    // Notify the views.
    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    friend class DeskTestAccess;

    explicit Desk(std::unique_ptr<LocalDb> db);
    void _restore();
    void _unlinked();

    // sync loop
    void _startLoop();
    // One beat of the loop timer: starts a run when the pacing says one is due.
    void _tick();
    // Whether any synced table holds a row with unsent changes.
    bool _hasUnsentRows() const;
    void _log(const QString &type, const QString &text, const QString &table = {}, const QString &id = {});

    // The steps of a sync pass (a run pushes, then pulls; the first sync only pulls).
    QCoro::Task<void> _push();
    // What the pull makes of a page that is not a sound page of changes (no "rows" object, or
    // "children" that is no object): an empty page, or a failure of the pull before anything
    // of that page is written.
    enum class PageCheck { lenient, strict };
    QCoro::Task<void> _pull(bool progress = false, PageCheck check = PageCheck::lenient);
    QCoro::Task<void> _context(QVariantMap page);
    void _apply(const TableDef &table, const QVariantList &rows, const QVariantMap &children);
    // The most pages one pull fetches; a service that names further pages beyond it is faulty.
    static inline int pullPageLimit = 20000;

    // The push, step by step: what goes out, what comes back.
    struct Outgoing;
    void _collectDirtyRows(Outgoing &out);
    void _holdBackFiles(Outgoing &out);
    void _collectChildren(Outgoing &out);
    QVariantMap _pushMessage(const Outgoing &out);
    void _takeRenumbered(const QVariantMap &answer);
    void _logProblems(const QVariantMap &answer);
    void _markSent(const Outgoing &out);

    QCoro::Task<void> _sync();
    // leftOut receives the attachment ids whose files did not fit into this push.
    QVariantMap _files(const QVariantMap &tables, QStringList *leftOut = nullptr);
    static QVariantMap _noNulls(const QVariantMap &row);
    // Rows created here get what goes out as their base (RowBases).
    void _recordSending(const QList<QPair<QString, QList<QPair<QString, qint64>>>> &sent,
                        const QHash<QString, Row> &rows);
    // The service's version of a row with unsent changes, merged column by column.
    void _mergeDirty(const TableDef &table, const QVariantMap &pulled,
                     const std::optional<QVariantMap> &base);
    // Ids of pulled child lines that must not be written: their parent has unsent changes or
    // is unknown, or they would take a line away from a parent with unsent changes.
    QSet<QString> _linesToRefuse(const QString &parentTable, const QString &child, const QString &foreignKey,
                                 const QVariantList &lines);
    // Per pull watch of the table, the pulled rows whose watched value differs from the one
    // here (read before the apply writes them).
    QList<QPair<PullWatch, QList<PulledChange>>> _watchedChanges(const TableDef &table,
                                                                 const QList<QVariantMap> &pulled);
    // A pull into an empty store with progress: the pages are decoded and written on a worker
    // thread, from a connection of its own, in one transaction (FirstDownload).
    QCoro::Task<void> _firstDownload(PageCheck check);
    QCoro::Task<QString> _downloadPages(FirstDownload &download, std::optional<QString> since,
                                        PageCheck check);
    // What the first page tells of the workspace, its account, members and rates (the first
    // part of _context, without the drug catalogue and the deletions).
    void _contextState(const QVariantMap &page);
    // The first sync's progress after `pages` pages, with the next page named by resume.
    void _showProgress(int pages, const std::optional<QVariantMap> &resume);
    // The first page's cursor, checked; fails as a malformed answer.
    static QString _cursorOf(const QVariantMap &page);
    void _onLocalChange();
    void _onStoreChanged(LocalDb::ChangeSource source);
    std::shared_ptr<SharedRun> _startRun(); // the run in flight, or a new one; nothing when not linked
    QCoro::Task<void> _drive(std::shared_ptr<SharedRun> run);
    void _failed(const std::exception_ptr &failure);
    QCoro::Task<void> _toastNew();

    // linking and sign-in
    QCoro::Task<void> _rememberPassword(QString email, QString password, QVariantMap member);
    QCoro::Task<void> _recheck(QString email, QString password, QString key);
    QString backupName(const QString &suffix) const;
    bool _newer(const QString &version) const;

    std::unique_ptr<LocalDb> m_db;
    SyncLoop m_loop;
    SignInGuard m_signIn;
    DailyBackup m_dailyBackup;
};
