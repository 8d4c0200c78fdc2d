// The tours on the demo clinic, in the program's window at 1360 × 860 as the program builds it
// (the reference service's demo clinic, linked as its doctor after the first download): each
// interaction driven as a user drives it (a click at a position on the button or the tooth
// face, Control+S on the visit), timed from the input to the view that it changes settled and the
// window painted once. The board card's actions (arrived, into the visit), a face tap and a
// filling on the visit's dental chart, the visit's save (button and Control+S), finishing the
// visit, and the payment dialog of the patient file (opened, and saved).
#include "bench_main.h"
#include "clinic/edition/main.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clinic/screens/dental/mouth3d.h"
#include "clinic/screens/patients/patient_file_body.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/perio/perio_page.h"
#include "clinic/screens/today/board.h"
#include "clinic/screens/today/card.h"
#include "clinic/screens/today/today_screen.h"
#include "clinic/screens/visit/visit_screen.h"
#include "clinicservice.h"
#include "desk.h"
#include "form_dialog.h"
#include "live.h"
#include "local_db.h"
#include "mainwindow.h"
#include "page_stack.h"
#include "platform.h"
#include "serviceseed.h"
#include "shell.h"
#include "text.h"
#include "warm_widgets.h"
#include "web/web_component.h"
#include "web/web_warm.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

