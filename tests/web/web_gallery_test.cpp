/*
 * Opens web pages through the demo clinic's real shell and web views and takes a picture of each
 * outcome. A test first sets the fault it needs on the service, then opens the settings page,
 * which asks for its link at once, and waits for an address or an error before the picture. The
 * report test goes one step further and pushes a web window onto the same page stack.
 */
#include "api.h"
#include "demo_clinic_fixture.h"
#include "qt_services.h"
#include "wait_task.h"
#include "web/web_body.h"
#include "web/web_page.h"
#include "web/web_window.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineView>

// Pictures of the clinic's web pages on the demo clinic: loaded, offline and refused, and a
// medical report in a web window.
class WebGallery : public DemoClinicTest
{
protected:
    void SetUp() override
    {
        DemoClinicTest::SetUp();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
    }

    // Returns once the page has failed or finished loading, so the offline and refused tests can
    // share it; their faults must be set before the call. It returns a value, so it can't use
    // ASSERT and guards against null instead; callers assert the result.
    WebPage *openProfile()
    {
        openDemo();
        PageStack *stack = openEntry(QStringLiteral("إعدادات العيادة"));
        EXPECT_TRUE(stack);
        auto *page = stack ? qobject_cast<WebPage *>(stack->widget(0)) : nullptr;
        EXPECT_TRUE(page);
        EXPECT_TRUE(QTest::qWaitFor(
            [page] { return page && (page->error() || (page->address() && !page->isLoading())); }, 30000));
        return page;
    }

    // Waits until the body's view shows the page with this title.
    static bool shows(WebBody *body, const QString &title)
    {
        // The title shows which document the view holds, which the end of loading alone does not.
        return QTest::qWaitFor(
            [body, title] { return body && body->view() && body->view()->title() == title; }, 30000);
    }
};

TEST_F(WebGallery, ProfileLoaded)
{
    WebPage *page = openProfile();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->error());
    picture(QStringLiteral("web-profile-loaded"));
}

TEST_F(WebGallery, ProfileOffline)
{
    Fault drop;
    drop.drop = true;
    // Set before the page opens, because opening it sends the request that has to be dropped.
    service().fault(QStringLiteral("web-link"), drop);
    WebPage *page = openProfile();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->error(), WebPage::offline);
    picture(QStringLiteral("web-profile-offline"));
}

TEST_F(WebGallery, ProfileRefused)
{
    // The message in the 403 body is expected word for word as the page's error.
    service().fault(QStringLiteral("web-link"),
                    fault(403,
                          QJsonDocument(QJsonObject { { QStringLiteral("message"),
                                                        QStringLiteral("هذه الصفحة لمالك الحساب فقط.") } })
                              .toJson()));
    WebPage *page = openProfile();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->error(), QStringLiteral("هذه الصفحة لمالك الحساب فقط."));
    picture(QStringLiteral("web-profile-refused"));
}

TEST_F(WebGallery, ReportWindow)
{
    // The report's window opens over the clinic's settings page, once that has loaded.
    WebPage *page = openProfile();
    ASSERT_TRUE(page);
    ASSERT_TRUE(shows(page->body(), QStringLiteral("إعدادات العيادة")));
    // Which report is shown doesn't matter, so the first one found in the local store is taken;
    // its id must also be known to the service for the link.
    const std::optional<Row> report
        = desk->db().one(QStringLiteral("SELECT id FROM cl_medical_reports LIMIT 1"));
    ASSERT_TRUE(report);
    const QVariantMap answer = waitTask(desk->api->post(
        QStringLiteral("web-link"),
        { { QStringLiteral("path"),
            QStringLiteral("/clinic-report/") + report->value(QStringLiteral("id")).toString() } }));
    PageStack *stack = PageStack::of(page);
    ASSERT_TRUE(stack);
    auto *window = new WebWindow(answer.value(QStringLiteral("url")).toString(), QStringLiteral("تقرير طبي"));
    stack->push(window);
    ASSERT_TRUE(shows(window->body(), QStringLiteral("تقرير طبي")));
    // A title can be set while the document is still loading, so the picture waits for the end of
    // loading as well.
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->body()->isLoading(); }, 30000));
    picture(QStringLiteral("web-report-window"));
}
