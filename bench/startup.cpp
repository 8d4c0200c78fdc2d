// Cold start to the first paint: the real program on a linked clinic's store of a demo
// clinic's size (its lock screen is the first page), offscreen, beside a minimal Qt window
// program; ratio = program / minimal window. A second yardstick is the minimal window showing
// one line of Arabic text: what reading the fonts alone costs a first screen of Arabic text.
// Each run is a fresh process that writes "painted" after its first paint
// (HALVORA_QUIT_AT_FIRST_PAINT for the program) and ends.
#include "bench_main.h"
#include "desk.h"
#include "local_db.h"
#include "time_text.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// A home of its own for the program, with a linked clinic's store of a demo clinic's size.
struct DemoHome
{
    QTemporaryDir home;

    DemoHome()
    {
        // The program's first start makes its store where it looks for it.
        if (!paintedOnce(QStringLiteral(HALVORA_PROGRAM)))
            qFatal("the program did not paint");
        QDirIterator files(home.path(), { QStringLiteral("halvora-clinic.db") }, QDir::Files,
                           QDirIterator::Subdirectories);
        if (!files.hasNext())
            qFatal("no store made");
        fill(files.next());
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("HALVORA_QUIT_AT_FIRST_PAINT"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return env;
    }

    // Starts a program and waits for its first paint; the milliseconds from the start, or a
    // negative number when it ended without painting.
    double paintedOnce(const QString &program, const QStringList &arguments = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        QByteArray output;
        double painted = -1;
        while (process.waitForReadyRead(60'000) || process.bytesAvailable() > 0) {
            output += process.readAllStandardOutput();
            if (output.contains("painted")) {
                painted = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
        }
        process.waitForFinished(60'000);
        return painted;
    }

    // A demo clinic's store, linked (so the lock screen comes first): a few hundred patients
    // with their appointments and visits over two months, and a drug catalogue.
    static void fill(const QString &path)
    {
        const std::unique_ptr<Desk> desk = Desk::boot(path);
        LocalDb &db = desk->db();
        db.putJson(QStringLiteral("link"),
                   { { QStringLiteral("server"), QStringLiteral("http://127.0.0.1:9") },
                     { QStringLiteral("token"), QStringLiteral("token") },
                     { QStringLiteral("device_id"), QStringLiteral("device") } });
        db.putJson(QStringLiteral("workspace"),
                   { { QStringLiteral("id"), 1 },
                     { QStringLiteral("name"), QStringLiteral("عيادة النور") },
                     { QStringLiteral("currency"), QStringLiteral("SYP") } });
        const QVariantList members {
            QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                          { QStringLiteral("name"), QStringLiteral("د. سامي الحلبي") },
                          { QStringLiteral("role"), QStringLiteral("owner") } },
            QVariantMap { { QStringLiteral("id"), QStringLiteral("desk") },
                          { QStringLiteral("name"), QStringLiteral("ليلى") },
                          { QStringLiteral("role"), QStringLiteral("reception") } },
        };
        db.putJson(QStringLiteral("members"), { { QStringLiteral("list"), members } });
        db.workspaceId = 1;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        db.tx([&](Tx &tx) {
            for (int k = 0; k < 400; ++k) {
                const QString patient = tx.insert(
                    QStringLiteral("cl_patients"),
                    { { QStringLiteral("file_no"), k + 1 },
                      { QStringLiteral("name"), QStringLiteral("مريض تجريبي %1").arg(k + 1) },
                      { QStringLiteral("phone"), QStringLiteral("0933%1").arg(k, 6, 10, QLatin1Char('0')) },
                      { QStringLiteral("balance"), 0 } });
                for (int a = 0; a < 3; ++a) {
                    const QDateTime start = now.addDays(a * 20 - 30 + k % 7).addSecs((k % 16) * 1800);
                    tx.insert(QStringLiteral("cl_appointments"),
                              { { QStringLiteral("patient_id"), patient },
                                { QStringLiteral("starts_at"), utcText(start) },
                                { QStringLiteral("ends_at"), utcText(start.addSecs(1800)) },
                                { QStringLiteral("status"), QStringLiteral("booked") },
                                { QStringLiteral("source"), QStringLiteral("phone") } });
                }
                tx.insert(QStringLiteral("cl_visits"),
                          { { QStringLiteral("patient_id"), patient },
                            { QStringLiteral("status"), QStringLiteral("done") },
                            { QStringLiteral("started_at"), utcText(now.addDays(-k % 60)) } });
            }
            for (int k = 0; k < 3000; ++k)
                tx.exec(
                    QStringLiteral(
                        "INSERT INTO drugs (id, name, generic_name, search, skey) VALUES (?, ?, ?, ?, ?)"),
                    { QStringLiteral("d%1").arg(k), QStringLiteral("Drug %1").arg(k),
                      QStringLiteral("Generic %1").arg(k), QStringLiteral("drug %1 generic %1").arg(k),
                      QStringLiteral("drg %1 gnrc %1").arg(k) });
            return 0;
        });
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
};

DemoHome *g_home = nullptr;

// Each iteration starts the program (or the minimal window) once; the time to its first paint.
void startUntilPainted(benchmark::State &state, const QString &program, double &lastMs,
                       const QStringList &arguments = {})
{
    double total = 0;
    for (auto _ : state) {
        const double ms = g_home->paintedOnce(program, arguments);
        if (ms < 0) {
            state.SkipWithError("no first paint");
            return;
        }
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    lastMs = total / double(state.iterations());
    state.counters["ms"] = lastMs;
}

double g_minimalMs = 0;
double g_arabicLineMs = 0;
double g_programMs = 0;

const QStringList kArabicLine { QStringLiteral("--arabic-line") };

void BM_StartMinimalWindow(benchmark::State &state)
{
    startUntilPainted(state, QStringLiteral(HALVORA_MINIMAL_WINDOW), g_minimalMs);
    state.SetLabel("the yardstick");
}
BENCHMARK(BM_StartMinimalWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartMinimalWindowWithArabicLine(benchmark::State &state)
{
    startUntilPainted(state, QStringLiteral(HALVORA_MINIMAL_WINDOW), g_arabicLineMs, kArabicLine);
    state.counters["ratio"] = g_minimalMs > 0 ? g_arabicLineMs / g_minimalMs : 0;
    state.SetLabel("one line of Arabic text; ratio to the minimal window");
}
BENCHMARK(BM_StartMinimalWindowWithArabicLine)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A yardstick started five times more, right after the program, so that a ratio is of the same
// moment of the machine: the mean of those starts and of the yardstick's own benchmark.
double yardstickAgain(double measuredMs, const QStringList &arguments = {})
{
    double totalMs = 0;
    for (int k = 0; k < 5; ++k)
        totalMs += g_home->paintedOnce(QStringLiteral(HALVORA_MINIMAL_WINDOW), arguments);
    return (totalMs / 5 + measuredMs) / 2;
}

void BM_StartProgram(benchmark::State &state)
{
    startUntilPainted(state, QStringLiteral(HALVORA_PROGRAM), g_programMs);
    const double minimalMs = yardstickAgain(g_minimalMs);
    const double arabicLineMs = yardstickAgain(g_arabicLineMs, kArabicLine);
    state.counters["minimal_ms"] = minimalMs;
    state.counters["ratio"] = minimalMs > 0 ? g_programMs / minimalMs : 0;
    state.counters["arabic_line_ms"] = arabicLineMs;
    state.counters["ratio_to_arabic_line"] = arabicLineMs > 0 ? g_programMs / arabicLineMs : 0;
    state.SetLabel("goal: 1.3 x the minimal window");
}
BENCHMARK(BM_StartProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_home, BenchApp::core);
}
