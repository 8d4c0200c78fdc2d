#include "api.h"

#include "download_writer.h"
#include "identity.h"
#include "json_keys.h"
#include "turn_trace.h"
#include "value.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString noConnection = QStringLiteral("لا يوجد اتصال بالإنترنت أو الخادم لا يستجيب.");
const QString cannotConnect = QStringLiteral("تعذّر الاتصال بالخادم.");
const QString linkEnded = QStringLiteral("انتهى ربط هذا الجهاز. سجّل الدخول من جديد.");
const QString tooMany = QStringLiteral("محاولات كثيرة. انتظر دقيقة ثم حاول مرة أخرى.");
const QString busy = QStringLiteral("الخادم مشغول حالياً. سنعيد المحاولة تلقائياً.");
const QString badServer = QStringLiteral("عنوان الخادم غير صالح.");

// Which time-out ended a request, if any.
enum class Expired { none, connect, receive, send };

// Watches one request and aborts it when a phase takes too long: connecting (until the
// request goes out), sending the body, or waiting for the answer without any data.
class RequestWatch : public QObject
{
public:
    explicit RequestWatch(QNetworkReply *reply)
        : QObject(reply)
        , m_reply(reply)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            expired = m_phase;
            m_reply->abort();
        });
        if (isBodyless(reply)) {
            // Qt says that a request without a body (sent as SendOnceBody) went out only by
            // its answer. On a kept-alive connection it waits for the answer from the start;
            // on a new connection it is connecting until a probe of the same address connects.
            arm(Expired::receive, Api::timeouts.receiveMs);
            connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
                arm(Expired::connect, Api::timeouts.connectMs);
                probeConnection();
            });
        } else {
            arm(Expired::connect, Api::timeouts.connectMs);
        }
        connect(reply, &QNetworkReply::requestSent, this,
                [this] { arm(Expired::receive, Api::timeouts.receiveMs); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (total > 0 && sent < total)
                arm(Expired::send, Api::timeouts.sendMs);
            else
                arm(Expired::receive, Api::timeouts.receiveMs);
        });
        const auto answering = [this] { arm(Expired::receive, Api::timeouts.receiveMs); };
        connect(reply, &QNetworkReply::metaDataChanged, this, answering);
        connect(reply, &QNetworkReply::readyRead, this, answering);
        connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
    }

    Expired expired = Expired::none;

private:
    static bool isBodyless(const QNetworkReply *reply)
    {
        return reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "GET";
    }

    void arm(Expired phase, int ms)
    {
        m_phase = phase;
        m_timer.start(ms);
    }

    // Connects a socket of our own to the request's address: once it is connected, so is the
    // request's connection, and the wait for the answer begins.
    void probeConnection()
    {
        const QUrl url = m_reply->url();
        auto *probe = new QTcpSocket(this);
        const auto done = [this, probe] {
            probe->abort();
            probe->deleteLater();
        };
        connect(probe, &QTcpSocket::connected, this, [this, done] {
            if (m_phase == Expired::connect)
                arm(Expired::receive, Api::timeouts.receiveMs);
            done();
        });
        connect(probe, &QTcpSocket::errorOccurred, this, done);
        probe->connectToHost(url.host(),
                             quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80)));
    }

    QNetworkReply *m_reply;
    QTimer m_timer;
    Expired m_phase = Expired::connect;
};

// A request body that can be read only once. Qt's HTTP layer sends a request again, on a new
// connection, when the server closes the connection before answering; it can do so only when
// it can rewind the body. A body that refuses to rewind makes every request go out once: a
// pairing, a push or a page of changes that may already have been handled is never repeated,
// and the drop reaches the caller as a failure without an answer (the sync loop retries).
class SendOnceBody : public QIODevice
{
public:
    explicit SendOnceBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_bytes.size() - pos());
        if (count <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
};

// Starts a request whose body (empty for a GET) cannot be sent twice; the body lives as long
// as the reply.
QNetworkReply *sendOnce(QNetworkAccessManager *client, const QNetworkRequest &request, const QByteArray &verb,
                        const QByteArray &body = {})
{
    auto *device = new SendOnceBody(body);
    QNetworkReply *reply = client->sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

std::optional<int> statusOf(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

// Failures of the connection itself (no answer): the network is down or the server does
// not answer.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    // The connection closed before the answer and the request was not sent again (SendOnceBody).
    case QNetworkReply::ContentReSendError:
        return true;
    default:
        return false;
    }
}

ApiError failureWithoutAnswer(const QNetworkReply *reply, Expired expired)
{
    if (expired == Expired::connect || expired == Expired::receive)
        return ApiError(noConnection, std::nullopt, std::nullopt, true);
    if (expired == Expired::send)
        return ApiError(cannotConnect, std::nullopt, std::nullopt, true);
    if (isConnectionFailure(reply->error()))
        return ApiError(noConnection, std::nullopt, std::nullopt, true);
    return ApiError(cannotConnect, std::nullopt, std::nullopt, true);
}

