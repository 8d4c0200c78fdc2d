#include "clock.h"
#include "page_stack.h"
#include "pending_work.h"
#include "shell.h"
#include "shell_banner.h"
#include "shell_fixture.h"
#include "shell_notices.h"
#include "shell_sidebar.h"
#include "shell_status.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

QVariantMap member(qint64 id, const QString &name, const QString &role)
{
    return { { QStringLiteral("id"), id },
             { QStringLiteral("name"), name },
             { QStringLiteral("email"), QStringLiteral("m%1@clinic.test").arg(id) },
             { QStringLiteral("role"), role },
             { QStringLiteral("is_active"), true } };
}

QStringList labels(const QList<NavItem> &items)
{
    QStringList list;
    for (const NavItem &item : items)
        list << item.label;
    return list;
}

// A page that holds work: counts the requests to write it, and refuses them while told to.
class WorkPage : public QLabel, public PendingWork
{
public:
    WorkPage()
        : QLabel(QStringLiteral("عمل"))
    { }

    bool writePending() override
    {
        ++asked;
        return !refuse;
    }

    int asked = 0;
    bool refuse = false;
};

} // namespace

class ShellTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        signIn(QStringLiteral("owner"));
    }

    // A member of the given role signed in (without the service: the shell reads only the desk).
    void signIn(const QString &role, const QString &name = QStringLiteral("د. سامر"))
    {
        desk->workspace = { { QStringLiteral("name"), QStringLiteral("عيادة النور") } };
        desk->members = { member(1, name, role) };
        desk->user = member(1, name, role);
        desk->stage = Stage::ready;
    }

    void setRole(const QString &role)
    {
        desk->members = { member(1, QStringLiteral("د. سامر"), role) };
        desk->notify();
    }

    // Today, appointments, patients, reports (managers), staff (owner), settings; F1-F4 on
    // the first four.
    static QList<NavItem> table()
    {
        return {
            item(QStringLiteral("اليوم"), Qt::Key_F1),
            item(QStringLiteral("المواعيد"), Qt::Key_F2),
            item(QStringLiteral("المرضى"), Qt::Key_F3),
            item(QStringLiteral("التقارير"), Qt::Key_F4, false, true, QStringLiteral("المزيد")),
            item(QStringLiteral("الفريق"), std::nullopt, true, false, QStringLiteral("المزيد")),
            item(QStringLiteral("الإعدادات"), std::nullopt, false, false, QStringLiteral("المزيد")),
        };
    }

    DeskShell *show(const QList<NavItem> &items = table())
    {
        auto *shell = new DeskShell(*desk, items);
        shell->resize(1360, 860);
        shell->show();
        QApplication::setActiveWindow(shell);
        EXPECT_TRUE(QTest::qWaitForWindowActive(shell));
        return shell;
    }
};

TEST_F(ShellTest, EachRoleSeesOnlyItsEntries)
{
    struct Case
    {
        QString role;
        QStringList visible;
    };
    const QList<Case> cases = {
        { QStringLiteral("owner"),
          { QStringLiteral("اليوم"), QStringLiteral("المواعيد"), QStringLiteral("المرضى"),
            QStringLiteral("التقارير"), QStringLiteral("الفريق"), QStringLiteral("الإعدادات") } },
        { QStringLiteral("manager"),
          { QStringLiteral("اليوم"), QStringLiteral("المواعيد"), QStringLiteral("المرضى"),
            QStringLiteral("التقارير"), QStringLiteral("الإعدادات") } },
        { QStringLiteral("reception"),
          { QStringLiteral("اليوم"), QStringLiteral("المواعيد"), QStringLiteral("المرضى"),
            QStringLiteral("الإعدادات") } },
    };
    for (const Case &c : cases) {
        signIn(c.role);
        DeskShell shell(*desk, table());
        EXPECT_EQ(labels(shell.visibleItems()), c.visible) << c.role.toStdString();
        QStringList tiles;
        for (const NavTile *tile : shell.sideBar()->tiles())
            tiles << tile->label();
        EXPECT_EQ(tiles, c.visible) << c.role.toStdString();
    }
    // A signed-in member missing from the list is reception.
    desk->members = {};
    DeskShell shell(*desk, table());
    EXPECT_EQ(shell.visibleItems().size(), 4);
}

