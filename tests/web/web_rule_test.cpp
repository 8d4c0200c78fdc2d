#include "time_limit.h"
#include "wait_task.h"
#include "web/web_rule.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

namespace {

struct NavCase
{
    const char *target;
    WebNavigationKind kind;
    bool mainFrame;
    WebNavigation expected;
};

const char *origin = "http://127.0.0.1:8765/clinic/dr-x/expenses?link=abc";

} // namespace

TEST(WebRule, DecidesEveryNavigationByTheIssuedOrigin)
{
    using K = WebNavigationKind;
    using N = WebNavigation;
    const NavCase cases[] = {
        // rule 1: nothing to judge
        { "", K::Other, true, N::Allow },
        // rule 2
        { "about:blank", K::Other, true, N::Allow },
        // rule 3: the exact origin, whatever the path
        { "http://127.0.0.1:8765/clinic/dr-x/labs", K::Other, true, N::Allow },
        { "http://127.0.0.1:8765/other", K::LinkClick, true, N::Allow },
        { "http://127.0.0.1:8765/x", K::ScriptWindow, true, N::Allow },
        { "HTTP://127.0.0.1:8765/x", K::Other, true, N::Allow },
        // same host, other scheme or port, or another name for it: not the origin
        { "https://127.0.0.1:8765/x", K::LinkClick, true, N::External },
        { "http://127.0.0.1:8766/x", K::LinkClick, true, N::External },
        { "http://localhost:8765/x", K::LinkClick, true, N::External },
        { "http://127.0.0.1/x", K::Other, true, N::Drop },
        // rule 4: only what the user asked for, and only these schemes
        { "https://example.com/", K::LinkClick, true, N::External },
        { "https://example.com/", K::UserWindow, true, N::External },
        { "https://example.com/", K::ScriptWindow, true, N::Drop },
        { "https://example.com/", K::Other, true, N::Drop },
        { "mailto:desk@clinic.test", K::LinkClick, true, N::External },
        { "tel:+963933111222", K::LinkClick, true, N::External },
        { "tel:+963933111222", K::Other, true, N::Drop },
        { "file:///etc/passwd", K::LinkClick, true, N::Drop },
        { "javascript:alert(1)", K::LinkClick, true, N::Drop },
        { "ftp://example.com/x", K::UserWindow, true, N::Drop },
        { "data:text/html,hi", K::LinkClick, true, N::Drop },
        // frames are not judged: a frame never opens the browser
        { "http://localhost:8765/frame", K::Other, false, N::Allow },
        { "mailto:desk@clinic.test", K::LinkClick, false, N::Allow },
    };
    for (const NavCase &c : cases) {
        EXPECT_EQ(webNavigation(QUrl(QString::fromUtf8(c.target)), QUrl(QString::fromUtf8(origin)), c.kind,
                                c.mainFrame),
                  c.expected)
            << c.target << " kind " << int(c.kind);
    }
    // Without the view's own address there is nothing to compare with.
    EXPECT_EQ(
        webNavigation(QUrl(QStringLiteral("https://example.com")), QUrl(), WebNavigationKind::Other, true),
        WebNavigation::Allow);
}

TEST(WebRule, LoadsOnlySafeAnswers)
{
    const struct
    {
        const char *url;
        bool loads;
    } cases[] = {
        { "https://clinic.example/clinic/dr-x?link=1", true },
        { "http://127.0.0.1:8765/clinic/dr-x?link=1", true },
        { "http://localhost:8765/x", true },
        { "http://[::1]:8765/x", true },
        { "http://clinic.example/x", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://user:pw@clinic.example/", false },
        { "https:///nohost", false },
        { "", false },
        { "not a url", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(loadableWebUrl(QString::fromUtf8(c.url)).has_value(), c.loads) << c.url;
}

namespace {

QCoro::Task<int> answerAfter(int ms, int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    co_return value;
}

QCoro::Task<int> failAfter(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    throw std::runtime_error("refused");
}

QCoro::Task<int> waitForGate(bool *gate, int value)
{
    while (!*gate) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
    }
    co_return value;
}

} // namespace

TEST(WebRule, TimeLimitPassesAnswersAndFailuresAndDropsLateOnes)
{
    EXPECT_EQ(waitTask(withinLimit(answerAfter(0, 7), 60000)), 7);
    EXPECT_THROW(waitTask(withinLimit(failAfter(0), 60000)), std::runtime_error);

    // The gate stays shut until the limit has passed: the answer comes late and is dropped.
    bool gate = false;
    EXPECT_THROW(waitTask(withinLimit(waitForGate(&gate, 9), 20)), TimeLimitReached);
    gate = true;
    QTest::qWait(20); // the late task ends on its own; nothing waits for it
}
