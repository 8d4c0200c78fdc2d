// The 3D view inside the real dental chart, as the program sets it up: picks in the scene
// select teeth for members who may edit, and recording work feeds the open scene in place.
#include "clinic/screens/dental/dental_chart.h"
#include "clinic/screens/dental/dental_data.h"
#include "mouth_fixture.h"
#include "pill.h"
#include "segmented.h"
#include "spinner.h"

#include <QScrollArea>

class MouthChartTest : public MouthTest
{
protected:
    void SetUp() override
    {
        MouthTest::SetUp();
        MouthSlot::setFactory(
            [](const MouthModel &model, MouthSlot::Pick pick, QWidget *parent) -> MouthView * {
                return new Mouth3D(model, std::move(pick), parent);
            });
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سلمى") } });
    }

    void TearDown() override
    {
        MouthSlot::setFactory({});
        MouthTest::TearDown();
    }

    // The patient's chart, opened in the 3D mode stored on this computer.
    Mouth3D *openChartIn3D()
    {
        db().putJson(QStringLiteral("dental_mode"), { { QStringLiteral("mode"), QStringLiteral("3d") } });
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        chart = new DentalChart(*clinic, row(QStringLiteral("cl_patients"), patientId), {});
        scroll->setWidget(chart);
        open(scroll);
        auto *mouth = qobject_cast<Mouth3D *>(chart->mouth());
        EXPECT_TRUE(mouth);
        if (mouth) {
            EXPECT_TRUE(waitReady(mouth));
        }
        return mouth;
    }

    QStringList selectedPills() const
    {
        QStringList texts;
        for (Pill *pill : chart->findChildren<Pill *>(QStringLiteral("selectedTooth")))
            if (pill->isVisibleTo(chart))
                texts << pill->text();
        return texts;
    }

    // The page posts a pick as the scene does when a tooth is clicked.
    static void pickInScene(Mouth3D *mouth, const QString &values)
    {
        js(mouth, QStringLiteral("halvora.post('pick'%1); 1").arg(values));
    }

    QString patientId;
    DentalChart *chart = nullptr;
};

TEST_F(MouthChartTest, AnOwnersPickSelectsAndUnselectsTheTooth)
{
    Mouth3D *mouth = openChartIn3D();
    ASSERT_TRUE(mouth);
    pickInScene(mouth, QStringLiteral(", 16"));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return selectedPills() == QStringList { QStringLiteral("16") }; }, 20000));
    // The scene is told the selection.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("selected")).toArray() == QJsonArray { 16 }; },
        20000));
    EXPECT_EQ(chart->mouth(), mouth);

    pickInScene(mouth, QStringLiteral(", 16"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return selectedPills().isEmpty(); }, 20000));
    EXPECT_TRUE(chart->state().selected.isEmpty());
}

TEST_F(MouthChartTest, PicksThatNameNoToothOfTheViewSelectNothing)
{
    Mouth3D *mouth = openChartIn3D();
    ASSERT_TRUE(mouth);
    // Each case, then a valid pick: once 11 is selected the case before it has been handled.
    for (const char *values : { "", ", 'abc'", ", 99", ", 0", ", 55" }) {
        pickInScene(mouth, QString::fromLatin1(values));
        pickInScene(mouth, QStringLiteral(", 11"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !chart->state().selected.isEmpty(); }, 20000)) << values;
        EXPECT_EQ(selectedPills(), QStringList { QStringLiteral("11") }) << values;
        pickInScene(mouth, QStringLiteral(", 11"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return chart->state().selected.isEmpty(); }, 20000)) << values;
    }
}

TEST_F(MouthChartTest, AReceptionistsPicksSelectNothing)
{
    signIn(QStringLiteral("rec"));
    Mouth3D *mouth = openChartIn3D();
    ASSERT_TRUE(mouth);
    pickInScene(mouth, QStringLiteral(", 16"));
    pickInScene(mouth, QString());
    pickInScene(mouth, QStringLiteral(", 'abc'"));
    pickInScene(mouth, QStringLiteral(", 99"));
    // A later message of the page arrives after the picks: by then nothing was selected.
    press(mouth, QStringLiteral("السفلي"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("jaw")) == QStringLiteral("lower"); }, 20000));
    settle();
    EXPECT_TRUE(chart->state().selected.isEmpty());
    EXPECT_TRUE(selectedPills().isEmpty());
}

TEST_F(MouthChartTest, RecordingWorkPushesTheModelOnceWithoutReloading)
{
    Mouth3D *mouth = openChartIn3D();
    ASSERT_TRUE(mouth);
    pickInScene(mouth, QStringLiteral(", 21"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("selected")).toArray() == QJsonArray { 21 }; },
        20000));
    press(mouth, QStringLiteral("بعد العلاج"));
    ASSERT_EQ(js(mouth,
                 QStringLiteral(
                     "window.kept = 1; window.pushes = []; var u = mouth.update;"
                     "mouth.update = function (m) { window.pushes.push(m); return u.call(mouth, m); }; 1")),
              QVariant(1));

    auto *crown = chart->findChild<QAbstractButton *>(QStringLiteral("code_crown"));
    ASSERT_TRUE(crown);
    QTest::mouseClick(crown, Qt::LeftButton);
    // The planned crown reaches the scene...
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return js(mouth,
                      QStringLiteral("window.pushes.length ? "
                                     "JSON.stringify(window.pushes[window.pushes.length - 1].teeth) : ''"))
                       .toString()
                == QStringLiteral("{\"21\":{\"a\":{\"b\":\"#d97706\"},\"p\":true}}");
        },
        20000));
    // ...and once the chart has settled, a message sent after it finds one push, the same page
    // and the choices kept.
    settle();
    press(mouth, QStringLiteral("العلوي"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("jaw")) == QStringLiteral("upper"); }, 20000));
    EXPECT_EQ(js(mouth, QStringLiteral("window.pushes.length")).toInt(), 1);
    EXPECT_EQ(js(mouth, QStringLiteral("window.kept")).toInt(), 1);
    EXPECT_EQ(sceneState(mouth).value(QStringLiteral("after")), true);
    EXPECT_EQ(chart->mouth(), mouth);
}

TEST_F(MouthChartTest, SwitchingToThreeDShowsTheSpinnerAndKeepsTheChipsAboveTheScene)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    chart = new DentalChart(*clinic, row(QStringLiteral("cl_patients"), patientId), {});
    scroll->setWidget(chart);
    open(scroll);
    ASSERT_EQ(chart->mouth(), nullptr);
    Segmented *mode = chart->modeSelector();
    ASSERT_TRUE(mode);
    QTest::mouseClick(mode, Qt::LeftButton, {}, mode->segmentRect(QStringLiteral("3d")).center());
    auto *mouth = qobject_cast<Mouth3D *>(chart->mouth());
    ASSERT_TRUE(mouth);
    // The click returns before any web view is made; the spinner is drawn first.
    EXPECT_EQ(mouth->component(), nullptr);
    auto *spinner = mouth->findChild<Spinner *>();
    ASSERT_TRUE(spinner);
    bool spinnerShownAtStart = false;
    QObject::connect(mouth, &Mouth3D::started, mouth, [&] { spinnerShownAtStart = spinner->isVisible(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return mouth->component() != nullptr; }, 20000));
    EXPECT_TRUE(spinnerShownAtStart);
    ASSERT_TRUE(waitReady(mouth));
    settle();
    expectChipsAbove(mouth, mouth->component());
    clickAt(mouth, QStringLiteral("السفلي"));
    EXPECT_EQ(mouth->jaw(), QStringLiteral("lower"));
}
