// The application's own updates: the check for a newer version and its installation.
#include "api.h"
#include "desk.h"
#include "platform.h"

#include <array>

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {
const QString failedPrefix = QStringLiteral("تعذّر التحديث: ");
const QString badFile = QStringLiteral("ملف التحديث غير سليم، حاول مرة أخرى.");
const QString badAddress = QStringLiteral("عنوان ملف التحديث غير مقبول.");
const QString cannotDownload = QStringLiteral("تعذّر تنزيل ملف التحديث.");
const QString cannotSave = QStringLiteral("تعذّر حفظ ملف التحديث.");
const QString cannotOpen = QStringLiteral("تعذّر فتح ملف التحديث.");

constexpr int idleTimeoutMs = 60000; // a request that receives nothing for this long is dropped

// The client goes after the current event: a coroutine resumes inside its reply's
// finished signal, where neither may be deleted yet.
struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using Client = std::unique_ptr<QNetworkAccessManager, LaterDeleter>;

// A failure of the installation with the sentence to show.
struct UpdateFailure
{
    QString message;
};

// The version goes into a file name: only digits, letters, ".", "-" and "+".
bool acceptableVersion(const QString &version)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z.+-]{1,32}$"));
    return pattern.match(version).hasMatch();
}

std::array<qint64, 3> versionParts(const QString &version)
{
    static const QRegularExpression separators(QStringLiteral("[.+-]"));
    const QStringList parts = version.split(separators);
    std::array<qint64, 3> numbers { 0, 0, 0 };
    for (qsizetype index = 0; index < 3 && index < parts.size(); ++index) {
        bool ok = false;
        const qint64 number = parts.at(index).toLongLong(&ok);
        numbers[index] = ok ? number : 0;
    }
    return numbers;
}

// Updates come over https; plain http only from this computer (a local test service).
bool acceptableDownload(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QString host = url.host().toLower();
    return scheme == QLatin1String("http")
        && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

// The program's own folder for downloaded updates, readable by its owner only.
QString updatesFolder()
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/updates");
    if (!QDir().mkpath(folder))
        return {};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Downloads url into path, reporting (received, total) as bytes arrive.
QCoro::Task<void> download(QUrl url, QString path, std::function<void(qint64, qint64)> progress)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw UpdateFailure { cannotSave };
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const Client client(new QNetworkAccessManager);
    QNetworkRequest request(url);
    request.setTransferTimeout(idleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = client->get(request); // owned by the client
    // A redirect must lead to an address the download would accept by itself.
    const QMetaObject::Connection redirects
        = QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
              if (acceptableDownload(reply->url().resolved(target)))
                  Q_EMIT reply->redirectAllowed();
              else
                  reply->abort();
          });
    bool written = true;
    const QMetaObject::Connection reads
        = QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &file, &written] {
              if (written && file.write(reply->readAll()) < 0) {
                  written = false;
                  reply->abort();
              }
          });
    const QMetaObject::Connection reports
        = QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    co_await reply;
    // The reply outlives this frame by a moment; nothing may reach the file through it.
    for (const auto &connection : { redirects, reads, reports })
        QObject::disconnect(connection);
    if (written && reply->bytesAvailable() > 0)
        written = file.write(reply->readAll()) >= 0;
    if (!written || !file.flush())
        throw UpdateFailure { cannotSave };
    if (reply->error() != QNetworkReply::NoError)
        throw UpdateFailure { cannotDownload };
    file.close();
}
} // namespace

bool Desk::_newer(const QString &version) const
{
    const auto mine = versionParts(product.version.isEmpty() ? QStringLiteral("3.6.0") : product.version);
    const auto theirs = versionParts(version);
    for (std::size_t index = 0; index < theirs.size(); ++index) {
        if (theirs[index] != mine[index])
            return theirs[index] > mine[index];
    }
    return false;
}

