// The 3D view where the program shows it: in the dental chart of the demo clinic's patient
// file, now and after the planned treatment. Needs WebGL (a virtual X server, see
// scripts/screens); elsewhere skipped.
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/dental/mouth3d.h"
#include "clinic/screens/patients/patient_screen.h"
#include "demo_clinic_fixture.h"
#include "engine_view.h"
#include "qt_services.h"
#include "web/web_component.h"

#include <optional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWebEnginePage>
#include <QWebEngineView>

class MouthChartGallery : public DemoClinicTest
{
protected:
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
        DentalSlot::setFactory(
            [](Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent) {
                return new DentalChart(clinic, patient, visitId, parent);
            });
        MouthSlot::setFactory(
            [](const MouthModel &model, MouthSlot::Pick pick, QWidget *parent) -> MouthView * {
                return new Mouth3D(model, std::move(pick), parent);
            });
    }

    void TearDown() override
    {
        MouthSlot::setFactory({});
        DentalSlot::setFactory({});
        closeWindows();
        DemoClinicTest::TearDown();
    }

    // The demo's adult patient with the most dental work, in the patient file with the chart
    // in 3D; null when the scene cannot draw here.
    Mouth3D *openChartIn3D()
    {
        const std::optional<Row> found = desk->db().one(
            QStringLiteral(
                "SELECT p.id FROM cl_patients p JOIN cl_dental_items d ON d.patient_id = p.id "
                "WHERE d.deleted_at IS NULL AND p.birth_date <= ? GROUP BY p.id ORDER BY COUNT(*) DESC "
                "LIMIT 1"),
            { Clock::now().toLocalTime().date().addYears(-18).toString(Qt::ISODate) });
        EXPECT_TRUE(found);
        desk->db().putJson(QStringLiteral("dental_mode"),
                           { { QStringLiteral("mode"), QStringLiteral("3d") } });
        PageStack *stack = openEntry(QStringLiteral("المرضى"));
        if (!found || !stack)
            return nullptr;
        clinic = std::make_unique<Clinic>(*desk);
        stack->push(new PatientScreen(*clinic, s(found->value(QStringLiteral("id")))));
        settleAll();
        auto *chart = root->findChild<DentalChart *>();
        EXPECT_TRUE(chart);
        auto *mouth = chart ? qobject_cast<Mouth3D *>(chart->mouth()) : nullptr;
        if (!mouth || !QTest::qWaitFor([mouth] { return mouth->isSceneReady(); }, 60000) || !mouth->canDraw())
            return nullptr;
        chart->state().toggle(16);
        m_chart = chart;
        return mouth;
    }

    static QJsonObject sceneState(Mouth3D *mouth)
    {
        std::optional<QVariant> result;
        engineOf(mouth->component()->view())
            ->page()
            ->runJavaScript(QStringLiteral("JSON.stringify(window.mouth.state())"),
                            [&result](const QVariant &value) { result = value; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000))
            return {};
        return QJsonDocument::fromJson(result.value_or(QVariant()).toString().toUtf8()).object();
    }

    // Saves the window at both sizes, the chart at the top of the page, once the scene rests.
    void shoot(Mouth3D *mouth, const QString &name)
    {
        savePictures(root, name, [this, mouth](const QSize &size) {
            root->resize(size);
            settleAll();
            for (QWidget *up = m_chart->parentWidget(); up; up = up->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                    scroll->verticalScrollBar()->setValue(m_chart->mapTo(scroll->widget(), QPoint(0, 0)).y()
                                                          - 8);
                    break;
                }
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !sceneState(mouth).value(QStringLiteral("moving")).toBool(); }, 20000));
            // The drawn frame reaches the window after the page has rendered it.
            settleWebViews(root);
            QTest::qWait(500);
        });
    }

    std::unique_ptr<Clinic> clinic;
    QPointer<DentalChart> m_chart;
};

TEST_F(MouthChartGallery, InThePatientFile)
{
    openDemo();
    Mouth3D *mouth = openChartIn3D();
    if (!mouth)
        GTEST_SKIP() << "no WebGL on this computer";
    shoot(mouth, QStringLiteral("mouth-chart"));
    for (QPushButton *chip : mouth->findChildren<QPushButton *>())
        if (chip->text() == QStringLiteral("بعد العلاج"))
            QTest::mouseClick(chip, Qt::LeftButton);
    shoot(mouth, QStringLiteral("mouth-chart-after"));
}
