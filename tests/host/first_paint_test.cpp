#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// Starting the program does only what its first frame needs: the web engine and everything it
// pulls in stay out of the process until a page asks for a web view. The dynamic loader's own
// log of the files it opens tells what the process loaded up to its first paint.

#if defined(HALVORA_PROGRAM) && defined(__linux__)

TEST(FirstPaintTest, TheProgramPaintsWithoutLoadingTheWebEngine)
{
    const QString program = QStringLiteral(HALVORA_PROGRAM);
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HALVORA_QUIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), home.filePath(QStringLiteral("loader")));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':'))
                   + QStringLiteral("detect_leaks=0"));

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(program, {});
    ASSERT_TRUE(run.waitForStarted(30000));
    const bool ended = run.waitForFinished(180000);
    if (!ended) {
        run.kill();
        run.waitForFinished(30000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(run.readAllStandardOutput().contains("painted"));

    // The loader writes one log per process (loader.<pid>).
    QByteArray log;
    const QStringList logs = QDir(home.path()).entryList({ QStringLiteral("loader.*") }, QDir::Files);
    for (const QString &name : logs) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        log += file.readAll();
    }
    ASSERT_TRUE(log.contains("libApp")) << "the loader's log is missing";
    EXPECT_FALSE(log.contains("WebEngine"));
    EXPECT_FALSE(log.contains("halvora-web"));
    EXPECT_FALSE(log.contains("libQt6Quick"));
}

#endif
