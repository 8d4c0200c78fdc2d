// The program's web components. The baseline: an empty web view's first load. The gum chart
// page from opening to its grid mounted on a full exam, on the warm chart the shell keeps and
// on a chart of its own (the web engine already running in both), and writing a change of the
// grid; the 3D mouth's model of 300 dental items, its first frame on the warm scene and on a
// scene of its own (with where the time of the latter goes), and a new model redrawn (the
// last three need WebGL: run under a display, e.g. xvfb-run with QT_QPA_PLATFORM=xcb and
// QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist; elsewhere they are skipped).
#include "clinic/repo.h"
#include "clinic/screens/dental/mouth3d.h"
#include "clinic/screens/perio/perio_data.h"
#include "clinic/screens/perio/perio_page.h"
#include "clinic/screens/perio/perio_screen.h"
#include "clinic/synced_tables.h"
#include "desk.h"
#include "page_stack.h"
#include "platform.h"
#include "qt_services.h"
#include "theme.h"
#include "web/web_component.h"
#include "web/web_warm.h"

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
            teeth.insert(QString::number(quadrant * 10 + n),
                         QJsonObject { { QStringLiteral("x"), 0 },
                                       { QStringLiteral("i"), 0 },
                                       { QStringLiteral("pd"), pd },
                                       { QStringLiteral("gm"), gm },
                                       { QStringLiteral("b"), b },
                                       { QStringLiteral("p"), p } });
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
        desk->members = { QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                        { QStringLiteral("role"), QStringLiteral("owner") },
                                        { QStringLiteral("name"), QStringLiteral("د. سامر") } } };
        desk->user = desk->members.first().toMap();
        desk->stage = Stage::ready;
        clinic = std::make_unique<Clinic>(*desk);
        const QString patient = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سلمى") },
                                                      { QStringLiteral("gender"), QStringLiteral("f") } });
        examId = PerioWork::newPerio(*clinic, patient);
        PerioWork::saveGrid(*clinic, examId, fullTeeth(0).toVariantMap(),
                            QVariantMap { { QStringLiteral("pd"), 3.4 }, { QStringLiteral("bop"), 25 } });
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
        return waitFor([screen] { return screen->isMounted(); });
    }

    void close()
    {
        stack->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Runs the event loop until done() holds or a minute has gone; what done() says then.
    template<typename Done> static bool waitFor(Done done)
    {
        QElapsedTimer bound;
        bound.start();
        while (!done() && bound.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        return done();
    }

    // The warm component of a kind is free (made, or cleared after its last page) and its page
    // loaded.
    bool warmFree(const QString &kind)
    {
        return waitFor([this, kind] {
            WarmComponents *pool = WarmComponents::of(window.get());
            return pool && pool->isFree(kind) && pool->component(kind)->isReady();
        });
    }
};

Bench *g_bench = nullptr;
double g_emptyViewMs = 0; // the baseline, measured first

// Seconds since a timer started.
double secondsOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The figure beside the baseline: its mean over the run in milliseconds and its multiple of
// an empty web view's first load.
void besideBaseline(benchmark::State &state, double totalSeconds)
{
    const double mean = state.iterations() ? totalSeconds * 1000 / double(state.iterations()) : 0;
    state.counters["empty_view_ms"] = g_emptyViewMs;
    state.counters["x_empty_view"] = g_emptyViewMs > 0 ? mean / g_emptyViewMs : 0;
}

// The baseline of every web component: a web view made on a page of the window and its first
// load of an empty page, until the page has loaded.
void BM_EmptyWebViewFirstLoad(benchmark::State &state)
{
    const QString empty = QStringLiteral("<!doctype html><html><body></body></html>");
    const auto once = [&empty](bool *loaded) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *component = new WebComponent({}, page);
        layout->addWidget(component);
        g_bench->stack->push(page);
        QObject::connect(component, &WebComponent::loadFinished, component,
                         [loaded](bool ok) { *loaded = ok; });
        component->load(empty);
        return Bench::waitFor([loaded] { return *loaded; });
    };
    bool first = false;
    once(&first); // the renderer's first start is not what the components pay
    g_bench->close();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool loaded = false;
        const bool ok = once(&loaded);
        state.SetIterationTime(secondsOf(timer));
        total += secondsOf(timer);
        g_bench->close();
        if (!ok) {
            state.SkipWithError("the empty page never loaded");
            return;
        }
    }
    g_emptyViewMs = total * 1000 / double(state.iterations());
    state.SetLabel("baseline of the web components");
}
BENCHMARK(BM_EmptyWebViewFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

// Whether a component is the window's warm one of its kind.
bool isWarm(WebComponent *component, const QString &kind)
{
    WarmComponents *pool = WarmComponents::of(g_bench->window.get());
    return pool && component && pool->component(kind) == component;
}

// Opening the exam page until its grid is mounted, ten times; with warm, on the warm chart,
// which is cleared while the user reads the exam.
void perioOpenings(benchmark::State &state, bool warm)
{
    double total = 0;
    int onWarm = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool mounted = g_bench->mount();
        state.SetIterationTime(secondsOf(timer));
        total += secondsOf(timer);
        if (auto *screen = qobject_cast<PerioScreen *>(g_bench->stack->top()))
            onWarm += isWarm(screen->component(), PerioPage::kindName()) ? 1 : 0;
        g_bench->close();
        if (!mounted) {
            state.SkipWithError("the chart never mounted");
            return;
        }
        if (warm)
            g_bench->warmFree(PerioPage::kindName());
    }
    besideBaseline(state, total);
    state.counters["on_warm_view"] = double(onWarm) / double(state.iterations());
}

