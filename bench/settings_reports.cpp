// The settings page's update when the desk notifies (with a full sync log), and opening the
// new-report dialog for a patient with 500 visits.
#include "bench_main.h"
#include "clinic/repo.h"
#include "clinic/screens/report/new_medical_report.h"
#include "clock.h"
#include "desk.h"
#include "form_dialog.h"
#include "page_stack.h"
#include "settings_screen.h"
#include "theme.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Both benchmarks share this one clinic and its shown window: the settings screen is pushed on the
// stack and popped again, and the report dialog opens over the page left beneath. Members are
// destroyed in reverse order, so the window goes before the clinic and the desk its screens refer
// to, and the folder goes last.
struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    std::unique_ptr<QWidget> window;
    // A Qt child of window, which deletes it; this is only a borrowed pointer.
    PageStack *stack = nullptr;
    QString patientId;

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
        // Every third entry is a renumbering, so the 60 split into 20 of those and 40 errors. The
        // minute is padded to two digits: n = 7 gives 09:07.
        for (int n = 0; n < 60; ++n) {
            desk->log << QVariantMap {
                { QStringLiteral("type"),
                  n % 3 == 0 ? QStringLiteral("renumbered") : QStringLiteral("error") },
                { QStringLiteral("text"), QStringLiteral("رُفض السطر رقم %1 من جدول المواعيد").arg(n) },
                { QStringLiteral("at"),
                  QStringLiteral("2025-06-02T09:%1:00.000").arg(n % 60, 2, 10, QLatin1Char('0')) }
            };
        }
        clinic = std::make_unique<Clinic>(*desk);
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سلمى") },
                                          { QStringLiteral("gender"), QStringLiteral("f") } });
        for (int n = 0; n < 500; ++n) {
            // Each visit gets its own day at 10:00 local time, from 1 January 2024 for n = 0 to 14
            // May 2025 for n = 499. The clock stands still within a visit, so its start, save and
            // finish share one instant. n is captured by value because the function outlives this
            // statement.
            Clock::setNow([n] { return QDateTime(QDate(2024, 1, 1).addDays(n), QTime(10, 0)).toUTC(); });
            const QString visit = clinic->startVisit(patientId);
            VisitValues values;
            values.diagnosis = QStringLiteral("مراجعة %1").arg(n);
            clinic->saveVisit(visit, values);
            clinic->finishVisit(visit);
        }
        Clock::setNow({});
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // The blank widget is the bottom page, so the stack still has a current widget to open the
        // dialog on when no screen is pushed.
        stack = new PageStack(new QWidget, window.get());
        layout->addWidget(stack);
        window->resize(1360, 860);
        window->show();
    }
};

// Still null when main hands it to runBenchmarks, and the benchmarks use it without a check, so it
// has to be set there before they run.
Bench *g_bench = nullptr;

void BM_SettingsUpdateOnNotify(benchmark::State &state)
{
    auto *screen = new SettingsScreen(*g_bench->desk, {});
    g_bench->stack->push(screen);
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        // Both values change every round (1 with syncing, 2 with idle, 3 with syncing), so no
        // notification repeats the state before it. The loop never turns the event loop: repaints
        // that are merely posted are not in the time.
        g_bench->desk->pending = ++round;
        g_bench->desk->syncState = round % 2 ? SyncState::syncing : SyncState::idle;
        g_bench->desk->notify();
    }
    // Takes the settings screen off again, so that it is not the page under the next benchmark's
    // dialog.
    g_bench->stack->pop();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SettingsUpdateOnNotify)->Unit(benchmark::kMillisecond);

void BM_NewReportDialogShown(benchmark::State &state)
{
    // Read once outside the time; value() throws if the patient is not in the store.
    const Row patient = g_bench->desk->db().find(QStringLiteral("cl_patients"), g_bench->patientId).value();
    for (auto _ : state) {
        newMedicalReport(g_bench->stack->currentWidget(), *g_bench->clinic, patient);
        QCoreApplication::processEvents();
        // Looked up by object name among all descendants of the window, so a dialog left from an
        // earlier round could be found in place of the new one.
        auto *dialog = g_bench->window->findChild<FormDialog *>(QStringLiteral("medicalReportDialog"));
        state.PauseTiming();
        if (!dialog) {
            state.SkipWithError("no dialog");
            break;
        }
        dialog->reject();
        QCoreApplication::processEvents();
        // processEvents leaves deleteLater requests pending at this level, so they are delivered
        // explicitly. Otherwise dialogs closed that way would pile up under the window from round
        // to round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewReportDialogShown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_bench, BenchApp::widgets);
}
