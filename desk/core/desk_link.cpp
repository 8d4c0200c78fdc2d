// Linking the computer, staff sign-in with remembered passwords and a lockout, locking,
// unlinking, and the service revoking the link.
#include "api.h"
#include "clock.h"
#include "desk.h"
#include "identity.h"
#include "password_memory.h"

#include <QLocale>
#include <QSysInfo>

namespace {

// Shown when the service can't be reached and an entry is remembered for this address but the
// typed password doesn't match it; needsNetwork covers the same situation with no remembered
// entry.
const QString wrongPasswordOffline = QStringLiteral("كلمة المرور غير صحيحة.");
const QString needsNetwork
    = QStringLiteral("هذا الحساب لم يدخل على هذا الجهاز من قبل، ويلزم الإنترنت لأول دخول.");
const QString wrongCredentials = QStringLiteral("البريد أو كلمة المرور غير صحيحة.");
// Serves both as an error thrown by signIn and as the syncMessage that _unlinked leaves behind.
const QString linkRevoked = QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد.");
const QString passwordChanged = QStringLiteral("تغيّرت كلمة المرور على الموقع. ادخل بكلمة المرور الجديدة.");
const QString backupFailed
    = QStringLiteral("تعذّر حفظ نسخة احتياطية من البيانات غير المرسلة، فلم يُربط الجهاز.");
const QString noToken = QStringLiteral("تعذّر الاتصال بالخادم.");
const QString unlinkBackupFailed
    = QStringLiteral("تعذّر حفظ نسخة احتياطية من التغييرات غير المرسلة، فبقي الجهاز مربوطاً ولم يُمسح شيء.");
const QString unsentKeptMessage = QStringLiteral(
    "بقيت على هذا الجهاز تغييرات لم تُرسل، فحُفظت نسخة منها في مجلد النسخ الاحتياطية (Halvora Backups) "
    "قبل فك الربط.");

QString passwordKey(const QString &email)
{
    return QStringLiteral("pw:") + email.trimmed().toLower();
}

QString localNowText()
{
    // The C locale keeps the digits and separators the same whatever language the computer is set
    // to. The text carries local time without an offset.
    return QLocale::c().toString(Clock::now().toLocalTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString deviceName()
{
    // A computer without a host name still gets a readable entry: the platform name takes its
    // place, so the text never begins with the dash.
    const QString host = QSysInfo::machineHostName();
    return (host.isEmpty() ? Identity::platformName : host) + QStringLiteral(" — ") + Identity::app;
}

// The messages built from parts (kept out of the coroutines below).
QString lockedOutMessage(qint64 seconds)
{
    return QStringLiteral("محاولات كثيرة. انتظر ") + QString::number(seconds) + QStringLiteral(" ثانية.");
}

QString notMemberMessage(const QString &workspaceName)
{
    const QString name = workspaceName.isEmpty() ? QStringLiteral("هذا الحساب") : workspaceName;
    return QStringLiteral("هذا الحساب لا يتبع ") + name
        + QStringLiteral(". هذا الجهاز مربوط بها، ولتشغيله لحساب آخر اضغط «ربط الجهاز بحساب آخر».");
}

QString memberRemovedMessage(const QString &workspaceName)
{
    const QString name = workspaceName.isEmpty() ? QStringLiteral("العيادة") : workspaceName;
    return QStringLiteral("هذا الحساب لم يعد ضمن ") + name + QStringLiteral(". ادخل بحساب آخر.");
}

QString unsentChangesMessage(qint64 count, const QString &workspaceName)
{
    return QStringLiteral("على هذا الجهاز ") + QString::number(count)
        + QStringLiteral(" تغيير لم يُرسل بعد. ادخل بحساب ") + workspaceName
        + QStringLiteral(" وزامن أولاً (يلزم الإنترنت).");
}

QVariantMap verifyBody(const QString &email, const QString &password)
{
    return { { QStringLiteral("email"), email }, { QStringLiteral("password"), password } };
}

// The body is optional, so it is tested before the lookup; an error without one counts as an
// ordinary failure. signIn and _recheck both use this to tell a removed or foreign account from a
// wrong password.
bool isNotMember(const ApiError &error)
{
    return error.body && s(error.body->value(QStringLiteral("reason"))) == QLatin1String("not_member");
}

} // namespace

// ---- linking

QCoro::Task<QVariantList> Desk::link(QString email, QString server, QString password,
                                     std::optional<QString> slug)
{
    // The new client stays apart from api until the token is in hand and any needed copy is made,
    // so a failed attempt leaves the current link working. The desk is its parent and may be
    // destroyed during a wait, hence the QPointer.
    const QPointer<Api> fresh = new Api(server.trimmed(), std::nullopt, this);
    const QVariantMap body {
        { QStringLiteral("email"), email.trimmed() },
        { QStringLiteral("password"), password },
        { QStringLiteral("workspace"), slug ? QVariant(*slug) : QVariant() },
        { QStringLiteral("device_name"), deviceName() },
        { QStringLiteral("platform"), Identity::pairPlatform() },
        { QStringLiteral("app_version"), Identity::version },
        { QStringLiteral("local_login"), true },
        { QStringLiteral("kind"), Identity::kind },
    };

    QVariantMap answer;
    // Filled only by a 409 answer that carries a list. For example, an account with two workspaces
    // and no slug gets both entries back, nothing local has changed, and the caller calls again
    // with the chosen slug.
    std::optional<QVariantList> choices;
    try {
        const QString path = QStringLiteral("pair");
        answer = co_await fresh->post(path, body);
    } catch (const ApiError &error) {
        fresh->deleteLater();
        const QVariant list = error.body ? error.body->value(QStringLiteral("pharmacies")) : QVariant();
        // Both conditions must hold: a 409 without the list offers nothing to choose from and is
        // passed on as an error.
        if (error.status != 409 || list.typeId() != QMetaType::QVariantList)
            throw;
        QVariantList workspaces;
        const QVariantList entries = list.toList();
        for (const QVariant &entry : entries)
            workspaces << QVariant(entry.toMap());
        choices = workspaces;
    } catch (...) {
        if (fresh)
            fresh->deleteLater();
        throw;
    }
    if (choices)
        co_return *choices;

    const QString token = s(answer.value(QStringLiteral("token")));
    if (token.isEmpty()) {
        // Without a device token nothing could be synced: keep the local data as it is.
        fresh->deleteLater();
        throw ApiError(noToken);
    }
    const QVariantMap member = answer.value(QStringLiteral("user")).toMap();
    const QString memberEmail = s(member.value(QStringLiteral("email")));
    const QString salt = PasswordMemory::newSalt();
    // The digest is computed before the wipe, so that no wait falls between wiping the store and
    // writing the new link and password entries.
    const QString hash = co_await PasswordMemory::digestAsync(salt, memberEmail, password);

    // Changes that never reached the service (a link the service revoked) are copied aside
    // before the wipe, so that no clinic work is lost without a copy.
    if (m_db->pending() > 0) {
        // The copy runs on a worker thread and the desk may be destroyed meanwhile, so no member
        // may be touched afterwards until self is checked.
        const QPointer<Desk> self(this);
        QCoro::Task<bool> copying = backup(true, QStringLiteral("-before-link"));
        const bool copied = co_await std::move(copying);
        if (!self)
            co_return {};
        if (!copied) {
            fresh->deleteLater();
            throw ApiError(backupFailed);
        }
    }

    // The pairing request went out without a token; from here on the client speaks for this
    // device.
    fresh->token = token;
    if (api && api != fresh)
        api->deleteLater();
    // Replacing api also silences a background check still running for the earlier link: _recheck
    // compares its client with api and drops its result when they differ.
    api = fresh;
    deviceId = s(answer.value(QStringLiteral("device_id")));
    const QVariantMap newWorkspace = answer.value(QStringLiteral("workspace")).toMap();

    // The entries for the new link are written after the wipe, so they can't be among what it
    // removes.
    db().wipe();
    db().putJson(QStringLiteral("link"),
                 QVariantMap {
                     { QStringLiteral("server"), api->server },
                     { QStringLiteral("token"), token },
                     { QStringLiteral("device_id"), deviceId },
                     { QStringLiteral("linked_at"), localNowText() },
                 });
    db().putJson(QStringLiteral("workspace"), newWorkspace);
    workspace = newWorkspace;
    db().workspaceId = i(workspace.value(QStringLiteral("id")));
    // The wiped entries are gone from memory too; the first sync brings them back.
    members.clear();
    account.clear();
    pending = 0;

    // Remembering the password at once lets this member sign in here later even without a network.
    // The stage is left as it was, and views are not notified here.
    db().putJson(passwordKey(memberEmail),
                 QVariantMap {
                     { QStringLiteral("salt"), salt },
                     { QStringLiteral("hash"), hash },
                     { QStringLiteral("user"), member },
                 });
    user = member;
    co_return QVariantList();
}

// The arguments are taken by value because the coroutine outlives the caller's temporaries once it
// waits for the digest. Each call makes a new salt and replaces the member's earlier entry.
QCoro::Task<void> Desk::_rememberPassword(QString email, QString password, QVariantMap member)
{
    const QString salt = PasswordMemory::newSalt();
    const QString hash = co_await PasswordMemory::digestAsync(salt, email, password);
    db().putJson(passwordKey(email),
                 QVariantMap {
                     { QStringLiteral("salt"), salt },
                     { QStringLiteral("hash"), hash },
                     { QStringLiteral("user"), member },
                 });
}

// ---- sign-in

qint64 Desk::lockoutSecondsLeft() const
{
    return m_signIn.secondsLeft();
}

// Tries the remembered password first and asks the service only when there is none or it doesn't
// match. A mismatch is not final, because the password may have been changed on the service since.
QCoro::Task<void> Desk::signIn(QString email, QString password)
{
    const QString typed = email.trimmed();
    const QString key = passwordKey(typed);
    std::optional<QVariantMap> remembered;
    try {
        remembered = db().getJson(key);
    } catch (const DbError &) {
        remembered.reset(); // an unreadable entry counts as none
    }

    // Checked ahead of both ways in, so a lockout also stops attempts against the remembered
    // password.
    if (const qint64 seconds = lockoutSecondsLeft(); seconds > 0)
        throw ApiError(lockedOutMessage(seconds));

    if (remembered) {
        const QString salt = s(remembered->value(QStringLiteral("salt")));
        const QString stored = s(remembered->value(QStringLiteral("hash")));
        const QString hash = co_await PasswordMemory::digestAsync(salt, typed, password);
        if (stage == Stage::setup)
            throw ApiError(linkRevoked); // the link ended while the password was checked
        // An entry lacking its salt or hash never matches and leads to the service instead. A
        // mismatch isn't counted here: the attempt counts once further down, if the service
        // refuses it with 422 or can't be reached.
        if (!salt.isEmpty() && !stored.isEmpty() && PasswordMemory::equal(hash, stored)) {
            user = remembered->value(QStringLiteral("user")).toMap();
            m_signIn.succeeded();
            // A QCoro task starts at once and goes on when its handle is dropped, so the member
            // gets in without waiting for the service. _recheck locks the desk later if the
            // password no longer holds.
            [[maybe_unused]] const auto check = _recheck(typed, password, key);
            db().put(QStringLiteral("last_email"), typed);
            stage = Stage::ready;
            notify();
            _startLoop();
            co_return;
        }
    }

    std::optional<ApiError> failure;
    QVariantMap answer;
    try {
        if (!api)
            throw ApiError(linkRevoked, std::nullopt, std::nullopt, true);
        const QVariantMap request = verifyBody(typed, password);
        const QString path = QStringLiteral("verify");
        answer = co_await api->post(path, request);
    } catch (const ApiError &error) {
        failure = error;
    }

    if (failure) {
        const ApiError &error = *failure;
        // The order of these cases matters. Only a refused password counts towards the lockout; a
        // missing network without a remembered entry, an ended link, a foreign account and other
        // service errors do not.
        if (error.offline) {
            if (remembered) {
                m_signIn.failed();
                throw ApiError(wrongPasswordOffline, std::nullopt, std::nullopt, true);
            }
            throw ApiError(needsNetwork, std::nullopt, std::nullopt, true);
        }
        if (error.status == 401) {
            // A 401 speaks of the device's link, not of the typed password, so the desk returns to
            // setup before the error reaches the caller.
            _unlinked();
            throw error;
        }
        // Must come before the plain 422 case, or an account of another workspace would be told
        // its password is wrong and be counted as a failed attempt.
        if (isNotMember(error)) {
            throw ApiError(notMemberMessage(wsName()), 422, error.body);
        }
        if (error.status == 422) {
            m_signIn.failed();
            throw ApiError(wrongCredentials, 422, error.body);
        }
        throw error;
    }

    const QVariantMap member = answer.value(QStringLiteral("user")).toMap();
    co_await _rememberPassword(typed, password, member);
    // The link may have ended during the digest; without this check the desk would become ready
    // with no link.
    if (stage == Stage::setup)
        throw ApiError(linkRevoked);
    user = member;
    db().put(QStringLiteral("last_email"), typed);
    stage = Stage::ready;
    notify();
    _startLoop();
}

QCoro::Task<void> Desk::_recheck(QString email, QString password, QString key)
{
    // Runs on its own after a sign-in by the remembered password: reports only through the
    // stage and lockMessage, and swallows everything else.
    const QPointer<Desk> self(this);
    const QPointer<Api> client(api);
    std::optional<ApiError> failure;
    try {
        if (!client)
            co_return;
        const QVariantMap request = verifyBody(email, password);
        const QString path = QStringLiteral("verify");
        co_await client->post(path, request);
        co_return;
    } catch (const ApiError &error) {
        failure = error;
    } catch (...) {
        co_return;
    }
    // Only the link that was checked may be ended: a newer link is not this check's business.
    if (!self || !client || self->api != client || failure->offline)
        co_return;
    // Nobody awaits this coroutine, so a failure to store the outcome is logged rather than
    // thrown.
    try {
        if (failure->status == 401) {
            self->_unlinked();
        } else if (failure->status == 422) {
            // The member goes first: a remembered password that cannot be forgotten must not
            // keep them signed in.
            const QString signedIn
                = self->user ? s(self->user->value(QStringLiteral("email"))).toLower() : QString();
            // Someone else may have signed in while the check ran; then only the outdated entry is
            // dropped and the present member stays. The comparison must precede lock(), which
            // clears user.
            if (self->user && signedIn == email.trimmed().toLower()) {
                // Set before lock(), because lock() notifies the views and the lock screen must
                // find the reason by then.
                self->lockMessage
                    = isNotMember(*failure) ? memberRemovedMessage(self->wsName()) : passwordChanged;
                self->lock();
            }
            self->db().put(key, std::nullopt);
        }
    } catch (const DbError &error) {
        qWarning("The background sign-in check could not record its outcome: %s", error.what());
    } catch (...) {
        qWarning("The background sign-in check could not record its outcome: unknown failure");
    }
}

std::optional<QString> Desk::lastEmail()
{
    return db().get(QStringLiteral("last_email"));
}

// ---- lock and unlinking

void Desk::lock()
{
    user.reset();
    stage = Stage::locked;
    notify();
}

// Works in a fixed order: sync, copy what is still unsent, tell the service, then wipe. A failed
// copy throws before the service is told, so the link remains intact on both sides.
QCoro::Task<std::optional<QString>> Desk::unlink()
{
    bool synced = true;
    try {
        co_await syncNow();
        // A sync can also fail without throwing, so the state it leaves is examined as well.
        synced = syncState != SyncState::error && syncState != SyncState::offline;
    } catch (...) {
        synced = false;
    }
    // Changes that never reached the service are copied aside before the wipe; without the
    // copy the computer stays linked and keeps them.
    std::optional<QString> note;
    if (db().pending() > 0) {
        const QPointer<Desk> self(this);
        QCoro::Task<bool> copying = backup(true, QStringLiteral("-before-unlink"));
        const bool copied = co_await std::move(copying);
        if (!self)
            co_return std::nullopt;
        if (!copied)
            throw ApiError(unlinkBackupFailed);
        note = unsentKeptMessage;
    }
    // After a failed sync the service isn't contacted again; the unlinking then happens on this
    // computer alone.
    if (synced && api) {
        const QPointer<Api> client(api);
        try {
            const QString path = QStringLiteral("unpair");
            co_await client->post(path, QVariantMap());
        } catch (const ApiError &error) {
            // the unlinking goes on; the service still lists this computer
            qWarning("The service was not told of the unlinking: %s", error.what());
        }
    }
    // The loop stops before the wipe so that no beat starts a run on an emptied store.
    m_loop.stop();
    db().wipe();
    if (api)
        api->deleteLater();
    api = nullptr;
    user.reset();
    workspace = QVariantMap();
    db().workspaceId = 0;
    pending = 0;
    stage = Stage::setup;
    notify();
    co_return note;
}

// Stricter than unlink(), which copies unsent changes aside and continues. With 3 changes left
// after the sync this returns a message naming 3 and wipes nothing; with 0 it unlinks and returns
// nothing.
QCoro::Task<std::optional<QString>> Desk::relinkFromLock()
{
    try {
        co_await syncNow();
    } catch (const std::exception &error) {
        qWarning("The sync before relinking failed: %s", error.what());
    }
    pending = db().pending();
    if (pending > 0)
        co_return unsentChangesMessage(pending, wsName());
    co_await unlink();
    co_return std::nullopt;
}

// Handles a link ended by the service. Only the link entry is dropped: the clinic's rows stay, so
// link() can still copy unsent ones aside before its wipe. The setup stage is also what signIn
// looks for after its waits.
void Desk::_unlinked()
{
    m_loop.stop();
    syncState = SyncState::error;
    syncMessage = linkRevoked;
    db().put(QStringLiteral("link"), std::nullopt);
    stage = Stage::setup;
    notify();
}
