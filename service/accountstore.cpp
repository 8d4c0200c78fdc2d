/*
 * Keeps workspaces, members, their memberships and linked devices in the service's database. Each
 * public method takes the database lock for its statements, and structured values are stored as
 * compact JSON text and parsed again on reading. Passwords are stored as salted hashes and device
 * tokens as digests, so neither can be read back from the tables. Password hashing is done outside
 * the lock because it is slow. The lock must let the same thread take it twice, since
 * updateWorkspace() calls workspace() while holding it.
 */
#include "accountstore.h"

#include "passwordhash.h"
#include "servicedb.h"

#include <QJsonDocument>

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Text that is empty, malformed or not an object gives an empty object, not an error.
QJsonObject objectOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonArray arrayOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// Used both when a member is stored and when one is looked up, so that capitals and outer spaces
// make no difference; a query that skipped it could miss the row.
QString normalEmail(const QString &email)
{
    return email.trimmed().toLower();
}

} // namespace

AccountStore::AccountStore(ServiceDb &db, int hashIterations)
    : m_db(db)
    , m_iterations(hashIterations)
{ }

// Throws SqlError when the slug is missing, empty or not a string, before anything is written.
qint64 AccountStore::createWorkspace(const QJsonObject &workspace, const QJsonObject &account,
                                     const QJsonArray &rates)
{
    auto lock = m_db.lock();
    const QString slug = workspace.value(QStringLiteral("slug")).toString();
    if (slug.isEmpty())
        throw SqlError("a workspace needs a slug");
    QJsonObject data = workspace;
    // The row's own id is the one that counts; an id handed in by the caller is dropped.
    data.remove(QStringLiteral("id"));
    m_db.sql().run(QStringLiteral("INSERT INTO workspaces (slug, data, account, rates) VALUES (?, ?, ?, ?)"),
                   { slug, compact(data), compact(account), compact(rates) });
    // Read under the same lock as the insert, so that no other holder of the lock can insert in
    // between and change the answer.
    return m_db.sql().lastInsertId();
}

std::optional<qint64> AccountStore::workspaceBySlug(const QString &slug)
{
    auto lock = m_db.lock();
    const QVariant id
        = m_db.sql().scalar(QStringLiteral("SELECT id FROM workspaces WHERE slug = ?"), { slug });
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

// An unknown id gives an empty object; a workspace that was found has at least its id and slug.
QJsonObject AccountStore::workspace(qint64 workspaceId)
{
    auto lock = m_db.lock();
    auto statement = m_db.sql().prepare(QStringLiteral("SELECT slug, data FROM workspaces WHERE id = ?"),
                                        { workspaceId });
    if (!statement.next())
        return {};
    QJsonObject data = objectOf(statement.text(1));
    // The row's id and slug column overwrite whatever the stored JSON says under those keys.
    data.insert(QStringLiteral("id"), workspaceId);
    data.insert(QStringLiteral("slug"), statement.text(0));
    return data;
}

// An unknown workspace and one with an empty account look the same here: both give an empty
// object.
QJsonObject AccountStore::account(qint64 workspaceId)
{
    auto lock = m_db.lock();
    return objectOf(
        m_db.sql()
            .scalar(QStringLiteral("SELECT account FROM workspaces WHERE id = ?"), { workspaceId })
            .toString());
}

QJsonArray AccountStore::rates(qint64 workspaceId)
{
    auto lock = m_db.lock();
    return arrayOf(m_db.sql()
                       .scalar(QStringLiteral("SELECT rates FROM workspaces WHERE id = ?"), { workspaceId })
                       .toString());
}

// Merges the changes key by key at the top level: {name: A, phone: 1} changed by {phone: 2}
// becomes {name: A, phone: 2}. A nested object is replaced whole, and a null value is stored as
// null rather than removing its key. Reading and writing under one lock keeps two updates from
// losing each other's changes.
void AccountStore::updateWorkspace(qint64 workspaceId, const QJsonObject &changes)
{
    auto lock = m_db.lock();
    QJsonObject data = workspace(workspaceId);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The id and the slug cannot be changed this way; such entries are skipped silently.
        if (it.key() == QLatin1String("id") || it.key() == QLatin1String("slug"))
            continue;
        data.insert(it.key(), it.value());
    }
    // workspace() added the id to the object, and it does not belong in the stored data.
    data.remove(QStringLiteral("id"));
    m_db.sql().run(QStringLiteral("UPDATE workspaces SET data = ? WHERE id = ?"),
                   { compact(data), workspaceId });
}

