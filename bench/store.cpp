// Local store speed: stamped inserts against raw prepared SQLite, the pending count on a
// large store, and the drug search-key backfill at open.
#include "clinic/synced_tables.h"
#include "desk.h"
#include "local_db.h"
#include "ulid.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// CPU time of this thread: the machine may be busy with other work, and both paths run on
// one thread, so their ratio stays meaningful under load.
double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Joins whole seconds and nanoseconds into one number: 2 s and 500,000,000 ns give 2.5. Only
    // the difference of two readings on the same thread means anything.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One row's values, made before a clock starts, so that making ids and texts is charged to neither
// of the two paths.
struct Patient
{
    QString id;
    QString name;
    QString phone;
    QString notes;
    qint64 fileNo;
};

// Rows that differ in id, name, phone and file number. The phone pads k to eight digits: k = 42
// gives 0900000042, with file number 43.
QList<Patient> patients(int count)
{
    QList<Patient> rows;
    rows.reserve(count);
    for (int k = 0; k < count; ++k)
        rows.append({ Ulid::next(), QStringLiteral("مريض رقم %1").arg(k),
                      QStringLiteral("09%1").arg(k, 8, 10, QChar(u'0')), QStringLiteral("ملاحظة قصيرة"),
                      k + 1 });
    return rows;
}

// Runs SQL that takes no parameters and throws DbError when it fails, so a broken setup ends the
// run rather than being timed.
void rawExec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because sqlite3_free releases the buffer that holds the message; SQLite
        // may also leave it null.
        const std::string message = error ? error : "failed";
        sqlite3_free(error);
        throw DbError(message);
    }
}

