// The cash day on a busy clinic: 300 invoices on the shown day among 300,000 over five
// years, with 150,000 payments. Loading the day alone, and the page's whole reload (load,
// tiles and table).
#include "clinic/repo.h"
#include "clinic/screens/billing/billing_screen.h"
#include "clinic/screens/billing/cash_day_data.h"
#include "clinic/synced_tables.h"
#include "clock.h"
#include "desk.h"
#include "live.h"
#include "local_db.h"
#include "time_text.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Size of the generated clinic: kShownDay of the kInvoices fall on the shown day, and a year
// counts as 365 days.
constexpr int kPatients = 20'000;
constexpr int kInvoices = 300'000;
constexpr int kPayments = 150'000;
constexpr int kShownDay = 300;
constexpr int kYears = 5;

// A clinic in a temporary directory. The members are destroyed in reverse order, so the clinic
// goes before the desk it was built on, and the directory is removed last, once the store is gone.
struct BusyClinic
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    // The shown day and the time the clock gives. The last shown invoice is issued at 08:00 plus
    // 299 times two minutes, 17:58, so none lies after this 18:00.
    QDateTime now;

    BusyClinic()
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        clinic = std::make_unique<Clinic>(*desk);
        now = QDateTime(QDate(2025, 6, 2), QTime(18, 0));
        // The clock reads now through this object on every call, so the object must stay where it
        // is and outlive the last reading.
        Clock::setNow([this] { return now.toUTC(); });
        fill();
    }

    void fill()
    {
        // The fixed seed repeats the same random sequence in each run, which keeps timings of
        // different runs comparable.
        QRandomGenerator random(7);
        LocalDb &db = desk->db();
        QStringList patients;
        db.tx([&](Tx &tx) {
            for (int k = 0; k < kPatients; ++k) {
                patients << tx.insert(
                    QStringLiteral("cl_patients"),
                    { { QStringLiteral("file_no"), k + 1 },
                      { QStringLiteral("name"), QStringLiteral("مريض رقم ") + QString::number(k) },
                      { QStringLiteral("balance"), 0 } });
            }
        });
        const qint64 opening = QDateTime(now.date(), QTime(8, 0)).toSecsSinceEpoch();
        const char *const methods[] = { "cash", "card", "sham_cash" };
        db.tx([&](Tx &tx) {
            for (int k = 0; k < kInvoices; ++k) {
                const bool shown = k < kShownDay;
                // Shown invoices come every two minutes from 08:00. The others go back 1 to 1,824
                // whole days (the upper bound is exclusive) and then forward less than ten hours,
                // so they cannot land on the shown day and blur its count.
                const qint64 at = shown ? opening + qint64(k) * 120
                                        : opening - qint64(random.bounded(1, kYears * 365)) * 86'400
                        + qint64(random.bounded(10 * 3600));
                const double total = 5000.0 * random.bounded(1, 40);
                // Every fourth invoice is half paid and the rest in full, so 75 of the 300 shown
                // ones leave a remainder. The methods rotate by k % 3, which gives each of them
                // 100 shown invoices.
                tx.insert(QStringLiteral("cl_invoices"),
                          { { QStringLiteral("number"), k + 1 },
                            { QStringLiteral("patient_id"), patients.at(random.bounded(kPatients)) },
                            { QStringLiteral("subtotal"), total },
                            { QStringLiteral("discount"), 0 },
                            { QStringLiteral("total"), total },
                            { QStringLiteral("paid"), k % 4 ? total : total / 2 },
                            { QStringLiteral("method"), QString::fromLatin1(methods[k % 3]) },
                            { QStringLiteral("currency"), QStringLiteral("SYP") },
                            { QStringLiteral("issued_at"), utcText(QDateTime::fromSecsSinceEpoch(at)) } });
            }
            for (int k = 0; k < kPayments; ++k) {
                // Zero days back is possible here, so the shown day gets payments too: about 82 of
                // them, 150,000 spread over 1,825 days.
                const QDate day = now.date().addDays(-random.bounded(0, kYears * 365));
                tx.insert(QStringLiteral("cl_payments"),
                          { { QStringLiteral("patient_id"), patients.at(random.bounded(kPatients)) },
                            { QStringLiteral("amount"), 1000.0 * random.bounded(1, 50) },
                            { QStringLiteral("method"), QStringLiteral("cash") },
                            { QStringLiteral("currency"), QStringLiteral("SYP") },
                            { QStringLiteral("paid_on"), day.toString(QStringLiteral("yyyy-MM-dd")) } });
            }
        });
        // Run after the rows are in, so that SQLite's planner has statistics of the full tables.
        db.exec(QStringLiteral("ANALYZE"));
    }
};

// Set in main before the benchmarks run; they use it without a null check.
BusyClinic *g_clinic = nullptr;

void BM_CashDayLoad(benchmark::State &state)
{
    const BusyClinic &busy = *g_clinic;
    qsizetype listed = 0;
    for (auto _ : state) {
        // The loaded day lives for one iteration, so freeing it is part of the measured time.
        const CashDay day = CashDay::load(*busy.clinic, busy.now.date());
        listed = day.invoices.size();
        benchmark::DoNotOptimize(day);
    }
    state.counters["invoices"] = double(listed);
}
BENCHMARK(BM_CashDayLoad)->Unit(benchmark::kMillisecond);

// What a store change costs the open page: the day loaded again, the tiles and the table redrawn.
void BM_CashDayPageReload(benchmark::State &state)
{
    // Built and sized before the loop, so only the reloads are timed.
    BillingScreen screen(*g_clinic->clinic);
    screen.resize(1360, 860);
    for (auto _ : state) {
        screen.body()->reload(); // the loader completes at once: the page is redrawn on return
        benchmark::DoNotOptimize(screen.body()->content());
    }
}
BENCHMARK(BM_CashDayPageReload)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    installClinicTables();
    benchmark::Initialize(&argc, argv);
    // Declared after the application object and so destroyed before it when main returns.
    const auto clinic = std::make_unique<BusyClinic>();
    g_clinic = clinic.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_clinic = nullptr;
    return 0;
}
