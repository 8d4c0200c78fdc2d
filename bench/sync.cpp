// The first sync of a large clinic from the reference service over loopback (rows applied per
// second and the longest stall of the event loop), and the apply of one page against raw
// SQLite inserts of the same rows.
#include "accountstore.h"
#include "api.h"
#include "clinic/synced_tables.h"
#include "clinicservice.h"
#include "clock.h"
#include "desk.h"
#include "desk_test_access.h"
#include "local_db.h"
#include "schema.h"
#include "serviceseed.h"
#include "turn_trace.h"
#include "ulid.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// HALVORA_BENCH_SCALE (default 1) shrinks the clinic for a quick look.
double scale()
{
    // An unset, unreadable, zero or negative value counts as 1.0.
    bool ok = false;
    const double value = qEnvironmentVariable("HALVORA_BENCH_SCALE").toDouble(&ok);
    return ok && value > 0 ? value : 1.0;
}
// Worked out once when the program starts, with fractions cut off. A scale of 0.5 gives 25,000
// patients, 100,000 visits, 50,000 invoices and 10,000 drugs.
const int kPatients = int(50'000 * scale());
const int kVisits = int(200'000 * scale());
const int kInvoices = int(100'000 * scale());
// Lines come on top of the invoices: at scale 1 the 100,000 invoices bring 200,000 lines, and
// 550,000 rows are pushed in all.
constexpr int kLinesPerInvoice = 2;
const int kDrugs = int(20'000 * scale());
// Shared by the service's options, its command line and the pages built by patientPage, so that
// the apply benchmarks work on a page of the size the service is set to.
constexpr int kPageSize = 500;
// Counts the parent rows of a push. A full batch of invoices carries 10,000 lines besides.
constexpr int kSeedBatch = 5'000;

// Times 37 seconds apart, counted from 08:00 UTC on the first day: k = 100 is 3,700 seconds later,
// 09:01:40. The layout makes the texts sort in the order of time.
QString stamp(int k)
{
    return QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC)
        .addSecs(qint64(k) * 37)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Apart from the id, the row follows from k alone: k = 7 gives file number 8, phone 0930000007 and
// "female". Building it again with the same id therefore gives the same row, which the 10,000
// later changes rely on.
QJsonObject patientRow(int k, const QString &id)
{
    return { { QStringLiteral("id"), id },
             { QStringLiteral("file_no"), k + 1 },
             { QStringLiteral("name"), QStringLiteral("مريض رقم %1 الحلبي").arg(k) },
             { QStringLiteral("phone"), QStringLiteral("09%1").arg(30000000 + k) },
             { QStringLiteral("gender"), k % 2 ? QStringLiteral("female") : QStringLiteral("male") },
             { QStringLiteral("birth_date"), QStringLiteral("1985-04-12") },
             { QStringLiteral("allergies"), QStringLiteral("بنسلين") },
             { QStringLiteral("notes"), QStringLiteral("ملاحظة قصيرة عن المريض") },
             { QStringLiteral("balance"), 0 },
             { QStringLiteral("created_at"), stamp(k) },
             { QStringLiteral("updated_at"), stamp(k) } };
}

// Takes a new id at every call, so calling it twice with the same k makes two visits. The visit
// ends at the next stamp, 37 seconds after its start, and the vitals are JSON kept as text.
QJsonObject visitRow(int k, const QString &patient)
{
    return { { QStringLiteral("id"), Ulid::next() },
             { QStringLiteral("patient_id"), patient },
             { QStringLiteral("status"), QStringLiteral("done") },
             { QStringLiteral("started_at"), stamp(k) },
             { QStringLiteral("finished_at"), stamp(k + 1) },
             { QStringLiteral("complaint"), QStringLiteral("ألم في الأسنان") },
             { QStringLiteral("diagnosis"), QStringLiteral("تسوس") },
             { QStringLiteral("vitals"), QStringLiteral("{\"bp\":\"120/80\",\"pulse\":72}") },
             { QStringLiteral("created_at"), stamp(k) },
             { QStringLiteral("updated_at"), stamp(k) } };
}

// The clinic of the benchmark on a reference service of its own, pushed in large batches
// through the desktop API (one service transaction per batch). Seeded in this process, then
// served by the service program in a process of its own, so that the figures of the first
// sync (CPU time, memory) are the desktop program's alone.
struct BigService
{
    // Declared first and so destroyed last: the folder with the service's data file goes after the
    // process that uses it.
    QTemporaryDir dir;
    // Set only while the clinic is being seeded; afterwards the separate process serves the same
    // file.
    std::unique_ptr<ClinicService> service;
    QProcess process;
    QString url;
    SeededClinic clinic;
    // The link of a second device. The first sync benchmark uses its token to fetch the pages and
    // to push the changes "from another computer".
    DeviceLink fetcher;
    // The patients' ids in the order of k, so that visits, invoices and later changes can name
    // patients that exist.
    QStringList patients;
    qint64 rows = 0;

    BigService()
    {
        ServiceOptions options;
        options.dataFile = dir.filePath(QStringLiteral("service.db"));
        options.pageSize = kPageSize;
        options.drugCount = kDrugs;
        options.hashIterations = 1000;
        service = std::make_unique<ClinicService>(options);
        if (!service->start())
            qFatal("the reference service did not start");
        clinic = ServiceSeed::clinic(*service, ClinicSpec {});
        const DeviceLink device
            = service->accounts().createDevice(clinic.workspaceId, clinic.doctor.id, QStringLiteral("seeder"),
                                               QStringLiteral("macos-clinic"), QStringLiteral("3.6.0"));
        // Made here because accounts() can be reached only while the service lives in this
        // process. The token still holds later, since the service program is given the same data
        // file.
        fetcher = service->accounts().createDevice(clinic.workspaceId, clinic.doctor.id,
                                                   QStringLiteral("fetcher"), QStringLiteral("macos-clinic"),
                                                   QStringLiteral("3.6.0"));
        Api api(service->url(), device.token);
        seed(api);
        // The service of this process must let go of the data file before the service program is
        // started on it.
        service.reset();
        serveOnItsOwn(options);
#if defined(__GLIBC__)
        malloc_trim(0); // what the seeding freed goes back, so the program's figures start clean
#endif
    }

    ~BigService()
    {
        // Asks the service to end and gives it 10 seconds; a process still running after that is
        // killed by QProcess's own destructor.
        process.terminate();
        process.waitForFinished(10000);
    }

    // Starts the service program on the seeded file and sets url. Port 0 lets the system choose a
    // free port, so the address is known only from what the program prints.
    void serveOnItsOwn(const ServiceOptions &options)
    {
#ifdef HALVORA_SERVICE_BINARY
        const QString program = QStringLiteral(HALVORA_SERVICE_BINARY);
#else
        const QString program
            = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/halvora-service");
#endif
        // The service's errors go straight to this program's error output, while its standard
        // output stays readable here for the address.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program,
                      { QStringLiteral("--data"), options.dataFile, QStringLiteral("--port"),
                        QStringLiteral("0"), QStringLiteral("--page-size"), QString::number(kPageSize),
                        QStringLiteral("--drugs"), QString::number(kDrugs) });
        if (!process.waitForStarted(30000))
            qFatal("the service program did not start");
        QByteArray out;
        // Output can arrive in pieces, so it is gathered until a full line is there. The wait
        // gives up after 60 seconds without output, or when the program ends.
        while (!out.contains('\n')) {
            if (!process.waitForReadyRead(60000))
                qFatal("the service program did not say where it listens");
            out += process.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("http://");
        if (at < 0)
            qFatal("the service program did not listen: %s", out.constData());
        url = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed();
    }

    // Pushes patients first, then visits and invoices, because the later rows name patients by id.
    void seed(Api &api)
    {
        QJsonArray batch;
        QJsonArray children;
        // Sends what has gathered as one push under the given table and empties both lists. It
        // does nothing on an empty batch, so the call after each loop is harmless when the rows
        // divide evenly: 50,000 patients make ten full batches and leave nothing over.
        auto flush = [&](const QString &table) {
            if (batch.isEmpty())
                return;
            QJsonObject message { { QStringLiteral("tables"), QJsonObject { { table, batch } } },
                                  { QStringLiteral("children"), QJsonObject {} },
                                  { QStringLiteral("deletions"), QJsonArray {} } };
            // Only invoices fill this list; for the other tables the message keeps its empty
            // "children" object.
            if (!children.isEmpty())
                message.insert(QStringLiteral("children"),
                               QJsonObject { { QStringLiteral("cl_invoice_lines"), children } });
            // Runs the event loop until the answer is there, so one push ends before the next
            // begins.
            QCoro::waitFor(api.post(QStringLiteral("push"), message.toVariantMap()));
            rows += batch.size() + children.size();
            batch = {};
            children = {};
        };
        for (int k = 0; k < kPatients; ++k) {
            patients << Ulid::next();
            batch << patientRow(k, patients.last());
            if (batch.size() == kSeedBatch)
                flush(QStringLiteral("cl_patients"));
        }
        flush(QStringLiteral("cl_patients"));
        for (int k = 0; k < kVisits; ++k) {
            // Hands the visits round the patients in turn: at scale 1, visit 50,003 goes to
            // patient 3, and each patient gets four.
            batch << visitRow(k, patients.at(k % kPatients));
            if (batch.size() == kSeedBatch)
                flush(QStringLiteral("cl_visits"));
        }
        flush(QStringLiteral("cl_visits"));
        for (int k = 0; k < kInvoices; ++k) {
            // Kept in a variable because the invoice's lines must name it.
            const QString id = Ulid::next();
            batch << QJsonObject { { QStringLiteral("id"), id },
                                   { QStringLiteral("number"), k + 1 },
                                   { QStringLiteral("patient_id"), patients.at(k % kPatients) },
                                   { QStringLiteral("subtotal"), 15000 },
                                   { QStringLiteral("total"), 15000 },
                                   { QStringLiteral("paid"), 15000 },
                                   { QStringLiteral("method"), QStringLiteral("cash") },
                                   { QStringLiteral("issued_at"), stamp(k) },
                                   { QStringLiteral("created_at"), stamp(k) },
                                   { QStringLiteral("updated_at"), stamp(k) } };
            // Two lines of 7,500 add up to the invoice's 15,000; changing kLinesPerInvoice would
            // break that sum.
            for (int line = 0; line < kLinesPerInvoice; ++line)
                children << QJsonObject { { QStringLiteral("id"), Ulid::next() },
                                          { QStringLiteral("invoice_id"), id },
                                          { QStringLiteral("name"), QStringLiteral("كشف") },
                                          { QStringLiteral("qty"), 1 },
                                          { QStringLiteral("price"), 7500 },
                                          { QStringLiteral("total"), 7500 } };
            // Checked after the lines are added, so an invoice and its lines always travel in the
            // same push.
            if (batch.size() == kSeedBatch)
                flush(QStringLiteral("cl_invoices"));
        }
        flush(QStringLiteral("cl_invoices"));
    }
};

// Emptied by main before it returns. Left to the end of the program, its QProcess would be
// destroyed after the application object.
std::unique_ptr<BigService> theBigService;

// Built at the first call, so a run whose filter leaves out the first sync does not pay for the
// seeding.
BigService &bigService()
{
    if (!theBigService)
        theBigService = std::make_unique<BigService>();
    return *theBigService;
}

// CPU seconds of this process so far, all its threads.
double cpuSeconds()
{
    rusage usage {};
    // Adds user and system time. RUSAGE_SELF leaves out child processes, so the service program's
    // work does not count.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What ran between two beats of a stall meter, from the marks the program set (TurnTrace):
// each kind of step with the time it took, the costliest first.
QString stepsOf(const QList<TurnTrace::Mark> &marks, qint64 from, qint64 to)
{
    // A mark names the step that begins at its time, so each span is charged to the mark before
    // it. From 0 to 9 ms with marks A at 2 ms and B at 5 ms, the result reads B 4.0 ms, A 3.0 ms,
    // then 2.0 ms with no mark.
    QList<QPair<QString, qint64>> steps;
    // Adds to a step already listed under the same name, so a step that ran many times shows once
    // with its total.
    auto add = [&steps](const QString &what, qint64 ns) {
        for (auto &step : steps) {
            if (step.first == what) {
                step.second += ns;
                return;
            }
        }
        steps.append({ what, ns });
    };
    qint64 at = from;
    QString what = QStringLiteral("(no mark: the loop's own work)");
    // Expects the marks in the order of time and none before `from`; otherwise a span would come
    // out negative.
    for (const TurnTrace::Mark &mark : marks) {
        add(what, mark.ns - at);
        what = QString::fromUtf8(mark.what);
        at = mark.ns;
    }
    // The last step has no mark after it and runs to the end of the gap.
    add(what, to - at);
    std::sort(steps.begin(), steps.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (const auto &[step, ns] : steps) {
        // Steps under 0.1 ms are left out, so the parts may add up to less than the gap, and the
        // text can be empty.
        if (ns >= 100'000)
            parts << QStringLiteral("%1 %2 ms").arg(step).arg(ns / 1e6, 0, 'f', 1);
    }
    return parts.join(QStringLiteral(", "));
}

// Records the longest time between two turns of the event loop, what the program was doing
// when it ended (the text `doing` gives at that moment) and the steps that ran in it.
class StallMeter
{
public:
    // Measures from here until it is destroyed, while an event loop runs. `doing` is called from
    // the timer's callback, so whatever it points to must outlive the meter.
    explicit StallMeter(std::function<QString()> doing = {})
        : m_doing(std::move(doing))
    {
        // The trace is shared by the whole program and the destructor turns it off, so only one
        // meter should live at a time.
        TurnTrace::setEnabled(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = TurnTrace::now();
            // Taken at every beat and not only at a new longest gap, because stepsOf needs the
            // marks of this one gap.
            const QList<TurnTrace::Mark> marks = TurnTrace::take();
            // In nanoseconds: 16 ms. A gap of exactly 16 ms is not counted.
            if (now - m_last > 16'000'000)
                ++m_over16;
            // Gaps of 5, 30 and 20 ms leave 30 ms here and a count of two in m_over16. The text
            // and the steps are gathered only for a new longest gap, which spares the other beats
            // that work.
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                // An empty std::function throws when called, and the constructor allows one.
                if (m_doing)
                    m_longestDoing = m_doing();
                m_longestSteps = stepsOf(marks, m_last, now);
            }
            // The clock is read again, so that the time this callback took, sorting the steps
            // included, is not charged to the next gap.
            m_last = TurnTrace::now();
        });
        // Set before the timer starts, so the first gap counts from the meter's creation and not
        // from zero.
        m_last = TurnTrace::now();
        m_timer.start();
    }
    ~StallMeter() { TurnTrace::setEnabled(false); }
    // The timer's callback holds this object's address, so a meter must stay where it was made.
    StallMeter(const StallMeter &) = delete;
    StallMeter &operator=(const StallMeter &) = delete;
    double longestMs() const { return m_longest / 1e6; }
    // Turns that held the loop longer than a frame (16 ms).
    int turnsOver16() const { return m_over16; }
    QString longestDoing() const { return m_longestDoing; }
    // The steps of the longest turn, the costliest first.
    QString longestSteps() const { return m_longestSteps; }

private:
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_over16 = 0;
    std::function<QString()> m_doing;
    QString m_longestDoing;
    QString m_longestSteps;
};

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 where there is none.
double memoryMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report a size of zero, so the whole text is read rather than sized first.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Matches the start of a line and takes the number after it: with "VmRSS:", a line giving
        // 2048 kB returns 2.0. The character skipped after the field is the tab or, when the
        // caller leaves out the colon, the colon.
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The service's own share: every page fetched, nothing applied. Reading each page's "next"
// here is timed apart and left out of the service's time.
struct FetchTimes
{
    double seconds = 0;
    int pages = 0;
    double longestPageMs = 0;
};

// Follows the service's pages as a client would: the first request has no "resume", and each later
// one sends back the "next" object of the answer before it.
FetchTimes fetchAllPages(Api &api)
{
    FetchTimes times;
    qint64 reading = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<QVariantMap> resume;
    do {
        QVariantMap query;
        // The resume point is an object, so it travels in the query as compact JSON text.
        if (resume)
            query.insert(
                QStringLiteral("resume"),
                QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(*resume)).toJson(QJsonDocument::Compact)));
        QElapsedTimer one;
        one.start();
        const QByteArray answer = QCoro::waitFor(api.getAnswer(QStringLiteral("changes"), query));
        times.longestPageMs = std::max(times.longestPageMs, one.nsecsElapsed() / 1e6);
        ++times.pages;
        QElapsedTimer read;
        read.start();
        // The whole answer is parsed just for this field, which takes time on a large page;
        // `reading` gathers that time.
        const QJsonValue next = QJsonDocument::fromJson(answer).object().value(QStringLiteral("next"));
        // Anything but an object ends the loop: a missing or null "next", and an answer that is
        // not JSON as well.
        resume = next.isObject() ? std::optional<QVariantMap>(next.toObject().toVariantMap()) : std::nullopt;
        reading += read.nsecsElapsed();
    } while (resume);
    // With 12 s in all and 2 s of reading, the service's share is 10 s.
    times.seconds = (elapsed.nsecsElapsed() - reading) / 1e9;
    return times;
}

// The first sync's download of the big clinic (the loop that firstSync starts afterwards is
// not part of it), beside the service's own time for the same pages; then a pull of 10,000
// changes made on another computer.
void BM_FirstSyncOfALargeClinic(benchmark::State &state)
{
    // The first call seeds the clinic and starts the service, before any of the clocks below.
    BigService &big = bigService();
    Api fetcher(big.url, big.fetcher.token);
    const FetchTimes service = fetchAllPages(fetcher);

    for (auto _ : state) {
        QTemporaryDir dir;
        // The benchmark's own process before the program's store exists (the seeding's leftovers,
        // Qt, the code), so that the first sync's share can be told apart.
        const double rssWithoutDesk = memoryMb("VmRSS:");
        std::unique_ptr<Desk> desk = Desk::boot(dir.filePath(QStringLiteral("first.db")));
        // Linked before the memory figure and the clocks are taken, so signing in is not part of
        // the download's numbers.
        QCoro::waitFor(
            desk->link(big.clinic.doctor.email, big.url, big.clinic.doctor.password, big.clinic.slug));
        const double rssBefore = memoryMb("VmRSS:");
        QElapsedTimer elapsed;
        double stall = 0;
        QString doing;
        QString pullSteps;
        const double cpuBefore = cpuSeconds();
        {
            // A plain pointer for the meter's callback; the desk outlives the meter, which ends
            // with this block.
            Desk *watched = desk.get();
            const StallMeter meter([watched] {
                return watched->progressLabel.isEmpty() ? QStringLiteral("first page")
                                                        : watched->progressLabel;
            });
            elapsed.start();
            QCoro::waitFor(DeskTestAccess::pull(*desk, true));
            // Copied out while the meter lives. The block then ends it, and with it the tracing,
            // before the figures below are gathered.
            stall = meter.longestMs();
            doing = meter.longestDoing() + QStringLiteral(" (") + meter.longestSteps() + QLatin1Char(')');
        }
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        // The CPU time of this process on all its threads, so it can exceed the wall time when a
        // worker runs beside the loop.
        const double cpu = cpuSeconds() - cpuBefore;
        // Read before malloc_trim below, so it still holds free memory the allocator keeps;
        // rss_mb_after_trim is the figure without it.
        const double rssAfter = memoryMb("VmRSS:");
        // What of it SQLite holds (the store's page cache among it), and what is left once the
        // allocator has given back the free memory it keeps.
        state.counters["sqlite_mb_after"] = double(sqlite3_memory_used()) / (1024.0 * 1024.0);
        // Mapped files (the program's and Qt's code among them) apart from the heap, and what of
        // the heap is in use.
        state.counters["rss_file_mb_after"] = memoryMb("RssFile:");
#if defined(__GLIBC__)
        const struct mallinfo2 heap = mallinfo2();
        // Adds the large blocks malloc maps on their own (hblkhd), which uordblks does not count.
        // The fields of mallinfo2 are of size_t and do not wrap on a heap over 2 GB.
        state.counters["heap_in_use_mb_after"] = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
#endif
#if defined(__GLIBC__)
        malloc_trim(0);
        state.counters["rss_mb_after_trim"] = memoryMb("VmRSS:");
#endif
        state.SetIterationTime(seconds);
        // Counts what is really in the store, table by table with the child tables, rather than
        // trusting a progress figure. At scale 1 the pushed rows alone come to 550,000.
        qint64 applied = 0;
        for (const TableDef &def : Schema::forKind()) {
            applied += qint64(desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + def.name));
            for (const auto &child : def.children)
                applied += qint64(desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + child.first));
        }
        // The catalogue is counted by its own query, beside the tables the schema lists.
        applied += qint64(desk->db().scalar(QStringLiteral("SELECT COUNT(*) FROM drugs")));
        state.counters["rows"] = double(applied);
        state.counters["wall_s"] = seconds;
        state.counters["rows_per_s"] = applied / seconds;
        state.counters["program_cpu_s"] = cpu;
        state.counters["service_s"] = service.seconds;
        // Shows how much of the wall time is the service's: 5 s over 1,000 pages is 5 ms a page.
        state.counters["service_ms_per_page"] = service.seconds * 1000 / std::max(1, service.pages);
        state.counters["pages"] = service.pages;
        state.counters["longest_stall_ms"] = stall;
        state.counters["rss_mb_before"] = rssBefore;
        state.counters["rss_mb_without_desk"] = rssWithoutDesk;
        state.counters["rss_mb_after"] = rssAfter;
        // The peak since the process started, so the seeding done in this process counts towards
        // it too.
        state.counters["peak_mb"] = memoryMb("VmHWM:");

        // 10,000 changes from another computer, then one pull.
        QJsonArray changed;
        for (int k = 0; k < 10'000; ++k) {
            // The first 10,000 patients under their own ids, so the push changes rows the desk
            // already holds and adds none.
            QJsonObject row = patientRow(k, big.patients.at(k));
            row.insert(QStringLiteral("notes"), QStringLiteral("تعديل من جهاز آخر"));
            changed << row;
        }
        // Goes out in two pushes of 5,000; the bound in the inner loop keeps a shorter last batch
        // within the list.
        for (qsizetype start = 0; start < changed.size(); start += kSeedBatch) {
            QJsonArray batch;
            for (qsizetype k = start; k < std::min<qsizetype>(start + kSeedBatch, changed.size()); ++k)
                batch << changed.at(k);
            const QJsonObject message { { QStringLiteral("tables"),
                                          QJsonObject { { QStringLiteral("cl_patients"), batch } } },
                                        { QStringLiteral("children"), QJsonObject {} },
                                        { QStringLiteral("deletions"), QJsonArray {} } };
            // Sent with the fetcher's token, so the service sees a device other than the desk. It
            // ends before the pull's clock starts.
            QCoro::waitFor(fetcher.post(QStringLiteral("push"), message.toVariantMap()));
        }
        {
            Desk *watched = desk.get();
            // A new meter, so the longest turn of the first download cannot hide that of this
            // pull.
            const StallMeter meter([watched] {
                return watched->progressLabel.isEmpty() ? QStringLiteral("first page")
                                                        : watched->progressLabel;
            });
            QElapsedTimer pull;
            pull.start();
            QCoro::waitFor(DeskTestAccess::pull(*desk));
            state.counters["pull_10k_s"] = pull.nsecsElapsed() / 1e9;
            state.counters["pull_10k_longest_stall_ms"] = meter.longestMs();
            state.counters["pull_10k_turns_over_16ms"] = meter.turnsOver16();
            pullSteps = meter.longestSteps();
        }
        // Both texts go in with one call of arg, so a percent mark inside the first is not taken
        // for the place of the second.
        state.SetLabel(QStringLiteral("goal: wall < 10 s, service <= 5 ms/page, stall <= 16 ms, "
                                      "rss_mb_after <= 150, pull_10k_longest_stall_ms <= 16; longest "
                                      "stall during: %1; the pull's longest turn: %2")
                           .arg(doing, pullSteps)
                           .toStdString());
    }
}
// One iteration, because the run itself changes 10,000 rows on the shared service and a second
// would start from another state.
BENCHMARK(BM_FirstSyncOfALargeClinic)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first page's drug catalogue written into the store.
void BM_DrugCatalogue(benchmark::State &state)
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk = Desk::boot(dir.filePath(QStringLiteral("drugs.db")));
    QVariantList drugs;
    // A fixed number, unlike kDrugs, so HALVORA_BENCH_SCALE does not change this benchmark.
    for (int k = 0; k < 20'000; ++k)
        drugs << QVariantMap { { QStringLiteral("id"), QString::number(k) },
                               { QStringLiteral("trade_name"), QStringLiteral("بنادول %1").arg(k) },
                               { QStringLiteral("generic_name"), QStringLiteral("paracetamol") },
                               { QStringLiteral("strength"), QStringLiteral("500 mg") },
                               { QStringLiteral("form_label"), QStringLiteral("أقراص") },
                               { QStringLiteral("manufacturer"), QStringLiteral("GSK") },
                               { QStringLiteral("barcode"), QStringLiteral("62100%1").arg(k) },
                               { QStringLiteral("price"), 4500 },
                               { QStringLiteral("rx_only"), false } };
    const QVariantMap page { { QStringLiteral("drugs"), drugs } };
    // The same page every time: from the second iteration on, the drugs are written over rows with
    // the same ids.
    for (auto _ : state)
        QCoro::waitFor(DeskTestAccess::context(*desk, page));
    // Turns the time into drugs per second, 20,000 for each iteration.
    state.SetItemsProcessed(state.iterations() * drugs.size());
    state.SetLabel(
        "goal: 16 ms per slice of 1,000 drugs (later pulls; the first download writes them on its worker)");
}
BENCHMARK(BM_DrugCatalogue)->Unit(benchmark::kMillisecond);

// Reading the first page's answer as the client does (JSON text to maps), with the
// catalogue of 20,000 drugs: this runs on the event loop before the pull sees the page.
void BM_ParseFirstPage(benchmark::State &state)
{
    QJsonArray drugs;
    for (int k = 0; k < 20'000; ++k)
        drugs << QJsonObject { { QStringLiteral("id"), k },
                               { QStringLiteral("trade_name"), QStringLiteral("بنادول %1").arg(k) },
                               { QStringLiteral("generic_name"), QStringLiteral("paracetamol") },
                               { QStringLiteral("strength"), QStringLiteral("500 mg") },
                               { QStringLiteral("form"), QStringLiteral("tab") },
                               { QStringLiteral("form_label"), QStringLiteral("أقراص") },
                               { QStringLiteral("manufacturer"), QStringLiteral("GSK") },
                               { QStringLiteral("barcode"), QStringLiteral("62100%1").arg(k) },
                               { QStringLiteral("pack_units"), 20 },
                               { QStringLiteral("price"), 4500 },
                               { QStringLiteral("rx_only"), false } };
    QJsonArray rows;
    for (int k = 0; k < kPageSize; ++k)
        rows << patientRow(k, Ulid::next());
    // Built once before the loop, so only the reading is timed.
    const QByteArray body
        = QJsonDocument(QJsonObject { { QStringLiteral("drugs"), drugs },
                                      { QStringLiteral("rows"),
                                        QJsonObject { { QStringLiteral("cl_patients"), rows } } } })
              .toJson(QJsonDocument::Compact);
    // toVariantMap converts the whole tree and not just its top level, so its cost belongs to the
    // figure; DoNotOptimize keeps the unused result from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body).object().toVariantMap());
    state.counters["bytes"] = double(body.size());
    state.SetLabel("goal: never on the event loop (the first download decodes on its worker)");
}
BENCHMARK(BM_ParseFirstPage)->Unit(benchmark::kMillisecond);

// One page as the pull hands it to the apply: JSON values of 500 patients.
QVariantList patientPage()
{
    // The ids follow from k (k = 7 gives p000007), so every call gives the same rows and both
    // benchmarks below write the same page. Passing through JSON values gives the numbers the
    // types a parsed answer would have.
    QVariantList page;
    for (int k = 0; k < kPageSize; ++k)
        page << patientRow(k, QStringLiteral("p%1").arg(k, 6, 10, QLatin1Char('0'))).toVariantMap();
    return page;
}

void BM_ApplyOnePage(benchmark::State &state)
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk = Desk::boot(dir.filePath(QStringLiteral("apply.db")));
    const QVariantList page = patientPage();
    // Dereferenced without a check, so the schema must know cl_patients by now; main installs the
    // clinic's tables first.
    const TableDef table = *Schema::table(QStringLiteral("cl_patients"));
    // The ids stay the same, so the first iteration adds the 500 patients and later ones meet them
    // again.
    for (auto _ : state)
        DeskTestAccess::apply(*desk, table, page, {});
    state.SetItemsProcessed(state.iterations() * page.size());
    state.SetLabel("goal: 16 ms (a later pull applies at most 250 rows per turn of the event loop, fewer "
                   "when they take over 5 ms)");
}
BENCHMARK(BM_ApplyOnePage)->Unit(benchmark::kMillisecond);

// The same rows through raw prepared SQLite inserts in one transaction.
void BM_RawInsertOnePage(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raw.db"));
    LocalDb::open(path).reset(); // the same tables and indexes
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    const TableDef table = *Schema::table(QStringLiteral("cl_patients"));
    // One question mark for each column: three columns would give "?, ?, ?". The _dirty column has
    // its fixed 0 in the statement instead.
    QStringList marks(table.columns.size(), QStringLiteral("?"));
    // The ids repeat in every iteration, so a plain INSERT would fail on the key from the second
    // one on. The columns are listed in the order of table.columns, which the binding loop
    // follows.
    const QByteArray sql
        = (QStringLiteral("INSERT OR REPLACE INTO cl_patients (") + table.columns.join(QStringLiteral(", "))
           + QStringLiteral(", _dirty) VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(", 0)"))
              .toUtf8();
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
    const QVariantList page = patientPage();
    for (auto _ : state) {
        // One transaction for each page, so an iteration pays for a single commit.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const QVariant &value : page) {
            const QVariantMap row = value.toMap();
            // SQLite numbers its slots from 1, hence c + 1 for column c.
            for (int c = 0; c < table.columns.size(); ++c) {
                const QVariant field = row.value(table.columns.at(c));
                switch (field.metaType().id()) {
                case QMetaType::Double:
                    sqlite3_bind_double(insert, c + 1, field.toDouble());
                    break;
                case QMetaType::LongLong:
                case QMetaType::Int:
                    sqlite3_bind_int64(insert, c + 1, field.toLongLong());
                    break;
                case QMetaType::QString: {
                    const QByteArray text = field.toString().toUtf8();
                    // SQLite copies the text, because the byte array ends with this case and the
                    // statement is stepped later.
                    sqlite3_bind_text(insert, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                default:
                    // Takes the columns the row does not have, whose value is an invalid QVariant.
                    // Binding NULL is needed, since sqlite3_reset keeps old bindings and the value
                    // of the patient before would be written again.
                    sqlite3_bind_null(insert, c + 1);
                }
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * page.size());
    state.SetLabel("baseline: raw SQLite inserts of the page applied above");
    // The statement goes first, because sqlite3_close fails while one is still open.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_RawInsertOnePage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    installClinicTables();
    QTemporaryDir home;
    // Set before the benchmarks run, so the desks and the service process, which inherits the
    // environment, get a home that is removed at the end.
    qputenv("HOME", home.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops the service process and removes its folder while the application object still exists.
    theBigService.reset();
    return 0;
}
