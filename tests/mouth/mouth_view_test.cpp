/*
 * Drives the 3D view from both ends: chips, new models and messages posted by the page go in, and
 * the native view's state and the scene's own report are compared with what is expected. Most
 * cases open the view through the fixture and wait until the scene is ready before they read it.
 * Messages reach the page asynchronously, so scene state is usually polled, while the chips and
 * the view's own fields are checked at once. Some cases change shared registrations first, such as
 * the web views or the slot's factory, and one hands a used scene on to a second view.
 */
#include "clinic/edition/main.h"
#include "mouth_fixture.h"
#include "spinner.h"
#include "text.h"
#include "web/web_warm.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

// The 3D view on the real page in a real web view, offscreen, where the view has no WebGL:
// the notice, the chips, what the scene is told and when, and the picks that reach the chart.

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The count is held by reference, so the caller's variable must outlive this object. Qt drops
    // a destroyed filter from the widget by itself.
    PaintCounter(QWidget *widget, int &count)
        : m_count(count)
    {
        widget->installEventFilter(this);
    }

protected:
    // Runs before the widget handles the event. Returning false passes the event on, so the widget
    // still paints as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int &m_count;
};

// Expected arrays for the scene's lists; the comparison is by order and length as well as by
// value.
QJsonArray ints(std::initializer_list<int> values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

} // namespace

class MouthViewTest : public MouthTest
{
};

TEST_F(MouthViewTest, ThePageHoldsNoDataAndFitsTheView)
{
    const QString &page = Mouth3D::page();
    ASSERT_FALSE(page.isEmpty());
    // The limit counts bytes, so the text is measured as UTF-8: an Arabic letter is one QChar but
    // two bytes.
    EXPECT_LE(page.toUtf8().size(), WebComponent::maxHtmlBytes);
    EXPECT_TRUE(page.contains(QLatin1String("HalvoraDental3D")));
    EXPECT_TRUE(page.contains(QLatin1String("id=\"stage\"")));
    // Built once for the run: every view loads the same text.
    EXPECT_EQ(&Mouth3D::page(), &page);
}

