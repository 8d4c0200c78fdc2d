// The visit screen of a patient with 200 past visits and a 10-line prescription: the page
// built, loaded and laid out; one save with its reload; one keystroke in a drug name with
// the suggestions searched over 40,000 catalogue drugs and drawn.
#include "bench_main.h"
#include "clinic/repo.h"
#include "clinic/screens/visit/rx_row.h"
#include "clinic/screens/visit/visit_screen.h"
#include "clock.h"
#include "desk.h"
#include "digits.h"
#include "local_db.h"
#include "theme.h"
#include "time_text.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Times the visit page at two levels: whole actions on a real widget (opening, saving, typing) and
// the database work beneath them on its own, so that the difference shows what the interface
// costs. VisitClinic builds one temporary database with its desk, clinic and seeded rows, and the
// benchmarks share it through g_clinic. They all work on that same data, and the save benchmarks
// write to the very visit that others load, so what a later benchmark reads depends on what ran
// before it.
constexpr int kPastVisits = 200;
constexpr int kLines = 10;
constexpr int kDrugs = 40'000;

// Members are destroyed in reverse order: the clinic, which was built on the desk, goes first,
// then the desk, and the temporary directory holding the database file last. Reordering them would
// remove the directory while the desk still exists.
struct VisitClinic
{
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QString visitId;

    VisitClinic()
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        desk->members = { QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                        { QStringLiteral("role"), QStringLiteral("owner") } } };
        desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") } };
        clinic = std::make_unique<Clinic>(*desk);
        const QDateTime now(QDate(2025, 6, 2), QTime(12, 0));
        // The clock is frozen before any row is written, so code that asks it for the time gets
        // noon on 2 June 2025 however long the run takes. The lambda keeps its own copy of now,
        // because the constructor's local is gone by the time it is called.
        Clock::setNow([now] { return now.toUTC(); });
        fill(now);
    }

    void fill(const QDateTime &now)
    {
        static const char *const stems[]
            = { "amoxi", "para", "ibu",    "cefi",  "azi",    "metro",  "omep", "pan",
                "diclo", "lora", "cetiri", "salbu", "predni", "metfor", "ator" };
        static const char16_t *const arabic[]
            = { u"أموكسيل", u"بنادول",     u"بروفين",   u"سيفيكسيم", u"زيثروماكس",
                u"فلاجيل",  u"أوميبرازول", u"فولتارين", u"كلاريتين" };
        // The fixed seed gives every run the same names and strengths, which keeps search timings
        // comparable between runs.
        QRandomGenerator random(7);
        LocalDb &db = desk->db();
        const QString patientId
            = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سارة الخطيب") },
                                    { QStringLiteral("birth_date"), QStringLiteral("1988-04-12") },
                                    { QStringLiteral("allergies"), QStringLiteral("البنسلين") } });
        db.tx([&](Tx &tx) {
            // Visits lie five days apart going back from now: k = 1 starts on 28 May 2025 and k =
            // 200 starts 1000 days back, on 6 September 2022.
            for (int k = 1; k <= kPastVisits; ++k)
                tx.insert(QStringLiteral("cl_visits"),
                          { { QStringLiteral("patient_id"), patientId },
                            { QStringLiteral("status"), QStringLiteral("done") },
                            { QStringLiteral("complaint"), QStringLiteral("ألم في البطن منذ يومين") },
                            { QStringLiteral("examination"), QStringLiteral("إيلام خفيف في الشرسوف") },
                            { QStringLiteral("diagnosis"), QStringLiteral("التهاب معدة") },
                            { QStringLiteral("plan"), QStringLiteral("حمية ومراجعة بعد أسبوع") },
                            { QStringLiteral("vitals"),
                              QStringLiteral("{\"bp_sys\":\"120\",\"bp_dia\":\"80\",\"pulse\":\"72\"}") },
                            { QStringLiteral("started_at"), utcText(now.addDays(-k * 5)) } });
            for (int k = 0; k < kDrugs; ++k) {
                // Every third drug, 13,334 of the 40,000, gets an Arabic name and the others a
                // Latin stem with "cil", such as "amoxicil 7". The trailing k keeps names distinct
                // although the stems repeat thousands of times.
                const QString name = k % 3 == 0
                    ? QString::fromUtf16(arabic[random.bounded(9)]) + QLatin1Char(' ') + QString::number(k)
                    : QString::fromLatin1(stems[random.bounded(15)]) + QStringLiteral("cil ")
                        + QString::number(k);
                // The upper bound of bounded is exclusive, so the factor runs from 1 to 19 and
                // strengths from 50 to 950 mg in steps of 50.
                const QString strength = QString::number(random.bounded(1, 20) * 50) + QStringLiteral(" mg");
                db.exec(QStringLiteral("INSERT INTO drugs (id, name, strength, form, form_label, search) "
                                       "VALUES (?, ?, ?, 'tab', ?, ?)"),
                        { QStringLiteral("drug-%1").arg(k), name, strength, QStringLiteral("مضغوطات"),
                          DrugSearch::normalize(name + QStringLiteral(" مضغوطات")) });
            }
        });
        visitId = clinic->startVisit(patientId);
        QList<RxLine> lines;
        for (int k = 0; k < kLines; ++k)
            lines << RxLine { {},
                              QStringLiteral("دواء %1").arg(k + 1),
                              QStringLiteral("500 mg"),
                              QStringLiteral("tab"),
                              QStringLiteral("حبة"),
                              QStringLiteral("3 مرات يوميًا"),
                              QStringLiteral("7 أيام"),
                              QStringLiteral("بعد الطعام") };
        clinic->prescribe(*db.find(QStringLiteral("cl_visits"), visitId), lines, QStringLiteral("مع الماء"));
        // Comes after all the inserts, since the planner's statistics describe only the rows
        // present when it runs.
        db.exec(QStringLiteral("ANALYZE"));
    }
};

