#include "clinic/screens/perio/perio_page.h"
#include "perio_fixture.h"
#include "web/web_warm.h"

// The window's warm chart serves one exam after another: the next exam's page shows only its
// own teeth, and what is typed there goes to its own exam.

TEST_F(PerioScreenTest, TheNextExamOnTheWarmChartShowsOnlyItsOwnData)
{
    const QString examA
        = exam(QStringLiteral("2025-06-02"),
               QStringLiteral(R"({"16": {"pd": [7, 8, 9, null, null, null]}, "18": {"x": 1}})"),
               QStringLiteral(R"({"pd": 8})"));
    const QString otherPatient = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("هدى") } });
    const QString examB
        = db().insert(QStringLiteral("cl_perio_charts"),
                      { { QStringLiteral("patient_id"), otherPatient },
                        { QStringLiteral("kind"), QStringLiteral("initial") },
                        { QStringLiteral("examined_on"), QStringLiteral("2025-06-03") },
                        { QStringLiteral("teeth"),
                          QStringLiteral(R"({"26": {"pd": [5, null, null, null, null, null]}})") } });

    PerioScreen *a = openExam(examA);
    QWebEngineView *view = viewOf(a);
    EXPECT_EQ(siteValue(a, 16, "pd", 0), QStringLiteral("7"));
    EXPECT_TRUE(js(a, QStringLiteral("document.querySelector('%1').disabled").arg(siteSelector(18, "pd", 0)))
                    .toBool());
    // A print header for A, and a mark that tells whether the page is ever loaded again.
    js(a, QStringLiteral("setHead('<h1>سعاد الحلبي</h1>'); window.kept = 1; 1"));
    clickSite(a, 16, "pd", 3);
    stack->pop();
    settle();

    // The chart waits for the next exam, cleared before any page shows it.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            WarmComponents *pool = WarmComponents::of(stack);
            return pool && pool->isFree(PerioPage::kindName());
        },
        60000));
    WebComponent *warm = WarmComponents::of(stack)->component(PerioPage::kindName());
    ASSERT_TRUE(warm);
    EXPECT_EQ(engineOf(warm->view()), view);
    std::optional<QVariant> leftOver;
    view->page()->runJavaScript(QStringLiteral("document.querySelectorAll('input, button').length + "
                                               "document.getElementById('head').textContent.length"),
                                [&leftOver](const QVariant &value) { leftOver = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftOver.has_value(); }, 30000));
    EXPECT_EQ(leftOver->toInt(), 0);

    PerioScreen *b = openExam(examB);
    EXPECT_EQ(viewOf(b), view);
    EXPECT_EQ(js(b, QStringLiteral("window.kept")).toInt(), 1);
    EXPECT_EQ(siteValue(b, 26, "pd", 0), QStringLiteral("5"));
    for (int site = 0; site < 3; ++site)
        EXPECT_EQ(siteValue(b, 16, "pd", site), QString()) << site;
    EXPECT_FALSE(js(b, QStringLiteral("document.querySelector('%1').disabled").arg(siteSelector(18, "pd", 0)))
                     .toBool());
    EXPECT_EQ(js(b, QStringLiteral("document.getElementById('head').textContent")).toString(), QString());
    EXPECT_EQ(js(b, QStringLiteral("document.querySelectorAll('.perio').length")).toInt(), 1);

    // Typing there goes to B's exam; A's stays as it was.
    const QString storedA = s(stored(examA).value(QStringLiteral("teeth")));
    clickSite(b, 26, "pd", 1);
    type(b, QStringLiteral("4"));
    ASSERT_TRUE(QTest::qWaitFor([b] { return b->hasPendingSaves(); }, 30000));
    b->flushSaves();
    EXPECT_EQ(storedJson(examB, "teeth")
                  .value(QStringLiteral("26"))
                  .toMap()
                  .value(QStringLiteral("pd"))
                  .toList()
                  .value(1),
              4.0);
    EXPECT_EQ(s(stored(examA).value(QStringLiteral("teeth"))), storedA);
}