TEST_F(MouthViewTest, TheLibraryHoldsEveryPartTheSceneNames)
{
    // The library is bundled with only the parts the scene uses: each one it names is there.
    QFile scene(QStringLiteral(":/mouth/dental3d.js"));
    ASSERT_TRUE(scene.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(scene.readAll());
    QStringList named;
    // Captures the identifier after "THREE.", wherever it stands in the script's text, comments
    // and strings included.
    static const QRegularExpression part(QStringLiteral("THREE\\.([A-Za-z0-9]+)"));
    for (auto match = part.globalMatch(text); match.hasNext();) {
        const QString name = match.next().captured(1);
        if (!named.contains(name))
            named << name;
    }
    // Without this, a pattern that matched nothing would leave the loop below empty and the case
    // would pass.
    ASSERT_GT(named.size(), 10);
    Mouth3D *mouth = showMouth(model());
    ASSERT_TRUE(waitReady(mouth));
    // For a member the library lacks, typeof answers "undefined" instead of throwing. Each name
    // has to be a function or class; a plain constant named in the scene would fail here.
    for (const QString &name : std::as_const(named))
        EXPECT_EQ(js(mouth, QStringLiteral("typeof THREE.%1").arg(name)).toString(),
                  QStringLiteral("function"))
            << name.toStdString();
}

TEST_F(MouthViewTest, WithoutWebGlTheNoticeShowsAndTheChipsStillWork)
{
    Mouth3D *mouth = showMouth(model(QStringLiteral("permanent"), { 16 }, { item(26, "crown", "done") }));
    // Readiness is reported even where the page cannot draw, and canDraw() is read only after it.
    ASSERT_TRUE(waitReady(mouth));
    ASSERT_FALSE(mouth->canDraw()) << "this case needs a view without WebGL (offscreen)";
    auto *notice = mouth->findChild<Text *>(QStringLiteral("mouthNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("العرض ثلاثي الأبعاد غير متاح على هذا الجهاز."));
    EXPECT_FALSE(mouth->findChild<Spinner *>()->isVisible());

    // The first choices are the present state and both jaws. The chips form two separate groups:
    // choosing in one unchecks its former chip and leaves the other group alone.
    EXPECT_TRUE(chip(mouth, QStringLiteral("الآن"))->isChecked());
    EXPECT_TRUE(chip(mouth, QStringLiteral("الفكّان"))->isChecked());
    press(mouth, QStringLiteral("بعد العلاج"));
    press(mouth, QStringLiteral("السفلي"));
    EXPECT_TRUE(mouth->isAfter());
    EXPECT_EQ(mouth->jaw(), QStringLiteral("lower"));
    EXPECT_TRUE(chip(mouth, QStringLiteral("بعد العلاج"))->isChecked());
    EXPECT_FALSE(chip(mouth, QStringLiteral("الآن"))->isChecked());
    EXPECT_TRUE(chip(mouth, QStringLiteral("السفلي"))->isChecked());
    EXPECT_FALSE(chip(mouth, QStringLiteral("الفكّان"))->isChecked());
    // The scene keeps the choices even though it draws nothing.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("jaw")) == QStringLiteral("lower"); }, 20000));
    // The jaw was pressed last, so its arrival is taken as the sign that both choices are in the
    // page.
    const QJsonObject state = sceneState(mouth);
    EXPECT_EQ(state.value(QStringLiteral("webgl")), false);
    EXPECT_EQ(state.value(QStringLiteral("after")), true);
    // The way back is checked too. A missing value does not equal false, so a failed read keeps
    // the wait going instead of passing.
    press(mouth, QStringLiteral("الآن"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return sceneState(mouth).value(QStringLiteral("after")) == false; }, 20000));
}

TEST_F(MouthViewTest, TheChipsHaveARowOfTheirOwnAboveTheScene)
{
    Mouth3D *mouth = showMouth(model(QStringLiteral("permanent"), { 16 }));
    ASSERT_TRUE(waitReady(mouth));
    settle();
    expectChipsAbove(mouth, mouth->component());
    clickAt(mouth, QStringLiteral("بعد العلاج"));
    clickAt(mouth, QStringLiteral("العلوي"));
    EXPECT_TRUE(mouth->isAfter());
    EXPECT_EQ(mouth->jaw(), QStringLiteral("upper"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("jaw")) == QStringLiteral("upper"); }, 20000));
    // Positions are measured afresh on each call, so this shows that the choices have not moved
    // the chips under the scene.
    expectChipsAbove(mouth, mouth->component());
}

TEST_F(MouthViewTest, TheViewIsMadeFromTheEventLoopOnceTheSpinnerHasBeenDrawn)
{
    // Built by hand because showMouth() returns only once the component exists, and this case
    // looks at the time before that.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *mouth = new Mouth3D(model(), {}, page);
    layout->addWidget(mouth);
    auto *spinner = mouth->findChild<Spinner *>();
    ASSERT_TRUE(spinner);
    int painted = 0;
    // Declared after the count it refers to, so it is destroyed first.
    PaintCounter counter(spinner, painted);
    // Empty until started() fires, then holds the number of paints at that moment. Reading the
    // live count later would also include paints that came after the web view was made.
    std::optional<int> paintedWhenStarted;
    QObject::connect(mouth, &Mouth3D::started, mouth, [&] { paintedWhenStarted = painted; });
    stack->push(page);
    // Showing the page makes no web view: that waits for the event loop.
    EXPECT_EQ(mouth->component(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paintedWhenStarted.has_value(); }, 20000));
    EXPECT_GT(*paintedWhenStarted, 0);
    ASSERT_TRUE(mouth->component());
    EXPECT_TRUE(mouth->component()->hasView());
    // The component exists by now but the scene is still loading; the spinner goes only when the
    // scene is ready.
    EXPECT_TRUE(spinner->isVisible());
    ASSERT_TRUE(waitReady(mouth));
    EXPECT_FALSE(spinner->isVisible());
}

