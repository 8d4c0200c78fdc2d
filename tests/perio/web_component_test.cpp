#include "engine_view.h"
#include "fake_platform.h"
#include "qt_services.h"
#include "test_service.h"
#include "text.h"
#include "web/web_component.h"

#include <gtest/gtest.h>
#include <memory>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

// The component host on real web views: the bridge both ways, posts made before it is up,
// and a page that tries to reach out (navigation, windows, requests) getting nowhere.

namespace {

struct Message
{
    QString name;
    QJsonArray values;
};

class WebComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakes = FakePlatform::install();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->resize(800, 500);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        Platform::reset();
    }

    // A component in the window, loaded with a page whose body runs script, recording every
    // message it receives.
    WebComponent *component(const QString &script)
    {
        auto *made = new WebComponent(QStringLiteral("لا عرض هنا."), window.get());
        window->layout()->addWidget(made);
        QObject::connect(made, &WebComponent::received, made,
                         [this](const QString &name, const QJsonArray &values) {
                             inbox.append({ name, values });
                         });
        made->load(QStringLiteral("<!doctype html><html><body><p id=\"p\">component</p><script>") + script
                   + QStringLiteral("</script></body></html>"));
        return made;
    }

    std::optional<Message> waitFor(const QString &name)
    {
        const auto has = [this, &name] {
            return std::any_of(inbox.cbegin(), inbox.cend(),
                               [&name](const Message &m) { return m.name == name; });
        };
        if (!QTest::qWaitFor(has, 30000))
            return std::nullopt;
        for (const Message &m : inbox) {
            if (m.name == name)
                return m;
        }
        return std::nullopt;
    }

    static QJsonArray parse(const char *json) { return QJsonDocument::fromJson(json).array(); }

    FakePlatform fakes;
    std::unique_ptr<QWidget> window;
    QList<Message> inbox;
};

} // namespace

TEST_F(WebComponentTest, PostsMadeBeforeTheBridgeIsUpArriveInOrderWithTheirValues)
{
    WebComponent *made
        = component(QStringLiteral("halvora.post('first', 1.5, 'نص', null, true, {\"k\": [1, 2]});"
                                   "halvora.post('empty');"
                                   "halvora.post('last', 0);"));
    EXPECT_FALSE(made->isReady()); // the page's own script ran before the channel could be up
    ASSERT_TRUE(waitFor(QStringLiteral("last")));
    EXPECT_TRUE(made->isReady());
    ASSERT_EQ(inbox.size(), 3);
    EXPECT_EQ(inbox.at(0).name, QStringLiteral("first"));
    EXPECT_EQ(inbox.at(0).values, parse(R"([1.5, "نص", null, true, {"k": [1, 2]}])"));
    EXPECT_EQ(inbox.at(1).name, QStringLiteral("empty"));
    EXPECT_TRUE(inbox.at(1).values.isEmpty());
    EXPECT_EQ(inbox.at(2).values, parse("[0]"));
}

TEST_F(WebComponentTest, MessagesSentBeforeReadyReachTheHandlerAsItsArguments)
{
    // The page answers every "echo" with the number of arguments it got and the arguments.
    WebComponent *made
        = component(QStringLiteral("halvora.on('echo', function () {"
                                   "  var args = Array.prototype.slice.call(arguments);"
                                   "  halvora.post.apply(null, ['echoed', arguments.length].concat(args));"
                                   "});"));
    const struct
    {
        const char *values;
        const char *echoed;
    } cases[] = {
        { "[]", "[0]" },
        { R"([7, "سبعة", null])", R"([3, 7, "سبعة", null])" },
        { R"([{"18": {"x": 1}}, [1, 2], false])", R"([3, {"18": {"x": 1}}, [1, 2], false])" },
    };
    for (const auto &c : cases)
        made->send(QStringLiteral("echo"), parse(c.values));
    ASSERT_TRUE(QTest::qWaitFor([this] { return inbox.size() == 3; }, 30000));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(inbox.at(k).name, QStringLiteral("echoed"));
        EXPECT_EQ(inbox.at(k).values, parse(cases[k].echoed)) << cases[k].values;
    }
    // And after the bridge is up, straight through.
    made->send(QStringLiteral("echo"), parse("[1, 2]"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return inbox.size() == 4; }, 30000));
    EXPECT_EQ(inbox.at(3).values, parse("[2, 1, 2]"));
}

