// The places where other screens plug into the patient file and the visit page: until a
// builder is set they stay empty (or show the placeholder visit page), and a builder set
// later is the one used.
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/patients/patient_file_slots.h"
#include "clinic/screens/visit/open_visit.h"
#include "clinic_screen_fixture.h"
#include "desk_page.h"
#include "wait_task.h"

#include <QLabel>

// The builders are global and outlive a test, so each test relies on the one before it having
// cleared them.
class PatientSlots : public ClinicScreenTest
{
protected:
    // An empty function unsets a slot. Some builders hold references to variables of the test that
    // set them, so one left behind would later write to a variable that is gone.
    void TearDown() override
    {
        setVisitPageFactory({});
        DentalSlot::setFactory({});
        for (const auto panel : allPanels)
            PatientFileSlots::setPanel(panel, {});
        PatientFileSlots::setReportAction({});
        ClinicScreenTest::TearDown();
    }

    // The panels that are cleared after each test and checked for being empty. A panel missing
    // here would keep its builder for the following tests.
    static constexpr std::array allPanels { PatientFileSlots::Panel::Perio, PatientFileSlots::Panel::Reports,
                                            PatientFileSlots::Panel::Pregnancy,
                                            PatientFileSlots::Panel::Vaccines };
};

TEST_F(PatientSlots, VisitOpensThePlaceholderWithABackButtonUntilTheVisitPageIsSet)
{
    auto *from = open(new QWidget);
    openVisit(from, *clinic, QStringLiteral("v1"));
    settle();
    auto *page = qobject_cast<DeskPage *>(stack->top());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hasBack());
    QTest::keyClick(page, Qt::Key_Escape);
    settle();
    EXPECT_EQ(stack->top(), from);

    QString shown;
    // Set after the placeholder has already been used, so the builder has to be looked up at each
    // opening and not just once.
    setVisitPageFactory([&shown](Clinic &, const QString &visitId, QWidget *parent) {
        shown = visitId;
        return new QLabel(visitId, parent);
    });
    openVisit(from, *clinic, QStringLiteral("v2"));
    EXPECT_EQ(shown, QStringLiteral("v2"));
    ASSERT_TRUE(qobject_cast<QLabel *>(stack->top()));
    // The stack's first page, the starting page and the visit.
    EXPECT_EQ(stack->depth(), 3);
}

TEST_F(PatientSlots, VisitOutsideAnyStackOpensNothing)
{
    // A widget without a parent lies in no page stack, so there is nowhere to open the visit. The
    // depth of 1 is the page the fixture starts with.
    QWidget loose;
    openVisit(&loose, *clinic, QStringLiteral("v1"));
    EXPECT_EQ(stack->depth(), 1);
}

TEST_F(PatientSlots, PanelsAndTheDentalChartAreEmptyUntilSet)
{
    const Row patient { { QStringLiteral("id"), QStringLiteral("p1") } };
    QWidget parent;
    EXPECT_FALSE(DentalSlot::isSet());
    // An unset slot gives null and not a blank widget, so callers must check before placing it.
    EXPECT_EQ(DentalSlot::chart(*clinic, patient, {}, &parent), nullptr);
    for (const auto panel : allPanels) {
        EXPECT_FALSE(PatientFileSlots::hasPanel(panel));
        EXPECT_EQ(PatientFileSlots::panel(panel, *clinic, patient, &parent), nullptr);
    }

    // The label joins the patient's id and the visit's id, so the text p1/v proves that both
    // arguments reached the builder.
    DentalSlot::setFactory([](Clinic &, const Row &row, const QString &visitId, QWidget *owner) {
        return new QLabel(s(row.value(QStringLiteral("id"))) + QLatin1Char('/') + visitId, owner);
    });
    auto *chart = qobject_cast<QLabel *>(DentalSlot::chart(*clinic, patient, QStringLiteral("v"), &parent));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->text(), QStringLiteral("p1/v"));

    PatientFileSlots::setPanel(PatientFileSlots::Panel::Vaccines, [](Clinic &, const Row &, QWidget *owner) {
        return new QLabel(QStringLiteral("vaccines"), owner);
    });
    // Each panel has its own builder: setting one leaves the others empty.
    EXPECT_TRUE(PatientFileSlots::hasPanel(PatientFileSlots::Panel::Vaccines));
    EXPECT_FALSE(PatientFileSlots::hasPanel(PatientFileSlots::Panel::Pregnancy));
    EXPECT_TRUE(PatientFileSlots::panel(PatientFileSlots::Panel::Vaccines, *clinic, patient, &parent));
}

TEST_F(PatientSlots, ReportActionRunsWithThePatientAndCompletesAtOnceWhenUnset)
{
    const Row patient { { QStringLiteral("id"), QStringLiteral("p1") } };
    // With no action set the task still has to complete, or this wait would not end well.
    waitTask(PatientFileSlots::newReport(window.get(), *clinic, patient));
    EXPECT_FALSE(PatientFileSlots::hasReportAction());

    // Static, so that the lambda can reach it without a capture, which a coroutine should not
    // depend on. It is cleared because a static keeps its content when the test is repeated in one
    // process.
    static QStringList asked;
    asked.clear();
    PatientFileSlots::setReportAction([](QWidget *, Clinic &, Row row, QString visitId) -> QCoro::Task<void> {
        asked << s(row.value(QStringLiteral("id"))) + QLatin1Char('|') + visitId;
        co_return;
    });
    waitTask(PatientFileSlots::newReport(window.get(), *clinic, patient));
    // Nothing follows the bar because no visit id was passed on this call.
    EXPECT_EQ(asked, QStringList { QStringLiteral("p1|") });
}