void AccountStore::setAccount(qint64 workspaceId, const QJsonObject &account)
{
    auto lock = m_db.lock();
    m_db.sql().run(QStringLiteral("UPDATE workspaces SET account = ? WHERE id = ?"),
                   { compact(account), workspaceId });
}

void AccountStore::setRates(qint64 workspaceId, const QJsonArray &rates)
{
    auto lock = m_db.lock();
    m_db.sql().run(QStringLiteral("UPDATE workspaces SET rates = ? WHERE id = ?"),
                   { compact(rates), workspaceId });
}

qint64 AccountStore::createMember(const QString &name, const QString &email, const QString &password)
{
    // Hashed before the lock is taken, so that other requests do not wait for it. The iteration
    // count is stored beside the salt and hash, because m_iterations may differ when the password
    // is checked later.
    const PasswordHash::Hashed hashed = PasswordHash::make(password, m_iterations);
    auto lock = m_db.lock();
    m_db.sql().run(
        QStringLiteral("INSERT INTO members (email, name, salt, hash, iterations) VALUES (?, ?, ?, ?, ?)"),
        { normalEmail(email), name, QString::fromLatin1(hashed.salt), QString::fromLatin1(hashed.hash),
          hashed.iterations });
    return m_db.sql().lastInsertId();
}

