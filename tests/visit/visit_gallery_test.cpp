// Pictures of the visit screen on the demo clinic: the open visit of the patient with the
// doctor (allergy band, vital signs, three prescription lines with the drug suggestions open
// and an earlier visit opened), a finished visit, and the open visit refusing a follow-up date
// written the wrong way round (its toast names the form to write it in).
#include "clinic/edition/main.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clinic/screens/visit/previous_visits.h"
#include "clinic/screens/visit/rx_row.h"
#include "clinic/screens/visit/visit_screen.h"
#include "collapsible.h"
#include "demo_clinic_fixture.h"
#include "toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

class VisitGallery : public DemoClinicTest
{
protected:
    // The visit as the program shows it on the demo clinic, the dental chart included.
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        installClinicSlots();
    }

    void TearDown() override
    {
        closeWindows();
        DemoClinicTest::TearDown();
    }

    // The demo patient's visit with this status (the newest one).
    QString demoVisit(const QString &status) const
    {
        return s(
            desk->db()
                .one(QStringLiteral("SELECT v.id FROM cl_visits v JOIN cl_patients p ON p.id = v.patient_id "
                                    "WHERE p.name = ? AND v.status = ? ORDER BY v.started_at DESC"),
                     { QStringLiteral("فاطمة حسن الزين"), status })
                .value_or(Row {})
                .value(QStringLiteral("id")));
    }

    // Shows the visit on the today board's page stack, as a click on the patient's card does.
    VisitScreen *showVisit(const QString &visitId)
    {
        PageStack *stack = openEntry(QStringLiteral("اليوم"));
        EXPECT_TRUE(stack);
        if (!stack)
            return nullptr;
        clinic = std::make_unique<Clinic>(*desk);
        auto *page = new VisitScreen(*clinic, visitId);
        stack->push(page);
        settleAll();
        return page;
    }

    static void typeInto(QWidget *widget, const QString &text)
    {
        widget->setFocus();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    static QAbstractButton *button(const QString &text)
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *candidate = qobject_cast<QAbstractButton *>(widget);
            if (candidate && candidate->isVisible() && candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    std::unique_ptr<Clinic> clinic;
};

TEST_F(VisitGallery, OpenVisit)
{
    openDemo();
    const QString visitId = demoVisit(QStringLiteral("open"));
    ASSERT_FALSE(visitId.isEmpty());
    VisitScreen *page = showVisit(visitId);
    ASSERT_TRUE(page && page->isLoaded());
    EXPECT_TRUE(page->allergyBand()->isVisible());
    ASSERT_EQ(page->rows().size(), 2);
    ASSERT_FALSE(page->previousVisits()->entries().isEmpty());
    page->previousVisits()->entries().first()->setExpanded(true);
    typeInto(page->input(QStringLiteral("diagnosis")), QStringLiteral("التهاب لوزتين حاد"));
    QTest::mouseClick(button(QStringLiteral("سطر")), Qt::LeftButton);
    settleAll();
    ASSERT_EQ(page->rows().size(), 3);
    typeInto(page->rows().last()->nameEdit(), QStringLiteral("amox"));
    settleAll();
    EXPECT_FALSE(page->rows().last()->suggestions().isEmpty());
    picture(QStringLiteral("visit-open"));

    // The prescription below, its last line's suggestions open.
    for (QWidget *parent = page->rows().last(); parent; parent = parent->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(parent)) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            break;
        }
    }
    settleAll();
    picture(QStringLiteral("visit-open-prescription"));
}

TEST_F(VisitGallery, FinishedVisit)
{
    openDemo();
    const QString visitId = demoVisit(QStringLiteral("done"));
    ASSERT_FALSE(visitId.isEmpty());
    VisitScreen *page = showVisit(visitId);
    ASSERT_TRUE(page && page->isLoaded());
    EXPECT_FALSE(button(QStringLiteral("إنهاء المعاينة")));
    picture(QStringLiteral("visit-finished"));
}

TEST_F(VisitGallery, FollowUpRefused)
{
    openDemo();
    const QString visitId = demoVisit(QStringLiteral("open"));
    ASSERT_FALSE(visitId.isEmpty());
    VisitScreen *page = showVisit(visitId);
    ASSERT_TRUE(page && page->isLoaded());
    QWidget *followUp = page->input(QStringLiteral("follow_up_on"));
    ASSERT_TRUE(followUp);
    if (auto *line = qobject_cast<QLineEdit *>(followUp))
        line->clear();
    typeInto(followUp, QStringLiteral("07-03-2025"));
    QAbstractButton *save = button(QStringLiteral("حفظ  Ctrl+S"));
    ASSERT_TRUE(save);
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([page] { return ToastBar::current(page->window()) != nullptr; }, 10000));
    settleAll();
    ToastBar *toast = ToastBar::current(page->window());
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isError());
    picture(QStringLiteral("visit-follow-up-refused"));
}

// The dental chart in the open visit, scrolled into view: its faces large enough to tap in
// the smallest window, where the previous visits fold under the main column.
TEST_F(VisitGallery, DentalChartInTheVisit)
{
    openDemo();
    VisitScreen *page = showVisit(demoVisit(QStringLiteral("open")));
    ASSERT_TRUE(page && page->isLoaded());
    auto *chart = page->findChild<FlatChart *>();
    ASSERT_TRUE(chart);
    for (QWidget *parent = chart->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(parent)) {
            area->ensureWidgetVisible(chart, 0, 120);
            break;
        }
    }
    settleAll();
    picture(QStringLiteral("visit-dental-chart"));
}