TEST_F(ShellTest, FirstPageIsBuiltAndNothingElse)
{
    DeskShell *shell = show();
    EXPECT_EQ(shell->currentIndex(), 0);
    EXPECT_EQ(shell->visited(), (QSet<QString> { QStringLiteral("اليوم") }));
    EXPECT_TRUE(shell->findChild<QLabel *>(QStringLiteral("page:اليوم")));
    EXPECT_FALSE(shell->findChild<QLabel *>(QStringLiteral("page:المواعيد")));
    EXPECT_TRUE(shell->sideBar()->tiles().at(0)->selected());
    EXPECT_EQ(shell->sideBar()->tiles().at(0)->shortcutShown(), QStringLiteral("F1"));
    EXPECT_EQ(shell->sideBar()->tiles().at(1)->shortcutShown(), QString());
}

TEST_F(ShellTest, FunctionKeysAloneSelectVisibleEntries)
{
    signIn(QStringLiteral("reception"));
    DeskShell *shell = show();
    QTest::keyClick(shell, Qt::Key_F2);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("المواعيد"));
    QTest::keyClick(shell, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("المواعيد"));
    QTest::keyClick(shell, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("المواعيد"));
    // F4 belongs to the managers' entry, which reception does not see.
    QTest::keyClick(shell, Qt::Key_F4);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("المواعيد"));
    EXPECT_FALSE(shell->stackOf(QStringLiteral("التقارير")));
    QTest::keyClick(shell, Qt::Key_F1);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("اليوم"));

    // The owner reaches it with the same key.
    setRole(QStringLiteral("owner"));
    QTest::keyClick(shell, Qt::Key_F4);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("التقارير"));
}

TEST_F(ShellTest, StacksSurviveSwitchingAndReselecting)
{
    DeskShell *shell = show();
    PageStack *today = shell->stackOf(QStringLiteral("اليوم"));
    ASSERT_TRUE(today);
    auto *opened = new QLabel(QStringLiteral("ملف المريض"));
    today->push(opened);

    // A tap on the tile of the second entry.
    QTest::mouseClick(shell->sideBar()->tiles().at(1), Qt::LeftButton);
    EXPECT_EQ(shell->currentIndex(), 1);
    EXPECT_TRUE(shell->stackOf(QStringLiteral("المواعيد")));
    shell->go(0);
    EXPECT_EQ(shell->stackOf(QStringLiteral("اليوم")), today);
    EXPECT_EQ(today->top(), opened);
    // Selecting the shown entry again keeps its stack where it was.
    shell->go(0);
    QTest::mouseClick(shell->sideBar()->tiles().at(0), Qt::LeftButton);
    EXPECT_EQ(today->depth(), 2);
    EXPECT_EQ(today->top(), opened);
}

TEST_F(ShellTest, SectionHeadingsOncePerRun)
{
    const QList<NavItem> items = {
        item(QStringLiteral("أ")),
        item(QStringLiteral("ب"), std::nullopt, false, false, QStringLiteral("المزيد")),
        item(QStringLiteral("ج"), std::nullopt, false, false, QStringLiteral("المزيد")),
        item(QStringLiteral("د")),
        item(QStringLiteral("هـ"), std::nullopt, false, false, QStringLiteral("أخرى")),
    };
    DeskShell shell(*desk, items);
    EXPECT_EQ(shell.sideBar()->headings(),
              (QStringList { QStringLiteral("المزيد"), QStringLiteral("أخرى") }));

    // A section on the very first item gets its heading too.
    DeskShell first(*desk, { item(QStringLiteral("أ"), std::nullopt, false, false, QStringLiteral("قسم")) });
    EXPECT_EQ(first.sideBar()->headings(), QStringList { QStringLiteral("قسم") });
}

