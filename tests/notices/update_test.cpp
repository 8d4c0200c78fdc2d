/*
 * Follows an update from the version comparison through the offer to the opened disk image.
 * checkUpdate() reads the service's latest answer and stores an acceptable one in `update`;
 * installUpdate() works from that offer, so tests check before they install. A successful install
 * clears the offer, while a failed one keeps it and puts its reason in `syncMessage`.
 * `updateProgress` has a value only while an install runs, which is why tests sample it from the
 * changed signal.
 */
#include "desk_test_access.h"
#include "notices_fixture.h"
#include "test_service.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

using UpdateTest = NoticesTest;

TEST_F(UpdateTest, VersionComparison)
{
    // The results fit a running version of 3.6.0. Missing parts count as zero, so 3.6 is equal and
    // 4 is newer; what follows a dash or plus does not make an equal number newer, and text
    // without a number is never newer.
    const struct
    {
        const char *version;
        bool newer;
    } cases[] = {
        { "3.10.0", true }, { "3.6.1-beta", true }, { "3.7", true },    { "4", true },
        { "3.6.0", false }, { "3.6.0+5", false },   { "3.6", false },   { "3.5.99", false },
        { "", false },      { "beta", false },      { "3.x.9", false }, { "2.99.99", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeskTestAccess::newer(*desk, QString::fromLatin1(c.version)), c.newer) << c.version;
}

class UpdateServiceTest : public LinkedNoticesTest
{
protected:
    void check() { QCoro::waitFor(desk->checkUpdate()); }
    void install() { QCoro::waitFor(desk->installUpdate()); }

    // A well-formed entry whose digest and size belong to no real file. That is enough for tests
    // that end at the offer or at a download that fails.
    QJsonObject entry(const QString &url) const
    {
        return { { QStringLiteral("url"), url },
                 { QStringLiteral("sha256"), QString(64, QLatin1Char('a')) },
                 { QStringLiteral("size"), 10 } };
    }
    // The shape of the service's latest answer: `apps` maps a platform key to its entry, and the
    // desk under test looks for clinic-mac.
    QJsonObject answer(const QString &version, const QJsonObject &apps) const
    {
        return { { QStringLiteral("version"), version },
                 { QStringLiteral("notes"), QStringLiteral("إصلاحات") },
                 { QStringLiteral("apps"), apps } };
    }

    // 32 bytes repeated 2000 times give 64000 bytes.
    const QByteArray image = QByteArrayLiteral("Halvora Clinic 3.7.0 disk image\n").repeated(2000);
};

TEST_F(UpdateServiceTest, OffersOnlyANewerWellFormedVersion)
{
    const QString good = service.url() + QStringLiteral("/downloads/Halvora-Clinic-3.7.dmg");
    // Each refused row breaks one condition and keeps the rest valid. A suffix is no way round the
    // checks: 3.7-../../evil has a newer number but holds path parts, and 3.7.0- with 40 letters
    // is 46 characters long. As for addresses, the linked service itself and https elsewhere are
    // accepted, while plain http to another host and a relative path are not.
    const struct
    {
        QJsonObject answer;
        bool offered;
        const char *what;
    } cases[] = {
        { answer(QStringLiteral("3.7"), { { QStringLiteral("clinic-mac"), entry(good) } }), true, "newer" },
        { answer(QStringLiteral("3.6.0"), { { QStringLiteral("clinic-mac"), entry(good) } }), false,
          "equal" },
        { answer(QStringLiteral("3.7"), { { QStringLiteral("clinic-win"), entry(good) } }), false,
          "no clinic-mac" },
        { answer(QStringLiteral("3.7"), { { QStringLiteral("clinic-mac"), QStringLiteral("x") } }), false,
          "entry not an object" },
        { answer(QStringLiteral("3.7-../../evil"), { { QStringLiteral("clinic-mac"), entry(good) } }), false,
          "path in version" },
        { answer(QStringLiteral("3.7.0-") + QString(40, QLatin1Char('b')),
                 { { QStringLiteral("clinic-mac"), entry(good) } }),
          false, "long version" },
        { answer(QStringLiteral("3.7"),
                 { { QStringLiteral("clinic-mac"), entry(QStringLiteral("http://example.com/u.dmg")) } }),
          false, "plain http elsewhere" },
        { answer(QStringLiteral("3.7"),
                 { { QStringLiteral("clinic-mac"), entry(QStringLiteral("/downloads/u.dmg")) } }),
          false, "relative address" },
        { answer(QStringLiteral("3.7"),
                 { { QStringLiteral("clinic-mac"),
                     entry(QStringLiteral("https://updates.example.com/u.dmg")) } }),
          true, "https" },
    };
    for (const auto &c : cases) {
        // A check that finds nothing leaves an earlier offer standing, so without this reset the
        // accepted first row would make the refused ones after it look offered.
        desk->update.reset();
        service.setLatestAnswer(c.answer);
        check();
        EXPECT_EQ(desk->update.has_value(), c.offered) << c.what;
    }

    // A later check without a newer version keeps the offer.
    service.publishUpdate(QStringLiteral("3.7"), QStringLiteral("إصلاحات"), image);
    check();
    ASSERT_TRUE(desk->update);
    EXPECT_EQ(desk->update->value(QStringLiteral("version")).toString(), QStringLiteral("3.7"));
    EXPECT_EQ(desk->update->value(QStringLiteral("notes")).toString(), QStringLiteral("إصلاحات"));
    // The service builds the address from the published version, so it equals the one written out
    // at the top.
    EXPECT_EQ(desk->update->value(QStringLiteral("url")).toString(), good);
    service.publishUpdate(QStringLiteral("3.6.0"), {}, image);
    check();
    EXPECT_TRUE(desk->update);

    // The request goes out without the client's headers.
    const auto requests = service.journal(QStringLiteral("latest"));
    ASSERT_FALSE(requests.isEmpty());
    for (const char *header :
         { "Authorization", "X-Device-Token", "X-App-Version", "X-Offline-Login", "Accept" })
        EXPECT_TRUE(requests.last().header(QString::fromLatin1(header)).isEmpty()) << header;
    // The network layer may send a User-Agent of its own, so only the client's prefix is ruled
    // out, not the header.
    EXPECT_FALSE(requests.last().header(QStringLiteral("User-Agent")).startsWith(QStringLiteral("Halvora-")));
}

TEST_F(UpdateServiceTest, GoodDownloadIsOpenedOnceAfterABackup)
{
    service.publishUpdate(QStringLiteral("3.7.0"), {}, image);
    check();
    ASSERT_TRUE(desk->update);

    QList<double> progress;
    // Connected before install() so that the opening zero is heard. The value is empty outside an
    // install, and such signals are skipped.
    QObject::connect(desk.get(), &Desk::changed, desk.get(), [this, &progress] {
        if (desk->updateProgress)
            progress << *desk->updateProgress;
    });
    install();

    ASSERT_EQ(fakes.opener->opened.size(), 1);
    const QString path = fakes.opener->opened.first().toLocalFile();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/updates/Halvora-Clinic-3.7.0.dmg"))) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).path(),
              QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                  + QStringLiteral("/updates"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);
    // The mask keeps the owner, group and other bits of Qt's permissions and drops the separate
    // set for the current user. What remains must be owner read and write alone.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0.0);
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_FALSE(desk->update);
    EXPECT_FALSE(desk->updateProgress);
    // The date in the name comes from the clock that the fixture fixes at 14 March 2025.
    EXPECT_TRUE(
        QFileInfo::exists(backupFolder() + QStringLiteral("/halvora-clinic-2025-03-14-before-update.db")));

    // The offer is gone after the first install, so a second call has nothing to work from and
    // opens nothing.
    install();
    EXPECT_EQ(fakes.opener->opened.size(), 1);
}

TEST_F(UpdateServiceTest, BadOrMissingDigestNeverOpensTheFile)
{
    const QString message = QStringLiteral("تعذّر التحديث: ملف التحديث غير سليم، حاول مرة أخرى.");
    // Either digest still lets check() make an offer; the refusal comes from install(), once the
    // downloaded bytes are compared.
    for (const QString &digest : { QString(), QString(64, QLatin1Char('0')) }) {
        service.publishUpdate(QStringLiteral("3.7.0"), {}, image, digest);
        // Both are cleared for each round, or the message left by the first digest would satisfy
        // the expectation for the second.
        desk->update.reset();
        desk->syncMessage.reset();
        check();
        ASSERT_TRUE(desk->update);
        install();
        EXPECT_TRUE(fakes.opener->opened.isEmpty());
        EXPECT_EQ(desk->syncMessage.value_or(QString()), message);
        EXPECT_TRUE(desk->update);
        EXPECT_FALSE(desk->updateProgress);
        // The backup belongs to an install that goes ahead: a file that fails its digest leaves
        // none behind.
        EXPECT_FALSE(QFileInfo::exists(backupFolder()
                                       + QStringLiteral("/halvora-clinic-2025-03-14-before-update.db")));
    }
}

TEST_F(UpdateServiceTest, FailedDownloadKeepsTheOffer)
{
    // Nothing is published under this address, so the install fails at the download and the digest
    // plays no part.
    QJsonObject broken = entry(service.url() + QStringLiteral("/downloads/missing.dmg"));
    service.setLatestAnswer(answer(QStringLiteral("3.7.0"), { { QStringLiteral("clinic-mac"), broken } }));
    check();
    ASSERT_TRUE(desk->update);
    install();
    EXPECT_TRUE(fakes.opener->opened.isEmpty());
    EXPECT_TRUE(desk->update);
    EXPECT_FALSE(desk->updateProgress);
    // Only the fixed opening of the message is compared; the reason after it is left open.
    EXPECT_TRUE(desk->syncMessage.value_or(QString()).startsWith(QStringLiteral("تعذّر التحديث: ")));
}

TEST_F(UpdateServiceTest, UnlinkedComputerDoesNotAsk)
{
    // The link is read at boot, so it has to be removed before the desk is started again.
    desk->db().put(QStringLiteral("link"), std::nullopt);
    boot();
    service.publishUpdate(QStringLiteral("3.7.0"), {}, image);
    check();
    EXPECT_FALSE(desk->update);
    EXPECT_TRUE(service.journal(QStringLiteral("latest")).isEmpty());
}

TEST_F(UpdateServiceTest, UnknownSizeKeepsTheProgressAtZeroUntilTheEnd)
{
    // A server of its own on loopback that sends the file without a length.
    QTcpServer server;
    // No port is given, so the system picks a free one; serverPort() supplies it for the address
    // below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            // Without a Content-Length the end of the body is the closing of the connection, so
            // the client cannot know the total while it reads.
            socket->write(
                "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n\r\n");
            socket->write(image);
            // Qt sends what is still waiting to be written before it closes, so the whole image
            // goes out.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    const QString url
        = QStringLiteral("http://127.0.0.1:%1/Halvora-Clinic-3.7.0.dmg").arg(server.serverPort());
    // The real digest of the image, since this install has to pass the comparison and reach the
    // opener.
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    // The entry does state the size, 64000, and progress is still expected to stay at zero: it
    // follows the length given by the download's own response, not the one in the offer.
    service.setLatestAnswer(answer(QStringLiteral("3.7.0"),
                                   { { QStringLiteral("clinic-mac"),
                                       QJsonObject { { QStringLiteral("url"), url },
                                                     { QStringLiteral("sha256"), digest },
                                                     { QStringLiteral("size"), image.size() } } } }));
    check();
    ASSERT_TRUE(desk->update);

    QList<double> progress;
    QObject::connect(desk.get(), &Desk::changed, desk.get(), [this, &progress] {
        if (desk->updateProgress)
            progress << *desk->updateProgress;
    });
    install();
    // Zero while bytes arrive; the client may report the whole once the download has ended.
    ASSERT_GE(progress.size(), 2);
    // Stops one short of the end, so the last report alone may be something other than zero.
    for (qsizetype index = 0; index + 1 < progress.size(); ++index)
        EXPECT_EQ(progress.at(index), 0.0) << index;
    EXPECT_EQ(fakes.opener->opened.size(), 1) << desk->syncMessage.value_or(QString()).toStdString();
    EXPECT_FALSE(desk->update);
}
