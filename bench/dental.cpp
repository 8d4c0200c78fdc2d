// Dental work on a busy clinic: 50,000 dental items over 2,000 patients, one of whom has 300
// (findings, work present before, planned work in an open plan, billed work, and 30 finished
// items not billed yet). Billing those 30 items on one invoice; and that patient's chart in the
// mixed dentition: the flat chart's paint, a face tap drawn, and a filling on four teeth saved,
// reloaded and drawn.
#include "bench_main.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clinic/screens/dental/dental_work.h"
#include "clock.h"
#include "desk.h"
#include "localdb.h"
#include "theme.h"
#include "timetext.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kPatients = 2'000;
constexpr int kItems = 50'000;
constexpr int kPatientItems = 300;
constexpr int kUnbilled = 30;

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
        desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") } };
        clinic = std::make_unique<Clinic>(*desk);
        now = QDateTime(QDate(2025, 6, 2), QTime(12, 0));
        Clock::setNow([this] { return now.toUTC(); });
        fill();
    }

    void fill()
    {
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
        patient = patients.first();
        db.tx([&](Tx &tx) {
            planId = tx.insert(QStringLiteral("cl_treatment_plans"),
                               { { QStringLiteral("patient_id"), patient },
                                 { QStringLiteral("title"), QStringLiteral("خطة العلاج") },
                                 { QStringLiteral("status"), QStringLiteral("accepted") },
                                 { QStringLiteral("discount"), 30000 } });
            const QString billed = tx.insert(QStringLiteral("cl_invoices"),
                                             { { QStringLiteral("number"), 1 },
                                               { QStringLiteral("patient_id"), patient },
                                               { QStringLiteral("total"), 0 },
                                               { QStringLiteral("paid"), 0 } });
            for (int k = 0; k < kItems; ++k) {
                const bool ours = k < kPatientItems;
                const int kind = ours ? k % 5 : random.bounded(3);
                // Ours: 0 finished and unbilled (30 of them), 1 planned, 2 billed, 3 existing, 4 a finding.
                const bool unbilled = ours && kind == 0 && k / 5 < kUnbilled;
                const QString status = kind == 1 ? QStringLiteral("planned")
                    : kind <= 2 || !ours         ? QStringLiteral("done")
                                                 : QStringLiteral("existing");
                const QString code
                    = kind == 4 ? QStringLiteral("caries") : QString::fromLatin1(teeth[random.bounded(6)]);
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

    // Frees the billed items of the last bill again.
    void unbill(const QString &invoiceId)
    {
        desk->db().exec(QStringLiteral("UPDATE cl_dental_items SET invoice_id = NULL WHERE invoice_id = ?"),
                        { invoiceId });
    }
};

DentalClinic *g_clinic = nullptr;

void BM_DentalBill(benchmark::State &state)
{
    DentalClinic &clinic = *g_clinic;
    DentalWork work(*clinic.clinic);
    for (auto _ : state) {
        const QString invoice = work.dentalBill(clinic.patient, QStringLiteral("cash"));
        state.PauseTiming();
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
    DentalChart *chart;

    ShownChart()
    {
        Desk &desk = *g_clinic->desk;
        desk.members = { QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                       { QStringLiteral("role"), QStringLiteral("owner") } } };
        window.setWidgetResizable(true);
        window.resize(1360, 860);
        chart = new DentalChart(*g_clinic->clinic,
                                desk.db().find(QStringLiteral("cl_patients"), g_clinic->patient).value());
        chart->state().view = QStringLiteral("mixed");
        chart->refresh();
        window.setWidget(chart);
        window.show();
        QApplication::processEvents();
    }
    void draw()
    {
        window.repaint();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The flat chart's paint: 52 cells with the patient's 300 items folded.
void BM_FlatPaint(benchmark::State &state)
{
    ShownChart shown;
    _Flat *flat = shown.chart->flat();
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
    _Flat *flat = shown.chart->flat();
    const QPoint at = flat->faceRect(26, QStringLiteral("O")).center().toPoint();
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, at, flat->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(flat, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, flat->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(flat, &release);
        shown.draw();
    }
}
BENCHMARK(BM_FaceTap)->Unit(benchmark::kMillisecond);

// A filling on four selected teeth: written, the chart reloaded from the store and drawn.
void BM_FillingOnFourTeeth(benchmark::State &state)
{
    ShownChart shown;
    for (int tooth : { 16, 26, 36, 46 })
        shown.chart->state().toggle(tooth);
    auto *filling = shown.chart->findChild<_CodeButton *>(QStringLiteral("code_filling"));
    for (auto _ : state) {
        filling->click();
        shown.draw();
    }
}
BENCHMARK(BM_FillingOnFourTeeth)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_clinic, BenchApp::widgets);
}