TEST_F(ShellTest, RoleChangeKeepsPagesUnderTheirEntries)
{
    DeskShell *shell = show();
    // The owner opens the settings (after the owner-only entry) and pushes a page there, then
    // opens the managers' reports.
    shell->go(5);
    PageStack *settings = shell->stackOf(QStringLiteral("الإعدادات"));
    ASSERT_TRUE(settings);
    auto *deeper = new QLabel(QStringLiteral("سجل المزامنة"));
    settings->push(deeper);
    shell->go(3);
    ASSERT_TRUE(shell->stackOf(QStringLiteral("التقارير")));

    // A pull makes the member a manager: the owner-only entry goes, the rest keep their pages.
    setRole(QStringLiteral("manager"));
    EXPECT_EQ(shell->currentKey(), QStringLiteral("التقارير"));
    EXPECT_EQ(shell->currentIndex(), 3);
    shell->go(4);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("الإعدادات"));
    EXPECT_EQ(shell->stackOf(QStringLiteral("الإعدادات")), settings);
    EXPECT_EQ(settings->top(), deeper);
    shell->go(3);

    // Then reception: the selected managers-only page vanishes with its stack, the first
    // visible entry is selected, and F4 no longer reaches it.
    QPointer<PageStack> reports = shell->stackOf(QStringLiteral("التقارير"));
    setRole(QStringLiteral("reception"));
    EXPECT_EQ(shell->currentIndex(), 0);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("اليوم"));
    EXPECT_FALSE(shell->stackOf(QStringLiteral("التقارير")));
    EXPECT_FALSE(shell->visited().contains(QStringLiteral("التقارير")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reports.isNull());
    QTest::keyClick(shell, Qt::Key_F4);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("اليوم"));
    EXPECT_EQ(shell->stackOf(QStringLiteral("الإعدادات")), settings);
    EXPECT_TRUE(shell->sideBar()->tiles().at(0)->selected());

    // Promoted again, the entry comes back with a fresh page.
    setRole(QStringLiteral("owner"));
    shell->go(3);
    ASSERT_TRUE(shell->stackOf(QStringLiteral("التقارير")));
    EXPECT_EQ(shell->stackOf(QStringLiteral("التقارير"))->depth(), 1);
}

TEST_F(ShellTest, PagesWriteTheirWorkBeforeTheyAreLeft)
{
    DeskShell *shell = show();
    PageStack *today = shell->stackOf(QStringLiteral("اليوم"));
    auto *below = new WorkPage;
    today->push(below);
    QPointer<WorkPage> top = new WorkPage;
    today->push(top);

    // A refusal keeps the page on its stack and the entry shown.
    top->refuse = true;
    EXPECT_FALSE(today->pop());
    EXPECT_EQ(today->top(), top.data());
    EXPECT_EQ(top->asked, 1);
    QTest::mouseClick(shell->sideBar()->tiles().at(1), Qt::LeftButton);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("اليوم"));
    EXPECT_TRUE(shell->sideBar()->tiles().at(0)->selected());
    // Every page of the stack is asked, the ones under a refusal too.
    EXPECT_EQ(top->asked, 2);
    EXPECT_EQ(below->asked, 1);

    top->refuse = false;
    QTest::keyClick(shell, Qt::Key_F2);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("المواعيد"));
    EXPECT_EQ(top->asked, 3);
    shell->go(0);
    EXPECT_EQ(top->asked, 3); // leaving a stack without work asks nothing
    EXPECT_TRUE(today->pop());
    EXPECT_EQ(top->asked, 4);
    EXPECT_EQ(below->asked, 2);

    // An entry that is no longer visible writes its pages' work before they go.
    shell->go(3);
    EXPECT_EQ(below->asked, 3);
    auto *report = new WorkPage;
    report->refuse = true;
    shell->stackOf(QStringLiteral("التقارير"))->push(report);
    setRole(QStringLiteral("reception"));
    EXPECT_EQ(report->asked, 1);
    EXPECT_FALSE(shell->stackOf(QStringLiteral("التقارير")));

    // The root view's question reaches every built page.
    EXPECT_TRUE(shell->writePending());
    EXPECT_EQ(below->asked, 4);
    below->refuse = true;
    EXPECT_FALSE(shell->writePending());
}

