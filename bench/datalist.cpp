// The table's speed on 10,000 rows: refreshing every row in place, and drawing one frame
// after a scroll step (goal: well under 16 ms per frame, so that scrolling stays smooth).
#include "data_list.h"
#include "theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>

namespace {

// Builds rows whose time cell follows from the index: row 75 shows 14:15, from 9 + 75 % 10 and 75
// % 60. The round moves the number in the name, so a new round changes the name cell of every row
// and leaves the others equal.
QList<TableRow> makeRows(int count, int round)
{
    QList<TableRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({ cellText(QStringLiteral("%1:%2").arg(9 + i % 10).arg(i % 60, 2, 10, QLatin1Char('0'))),
                      cellText(QStringLiteral("مريض رقم %1").arg(i + round),
                               { .bold = true, .sub = QStringLiteral("0944 123 456") }),
                      cellText(QStringLiteral("معاينة")), Cell::pill(QStringLiteral("محجوز"), Theme::accent),
                      cellText(QStringLiteral("—")) });
    return rows;
}

// In the order of the cells that makeRows appends to a row.
const QList<Col> columns { { .label = QStringLiteral("الوقت"), .flex = 1 },
                           { .label = QStringLiteral("المريض"), .flex = 4 },
                           { .label = QStringLiteral("الخدمة"), .flex = 2 },
                           { .label = QStringLiteral("الحالة"), .flex = 2 },
                           { .label = QStringLiteral("ملاحظات"), .flex = 3 } };

void BM_RefreshTenThousandRows(benchmark::State &state)
{
    DataList list(columns);
    list.resize(1100, 700);
    list.show();
    // A first fill before the loop, so that each timed call replaces rows already there.
    list.setRows(makeRows(10000, 0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made while the timer is paused, then moved into the list, so building the rows is not
        // counted.
        QList<TableRow> rows = makeRows(10000, ++round);
        state.ResumeTiming();
        list.setRows(std::move(rows));
        // Inside the timing, so the work that setRows leaves to posted events is counted too.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshTenThousandRows)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State &state)
{
    DataList list(columns);
    list.resize(1100, 700);
    list.show();
    list.setRows(makeRows(10000, 0));
    QCoreApplication::processEvents();
    QScrollBar *bar = list.view()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        // Wraps at the end of the range: with a maximum of 1,000, 960 goes on to 80. The lower
        // limit of 1 keeps the modulo from dividing by zero when there is nothing to scroll.
        value = (value + 120) % std::max(1, bar->maximum());
        bar->setValue(value);
        QImage frame(list.view()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Paints the whole viewport into the image at once, without waiting for a paint event.
        list.view()->viewport()->render(&frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installDeskFrame(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
