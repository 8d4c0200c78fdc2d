// The desk's state: start-up, restore, the read-only views of workspace, account and
// signed-in member, and local edits of the workspace profile.
#include "desk.h"

#include "alerts.h"
#include "api.h"
#include "clock.h"
#include "identity.h"
#include "json_keys.h"
#include "money.h"

#include <QDateTime>

namespace {

// A key-value entry as a map; an absent or unreadable one gives nothing.
std::optional<QVariantMap> readJson(LocalDb &db, const QString &key)
{
    try {
        return db.getJson(key);
    } catch (const DbError &) {
        return std::nullopt;
    }
}

// An entry that is not a map becomes an empty map instead of being dropped, so count and positions
// stay as stored. A value that is no list gives an empty result.
QVariantList listOfMaps(const QVariant &value)
{
    QVariantList result;
    const QVariantList list = value.toList();
    for (const QVariant &entry : list)
        result << QVariant(entry.toMap());
    return result;
}

} // namespace

Desk::Desk(std::unique_ptr<LocalDb> db)
    : product { Identity::kind, Identity::title, Identity::app, Identity::version,
                QStringLiteral("medical_services") }
    , lastActivity(Clock::now().toLocalTime())
    , m_db(std::move(db))
    , m_loop(
          this, [this] { _tick(); },
          [this] {
              // Caught here so that no exception passes back into the loop that made the call.
              try {
                  _startRun();
              } catch (const std::exception &error) {
                  qWarning("A sync after local changes could not start: %s", error.what());
              } catch (...) {
                  qWarning("A sync after local changes could not start: unknown failure");
              }
          })
{ }

Desk::~Desk()
{
    // Requests still running end here, while the desk can still take their outcome.
    m_loop.stopAll();
    api = nullptr;
    // Takes every Api still parented to this desk, not just the current one. Left to the QObject
    // destructor, they would be deleted only after the desk's own members are gone.
    const QList<Api *> clients = findChildren<Api *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(clients);
}

std::unique_ptr<Desk> Desk::boot(const QString &dbPath)
{
    return boot(LocalDb::open(dbPath));
}

std::unique_ptr<Desk> Desk::boot(std::unique_ptr<LocalDb> db)
{
    std::unique_ptr<Desk> desk(new Desk(std::move(db)));
    desk->_restore();

    Alerts::init(Identity::appName);
    // The alert handler can outlive the desk. The guarded pointer turns a late click into a no-op,
    // where a captured raw pointer would dangle.
    const QPointer<Desk> self(desk.get());
    Alerts::setClickHandler([self] {
        if (!self)
            return;
        self->openNotices = true;
        self->notify();
    });
    return desk;
}

// Rebuilds the desk from the key-value store. It calls getJson directly, not through readJson, so
// a DbError ends boot() instead of passing for an absent entry.
void Desk::_restore()
{
    const std::optional<QVariantMap> link = db().getJson(QStringLiteral("link"));
    if (!link) {
        // Without a link entry nothing more is loaded and no client is created here.
        stage = Stage::setup;
        return;
    }

    const QString token = s(link->value(QStringLiteral("token")));
    // An empty token is handed over as no token at all. The client is parented to this desk, which
    // is how the destructor finds it.
    api = new Api(s(link->value(QStringLiteral("server"))),
                  token.isEmpty() ? std::nullopt : std::optional<QString>(token), this);
    deviceId = s(link->value(QStringLiteral("device_id")));

    workspace = db().getJson(QStringLiteral("workspace")).value_or(QVariantMap());
    db().workspaceId = i(workspace.value(QStringLiteral("id")));

    const std::optional<QVariantMap> storedMembers = db().getJson(QStringLiteral("members"));
    // getJson yields a map, so the array sits under "list"; the sync_log entry below has the same
    // shape.
    members = storedMembers ? listOfMaps(storedMembers->value(QStringLiteral("list"))) : QVariantList();

    lastSync.reset();
    if (const std::optional<QString> text = db().get(QStringLiteral("last_sync"))) {
        QDateTime moment = QDateTime::fromString(*text, Qt::ISODateWithMs);
        // Text that neither format can read leaves lastSync empty. A readable one is turned to
        // local time: 10:00Z becomes 13:00 at UTC+3.
        if (!moment.isValid())
            moment = QDateTime::fromString(*text, Qt::ISODate);
        if (moment.isValid())
            lastSync = moment.toLocalTime();
    }

    account = db().getJson(QStringLiteral("account")).value_or(QVariantMap());

    const std::optional<QVariantMap> storedLog = db().getJson(QStringLiteral("sync_log"));
    log = storedLog ? listOfMaps(storedLog->value(QStringLiteral("list"))) : QVariantList();

    // Must follow the loading of workspace, which currency() reads; any earlier it would miss the
    // stored currency.
    Money::currency = currency();
    stage = Stage::locked;
    pending = db().pending();
}

// ---- getters

namespace {
// The signed-in member's entry in the member list, when there is one.
std::optional<QVariantMap> signedInMember(const std::optional<QVariantMap> &user, const QVariantList &members)
{
    if (!user)
        return std::nullopt;
    // Role and permissions are looked up through the member list, not the user's own map, so a
    // change to members takes effect at the next call.
    const QString id = s(user->value(QStringLiteral("id")));
    for (const QVariant &entry : members) {
        const QVariantMap member = entry.toMap();
        if (s(member.value(QStringLiteral("id"))) == id)
            return member;
    }
    return std::nullopt;
}

// Owner and manager both count as doctors; isOwner() is the narrower test.
bool isDoctorRole(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("manager");
}
} // namespace

