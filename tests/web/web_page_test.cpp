/*
 * Checks how a web page asks the service for its link and what it shows for the answer. The tests
 * steer the service with faults, read its journal to see what was sent, and wait on the page's
 * state instead of on fixed delays. A page ends with either an address or an error, and a retry
 * starts the exchange again. Gates hold an answer back where its timing against the page's life
 * matters.
 */
#include "empty_state.h"
#include "text.h"
#include "web_fixture.h"

#include <QTemporaryDir>

// The page's exchange with the service, with the fake platform's web views (none): what it
// asks for and what it shows for each answer.

TEST_F(WebTest, PathForKeysAndAbsolutePaths)
{
    desk->workspace.insert(QStringLiteral("slug"), QStringLiteral("dr-x"));
    // A plain key is placed under the workspace's slug, an empty key gives the workspace's root
    // without a trailing slash, and a path that starts with a slash is passed on unchanged.
    const struct
    {
        const char *path;
        const char *site;
    } cases[] = {
        { "profile", "/clinic/dr-x/profile" },
        { "expenses", "/clinic/dr-x/expenses" },
        { "", "/clinic/dr-x" },
        { "/clinic-report/01abc", "/clinic-report/01abc" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebPage::pathFor(*desk, QString::fromUtf8(c.path)), QString::fromUtf8(c.site)) << c.path;
}

TEST_F(WebTest, AsksForTheWorkspacePathWithTheDeviceToken)
{
    // Linking and downloading in the fixture already talked to the service, so the journal is
    // emptied to leave just this page's request.
    service().clearJournal();
    WebPage *page = openPage(QStringLiteral("expenses"));
    EXPECT_TRUE(page->isLoading());
    ASSERT_TRUE(answered(page));
    const QList<JournalEntry> asked = service().journal(QStringLiteral("web-link"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().method, QStringLiteral("POST"));
    // The whole body is compared, so an extra field would fail the test as well as a wrong path.
    EXPECT_EQ(asked.first().json(),
              QJsonObject({ { QStringLiteral("path"),
                              QStringLiteral("/clinic/") + clinic.slug + QStringLiteral("/expenses") } }));
    EXPECT_EQ(asked.first().header(QStringLiteral("authorization")),
              QStringLiteral("Bearer ") + *desk->api->token);
    ASSERT_TRUE(page->address());
    // Just the start of the address is compared, because the value after "link=" is made by the
    // service.
    EXPECT_TRUE(page->address()->toString().startsWith(service().url() + QStringLiteral("/clinic/")
                                                       + clinic.slug + QStringLiteral("/expenses?link=")));
    EXPECT_FALSE(page->error());
}

TEST_F(WebTest, FailuresShowOfflineOrTheRefusalAndRetryStartsClean)
{
    // The late answer is held at a gate until the page has given up on it.
    const auto late = std::make_shared<FaultGate>();
    // The cases split into two kinds. A dropped connection, a 500 and a late answer count as
    // offline, while a 403 shows its own message or, for "{}", a text with the status. A 200 whose
    // address is a file or a foreign http site is refused as well.
    const struct
    {
        const char *name;
        Fault fault;
        QString error;
    } cases[] = {
        { "no connection",
          [] {
              Fault f;
              f.drop = true;
              return f;
          }(),
          WebPage::offline },
        { "403 with message",
          fault(403,
                QJsonDocument(QJsonObject { { QStringLiteral("message"),
                                              QStringLiteral("ليس لك الوصول إلى هذه الصفحة.") } })
                    .toJson(),
                1),
          QStringLiteral("ليس لك الوصول إلى هذه الصفحة.") },
        { "403 without message", fault(403, "{}", 1), QStringLiteral("حدث خطأ (403).") },
        { "500", fault(500, "{}", 1), WebPage::offline },
        { "late answer", Fault::held(late), WebPage::offline },
        { "file: answer",
          fault(200,
                QJsonDocument(QJsonObject { { QStringLiteral("url"), QStringLiteral("file:///etc/passwd") } })
                    .toJson(),
                1),
          QStringLiteral("أرسلت الخدمة رابطاً لا يُفتح داخل البرنامج.") },
        { "foreign http answer",
          fault(200,
                QJsonDocument(
                    QJsonObject { { QStringLiteral("url"), QStringLiteral("http://clinic.example/x") } })
                    .toJson(),
                1),
          QStringLiteral("أرسلت الخدمة رابطاً لا يُفتح داخل البرنامج.") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().fault(QStringLiteral("web-link"), c.fault);
        // An optional lets the short limit exist for the held case alone and end before the retry,
        // which then runs under the program's usual limit.
        std::optional<ScopedLimit> limit;
        if (c.fault.gate)
            limit.emplace(WebLimits::pageMs, 500); // the held answer cannot come before it
        WebPage *page = openPage(QStringLiteral("expenses"));
        ASSERT_TRUE(answered(page));
        if (c.fault.gate) {
            // The held request reaches the service before the journal is cleared, and its
            // answer, late now, goes out.
            ASSERT_TRUE(QTest::qWaitFor([&c] { return c.fault.gate->arrived(); }, 30000));
            // Opened after the page has already reported its error, so this answer must not change
            // what the page shows.
            c.fault.gate->open();
            limit.reset();
        }
        ASSERT_TRUE(page->error());
        EXPECT_EQ(*page->error(), c.error);
        EXPECT_FALSE(page->address());
        EXPECT_FALSE(page->isLoading());
        // The two kinds of failure use differently named empty states, and the checks below
        // require one to be present and the other absent.
        const bool offline = c.error == WebPage::offline;
        EXPECT_EQ(page->findChild<EmptyState *>(QStringLiteral("webOffline")) != nullptr, offline);
        EXPECT_EQ(page->findChild<EmptyState *>(QStringLiteral("webError")) != nullptr, !offline);

        // The retry asks again from a clean state and now gets its link.
        service().clearFaults();
        // Emptied so that the count of one at the end covers the retry alone and would show a
        // doubled request.
        service().clearJournal();
        QAbstractButton *retry = visibleButton(page, QStringLiteral("أعد المحاولة"));
        ASSERT_TRUE(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        // The click is handled before mouseClick returns, so the cleared error and the loading
        // state are seen here before the new answer arrives.
        EXPECT_FALSE(page->error());
        EXPECT_TRUE(page->isLoading());
        ASSERT_TRUE(answered(page));
        EXPECT_FALSE(page->error());
        EXPECT_TRUE(page->address());
        EXPECT_EQ(service().journal(QStringLiteral("web-link")).size(), 1);
        stack->pop();
    }
}

TEST_F(WebTest, OfflineHeadingNamesTheModule)
{
    // Without an api there is nothing to ask, so the page must have its error as soon as it is
    // opened; the check below doesn't wait.
    desk->api = nullptr; // not linked
    WebPage *page = openPage(QStringLiteral("expenses"), QStringLiteral("المصاريف"));
    ASSERT_EQ(page->error(), WebPage::offline);
    const QList<Text *> texts = page->findChildren<Text *>();
    QStringList shown;
    for (Text *text : texts)
        shown << text->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("«المصاريف» تحتاج اتصالاً بالإنترنت")));
    EXPECT_TRUE(shown.contains(QStringLiteral("باقي البرنامج يعمل كالمعتاد دون إنترنت.")));
}

TEST_F(WebTest, AnswerForAPageThatWentAwayIsDropped)
{
    const auto gate = std::make_shared<FaultGate>();
    service().fault(QStringLiteral("web-link"), Fault::held(gate));
    // The QPointer turns null when the page is destroyed, which lets the test check its end
    // without touching freed memory.
    QPointer<WebPage> page = openPage(QStringLiteral("expenses"));
    // Waiting for the request to arrive makes sure the page goes away in the middle of an
    // exchange, not before it.
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate->arrived(); }, 30000));
    stack->pop();
    // A deferred deletion normally waits for the event loop, so it is carried out here, before the
    // answer is let go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    // The answer goes out now, reaches the program and touches nothing.
    EXPECT_TRUE(requestInFlight(QStringLiteral("web-link")));
    gate->open();
    // The reply belongs to the api and outlives the page. Once it is no longer among the api's
    // children the answer has been dealt with, and a callback into the deleted page would have run
    // by then.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !requestInFlight(QStringLiteral("web-link")); }, 30000));
}

