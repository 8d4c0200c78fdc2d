// Dental work on a busy clinic: 50,000 dental items over 2,000 patients, one of whom has 300
// (findings, work present before, planned work in an open plan, billed work, and 30 finished
// items not billed yet). Billing those 30 items on one invoice; and that patient's chart in the
// mixed dentition: the flat chart's paint, a face tap drawn, and a filling on four teeth saved,
// reloaded and drawn.
#include "bench_main.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_data.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clock.h"
#include "desk.h"
#include "local_db.h"
#include "theme.h"
#include "time_text.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The 300 items of the busy patient are the first of the 50,000, not an addition to them.
constexpr int kPatients = 2'000;
constexpr int kItems = 50'000;
constexpr int kPatientItems = 300;
constexpr int kUnbilled = 30;

// The data set that runBenchmarks builds with the default constructor, after the application
// object and the clinic tables exist. The directory is declared first, so it is removed after the
// clinic and the desk are gone.
struct DentalClinic
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QDateTime now;
    QString patient; // the one with 300 items
    QString planId;

    DentalClinic()
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        desk->workspace = { { QStringLiteral("currency"), QStringLiteral("SYP") } };
        // The same id as the one member ShownChart puts on the desk, which is how the current user
        // is the owner there.
        desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") } };
        clinic = std::make_unique<Clinic>(*desk);
        now = QDateTime(QDate(2025, 6, 2), QTime(12, 0));
        // The clock reads now through this object, so the object must outlive the last reading.
        Clock::setNow([this] { return now.toUTC(); });
        fill();
    }

    void fill()
    {
        // Its length must match the bound of 6 used where a code is drawn.
        static const char *const teeth[] = { "filling", "crown", "rct", "caries", "extraction", "veneer" };
        QRandomGenerator random(11);
        LocalDb &db = desk->db();
        QStringList patients;
        db.tx([&](Tx &tx) {
            for (int k = 0; k < kPatients; ++k) {
                patients << tx.insert(
                    QStringLiteral("cl_patients"),
                    { { QStringLiteral("file_no"), k + 1 },
                      { QStringLiteral("name"), QStringLiteral("مريض ") + QString::number(k) },
                      { QStringLiteral("balance"), 0 } });
            }
        });
        // The busy patient is the first one. Items of others draw an index from 1 to 1,999, so
        // none of them reaches this patient and the count of 300 stays exact.
        patient = patients.first();
        db.tx([&](Tx &tx) {
            planId = tx.insert(QStringLiteral("cl_treatment_plans"),
                               { { QStringLiteral("patient_id"), patient },
                                 { QStringLiteral("title"), QStringLiteral("خطة العلاج") },
                                 { QStringLiteral("status"), QStringLiteral("accepted") },
                                 { QStringLiteral("discount"), 30000 } });
            // The invoice that already covers part of the busy patient's work; those items must
            // not show up in the bill that BM_DentalBill makes.
            const QString billed = tx.insert(QStringLiteral("cl_invoices"),
                                             { { QStringLiteral("number"), 1 },
                                               { QStringLiteral("patient_id"), patient },
                                               { QStringLiteral("total"), 0 },
                                               { QStringLiteral("paid"), 0 } });
            for (int k = 0; k < kItems; ++k) {
                const bool ours = k < kPatientItems;
                // The busy patient gets 60 items of each of the five kinds. Other patients only
                // get kinds 0 to 2. Of the 60 finished items of kind 0, those with k / 5 below 30
                // stay unbilled, which is k = 0, 5, up to 145; the ones from k = 150 on go to the
                // existing invoice.
                const int kind = ours ? k % 5 : random.bounded(3);
                // Ours: 0 finished and unbilled (30 of them), 1 planned, 2 billed, 3 existing, 4 a finding.
                const bool unbilled = ours && kind == 0 && k / 5 < kUnbilled;
                // Kind 1 is planned for everybody, and kinds 0 and 2 are done. What remains is
                // kinds 3 and 4 of the busy patient, so a finding is stored as existing too and
                // differs by its code.
                const QString status = kind == 1 ? QStringLiteral("planned")
                    : kind <= 2 || !ours         ? QStringLiteral("done")
                                                 : QStringLiteral("existing");
                const QString code
                    = kind == 4 ? QStringLiteral("caries") : QString::fromLatin1(teeth[random.bounded(6)]);
                // The busy patient's plan holds kinds 0 to 2, 180 items, and the existing invoice
                // holds 90: all 60 of kind 2 and 30 of kind 0. Items of other patients have
                // neither plan nor invoice. Kinds 3 and 4 cost nothing, and only done items carry
                // a finishing time.
                tx.insert(
                    QStringLiteral("cl_dental_items"),
                    { { QStringLiteral("patient_id"),
                        ours ? patient : patients.at(1 + random.bounded(kPatients - 1)) },
                      { QStringLiteral("plan_id"), ours && (kind <= 2) ? QVariant(planId) : QVariant() },
                      { QStringLiteral("tooth"), 11 + random.bounded(38) },
                      { QStringLiteral("code"), code },
                      { QStringLiteral("status"), status },
                      { QStringLiteral("price"), kind >= 3 ? 0 : 1000 * (1 + random.bounded(50)) },
                      { QStringLiteral("invoice_id"),
                        (ours && kind == 2) || (ours && kind == 0 && !unbilled) ? QVariant(billed)
                                                                                : QVariant() },
                      { QStringLiteral("done_at"),
                        status == QLatin1String("done") ? QVariant(nowUtc()) : QVariant() } });
            }
        });
    }

    // A patient whose open plan holds this many rows (planned work, and some finished), made
    // once per size.
    QString planPatient(int rows)
    {
        // The benchmark library may call a benchmark function several times while it looks for an
        // iteration count; the lookup gives each of those calls the same patient instead of
        // another plan.
        if (const auto found = m_planPatients.constFind(rows); found != m_planPatients.cend())
            return *found;
        static const char *const work[] = { "filling", "crown", "rct", "veneer", "implant", "post" };
        const QString id = desk->db().tx([&](Tx &tx) {
            // File numbers go on after those of fill: the first plan patient gets 2,001, the next
            // 2,002.
            const QString patient
                = tx.insert(QStringLiteral("cl_patients"),
                            { { QStringLiteral("file_no"), kPatients + 1 + m_planPatients.size() },
                              { QStringLiteral("name"), QStringLiteral("خطة ") + QString::number(rows) },
                              { QStringLiteral("balance"), 0 } });
            const QString plan = tx.insert(QStringLiteral("cl_treatment_plans"),
                                           { { QStringLiteral("patient_id"), patient },
                                             { QStringLiteral("title"), QStringLiteral("خطة العلاج") },
                                             { QStringLiteral("status"), QStringLiteral("proposed") },
                                             { QStringLiteral("discount"), 1000 } });
            for (int k = 0; k < rows; ++k) {
                // Every fourth row is finished: 5 of 20, or 75 of 300.
                const bool done = k % 4 == 3;
                tx.insert(
                    QStringLiteral("cl_dental_items"),
                    { { QStringLiteral("patient_id"), patient },
                      { QStringLiteral("plan_id"), plan },
                      { QStringLiteral("tooth"), 11 + k % 38 },
                      { QStringLiteral("code"), QString::fromLatin1(work[k % 6]) },
                      { QStringLiteral("status"), done ? QStringLiteral("done") : QStringLiteral("planned") },
                      { QStringLiteral("price"), 1000 * (1 + k % 50) },
                      { QStringLiteral("done_at"), done ? QVariant(nowUtc()) : QVariant() } });
            }
            return patient;
        });
        m_planPatients.insert(rows, id);
        return id;
    }

    // Patient ids by the number of plan rows, filled by planPatient once its transaction has
    // returned.
    QHash<int, QString> m_planPatients;

    // Frees the billed items of the last bill again.
    void unbill(const QString &invoiceId)
    {
        // Matches the given invoice only, so the items billed in fill keep theirs. Nothing else
        // the bill wrote is undone.
        desk->db().exec(QStringLiteral("UPDATE cl_dental_items SET invoice_id = NULL WHERE invoice_id = ?"),
                        { invoiceId });
    }
};