QString Desk::userRole() const
{
    const std::optional<QVariantMap> member = signedInMember(user, members);
    return member ? s(member->value(QStringLiteral("role"))) : QString();
}

bool Desk::isOwner() const
{
    return userRole() == QLatin1String("owner");
}

bool Desk::isDoctor() const
{
    return isDoctorRole(userRole());
}

QString Desk::roleLabel() const
{
    const QString role = userRole();
    if (role == QLatin1String("owner"))
        return QStringLiteral("طبيب (المالك)");
    if (role == QLatin1String("manager"))
        return QStringLiteral("طبيب");
    // Covers every other role, including the empty one that userRole() gives when no member
    // matches.
    return QStringLiteral("استقبال");
}

QStringList Desk::permissions() const
{
    const std::optional<QVariantMap> member = signedInMember(user, members);
    const QVariant list = member ? member->value(QStringLiteral("permissions")) : QVariant();
    // Without a value of a list type these four apply. A stored empty list is still a list, so it
    // grants nothing.
    if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList)
        return { QStringLiteral("discount"), QStringLiteral("credit"), QStringLiteral("returns"),
                 QStringLiteral("till") };
    QStringList result;
    const QVariantList entries = list.toList();
    for (const QVariant &entry : entries)
        result << s(entry);
    return result;
}

bool Desk::can(const QString &permission) const
{
    // The role is tested first, so an entry missing from an owner's or manager's own list takes
    // nothing away from them.
    return isDoctor() || permissions().contains(permission);
}

// Comes from the user map itself, so the id is known even when members has no entry for it and
// userRole() is empty.
QString Desk::memberId() const
{
    return user ? s(user->value(QStringLiteral("id"))) : QString();
}

QString Desk::userName() const
{
    return user ? s(user->value(QStringLiteral("name"))) : QString();
}

QString Desk::memberName(const QVariant &memberId) const
{
    // Ids are compared as text on both sides; one that no member has gives an empty name.
    const QString id = s(memberId);
    for (const QVariant &entry : members) {
        const QVariantMap member = entry.toMap();
        if (s(member.value(QStringLiteral("id"))) == id)
            return s(member.value(QStringLiteral("name")));
    }
    return {};
}

QString Desk::wsName() const
{
    return s(workspace.value(QStringLiteral("name")));
}

QString Desk::wsSlug() const
{
    return s(workspace.value(QStringLiteral("slug")));
}

QString Desk::currency() const
{
    const QVariant value = workspace.value(QStringLiteral("currency"));
    // A value of another type, such as a number, is treated like a missing one and gives the
    // default.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        return value.toString();
    return QStringLiteral("SYP");
}

QStringList Desk::modules() const
{
    QStringList result;
    const QVariantList list = account.value(QStringLiteral("modules")).toList();
    for (const QVariant &entry : list)
        result << s(entry);
    return result;
}

// The list is never empty: a missing, empty or non-map value still offers cash.
QList<QPair<QString, QString>> Desk::paymentMethods() const
{
    const QVariant value = account.value(QStringLiteral("payment_methods"));
    const QVariantMap methods = value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
    if (methods.isEmpty())
        return { { QStringLiteral("cash"), QStringLiteral("نقداً") } };
    // The order the service sent them in; methods it does not name follow in key order.
    QStringList keys;
    // With methods card, cash and wire and the order [wire, gone, wire], this loop keeps wire once
    // and drops the unknown key; the next one adds card and cash, giving wire, card, cash.
    for (const QVariant &key : account.value(paymentMethodsOrderKey).toList()) {
        if (methods.contains(s(key)) && !keys.contains(s(key)))
            keys << s(key);
    }
    for (auto it = methods.cbegin(); it != methods.cend(); ++it) {
        if (!keys.contains(it.key()))
            keys << it.key();
    }
    QList<QPair<QString, QString>> result;
    for (const QString &key : std::as_const(keys))
        result.append({ key, s(methods.value(key)) });
    return result;
}

// ---- local edits

void Desk::changeWorkspace(const QVariantMap &changes)
{
    QVariantMap unsent = readJson(db(), QStringLiteral("workspace_changes")).value_or(QVariantMap());
    // Edits pile up by key and the latest value wins: {name: A, phone: 1} followed by {name: B}
    // leaves {name: B, phone: 1}.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        unsent.insert(it.key(), it.value());
    // Written before the copy in memory changes, so if this throws, workspace still holds its
    // former values.
    db().putJson(QStringLiteral("workspace_changes"), unsent);

    QVariantMap edited = workspace;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        edited.insert(it.key(), it.value());
    workspace = edited;
    // _restore() reads this entry, so the edit is still there after a restart.
    db().putJson(QStringLiteral("workspace"), workspace);

    db().touch();
}

// Records the present moment as well as returning it, so a call made just to look also moves
// lastActivity forward.
QDateTime Desk::activity()
{
    lastActivity = Clock::now().toLocalTime();
    return lastActivity;
}
