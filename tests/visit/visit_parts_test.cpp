// The visit page opens with what its first screen shows and builds the rest in the turns after
// its first paint; whatever needs the whole page builds the rest at once, and nothing typed in
// between is lost.
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/visit/chart_place.h"
#include "clinic/screens/visit/previous_visits.h"
#include "clinic/screens/visit/visit_parts.h"
#include "visit_fixture.h"

#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// A dental chart with an input of its own, where the page's Tab order must take it.
class InputChart : public QWidget
{
public:
    explicit InputChart(QWidget *parent)
        : QWidget(parent)
        , input(new QLineEdit(this))
    {
        input->setObjectName(QStringLiteral("chartInput"));
        (new QVBoxLayout(this))->addWidget(input);
    }

    QLineEdit *input;
};

} // namespace

class VisitPartsTest : public VisitScreenTest
{
protected:
    void TearDown() override
    {
        DentalSlot::setFactory({});
        VisitScreenTest::TearDown();
    }

    // An open visit whose texts, vital signs and prescription were stored before, after an
    // earlier visit of the same patient.
    QString storedVisit()
    {
        const QString earlier = newVisit();
        clinic->finishVisit(earlier);
        const QString visitId = clinic->startVisit(patientId);
        VisitValues values;
        values.complaint = QStringLiteral("صداع");
        values.plan = QStringLiteral("راحة");
        values.vitals = QStringLiteral(R"({"pulse":"80"})");
        clinic->saveVisit(visitId, values);
        RxLine line;
        line.name = QStringLiteral("باراسيتامول");
        line.dose = QStringLiteral("500 mg");
        clinic->prescribe(row(QStringLiteral("cl_visits"), visitId), { line }, QStringLiteral("بعد الأكل"));
        return visitId;
    }

    // The page pushed on the stack of the active window, nothing of the event loop run since.
    VisitScreen *push(const QString &visitId)
    {
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto *page = new VisitScreen(*clinic, visitId);
        stack->push(page);
        return page;
    }

