// Print-outs: building the PDF of an 80 mm invoice of 20 lines (goal < 100 ms), of an A4
// invoice of 20 lines including the run's first font load (goal < 300 ms), and of a 40-line
// A5 prescription on two or more pages (goal < 200 ms).
#include "print.h"

#include "clinic/synced_tables.h"
#include "desk.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Every benchmark here prints through the one Desk this fixture boots on a database in a temporary
// folder. main makes it after the application object and the clinic tables, points g_bench at it,
// runs the benchmarks, and lets it go before the application object.
struct PrintBench
{
    // Declared before desk so that it is destroyed after it: the Desk goes first, then the folder
    // holding its database file.
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;

    PrintBench()
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        desk->workspace = {
            { QStringLiteral("currency"), QStringLiteral("SYP") },
            { QStringLiteral("name"), QStringLiteral("عيادة الشفاء") },
            { QStringLiteral("city"), QStringLiteral("دمشق") },
            { QStringLiteral("address"), QStringLiteral("المزة، بناء 12") },
            { QStringLiteral("phone"), QStringLiteral("011 555 1234") },
        };
    }
};
// Borrowed from main, which sets it just before the run and clears it after; build dereferences it
// without a check.
PrintBench *g_bench = nullptr;

// The amounts are ready-made texts that agree with each other: 20 lines of 80,000 make 1,600,000,
// less 5,000 is 1,595,000, and 1,000,000 paid leaves 595,000. Changing the number of lines means
// changing the totals by hand.
PrintDoc invoice()
{
    PrintDoc doc;
    doc.title = QStringLiteral("فاتورة");
    doc.number = QStringLiteral("1284");
    doc.party = QStringLiteral("المريض: خالد العمر — ملف 532");
    for (int k = 1; k <= 20; ++k)
        doc.lines.append({ QStringLiteral("حشوة تجميلية للسن ") + QString::number(k),
                           QStringLiteral("2 × 40,000"), QStringLiteral("80,000") });
    doc.totals = { { QStringLiteral("الحسم"), QStringLiteral("5,000 ل.س") },
                   { QStringLiteral("المدفوع (نقداً)"), QStringLiteral("1,000,000 ل.س") },
                   { QStringLiteral("الباقي"), QStringLiteral("595,000 ل.س") },
                   { QStringLiteral("الإجمالي"), QStringLiteral("1,595,000 ل.س") } };
    return doc;
}

// Each of the 40 sections holds a heading and two detail lines, 120 lines of text before the party
// and the note, which is what carries the print-out past one A5 page.
PrintDoc prescription()
{
    PrintDoc doc;
    doc.title = QStringLiteral("وصفة طبية");
    doc.number = QStringLiteral("77");
    doc.party = QStringLiteral("المريض: سارة الخطيب — 35 سنة\nالتشخيص: التهاب لوزات حاد");
    for (int k = 1; k <= 40; ++k)
        doc.sections.append(
            { QStringLiteral("℞ أموكسيسيلين ") + QString::number(k),
              { QStringLiteral("كبسولة — 3 مرات يومياً — 7 أيام"), QStringLiteral("بعد الطعام") } });
    doc.note = QStringLiteral("راحة وشرب السوائل\nالمراجعة: 2025/06/09\nالطبيب: د. سامر الحلبي");
    return doc;
}

// The printer is made before the loop, so the time covers building the PDF and freeing its bytes.
// The goal is only reported as a counter beside the result; missing it fails nothing.
void build(benchmark::State &state, const PrintDoc &doc, const QString &paper, double goalMs)
{
    const DeskPrint printer(*g_bench->desk);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = printer.build(doc, paper);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pdf_bytes"] = double(bytes);
    state.counters["goal_ms"] = goalMs;
}

// Registered first, so that it carries the run's first font load.
void BM_A4InvoiceWithFirstFontLoad(benchmark::State &state)
{
    build(state, invoice(), QStringLiteral("a4"), 300);
}
// Held to one iteration, because later ones would find the fonts already loaded and average the
// first load away.
BENCHMARK(BM_A4InvoiceWithFirstFontLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RollInvoice(benchmark::State &state)
{
    // Called ahead of the timed loop, so font work done here stays out of the result even when a
    // filter runs this benchmark alone.
    DeskPrint::_fonts();
    build(state, invoice(), QStringLiteral("roll80"), 100);
}
BENCHMARK(BM_RollInvoice)->Unit(benchmark::kMillisecond);

void BM_A4Invoice(benchmark::State &state)
{
    DeskPrint::_fonts();
    build(state, invoice(), QStringLiteral("a4"), 300);
}
BENCHMARK(BM_A4Invoice)->Unit(benchmark::kMillisecond);

void BM_LongA5Prescription(benchmark::State &state)
{
    DeskPrint::_fonts();
    build(state, prescription(), QStringLiteral("a5"), 200);
}
BENCHMARK(BM_LongA5Prescription)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin while being
    // constructed. A value set by the caller is kept; unset or empty becomes offscreen, so no
    // display is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    installClinicTables();
    benchmark::Initialize(&argc, argv);
    const auto bench = std::make_unique<PrintBench>(); // dies before the application object
    g_bench = bench.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench = nullptr;
    return 0;
}
