#include "clinic/edition/main.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/visit/chart_place.h"
#include "demo_clinic_fixture.h"
#include "field.h"
#include "local_db.h"
#include "warm_widgets.h"

#include <QEvent>
#include <QPointer>

namespace {

// Every dental chart and text input styled outside the program's window, and whether one of
// them was in a window on the screen then.
class StyledLog : public QObject
{
public:
    explicit StyledLog(DeskApp *const &window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~StyledLog() override { qApp->removeEventFilter(this); }
    StyledLog(const StyledLog &) = delete;
    StyledLog &operator=(const StyledLog &) = delete;

    QList<QPointer<QWidget>> charts;
    QList<QPointer<QWidget>> fields;
    bool onScreen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        QList<QPointer<QWidget>> *list = qobject_cast<DentalChart *>(watched) ? &charts
            : qobject_cast<Field *>(watched)                                  ? &fields
                                                                              : nullptr;
        if (widget && list && widget->window() != m_window) {
            list->append(widget);
            if (widget->window()->isVisible())
                onScreen = true;
        }
        return false;
    }

private:
    DeskApp *const &m_window;
};

class VisitWarmUpTest : public DemoClinicTest
{
protected:
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        installClinicSlots();
    }

    void TearDown() override
    {
        closeWindows();
        WarmWidgets::forgetWarmUps();
        DemoClinicTest::TearDown();
    }
};

} // namespace

// Once the shell has shown the board, the visit page's chart and inputs are built and drawn
// unseen, for no patient: nothing is written and nothing of them stays but the chart's height,
// kept for the place of the first visit's chart.
TEST_F(VisitWarmUpTest, BuildsTheVisitPartsUnseenWritesNothingAndLeavesNothing)
{
    ChartPlace::forgetKeptHeights();
    const StyledLog log(root);
    openDemo();
    ASSERT_TRUE(shell());
    const qint64 pending = desk->db().pending();
    ASSERT_TRUE(QTest::qWaitFor([] { return !WarmWidgets::isWarming(); }, 60000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(log.charts.size(), 1);
    EXPECT_GE(log.fields.size(), 6);
    EXPECT_FALSE(log.onScreen);
    for (const QPointer<QWidget> &widget : log.charts + log.fields)
        EXPECT_FALSE(widget);
    EXPECT_EQ(desk->db().pending(), pending);
    // The chart built unseen gives the first visit opened the place its chart will take.
    EXPECT_GT(ChartPlace().sizeHint().height(), 200);
    for (QWidget *widget : QApplication::allWidgets()) {
        EXPECT_FALSE(qobject_cast<DentalChart *>(widget));
        EXPECT_FALSE(widget->testAttribute(Qt::WA_DontShowOnScreen));
    }
}