    void expectPrescriptionKept(const QString &visitId)
    {
        const std::optional<Row> rx
            = db().one(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"), { visitId });
        ASSERT_TRUE(rx);
        EXPECT_EQ(s(rx->value(QStringLiteral("notes"))), QStringLiteral("بعد الأكل"));
        const Rows lines
            = db().q(QStringLiteral("SELECT * FROM cl_prescription_lines WHERE prescription_id = ?"),
                     { rx->value(QStringLiteral("id")) });
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(s(lines.first().value(QStringLiteral("name"))), QStringLiteral("باراسيتامول"));
        EXPECT_EQ(s(lines.first().value(QStringLiteral("dose"))), QStringLiteral("500 mg"));
    }

    // The inputs Tab goes through in the page's window, in order, from the first one of the
    // chain.
    static QList<QWidget *> tabChain(VisitScreen *page)
    {
        QList<QWidget *> chain;
        QWidget *top = page->window();
        for (QWidget *widget = top->nextInFocusChain(); widget != top; widget = widget->nextInFocusChain()) {
            if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
                chain << widget;
        }
        return chain;
    }

    QList<QWidget *> expectedChain(VisitScreen *page, QWidget *chartInput)
    {
        QList<QWidget *> order { chartInput };
        for (const char *key :
             { "bp_sys", "bp_dia", "pulse", "temp", "spo2", "weight", "sugar", "complaint", "illness",
               "examination", "diagnosis", "plan", "follow_up_on", "private_notes" })
            order << page->input(QLatin1String(key));
        for (RxRow *row : page->rows()) {
            order << row->nameEdit() << row->doseEdit() << row->frequencyEdit() << row->durationEdit()
                  << row->instructionsEdit();
        }
        order << page->input(QStringLiteral("rx_notes"));
        return order;
    }

    // Tab goes through these inputs one after the other, with no other stop between them.
    static void expectTabsThrough(VisitScreen *page, const QList<QWidget *> &order)
    {
        const QList<QWidget *> chain = tabChain(page);
        const qsizetype from = chain.indexOf(order.first());
        ASSERT_GE(from, 0);
        EXPECT_EQ(chain.mid(from, order.size()), order);
    }
};

TEST_F(VisitPartsTest, TheFirstTurnShowsTheStoryAndTheRestFollowsAfterThePaint)
{
    const QString visitId = storedVisit();
    VisitScreen *page = push(visitId);
    QSignalSpy completed(page, &VisitScreen::completed);

    // The head, the allergy band and the story are there at once, with what was stored.
    ASSERT_TRUE(page->isLoaded());
    EXPECT_FALSE(page->isComplete());
    EXPECT_TRUE(page->allergyBand());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("complaint")));
    EXPECT_TRUE(page->findChildren<RxRow *>().isEmpty());
    EXPECT_FALSE(page->findChild<PreviousVisits *>());
    EXPECT_FALSE(page->hasChanges());
    EXPECT_FALSE(page->isComplete());

    ASSERT_TRUE(QTest::qWaitFor([page] { return page->isComplete(); }, 10'000));
    settle();
    EXPECT_EQ(completed.count(), 1);
    ASSERT_EQ(page->findChildren<RxRow *>().size(), 1);
    EXPECT_TRUE(page->findChildren<RxRow *>().first()->isVisible());
    EXPECT_EQ(page->rows().first()->nameEdit()->text(), QStringLiteral("باراسيتامول"));
    EXPECT_EQ(page->text(QStringLiteral("rx_notes")), QStringLiteral("بعد الأكل"));
    auto *previous = page->findChild<PreviousVisits *>();
    ASSERT_TRUE(previous);
    EXPECT_TRUE(previous->isVisible());
    EXPECT_EQ(previous->entries().size(), 1);
    EXPECT_TRUE(ClinicScreenTest::button(QStringLiteral("سطر")));
    EXPECT_FALSE(page->hasChanges());
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(VisitPartsTest, AnAccessorOfALaterPartBuildsTheRestAtOnce)
{
    const QString visitId = storedVisit();
    VisitScreen *page = push(visitId);
    QSignalSpy completed(page, &VisitScreen::completed);
    ASSERT_FALSE(page->isComplete());
    ASSERT_EQ(page->rows().size(), 1);
    EXPECT_TRUE(page->isComplete());
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(page->previousVisits()->entries().size(), 1);
    EXPECT_TRUE(page->input(QStringLiteral("rx_notes")));
    EXPECT_FALSE(page->hasChanges());
    // Nothing is built twice once the loop runs.
    settle();
    EXPECT_EQ(page->findChildren<RxRow *>().size(), 1);
    EXPECT_EQ(page->findChildren<PreviousVisits *>().size(), 1);
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(VisitPartsTest, TextTypedBeforeTheRestComesIsSavedByEscWithThePrescription)
{
    const QString visitId = storedVisit();
    QPointer<VisitScreen> page = push(visitId);
    type(page->input(QStringLiteral("diagnosis")), QStringLiteral("شقيقة"));
    ASSERT_FALSE(page->isComplete());

    QTest::keyClick(page->input(QStringLiteral("diagnosis")), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(page);
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("diagnosis")),
              QStringLiteral("شقيقة"));
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("complaint")),
              QStringLiteral("صداع"));
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("plan")), QStringLiteral("راحة"));
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("vitals")),
              QStringLiteral(R"({"pulse":"80"})"));
    expectPrescriptionKept(visitId);
}

TEST_F(VisitPartsTest, ControlSBeforeTheRestComesSavesTheWholePage)
{
    const QString visitId = storedVisit();
    VisitScreen *page = push(visitId);
    type(page->input(QStringLiteral("weight")), QStringLiteral("70"));
    ASSERT_FALSE(page->isComplete());

    pressSave(page);
    EXPECT_TRUE(page->isComplete());
    const QString vitals = text(QStringLiteral("cl_visits"), visitId, QStringLiteral("vitals"));
    EXPECT_TRUE(vitals.contains(QStringLiteral(R"("weight":"70")"))) << vitals.toStdString();
    EXPECT_TRUE(vitals.contains(QStringLiteral(R"("pulse":"80")"))) << vitals.toStdString();
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("complaint")),
              QStringLiteral("صداع"));
    expectPrescriptionKept(visitId);
    EXPECT_EQ(page->text(QStringLiteral("weight")), QStringLiteral("70"));
    ASSERT_EQ(page->rows().size(), 1);
    EXPECT_EQ(page->rows().first()->doseEdit()->text(), QStringLiteral("500 mg"));
    EXPECT_FALSE(page->hasChanges());
}

