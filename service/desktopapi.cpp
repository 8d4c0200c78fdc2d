/*
 * Answers the requests of paired desktop devices. A request enters through handle, goes to one
 * handler by method and endpoint, and comes back as an ApiAnswer; handlers signal a refusal by
 * throwing ServiceRefusal, which handle turns into a JSON reply. Pairing checks an email and
 * password and issues a device token, and the handlers that work on a workspace's data later take
 * that workspace from the token's device record, not from the request. The stores and services
 * passed to the constructor do the actual work.
 */
#include "desktopapi.h"

#include "accountstore.h"
#include "jsontext.h"
#include "loginthrottle.h"
#include "noticestore.h"
#include "rowstore.h"
#include "servicerefusal.h"
#include "sitepages.h"
#include "syncexchange.h"
#include "testcontrols.h"
#include "updatechannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Used for an unknown email and for a wrong password alike, so the reply does not tell which of
// the two it was.
const QString wrongCredentials = QStringLiteral("البريد أو كلمة المرور غير صحيحة.");
const QString notMember = QStringLiteral("هذا الحساب لا يتبع هذه العيادة.");

// Reads the body as a JSON object. A blank body counts as an empty object, so its fields read as
// empty strings and the handler decides what that means. Broken JSON, or valid JSON of another
// kind such as [1], is refused with 400.
QJsonObject bodyOf(const ApiRequest &request)
{
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ServiceRefusal(400, QStringLiteral("طلب غير صالح."), QStringLiteral("bad_request"));
    return document.object();
}

} // namespace

ApiAnswer ApiAnswer::json(const QJsonObject &object, int status)
{
    return { status, QJsonDocument(object).toJson(QJsonDocument::Compact), ApiAnswer::jsonType };
}

DesktopApi::DesktopApi(AccountStore &accounts, RowStore &rows, NoticeStore &notices, SyncExchange &exchange,
                       SitePages &pages, UpdateChannel &updates, LoginThrottle &throttle,
                       TestControls &controls)
    : m_accounts(accounts)
    , m_rows(rows)
    , m_notices(notices)
    , m_exchange(exchange)
    , m_pages(pages)
    , m_updates(updates)
    , m_throttle(throttle)
    , m_controls(controls)
{ }

// The one place where exceptions become answers, so handlers can throw at any depth. A refusal
// keeps its own status and message, with a reason only if it has one. Other standard exceptions
// are logged in detail, while the client gets just a general message and status 500.
ApiAnswer DesktopApi::handle(const ApiRequest &request)
{
    try {
        return route(request);
    } catch (const ServiceRefusal &refusal) {
        QJsonObject body { { QStringLiteral("message"), refusal.message } };
        if (!refusal.reason.isEmpty())
            body.insert(QStringLiteral("reason"), refusal.reason);
        return ApiAnswer::json(body, refusal.status);
    } catch (const std::exception &failure) {
        qWarning("service: %s %s failed: %s", qPrintable(request.method), qPrintable(request.endpoint),
                 failure.what());
        return ApiAnswer::json({ { QStringLiteral("message"), QStringLiteral("خطأ في الخادم.") } }, 500);
    }
}

// Picks the handler but checks no token: a new handler that needs a paired device must call
// authenticate itself. A known endpoint with the wrong method falls through to the same 404 as an
// unknown one.
ApiAnswer DesktopApi::route(const ApiRequest &request)
{
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const QString &endpoint = request.endpoint;
    if (post && endpoint == QLatin1String("pair"))
        return pair(request);
    if (post && endpoint == QLatin1String("verify"))
        return verify(request);
    if (post && endpoint == QLatin1String("unpair"))
        return unpair(request);
    if (post && endpoint == QLatin1String("push"))
        return push(request);
    if (get && endpoint == QLatin1String("changes"))
        return changes(request);
    if (get && endpoint == QLatin1String("notices"))
        return notices(request);
    if (post && endpoint == QLatin1String("notices/read"))
        return readNotices(request);
    if (post && endpoint == QLatin1String("web-link"))
        return webLink(request);
    // The only prefix match, because the file's id follows the slash; the other endpoints must
    // match exactly.
    if (get && endpoint.startsWith(QLatin1String("file/")))
        return file(request);
    if (get && endpoint == QLatin1String("latest"))
        return latest(request);
    throw ServiceRefusal(404, QStringLiteral("طلب غير معروف."), QStringLiteral("not_found"));
}

