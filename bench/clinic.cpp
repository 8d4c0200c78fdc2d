// The clinic's hot reads on a large clinic: the patient search on 100,000 patients (name,
// phone digits, file number) and the day's board with 2,000 appointments among 500,000.
#include "big_clinic.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

BigClinic *g_big = nullptr;

BigClinic &big()
{
    return *g_big;
}

void search(benchmark::State &state, const QString &text)
{
    const Clinic &clinic = *big().clinic;
    qsizetype found = 0;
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
    for (auto _ : state) {
        const Rows rows = clinic.clinic->day(clinic.boardDay);
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(found);
}
BENCHMARK(BM_DayBoard)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    const auto clinic = std::make_unique<BigClinic>(); // dies before the application object
    g_big = clinic.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_big = nullptr;
    return 0;
}
