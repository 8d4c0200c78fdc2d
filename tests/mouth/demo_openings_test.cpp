// How long the gum chart and the 3D view take to open on the demo clinic in the program's
// window (1360 × 860), on the components the shell has kept warm, measured once and told in
// the test's output and as the test's properties. The
// 3D view's figure needs WebGL (a virtual X server); elsewhere it tells the view's readiness.
#include "clinic/edition/main.h"
#include "clinic/repo.h"
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/dental/mouth3d.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/perio/perio_data.h"
#include "clinic/screens/perio/perio_page.h"
#include "clinic/screens/perio/perio_screen.h"
#include "demo_clinic_fixture.h"
#include "engine_view.h"
#include "qt_services.h"
#include "web/web_component.h"
#include "web/web_warm.h"

#include <iostream>
#include <optional>

#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

class DemoOpenings : public DemoClinicTest
{
protected:
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
        // The program's slots and warm components, as it sets them at start.
        installClinicSlots();
    }

    void TearDown() override
    {
        delete root;
        root = nullptr;
        QCoreApplication::processEvents();
        clinic.reset();
        WarmComponents::forgetKinds();
        MouthSlot::setFactory({});
        DentalSlot::setFactory({});
        DemoClinicTest::TearDown();
    }

    // The shell's warm component of kind has loaded its page (as it has by the time a user
    // reaches an exam) and waits for a page.
    bool warmFree(const QString &kind)
    {
        return QTest::qWaitFor(
            [this, kind] {
                WarmComponents *pool = WarmComponents::of(shell());
                return pool && pool->isFree(kind) && pool->component(kind)->isReady();
            },
            60000);
    }

    // The frames the scene has drawn since it began with this view.
    static int framesOf(Mouth3D *mouth)
    {
        std::optional<QVariant> frames;
        engineOf(mouth->component()->view())
            ->page()
            ->runJavaScript(QStringLiteral("window.mouth ? window.mouth.state().frames : -1"),
                            [&frames](const QVariant &value) { frames = value; });
        (void)QTest::qWaitFor([&frames] { return frames.has_value(); }, 20000);
        return frames.value_or(QVariant(-1)).toInt();
    }

    static void tell(const char *what, qint64 ms)
    {
        std::cout << "[ demo 1360x860 ] " << what << ": " << ms << " ms" << std::endl;
        ::testing::Test::RecordProperty(what, int(ms));
    }

    std::unique_ptr<Clinic> clinic;
};

TEST_F(DemoOpenings, TheGumChartAndTheThreeDViewOpenOnTheWarmComponents)
{
    openDemo();
    ASSERT_EQ(root->size(), QSize(1360, 860));
    clinic = std::make_unique<Clinic>(*desk);
    ASSERT_TRUE(clinic->has(QStringLiteral("dental")));
    ASSERT_TRUE(warmFree(PerioPage::kindName()));
    ASSERT_TRUE(warmFree(Mouth3D::kindName()));
    WarmComponents *pool = WarmComponents::of(shell());
    // The warm scene has drawn its first picture and made its remaining shaders, as it has
    // long before a user reaches a patient.
    QWebEnginePage *warmScene = engineOf(pool->component(Mouth3D::kindName())->view())->page();
    const auto evaluate = [warmScene](const QString &script) {
        std::optional<QVariant> value;
        warmScene->runJavaScript(script, [&value](const QVariant &v) { value = v; });
        EXPECT_TRUE(QTest::qWaitFor([&value] { return value.has_value(); }, 20000));
        return value.value_or(QVariant());
    };
    if (evaluate(QStringLiteral("window.mouth.webgl")).toBool()) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return evaluate(QStringLiteral("window.mouth.state().timing.draws.length")).toInt() > 0; },
            60000));
        evaluate(QStringLiteral("window.__idle = false; requestAnimationFrame(function () {"
                                " setTimeout(function () { window.__idle = true; }, 0); }); 0"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return evaluate(QStringLiteral("window.__idle")).toBool(); }, 60000));
    }

    // The dental patient's latest gum exam, from the tap to its grid mounted.
    PageStack *stack = openEntry(QStringLiteral("المرضى"));
    ASSERT_TRUE(stack);
    const std::optional<Row> patient
        = desk->db().one(QStringLiteral("SELECT patient_id FROM cl_perio_charts WHERE deleted_at IS NULL "
                                        "ORDER BY examined_on DESC LIMIT 1"));
    ASSERT_TRUE(patient);
    const Rows exams = PerioWork::exams(*clinic, s(patient->value(QStringLiteral("patient_id"))));
    ASSERT_FALSE(exams.isEmpty());
    QElapsedTimer clock;
    clock.start();
    auto *exam = new PerioScreen(*clinic, s(exams.value(0).value(QStringLiteral("id"))));
    stack->push(exam);
    ASSERT_TRUE(QTest::qWaitFor([exam] { return exam->isMounted(); }, 60000));
    tell("gum chart opened to its grid mounted", clock.elapsed());
    EXPECT_EQ(exam->component(), pool->component(PerioPage::kindName()));
    stack->pop();

    // The patient file with the chart in 3D, from the tap to the scene's first picture.
    desk->db().putJson(QStringLiteral("dental_mode"), { { QStringLiteral("mode"), QStringLiteral("3d") } });
    clock.restart();
    stack->push(new PatientScreen(*clinic, s(patient->value(QStringLiteral("patient_id")))));
    Mouth3D *mouth = nullptr;
    qint64 fileBuilt = -1; // the patient file is there, with the 3D view in its chart
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *chart = root->findChild<DentalChart *>();
            mouth = chart ? qobject_cast<Mouth3D *>(chart->mouth()) : nullptr;
            if (mouth && fileBuilt < 0)
                fileBuilt = clock.elapsed();
            return mouth && mouth->isSceneReady() && (!mouth->canDraw() || framesOf(mouth) > 0);
        },
        60000));
    tell("patient file with its chart built", fileBuilt);
    tell(mouth->canDraw() ? "3D view opened to its first picture"
                          : "3D view opened to its scene ready (no WebGL)",
         clock.elapsed());
    EXPECT_EQ(mouth->component(), pool->component(Mouth3D::kindName()));
}
