// Pictures of the dental chart on the demo clinic: the adult's chart as the owner charts it,
// a child's primary and mixed teeth, the chart as reception sees it, the history and the
// treatment plan.
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clinic/screens/dental/dental_history.h"
#include "clinic/screens/dental/dental_plan.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/patients/patient_file_body.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clock.h"
#include "collapsible.h"
#include "demo_clinic_fixture.h"

#include <cstdio>

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

class DentalGallery : public DemoClinicTest
{
protected:
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        DentalSlot::setFactory(
            [](Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent) {
                return new DentalChart(clinic, patient, visitId, parent);
            });
    }

    void TearDown() override
    {
        DentalSlot::setFactory({});
        closeWindows();
        DemoClinicTest::TearDown();
    }

    // The demo patient with the most dental work born in the given range of years ago.
    QString patientAged(int fromYears, int toYears) const
    {
        const QDate today = Clock::now().toLocalTime().date();
        const std::optional<Row> found = desk->db().one(
            QStringLiteral("SELECT p.id FROM cl_patients p JOIN cl_dental_items d ON d.patient_id = p.id "
                           "WHERE p.birth_date > ? AND p.birth_date <= ? AND d.deleted_at IS NULL "
                           "GROUP BY p.id ORDER BY COUNT(*) DESC LIMIT 1"),
            { today.addYears(-toYears - 1).toString(Qt::ISODate),
              today.addYears(-fromYears).toString(Qt::ISODate) });
        EXPECT_TRUE(found) << fromYears << "-" << toYears;
        return s(found.value_or(Row {}).value(QStringLiteral("id")));
    }

    // Opens the patient's file on the patients entry and answers its chart.
    DentalChart *openFile(const QString &patientId)
    {
        PageStack *stack = openEntry(QStringLiteral("المرضى"));
        EXPECT_TRUE(stack);
        if (!stack)
            return nullptr;
        clinic = std::make_unique<Clinic>(*desk);
        stack->push(new PatientScreen(*clinic, patientId));
        settleAll();
        auto *chart = root->findChild<DentalChart *>();
        EXPECT_TRUE(chart);
        return chart;
    }

    // Opens the chart alone on a page of the patients entry.
    DentalChart *openChartPage(const QString &patientId)
    {
        PageStack *stack = openEntry(QStringLiteral("المرضى"));
        EXPECT_TRUE(stack);
        if (!stack)
            return nullptr;
        clinic = std::make_unique<Clinic>(*desk);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        auto *chart
            = new DentalChart(*clinic, desk->db().find(QStringLiteral("cl_patients"), patientId).value());
        column->addWidget(chart);
        column->addStretch(1);
        scroll->setWidget(page);
        stack->push(scroll);
        settleAll();
        return chart;
    }

    // Scrolls the page so that the part's top stands at the top of the view.
    void show(QWidget *part)
    {
        m_shown = part;
        showPart(part);
    }
    static void showPart(QWidget *part)
    {
        settleAll();
        for (QWidget *up = part->parentWidget(); up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                const QPoint at = part->mapTo(scroll->widget(), QPoint(0, 0));
                scroll->verticalScrollBar()->setValue(at.y() - 8);
                break;
            }
        settleAll();
    }

    // As picture(), letting the wrapping lines settle at each size before the window is saved.
    void shoot(const QString &name)
    {
        savePictures(root, name, [this](const QSize &size) {
            root->resize(size);
            for (int k = 0; k < 4; ++k)
                settleAll();
            if (m_shown)
                showPart(m_shown);
        });
    }

    std::unique_ptr<Clinic> clinic;
    QPointer<QWidget> m_shown; // the part scrolled to the top before each picture
};

TEST_F(DentalGallery, OwnersChart)
{
    openDemo();
    DentalChart *chart = openFile(patientAged(18, 120));
    ASSERT_TRUE(chart);
    chart->state().pickSurface(16, QStringLiteral("O"));
    chart->state().pickSurface(16, QStringLiteral("M"));
    chart->state().toggle(15);
    settleAll();
    show(chart);
    shoot(QStringLiteral("dental-chart-owner"));
}

TEST_F(DentalGallery, PrimaryTeeth)
{
    openDemo();
    DentalChart *chart = openFile(patientAged(0, 5));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->state().view, QStringLiteral("primary"));
    shoot(QStringLiteral("dental-chart-primary"));
}

TEST_F(DentalGallery, MixedTeeth)
{
    openDemo();
    DentalChart *chart = openFile(patientAged(6, 12));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->state().view, QStringLiteral("mixed"));
    shoot(QStringLiteral("dental-chart-mixed"));
}

TEST_F(DentalGallery, Reception)
{
    openDemo(true);
    DentalChart *chart = openChartPage(patientAged(18, 120));
    ASSERT_TRUE(chart);
    EXPECT_FALSE(chart->canEdit());
    shoot(QStringLiteral("dental-chart-reception"));
}

TEST_F(DentalGallery, History)
{
    openDemo();
    DentalChart *chart = openFile(patientAged(18, 120));
    ASSERT_TRUE(chart);
    ASSERT_FALSE(chart->history()->isHidden());
    chart->history()->section()->setExpanded(true);
    settleAll();
    show(chart->history());
    shoot(QStringLiteral("dental-history"));
}

TEST_F(DentalGallery, PlanPanel)
{
    openDemo();
    DentalChart *chart = openFile(patientAged(18, 120));
    ASSERT_TRUE(chart);
    QWidget *plan = chart->plan();
    ASSERT_TRUE(plan);
    show(plan);
    shoot(QStringLiteral("dental-plan"));
}

TEST_F(DentalGallery, AFaceTapOnTheDemoClinic)
{
    // Measured once, for the record (nothing here depends on the time): a tap on a face of the
    // adult's chart in the program's usual window, from the click to the chart and its plan
    // drawn again.
    openDemo();
    DentalChart *chart = openFile(patientAged(18, 120));
    ASSERT_TRUE(chart);
    root->resize(1360, 860);
    show(chart);
    FlatChart *flat = chart->flat();
    const QPoint at = flat->faceRect(16, QStringLiteral("O")).center().toPoint();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(flat, Qt::LeftButton, {}, at);
    root->repaint();
    QCoreApplication::processEvents();
    const qint64 spent = timer.nsecsElapsed();
    EXPECT_EQ(chart->state().selected, QList<int> { 16 });
    EXPECT_EQ(chart->state().surfacesOf(16), QStringLiteral("O"));
    RecordProperty("face_tap_ms", QString::number(spent / 1e6, 'f', 2).toStdString());
    std::printf("face tap on the demo clinic at 1360x860: %.2f ms\n", spent / 1e6);
}
