// The clinic's hot reads on a large clinic: the patient search on 100,000 patients (name,
// phone digits, file number) and the day's board with 2,000 appointments among 500,000.
#include "bench_main.h"
#include "big_clinic.h"
#include "clinic/patient_index.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

BigClinic *g_big = nullptr;

BigClinic &big()
{
    return *g_big;
}

// The first search after the start: the table answers it (as every search did before the
// index) while the index fills itself on a worker thread; fill_ms is how long that takes.
void BM_SearchFirstUse(benchmark::State &state)
{
    double fillMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        big().desk->db().exec(QStringLiteral("VACUUM INTO ?"), { copy });
        const std::unique_ptr<Desk> desk = Desk::boot(copy);
        const Clinic clinic(*desk);
        QElapsedTimer filling;
        filling.start();
        state.ResumeTiming();
        benchmark::DoNotOptimize(clinic.searchPatients(QStringLiteral("سامي ر")));
        state.PauseTiming();
        const PatientIndex &index = PatientIndex::of(desk->db());
        while (!index.ready())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        fillMs += filling.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    state.counters["fill_ms"] = fillMs / double(state.iterations());
}
BENCHMARK(BM_SearchFirstUse)->Unit(benchmark::kMillisecond)->Iterations(2);

void search(benchmark::State &state, const QString &text)
{
    const Clinic &clinic = *big().clinic;
    qsizetype found = 0;
    // The index fills itself on first use (BM_SearchFirstUse); the goal is the search after that.
    const PatientIndex &index = PatientIndex::of(big().desk->db());
    while (!index.ready())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.SetLabel("goal: 5 ms");
    for (auto _ : state) {
        const Rows rows = clinic.searchPatients(text);
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(found);
}

void BM_SearchNamePrefix(benchmark::State &state)
{
    search(state, QStringLiteral("سامي ر"));
}
BENCHMARK(BM_SearchNamePrefix)->Unit(benchmark::kMillisecond);

void BM_SearchPhoneDigits(benchmark::State &state)
{
    search(state, QStringLiteral("٠٩٣٣٤"));
}
BENCHMARK(BM_SearchPhoneDigits)->Unit(benchmark::kMillisecond);

void BM_SearchFileNumber(benchmark::State &state)
{
    search(state, QStringLiteral("54321"));
}
BENCHMARK(BM_SearchFileNumber)->Unit(benchmark::kMillisecond);

void BM_DayBoard(benchmark::State &state)
{
    const BigClinic &clinic = big();
    qsizetype found = 0;
    state.SetLabel("goal: 8 ms");
    for (auto _ : state) {
        const Rows rows = clinic.clinic->day(clinic.boardDay);
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(found);
}
BENCHMARK(BM_DayBoard)->Unit(benchmark::kMillisecond);

// The day's query alone, rows as value lists: what the board costs before its maps are built.
void BM_DayBoardQuery(benchmark::State &state)
{
    const BigClinic &clinic = big();
    const auto [from, to] = dayRangeUtc(clinic.boardDay.toLocalTime());
    const QString sql = QStringLiteral(
        "SELECT a.*, p.name AS patient, p.phone, p.file_no, p.balance, p.birth_date, p.gender, sv.name AS "
        "service, (SELECT id FROM cl_visits v WHERE v.appointment_id = a.id AND v.deleted_at IS NULL LIMIT "
        "1) "
        "AS visit_id FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
        "LEFT JOIN cl_services sv ON sv.id = a.service_id WHERE a.starts_at BETWEEN ? AND ?");
    for (auto _ : state)
        benchmark::DoNotOptimize(clinic.desk->db().qValues(sql, { from, to }));
}
BENCHMARK(BM_DayBoardQuery)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_big, BenchApp::core);
}
