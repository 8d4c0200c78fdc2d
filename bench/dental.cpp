// Dental work on a busy clinic: 50,000 dental items over 2,000 patients, one of whom has 300
// (findings, work present before, planned work in an open plan, billed work, and 30 finished
// items not billed yet). Billing those 30 items on one invoice.
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_work.h"
#include "clock.h"
#include "desk.h"
#include "localdb.h"
#include "timetext.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QRandomGenerator>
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    const auto clinic = std::make_unique<DentalClinic>(); // dies before the application object
    g_clinic = clinic.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_clinic = nullptr;
    return 0;
}