// Set by runBenchmarks while the benchmarks run and null outside that time.
DentalClinic *g_clinic = nullptr;

void BM_DentalBill(benchmark::State &state)
{
    DentalClinic &clinic = *g_clinic;
    DentalWork work(*clinic.clinic);
    for (auto _ : state) {
        const QString invoice = work.dentalBill(clinic.patient, QStringLiteral("cash"));
        state.PauseTiming();
        // Each iteration must bill the same 30 items, otherwise the times would describe different
        // amounts of work. The check and the release of the items are both untimed.
        if (clinic.desk->db().scalar(
                QStringLiteral("SELECT COUNT(*) FROM cl_dental_items WHERE invoice_id = ?"), { invoice })
            != kUnbilled)
            state.SkipWithError("the bill did not cover the 30 items");
        clinic.unbill(invoice);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DentalBill)->Unit(benchmark::kMillisecond);

// The busy patient's chart, as the owner sees it, in a window of the program's size, showing
// the mixed dentition.
struct ShownChart
{
    QScrollArea window;
    // Owned by the scroll area from setWidget on, so it is not deleted here.
    DentalChart *chart;

    // The default argument is evaluated at each call, when g_clinic is already set.
    explicit ShownChart(const QString &patient = g_clinic->patient)
    {
        Desk &desk = *g_clinic->desk;
        // Replaces the desk's members before the chart is constructed.
        desk.members = { QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                       { QStringLiteral("role"), QStringLiteral("owner") } } };
        window.setWidgetResizable(true);
        window.resize(1360, 860);
        chart = new DentalChart(*g_clinic->clinic,
                                desk.db().find(QStringLiteral("cl_patients"), patient).value());
        // The view is chosen before the refresh, so the chart is already in the mixed view when
        // the window is first shown.
        chart->state().view = QStringLiteral("mixed");
        chart->refresh();
        window.setWidget(chart);
        window.show();
        // Handles the events of showing and laying out, so callers can rely on the sizes and face
        // positions they read next.
        QApplication::processEvents();
    }
    void draw()
    {
        // Unlike update(), repaint() paints before it returns, so the drawing falls inside the
        // caller's timing.
        window.repaint();
        QApplication::processEvents();
        // No event loop runs here, and processEvents() alone leaves objects passed to
        // deleteLater() waiting. Sending their events keeps replaced widgets from piling up over
        // the iterations.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The flat chart's paint: 52 cells with the patient's 300 items folded.
void BM_FlatPaint(benchmark::State &state)
{
    ShownChart shown;
    FlatChart *flat = shown.chart->flat();
    // Made once at the chart's size, so the loop times painting without the allocation.
    QImage image(flat->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        flat->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["cells"] = double(flat->layout().cells.size());
}
BENCHMARK(BM_FlatPaint)->Unit(benchmark::kMillisecond);

// A tap on a face: the tooth is selected with that face (or the face dropped), the tools and
// the chart drawn again.
void BM_FaceTap(benchmark::State &state)
{
    ShownChart shown;
    FlatChart *flat = shown.chart->flat();
    // Computed once for all taps, so the face must keep its place, and the flat chart must stay
    // the same object, through the redraws.
    const QPoint at = flat->faceRect(26, QStringLiteral("O")).center().toPoint();
    for (auto _ : state) {
        // A press lists the left button among those held down, while the release below lists none,
        // as Qt describes the state after the event. sendEvent delivers both directly, so the tap
        // is handled before draw() runs.
        QMouseEvent press(QEvent::MouseButtonPress, at, flat->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(flat, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, flat->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(flat, &release);
        shown.draw();
    }
    state.SetLabel("goal: 16 ms");
}
BENCHMARK(BM_FaceTap)->Unit(benchmark::kMillisecond);

// A filling on four selected teeth of a patient whose plan holds range(0) rows: written, the
// chart reloaded from the store and drawn. The four new rows are deleted again between
// iterations (untimed), so the plan keeps its size.
void BM_FillingOnFourTeeth(benchmark::State &state)
{
    const int planRows = int(state.range(0));
    // The patient must be in the store before ShownChart looks it up.
    const QString patient = g_clinic->planPatient(planRows);
    ShownChart shown(patient);
    // The four teeth are selected once, before the loop. The count in every iteration relies on
    // them staying selected after a filling is written.
    for (int tooth : { 16, 26, 36, 46 })
        shown.chart->state().toggle(tooth);
    // Found by its object name. The pointer is used in every iteration, so the button has to
    // survive the chart's redraws.
    auto *filling = shown.chart->findChild<CodeButton *>(QStringLiteral("code_filling"));
    LocalDb &db = g_clinic->desk->db();
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM cl_dental_items WHERE patient_id = ? AND "
                                       "deleted_at IS NULL");
    for (auto _ : state) {
        filling->click();
        shown.draw();
        state.PauseTiming();
        // The plan patient has no items outside the plan, so the count after a click is the plan's
        // size plus four: 24 or 304.
        if (int(db.scalar(sql, { patient })) != planRows + 4)
            state.SkipWithError("the filling was not written on four teeth");
        // Marks the four live rows with the highest rowids, the ones just inserted. They stay in
        // the table as deleted rows, so both the subquery and the count must skip rows with
        // deleted_at set.
        db.exec(QStringLiteral("UPDATE cl_dental_items SET deleted_at = '2025-06-02 09:00:00' WHERE "
                               "patient_id = ? AND deleted_at IS NULL AND rowid IN (SELECT rowid FROM "
                               "cl_dental_items WHERE patient_id = ? AND deleted_at IS NULL ORDER BY rowid "
                               "DESC LIMIT 4)"),
                { patient, patient });
        db.touch();
        // Draws the chart after the deletion while the timer is paused, so that this work does not
        // fall into the next timed click.
        shown.draw();
        state.ResumeTiming();
    }
    state.counters["plan_rows"] = planRows;
    state.SetLabel("goal: 16 ms");
}
BENCHMARK(BM_FillingOnFourTeeth)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The type of g_clinic tells runBenchmarks which data to build. The charts are widgets, so a
    // plain QCoreApplication would not do.
    return runBenchmarks(argc, argv, g_clinic, BenchApp::widgets);
}