// Null at start, and each benchmark dereferences it first thing, so it must point to a filled
// clinic before any of them runs.
VisitClinic *g_clinic = nullptr;

// Deferred deletions need the explicit second call: processEvents on its own, outside a running
// event loop, does not carry them out.
void settle()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The page built, loaded (visit, patient, previous visits, prescription) and laid out in the
// window, then drawn.
void BM_VisitScreenOpen(benchmark::State &state)
{
    VisitClinic &big = *g_clinic;
    QWidget window;
    window.resize(1360, 860);
    window.show();
    settle();
    for (auto _ : state) {
        auto *page = new VisitScreen(*big.clinic, big.visitId, &window);
        page->resize(window.size());
        page->show();
        // repaint draws at once instead of queueing a paint event, so the drawing falls inside the
        // timed part.
        window.repaint();
        // Tearing the page down is not part of opening it, so the clock stops here. The page still
        // has to go each round, or pages would pile up as children of the window.
        state.PauseTiming();
        delete page;
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VisitScreenOpen)->Unit(benchmark::kMillisecond);

// One save: the visit and its prescription written and read back into the inputs.
void BM_VisitSave(benchmark::State &state)
{
    VisitClinic &big = *g_clinic;
    QWidget window;
    window.resize(1360, 860);
    auto *page = new VisitScreen(*big.clinic, big.visitId, &window);
    page->resize(window.size());
    window.show();
    settle();
    for (auto _ : state) {
        // The save may still be running when this returns, so the loop below keeps handling events
        // until isSaving turns false and the round covers the whole save.
        page->save(false);
        while (page->isSaving())
            QApplication::processEvents();
        window.repaint();
    }
}
BENCHMARK(BM_VisitSave)->Unit(benchmark::kMillisecond);

// The save's writes alone (no screen open), for reference.
void BM_VisitSaveWritesOnly(benchmark::State &state)
{
    VisitClinic &big = *g_clinic;
    LocalDb &db = big.desk->db();
    const Row visit = *db.find(QStringLiteral("cl_visits"), big.visitId);
    QList<RxLine> lines;
    for (const Row &line :
         db.q(QStringLiteral("SELECT l.* FROM cl_prescription_lines l JOIN cl_prescriptions p "
                             "ON p.id = l.prescription_id WHERE p.visit_id = ?"),
              { big.visitId })) {
        // Only the name is carried over; the other fields of each line keep their defaults.
        RxLine kept;
        kept.name = s(line.value(QStringLiteral("name")));
        lines << kept;
    }
    VisitValues values;
    values.complaint = QStringLiteral("ألم");
    for (auto _ : state) {
        big.clinic->saveVisit(big.visitId, values);
        big.clinic->prescribe(visit, lines, {});
    }
}
BENCHMARK(BM_VisitSaveWritesOnly)->Unit(benchmark::kMillisecond);

// The page's reads alone, for reference.
void BM_VisitLoadOnly(benchmark::State &state)
{
    VisitClinic &big = *g_clinic;
    for (auto _ : state) {
        const VisitRecord record = VisitRecord::load(*big.clinic, big.visitId);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_VisitLoadOnly)->Unit(benchmark::kMillisecond);

// The catalogue's search alone, for reference.
void BM_DrugSearchOnly(benchmark::State &state)
{
    VisitClinic &big = *g_clinic;
    // The same two texts the keystroke benchmark switches between, so its time can be set against
    // the search alone.
    const QString texts[] = { QStringLiteral("amoxi"), QStringLiteral("amox") };
    int k = 0;
    for (auto _ : state) {
        const Rows drugs = VisitRecord::drugs(*big.clinic, texts[k++ % 2]);
        benchmark::DoNotOptimize(drugs);
    }
}
BENCHMARK(BM_DrugSearchOnly)->Unit(benchmark::kMillisecond);

// One keystroke in a drug name: the catalogue searched and the suggestions drawn.
void BM_DrugKeystroke(benchmark::State &state)
{
    VisitClinic &big = *g_clinic;
    QWidget window;
    window.resize(900, 400);
    auto line = std::make_shared<RxLineDraft>();
    auto *row = new RxRow(*big.clinic, line, &window);
    row->resize(860, 360);
    window.show();
    settle();
    QLineEdit *edit = row->nameEdit();
    edit->setFocus();
    edit->setText(QStringLiteral("amox"));
    int k = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        // Even rounds type "i" and odd rounds delete it, so the text goes "amox", "amoxi", "amox"
        // and never grows, however many rounds run.
        const bool add = k++ % 2 == 0;
        QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_I : Qt::Key_Backspace, Qt::NoModifier,
                        add ? QStringLiteral("i") : QString());
        // sendEvent calls the field's handler directly and returns when it is done, with no wait
        // in the event queue.
        QApplication::sendEvent(edit, &press);
        window.repaint();
        shown = row->suggestions().size();
    }
    // Holds the count from the last round only; a zero here would mean that round drew no
    // suggestions.
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_DrugKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, g_clinic, BenchApp::widgets);
}