void bindText(sqlite3_stmt *stmt, int slot, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy: the bytes are gone when this function
    // returns, before the statement is stepped.
    sqlite3_bind_text(stmt, slot, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// The same rows written with one prepared statement and nothing else: the floor for LocalDb::insert.
double rawInsert(const QString &path, const QList<Patient> &rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    rawExec(db, "PRAGMA journal_mode=WAL");
    // Unlike the journal mode, which stays with the file, this setting belongs to the connection
    // and has to be made on this one.
    rawExec(db, "PRAGMA synchronous=NORMAL");
    sqlite3_stmt *stmt = nullptr;
    // Preparing needs the table to exist, which is why BM_InsertPatients opens and closes the file
    // through LocalDb first.
    sqlite3_prepare_v2(db,
                       "INSERT INTO cl_patients (id, workspace_id, file_no, name, phone, notes, created_at, "
                       "updated_at, _dirty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)",
                       -1, &stmt, nullptr);
    const QString now = QStringLiteral("2024-03-01 10:00:00");
    const double start = cpuSeconds();
    // One transaction for the whole list; without it each insert would commit on its own and the
    // commits would outweigh the inserts.
    rawExec(db, "BEGIN");
    for (const Patient &row : rows) {
        bindText(stmt, 1, row.id);
        // The same workspace id that BM_InsertPatients sets on the store, so both paths write like
        // rows.
        sqlite3_bind_int64(stmt, 2, 7);
        sqlite3_bind_int64(stmt, 3, row.fileNo);
        bindText(stmt, 4, row.name);
        bindText(stmt, 5, row.phone);
        bindText(stmt, 6, row.notes);
        bindText(stmt, 7, now);
        bindText(stmt, 8, now);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw DbError(sqlite3_errmsg(db));
        // A stepped statement must be reset before its slots can be bound again for the next row.
        sqlite3_reset(stmt);
    }
    rawExec(db, "COMMIT");
    const double seconds = cpuSeconds() - start;
    // Finalized before the close, since sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

// Writes the same rows down both paths in every iteration, each into a new file. The store's time
// is the one reported to the framework; the raw time shows only in the counters.
void BM_InsertPatients(benchmark::State &state)
{
    const QList<Patient> rows = patients(int(state.range(0)));
    double rawTotal = 0;
    double storeTotal = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        {
            // Opened just to create the tables. The block ends this handle before rawInsert opens
            // the same file.
            const auto db = LocalDb::open(dir.filePath(QStringLiteral("raw.db")));
        }
        rawTotal += rawInsert(dir.filePath(QStringLiteral("raw.db")), rows);

        const auto db = LocalDb::open(dir.filePath(QStringLiteral("store.db")));
        db->workspaceId = 7;
        const double start = cpuSeconds();
        db->tx([&](Tx &tx) {
            for (const Patient &row : rows)
                tx.insert(QStringLiteral("cl_patients"),
                          { { QStringLiteral("id"), row.id },
                            { QStringLiteral("file_no"), row.fileNo },
                            { QStringLiteral("name"), row.name },
                            { QStringLiteral("phone"), row.phone },
                            { QStringLiteral("notes"), row.notes } });
        });
        // Taken after tx returns, so the store's own work around the inserts counts, as BEGIN and
        // COMMIT do in rawInsert.
        const double seconds = cpuSeconds() - start;
        storeTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["raw_ms"] = rawTotal * 1000 / double(state.iterations());
    state.counters["store_ms"] = storeTotal * 1000 / double(state.iterations());
    // Both totals span the same iterations, so no division by their number is needed: 300 ms
    // against 200 ms is 1.5.
    state.counters["ratio"] = storeTotal / rawTotal;
}
BENCHMARK(BM_InsertPatients)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PendingOnMillionRows(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto db = LocalDb::open(dir.filePath(QStringLiteral("large.db")));
    // The recursive query counts k from 1 to 1,000,000 and marks a row dirty when k divides by
    // 10,000: 10,000, 20,000 and so on up to 1,000,000, which makes 100 rows.
    db->exec(QStringLiteral(
        "WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 1000000) "
        "INSERT INTO cl_patients (id, name, _dirty) "
        "SELECT printf('p%07d', k), 'patient ' || k, CASE WHEN k % 10000 = 0 THEN 1 ELSE 0 END "
        "FROM c"));
    // Guards the figure: when the count is off, the error set here keeps the loop below from
    // running.
    if (db->pending() != 100)
        state.SkipWithError("expected 100 dirty rows");
    for (auto _ : state)
        benchmark::DoNotOptimize(db->pending());
}
BENCHMARK(BM_PendingOnMillionRows)->Unit(benchmark::kMicrosecond);

// Opening a file whose 40,000 drugs have no search key yet: the open includes the backfill.
void BM_OpenWithDrugBackfill(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drugs.db"));
    {
        const auto db = LocalDb::open(path);
        // Mixes Latin and Arabic names. For k = 5 the trade name is "Panadol Extra 5 mg" (5 % 4 =
        // 1) and the generic name is NULL (5 % 3 = 2).
        db->exec(QStringLiteral(
            "WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 40000) "
            "INSERT INTO drugs (id, name, generic_name) SELECT 'd' || k, "
            "CASE k % 4 WHEN 0 THEN 'Amoxicillin ' WHEN 1 THEN 'Panadol Extra ' WHEN 2 THEN 'أموكسيسيلين ' "
            "ELSE 'بروفين ' END || (k % 1000) || ' mg', "
            "CASE k % 3 WHEN 0 THEN 'Paracetamol' WHEN 1 THEN 'ايبوبروفين' ELSE NULL END FROM c"));
    }
    LocalDb::open(path); // the first backfill
    // Argument 1 clears the keys before each timed open; argument 0 opens with the keys in place.
    // The difference between the two is the cost of the backfill.
    const bool backfill = state.range(0) != 0;
    for (auto _ : state) {
        // The temporary store is closed at the end of this statement, so neither the update nor
        // that close falls in the timed part.
        if (backfill)
            LocalDb::open(path)->exec(QStringLiteral("UPDATE drugs SET skey = NULL"));
        const double start = cpuSeconds();
        auto db = LocalDb::open(path);
        state.SetIterationTime(cpuSeconds() - start);
        // Closing checkpoints the log: not part of the open.
    }
}
BENCHMARK(BM_OpenWithDrugBackfill)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// The daily backup of a big store (570,000 rows): the copy runs beside the event loop, whose
// longest stall is reported.
void BM_BackupOfABigStore(benchmark::State &state)
{
    QTemporaryDir dir;
    // Set before the desk boots, so that paths found through HOME lie in the temporary folder.
    qputenv("HOME", dir.path().toUtf8());
    const QString path = dir.filePath(QStringLiteral("big.db"));
    {
        // The block closes this handle before Desk::boot opens the same file.
        const auto db = LocalDb::open(path);
        db->exec(QStringLiteral(
            "WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 70000) "
            "INSERT INTO cl_patients (id, name, phone, file_no, notes, _dirty) SELECT printf('p%07d', k), "
            "'مريض رقم ' || k, '09' || (30000000 + k), k, 'ملاحظة قصيرة عن المريض', 0 FROM c"));
        db->exec(QStringLiteral(
            "WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 300000) "
            "INSERT INTO cl_visits (id, patient_id, status, complaint, diagnosis, started_at, _dirty) "
            "SELECT printf('v%07d', k), printf('p%07d', k % 70000), 'done', 'ألم في الأسنان', 'تسوس', "
            "'2024-01-01 10:00:00', 0 FROM c"));
        db->exec(
            QStringLiteral("WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 100000) "
                           "INSERT INTO cl_invoices (id, number, patient_id, total, paid, _dirty) SELECT "
                           "printf('i%07d', k), "
                           "k, printf('p%07d', k % 70000), 15000, 15000, 0 FROM c"));
        db->exec(
            QStringLiteral("WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 100000) "
                           "INSERT INTO cl_invoice_lines (id, invoice_id, name, qty, price, total) "
                           "SELECT printf('l%07d', k), printf('i%07d', k), 'كشف', 1, 15000, 15000 FROM c"));
    }
    const std::unique_ptr<Desk> desk = Desk::boot(path);
    for (auto _ : state) {
        // Removes today's copy under its dated name, so that the second iteration starts as the
        // first did, with no copy there.
        QFile::remove(Desk::backupFolder() + QStringLiteral("/halvora-clinic-")
                      + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".db"));
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        // A beat each millisecond: a gap much longer than that means something held the event
        // loop.
        beat.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // With the last beat at 12 ms and this one at 47 ms, the gap is 35 ms, the beat's own
            // interval included.
            longest = std::max(longest, now - last);
            last = now;
        });
        // Started before the timer, because the beats read it; the first gap counts from zero.
        clock.start();
        beat.start();
        // Runs an event loop until the backup is done, which is what lets the beats fire
        // meanwhile.
        const bool copied = QCoro::waitFor(desk->backup());
        const double seconds = clock.nsecsElapsed() / 1e9;
        beat.stop();
        if (!copied)
            state.SkipWithError("no copy");
        // Wall time here: cpuSeconds would miss work done off this thread.
        state.SetIterationTime(seconds);
        state.counters["longest_stall_ms"] = longest / 1e6;
    }
    state.SetLabel("goal: no stall over 50 ms");
}
BENCHMARK(BM_BackupOfABigStore)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Timers and event loops, which the backup benchmark uses, need an application object.
    QCoreApplication app(argc, argv);
    // Comes before the benchmarks, which open stores and write to the clinic's tables.
    installClinicTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