namespace tour {

// The longest a step may take before the benchmark gives up on it (a fault, not a figure).
constexpr int kGiveUpMs = 30'000;

void settle()
{
    for (int k = 0; k < 3; ++k) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs the event loop until `done` holds; false when it did not within kGiveUpMs.
bool until(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(kGiveUpMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A left click at a point of the widget, as the window system hands it on.
void click(QWidget *widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void click(QWidget *widget)
{
    click(widget, widget->rect().center());
}

void key(QWidget *widget, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers);
    QApplication::sendEvent(widget, &release);
}

QPushButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// The demo clinic on the reference service in this process, the computer linked as its doctor
// after the first download, and the program's window on it.
struct DemoClinic
{
    QTemporaryDir dir;
    std::unique_ptr<ClinicService> service;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    std::unique_ptr<MainWindow> window;
    QString visitAppt; // the waiting patient whose visit the tours open

    DemoClinic()
    {
        qputenv("HOME", dir.path().toUtf8());
        ServiceOptions options;
        options.dataFile = dir.filePath(QStringLiteral("service.db"));
        options.host = QStringLiteral("127.0.0.1");
        options.port = 0;
        options.hashIterations = 1000;
        service = std::make_unique<ClinicService>(options);
        if (!service->start())
            qFatal("the reference service did not start");
        qputenv("HALVORA_SERVERS", (QStringLiteral("sy=") + service->url()).toUtf8());
        ServiceSeed::demo(*service);
        const ClinicSpec spec = ServiceSeed::demoSpec();

        registerPlatformServices();
        ClinicStart start = startClinic(dir.filePath(QStringLiteral("store/halvora-clinic.db")));
        if (!start.desk)
            qFatal("the program did not start: %s", qPrintable(start.error));
        desk = std::move(start.desk);
        const QVariantList choices
            = QCoro::waitFor(desk->link(spec.doctorEmail, service->url(), spec.doctorPassword, spec.slug));
        if (!choices.isEmpty())
            qFatal("linking asked for a choice");
        QCoro::waitFor(desk->firstSync());
        (void)until([this] { return !desk->syncRunning(); });
        clinic = std::make_unique<Clinic>(*desk);

        window = std::make_unique<MainWindow>(new ClinicApp(*desk));
        window->show();
        settle();
        // The shell's warm web components have loaded, as they have long before a user reaches
        // a patient.
        if (WarmComponents *pool = WarmComponents::of(shell())) {
            (void)until([pool] {
                for (const QString &kind : { PerioPage::kindName(), Mouth3D::kindName() })
                    if (pool->component(kind) && !pool->component(kind)->isReady())
                        return false;
                return true;
            });
        }
        // So have the widgets the program builds unseen once it is idle.
        (void)until([] { return !WarmWidgets::isWarming(); });
        settle();
        visitAppt = firstCardOf(1);
    }

    ~DemoClinic()
    {
        window.reset();
        settle();
        (void)until([this] { return !desk->syncRunning(); });
        clinic.reset();
        desk.reset();
        service->stop();
    }

    DeskShell *shell() const
    {
        auto *app = qobject_cast<DeskApp *>(window->centralWidget());
        return app ? qobject_cast<DeskShell *>(app->shown()) : nullptr;
    }

    // Shows the side-bar entry with this label, back at its first page.
    PageStack *entry(const QString &label)
    {
        DeskShell *current = shell();
        if (!current)
            return nullptr;
        const QList<NavItem> items = current->visibleItems();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].label != label)
                continue;
            current->go(i);
            settle();
            PageStack *stack = current->stackOf(DeskShell::keyOf(items[i]));
            while (stack && stack->count() > 1) {
                stack->pop();
                settle();
            }
            return stack;
        }
        return nullptr;
    }

    TodayBoard *board()
    {
        PageStack *stack = entry(QStringLiteral("اليوم"));
        auto *screen = stack ? qobject_cast<TodayScreen *>(stack->top()) : nullptr;
        if (!screen || !until([screen] { return screen->board() != nullptr; }))
            return nullptr;
        return screen->board();
    }

    // The window drawn once, as the screen would show it.
    void paint() { window->repaint(); }

    // The first card of the board's column (0: with the doctor, 1: waiting, 2: booked).
    QString firstCardOf(int column)
    {
        TodayBoard *shown = board();
        if (!shown || column >= shown->columns().size() || shown->columns().at(column)->rows().isEmpty())
            return {};
        return shown->columns().at(column)->rows().first().id;
    }

    // The appointment back among the waiting (arriving again from booked).
    void makeWaiting(const QString &apptId)
    {
        clinic->setStatus(apptId, QStringLiteral("booked"));
        clinic->arrive(apptId);
        settle();
    }

    static int columnOf(TodayBoard *board, const QString &apptId)
    {
        for (int c = 0; c < board->columns().size(); ++c)
            for (const DayRow &row : board->columns().at(c)->rows())
                if (row.id == apptId)
                    return c;
        return -1;
    }

    // The visit page opened from the card of this appointment, through its action button.
    VisitScreen *intoVisit(TodayBoard *board, const QString &apptId)
    {
        QueueCard *card = board->card(apptId);
        if (!card)
            return nullptr;
        click(card->actionButton());
        VisitScreen *page = nullptr;
        (void)until([this, &page] {
            page = window->findChild<VisitScreen *>();
            return page && page->isLoaded() && page->isVisible();
        });
        return page;
    }
};

DemoClinic *g_demo = nullptr;

// Times one interaction: `act` is the input, `done` the view that it changes settled; the
// window is then painted once.
bool timed(benchmark::State &state, const std::function<void()> &act, const std::function<bool()> &done,
           double &worst)
{
    QElapsedTimer clock;
    clock.start();
    act();
    if (!until(done)) {
        state.SkipWithError("the view did not settle");
        return false;
    }
    g_demo->paint();
    const double seconds = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(seconds);
    worst = std::max(worst, seconds * 1e3);
    return true;
}

// Counts the values a database-bound view has kept and drawn.
struct Loads
{
    explicit Loads(LiveBase *live)
        : live(live)
    {
        if (live)
            connection = QObject::connect(live, &LiveBase::loaded, live, [this] { ++count; });
    }
    ~Loads() { QObject::disconnect(connection); }
    Loads(const Loads &) = delete;
    Loads &operator=(const Loads &) = delete;

