// The front desk on a large clinic: the today board's refresh after a change of the store
// (2,000 appointments that day among 500,000), and the day grid with 400 appointments in
// 5-minute slots over the whole day, overlapping 4 deep (layout with a full paint, and one
// step of a drag).
#include "bench_main.h"
#include "big_clinic.h"
#include "clinic/screens/agenda/day_grid.h"
#include "clinic/screens/today/board.h"
#include "clinic/screens/today/today_data.h"
#include "clinic/screens/today/today_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

BigClinic *g_big = nullptr;

// A status to flip on the board's day, so each refresh has a real change to show.
QString firstOfTheDay(BigClinic &big)
{
    return big.clinic->day(big.boardDay).first().id;
}

void BM_BoardRefresh(benchmark::State &state)
{
    BigClinic &big = *g_big;
    QWidget window;
    window.resize(1360, 860);
    // Opening the board once (not in the time): the day's read, measuring every card and making
    // those in view.
    QElapsedTimer opening;
    opening.start();
    auto *screen = new TodayScreen(*big.clinic, false, &window);
    screen->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    const QString id = firstOfTheDay(big);
    LocalDb &db = big.desk->db();
    bool arrived = false;
    qint64 dayNs = 0;
    qint64 remindersNs = 0;
    state.SetLabel("goal: 16 ms");
    for (auto _ : state) {
        state.PauseTiming();
        arrived = !arrived;
        db.exec(QStringLiteral("UPDATE cl_appointments SET status = ? WHERE id = ?"),
                { arrived ? QStringLiteral("arrived") : QStringLiteral("booked"), id });
        // The day's read alone, for its share of the refresh (not in the time).
        QElapsedTimer reading;
        reading.start();
        benchmark::DoNotOptimize(big.clinic->day(big.boardDay));
        dayNs += reading.nsecsElapsed();
        // And the reminders panel's reads (tomorrow's bookings, the follow-ups).
        reading.restart();
        const TodayReads reads(*big.clinic);
        benchmark::DoNotOptimize(reads.tomorrowBooked());
        benchmark::DoNotOptimize(reads.followUps());
        remindersNs += reading.nsecsElapsed();
        state.ResumeTiming();
        db.touch(); // the store's notification: the board and its reminders load and update
        QCoreApplication::processEvents();
    }
    db.exec(QStringLiteral("UPDATE cl_appointments SET status = 'booked' WHERE id = ?"), { id });
    state.counters["day_ms"] = dayNs / 1e6 / double(state.iterations());
    state.counters["reminders_ms"] = remindersNs / 1e6 / double(state.iterations());
    state.counters["cards"]
        = double(screen->board()->columns()[2]->count() + screen->board()->columns()[1]->count());
    int made = 0;
    for (const BoardColumn *column : screen->board()->columns())
        made += int(column->cards().size());
    state.counters["made"] = made;
    state.counters["open_ms"] = openMs;
}
BENCHMARK(BM_BoardRefresh)->Unit(benchmark::kMillisecond);

// 400 appointments from 00:00 to 24:00, four starting together every 14 minutes.
DayRows gridRows(const QDate &day)
{
    DayRows rows;
    for (int k = 0; k < 400; ++k) {
        const QDateTime start(day, QTime(0, 0).addSecs(qint64(k / 4) * 14 * 60));
        DayRow row;
        row.id = QStringLiteral("a%1").arg(k);
        row.patientId = QStringLiteral("p%1").arg(k);
        row.patient = QStringLiteral("مريض رقم %1").arg(k);
        row.service = QStringLiteral("كشف");
        row.status = k % 7 == 0 ? QStringLiteral("arrived") : QStringLiteral("booked");
        row.source = k % 9 == 0 ? QStringLiteral("online") : QStringLiteral("phone");
        row.startsAt = utcText(start);
        row.endsAt = utcText(start.addSecs((15 + 5 * (k % 4)) * 60));
        rows.append(row);
    }
    return rows;
}

struct GridBench
{
    QWidget window;
    DayGrid *grid;
    QDate day { 2025, 6, 3 };
    DayRows rows;
    QImage canvas;

    GridBench()
        : grid(new DayGrid(*g_big->clinic, &window))
        , rows(gridRows(day))
    {
        g_big->desk->workspace.insert(
            QStringLiteral("settings"),
            QVariantMap { { QStringLiteral("slot_minutes"), 5 },
                          { QStringLiteral("day_starts"), QStringLiteral("00:00") },
                          { QStringLiteral("day_ends"), QStringLiteral("24:00") } });
        window.resize(1100, 760);
        grid->resize(window.size());
        window.show();
        grid->setDay(day, rows);
        QCoreApplication::processEvents();
        canvas = QImage(grid->scrollArea()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~GridBench() { g_big->desk->workspace.remove(QStringLiteral("settings")); }

    // What the screen paints: the viewport's part of the body.
    void paint()
    {
        QWidget *body = grid->body();
        const QRect shown(QPoint(0, grid->scrollArea()->verticalScrollBar()->value()), canvas.size());
        body->render(&canvas, QPoint(), QRegion(shown));
    }
};

void BM_GridLayoutAndPaint(benchmark::State &state)
{
    GridBench bench;
    for (auto _ : state) {
        bench.grid->setDay(bench.day, bench.rows);
        bench.paint();
    }
    state.counters["blocks"] = double(bench.grid->layout().blocks().size());
}
BENCHMARK(BM_GridLayoutAndPaint)->Unit(benchmark::kMillisecond);

void BM_GridDragStep(benchmark::State &state)
{
    GridBench bench;
    QWidget *body = bench.grid->body();
    const QString id = QStringLiteral("a200");
    const QPointF from = bench.grid->blockBox(id).center();
    bench.grid->scrollArea()->verticalScrollBar()->setValue(int(from.y()) - 300);
    const auto send = [body](QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, body->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(body, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    qreal dy = 0;
    for (auto _ : state) {
        dy = dy > 200 ? 0 : dy + 11; // back and forth over a few slots
        send(QEvent::MouseMove, from + QPointF(0, 10 + dy), Qt::LeftButton);
        bench.paint();
    }
    state.counters["dragging"] = bench.grid->dragState().running() ? 1 : 0;
}
BENCHMARK(BM_GridDragStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_big, BenchApp::widgets);
}