TEST_F(MouthViewTest, WithoutAWebViewTheComponentShowsTheNotice)
{
    // Replaces the real web views that SetUp() registered, so it has to come before the view is
    // made.
    Platform::registerWebViews(std::make_unique<FakeWebViews>());
    Mouth3D *mouth = showMouth(model());
    EXPECT_FALSE(mouth->component()->hasView());
    // Searched inside the component, which shows its own notice when it has no web view; the
    // notice for missing WebGL is a separate text found in the view itself.
    auto *notice = mouth->component()->findChild<Text *>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), Mouth3D::noticeText());
    EXPECT_FALSE(mouth->findChild<Spinner *>()->isVisible());
    // No page is there to receive these calls, so the view itself must keep the choices, and a new
    // model must not reset them.
    press(mouth, QStringLiteral("بعد العلاج"));
    press(mouth, QStringLiteral("العلوي"));
    mouth->setModel(model(QStringLiteral("primary"), { 55 }));
    EXPECT_TRUE(mouth->isAfter());
    EXPECT_EQ(mouth->jaw(), QStringLiteral("upper"));
}

TEST_F(MouthViewTest, ChoicesMadeBeforeTheSceneIsReadyReachIt)
{
    Mouth3D *mouth = showMouth(model(QStringLiteral("mixed"), { 55, 16 }));
    // showMouth() waits only for the component, which comes before the scene is ready; the choices
    // below have to fall in that gap.
    ASSERT_FALSE(mouth->isSceneReady());
    press(mouth, QStringLiteral("بعد العلاج"));
    press(mouth, QStringLiteral("العلوي"));
    // Checked again because the presses let time pass. Had the scene become ready meanwhile, the
    // case would no longer test early choices.
    ASSERT_FALSE(mouth->isSceneReady());
    ASSERT_TRUE(waitReady(mouth));
    // Waits for the dentition as the sign that the stored model has reached the page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("view")) == QStringLiteral("mixed"); }, 20000));
    const QJsonObject state = sceneState(mouth);
    EXPECT_EQ(state.value(QStringLiteral("after")), true);
    EXPECT_EQ(state.value(QStringLiteral("jaw")), QStringLiteral("upper"));
    // The selection keeps the order it was given, 55 before 16, and is not sorted.
    EXPECT_EQ(state.value(QStringLiteral("selected")).toArray(), ints({ 55, 16 }));
    EXPECT_TRUE(chip(mouth, QStringLiteral("بعد العلاج"))->isChecked());
    EXPECT_TRUE(chip(mouth, QStringLiteral("العلوي"))->isChecked());
}

TEST_F(MouthViewTest, ANewModelIsOnePushWithoutReloading)
{
    Mouth3D *mouth = showMouth(model(QStringLiteral("permanent"), { 16 }));
    ASSERT_TRUE(waitReady(mouth));
    // The first model must have landed before the counting starts, or its own push could be
    // counted as the new model's.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("selected")).toArray() == ints({ 16 }); },
        20000));
    // Chosen before the new model comes, to show further down that a model leaves the jaw as it
    // was.
    press(mouth, QStringLiteral("السفلي"));
    // Count the scene's updates from here on, and mark the page to see that it stays.
    ASSERT_EQ(
        js(mouth,
           QStringLiteral("window.kept = 1; window.pushes = 0; var u = mouth.update;"
                          "mouth.update = function (m) { window.pushes++; return u.call(mouth, m); }; 1")),
        QVariant(1));
    // The wrapper passes each call on to the real update, so the scene works as before while the
    // count goes from 0 to 1. A reload would lose window.kept along with the wrapper.
    mouth->setModel(model(QStringLiteral("permanent"), { 16, 21 }, { item(21, "crown", "planned") }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sceneState(mouth).value(QStringLiteral("selected")).toArray() == ints({ 16, 21 });
        },
        20000));
    EXPECT_EQ(js(mouth, QStringLiteral("window.pushes")).toInt(), 1);
    EXPECT_EQ(js(mouth, QStringLiteral("window.kept")).toInt(), 1);
    EXPECT_EQ(sceneState(mouth).value(QStringLiteral("jaw")), QStringLiteral("lower"));
    EXPECT_EQ(mouth->jaw(), QStringLiteral("lower"));

    // The same model again draws nothing new; a message after it finds no second push.
    mouth->setModel(model(QStringLiteral("permanent"), { 16, 21 }, { item(21, "crown", "planned") }));
    // The jaw goes to the page after the repeated model and not through update(). Once it arrives
    // with the count still at 1, the equal model is known to have sent nothing.
    press(mouth, QStringLiteral("العلوي"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("jaw")) == QStringLiteral("upper"); }, 20000));
    EXPECT_EQ(js(mouth, QStringLiteral("window.pushes")).toInt(), 1);
}