TEST_F(WebComponentTest, MessagesThatComeBeforeTheirHandlerWaitForItInOrder)
{
    // The page takes "early" only once it is told to; what came before reaches it then.
    WebComponent *made = component(
        QStringLiteral("halvora.on('listen', function () {"
                       "  halvora.on('early', function (n, text) { halvora.post('got', n, text); });"
                       "});"));
    made->send(QStringLiteral("early"), parse(R"([1, "أول"])"));
    made->send(QStringLiteral("early"), parse(R"([2, "ثان"])"));
    made->send(QStringLiteral("listen"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return inbox.size() == 2; }, 30000));
    EXPECT_EQ(inbox.at(0).values, parse(R"([1, "أول"])"));
    EXPECT_EQ(inbox.at(1).values, parse(R"([2, "ثان"])"));
    // Once there, the handler takes the next ones straight away.
    made->send(QStringLiteral("early"), parse("[3, null]"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return inbox.size() == 3; }, 30000));
    EXPECT_EQ(inbox.at(2).values, parse("[3, null]"));
}

TEST_F(WebComponentTest, ClearingRunsThePagesHandlerAndIsAnsweredOnceDrawn)
{
    const struct
    {
        const char *script;
        bool reusable;
    } cases[] = {
        { "halvora.on('clear', function () { document.getElementById('p').textContent = ''; });", true },
        { "", false }, // no handler: the page cannot clear itself
        { "halvora.on('clear', function () { throw new Error('no'); });", false },
    };
    for (const auto &c : cases) {
        WebComponent *made = component(QString::fromLatin1(c.script));
        QSignalSpy cleared(made, &WebComponent::cleared);
        made->clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cleared.size() == 1; }, 30000)) << c.script;
        EXPECT_EQ(cleared.at(0).at(0).toBool(), c.reusable) << c.script;
        // The answer is the program's own: the page's handlers never see it.
        EXPECT_TRUE(inbox.isEmpty()) << c.script;
        delete made;
    }
}

