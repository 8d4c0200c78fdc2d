// The D-Bus notifications against a private bus started by the test, with a small
// recording notification server of our own on it.
#include "dbus_notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {
// What the tests check of one Notify call. The replaced id, the icon and the timeout are not kept.
struct Call
{
    QString app;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// Answers the Notifications interface and records every Notify call. It lives in a thread
// of its own, so that the client's blocking calls from the main thread get their answers.
class RecordingServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit RecordingServer(QStringList capabilities)
        : m_capabilities(std::move(capabilities))
    { }

    QList<Call> calls() const
    {
        // Notify appends in the server's thread while the test polls from the main thread, so the
        // list is copied under the lock.
        const QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public Q_SLOTS:
    // Needs no lock, as the list is const and set before the thread starts.
    QStringList GetCapabilities() { return m_capabilities; }

    // Slot name and parameter types together form the D-Bus method, with signature susssasa{sv}i.
    // The unnamed parameters are unused but must stay, or the client's call would find no match.
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        const QMutexLocker lock(&m_mutex);
        m_calls.append({ app, summary, body, actions, hints });
        // Ids follow the order of the calls: the first gets 1 + 40 = 41, the second 42. The click
        // test relies on these numbers.
        return uint(m_calls.size()) + 40;
    }

private:
    const QStringList m_capabilities;
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// Processes events until done() or a bounded wait ends.
template<typename Done> bool waitUntil(Done done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        // Replies, signals and process output reach this thread through its event loop, so merely
        // sleeping would wait in vain.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from using a full core.
        QThread::msleep(1);
    }
    // Asks once more, so a condition met in the last round still counts. done() is therefore
    // called repeatedly and should change nothing.
    return done();
}

// Gives each test a bus of its own, with up to two named connections from this process: "server"
// for the recording object and "client" for the code under test. Googletest calls TearDown even
// when SetUp skips or fails, so TearDown checks what was really started.
class DbusNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(folder.isValid());
        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder.path())
                       .toUtf8());
        // Closing flushes the text to disk before the daemon reads it.
        file.close();
        // With --nofork the daemon remains this QProcess's child and can be stopped later. The
        // configuration names only a folder for the socket, so the actual address has to be read
        // from the daemon's output.
        bus.start(daemon,
                  { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address") });
        ASSERT_TRUE(bus.waitForStarted(5000));
        // Also ends when the daemon exits, so a refused configuration fails at once instead of
        // after five seconds; the address is then empty.
        ASSERT_TRUE(waitUntil([this] { return bus.canReadLine() || bus.state() != QProcess::Running; }));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }

    void TearDown() override
    {
        if (server) {
            // The order matters: first the bus stops delivering calls, then the thread ends, and
            // only then is the object deleted, when no slot can be running on it.
            QDBusConnection::disconnectFromBus(QStringLiteral("server"));
            serverThread.quit();
            serverThread.wait();
            server.reset();
        }
        // Outside the block above, because a client can exist in a test that started no server.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            if (!bus.waitForFinished(5000))
                bus.kill();
        }
    }

    void startServer(const QStringList &capabilities)
    {
        server = std::make_unique<RecordingServer>(capabilities);
        // Done before the object is registered, so that every call is handled in the other thread.
        server->moveToThread(&serverThread);
        serverThread.start();
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("server"));
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server.get(),
                                              QDBusConnection::ExportAllSlots));
        // The name is claimed last: a client that sees it finds the object already answering.
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    QDBusConnection client() const
    {
        // Qt returns the existing connection when the name is already in use, so repeated calls
        // share one.
        return QDBusConnection::connectToBus(address, QStringLiteral("client"));
    }

    // Declared before the process, and so destroyed after it: the folder holds the configuration
    // and the daemon's socket.
    QTemporaryDir folder;
    QProcess bus;
    QString address;
    QThread serverThread;
    std::unique_ptr<RecordingServer> server;
};
} // namespace

TEST_F(DbusNotificationsTest, ShowsEscapedTextAndReportsTheClick)
{
    // "body-markup" is what makes the client escape the body; the summary is plain text and
    // arrives unchanged.
    startServer({ QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions") });
    DbusNotifications notifications(client());
    ASSERT_TRUE(notifications.init(QStringLiteral("Halvora Clinic")));

    int clicks = 0;
    notifications.show(QStringLiteral("وصل <b>سامي</b>"), QStringLiteral("a & <i>b</i>"),
                       [&clicks] { ++clicks; });
    ASSERT_TRUE(waitUntil([this] { return server->calls().size() == 1; }));
    const Call call = server->calls().first();
    EXPECT_EQ(call.app, QStringLiteral("Halvora Clinic"));
    EXPECT_EQ(call.summary, QStringLiteral("وصل <b>سامي</b>"));
    EXPECT_EQ(call.body, QStringLiteral("a &amp; &lt;i&gt;b&lt;/i&gt;"));
    // Actions are sent as pairs of key and label, so a single action takes two entries.
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), QStringLiteral("default"));
    EXPECT_TRUE(call.hints.contains(QStringLiteral("sound-name")));

    // Let the reply with the notification's id arrive, then click it.
    QDBusConnection serverBus(QStringLiteral("server"));
    const auto click = [&serverBus](uint id, const QString &action) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        serverBus.send(signal);
    };
    // Waiting for this second call keeps the event loop running, which also gives the first reply
    // time to come in.
    notifications.show(QStringLiteral("second"), QString(), [] {});
    ASSERT_TRUE(waitUntil([this] { return server->calls().size() == 2; }));
    QCoreApplication::processEvents();
    // Sent first on purpose. Messages from one connection keep their order, so this signal for
    // another id and action has been handled before the click on 41 is counted.
    click(42, QStringLiteral("other"));
    click(41, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&clicks] { return clicks == 1; }));
    EXPECT_EQ(clicks, 1);
}

TEST_F(DbusNotificationsTest, PlainTextServerGetsTheTextAsItIs)
{
    startServer({ QStringLiteral("body") });
    DbusNotifications notifications(client());
    ASSERT_TRUE(notifications.init(QStringLiteral("Halvora Clinic")));
    notifications.show(QStringLiteral("t"), QStringLiteral("a & <i>b</i>"), {});
    ASSERT_TRUE(waitUntil([this] { return server->calls().size() == 1; }));
    // Without "body-markup" the server would display escapes literally, so the user would read
    // "&amp;" in place of "&".
    EXPECT_EQ(server->calls().first().body, QStringLiteral("a & <i>b</i>"));
}

TEST_F(DbusNotificationsTest, NoServerOrNoBusFailsQuietly)
{
    // The bus runs but nobody owns the notification name, since startServer was not called. After
    // the failed init, show() must simply return.
    DbusNotifications onEmptyBus(client());
    EXPECT_FALSE(onEmptyBus.init(QStringLiteral("Halvora Clinic")));
    onEmptyBus.show(QStringLiteral("t"), QStringLiteral("b"), [] {});

    DbusNotifications withoutBus(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus")));
    EXPECT_FALSE(withoutBus.init(QStringLiteral("Halvora Clinic")));
    // TearDown closes only "server" and "client", so this connection is removed here.
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

#include "dbus_test.moc"
