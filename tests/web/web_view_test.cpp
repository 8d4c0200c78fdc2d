/*
 * Drives live web views against a local test service and checks what they leave behind: requests
 * in the service's journal, addresses in fakes.opener and print jobs in fakes.printing. A test
 * first sets how the service answers, then opens a page, waits for it to load, and acts on it by
 * mouse or by script. Page work is asynchronous, so results are polled with qWaitFor under a time
 * limit before they are compared. Something that must not happen gives no signal to wait for, so
 * those tests follow it with a permitted action and wait for that one.
 */
#include "engine_view.h"
#include "shell.h"
#include "web_fixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebEnginePage>

// Real web views on the reference service's pages: loading, failing, the navigation rule
// under real clicks, new windows, and cookies that end with the shell.

class WebViewTest : public WebTest
{
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        useRealViews();
    }

    // Gives null while the page has no body, so callers check the result or first make sure that
    // the page has loaded.
    static QWebEngineView *viewOf(WebPage *page)
    {
        return page->body() ? engineOf(page->body()->view()) : nullptr;
    }

    // The element's centre in the view, read from the page.
    static QPoint centreOf(QWebEngineView *view, const QString &id)
    {
        // runJavaScript returns at once and answers through the callback. The empty optional means
        // "no answer yet", which a default QPoint could not express because (0, 0) is a valid
        // position.
        std::optional<QPoint> point;
        view->page()->runJavaScript(
            QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                           "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                .arg(id),
            [&point](const QVariant &result) {
                const QVariantList xy = result.toList();
                // An unknown id makes the script throw, so the list is empty, the point stays
                // unset and the wait below fails after 10 seconds. Fractions are cut: left 20 and
                // width 45 give 42.5, so x becomes 42. The rectangle is relative to the visible
                // area, so the element must not be scrolled out of it.
                if (xy.size() == 2)
                    point = QPoint(int(xy.at(0).toDouble()), int(xy.at(1).toDouble()));
            });
        EXPECT_TRUE(QTest::qWaitFor([&point] { return point.has_value(); }, 10000)) << id.toStdString();
        return point.value_or(QPoint());
    }

    // A real mouse click on the element, through the widget that receives the view's input
    // (a click from script carries no user gesture).
    static void clickElement(QWebEngineView *view, const QString &id)
    {
        const QPoint at = centreOf(view, id);
        // The web engine draws and takes input in a child widget, set as the view's focus proxy.
        // It fills the view, so the same point serves both, and the view itself is the fallback
        // when there is no proxy.
        QWidget *input = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
    }

    // The link answer is set before the page opens, so that this opening already gets the links
    // page. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; callers still test the view for null.
    WebPage *openLinksPage()
    {
        answerLink(service().url() + QStringLiteral("/_test/links"));
        WebPage *page = openPage(QStringLiteral("expenses"));
        EXPECT_TRUE(loaded(page));
        EXPECT_FALSE(page->error());
        return page;
    }

    // The step parameter marks which navigation landed: an address ending in ?step=same gives
    // "same", and one without the parameter gives an empty string.
    static QString stepOf(QWebEngineView *view)
    {
        return QUrlQuery(view->url()).queryItemValue(QStringLiteral("step"));
    }
};

TEST_F(WebViewTest, LoadsTheLinkAndAMainFrameFailureShowsOfflineUntilRetry)
{
    Fault drop;
    drop.drop = true;
    service().fault(QStringLiteral("/clinic/"), drop);
    WebPage *page = openPage(QStringLiteral("expenses"));
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->error().has_value(); }, 30000));
    EXPECT_EQ(*page->error(), WebPage::offline);
    // The fault has to go before the retry, or the second load would be dropped too. Clearing the
    // journal makes the count at the end cover the retry alone.
    service().clearFaults();
    service().clearJournal();

    QAbstractButton *retry = visibleButton(page, QStringLiteral("أعد المحاولة"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(loaded(page));
    EXPECT_FALSE(page->error());
    QWebEngineView *view = viewOf(page);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->url().path().endsWith(QStringLiteral("/expenses")));
    // The title reaches the view separately from the end of the load, so it gets its own wait.
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->title() == QStringLiteral("المصاريف"); }, 10000));
    EXPECT_EQ(service().journal(QStringLiteral("web-link")).size(), 1);
}

