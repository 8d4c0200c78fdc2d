// The patients screens on a large clinic: one keystroke in the patients list on 100,000
// patients (the search and the table's update, drawn), and the file of a patient with 300
// visits, 500 invoices and 500 payments loaded and drawn again after a change of the store.
#include "bench_main.h"
#include "big_clinic.h"
#include "clinic/screens/patients/patient_file_data.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/patients/patients_screen.h"
#include "live.h"
#include "search_box.h"

#include <benchmark/benchmark.h>
#include <functional>

#include <QApplication>

namespace {

constexpr int kVisits = 300;
constexpr int kInvoices = 500;
constexpr int kPayments = 500;

// The patients of the list: some with allergies, a third with a balance.
Row listPatient(int k, const QString &name, const QString &phone)
{
    return { { QStringLiteral("file_no"), k + 1 },
             { QStringLiteral("name"), name },
             { QStringLiteral("phone"), phone },
             { QStringLiteral("birth_date"), QStringLiteral("1985-04-12") },
             { QStringLiteral("allergies"), k % 7 ? QString() : QStringLiteral("البنسلين") },
             { QStringLiteral("balance"), k % 3 ? 0 : 1500 } };
}

// The big clinic's 100,000 patients (no appointments), signed in as the owner, and the first
// patient's file with 300 visits, 500 invoices and 500 payments.
struct PatientsClinic
{
    BigClinic big { BigClinic::Shape { 0, listPatient } };
    Desk *desk = big.desk.get();
    Clinic *clinic = big.clinic.get();
    QString busyPatient = big.patients.first();

    PatientsClinic()
    {
        desk->members = { QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                        { QStringLiteral("role"), QStringLiteral("owner") } } };
        desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") } };
        fill(big.boardDay);
    }

    void fill(const QDateTime &now)
    {
        LocalDb &db = desk->db();
        db.tx([&](Tx &tx) {
            for (int k = 0; k < kVisits; ++k)
                tx.insert(QStringLiteral("cl_visits"),
                          { { QStringLiteral("patient_id"), busyPatient },
                            { QStringLiteral("status"), QStringLiteral("done") },
                            { QStringLiteral("diagnosis"), QStringLiteral("التهاب لثة") },
                            { QStringLiteral("vitals"),
                              QStringLiteral("{\"bp_sys\":\"120\",\"bp_dia\":\"80\",\"pulse\":\"72\"}") },
                            { QStringLiteral("started_at"), utcText(now.addDays(-k * 3)) } });
            for (int k = 0; k < kInvoices; ++k)
                tx.insert(QStringLiteral("cl_invoices"),
                          { { QStringLiteral("patient_id"), busyPatient },
                            { QStringLiteral("number"), k + 1 },
                            { QStringLiteral("total"), 25'000 },
                            { QStringLiteral("paid"), k % 4 ? 25'000 : 10'000 },
                            { QStringLiteral("issued_at"), utcText(now.addDays(-k * 2)) } });
            for (int k = 0; k < kPayments; ++k)
                tx.insert(
                    QStringLiteral("cl_payments"),
                    { { QStringLiteral("patient_id"), busyPatient },
                      { QStringLiteral("amount"), 5'000 },
                      { QStringLiteral("method"), QStringLiteral("cash") },
                      { QStringLiteral("paid_on"), now.addDays(-k * 2).date().toString(Qt::ISODate) } });
        });
        db.exec(QStringLiteral("ANALYZE"));
    }
};

PatientsClinic *g_big = nullptr;

// One keystroke: the search text changes, the list searches and updates the table in place,
// and the window draws it.
void BM_ListKeystroke(benchmark::State &state)
{
    PatientsClinic &big = *g_big;
    QWidget window;
    window.resize(1360, 860);
    auto *page = new PatientsScreen(*big.clinic, &window);
    page->resize(window.size());
    window.show();
    QApplication::processEvents();
    const QString texts[] = { QStringLiteral("سامي"), QStringLiteral("سامي ر") };
    int k = 0;
    for (auto _ : state) {
        page->searchBox()->setText(texts[k++ % 2]);
        window.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ListKeystroke)->Unit(benchmark::kMillisecond);

// The repository's search alone (what the keystroke waits for before drawing), for reference.
void BM_ListSearchOnly(benchmark::State &state)
{
    PatientsClinic &big = *g_big;
    const QString texts[] = { QStringLiteral("سامي"), QStringLiteral("سامي ر") };
    int k = 0;
    for (auto _ : state) {
        const Rows rows = big.clinic->searchPatients(texts[k++ % 2], PatientsScreen::listLimit);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ListSearchOnly)->Unit(benchmark::kMillisecond);

// The loader alone, for reference.
void BM_FileLoad(benchmark::State &state)
{
    PatientsClinic &big = *g_big;
    state.SetLabel("part of the 16 ms of a change");
    qsizetype items = 0;
    for (auto _ : state) {
        const PatientFile file = PatientFile::load(*big.clinic, big.busyPatient);
        items = file.account.size() + file.visits.size();
        benchmark::DoNotOptimize(file);
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_FileLoad)->Unit(benchmark::kMillisecond);

// The file open on screen while the store changes; each iteration is one change, the file's
// reload and its redraw in place, and the window drawn.
void fileAfterChanges(benchmark::State &state, const std::function<void(PatientsClinic &, int)> &change)
{
    PatientsClinic &big = *g_big;
    QWidget window;
    window.resize(1360, 860);
    auto *page = new PatientScreen(*big.clinic, big.busyPatient, &window);
    page->resize(window.size());
    window.show();
    QApplication::processEvents();
    state.SetLabel("goal: 16 ms");
    int k = 0;
    for (auto _ : state) {
        change(big, k++);
        window.repaint();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A change elsewhere in the store: the file loads again and finds nothing new to draw.
void BM_FileOtherChange(benchmark::State &state)
{
    fileAfterChanges(state, [](PatientsClinic &big, int) { big.desk->db().touch(); });
}
BENCHMARK(BM_FileOtherChange)->Unit(benchmark::kMillisecond);

// The patient's notes edited: the side column is drawn again.
void BM_FilePatientEdited(benchmark::State &state)
{
    fileAfterChanges(state, [](PatientsClinic &big, int k) {
        big.desk->db().update(QStringLiteral("cl_patients"), big.busyPatient,
                              { { QStringLiteral("notes"), QStringLiteral("ملاحظة %1").arg(k) } });
    });
}
BENCHMARK(BM_FilePatientEdited)->Unit(benchmark::kMillisecond);

// The payment's write alone (no screen open), for reference.
void BM_PaymentWriteOnly(benchmark::State &state)
{
    PatientsClinic &big = *g_big;
    for (auto _ : state)
        big.clinic->payment(big.busyPatient, QStringLiteral("cash"), {}, 1000);
}
BENCHMARK(BM_PaymentWriteOnly)->Unit(benchmark::kMillisecond);

// A payment saved: the balance changes and every line of the account moves down by one.
void BM_FilePaymentAdded(benchmark::State &state)
{
    fileAfterChanges(state, [](PatientsClinic &big, int) {
        big.clinic->payment(big.busyPatient, QStringLiteral("cash"), {}, 1000);
    });
}
BENCHMARK(BM_FilePaymentAdded)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_big, BenchApp::widgets);
}
