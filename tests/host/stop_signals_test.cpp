#include "test_service.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// The real program, started in a throw-away home with the reference service as its only
// server, ends the ordinary way on the stop signals a log-out, a shutdown or a terminal sends:
// exit status 0, and its store closed (SQLite folds the write-ahead log back into the file
// and removes it when the last connection closes; a killed program leaves it behind).

namespace {

QString storeIn(const QString &home)
{
    QDirIterator files(home, { QStringLiteral("halvora-clinic.db") }, QDir::Files,
                       QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

} // namespace

#if defined(HALVORA_HAS_SERVICE) && defined(HALVORA_PROGRAM)

TEST(StopSignalsTest, TheProgramEndsNormallyWithItsStoreClosedOnEachStopSignal)
{
    const QString program = QStringLiteral(HALVORA_PROGRAM);
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    TestService service;
    const struct
    {
        int signal;
        const char *name;
    } stops[] = { { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" }, { SIGHUP, "SIGHUP" } };
    for (const auto &stop : stops) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("HALVORA_SERVERS"), QStringLiteral("sy=") + service.url());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // A sanitized build reports leaks at exit in its status; that is not what this checks.
        const QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':'))
                       + QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));

        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(program, {});
        ASSERT_TRUE(run.waitForStarted(30000)) << stop.name;

        // Running: its store is open in SQLite, write-ahead log and all.
        QString store;
        const bool open = QTest::qWaitFor(
            [&] {
                store = storeIn(home.path());
                return (!store.isEmpty() && QFileInfo::exists(store + QStringLiteral("-wal")))
                    || run.state() != QProcess::Running;
            },
            120000);
        if (!open || run.state() != QProcess::Running) {
            run.kill();
            run.waitForFinished(30000);
            FAIL() << stop.name << ": the program did not come up";
        }

        ASSERT_EQ(::kill(pid_t(run.processId()), stop.signal), 0) << stop.name;
        const bool ended = run.waitForFinished(120000);
        if (!ended) {
            run.kill();
            run.waitForFinished(30000);
        }
        ASSERT_TRUE(ended) << stop.name;
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << stop.name;
        EXPECT_EQ(run.exitCode(), 0) << stop.name;
        EXPECT_TRUE(QFileInfo::exists(store)) << stop.name;
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal"))) << stop.name;
    }
}

#endif
