// How the visit screen meets the rest of the program: the dental chart's place at its top and
// the screens that open it.
#include "clinic/edition/main.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/visit/open_visit.h"
#include "visit_fixture.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// A stand-in for the dental chart that redraws on every change of the store the way a
// careless view would: it throws its inputs away and grabs the focus for the new one.
class RedrawingChart : public QWidget
{
public:
    RedrawingChart(LocalDb &db, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("stubChart"));
        new QVBoxLayout(this);
        redraw();
        connect(&db, &LocalDb::changed, this, [this] {
            redraw();
            m_input->setFocus(Qt::OtherFocusReason);
        });
    }

    int redraws = 0;

private:
    void redraw()
    {
        delete m_input;
        m_input = new QLineEdit(this);
        layout()->addWidget(m_input);
        m_input->show();
        ++redraws;
    }

    QLineEdit *m_input = nullptr;
};

} // namespace

class VisitSeamsTest : public VisitScreenTest
{
protected:
    void TearDown() override
    {
        DentalSlot::setFactory({});
        setVisitPageFactory({});
        VisitScreenTest::TearDown();
    }

    void setDentalModule(bool on)
    {
        desk->account.insert(QStringLiteral("modules"),
                             on ? QVariantList { QStringLiteral("dental") } : QVariantList {});
    }

    void setStubChart()
    {
        DentalSlot::setFactory([this](Clinic &, const Row &patient, const QString &visitId, QWidget *parent) {
            chartPatient = s(patient.value(QStringLiteral("id")));
            chartVisit = visitId;
            chart = new RedrawingChart(db(), parent);
            return chart;
        });
    }

    QPointer<RedrawingChart> chart;
    QString chartPatient;
    QString chartVisit;
};

TEST_F(VisitSeamsTest, TheChartStandsAtTheTopOnlyWithTheModuleAndABuilder)
{
    struct Case
    {
        bool module;
        bool builder;
        bool shown;
    };
    for (const Case &c :
         { Case { true, true, true }, Case { false, true, false }, Case { true, false, false } }) {
        setDentalModule(c.module);
        if (c.builder)
            setStubChart();
        else
            DentalSlot::setFactory({});
        const QString visitId = newVisit();
        VisitScreen *page = openPage(visitId);
        EXPECT_EQ(page->dentalChart() != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(page->dentalChart(), chart.data());
            EXPECT_EQ(chartVisit, visitId);
            EXPECT_EQ(chartPatient, patientId);
            // Above the vital signs.
            EXPECT_LT(chart->mapTo(page, QPoint()).y(),
                      page->input(QStringLiteral("bp_sys"))->mapTo(page, QPoint()).y());
        }
        stack->pop();
        settle();
    }
}

TEST_F(VisitSeamsTest, ARedrawingChartNeverTakesTheFocusOrTheTypedText)
{
    setDentalModule(true);
    setStubChart();
    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    ASSERT_TRUE(chart);
    type(page, QStringLiteral("complaint"), QStringLiteral("ألم"));
    RxRow *line = addLine(page);
    type(line->nameEdit(), QStringLiteral("كلور"));
    type(page, QStringLiteral("complaint"), QStringLiteral(" ضرس"));

    // Another page writes to the store while the doctor types.
    const int before = chart->redraws;
    clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("مريض آخر") } });
    settle();
    EXPECT_GT(chart->redraws, before);
    EXPECT_EQ(QApplication::focusWidget(), page->input(QStringLiteral("complaint")));
    type(QApplication::focusWidget(), QStringLiteral(" سفلي"));
    EXPECT_EQ(page->text(QStringLiteral("complaint")), QStringLiteral("ألم ضرس سفلي"));
    EXPECT_EQ(page->rows().first()->nameEdit()->text(), QStringLiteral("كلور"));

    // Its own save redraws the chart too, and the focus stays with the page.
    pressSave(page);
    EXPECT_EQ(QApplication::focusWidget(), page->input(QStringLiteral("complaint")));
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("complaint")),
              QStringLiteral("ألم ضرس سفلي"));
}

TEST_F(VisitSeamsTest, TheProgramOpensTheVisitScreenFromEveryScreen)
{
    const QString visitId = newVisit();
    // Without the program's start, the placeholder stands in.
    openVisit(stack->top(), *clinic, visitId);
    settle();
    EXPECT_EQ(stack->top()->objectName(), QStringLiteral("notYetPage"));
    stack->pop();
    settle();

    const ClinicStart start = startClinic(dir.filePath(QStringLiteral("program.db")));
    ASSERT_TRUE(start.desk);
    openVisit(stack->top(), *clinic, visitId);
    settle();
    auto *page = qobject_cast<VisitScreen *>(stack->top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->visitId(), visitId);
    EXPECT_TRUE(page->isLoaded());
}
