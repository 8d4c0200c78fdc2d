#pragma once

#include <exception>
#include <optional>
#include <stdexcept>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Every failure of a request to the service: a sentence for the user, the status and body
// of the answer (when there was one) and whether the failure is transient.
class ApiError : public std::exception
{
public:
    explicit ApiError(QString message, std::optional<int> status = std::nullopt,
                      std::optional<QVariantMap> body = std::nullopt, bool offline = false);
    const char *what() const noexcept override { return m_what.constData(); }

    QString message;
    std::optional<int> status;
    std::optional<QVariantMap> body;
    bool offline = false;

private:
    QByteArray m_what;
};

// A download that got no whole answer: the HTTP client's own failure, passed on unmapped, or
// a body with status 200 that was cut short or cannot be decoded.
class HttpClientError : public std::runtime_error
{
public:
    HttpClientError(int code, const QString &text);
    int code; // QNetworkReply::NetworkError
};

// An answer's JSON object (already decoded from `bytes`) as the map that get() gives: the
// account's payment methods keep the order in which `bytes` holds them. Safe on any thread.
QVariantMap answerMap(const QJsonObject &object, const QByteArray &bytes);

// Client of the clinic service's desktop API under server + "/api/desktop/".
class Api : public QObject
{
    Q_OBJECT
public:
    // Only http and https servers; plain http only to loopback hosts.
    static bool acceptableServer(const QString &server);

    // Time-outs in milliseconds: connecting, waiting for the answer, sending the request.
    struct Timeouts
    {
        int connectMs = 12000;
        int receiveMs = 90000;
        int sendMs = 90000;
    };
    static Timeouts timeouts; // tests shorten them

    explicit Api(QString server, std::optional<QString> token = std::nullopt, QObject *parent = nullptr);
    ~Api() override;

    const QString server;
    std::optional<QString> token;
    const QString version;
    const QString app;

    QCoro::Task<QVariantMap> get(QString path, QVariantMap query = {});
    // The same request, answered with the body's bytes undecoded (for a caller that decodes
    // them elsewhere, with answerMap); failures as for get.
    QCoro::Task<QByteArray> getAnswer(QString path, QVariantMap query = {});
    QCoro::Task<QVariantMap> post(QString path, QVariantMap body);
    QCoro::Task<void> download(QString path, QString file);

private:
    QNetworkAccessManager *client();
    QNetworkRequest request(const QString &path, const QVariantMap &query) const;
    QCoro::Task<QVariantMap> _send(QNetworkReply *reply);
    // The body of a successful answer; an ApiError for every other outcome.
    QCoro::Task<QByteArray> _receive(QNetworkReply *reply);
    QNetworkAccessManager *m_client = nullptr; // built on the first request, child of this object
};
