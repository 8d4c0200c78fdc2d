// The program's web components: the gum chart page from opening to its grid mounted on a full
// exam (warm: the web engine already running), and writing a change of the grid.
#include "clinic/repo.h"
#include "clinic/screens/perio/perio_screen.h"
#include "clinic/screens/perio/perio_work.h"
#include "desk.h"
#include "platform.h"
#include "platform/qtservices.h"
#include "theme.h"
#include "widgets/pagestack.h"
#include "widgets/web_component.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

// The web engine frees some of its own objects through a base type; the sanitizer would stop
// the benchmark there.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace {

// Every site of every permanent tooth.
QJsonObject fullTeeth(int seed)
{
    QJsonObject teeth;
    for (const int quadrant : { 1, 2, 3, 4 }) {
        for (int n = 1; n <= 8; ++n) {
            QJsonArray pd, gm, b, p;
            for (int site = 0; site < 6; ++site) {
                pd.append(2 + (n + site + seed) % 5);
                gm.append(site < 3 ? -((n + seed) % 2) : 0);
                b.append((n + site) % 4 == 0 ? 1 : 0);
                p.append((n + site + seed) % 3 == 0 ? 1 : 0);
            }
            teeth.insert(
                QString::number(quadrant * 10 + n),
                QJsonObject { { "x", 0 }, { "i", 0 }, { "pd", pd }, { "gm", gm }, { "b", b }, { "p", p } });
        }
    }
    return teeth;
}

struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
    WebComponent *keeper = nullptr; // holds the components' profile between pages
    QString examId;

    Bench()
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        desk->workspace = { { QStringLiteral("name"), QStringLiteral("عيادة الشفاء") },
                            { QStringLiteral("currency"), QStringLiteral("SYP") } };
        desk->members = { QVariantMap { { "id", "doc" }, { "role", "owner" }, { "name", "د. سامر" } } };
        desk->user = desk->members.first().toMap();
        desk->stage = Stage::ready;
        clinic = std::make_unique<Clinic>(*desk);
        const QString patient
            = clinic->savePatient({ { "name", QStringLiteral("سلمى") }, { "gender", "f" } });
        examId = PerioWork::newPerio(*clinic, patient);
        PerioWork::saveGrid(*clinic, examId, fullTeeth(0).toVariantMap(),
                            QVariantMap { { "pd", 3.4 }, { "bop", 25 } });
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        stack = new PageStack(new QWidget, window.get());
        layout->addWidget(stack);
        keeper = new WebComponent({}, window.get());
        keeper->hide();
        window->resize(1360, 860);
        window->show();
    }

    // Opens the exam and waits until its grid is mounted; false when it never is.
    bool mount()
    {
        auto *screen = new PerioScreen(*clinic, examId);
        stack->push(screen);
        QElapsedTimer bound;
        bound.start();
        while (!screen->isMounted() && bound.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return screen->isMounted();
    }

    void close()
    {
        stack->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

Bench *g_bench = nullptr;

void BM_PerioScreenToGridMounted(benchmark::State &state)
{
    // Warm: the web engine and its renderer already started once.
    if (!g_bench->mount()) {
        state.SkipWithError("the chart never mounted");
        return;
    }
    g_bench->close();
    for (auto _ : state) {
        const bool mounted = g_bench->mount();
        state.PauseTiming();
        g_bench->close();
        if (!mounted) {
            state.SkipWithError("the chart never mounted");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PerioScreenToGridMounted)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PerioGridChangeWritten(benchmark::State &state)
{
    // What a change brings over the bridge, read and written as the page does when it saves.
    const QJsonArray change { fullTeeth(1), QJsonObject { { "pd", 3.5 }, { "bop", 26 }, { "pd4", 30 } } };
    for (auto _ : state) {
        PerioWork::saveGrid(*g_bench->clinic, g_bench->examId, change.at(0).toObject().toVariantMap(),
                            change.at(1).toObject().toVariantMap());
    }
}
BENCHMARK(BM_PerioGridChangeWritten)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    installDeskFrame(app);
    Platform::registerWebViews(std::make_unique<QtWebViews>());
    benchmark::Initialize(&argc, argv);
    {
        const auto bench = std::make_unique<Bench>();
        g_bench = bench.get();
        benchmark::RunSpecifiedBenchmarks();
        g_bench = nullptr;
    }
    benchmark::Shutdown();
    Platform::reset();
    return 0;
}