TEST_F(ShellTest, NewItemsFromTheRootViewKeepVisitedPages)
{
    // The account gains a module: an entry appears before the selected one.
    QList<NavItem> items = table();
    DeskShell *shell = show(items);
    shell->go(2);
    PageStack *patients = shell->stackOf(QStringLiteral("المرضى"));
    items.insert(1, item(QStringLiteral("المختبر")));
    shell->setItems(items);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("المرضى"));
    EXPECT_EQ(shell->currentIndex(), 3);
    EXPECT_EQ(shell->stackOf(QStringLiteral("المرضى")), patients);
    EXPECT_TRUE(shell->sideBar()->tiles().at(3)->selected());
}

TEST_F(ShellTest, AnEntryWithAnIdKeepsItsPageWhenItsLabelChanges)
{
    // Entries are keyed by their id: a new wording of the label (a new version of the
    // edition's list) keeps the selection and the page stack that was built.
    QList<NavItem> items = table();
    items[2].id = QStringLiteral("patients");
    DeskShell *shell = show(items);
    shell->go(2);
    PageStack *patients = shell->stackOf(QStringLiteral("patients"));
    ASSERT_TRUE(patients);
    items[2].label = QStringLiteral("ملفات المرضى");
    shell->setItems(items);
    EXPECT_EQ(shell->currentKey(), QStringLiteral("patients"));
    EXPECT_EQ(shell->currentIndex(), 2);
    EXPECT_EQ(shell->stackOf(QStringLiteral("patients")), patients);
    EXPECT_EQ(shell->sideBar()->tiles().at(2)->label(), QStringLiteral("ملفات المرضى"));
}

TEST_F(ShellTest, AnEntryWhoseKeyChangesIsRedrawnAndKeepsItsPage)
{
    // Only the shortcut of a visible entry changes: its tile shows the new key and the key
    // selects it, while the page stack that was built stays.
    QList<NavItem> items = table();
    items[2].id = QStringLiteral("patients");
    DeskShell *shell = show(items);
    shell->go(2);
    PageStack *patients = shell->stackOf(QStringLiteral("patients"));
    ASSERT_TRUE(patients);
    ASSERT_EQ(shell->sideBar()->tiles().at(2)->shortcutShown(), QStringLiteral("F3"));
    items[2].shortcut = Qt::Key_F6;
    shell->setItems(items);
    EXPECT_EQ(shell->sideBar()->tiles().at(2)->shortcutShown(), QStringLiteral("F6"));
    EXPECT_EQ(shell->stackOf(QStringLiteral("patients")), patients);
    shell->go(0);
    QTest::keyClick(shell, Qt::Key_F6);
    EXPECT_EQ(shell->currentIndex(), 2);
}

TEST_F(ShellTest, BuiltPagesKeepWhatTheirBuilderHeld)
{
    // The edition's builders hold the repository its pages use; a new list from the root
    // view must not release it under a page that was built.
    auto repository = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = repository;
    QList<NavItem> items = table();
    items[0].builder
        = [repository](QWidget *parent) { return new QLabel(QString::number(*repository), parent); };
    repository.reset();
    DeskShell *shell = show(items);
    items.clear();
    shell->setItems(table());
    EXPECT_FALSE(watch.expired());
    // Once the entry is gone, its page and what it held go too.
    QList<NavItem> without = table();
    without.removeFirst();
    shell->setItems(without);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.expired());
}

