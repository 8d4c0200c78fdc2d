// The clinic's hot reads on a large clinic: the patient search on 100,000 patients (name,
// phone digits, file number) and the day's board with 2,000 appointments among 500,000.
#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "localdb.h"
#include "timetext.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kPatients = 100'000;
constexpr int kAppointments = 500'000;
constexpr int kBoardDay = 2'000;

// One clinic shared by every benchmark: building it takes a while.
struct BigClinic
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QDateTime boardDay;

    BigClinic()
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        clinic = std::make_unique<Clinic>(*desk);
        boardDay = QDateTime(QDate(2025, 6, 2), QTime(12, 0));
        Clock::setNow([this] { return boardDay.toUTC(); });
        fill();
    }

    void fill()
    {
        static const char16_t *const first[]
            = { u"أحمد", u"محمد", u"سارة", u"ليلى",  u"خالد", u"رنا",  u"يوسف", u"مريم", u"عمر",  u"هدى",
                u"سامي", u"نور",  u"علي",  u"فاطمة", u"حسن",  u"زينب", u"كريم", u"لمى",  u"باسل", u"ريم" };
        static const char16_t *const family[]
            = { u"الخطيب", u"الحلبي", u"الشامي", u"العلي", u"النجار",  u"الحداد", u"المصري", u"السيد",
                u"الأحمد", u"القاسم", u"الزين",  u"الحسن", u"الرفاعي", u"الجابر", u"الكردي", u"الصباغ" };
        QRandomGenerator random(42);
        QStringList patients;
        patients.reserve(kPatients);
        LocalDb &db = desk->db();
        db.tx([&](Tx &tx) {
            for (int k = 0; k < kPatients; ++k) {
                const QString name = QString::fromUtf16(first[random.bounded(20)]) + u' '
                    + QString::fromUtf16(first[random.bounded(20)]) + u' '
                    + QString::fromUtf16(family[random.bounded(16)]);
                const QString phone
                    = QStringLiteral("09") + QString::number(random.bounded(10'000'000, 99'999'999));
                patients << tx.insert(
                    QStringLiteral("cl_patients"),
                    { { QStringLiteral("file_no"), k + 1 },
                      { QStringLiteral("name"), name },
                      { QStringLiteral("phone"), phone },
                      { QStringLiteral("gender"), k % 2 ? QStringLiteral("f") : QStringLiteral("m") },
                      { QStringLiteral("birth_date"), QStringLiteral("1985-04-12") },
                      { QStringLiteral("address"), QStringLiteral("دمشق - المزة") },
                      { QStringLiteral("balance"), 0 } });
            }
        });

        // 2,000 appointments on the board's day, the rest spread over the three years before it;
        // past appointments mostly have their visit.
        const qint64 dayStart = QDateTime(boardDay.date(), QTime(8, 0)).toSecsSinceEpoch();
        db.tx([&](Tx &tx) {
            for (int k = 0; k < kAppointments; ++k) {
                const bool onBoard = k < kBoardDay;
                const qint64 start = onBoard ? dayStart + qint64(k % 48) * 15 * 60
                                             : dayStart - qint64(random.bounded(1, 3 * 365)) * 86'400
                        + qint64(random.bounded(48)) * 15 * 60;
                const QString patient = patients.at(random.bounded(kPatients));
                const QString appt = tx.insert(
                    QStringLiteral("cl_appointments"),
                    { { QStringLiteral("patient_id"), patient },
                      { QStringLiteral("starts_at"), utcText(QDateTime::fromSecsSinceEpoch(start)) },
                      { QStringLiteral("ends_at"), utcText(QDateTime::fromSecsSinceEpoch(start + 15 * 60)) },
                      { QStringLiteral("status"),
                        onBoard ? QStringLiteral("booked") : QStringLiteral("done") },
                      { QStringLiteral("source"), QStringLiteral("phone") } });
                if (!onBoard && k % 5 != 0) {
                    tx.insert(
                        QStringLiteral("cl_visits"),
                        { { QStringLiteral("patient_id"), patient },
                          { QStringLiteral("appointment_id"), appt },
                          { QStringLiteral("status"), QStringLiteral("done") },
                          { QStringLiteral("started_at"), utcText(QDateTime::fromSecsSinceEpoch(start)) } });
                }
            }
        });
        db.exec(QStringLiteral("ANALYZE"));
    }
};

BigClinic *g_big = nullptr;

BigClinic &big()
{
    return *g_big;
}

// The first search after the start fills the patients' index from the table.
void BM_SearchFirstUse(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        big().desk->db().exec(QStringLiteral("VACUUM INTO ?"), { copy });
        const std::unique_ptr<Desk> desk = Desk::boot(copy);
        const Clinic clinic(*desk);
        state.ResumeTiming();
        benchmark::DoNotOptimize(clinic.searchPatients(QStringLiteral("سامي ر")));
    }
}
BENCHMARK(BM_SearchFirstUse)->Unit(benchmark::kMillisecond)->Iterations(2);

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

void BM_ZZVariant(benchmark::State &state)
{
    const BigClinic &clinic = big();
    const auto [from, to] = dayRangeUtc(clinic.boardDay.toLocalTime());
    const QStringList sqls {
        QStringLiteral("SELECT a.* FROM cl_appointments a WHERE a.starts_at BETWEEN ? AND ?"),
        QStringLiteral("SELECT a.*, p.name FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id WHERE a.starts_at BETWEEN ? AND ?"),
        QStringLiteral("SELECT a.*, (SELECT id FROM cl_visits v WHERE v.appointment_id = a.id AND v.deleted_at IS NULL LIMIT 1) FROM cl_appointments a WHERE a.starts_at BETWEEN ? AND ?"),
        QStringLiteral("SELECT count(*) FROM cl_appointments a WHERE a.starts_at BETWEEN ? AND ?"),
        QStringLiteral("SELECT a.*, p.name AS patient, p.phone, p.file_no, p.balance, p.birth_date, p.gender, sv.name AS "
            "service, (SELECT id FROM cl_visits v WHERE v.appointment_id = a.id AND v.deleted_at IS NULL LIMIT 1) "
            "AS visit_id FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
            "LEFT JOIN cl_services sv ON sv.id = a.service_id WHERE a.starts_at BETWEEN ? AND ?"),
    };
    if (state.range(0) == 4) {
        clinic.desk->db().exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_cover ON cl_patients (id, name, phone, file_no, balance, birth_date, gender)"));
        clinic.desk->db().exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_cover2 ON cl_visits (appointment_id, deleted_at, id)"));
        clinic.desk->db().exec(QStringLiteral("ANALYZE"));
    }
    const QString sql = sqls.at(state.range(0));
    if (state.range(0) == 0) {
        for (const Row &r : clinic.desk->db().q(QStringLiteral("EXPLAIN QUERY PLAN ") + QStringLiteral(
            "SELECT a.*, p.name AS patient, p.phone, p.file_no, p.balance, p.birth_date, p.gender, sv.name AS "
            "service, (SELECT id FROM cl_visits v WHERE v.appointment_id = a.id AND v.deleted_at IS NULL LIMIT 1) "
            "AS visit_id FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
            "LEFT JOIN cl_services sv ON sv.id = a.service_id WHERE a.starts_at BETWEEN ? AND ?"), { from, to }))
            fprintf(stderr, "%s\n", qPrintable(s(r.value(QStringLiteral("detail")))));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(clinic.desk->db().qValues(sql, { from, to }));
}
BENCHMARK(BM_ZZVariant)->Unit(benchmark::kMillisecond)->DenseRange(0, 4);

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