    QPointer<LiveBase> live;
    QMetaObject::Connection connection;
    int count = 0;
};

void finish(benchmark::State &state, double worst)
{
    state.counters["worst_ms"] = worst;
    state.SetLabel("goal: 50 ms");
}

// "وصل" on a booked card: the card moves to the waiting column.
void BM_TourCardArrived(benchmark::State &state)
{
    DemoClinic &demo = *g_demo;
    TodayBoard *board = demo.board();
    const QString appt = demo.firstCardOf(2);
    double worst = 0;
    for (auto _ : state) {
        demo.clinic->setStatus(appt, QStringLiteral("booked"));
        if (!until([&] { return DemoClinic::columnOf(board, appt) == 2; })) {
            state.SkipWithError("the card is not booked");
            break;
        }
        settle();
        demo.paint();
        QPushButton *action = board->card(appt)->actionButton();
        if (!timed(
                state, [action] { click(action); }, [&] { return DemoClinic::columnOf(board, appt) == 1; },
                worst))
            break;
    }
    demo.clinic->setStatus(appt, QStringLiteral("booked"));
    settle();
    finish(state, worst);
}
BENCHMARK(BM_TourCardArrived)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// "أدخل للمعاينة" on a waiting card: the visit begins and its page opens, read and drawn.
void BM_TourCardIntoVisit(benchmark::State &state)
{
    DemoClinic &demo = *g_demo;
    TodayBoard *board = nullptr;
    const QString appt = demo.visitAppt;
    double worst = 0;
    for (auto _ : state) {
        board = demo.board();
        demo.makeWaiting(appt);
        if (!board || !until([&] { return DemoClinic::columnOf(board, appt) == 1; })) {
            state.SkipWithError("the card is not waiting");
            break;
        }
        settle();
        demo.paint();
        QPushButton *action = board->card(appt)->actionButton();
        VisitScreen *page = nullptr;
        if (!timed(
                state, [action] { click(action); },
                [&] {
                    page = demo.window->findChild<VisitScreen *>();
                    return page && page->isVisible() && page->isLoaded();
                },
                worst))
            break;
    }
    demo.board();
    demo.makeWaiting(appt);
    settle();
    finish(state, worst);
}
BENCHMARK(BM_TourCardIntoVisit)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The visit of the doctor's waiting patient, open on its page with its dental chart.
struct OpenVisit
{
    QString appt;
    VisitScreen *page = nullptr;
    DentalChart *chart = nullptr;