TEST_F(ShellTest, SyncCardShowsEachState)
{
    ShellSyncCard card(*desk);
    struct Case
    {
        SyncState state;
        QString title;
        QColor dot;
    };
    const QList<Case> cases = {
        { SyncState::idle, QStringLiteral("متزامن"), QColor(0x0f, 0x9d, 0x7a) },
        { SyncState::syncing, QStringLiteral("جارٍ المزامنة…"), QColor(0x1e, 0x54, 0xe6) },
        { SyncState::offline, QStringLiteral("يعمل بدون إنترنت"), QColor(0xd9, 0xa4, 0x00) },
        { SyncState::error, QStringLiteral("تعذّرت المزامنة"), QColor(0xe0, 0x3e, 0x3e) },
    };
    const QDateTime at = QDateTime(QDate(2025, 3, 14), QTime(9, 5));
    for (const Case &c : cases) {
        desk->syncState = c.state;
        desk->pending = 0;
        desk->lastSync.reset();
        desk->syncMessage.reset();
        desk->notify();
        EXPECT_EQ(card.title(), c.title);
        EXPECT_EQ(card.dotColor(), c.dot);
        EXPECT_EQ(card.detail(), QStringLiteral("لم تتم مزامنة بعد"));
        EXPECT_EQ(card.toolTip(), QStringLiteral("اضغط للمزامنة الآن"));

        desk->lastSync = at;
        desk->notify();
        EXPECT_EQ(card.detail(), QStringLiteral("آخر مزامنة \u206809:05\u2069"));

        desk->pending = 2;
        desk->syncMessage = QStringLiteral("تعذّر الاتصال بالخادم.");
        desk->notify();
        EXPECT_EQ(card.detail(), QStringLiteral("2 تغيير بانتظار الإرسال"));
        EXPECT_EQ(card.toolTip(), QStringLiteral("تعذّر الاتصال بالخادم."));
    }
}

TEST_F(ShellTest, BadgeAndAvatarTakeWholeCharacters)
{
    struct Case
    {
        QString workspace;
        QString badge;
    };
    const QList<Case> cases = {
        { QStringLiteral("عيادة النور"), QStringLiteral("ع") },
        { QStringLiteral("عِيادة"), QStringLiteral("عِ") },
        { QStringLiteral("🦷 عيادة الأسنان"), QStringLiteral("🦷") },
        { QStringLiteral("👩‍⚕️ د. ريم"), QStringLiteral("👩‍⚕️") },
        { QString(), QStringLiteral("C") },
    };
    for (const Case &c : cases) {
        desk->workspace = { { QStringLiteral("name"), c.workspace } };
        ShellSideBar bar(*desk);
        EXPECT_EQ(bar.badgeText(), c.badge) << c.workspace.toStdString();
    }
    EXPECT_EQ(productLabel(QStringLiteral("هالفورا للعيادات")), QStringLiteral("العيادات"));

    ShellUserRow row(*desk);
    EXPECT_EQ(row.avatarText(), QStringLiteral("د"));
    desk->user = member(1, QString(), QStringLiteral("owner"));
    desk->members = { member(1, QString(), QStringLiteral("owner")) };
    desk->notify();
    EXPECT_EQ(row.avatarText(), QStringLiteral("؟"));
}

TEST_F(ShellTest, PadlockLocksTheDesk)
{
    DeskShell *shell = show();
    auto *lock = shell->findChild<QToolButton *>(QStringLiteral("lockButton"));
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->toolTip(), QStringLiteral("قفل البرنامج (تبديل المستخدم)"));
    QTest::mouseClick(lock, Qt::LeftButton);
    EXPECT_EQ(desk->stage, Stage::locked);
    EXPECT_FALSE(desk->user);
}