TEST_F(MouthViewTest, OnlyTeethOfTheViewArePicked)
{
    std::vector<int> picked;
    Mouth3D *mouth
        = showMouth(model(QStringLiteral("primary")), [&picked](int tooth) { picked.push_back(tooth); });
    ASSERT_TRUE(waitReady(mouth));
    // Each text is pasted after the name, so ", 55" becomes halvora.post('pick', 55) and the empty
    // text posts no value. A number as text is taken, '74' as 74, and of two values only the first
    // counts, so 61, 62 picks 61.
    const struct
    {
        const char *values; // what the page posts after the name
        std::vector<int> picked;
    } cases[] = {
        { "", {} },       { ", 'abc'", {} },  { ", 99", {} },       { ", 0", {} },
        { ", 16", {} }, // a permanent tooth, not shown in the primary dentition
        { ", null", {} }, { ", 55", { 55 } }, { ", '74'", { 74 } }, { ", 61, 62", { 61 } },
    };
    for (const auto &c : cases) {
        picked.clear();
        // A valid pick after the case: once it arrives, the case has been handled.
        js(mouth,
           QStringLiteral("halvora.post('pick'%1); halvora.post('pick', 85); 1")
               .arg(QString::fromLatin1(c.values)));
        // 85 is a primary tooth and so gets through. It also bounds the wait for cases that should
        // pick nothing, where there is no event of their own to wait for.
        ASSERT_TRUE(QTest::qWaitFor(
            [&picked] { return std::find(picked.begin(), picked.end(), 85) != picked.end(); }, 20000))
            << c.values;
        // Takes the marker out again so that only the case's own picks are compared; no case may
        // use 85 itself.
        std::erase(picked, 85);
        EXPECT_EQ(picked, c.picked) << c.values;
    }
}

TEST_F(MouthViewTest, WithoutAPickActionPicksDoNothing)
{
    // No action is passed, so both a valid pick and malformed ones must be dropped without a call
    // to the empty action.
    Mouth3D *mouth = showMouth(model(QStringLiteral("permanent"), { 11 }));
    ASSERT_TRUE(waitReady(mouth));
    js(mouth,
       QStringLiteral("halvora.post('pick', 16); halvora.post('pick', 'abc'); halvora.post('pick'); 1"));
    // The page stays as it was and the view keeps working.
    mouth->setModel(model(QStringLiteral("permanent"), { 11, 12 }));
    // The new selection arriving shows that the page still takes messages after those picks.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sceneState(mouth).value(QStringLiteral("selected")).toArray() == ints({ 11, 12 });
        },
        20000));
}