    OpenVisit()
    {
        DemoClinic &demo = *g_demo;
        appt = demo.visitAppt;
        TodayBoard *board = demo.board();
        demo.makeWaiting(appt);
        if (!board || !until([&] { return DemoClinic::columnOf(board, appt) == 1; }))
            return;
        settle();
        page = demo.intoVisit(board, appt);
        if (!page)
            return;
        (void)until([this] {
            chart = page->findChild<DentalChart *>();
            return chart && chart->flat() && chart->flat()->isVisible();
        });
        settle();
        demo.paint();
    }
};

// A tap on a face of a tooth of the visit's chart: the tooth selected with that face (or the
// face dropped), the chart and its tools drawn again.
void BM_TourFaceTap(benchmark::State &state)
{
    OpenVisit visit;
    if (!visit.chart) {
        state.SkipWithError("no dental chart on the visit");
        return;
    }
    FlatChart *flat = visit.chart->flat();
    const QPoint at = flat->faceRect(26, QStringLiteral("O")).center().toPoint();
    double worst = 0;
    for (auto _ : state) {
        const QString before = visit.chart->state().surfacesOf(26);
        if (!timed(
                state, [flat, at] { click(flat, at); },
                [&] { return visit.chart->state().surfacesOf(26) != before; }, worst))
            break;
        settle();
    }
    finish(state, worst);
}
BENCHMARK(BM_TourFaceTap)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// A filling on the tapped tooth: written for the visit, the chart, its plan and history read
// again and drawn. The new item is taken away again between turns (untimed).
void BM_TourFilling(benchmark::State &state)
{
    OpenVisit visit;
    if (!visit.chart) {
        state.SkipWithError("no dental chart on the visit");
        return;
    }
    DemoClinic &demo = *g_demo;
    LocalDb &db = demo.desk->db();
    const QString patient = s(db.find(QStringLiteral("cl_visits"), visit.page->visitId())
                                  .value_or(Row {})
                                  .value(QStringLiteral("patient_id")));
    FlatChart *flat = visit.chart->flat();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM cl_dental_items WHERE patient_id = ? AND "
                                         "deleted_at IS NULL");
    double worst = 0;
    for (auto _ : state) {
        if (visit.chart->state().surfacesOf(26).isEmpty())
            click(flat, flat->faceRect(26, QStringLiteral("O")).center().toPoint());
        settle();
        auto *filling = visit.chart->findChild<CodeButton *>(QStringLiteral("code_filling"));
        if (!filling) {
            state.SkipWithError("no filling button");
            break;
        }
        const int items = int(db.scalar(count, { patient }));
        const Loads loads(visit.chart->live());
        demo.paint();
        if (!timed(
                state, [filling] { click(filling); },
                [&] {
                    return int(db.scalar(count, { patient })) == items + 1 && loads.count > 0
                        && visit.chart->state().surfacesOf(26).isEmpty();
                },
                worst))
            break;
        db.exec(QStringLiteral("UPDATE cl_dental_items SET deleted_at = '2025-06-02 09:00:00' WHERE rowid = "
                               "(SELECT MAX(rowid) FROM cl_dental_items WHERE patient_id = ?)"),
                { patient });
        db.touch();
        settle();
    }
    finish(state, worst);
}
BENCHMARK(BM_TourFilling)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The visit saved with its button, after a word typed in the complaint: written, read back
// into the page and drawn.
void saveVisit(benchmark::State &state, bool withKeys)
{
    OpenVisit visit;
    if (!visit.page) {
        state.SkipWithError("no visit page");
        return;
    }
    VisitScreen *page = visit.page;
    QPushButton *save = buttonNamed(page->window(), QStringLiteral("حفظ  Ctrl+S"));
    if (!save) {
        state.SkipWithError("no save button");
        return;
    }
    QWidget *complaint = page->input(QStringLiteral("complaint"));
    double worst = 0;
    int turn = 0;
    for (auto _ : state) {
        complaint->setFocus();
        if (auto *edit = qobject_cast<QTextEdit *>(complaint))
            edit->setPlainText(QStringLiteral("ألم في الضرس منذ %1 أيام").arg(++turn));
        else if (auto *line = qobject_cast<QLineEdit *>(complaint))
            line->setText(QStringLiteral("ألم في الضرس منذ %1 أيام").arg(++turn));
        settle();
        g_demo->paint();
        if (!page->hasChanges()) {
            state.SkipWithError("the typed complaint is not seen as a change");
            break;
        }
        const auto act = [&] {
            if (withKeys)
                key(complaint, Qt::Key_S, Qt::ControlModifier);
            else
                click(save);
        };
        if (!timed(
                state, act, [page] { return !page->isSaving() && !page->hasChanges(); }, worst))
            break;
    }
    finish(state, worst);
}

void BM_TourVisitSave(benchmark::State &state)
{
    saveVisit(state, false);
}
BENCHMARK(BM_TourVisitSave)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_TourVisitSaveKeys(benchmark::State &state)
{
    saveVisit(state, true);
}
BENCHMARK(BM_TourVisitSaveKeys)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// "إنهاء المعاينة": the visit saved and finished, its page closed and the board showing the
// card with the finished ones. The visit is opened again between turns (untimed).
void BM_TourVisitFinish(benchmark::State &state)
{
    DemoClinic &demo = *g_demo;
    double worst = 0;
    QString appt;
    for (auto _ : state) {
        OpenVisit visit;
        if (!visit.page) {
            state.SkipWithError("no visit page");
            break;
        }
        appt = visit.appt;
        QPushButton *finishButton = buttonNamed(visit.page->window(), QStringLiteral("إنهاء المعاينة"));
        if (!finishButton) {
            state.SkipWithError("no finish button");
            break;
        }
        TodayBoard *board = nullptr;
        const bool ok = timed(
            state, [finishButton] { click(finishButton); },
            [&] {
                if (demo.window->findChild<VisitScreen *>())
                    return false;
                auto *screen = demo.window->findChild<TodayScreen *>();
                board = screen && screen->isVisible() ? screen->board() : nullptr;
                return board && DemoClinic::columnOf(board, visit.appt) == 3;
            },
            worst);
        if (!ok)
            break;
        // The visit open again and its appointment waiting, for the next turn.
        demo.desk->db().exec(QStringLiteral("UPDATE cl_visits SET status = 'open', finished_at = NULL WHERE "
                                            "appointment_id = ?"),
                             { visit.appt });
        demo.makeWaiting(visit.appt);
        settle();
    }
    finish(state, worst);
}
BENCHMARK(BM_TourVisitFinish)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The patient file of a waiting patient, opened with a click on the board's card.
PatientScreen *openFile(QString *apptOut = nullptr)
{
    DemoClinic &demo = *g_demo;
    TodayBoard *board = demo.board();
    const QString appt = demo.visitAppt;
    if (apptOut)
        *apptOut = appt;
    QueueCard *card = board ? board->card(appt) : nullptr;
    if (!card)
        return nullptr;
    click(card, card->name()->mapTo(card, card->name()->rect().center()));
    PatientScreen *file = nullptr;
    (void)until([&] {
        file = demo.window->findChild<PatientScreen *>();
        return file && file->isVisible() && file->body();
    });
    settle();
    demo.paint();
    return file;
}