TEST_F(ShellTest, UpdateStripFollowsTheOffer)
{
    DeskShell *shell = show();
    AccountBanner *strip = shell->banner();
    EXPECT_TRUE(strip->isHidden());

    struct Case
    {
        QString notes;
        std::optional<double> progress;
        QString text;
        bool button;
    };
    const QList<Case> cases = {
        { QStringLiteral("إصلاحات"), std::nullopt,
          QStringLiteral("نسخة جديدة \u20683.7.0\u2069 جاهزة: إصلاحات"), true },
        { QString(), std::nullopt, QStringLiteral("نسخة جديدة \u20683.7.0\u2069 جاهزة"), true },
        { QString(), 0.0, QStringLiteral("جارٍ تنزيل التحديث \u20680%\u2069…"), false },
        { QString(), 0.426, QStringLiteral("جارٍ تنزيل التحديث \u206843%\u2069…"), false },
    };
    for (const Case &c : cases) {
        desk->update = QVariantMap { { QStringLiteral("version"), QStringLiteral("3.7.0") },
                                     { QStringLiteral("notes"), c.notes } };
        desk->updateProgress = c.progress;
        desk->notify();
        EXPECT_FALSE(strip->isHidden());
        EXPECT_EQ(strip->text(), c.text);
        EXPECT_EQ(!strip->installButton()->isHidden(), c.button);
    }
    desk->update.reset();
    desk->updateProgress.reset();
    desk->notify();
    EXPECT_TRUE(strip->isHidden());
}

TEST_F(ShellTest, PressesInsideTheShellCountAsActivity)
{
    DeskShell *shell = show();
    const QDateTime later = QDateTime(QDate(2031, 1, 2), QTime(3, 4)).toUTC();
    Clock::setNow([later] { return later; });
    auto *page = shell->findChild<QLabel *>(QStringLiteral("page:اليوم"));
    ASSERT_TRUE(page);
    QTest::mouseClick(page, Qt::LeftButton);
    Clock::setNow({});
    EXPECT_EQ(desk->lastActivity.toUTC(), later);
}

TEST_F(ShellTest, NotificationClickOpensTheNoticesOnceWhileShown)
{
    DeskShell *shell = show();
    // The notices show as a sheet inside the shell's window.
    const auto dialogs = [shell] {
        int count = 0;
        for (const NoticesDialog *dialog : shell->window()->findChildren<NoticesDialog *>())
            count += dialog->isVisible() && !dialog->isWindow() ? 1 : 0;
        return count;
    };
    desk->openNotices = true;
    desk->notify();
    EXPECT_FALSE(desk->openNotices);
    EXPECT_EQ(dialogs(), 1);
    desk->notify();
    EXPECT_EQ(dialogs(), 1);

    // While no shell is shown the flag waits for the next one.
    shell->hide();
    desk->openNotices = true;
    desk->notify();
    EXPECT_TRUE(desk->openNotices);
}

TEST_F(ShellTest, SideBarOverflowShowsAndScrollsToTheLastEntry)
{
    QList<NavItem> items;
    for (int i = 0; i < 18; ++i)
        items.append(
            item(QStringLiteral("صفحة %1").arg(i + 1), std::nullopt, false, false,
                 i < 6 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("المزيد"))));
    DeskShell *shell = show(items);
    shell->resize(1100, 680);
    QCoreApplication::processEvents();
    auto *sideBar = shell->findChild<ShellSideBar *>();
    ASSERT_TRUE(sideBar);
    QScrollArea *list = sideBar->entryList();
    // The list has the side bar's ground, not a white one of its own.
    EXPECT_FALSE(list->widget()->autoFillBackground());
    EXPECT_FALSE(list->viewport()->autoFillBackground());

    const auto fullyShown = [list](const QWidget *tile) {
        const QRect rect(tile->mapTo(list->viewport(), QPoint(0, 0)), tile->size());
        return list->viewport()->rect().contains(rect);
    };
    auto *below = list->findChild<QWidget *>(QStringLiteral("moreBelow"));
    auto *above = list->findChild<QWidget *>(QStringLiteral("moreAbove"));
    ASSERT_TRUE(below && above);
    NavTile *last = sideBar->tiles().last();
    EXPECT_FALSE(fullyShown(last));
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(list->verticalScrollBar()->width(), 6);
    EXPECT_TRUE(below->isVisible());
    EXPECT_FALSE(above->isVisible());

    // The wheel brings the last entry into view; the sign moves to the top edge.
    for (int turn = 0; turn < 40 && !fullyShown(last); ++turn) {
        const QPointF at = list->viewport()->rect().center();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
    }
    EXPECT_TRUE(fullyShown(last));
    EXPECT_FALSE(below->isVisible());
    EXPECT_TRUE(above->isVisible());
}