void BM_PerioScreenToGridMounted(benchmark::State &state)
{
    // The window's warm chart, made as the shell makes it once the program is idle.
    WarmComponents::warm(g_bench->window.get(), PerioPage::kindName(), PerioPage::kind());
    if (!g_bench->warmFree(PerioPage::kindName())) {
        state.SkipWithError("the warm chart never loaded");
        return;
    }
    perioOpenings(state, true);
    state.SetLabel("goal: 1.2x an empty web view, or a warm view reused");
}
BENCHMARK(BM_PerioScreenToGridMounted)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_PerioScreenToGridMountedOwnView(benchmark::State &state)
{
    // The warm chart is lent elsewhere: every exam page makes a chart of its own.
    auto *elsewhere = new QWidget(g_bench->window.get());
    WebComponent *held = WarmComponents::borrow(PerioPage::kindName(), PerioPage::kind(), elsewhere);
    perioOpenings(state, false);
    WarmComponents::giveBack(held);
    delete elsewhere;
    state.SetLabel("goal: 1.2x an empty web view (without the warm view)");
}
BENCHMARK(BM_PerioScreenToGridMountedOwnView)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_PerioGridChangeWritten(benchmark::State &state)
{
    // What a change brings over the bridge, read and written as the page does when it saves.
    const QJsonArray change { fullTeeth(1),
                              QJsonObject { { QStringLiteral("pd"), 3.5 },
                                            { QStringLiteral("bop"), 26 },
                                            { QStringLiteral("pd4"), 30 } } };
    for (auto _ : state) {
        PerioWork::saveGrid(*g_bench->clinic, g_bench->examId, change.at(0).toObject().toVariantMap(),
                            change.at(1).toObject().toVariantMap());
    }
    state.SetLabel("goal: 16 ms");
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
    state.SetLabel("goal: 16 ms");
}
BENCHMARK(BM_DentalModelOf300Items)->Unit(benchmark::kMillisecond);

// A script's value in the 3D view's page; invalid when none came.
QVariant inMouth(Mouth3D *mouth, const QString &script)
{
    QWebEngineView *view = mouth->component()->view()->findChild<QWebEngineView *>();
    if (!view)
        return {};
    std::optional<QVariant> value;
    view->page()->runJavaScript(script, [&value](const QVariant &v) { value = v; });
    Bench::waitFor([&value] { return value.has_value(); });
    return value.value_or(QVariant());
}

// The frames the 3D scene has drawn since it began with its view, or -1 before it exists.
int framesOf(Mouth3D *mouth)
{
    const QVariant frames = inMouth(mouth, QStringLiteral("window.mouth ? window.mouth.state().frames : -1"));
    return frames.isValid() ? frames.toInt() : -1;
}

// The shown view has put a frame on the screen: its page has run an animation frame, which
// comes only after the view shows and with the page's next picture.
bool composited(Mouth3D *mouth)
{
    if (!mouth->component()->isVisible())
        return false;
    inMouth(mouth,
            QStringLiteral("window.__composited = false; requestAnimationFrame(function () {"
                           " window.__composited = true; }); 0"));
    return Bench::waitFor([mouth] { return inMouth(mouth, QStringLiteral("window.__composited")).toBool(); });
}

// Where an opening's time went, in ms from the page's push: the web component borrowed or
// made, the scene begun with the model (and drawn it), the picture on the screen.
struct MouthSteps
{
    double started = 0;
    double ready = 0;
    double shown = 0;
};

// A 3D view on the window's page stack, once it has drawn its model and shows it; null when the
// scene cannot draw on this computer.
Mouth3D *drawnMouth(const MouthModel &model, MouthSteps *steps = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *mouth = new Mouth3D(model, {}, page);
    if (steps)
        QObject::connect(mouth, &Mouth3D::started, mouth,
                         [steps, &clock] { steps->started = clock.nsecsElapsed() / 1e6; });
    layout->addWidget(mouth);
    layout->addStretch(1);
    g_bench->stack->push(page);
    Bench::waitFor([mouth] { return mouth->isSceneReady(); });
    if (steps)
        steps->ready = clock.nsecsElapsed() / 1e6;
    Bench::waitFor([mouth] { return !mouth->canDraw() || framesOf(mouth) > 0; });
    const bool drawn = mouth->canDraw() && framesOf(mouth) > 0 && composited(mouth);
    if (steps)
        steps->shown = clock.nsecsElapsed() / 1e6;
    return drawn ? mouth : nullptr;
}

