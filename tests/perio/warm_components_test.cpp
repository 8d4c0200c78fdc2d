#include "clinic_screen_fixture.h"
#include "engine_view.h"
#include "nav_item.h"
#include "page_stack.h"
#include "qt_services.h"
#include "shell.h"
#include "web/web_component.h"
#include "web/web_warm.h"

#include <QJsonArray>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

// The shell's warm web components on real web views: lent to one page at a time, cleared
// between pages, and lent again only once the page has drawn itself cleared; made by the shell
// once it has been painted, for the kinds its desk wants.

namespace {

// A page that shows a text it is sent and clears it; before clearing it posts "late", as a
// page may post while it is being given back.
const char *const notePage = R"HTML(<!doctype html><html><body><p id="note"></p><script>
var note = document.getElementById('note');
halvora.on('show', function (text) { note.textContent = text; halvora.post('shown', text); });
halvora.on('clear', function () { halvora.post('late', note.textContent); note.textContent = ''; });
</script></body></html>)HTML";

// The same page without a way to clear itself.
const char *const stickyPage = R"HTML(<!doctype html><html><body><p id="note"></p><script>
var note = document.getElementById('note');
halvora.on('show', function (text) { note.textContent = text; halvora.post('shown', text); });
</script></body></html>)HTML";

struct Message
{
    QString name;
    QJsonArray values;
};

class WarmComponentsTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
    }

    void TearDown() override
    {
        WarmComponents::forgetKinds();
        ClinicScreenTest::TearDown();
    }

    // A kind whose new components load html, counting the loads.
    WarmComponents::Kind kindOf(const char *html)
    {
        return { QStringLiteral("لا عرض هنا."), [this, html](WebComponent *component) {
                    ++loads;
                    component->load(QString::fromUtf8(html));
                } };
    }

    // A page on the window's stack.
    QWidget *newPage()
    {
        auto *page = new QWidget;
        new QVBoxLayout(page);
        return open(page);
    }

    // Borrows a component of kind name for page, shows it and records what it receives.
    WebComponent *borrowInto(QWidget *page, const QString &name, const WarmComponents::Kind &kind,
                             QList<Message> &inbox)
    {
        WebComponent *component = WarmComponents::borrow(name, kind, page);
        page->layout()->addWidget(component);
        component->show();
        QObject::connect(component, &WebComponent::received, page,
                         [&inbox](const QString &n, const QJsonArray &values) {
                             inbox.append({ n, values });
                         });
        return component;
    }

    static bool has(const QList<Message> &inbox, const QString &name, const QJsonArray &values)
    {
        return std::any_of(inbox.cbegin(), inbox.cend(),
                           [&](const Message &m) { return m.name == name && m.values == values; });
    }

    // The text the page shows.
    static QString shownText(WebComponent *component)
    {
        std::optional<QVariant> result;
        engineOf(component->view())
            ->page()
            ->runJavaScript(QStringLiteral("note.textContent"),
                            [&result](const QVariant &value) { result = value; });
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 30000));
        return result.value_or(QVariant()).toString();
    }

    bool waitFree(QWidget *in, const QString &name)
    {
        return QTest::qWaitFor(
            [in, name] {
                WarmComponents *pool = WarmComponents::of(in);
                return pool && pool->isFree(name);
            },
            30000);
    }

    int loads = 0;
};

} // namespace