TEST_F(MouthViewTest, TheNextViewOnTheWarmSceneShowsOnlyItsOwnMouth)
{
    // Patient A: a crown, a caries, two teeth selected, seen after the treatment from below.
    Mouth3D *a = showMouth(model(QStringLiteral("permanent"), { 16, 21 },
                                 { item(11, "crown", "done"), item(26, "caries", "existing", "O") }));
    ASSERT_TRUE(waitReady(a));
    press(a, QStringLiteral("بعد العلاج"));
    press(a, QStringLiteral("السفلي"));
    // The choices must really be in the page before the view goes, or finding them cleared later
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(a).value(QStringLiteral("jaw")) == QStringLiteral("lower"); }, 20000));
    // The looks list the teeth that have something to show: 11 for its crown and 26 for its
    // caries, which no planned work treats.
    EXPECT_EQ(sceneState(a).value(QStringLiteral("looks")).toArray(), ints({ 11, 26 }));
    // A mark on the page itself, read again through the second view; a reload in between would
    // lose it.
    js(a, QStringLiteral("window.kept = 1; 1"));
    // Taken before the pop, since the first view is not used after it. The guarded pointer turns
    // null if the component is destroyed, which the check below would catch.
    QPointer<WebComponent> scene = a->component();
    stack->pop();
    settle();

    // The scene waits for the next view, cleared before any view shows it.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            // The pool belongs to the window's stack. The wait ends only when a scene of this kind
            // is free for another view.
            WarmComponents *pool = WarmComponents::of(stack);
            return pool && pool->isFree(Mouth3D::kindName());
        },
        60000));
    ASSERT_TRUE(scene);
    std::optional<QVariant> cleared;
    // The js() helper needs a Mouth3D, and no view holds the scene now, so the script runs on the
    // component's own web view.
    engineOf(scene->view())
        ->page()
        ->runJavaScript(QStringLiteral("JSON.stringify(window.mouth.state())"),
                        [&cleared](const QVariant &value) { cleared = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleared.has_value(); }, 20000));
    const QJsonObject left = QJsonDocument::fromJson(cleared->toString().toUtf8()).object();
    EXPECT_EQ(left.value(QStringLiteral("looks")).toArray(), QJsonArray());
    EXPECT_EQ(left.value(QStringLiteral("selected")).toArray(), QJsonArray());
    EXPECT_EQ(left.value(QStringLiteral("after")), false);
    EXPECT_EQ(left.value(QStringLiteral("jaw")), QStringLiteral("both"));

    // Patient B on the same page, with the view's first choices.
    Mouth3D *b = showMouth(model(QStringLiteral("primary"), { 55 }, { item(54, "crown", "done") }));
    // The very same component is handed over, not a new one of the same kind.
    EXPECT_EQ(b->component(), scene.data());
    ASSERT_TRUE(waitReady(b));
    // Read without polling: once the second view reports ready, the page must already show its
    // model and nothing of the first patient.
    const QJsonObject shown = sceneState(b);
    EXPECT_EQ(shown.value(QStringLiteral("view")), QStringLiteral("primary"));
    EXPECT_EQ(shown.value(QStringLiteral("selected")).toArray(), ints({ 55 }));
    EXPECT_EQ(shown.value(QStringLiteral("looks")).toArray(), ints({ 54 }));
    EXPECT_EQ(shown.value(QStringLiteral("after")), false);
    EXPECT_EQ(shown.value(QStringLiteral("jaw")), QStringLiteral("both"));
    EXPECT_EQ(js(b, QStringLiteral("window.kept")).toInt(), 1);
    EXPECT_TRUE(chip(b, QStringLiteral("الآن"))->isChecked());
}

TEST_F(MouthViewTest, TheProgramSetsTheChartsThreeDView)
{
    // The factory is shared by the whole process, so it is emptied first; being set afterwards can
    // then only come from startClinic().
    MouthSlot::setFactory({});
    // Declared before the started program, so the folder is removed only after the program's
    // objects have let go of the database.
    QTemporaryDir folder;
    const ClinicStart start = startClinic(folder.filePath(QStringLiteral("clinic.db")));
    ASSERT_TRUE(start.desk);
    ASSERT_TRUE(MouthSlot::isSet());
    QWidget holder;
    MouthView *view = MouthSlot::view(model(QStringLiteral("primary"), { 55 }), {}, &holder);
    // The cast gives null for a missing view as well as for one of another class, so this covers
    // both.
    EXPECT_TRUE(qobject_cast<Mouth3D *>(view));
}