// Finds the device behind a request. The same token must arrive in both headers, and a missing,
// differing, unknown or revoked token ends in the same 401, so a caller gets either a usable
// record or an exception.
DeviceRecord DesktopApi::authenticate(const ApiRequest &request)
{
    const QString authorization = request.headers.value(QStringLiteral("authorization"));
    const QString deviceToken = request.headers.value(QStringLiteral("x-device-token"));
    const QString prefix = QStringLiteral("Bearer ");
    const QString bearer
        = authorization.startsWith(prefix) ? authorization.mid(prefix.size()).trimmed() : QString();
    // Without the empty test, two absent headers would compare equal and an empty token would be
    // looked up.
    if (!bearer.isEmpty() && bearer == deviceToken) {
        const std::optional<DeviceRecord> device = m_accounts.deviceByToken(bearer);
        if (device && !device->revoked)
            return *device;
    }
    throw ServiceRefusal(401, QStringLiteral("انتهى ربط هذا الجهاز."), QStringLiteral("unauthenticated"));
}

// Shared by pair and verify. Returns the member's id or throws, and reports each outcome to the
// throttle under the email as given, which the callers trim first.
qint64 DesktopApi::checkCredentials(const QString &email, const QString &password)
{
    // Asked before the password is looked at, so a blocked email gets 429 even with the right
    // password.
    if (m_throttle.blocked(email))
        throw ServiceRefusal(429, QStringLiteral("محاولات كثيرة. انتظر دقيقة ثم حاول مرة أخرى."),
                             QStringLiteral("throttled"));
    const std::optional<qint64> member = m_accounts.memberByEmail(email);
    // The order matters: member is dereferenced only once it is known to be set, and an empty
    // password is refused without calling checkPassword. All three cases count as a failed
    // attempt.
    if (!member || password.isEmpty() || !m_accounts.checkPassword(*member, password)) {
        m_throttle.failed(email);
        throw ServiceRefusal(422, wrongCredentials, QStringLiteral("invalid_credentials"));
    }
    m_throttle.succeeded(email);
    return *member;
}

// Links a new device to one workspace. A slug in the body chooses it; without one, a member of a
// single workspace gets that one, and a member of several gets a list to choose from. No device is
// created until the choice is settled.
ApiAnswer DesktopApi::pair(const ApiRequest &request)
{
    const QJsonObject body = bodyOf(request);
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    const qint64 member = checkCredentials(email, body.value(QStringLiteral("password")).toString());
    const QList<qint64> workspaces = m_accounts.activeWorkspacesOf(member);
    const QString slug = body.value(QStringLiteral("workspace")).toString().trimmed();
    qint64 workspace = 0;
    if (!slug.isEmpty()) {
        const std::optional<qint64> chosen = m_accounts.workspaceBySlug(slug);
        // An unknown slug and a workspace the member does not belong to get the same reply.
        if (!chosen || !workspaces.contains(*chosen))
            throw ServiceRefusal(422, notMember, QStringLiteral("not_member"));
        workspace = *chosen;
    } else if (workspaces.isEmpty()) {
        throw ServiceRefusal(422, QStringLiteral("هذا الحساب غير مرتبط بأي عيادة."),
                             QStringLiteral("not_member"));
    } else if (workspaces.size() > 1) {
        QJsonArray choices;
        for (const qint64 id : workspaces) {
            const QJsonObject data = m_accounts.workspace(id);
            choices.append(QJsonObject { { QStringLiteral("name"), data.value(QStringLiteral("name")) },
                                         { QStringLiteral("slug"), data.value(QStringLiteral("slug")) } });
        }
        // Status 409 asks the client to send the request again with one of these slugs as
        // workspace. The credentials are checked afresh then, as nothing is remembered between the
        // two calls. The choices travel under the key pharmacies.
        return ApiAnswer::json(
            { { QStringLiteral("message"), QStringLiteral("اختر العيادة التي تريد ربط الجهاز بها.") },
              { QStringLiteral("pharmacies"), choices } },
            409);
    } else {
        workspace = workspaces.first();
    }
    // These texts come from the client, so they are cut to 200, 60 and 30 characters; longer ones
    // are shortened, not refused.
    const DeviceLink link = m_accounts.createDevice(
        workspace, member, body.value(QStringLiteral("device_name")).toString().left(200),
        body.value(QStringLiteral("platform")).toString().left(60),
        body.value(QStringLiteral("app_version")).toString().left(30));
    return ApiAnswer::json(
        { { QStringLiteral("token"), link.token },
          { QStringLiteral("device_id"), link.deviceId },
          { QStringLiteral("workspace"), m_accounts.workspace(workspace) },
          { QStringLiteral("user"), m_accounts.member(workspace, member).value_or(QJsonObject()) } });
}