TEST_F(WebViewTest, ClickedLinksStayOnTheSiteOrGoToTheSystem)
{
    WebPage *page = openLinksPage();
    QWebEngineView *view = viewOf(page);
    ASSERT_TRUE(view);
    const QUrl start = view->url();

    clickElement(view, QStringLiteral("same"));
    ASSERT_TRUE(QTest::qWaitFor([view] { return stepOf(view) == QStringLiteral("same"); }, 20000));
    ASSERT_TRUE(loaded(page));
    EXPECT_TRUE(fakes.opener->opened.isEmpty());

    const struct
    {
        const char *id;
        // The address expected at the opener. With the service on port 8765, "port" expects 8766:
        // same host, but another origin.
        QString handed;
    } external[] = {
        { "local",
          QStringLiteral("http://localhost:%1/_test/links?step=local").arg(QUrl(service().url()).port()) },
        { "port", QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(QUrl(service().url()).port() + 1) },
        { "mail", QStringLiteral("mailto:desk@clinic.test") },
    };
    for (const auto &c : external) {
        // The list grows across the cases, so each waits for it to exceed its size before the
        // click; an earlier case's address cannot end the wait.
        const qsizetype before = fakes.opener->opened.size();
        clickElement(view, QString::fromUtf8(c.id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.opener->opened.size() > before; }, 20000)) << c.id;
        EXPECT_EQ(fakes.opener->opened.last(), QUrl(c.handed));
        EXPECT_EQ(stepOf(view), QStringLiteral("same")) << "the view stays on its page";
    }

    // A script that moves the page elsewhere is stopped, and nothing goes to the system.
    const qsizetype handed = fakes.opener->opened.size();
    service().clearJournal();
    view->page()->runJavaScript(
        QStringLiteral("location.href = 'http://localhost:%1/_test/links?step=script'")
            .arg(QUrl(service().url()).port()));
    // Runs after the refused move and is allowed, so its arrival shows that the page had time to
    // act on both. The journal then tells whether the refused address was requested.
    view->page()->runJavaScript(QStringLiteral("location.href = '/_test/links?step=after'"));
    ASSERT_TRUE(QTest::qWaitFor([view] { return stepOf(view) == QStringLiteral("after"); }, 20000));
    EXPECT_EQ(fakes.opener->opened.size(), handed);
    for (const JournalEntry &entry : service().journal(QStringLiteral("/_test/links")))
        EXPECT_NE(entry.query.value(QStringLiteral("step")), QStringLiteral("script"));
    // The frame from "localhost" loaded inside the page and opened nothing.
    EXPECT_EQ(fakes.opener->opened.size(), handed);
    Q_UNUSED(start);
}

TEST_F(WebViewTest, NewWindowsOnTheSitePushAWindowAndOthersGoToTheSystem)
{
    WebPage *page = openLinksPage();
    QWebEngineView *view = viewOf(page);
    ASSERT_TRUE(view);
    const int depth = stack->depth();

    clickElement(view, QStringLiteral("winLocal"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fakes.opener->opened.isEmpty(); }, 20000));
    EXPECT_EQ(fakes.opener->opened.last().host(), QStringLiteral("localhost"));
    EXPECT_EQ(stack->depth(), depth);

    clickElement(view, QStringLiteral("winSame"));
    ASSERT_TRUE(QTest::qWaitFor([this, depth] { return stack->depth() == depth + 1; }, 20000));
    // The cast gives null for any other class, so the assertion also checks what kind of page was
    // pushed.
    auto *window = qobject_cast<WebWindow *>(stack->top());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("المصاريف"));
    EXPECT_EQ(QUrlQuery(window->url()).queryItemValue(QStringLiteral("step")), QStringLiteral("window"));
    EXPECT_EQ(window->url().host(), QStringLiteral("127.0.0.1"));
    // The one entry is from winLocal above; winSame added none.
    EXPECT_EQ(fakes.opener->opened.size(), 1);
    ASSERT_TRUE(
        QTest::qWaitFor([window] { return window->body()->view() && !window->body()->isLoading(); }, 20000));

    // A script's window to another origin opens nothing at all.
    view->page()->runJavaScript(QStringLiteral("window.open('http://localhost:%1/_test/links?step=popup')")
                                    .arg(QUrl(service().url()).port()));
    // This second call is the one that can be waited for. It takes the stack from depth + 1 to
    // depth + 2, leaving no room for a window from the first call.
    view->page()->runJavaScript(QStringLiteral("window.open('/_test/links?step=popup')"));
    ASSERT_TRUE(QTest::qWaitFor([this, depth] { return stack->depth() == depth + 2; }, 20000));
    EXPECT_EQ(fakes.opener->opened.size(), 1);
}

