// The vaccination panel of a child with half the schedule given: built, loaded and laid out
// (goal: under 16 ms), and drawn again after a dose is recorded. The pregnancy panel built, for
// reference.
#include "bench_main.h"
#include "clinic/repo.h"
#include "clinic/screens/specialty/pregnancy_panel.h"
#include "clinic/screens/specialty/vaccine_data.h"
#include "clinic/screens/specialty/vaccines_panel.h"
#include "clock.h"
#include "desk.h"
#include "live.h"
#include "local_db.h"
#include "theme.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// One child and one pregnant mother, stored once and shared by all the benchmarks, which build
// their panels from the two rows kept here. The vaccination benchmark that changes the store takes
// its change back in each iteration, so the others find the same data whatever the order. The
// folder is declared first and so outlives the desk and the clinic.
struct ChildClinic
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    Row child;
    Row mother;

    ChildClinic()
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") } };
        clinic = std::make_unique<Clinic>(*desk);
        // The clock is fixed for the whole run, so ages and due dates do not drift with the day
        // the benchmark is run. On 2 June 2025 the child, born on 20 March 2024, is 14 months old,
        // and the pregnancy, counted from 1 February, is at 121 days, or 17 weeks and 2 days.
        const QDateTime now(QDate(2025, 6, 2), QTime(10, 0));
        Clock::setNow([now] { return now.toUTC(); });
        LocalDb &db = desk->db();
        const QString childId
            = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("ليان") },
                                    { QStringLiteral("birth_date"), QStringLiteral("2024-03-20") } });
        const QString motherId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("مريم") },
                                                       { QStringLiteral("gender"), QStringLiteral("f") } });
        // Ten doses of the 21 drawn. mmr-1 has to stay out of this list, since
        // BM_VaccinesPanelAfterAChange records it as the new dose.
        const char *const given[]
            = { "bcg", "hepb-1", "opv-0", "dtp-1", "ipv-1", "hepb-2", "dtp-2", "ipv-2", "dtp-3", "hepb-3" };
        for (const char *code : given)
            VaccineWork::give(*clinic, childId, QString::fromLatin1(code), QStringLiteral("LOT-1"));
        db.insert(QStringLiteral("cl_pregnancies"),
                  { { QStringLiteral("patient_id"), motherId },
                    { QStringLiteral("lmp"), QStringLiteral("2025-02-01") },
                    { QStringLiteral("edd"), QStringLiteral("2025-11-08") },
                    { QStringLiteral("gravida"), 2 },
                    { QStringLiteral("rh"), QStringLiteral("+") },
                    { QStringLiteral("risks"), QStringLiteral("ضغط") },
                    { QStringLiteral("status"), QStringLiteral("active") } });
        // Read back from the store rather than built from the values above, so the rows carry the
        // id that the benchmarks need. The results are dereferenced unchecked, as both patients
        // were saved just before.
        child = *db.find(QStringLiteral("cl_patients"), childId);
        mother = *db.find(QStringLiteral("cl_patients"), motherId);
    }
};

ChildClinic *g_clinic = nullptr;

// A new vaccination panel in a shown window: its rows read, the 21 doses built and drawn.
void BM_VaccinesPanelBuilt(benchmark::State &state)
{
    ChildClinic &data = *g_clinic;
    QWidget window;
    window.resize(720, 1200);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        auto *panel = new VaccinesPanel(*data.clinic, data.child, &window);
        panel->setGeometry(0, 0, 700, 1180);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        panel->show();
        // repaint draws immediately instead of posting a paint event, which keeps the drawing
        // inside the timed part.
        window.repaint();
        state.PauseTiming();
        // No event has been processed since the panel was made, so content must already be there.
        // Without this check, a panel that loaded later would be timed while empty and look fast.
        if (!panel->live()->content())
            state.SkipWithError("the panel did not load at once");
        // Deleted directly and off the clock, so each iteration starts with an empty window and
        // teardown is not counted.
        delete panel;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VaccinesPanelBuilt)->Unit(benchmark::kMillisecond);

// The panel open while a dose is recorded and taken back: each iteration is a store change,
// the reload and the redraw in place.
void BM_VaccinesPanelAfterAChange(benchmark::State &state)
{
    ChildClinic &data = *g_clinic;
    QWidget window;
    window.resize(720, 1200);
    // Made before the window is shown, so it appears along with it, and the window on the stack
    // deletes it at the end.
    auto *panel = new VaccinesPanel(*data.clinic, data.child, &window);
    panel->setGeometry(0, 0, 700, 1180);
    window.show();
    QApplication::processEvents();
    const QString childId = s(data.child.value(QStringLiteral("id")));
    for (auto _ : state) {
        // The write and the repaint follow each other with no turn of the event loop, so the time
        // holds the write, whatever the panel does during it, and the drawing.
        const QString id = VaccineWork::give(*data.clinic, childId, QStringLiteral("mmr-1"), {});
        window.repaint();
        state.PauseTiming();
        // Removes just the row that was added, with timing paused, so the next iteration again
        // records a dose not yet given and the table does not grow.
        data.desk->db().exec(QStringLiteral("DELETE FROM cl_vaccinations WHERE id = ?"), { id });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VaccinesPanelAfterAChange)->Unit(benchmark::kMillisecond);

// A new pregnancy panel in a shown window, for reference.
void BM_PregnancyPanelBuilt(benchmark::State &state)
{
    ChildClinic &data = *g_clinic;
    QWidget window;
    window.resize(720, 400);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Timed like the vaccination panel: construction, placing, showing and an immediate
        // repaint count, while deletion does not.
        auto *panel = new PregnancyPanel(*data.clinic, data.mother, &window);
        panel->setGeometry(0, 0, 700, 380);
        panel->show();
        window.repaint();
        state.PauseTiming();
        delete panel;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PregnancyPanelBuilt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The panels are widgets, so the run asks for the widgets kind of application. g_clinic is
    // null until runBenchmarks fills it.
    return runBenchmarks(argc, argv, g_clinic, BenchApp::widgets);
}
