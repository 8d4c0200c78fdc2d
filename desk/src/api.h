#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <exception>
#include <optional>

class QNetworkAccessManager;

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

// Client of the clinic service's desktop API under server + "/api/desktop/".
class Api : public QObject
{
    Q_OBJECT
public:
    // Only http and https servers; plain http only to loopback hosts.
    static bool acceptableServer(const QString &server);

    explicit Api(QString server, std::optional<QString> token = std::nullopt, QObject *parent = nullptr);
    ~Api() override;

    const QString server;
    std::optional<QString> token;
    const QString version;
    const QString app;

    QCoro::Task<QVariantMap> get(QString path, QVariantMap query = {});
    QCoro::Task<QVariantMap> post(QString path, QVariantMap body);
    QCoro::Task<void> download(QString path, QString file);

private:
    QNetworkAccessManager *client();
    QNetworkAccessManager *m_client = nullptr; // built on the first request, child of this object
};