// A failure of the transport (codes below 200: connection, time-out, TLS, proxy), as opposed
// to an answer with an unsuccessful status. An answer cut off half-way counts as no answer.
bool transportFailed(const QNetworkReply *reply)
{
    const int code = reply->error();
    return code > 0 && code < 200;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Each segment of a relative path, percent-encoded, so that nothing in an id can leave the
// API's folder or add a query.
std::optional<QString> encodePath(const QString &path)
{
    QStringList parts;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (qsizetype index = 0; index < segments.size(); ++index) {
        const QString &segment = segments.at(index);
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
        if (segment.isEmpty() && index == 0)
            return std::nullopt;
        parts << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    return parts.join(QLatin1Char('/'));
}

// An answer's JSON object as a map; anything else is an empty map.
QVariantMap bodyOf(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return {};
    return answerMap(document.object(), bytes);
}

// Answers larger than this are decoded on a worker thread, so that no page of changes (a
// few hundred rows take milliseconds to decode; a first page several megabytes) holds the
// screen.
constexpr qsizetype decodeOffLoopFrom = 64 * 1024;

} // namespace

Api::Timeouts Api::timeouts;

// Maps come out sorted by key; the account's payment methods are an ordered map, so the order
// the service wrote them in travels with the account as the list "payment_methods_order".
QVariantMap answerMap(const QJsonObject &object, const QByteArray &bytes)
{
    QVariantMap body = object.toVariantMap();
    const QString accountKey = QStringLiteral("account");
    const QString methodsKey = QStringLiteral("payment_methods");
    QVariantMap account = body.value(accountKey).toMap();
    if (account.value(methodsKey).typeId() == QMetaType::QVariantMap) {
        account.insert(paymentMethodsOrderKey,
                       QVariant(jsonKeysAt(bytes, { accountKey, methodsKey })).toList());
        body.insert(accountKey, account);
    }
    return body;
}

ApiError::ApiError(QString message_, std::optional<int> status_, std::optional<QVariantMap> body_,
                   bool offline_)
    : message(std::move(message_))
    , status(status_)
    , body(std::move(body_))
    , offline(offline_)
    , m_what(message.toUtf8())
{ }

HttpClientError::HttpClientError(int code_, const QString &text)
    : std::runtime_error(text.toStdString())
    , code(code_)
{ }

bool Api::acceptableServer(const QString &server)
{
    const QUrl url(server.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return false;
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/"))
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

Api::Api(QString server_, std::optional<QString> token_, QObject *parent)
    : QObject(parent)
    , server(std::move(server_))
    , token(std::move(token_))
    , version(Identity::version)
    , app(Identity::app)
{ }

Api::~Api()
{
    // Requests still running end as failures without an answer, so nobody waits forever.
    if (m_client) {
        const auto replies = m_client->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->abort();
    }
}

QNetworkAccessManager *Api::client()
{
    if (!m_client) {
        m_client = new QNetworkAccessManager(this);
        // Redirects stay on the same server, so the device token never goes elsewhere.
        m_client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return m_client;
}

QNetworkRequest Api::request(const QString &path, const QVariantMap &query) const
{
    if (!acceptableServer(server))
        throw ApiError(badServer);
    const std::optional<QString> encoded = encodePath(path);
    if (!encoded)
        throw ApiError(cannotConnect);
    QString base = server.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/api/desktop/") + *encoded, QUrl::StrictMode);
    if (!query.isEmpty()) {
        QStringList pairs;
        for (auto it = query.cbegin(); it != query.cend(); ++it)
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '='
                                         + QUrl::toPercentEncoding(s(it.value())));
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    }

    QNetworkRequest req(url);
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-Offline-Login", "local");
    if (token) {
        req.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        req.setRawHeader("X-Device-Token", token->toUtf8());
    }
    // "Clinic 3.6.0" and "Halvora-Clinic/3.6.0 (macOS)", from this client's name and version.
    req.setRawHeader("X-App-Version", (app + QLatin1Char(' ') + version).toUtf8());
    req.setRawHeader("User-Agent",
                     (QStringLiteral("Halvora-") + app + QLatin1Char('/') + version + QStringLiteral(" (")
                      + Identity::platformName + QLatin1Char(')'))
                         .toUtf8());
    // The time-outs are ours (RequestWatch); Qt's own would end a slow answer silently.
    req.setTransferTimeout(0);
    // HTTP/1.1 tells when the request has gone out, which ends the connect time-out.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return req;
}

QCoro::Task<QVariantMap> Api::get(QString path, QVariantMap query)
{
    const QNetworkRequest req = request(path, query);
    co_return co_await _send(sendOnce(client(), req, "GET"));
}

QCoro::Task<QVariantMap> Api::post(QString path, QVariantMap body)
{
    QNetworkRequest req = request(path, {});
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
    co_return co_await _send(sendOnce(client(), req, "POST", json));
}

QCoro::Task<QByteArray> Api::getAnswer(QString path, QVariantMap query)
{
    const QNetworkRequest req = request(path, query);
    co_return co_await _receive(sendOnce(client(), req, "GET"));
}

QCoro::Task<QVariantMap> Api::_send(QNetworkReply *started)
{
    const QByteArray bytes = co_await _receive(started);
    if (bytes.size() < decodeOffLoopFrom) {
        TurnTrace::mark("an answer decoded on the loop");
        co_return bodyOf(bytes);
    }
    QFuture<QVariantMap> decoding = QtConcurrent::run(&bodyOf, bytes);
    QVariantMap body = co_await decoding;
    TurnTrace::mark("an answer decoded on a worker, handed over");
    co_return body;
}

QCoro::Task<QByteArray> Api::_receive(QNetworkReply *started)
{
    const ReplyPtr reply(started);
    const auto *watch = new RequestWatch(started);
    co_await started;
    TurnTrace::mark("an answer read");
    // From here on only the reply is used: this object may be going away.

    const std::optional<int> answered = statusOf(reply.get());
    if (!answered || transportFailed(reply.get()))
        throw failureWithoutAnswer(reply.get(), watch->expired);

    QByteArray bytes = reply->readAll();
    const int status = *answered;
    if (status >= 200 && status <= 299)
        co_return bytes;

    QVariantMap body;
    if (bytes.size() < decodeOffLoopFrom) {
        body = bodyOf(bytes);
    } else {
        QFuture<QVariantMap> decoding = QtConcurrent::run(&bodyOf, bytes);
        body = co_await decoding;
    }
    QString message;
    if (status == 401) {
        message = linkEnded;
    } else if (status == 429) {
        message = tooMany;
    } else if (status < 500) {
        const QVariant text = body.value(QStringLiteral("message"));
        const bool isText = text.typeId() == QMetaType::QString && !text.toString().isEmpty();
        message = isText ? text.toString()
                         : QStringLiteral("حدث خطأ (") + QString::number(status) + QStringLiteral(").");
    } else {
        message = busy;
    }
    throw ApiError(message, status, body, status >= 500);
}

QCoro::Task<void> Api::download(QString path, QString file)
{
    QNetworkRequest req = request(path, {});
    // Asking for the encodings ourselves keeps Qt from decoding the body: its decoder takes a
    // compressed body cut off by a closed connection for a whole one, and stops a large,
    // well-compressed file as if it were an archive bomb. The body is decoded here instead,
    // straight into the file, and counts only when its stream ended.
    req.setRawHeader("Accept-Encoding", ContentDecoder::accepted);
    QNetworkReply *started = sendOnce(client(), req, "GET");
    const ReplyPtr reply(started);
    const auto *watch = new RequestWatch(started);

    // The file replaces the target only after a whole answer with status 200, so a refusal or
    // a transfer cut off half-way leaves nothing behind and an earlier copy stays as it was.
    auto writer = std::make_shared<DownloadWriter>(file);
    const auto drain = [started, writer] {
        if (statusOf(started).value_or(0) != 200)
            return;
        if (!writer->take(started->rawHeader("Content-Encoding"), started->readAll()))
            started->abort();
    };
    QObject::connect(started, &QNetworkReply::readyRead, started, drain);
    co_await started;

    Q_UNUSED(watch)
    const std::optional<int> status = statusOf(reply.get());
    if (!status) {
        writer->discard();
        throw HttpClientError(reply->error(), reply->errorString());
    }
    if (*status != 200) {
        writer->discard();
        throw ApiError(QStringLiteral("تعذّر تنزيل الملف (") + QString::number(*status) + QStringLiteral(")."),
                       *status, std::nullopt, false);
    }
    // Status 200 says nothing about the body: the transfer may still have failed after it.
    DownloadWriter::Failure failure = writer->failure();
    if (failure == DownloadWriter::Failure::None && reply->error() != QNetworkReply::NoError) {
        writer->discard();
        throw HttpClientError(reply->error(), reply->errorString());
    }
    if (failure == DownloadWriter::Failure::None) {
        drain();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        failure
            = writer->finish(reply->rawHeader("Content-Encoding"),
                             length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt);
    }
    switch (failure) {
    case DownloadWriter::Failure::None:
        co_return;
    case DownloadWriter::Failure::Disk:
        throw ApiError(QStringLiteral("تعذّر حفظ الملف."), *status, std::nullopt, false);
    case DownloadWriter::Failure::Unreadable:
        throw HttpClientError(QNetworkReply::UnknownContentError,
                              QStringLiteral("the answer's body is not valid in its encoding"));
    case DownloadWriter::Failure::Cut:
        throw HttpClientError(QNetworkReply::RemoteHostClosedError,
                              QStringLiteral("the answer ended before its whole body"));
    }
}
