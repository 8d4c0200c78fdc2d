// The clinic's hot reads on a large clinic: the patient search on 100,000 and on 1,000,000
// patients (name, phone digits, file number) and the day's board with 2,000 appointments among 500,000,
// beside the same day's query on raw SQLite.
#include "bench_main.h"
#include "big_clinic.h"
#include "clinic/patient_index.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// The big clinic of the day's board, and a clinic of 1,000,000 patients (without
// appointments) for the search, built when a benchmark first asks for it.
struct Clinics
{
    BigClinic big;
    std::unique_ptr<BigClinic> million;

    BigClinic &withPatients(int count)
    {
        if (count == kPatients)
            return big;
        if (!million)
            million = std::make_unique<BigClinic>(BigClinic::Shape { 0, BigClinic::boardPatient, count });
        return *million;
    }
};

Clinics *g_clinics = nullptr;

BigClinic &big()
{
    return g_clinics->big;
}

constexpr int kMillion = 1'000'000;

// The first search after the start: the table answers it (as every search did before the
// index) while the index fills itself on a worker thread; fill_ms is how long that takes.
void BM_SearchFirstUse(benchmark::State &state)
{
    BigClinic &clinicOfSize = g_clinics->withPatients(int(state.range(0)));
    double fillMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        clinicOfSize.desk->db().exec(QStringLiteral("VACUUM INTO ?"), { copy });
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
BENCHMARK(BM_SearchFirstUse)
    ->ArgName("patients")
    ->Arg(kPatients)
    ->Arg(kMillion)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// One search on the clinic of state.range(0) patients; the goal holds at 1,000,000.
void search(benchmark::State &state, const QString &text)
{
    BigClinic &clinicOfSize = g_clinics->withPatients(int(state.range(0)));
    const Clinic &clinic = *clinicOfSize.clinic;
    qsizetype found = 0;
    // The index fills itself on first use (BM_SearchFirstUse); the goal is the search after that.
    const PatientIndex &index = PatientIndex::of(clinicOfSize.desk->db());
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
BENCHMARK(BM_SearchNamePrefix)
    ->ArgName("patients")
    ->Arg(kPatients)
    ->Arg(kMillion)
    ->Unit(benchmark::kMillisecond);

void BM_SearchPhoneDigits(benchmark::State &state)
{
    search(state, QStringLiteral("٠٩٣٣٤"));
}
BENCHMARK(BM_SearchPhoneDigits)
    ->ArgName("patients")
    ->Arg(kPatients)
    ->Arg(kMillion)
    ->Unit(benchmark::kMillisecond);

void BM_SearchFileNumber(benchmark::State &state)
{
    search(state, QStringLiteral("54321"));
}
BENCHMARK(BM_SearchFileNumber)
    ->ArgName("patients")
    ->Arg(kPatients)
    ->Arg(kMillion)
    ->Unit(benchmark::kMillisecond);

// The lean day's query on a connection of its own with raw SQLite: the same statement and
// page cache as Clinic::day, each row copied into a plain struct (Clinic::day also puts the
// rows in the boards' order). What the machine does for the day at best; Clinic::day is
// measured beside it, so a loaded machine shows in both.
class RawDay
{
public:
    struct Row
    {
        std::string id, patientId, startsAt, endsAt, status, source, notes, patient, phone, birthDate,
            service, visitId;
        sqlite3_int64 queueNo = 0, fileNo = 0;
        double balance = 0;
    };

    explicit RawDay(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(m_db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        const QByteArray sql = Clinic::daySql().toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            qFatal("raw day: %s", sqlite3_errmsg(m_db));
    }
    ~RawDay()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close_v2(m_db);
    }
    RawDay(const RawDay &) = delete;
    RawDay &operator=(const RawDay &) = delete;

    std::vector<Row> read(const QString &from, const QString &to)
    {
        const QByteArray first = from.toUtf8();
        const QByteArray last = to.toUtf8();
        sqlite3_bind_text(m_stmt, 1, first.constData(), int(first.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_stmt, 2, last.constData(), int(last.size()), SQLITE_STATIC);
        std::vector<Row> rows;
        const auto text = [this](int c) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
            return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(m_stmt, c))) : std::string();
        };
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            Row &row = rows.emplace_back();
            row.id = text(0);
            row.patientId = text(1);
            row.startsAt = text(2);
            row.endsAt = text(3);
            row.status = text(4);
            row.queueNo = sqlite3_column_int64(m_stmt, 5);
            row.source = text(6);
            row.notes = text(7);
            row.patient = text(8);
            row.phone = text(9);
            row.fileNo = sqlite3_column_int64(m_stmt, 10);
            row.balance = sqlite3_column_double(m_stmt, 11);
            row.birthDate = text(12);
            row.service = text(13);
            row.visitId = text(14);
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// Clinic::day for 2,000 appointments among 500,000, and in every iteration the raw SQLite
// read of the same query (raw_ms, not in the time): ratio = Clinic::day / raw.
void BM_DayBoard(benchmark::State &state)
{
    const BigClinic &clinic = big();
    const auto [from, to] = dayRangeUtc(clinic.boardDay.toLocalTime());
    RawDay raw(clinic.desk->db().path);
    benchmark::DoNotOptimize(raw.read(from, to)); // its page cache filled, like the store's
    benchmark::DoNotOptimize(clinic.clinic->day(clinic.boardDay));
    qsizetype found = 0;
    size_t rawFound = 0;
    qint64 rawNs = 0;
    qint64 dayNs = 0;
    state.SetLabel("goal: 8 ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DayRows rows = clinic.clinic->day(clinic.boardDay);
        dayNs += timer.nsecsElapsed();
        found = rows.size();
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();
        timer.restart();
        const std::vector<RawDay::Row> rawRows = raw.read(from, to);
        rawNs += timer.nsecsElapsed();
        rawFound = rawRows.size();
        benchmark::DoNotOptimize(rawRows);
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["rows"] = double(found);
    state.counters["raw_rows"] = double(rawFound);
    state.counters["day_ms"] = dayNs / 1e6 / iterations;
    state.counters["raw_ms"] = rawNs / 1e6 / iterations;
    state.counters["ratio"] = rawNs > 0 ? double(dayNs) / double(rawNs) : 0;
}
BENCHMARK(BM_DayBoard)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_clinics, BenchApp::core);
}