TEST_F(WebViewTest, CookiesEndWithTheShell)
{
    // Every opening of the page gets the links page, which leaves a cookie.
    answerLink(service().url() + QStringLiteral("/_test/links"));
    NavItem item;
    item.label = QStringLiteral("المصاريف");
    item.icon = QStringLiteral("payments");
    item.builder = [this](QWidget *parent) {
        return new WebPage(*desk, QStringLiteral("expenses"), QStringLiteral("المصاريف"), parent);
    };
    // The root view replaces the shell when the screen locks and at every sign-in.
    const auto openShell = [&]() {
        auto *shell = new DeskShell(*desk, { item });
        shell->resize(1100, 680);
        shell->show();
        shell->go(0);
        return shell;
    };
    QPointer<DeskShell> shell = openShell();
    auto *page = qobject_cast<WebPage *>(shell->stackOf(item.label)->widget(0));
    ASSERT_TRUE(page);
    ASSERT_TRUE(loaded(page));
    ASSERT_FALSE(page->error());
    // Within the shell the site's cookie goes back to it.
    const auto cookieOfNextLoad = [this](WebPage *shown) {
        // Empties the journal first so that the wait ends on a request made by this reload. The
        // "?" keeps "no request came" apart from the empty string of a request without a cookie.
        service().clearJournal();
        viewOf(shown)->reload();
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !service().journal(QStringLiteral("/_test/links")).isEmpty(); }, 20000));
        const QList<JournalEntry> asked = service().journal(QStringLiteral("/_test/links"));
        return asked.isEmpty() ? QStringLiteral("?") : asked.last().header(QStringLiteral("cookie"));
    };
    // The condition reloads the page on each poll, because the cookie may not yet be stored when
    // the first reload goes out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cookieOfNextLoad(page) == QStringLiteral("visit=1"); }, 20000));

    delete shell.data();
    // Deleting the shell may leave objects queued through deleteLater. Delivering those events now
    // ends them before the second shell is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    service().clearJournal();
    answerLink(service().url() + QStringLiteral("/_test/links"));
    shell = openShell();
    page = qobject_cast<WebPage *>(shell->stackOf(item.label)->widget(0));
    ASSERT_TRUE(page);
    ASSERT_TRUE(loaded(page));
    const QList<JournalEntry> fresh = service().journal(QStringLiteral("/_test/links"));
    ASSERT_FALSE(fresh.isEmpty());
    // The first request is the one that counts: it left before this shell had any answer that
    // could set a cookie, while later ones may rightly carry it.
    EXPECT_TRUE(fresh.first().header(QStringLiteral("cookie")).isEmpty());
    delete shell.data();
}

TEST_F(WebViewTest, TheSitesPrintAndTheWindowsPrintButtonReachThePrinter)
{
    WebPage *page = openLinksPage();
    QWebEngineView *view = viewOf(page);
    ASSERT_TRUE(view);
    // Counts the files that have content; a missing or empty file has size 0 and is left out.
    const auto printedFiles = [this] {
        int done = 0;
        for (const QString &file : fakes.printing->dialogPdfs)
            done += QFileInfo(file).size() > 0 ? 1 : 0;
        return done;
    };
    // The site's own print button (window.print()) prints the page through the print dialog.
    QSignalSpy pageDone(view, &QWebEngineView::printFinished);
    clickElement(view, QStringLiteral("print"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageDone.size() == 1; }, 30000));
    EXPECT_TRUE(pageDone.first().first().toBool());
    EXPECT_EQ(printedFiles(), 1);

    // A window's print button does the same for its page.
    clickElement(view, QStringLiteral("winSame"));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return qobject_cast<WebWindow *>(stack->top()) != nullptr; }, 20000));
    auto *window = qobject_cast<WebWindow *>(stack->top());
    ASSERT_TRUE(
        QTest::qWaitFor([window] { return window->body()->view() && !window->body()->isLoading(); }, 20000));
    // Watches the window's own view, since pageDone listens to the page beneath it. It is created
    // before the click so that the signal cannot be missed.
    QSignalSpy windowDone(engineOf(window->body()->view()), &QWebEngineView::printFinished);
    QTest::mouseClick(window->printButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowDone.size() == 1; }, 30000));
    EXPECT_EQ(printedFiles(), 2);
    EXPECT_EQ(fakes.printing->dialogJobs.size(), 2);
}