TEST_F(WebTest, ReportLinkOfAReportTheServiceDoesNotHoldIsRefused)
{
    // No fault is set here, so the seeded service itself turns down an id it has no report for.
    WebPage *page = openPage(QStringLiteral("/clinic-report/01jnotthere"), QStringLiteral("تقرير طبي"));
    ASSERT_TRUE(answered(page));
    EXPECT_EQ(page->error(), QStringLiteral("لم يصل هذا التقرير إلى الخدمة بعد."));
}

TEST_F(WebTest, WithoutTheWebModuleThePageSaysItCannotShow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The path lies in a new, empty folder, so nothing is there for the views to use.
    Platform::registerWebViews(std::make_unique<QtWebViews>(folder.filePath(QStringLiteral("halvora-web"))));
    WebPage *page = openPage(QStringLiteral("expenses"));
    ASSERT_TRUE(answered(page));
    // The exchange with the service succeeds as usual. The page has its address and no error, and
    // the missing view is told by the body instead.
    EXPECT_FALSE(page->error());
    EXPECT_TRUE(page->address());
    ASSERT_TRUE(page->body());
    EXPECT_FALSE(page->body()->view());
    // With no view there is no load to wait for, so the page must not stay in its loading state.
    EXPECT_FALSE(page->isLoading());
    auto *notice = page->body()->findChild<Text *>(QStringLiteral("webNoView"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisibleTo(page));
    EXPECT_EQ(notice->text(), WebBody::noViewText());
    auto *bar = page->body()->findChild<QWidget *>(QStringLiteral("webLoadingBar"));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisibleTo(page));
}