TEST_F(VisitPartsTest, TabFromTheLastStoryTextGoesIntoThePrescriptionNotYetBuilt)
{
    const QString visitId = storedVisit();
    VisitScreen *page = push(visitId);
    QWidget *notes = page->input(QStringLiteral("private_notes"));
    ASSERT_TRUE(notes);
    ASSERT_FALSE(page->isComplete());
    notes->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(notes, Qt::Key_Tab);
    EXPECT_TRUE(page->isComplete());
    EXPECT_EQ(QApplication::focusWidget(), page->rows().first()->nameEdit());
}

TEST_F(VisitPartsTest, TabGoesFromTheChartThroughEveryInputInOrder)
{
    desk->account.insert(QStringLiteral("modules"), QVariantList { QStringLiteral("dental") });
    QPointer<InputChart> chart;
    DentalSlot::setFactory([&chart](Clinic &, const Row &, const QString &, QWidget *parent) {
        chart = new InputChart(parent);
        return chart.data();
    });
    const QString visitId = storedVisit();

    // Built in turns after the paint, or all at once: the same order, the chart first.
    VisitScreen *inTurns = whole(push(visitId));
    ASSERT_TRUE(chart);
    expectTabsThrough(inTurns, expectedChain(inTurns, chart->input));
    // From the chart, key by key.
    chart->input->setFocus(Qt::TabFocusReason);
    for (QWidget *next : expectedChain(inTurns, chart->input).mid(1)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    stack->pop();
    settle();

    VisitScreen *atOnce = push(visitId);
    ASSERT_TRUE(atOnce->dentalChart());
    settle();
    ASSERT_TRUE(chart);
    expectTabsThrough(atOnce, expectedChain(atOnce, chart->input));
}

// The chart comes after the first paint into a place as tall as the last chart was, so that
// the panels under it stay where they were first shown.
TEST_F(VisitPartsTest, WhatStandsUnderTheChartStaysWhereItWasWhenTheChartComes)
{
    ChartPlace::forgetKeptHeights();
    desk->account.insert(QStringLiteral("modules"), QVariantList { QStringLiteral("dental") });
    DentalSlot::setFactory([](Clinic &, const Row &, const QString &, QWidget *parent) {
        auto *chart = new InputChart(parent);
        chart->setMinimumHeight(260);
        return chart;
    });
    const QString visitId = storedVisit();
    const auto complaintTop = [](VisitScreen *page) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return page->findChild<QWidget *>(QStringLiteral("complaint"))->mapTo(page, QPoint()).y();
    };

    VisitScreen *first = whole(push(visitId));
    const int shown = complaintTop(first);
    stack->pop();
    settle();

    VisitScreen *again = push(visitId);
    ASSERT_FALSE(again->isComplete());
    EXPECT_EQ(complaintTop(again), shown);
    whole(again);
    EXPECT_EQ(complaintTop(again), shown);
    EXPECT_GT(shown, 260);
    EXPECT_GE(again->dentalChart()->height(), 260);
}

TEST_F(VisitPartsTest, APageGoneBeforeTheRestComesLeavesNothingRunning)
{
    const QString visitId = storedVisit();
    for (const bool painted : { false, true }) {
        auto *page = new VisitScreen(*clinic, visitId);
        page->resize(1200, 800);
        page->show();
        if (painted)
            page->repaint(); // the first paint is seen: the rest would come in the next turns
        ASSERT_FALSE(page->isComplete()) << painted;
        const QPointer<VisitParts> parts = page->findChild<VisitParts *>();
        ASSERT_TRUE(parts);
        delete page;
        for (int k = 0; k < 5; ++k)
            settle();
        EXPECT_FALSE(parts) << painted;
        // None of the later parts was built for the page gone.
        for (QWidget *widget : QApplication::allWidgets()) {
            EXPECT_FALSE(qobject_cast<PreviousVisits *>(widget)) << painted;
            EXPECT_FALSE(dynamic_cast<RxRow *>(widget)) << painted;
        }
        EXPECT_EQ(count(QStringLiteral("cl_prescription_lines")), 1) << painted;
    }
}