FormDialog *paymentDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<FormDialog *>(top);
            dialog && dialog->objectName() == QLatin1String("paymentDialog") && dialog->isVisible())
            return dialog;
    if (auto *dialog = g_demo->window->findChild<FormDialog *>(QStringLiteral("paymentDialog")))
        return dialog->isVisible() ? dialog : nullptr;
    return nullptr;
}

// "دفعة" on the patient file: the payment dialog shown.
void BM_TourPaymentOpen(benchmark::State &state)
{
    PatientScreen *file = openFile();
    QPushButton *pay = file ? buttonNamed(file->window(), QStringLiteral("دفعة")) : nullptr;
    if (!pay) {
        state.SkipWithError("no payment button on the patient file");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        FormDialog *dialog = nullptr;
        if (!timed(
                state, [pay] { click(pay); },
                [&] {
                    dialog = paymentDialog();
                    return dialog != nullptr;
                },
                worst))
            break;
        dialog->repaint();
        click(dialog->cancelButton());
        (void)until([] { return paymentDialog() == nullptr; });
        settle();
    }
    finish(state, worst);
}
BENCHMARK(BM_TourPaymentOpen)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// A payment typed in the dialog and saved with its button: written, the dialog closed and the
// patient file read again and drawn.
void BM_TourPaymentSave(benchmark::State &state)
{
    PatientScreen *file = openFile();
    QPushButton *pay = file ? buttonNamed(file->window(), QStringLiteral("دفعة")) : nullptr;
    if (!pay) {
        state.SkipWithError("no payment button on the patient file");
        return;
    }
    LocalDb &db = g_demo->desk->db();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM cl_payments");
    double worst = 0;
    for (auto _ : state) {
        click(pay);
        FormDialog *dialog = nullptr;
        if (!until([&] {
                dialog = paymentDialog();
                return dialog != nullptr;
            })) {
            state.SkipWithError("the payment dialog did not open");
            break;
        }
        settle();
        auto *amount = dialog->findChild<QLineEdit *>();
        if (!amount) {
            state.SkipWithError("no amount input");
            break;
        }
        amount->setFocus();
        amount->selectAll();
        amount->insert(QStringLiteral("500"));
        settle();
        dialog->repaint();
        const int payments = int(db.scalar(count));
        LiveBase *live = nullptr;
        for (LiveBase *candidate : file->findChildren<LiveBase *>())
            if (qobject_cast<PatientFileBody *>(candidate->content()))
                live = candidate;
        const Loads loads(live);
        if (!timed(
                state, [dialog] { click(dialog->saveButton()); },
                [&] {
                    return paymentDialog() == nullptr && int(db.scalar(count)) == payments + 1
                        && loads.count > 0;
                },
                worst))
            break;
        settle();
    }
    finish(state, worst);
}
BENCHMARK(BM_TourPaymentSave)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace tour

int main(int argc, char **argv)
{
    // As the program: the embedded web view shares its graphics context with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return runBenchmarks(argc, argv, tour::g_demo, BenchApp::widgets);
}