QCoro::Task<void> Desk::checkUpdate()
{
    const QPointer<Desk> self(this);
    try {
        if (!api)
            co_return;
        const Client client(new QNetworkAccessManager);
        QString server = api->server.trimmed();
        while (server.endsWith(QLatin1Char('/')))
            server.chop(1);
        // A plain request: none of the API client's headers (Accept among them) goes with it.
        QNetworkRequest request(QUrl(server + QStringLiteral("/api/desktop/latest")));
        request.setTransferTimeout(idleTimeoutMs);
        QNetworkReply *reply = client->get(request);
        co_await reply;
        if (!self || reply->error() != QNetworkReply::NoError)
            co_return;

        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QJsonObject apps = answer.value(QStringLiteral("apps")).toObject();
        const QJsonValue entry = apps.value(QStringLiteral("clinic-mac"));
        const QString version = s(answer.value(QStringLiteral("version")).toVariant());
        if (!entry.isObject() || !_newer(version))
            co_return;
        // The version names the downloaded file, and the address is where it comes from:
        // an offer that could not be installed safely is no offer.
        const QVariantMap app = entry.toObject().toVariantMap();
        if (!acceptableVersion(version) || !acceptableDownload(QUrl(s(app.value(QStringLiteral("url"))))))
            co_return;
        update = QVariantMap { { QStringLiteral("version"), version },
                               { QStringLiteral("notes"), answer.value(QStringLiteral("notes")).toVariant() },
                               { QStringLiteral("url"), app.value(QStringLiteral("url")) },
                               { QStringLiteral("sha256"), app.value(QStringLiteral("sha256")) },
                               { QStringLiteral("size"), app.value(QStringLiteral("size")) } };
        notify();
    } catch (const std::exception &error) {
        // The offer stays as it was.
        qWarning("The update check failed: %s", error.what());
    } catch (...) {
        qWarning("The update check failed: unknown failure");
    }
}

QCoro::Task<void> Desk::installUpdate()
{
    // One installation at a time; the strip hides its button while one runs.
    if (!update || updateProgress)
        co_return;
    const QPointer<Desk> self(this);
    const QVariantMap offer = *update;
    updateProgress = 0.0;
    notify();

    std::optional<QString> failure;
    try {
        // Send what is waiting first; a failed run reports itself and does not stop the update.
        try {
            co_await syncNow();
        } catch (const std::exception &error) {
            qWarning("The sync before the update failed: %s", error.what());
        }
        if (!self)
            co_return;

        const QString version = s(offer.value(QStringLiteral("version")));
        const QUrl url(s(offer.value(QStringLiteral("url"))));
        if (!acceptableVersion(version) || !acceptableDownload(url))
            throw UpdateFailure { badAddress };
        const QString folder = updatesFolder();
        if (folder.isEmpty())
            throw UpdateFailure { cannotSave };
        const QString path = folder + QStringLiteral("/Halvora-Clinic-") + version + QStringLiteral(".dmg");

        const std::function<void(qint64, qint64)> report = [self](qint64 received, qint64 total) {
            if (self && total > 0) {
                self->updateProgress = double(received) / double(total);
                self->notify();
            }
        };
        co_await download(url, path, report);
        if (!self)
            co_return;

        // Nothing is opened without a digest that matches.
        const QString expected = s(offer.value(QStringLiteral("sha256"))).trimmed().toLower();
        if (expected.isEmpty() || expected != sha256Of(path))
            throw UpdateFailure { badFile };

        QCoro::Task<bool> copying = backup(true);
        co_await std::move(copying);
        if (!self)
            co_return;
        // The file is handed to the system's opener, never run by this program.
        UrlOpener *opener = Platform::urlOpener();
        if (!opener || !opener->open(QUrl::fromLocalFile(path)))
            throw UpdateFailure { cannotOpen };

        updateProgress.reset();
        update.reset();
        notify();
    } catch (const UpdateFailure &error) {
        failure = error.message;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = cannotDownload;
    }
    if (failure && self) {
        updateProgress.reset();
        syncMessage = failedPrefix + *failure;
        notify();
    }
}
