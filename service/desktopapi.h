#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

class AccountStore;
class LoginThrottle;
class NoticeStore;
class RowStore;
class SitePages;
class SyncExchange;
class TestControls;
class UpdateChannel;
struct DeviceRecord;

// One request under "/api/desktop/", free of the HTTP library.
struct ApiRequest
{
    QString method;
    QString endpoint; // the path under "/api/desktop/", e.g. "notices/read"
    QMap<QString, QString> headers; // names in lower case
    QMap<QString, QString> query;
    QByteArray body;
    QString baseUrl; // how the caller reached the service, "http://host:port"
};

struct ApiAnswer
{
    // With the charset named, the HTTP library leaves answers uncompressed: its brotli at
    // full quality takes seconds for a page of changes, and a loopback needs no compression.
    static inline const QByteArray jsonType = QByteArrayLiteral("application/json; charset=utf-8");

    int status = 200;
    QByteArray body;
    QByteArray contentType = jsonType;

    static ApiAnswer json(const QJsonObject &object, int status = 200);
};

// The requests of the desktop program: linking and sign-in, the data exchange, notices,
// web links, attachment files and the update announcement.
class DesktopApi
{
public:
    DesktopApi(AccountStore &accounts, RowStore &rows, NoticeStore &notices, SyncExchange &exchange,
               SitePages &pages, UpdateChannel &updates, LoginThrottle &throttle, TestControls &controls);

    // Never throws: refusals and failures become answers.
    ApiAnswer handle(const ApiRequest &request);

private:
    ApiAnswer route(const ApiRequest &request);
    // The device of the request's token, which must come both as the bearer token and as
    // "X-Device-Token"; a missing, unknown or revoked one is refused with 401.
    DeviceRecord authenticate(const ApiRequest &request);
    // The member of this e-mail when the password is right; counts failures.
    qint64 checkCredentials(const QString &email, const QString &password);

    ApiAnswer pair(const ApiRequest &request);
    ApiAnswer verify(const ApiRequest &request);
    ApiAnswer unpair(const ApiRequest &request);
    ApiAnswer push(const ApiRequest &request);
    ApiAnswer changes(const ApiRequest &request);
    ApiAnswer notices(const ApiRequest &request);
    ApiAnswer readNotices(const ApiRequest &request);
    ApiAnswer webLink(const ApiRequest &request);
    ApiAnswer file(const ApiRequest &request);
    ApiAnswer latest(const ApiRequest &request);

    AccountStore &m_accounts;
    RowStore &m_rows;
    NoticeStore &m_notices;
    SyncExchange &m_exchange;
    SitePages &m_pages;
    UpdateChannel &m_updates;
    LoginThrottle &m_throttle;
    TestControls &m_controls;
};