MouthModel mouthModelOf(QList<int> selected)
{
    return MouthModel { QStringLiteral("permanent"), std::move(selected), dentalItems() };
}

// Opening the 3D view until its first frame shows, five times (with warm, on the warm scene,
// which is cleared while the user looks at the mouth); the first view's page timing.
QJsonObject mouthOpenings(benchmark::State &state, bool warm)
{
    double total = 0;
    int onWarm = 0;
    QJsonObject timing;
    MouthSteps sum;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        MouthSteps steps;
        Mouth3D *mouth = drawnMouth(mouthModelOf({ 16 }), &steps);
        sum.started += steps.started;
        sum.ready += steps.ready;
        sum.shown += steps.shown;
        state.SetIterationTime(secondsOf(timer));
        total += secondsOf(timer);
        onWarm += mouth && isWarm(mouth->component(), Mouth3D::kindName()) ? 1 : 0;
        if (mouth && timing.isEmpty())
            timing = QJsonDocument::fromJson(
                         inMouth(mouth, QStringLiteral("JSON.stringify(window.mouth.state().timing)"))
                             .toString()
                             .toUtf8())
                         .object();
        g_bench->close();
        if (!mouth) {
            state.SkipWithError("the scene never drew");
            return {};
        }
        if (warm)
            g_bench->warmFree(Mouth3D::kindName());
    }
    besideBaseline(state, total);
    state.counters["on_warm_view"] = double(onWarm) / double(state.iterations());
    const double n = double(state.iterations());
    state.counters["started_ms"] = sum.started / n;
    state.counters["begun_ms"] = sum.ready / n;
    state.counters["on_screen_ms"] = sum.shown / n;
    return timing;
}

void BM_MouthFirstFrame(benchmark::State &state)
{
    // The window's warm scene, made as the shell makes it once the program is idle, and drawn
    // once.
    WarmComponents::warm(g_bench->window.get(), Mouth3D::kindName(), Mouth3D::kind());
    Mouth3D *first = drawnMouth(mouthModelOf({}));
    g_bench->close();
    if (!first) {
        state.SkipWithError("no WebGL on this computer");
        return;
    }
    g_bench->warmFree(Mouth3D::kindName());
    mouthOpenings(state, true);
    state.SetLabel("goal: 500 ms");
}
BENCHMARK(BM_MouthFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_MouthFirstFrameOwnView(benchmark::State &state)
{
    // The warm scene is lent elsewhere: every view makes a scene of its own. Where its time
    // goes: the page's scripts until the scene mounts (the web view's start, its page and the
    // 3D library), the mount (the teeth's shapes, the WebGL context), the first picture drawn
    // (with the shaders compiled) and the second.
    auto *elsewhere = new QWidget(g_bench->window.get());
    WebComponent *held = WarmComponents::borrow(Mouth3D::kindName(), Mouth3D::kind(), elsewhere);
    const QJsonObject timing = mouthOpenings(state, false);
    WarmComponents::giveBack(held);
    delete elsewhere;
    const QJsonArray draws = timing.value(QStringLiteral("draws")).toArray();
    state.counters["scripts_ms"] = timing.value(QStringLiteral("scripts")).toDouble();
    state.counters["mount_ms"] = timing.value(QStringLiteral("mount")).toDouble();
    state.counters["draw1_ms"] = draws.at(0).toDouble();
    state.counters["draw2_ms"] = draws.at(1).toDouble();
    state.SetLabel("goal: 500 ms (without the warm view)");
}
BENCHMARK(BM_MouthFirstFrameOwnView)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_MouthModelPushRedrawn(benchmark::State &state)
{
    Mouth3D *mouth = drawnMouth(mouthModelOf({}));
    if (!mouth) {
        g_bench->close();
        state.SkipWithError("no WebGL on this computer");
        return;
    }
    int round = 0;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int before = framesOf(mouth);
        // A new selection each round, so that every push is news to the scene.
        mouth->setModel(mouthModelOf({ 11 + round % 8, 21 + (round / 8) % 8 }));
        ++round;
        Bench::waitFor([mouth, before] { return framesOf(mouth) > before; });
        state.SetIterationTime(secondsOf(timer));
        total += secondsOf(timer);
    }
    besideBaseline(state, total);
    g_bench->close();
    state.SetLabel("goal: 30 ms");
}
BENCHMARK(BM_MouthModelPushRedrawn)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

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
    installClinicTables();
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