// Changes which member is using an already paired device. The token is checked before the
// credentials, so an unpaired caller never reaches the password check.
ApiAnswer DesktopApi::verify(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    const QJsonObject body = bodyOf(request);
    const qint64 member = checkCredentials(body.value(QStringLiteral("email")).toString().trimmed(),
                                           body.value(QStringLiteral("password")).toString());
    const std::optional<QJsonObject> user = m_accounts.member(device.workspaceId, member);
    // Right credentials are not enough: the member must also belong to this device's workspace and
    // be active there.
    if (!user || !user->value(QStringLiteral("is_active")).toBool())
        throw ServiceRefusal(422, notMember, QStringLiteral("not_member"));
    // From here on the device record names this member, whose role push looks up and whose id
    // webLink passes on.
    m_accounts.setDeviceMember(device.id, member);
    return ApiAnswer::json({ { QStringLiteral("user"), *user } });
}

ApiAnswer DesktopApi::unpair(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    m_accounts.revokeDevice(device.id);
    return ApiAnswer::json({ { QStringLiteral("ok"), true } });
}

ApiAnswer DesktopApi::push(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    const QJsonObject body = bodyOf(request);
    // Looked up on each push instead of being stored with the device, so the role used is the one
    // the store gives at that moment.
    const QString role = m_accounts.roleOf(device.workspaceId, device.memberId);
    return ApiAnswer::json(m_exchange.push(device.workspaceId, role, body));
}

ApiAnswer DesktopApi::changes(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    // The exchange returns finished bytes, so they are sent without going through ApiAnswer::json.
    // The since and resume values are passed on as received, empty when absent.
    return { 200,
             m_exchange.changes(device.workspaceId, request.query.value(QStringLiteral("since")),
                                request.query.value(QStringLiteral("resume")), m_controls.pageSize()),
             ApiAnswer::jsonType };
}

ApiAnswer DesktopApi::notices(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    return ApiAnswer::json(m_notices.list(device.workspaceId));
}

ApiAnswer DesktopApi::readNotices(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    const QJsonObject body = bodyOf(request);
    // Stays unset when the body has no id, which tells markRead that no single notice was named.
    // An id that is present but not a whole number is refused with 422, so a bad id is not
    // mistaken for a missing one.
    std::optional<qint64> id;
    if (body.contains(QStringLiteral("id"))) {
        bool ok = false;
        id = jsonText(body.value(QStringLiteral("id"))).toLongLong(&ok);
        if (!ok)
            throw ServiceRefusal(422, QStringLiteral("تنبيه غير معروف."), QStringLiteral("not_found"));
    }
    m_notices.markRead(device.workspaceId, id);
    // Counted after the marking, so the client gets the new number.
    return ApiAnswer::json({ { QStringLiteral("ok"), true },
                             { QStringLiteral("unread"), m_notices.unread(device.workspaceId) } });
}

ApiAnswer DesktopApi::webLink(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    const QJsonObject body = bodyOf(request);
    const QString url = m_pages.issue(device.workspaceId, body.value(QStringLiteral("path")).toString(),
                                      request.baseUrl, device.memberId);
    return ApiAnswer::json({ { QStringLiteral("url"), url } });
}

ApiAnswer DesktopApi::file(const ApiRequest &request)
{
    const DeviceRecord device = authenticate(request);
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id = request.endpoint.mid(QStringLiteral("file/").size());
    // The id is matched before the store is asked. For file/a/b the id is a/b, which the pattern
    // rejects because of the slash, and the reply is the same 404 as for an absent file.
    const std::optional<QByteArray> bytes
        = idPattern.match(id).hasMatch() ? m_rows.file(device.workspaceId, id) : std::nullopt;
    if (!bytes)
        throw ServiceRefusal(404, QStringLiteral("الملف غير موجود."), QStringLiteral("not_found"));
    const std::optional<QJsonObject> row
        = m_rows.get(device.workspaceId, QStringLiteral("cl_attachments"), id);
    const QString mime = row ? row->value(QStringLiteral("mime")).toString() : QString();
    static const QRegularExpression mimePattern(QStringLiteral("^[a-z]+/[a-z0-9.+-]+$"));
    // The stored type is used only if it has the plain lower-case form, as image/png does. One
    // with parameters, such as text/plain; charset=utf-8, or a missing attachment row falls back
    // to the general binary type, and the file is still sent.
    return { 200, *bytes,
             mimePattern.match(mime).hasMatch() ? mime.toLatin1()
                                                : QByteArrayLiteral("application/octet-stream") };
}

// Does not call authenticate, so a device can ask for the latest version before it is paired.
ApiAnswer DesktopApi::latest(const ApiRequest &request)
{
    return ApiAnswer::json(m_updates.answer(request.baseUrl));
}
