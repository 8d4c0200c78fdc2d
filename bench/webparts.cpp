// The program's web components: the gum chart page from opening to its grid mounted on a full
// exam (warm: the web engine already running), and writing a change of the grid; the 3D
// mouth's model of 300 dental items, its first frame and a new model redrawn (the last two
// need WebGL: run under a display, e.g. xvfb-run with QT_QPA_PLATFORM=xcb and
// QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist; elsewhere they are skipped).
#include "clinic/repo.h"
#include "clinic/screens/dental/mouth3d.h"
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
#include <optional>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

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

// 300 dental items over the permanent teeth: findings, work done and existing, planned work.
Rows dentalItems()
{
    static const char *const codes[] = { "caries",  "filling", "crown",    "rct",    "missing",
                                         "implant", "sealant", "fracture", "veneer", "extraction" };
    static const char *const statuses[] = { "done", "existing", "planned" };
    static const char *const faces[] = { "MO", "O", "DOB", "", "L" };
    Rows items;
    for (int k = 0; k < 300; ++k) {
        const int tooth = (k % 4 + 1) * 10 + k % 8 + 1;
        items.append(Row { { QStringLiteral("id"), QStringLiteral("item%1").arg(k, 3, 10, QLatin1Char('0')) },
                           { QStringLiteral("tooth"), tooth },
                           { QStringLiteral("code"), QString::fromLatin1(codes[k % 10]) },
                           { QStringLiteral("status"), QString::fromLatin1(statuses[k % 3]) },
                           { QStringLiteral("surfaces"), QString::fromLatin1(faces[k % 5]) } });
    }
    return items;
}

void BM_DentalModelOf300Items(benchmark::State &state)
{
    const Rows items = dentalItems();
    for (auto _ : state)
        benchmark::DoNotOptimize(dentalModel(items));
}
BENCHMARK(BM_DentalModelOf300Items)->Unit(benchmark::kMillisecond);

// The frames the 3D scene has drawn, or -1 before it exists.
int framesOf(Mouth3D *mouth)
{
    QWebEngineView *view = mouth->component()->view();
    if (!view)
        return -1;
    std::optional<int> frames;
    view->page()->runJavaScript(QStringLiteral("window.mouth ? window.mouth.state().frames : -1"),
                                [&frames](const QVariant &value) { frames = value.toInt(); });
    QElapsedTimer bound;
    bound.start();
    while (!frames && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    return frames.value_or(-1);
}

// A 3D view on the window's page stack; null when the scene cannot draw on this computer.
Mouth3D *drawnMouth(const MouthModel &model)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *mouth = new Mouth3D(model, {}, page);
    layout->addWidget(mouth);
    layout->addStretch(1);
    g_bench->stack->push(page);
    QElapsedTimer bound;
    bound.start();
    while (bound.elapsed() < 60000 && !(mouth->isSceneReady() && (!mouth->canDraw() || framesOf(mouth) > 0)))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    return mouth->canDraw() && framesOf(mouth) > 0 ? mouth : nullptr;
}

MouthModel mouthModelOf(QList<int> selected)
{
    return MouthModel { QStringLiteral("permanent"), std::move(selected), dentalItems() };
}

void BM_MouthFirstFrame(benchmark::State &state)
{
    // Warm: the web engine has started and the page has been built once.
    Mouth3D *first = drawnMouth(mouthModelOf({}));
    g_bench->close();
    if (!first) {
        state.SkipWithError("no WebGL on this computer");
        return;
    }
    for (auto _ : state) {
        Mouth3D *mouth = drawnMouth(mouthModelOf({ 16 }));
        state.PauseTiming();
        g_bench->close();
        if (!mouth) {
            state.SkipWithError("the scene never drew");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MouthFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MouthModelPushRedrawn(benchmark::State &state)
{
    Mouth3D *mouth = drawnMouth(mouthModelOf({}));
    if (!mouth) {
        g_bench->close();
        state.SkipWithError("no WebGL on this computer");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const int before = framesOf(mouth);
        // A new selection each round, so that every push is news to the scene.
        mouth->setModel(mouthModelOf({ 11 + round % 8, 21 + (round / 8) % 8 }));
        ++round;
        QElapsedTimer bound;
        bound.start();
        while (framesOf(mouth) <= before && bound.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    g_bench->close();
}
BENCHMARK(BM_MouthModelPushRedrawn)->Unit(benchmark::kMillisecond)->Iterations(20);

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