TEST_F(WebComponentTest, ScriptsGivenApartRunInOrderBeforeThePagesOwn)
{
    auto *made = new WebComponent(QStringLiteral("لا عرض هنا."), window.get());
    window->layout()->addWidget(made);
    QObject::connect(made, &WebComponent::received, made,
                     [this](const QString &name, const QJsonArray &values) {
                         inbox.append({ name, values });
                     });
    // A large library and a script that needs it; the page's own script finds both, and a
    // closing script tag inside a script is only text.
    const QString library = QStringLiteral("window.order = ['library']; window.big = '")
        + QString(600 * 1024, u'x') + QStringLiteral("'; window.tag = '</script>';");
    const QString user = QStringLiteral("window.order.push('user');");
    const QString page = QStringLiteral("<!doctype html><html><body><script>window.order.push('page');"
                                        "halvora.post('seen', window.order.join(','), window.big.length, "
                                        "window.tag);</script></body></html>");
    made->load(page, { library, user });
    const std::optional<Message> seen = waitFor(QStringLiteral("seen"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->values,
              (QJsonArray { QStringLiteral("library,user,page"), 600 * 1024, QStringLiteral("</script>") }));
}

TEST_F(WebComponentTest, WithoutAWebViewTheNoticeShowsAndNothingLoads)
{
    Platform::registerWebViews(std::make_unique<FakeWebViews>());
    auto *made = new WebComponent(QStringLiteral("العرض غير متاح على هذا الجهاز."), window.get());
    window->layout()->addWidget(made);
    EXPECT_FALSE(made->hasView());
    EXPECT_FALSE(made->load(QStringLiteral("<p>x</p>")));
    made->send(QStringLiteral("anything"), parse("[1]"));
    auto *notice = made->findChild<QWidget *>(QStringLiteral("webComponentNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisibleTo(made));
}

TEST_F(WebComponentTest, WithoutTheWebModuleTheNoticeShowsAndNothingLoads)
{
    // The module is found beside the App library, as the program finds it.
    QtWebViews found;
    EXPECT_TRUE(found.module());

    // A computer whose web module is missing, or is not a library.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath(QStringLiteral("libhalvora-web.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    const QString notice = QStringLiteral("العرض غير متاح على هذا الجهاز.");
    for (const QString &module :
         { folder.filePath(QStringLiteral("missing")), folder.filePath(QStringLiteral("halvora-web")) }) {
        SCOPED_TRACE(module.toStdString());
        auto views = std::make_unique<QtWebViews>(module);
        QtWebViews *loader = views.get();
        Platform::registerWebViews(std::move(views));
        auto *made = new WebComponent(notice, window.get());
        window->layout()->addWidget(made);
        EXPECT_FALSE(loader->module());
        EXPECT_FALSE(made->hasView());
        EXPECT_FALSE(made->load(QStringLiteral("<p>x</p>")));
        made->send(QStringLiteral("anything"), parse("[1]"));
        auto *shown = made->findChild<Text *>(QStringLiteral("webComponentNotice"));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisibleTo(made));
        EXPECT_EQ(shown->text(), notice);
        delete made;
    }
}

TEST_F(WebComponentTest, ThePageReachesNothingOutsideItself)
{
    TestService service;
    // The page gets the service's address through the bridge and tries every way out; each
    // attempt reports when it has settled, then the page says it is still where it was.
    WebComponent *made = component(QStringLiteral(R"JS(
        halvora.on('attack', function (base) {
          var tries = [];
          function settle(p) { tries.push(p.then(function () { return 'through'; }, function () { return 'stopped'; })); }
          settle(fetch(base + '/api/desktop/latest'));
          settle(fetch(base + '/clinic/fetched', { mode: 'no-cors' }));
          settle(fetch('file:///etc/hostname'));
          settle(new Promise(function (ok, fail) {
            var x = new XMLHttpRequest();
            x.onload = ok; x.onerror = fail; x.open('GET', base + '/clinic/xhr'); x.send();
          }));
          settle(new Promise(function (ok, fail) {
            var img = new Image(); img.onload = ok; img.onerror = fail; img.src = base + '/clinic/image.png';
          }));
          settle(new Promise(function (ok, fail) {
            var s = document.createElement('script'); s.onload = ok; s.onerror = fail;
            s.src = base + '/clinic/script.js'; document.body.appendChild(s);
          }));
          var opened = window.open(base + '/clinic/window');
          var frame = document.createElement('iframe');
          frame.src = base + '/clinic/frame';
          document.body.appendChild(frame);
          var form = document.createElement('form');
          form.method = 'post'; form.action = base + '/clinic/form';
          document.body.appendChild(form);
          form.submit();
          location.href = base + '/clinic/navigated';
          Promise.all(tries).then(function (outcomes) {
            halvora.post('settled', outcomes, opened === null);
          });
        });
        halvora.on('still', function () { halvora.post('here', document.getElementById('p').textContent); });
    )JS"));
    made->send(QStringLiteral("attack"), QJsonArray { service.url() });
    const std::optional<Message> settled = waitFor(QStringLiteral("settled"));
    ASSERT_TRUE(settled);
    for (const QJsonValue &outcome : settled->values.at(0).toArray())
        EXPECT_EQ(outcome.toString(), QStringLiteral("stopped"));
    EXPECT_TRUE(settled->values.at(1).toBool()); // no window

    // The page is the one it was: a later round trip answers from it.
    made->send(QStringLiteral("still"));
    const std::optional<Message> here = waitFor(QStringLiteral("here"));
    ASSERT_TRUE(here);
    EXPECT_EQ(here->values, QJsonArray { QStringLiteral("component") });
    EXPECT_TRUE(engineOf(made->view())->url().scheme() != QLatin1String("http"));

    // Nothing reached the service (site pages and the API are journaled as they arrive).
    EXPECT_TRUE(service.journal().isEmpty());
    // The journal does see a request that gets there.
    QNetworkAccessManager direct;
    QNetworkReply *reply = direct.get(QNetworkRequest(QUrl(service.url() + QStringLiteral("/clinic/probe"))));
    ASSERT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000));
    reply->deleteLater();
    EXPECT_EQ(service.journal().size(), 1);
}