std::optional<qint64> AccountStore::memberByEmail(const QString &email)
{
    auto lock = m_db.lock();
    const QVariant id
        = m_db.sql().scalar(QStringLiteral("SELECT id FROM members WHERE email = ?"), { normalEmail(email) });
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

bool AccountStore::checkPassword(qint64 memberId, const QString &password)
{
    // Copied out of the row, so that the statement and the lock both end with the block below.
    PasswordHash::Hashed stored;
    {
        auto lock = m_db.lock();
        auto statement = m_db.sql().prepare(
            QStringLiteral("SELECT salt, hash, iterations FROM members WHERE id = ?"), { memberId });
        if (!statement.next())
            return false;
        stored = { statement.text(0).toLatin1(), statement.text(1).toLatin1(), int(statement.integer(2)) };
    }
    // The slow part runs outside the lock so other requests go on meanwhile.
    return PasswordHash::matches(password, stored);
}

// Makes a fresh hash with the current m_iterations, so a member stored with another count moves to
// this one.
void AccountStore::setPassword(qint64 memberId, const QString &password)
{
    const PasswordHash::Hashed hashed = PasswordHash::make(password, m_iterations);
    auto lock = m_db.lock();
    m_db.sql().run(
        QStringLiteral("UPDATE members SET salt = ?, hash = ?, iterations = ? WHERE id = ?"),
        { QString::fromLatin1(hashed.salt), QString::fromLatin1(hashed.hash), hashed.iterations, memberId });
}

// A row that collides on a unique key is replaced whole: role, permissions and the active flag all
// take the new values, with nothing merged from the old ones.
void AccountStore::addMembership(qint64 workspaceId, qint64 memberId, const QString &role,
                                 const QJsonArray &permissions, bool active)
{
    auto lock = m_db.lock();
    m_db.sql().run(
        QStringLiteral("INSERT OR REPLACE INTO memberships (workspace_id, member_id, role, permissions, "
                       "is_active) VALUES (?, ?, ?, ?, ?)"),
        { workspaceId, memberId, role, compact(permissions), active ? 1 : 0 });
}

// Leaves the role and permissions in the row, so switching a membership back on restores them as
// they were.
void AccountStore::setMembershipActive(qint64 workspaceId, qint64 memberId, bool active)
{
    auto lock = m_db.lock();
    m_db.sql().run(
        QStringLiteral("UPDATE memberships SET is_active = ? WHERE workspace_id = ? AND member_id = ?"),
        { active ? 1 : 0, workspaceId, memberId });
}

void AccountStore::removeMembership(qint64 workspaceId, qint64 memberId)
{
    auto lock = m_db.lock();
    m_db.sql().run(QStringLiteral("DELETE FROM memberships WHERE workspace_id = ? AND member_id = ?"),
                   { workspaceId, memberId });
}

// Lists workspace ids in ascending order, leaving out inactive memberships; empty when there are
// none.
QList<qint64> AccountStore::activeWorkspacesOf(qint64 memberId)
{
    auto lock = m_db.lock();
    QList<qint64> result;
    auto statement = m_db.sql().prepare(
        QStringLiteral("SELECT workspace_id FROM memberships WHERE member_id = ? AND is_active = 1 "
                       "ORDER BY workspace_id"),
        { memberId });
    while (statement.next())
        result.append(statement.integer(0));
    return result;
}

namespace {

QJsonObject memberObject(const SqlStatement &statement)
{
    // columns: id, name, email, role, permissions, is_active
    return QJsonObject { { QStringLiteral("id"), statement.integer(0) },
                         { QStringLiteral("name"), statement.text(1) },
                         { QStringLiteral("email"), statement.text(2) },
                         { QStringLiteral("role"), statement.text(3) },
                         { QStringLiteral("permissions"), arrayOf(statement.text(4)) },
                         { QStringLiteral("is_active"), statement.integer(5) != 0 } };
}

// The column order must match the indexes in memberObject(). It ends in its WHERE clause so that
// callers can append a further condition or an ordering.
const QString memberQuery
    = QStringLiteral("SELECT m.id, m.name, m.email, s.role, s.permissions, s.is_active FROM memberships s "
                     "JOIN members m ON m.id = s.member_id WHERE s.workspace_id = ?");

} // namespace

// Finds inactive memberships too, with is_active false; a caller that needs an active member must
// look at that field.
std::optional<QJsonObject> AccountStore::member(qint64 workspaceId, qint64 memberId)
{
    auto lock = m_db.lock();
    auto statement
        = m_db.sql().prepare(memberQuery + QStringLiteral(" AND m.id = ?"), { workspaceId, memberId });
    if (!statement.next())
        return std::nullopt;
    return memberObject(statement);
}

QJsonArray AccountStore::members(qint64 workspaceId)
{
    auto lock = m_db.lock();
    QJsonArray result;
    auto statement = m_db.sql().prepare(memberQuery + QStringLiteral(" ORDER BY m.id"), { workspaceId });
    while (statement.next())
        result.append(memberObject(statement));
    return result;
}

// Empty when the member does not belong to the workspace or the membership is inactive, so an
// inactive member has no role here though member() still shows one.
QString AccountStore::roleOf(qint64 workspaceId, qint64 memberId)
{
    auto lock = m_db.lock();
    return m_db.sql()
        .scalar(QStringLiteral("SELECT role FROM memberships WHERE workspace_id = ? AND member_id = ? AND "
                               "is_active = 1"),
                { workspaceId, memberId })
        .toString();
}

// The returned link is the one place the plain token appears: the row holds its digest, so a lost
// token cannot be recovered from the table.
DeviceLink AccountStore::createDevice(qint64 workspaceId, qint64 memberId, const QString &name,
                                      const QString &platform, const QString &appVersion)
{
    DeviceLink link { PasswordHash::randomHex(32), QStringLiteral("dev_") + PasswordHash::randomHex(8) };
    auto lock = m_db.lock();
    m_db.sql().run(
        QStringLiteral("INSERT INTO devices (id, token_hash, workspace_id, member_id, name, platform, "
                       "app_version, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        { link.deviceId, PasswordHash::tokenDigest(link.token), workspaceId, memberId, name, platform,
          appVersion, ServiceDb::now() });
    return link;
}

// Digests the token the same way as createDevice() and looks for that digest. A revoked device is
// still returned, with the last field true, so the caller can tell it from an unknown token and
// must check the field itself.
std::optional<DeviceRecord> AccountStore::deviceByToken(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    auto lock = m_db.lock();
    auto statement = m_db.sql().prepare(
        QStringLiteral("SELECT id, workspace_id, member_id, revoked_at FROM devices WHERE token_hash = ?"),
        { PasswordHash::tokenDigest(token) });
    if (!statement.next())
        return std::nullopt;
    return DeviceRecord { statement.text(0), statement.integer(1), statement.integer(2),
                          !statement.isNull(3) };
}

// Changes the member alone; the token, the workspace and any revocation stay as they are.
void AccountStore::setDeviceMember(const QString &deviceId, qint64 memberId)
{
    auto lock = m_db.lock();
    m_db.sql().run(QStringLiteral("UPDATE devices SET member_id = ? WHERE id = ?"), { memberId, deviceId });
}

void AccountStore::revokeDevice(const QString &deviceId)
{
    auto lock = m_db.lock();
    // The NULL condition keeps the time of the first revocation when a device is revoked again.
    m_db.sql().run(QStringLiteral("UPDATE devices SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL"),
                   { ServiceDb::now(), deviceId });
}

// Devices revoked earlier keep their own time; the others all get the same one.
void AccountStore::revokeWorkspaceDevices(qint64 workspaceId)
{
    auto lock = m_db.lock();
    m_db.sql().run(
        QStringLiteral("UPDATE devices SET revoked_at = ? WHERE workspace_id = ? AND revoked_at IS NULL"),
        { ServiceDb::now(), workspaceId });
}