TEST_F(WarmComponentsTest, TheWarmComponentIsLentAgainOnlyOnceItsPageHasClearedItself)
{
    const WarmComponents::Kind kind = kindOf(notePage);
    const QString name = QStringLiteral("note");

    QList<Message> first;
    QWidget *pageA = newPage();
    QPointer<WebComponent> warm = borrowInto(pageA, name, kind, first);
    warm->send(QStringLiteral("show"), { QStringLiteral("سلمى") });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return has(first, QStringLiteral("shown"), { QStringLiteral("سلمى") }); }, 30000));
    EXPECT_EQ(loads, 1);
    WarmComponents *pool = WarmComponents::of(pageA);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->component(name), warm.data());
    EXPECT_FALSE(pool->isFree(name));

    // The page goes: its component stays, out of the page.
    WarmComponents::giveBack(warm);
    stack->pop();
    settle();
    ASSERT_TRUE(warm);
    EXPECT_FALSE(pageA->isAncestorOf(warm));

    // While it clears, the next page gets a component of its own, which goes with that page.
    QList<Message> meanwhile;
    QWidget *pageB = newPage();
    QPointer<WebComponent> own = borrowInto(pageB, name, kind, meanwhile);
    EXPECT_NE(own.data(), warm.data());
    EXPECT_EQ(loads, 2);
    WarmComponents::giveBack(own);
    stack->pop();
    settle();
    EXPECT_FALSE(own);

    // Once cleared, it shows nothing of the last page and is lent again without loading.
    ASSERT_TRUE(waitFree(stack, name));
    EXPECT_EQ(shownText(warm), QString());
    QList<Message> second;
    QWidget *pageC = newPage();
    EXPECT_EQ(borrowInto(pageC, name, kind, second), warm.data());
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(pageC->isAncestorOf(warm));
    warm->send(QStringLiteral("show"), { QStringLiteral("هدى") });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return has(second, QStringLiteral("shown"), { QStringLiteral("هدى") }); }, 30000));
    EXPECT_EQ(shownText(warm), QStringLiteral("هدى"));
    // What the page posted for the last page, up to its clearing, reached nobody since.
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(first.size() == 1 && !has(first, QStringLiteral("late"), { QStringLiteral("سلمى") }));
}

TEST_F(WarmComponentsTest, APageThatCannotClearItselfIsNotLentAgain)
{
    const WarmComponents::Kind kind = kindOf(stickyPage);
    const QString name = QStringLiteral("sticky");
    QList<Message> inbox;
    QWidget *page = newPage();
    QPointer<WebComponent> first = borrowInto(page, name, kind, inbox);
    first->send(QStringLiteral("show"), { QStringLiteral("سلمى") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox.isEmpty(); }, 30000));
    WarmComponents::giveBack(first);
    stack->pop();
    settle();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return !first;
        },
        30000));
    WarmComponents *pool = WarmComponents::of(stack);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->component(name), nullptr);
    // The next page loads a new one.
    QList<Message> next;
    WebComponent *fresh = borrowInto(newPage(), name, kind, next);
    EXPECT_EQ(loads, 2);
    fresh->send(QStringLiteral("show"), { QStringLiteral("هدى") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !next.isEmpty(); }, 30000));
    EXPECT_EQ(shownText(fresh), QStringLiteral("هدى"));
}

TEST_F(WarmComponentsTest, TheShellMakesTheKindsItsDeskWantsOnceItHasBeenPainted)
{
    WarmComponents::warmUp(QStringLiteral("note"), kindOf(notePage), [](Desk &) { return true; });
    WarmComponents::warmUp(QStringLiteral("sticky"), kindOf(stickyPage), [](Desk &) { return false; });
    NavItem item;
    item.label = QStringLiteral("المرضى");
    item.icon = QStringLiteral("folder-shared");
    item.builder = [](QWidget *parent) {
        auto *page = new QWidget(parent);
        new QVBoxLayout(page);
        return page;
    };
    auto *shell = new DeskShell(*desk, { item });
    window->layout()->addWidget(shell);
    // Nothing is made before the shell shows.
    EXPECT_EQ(WarmComponents::of(shell), nullptr);
    EXPECT_EQ(loads, 0);
    settle();
    ASSERT_TRUE(waitFree(shell, QStringLiteral("note")));
    WarmComponents *pool = WarmComponents::of(shell);
    EXPECT_EQ(pool->parentWidget(), shell);
    EXPECT_EQ(pool->component(QStringLiteral("sticky")), nullptr);
    EXPECT_EQ(loads, 1);
    // Out of the shell's area, and no key or click reaches it there.
    EXPECT_FALSE(shell->rect().intersects(pool->geometry()));
    EXPECT_FALSE(pool->isEnabled());
    EXPECT_TRUE(pool->component(QStringLiteral("note"))->isVisible());

    // A page of the shell gets the warm one, already loaded.
    QWidget *page = shell->stackOf(item.label)->top();
    QList<Message> inbox;
    WebComponent *lent = borrowInto(page, QStringLiteral("note"), kindOf(notePage), inbox);
    EXPECT_EQ(lent, pool->component(QStringLiteral("note")));
    EXPECT_EQ(loads, 1);
    lent->send(QStringLiteral("show"), { QStringLiteral("سلمى") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox.isEmpty(); }, 30000));
    EXPECT_TRUE(lent->isVisible());
    EXPECT_TRUE(lent->isEnabled());
}
