// Leaving the visit screen in any way saves what was typed first: Esc, the back button, another
// side-bar entry (by a tap or its function key), locking, another member and closing the
// window. A failed save keeps the page wherever the program can keep it.
#include "app.h"
#include "mainwindow.h"
#include "shell.h"
#include "shell_sidebar.h"
#include "visit_fixture.h"

#include <QLabel>
#include <QToolButton>

namespace {

const QString kPatients = QStringLiteral("المرضى");
const QString kToday = QStringLiteral("اليوم");
const QString kLocked = QStringLiteral("prescriptions are locked");

enum class Way { Esc, BackButton, SideBar, FunctionKey, Lock, OtherMember, CloseWindow };

struct WayCase
{
    Way way;
    const char *name;
    bool canStay; // the program keeps the page when its save fails
};

const QList<WayCase> kWays = {
    { Way::Esc, "Esc", true },
    { Way::BackButton, "back button", true },
    { Way::SideBar, "side-bar tile", true },
    { Way::FunctionKey, "function key", true },
    { Way::Lock, "lock button", false },
    { Way::OtherMember, "another member", false },
    { Way::CloseWindow, "closing the window", true },
};

NavItem entry(const QString &label, Qt::Key key)
{
    NavItem item;
    item.label = label;
    item.icon = QStringLiteral("dashboard");
    item.builder = [label](QWidget *parent) { return new QLabel(label, parent); };
    item.shortcut = key;
    return item;
}

} // namespace

// The program's window around the root view and a shell of two entries; the visit screen is
// opened on top of the first entry's list, as the patient file opens it.
class VisitLeaveTest : public VisitScreenTest
{
protected:
    void TearDown() override
    {
        main.reset();
        VisitScreenTest::TearDown();
    }

    VisitScreen *openInShell(const QString &visitId)
    {
        main.reset();
        settle();
        desk->stage = Stage::ready;
        signIn(QStringLiteral("doc"));
        StageViews views = StageViews::standard();
        views.lock = [](Desk &, QWidget *parent) { return new QLabel(QStringLiteral("locked"), parent); };
        app = new DeskApp(*desk, [](Desk &) {
            return QList<NavItem> { entry(kPatients, Qt::Key_F1), entry(kToday, Qt::Key_F2) };
        });
        main = std::make_unique<MainWindow>(app);
        main->show();
        QApplication::setActiveWindow(main.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        shell = qobject_cast<DeskShell *>(app->shown());
        EXPECT_TRUE(shell);
        PageStack *patients = shell->stackOf(kPatients);
        auto *page = new VisitScreen(*clinic, visitId);
        patients->push(page);
        settle();
        return whole(page);
    }

    // Everything a doctor may type: story texts, a vital sign, a drug line and its notes.
    void typeEverything(VisitScreen *page)
    {
        type(page, QStringLiteral("complaint"), QStringLiteral("صداع"));
        type(page, QStringLiteral("plan"), QStringLiteral("راحة"));
        type(page, QStringLiteral("pulse"), QStringLiteral("٨٨"));
        RxRow *line = addLine(page);
        ASSERT_TRUE(line);
        type(line->nameEdit(), QStringLiteral("باراسيتامول"));
        type(line->doseEdit(), QStringLiteral("500 mg"));
        type(page, QStringLiteral("rx_notes"), QStringLiteral("بعد الأكل"));
    }

    void expectKept(VisitScreen *page, const char *way)
    {
        EXPECT_EQ(page->text(QStringLiteral("complaint")), QStringLiteral("صداع")) << way;
        EXPECT_EQ(page->text(QStringLiteral("plan")), QStringLiteral("راحة")) << way;
        EXPECT_EQ(page->text(QStringLiteral("pulse")), QStringLiteral("88")) << way;
        EXPECT_EQ(page->text(QStringLiteral("rx_notes")), QStringLiteral("بعد الأكل")) << way;
        ASSERT_EQ(page->rows().size(), 1) << way;
        EXPECT_EQ(page->rows().first()->nameEdit()->text(), QStringLiteral("باراسيتامول")) << way;
        EXPECT_EQ(page->rows().first()->doseEdit()->text(), QStringLiteral("500 mg")) << way;
    }

    // Leaves the page the given way, from the input that has the focus where keys are used.
    void leave(VisitScreen *page, Way way)
    {
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !page->isAncestorOf(focused))
            focused = page;
        switch (way) {
        case Way::Esc:
            QTest::keyClick(focused, Qt::Key_Escape);
            break;
        case Way::BackButton: {
            QToolButton *back = nullptr;
            for (QToolButton *button : page->findChildren<QToolButton *>()) {
                if (button->toolTip() == QStringLiteral("رجوع (Esc)"))
                    back = button;
            }
            ASSERT_TRUE(back);
            QTest::mouseClick(back, Qt::LeftButton);
            break;
        }
        case Way::SideBar:
            QTest::mouseClick(shell->sideBar()->tiles().at(1), Qt::LeftButton);
            break;
        case Way::FunctionKey:
            QTest::keyClick(focused, Qt::Key_F2);
            break;
        case Way::Lock:
            QTest::mouseClick(shell->findChild<QToolButton *>(QStringLiteral("lockButton")), Qt::LeftButton);
            break;
        case Way::OtherMember:
            desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("mgr") } };
            desk->notify();
            break;
        case Way::CloseWindow:
            main->close();
            break;
        }
        settle();
    }

    // Whether the page, its entry and its window are still what the user sees.
    bool stillShown(const QPointer<VisitScreen> &page) const
    {
        return page && main->isVisible() && app->shown() == shell.data() && shell->currentKey() == kPatients
            && shell->stackOf(kPatients)->top() == page.data() && page->isVisible();
    }

    std::unique_ptr<MainWindow> main;
    DeskApp *app = nullptr;
    QPointer<DeskShell> shell;
};

TEST_F(VisitLeaveTest, EveryWayOfLeavingSavesWhatWasTyped)
{
    for (const WayCase &c : kWays) {
        const QString visitId = newVisit();
        QPointer<VisitScreen> page = openInShell(visitId);
        typeEverything(page);
        ASSERT_TRUE(page->hasChanges()) << c.name;
        ToastLog toasts;
        leave(page, c.way);

        EXPECT_FALSE(stillShown(page)) << c.name;
        EXPECT_FALSE(toasts.errors.contains(true)) << c.name << " " << toasts.last().toStdString();
        const Row visit = row(QStringLiteral("cl_visits"), visitId);
        EXPECT_EQ(s(visit.value(QStringLiteral("complaint"))), QStringLiteral("صداع")) << c.name;
        EXPECT_EQ(s(visit.value(QStringLiteral("plan"))), QStringLiteral("راحة")) << c.name;
        EXPECT_EQ(s(visit.value(QStringLiteral("vitals"))), QStringLiteral(R"({"pulse":"88"})")) << c.name;
        const std::optional<Row> rx
            = db().one(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"), { visitId });
        ASSERT_TRUE(rx) << c.name;
        EXPECT_EQ(s(rx->value(QStringLiteral("notes"))), QStringLiteral("بعد الأكل")) << c.name;
        const Rows lines
            = db().q(QStringLiteral("SELECT * FROM cl_prescription_lines WHERE prescription_id = ?"),
                     { rx->value(QStringLiteral("id")) });
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_EQ(s(lines.first().value(QStringLiteral("name"))), QStringLiteral("باراسيتامول")) << c.name;
        EXPECT_EQ(s(lines.first().value(QStringLiteral("dose"))), QStringLiteral("500 mg")) << c.name;
    }
}

// The window is destroyed without a close event when the event loop ends by a stop signal or
// the session's end; the root view's teardown writes the typed visit first.
TEST_F(VisitLeaveTest, TheProgramEndingWritesWhatWasTyped)
{
    const QString visitId = newVisit();
    QPointer<VisitScreen> page = openInShell(visitId);
    typeEverything(page);
    main.reset();
    EXPECT_FALSE(page);
    const Row visit = row(QStringLiteral("cl_visits"), visitId);
    EXPECT_EQ(s(visit.value(QStringLiteral("complaint"))), QStringLiteral("صداع"));
    EXPECT_EQ(s(visit.value(QStringLiteral("plan"))), QStringLiteral("راحة"));
    EXPECT_EQ(
        db().q(QStringLiteral("SELECT id FROM cl_prescriptions WHERE visit_id = ?"), { visitId }).size(), 1);
}

TEST_F(VisitLeaveTest, AFailedSaveKeepsThePageAndEveryText)
{
    const QString trigger
        = QStringLiteral("CREATE TRIGGER refuse_prescriptions BEFORE INSERT ON cl_prescriptions "
                         "BEGIN SELECT RAISE(ABORT, 'prescriptions are locked'); END");
    for (const WayCase &c : kWays) {
        db().exec(trigger);
        const QString visitId = newVisit();
        QPointer<VisitScreen> page = openInShell(visitId);
        typeEverything(page);
        ToastLog toasts;
        leave(page, c.way);

        // The failure shows as an error toast with its message, whether the page stays or not.
        ASSERT_FALSE(toasts.messages.isEmpty()) << c.name;
        EXPECT_TRUE(toasts.lastIsError()) << c.name;
        EXPECT_TRUE(toasts.last().contains(kLocked)) << c.name << " " << toasts.last().toStdString();
        EXPECT_EQ(count(QStringLiteral("cl_prescriptions")), 0) << c.name;
        if (!c.canStay) {
            // The stage or the member changed: the page goes, but only after its save was tried.
            EXPECT_FALSE(stillShown(page)) << c.name;
            db().exec(QStringLiteral("DROP TRIGGER refuse_prescriptions"));
            continue;
        }
        ASSERT_TRUE(stillShown(page)) << c.name;
        EXPECT_TRUE(shell->sideBar()->tiles().at(0)->selected()) << c.name;
        EXPECT_FALSE(page->isSaving()) << c.name;
        expectKept(page, c.name);
        EXPECT_TRUE(page->hasChanges()) << c.name;

        // Once the store takes the prescription again, the same way of leaving stores it and goes.
        db().exec(QStringLiteral("DROP TRIGGER refuse_prescriptions"));
        leave(page, c.way);
        EXPECT_FALSE(stillShown(page)) << c.name;
        EXPECT_EQ(count(QStringLiteral("cl_prescriptions")), 1) << c.name;
        db().exec(QStringLiteral("DELETE FROM cl_prescription_lines"));
        db().exec(QStringLiteral("DELETE FROM cl_prescriptions"));
    }
}

TEST_F(VisitLeaveTest, LeavingWithNothingChangedWritesNothing)
{
    for (const WayCase &c : kWays) {
        // A visit with stored texts and a stored prescription, shown as stored.
        const QString visitId = newVisit();
        {
            QPointer<VisitScreen> page = openInShell(visitId);
            typeEverything(page);
            pressSave(page);
            ASSERT_FALSE(page->hasChanges()) << c.name;
        }
        QPointer<VisitScreen> page = openInShell(visitId);
        ASSERT_FALSE(page->hasChanges()) << c.name;
        // Typed and taken back, and a line added but left without a name: nothing a save would
        // store differs.
        type(page, QStringLiteral("complaint"), QStringLiteral("ب"));
        QTest::keyClick(page->input(QStringLiteral("complaint")), Qt::Key_Backspace);
        type(page, QStringLiteral("rx_notes"), QStringLiteral(" "));
        addLine(page);
        EXPECT_FALSE(page->hasChanges()) << c.name;

        const int before = notices;
        const Row stored = row(QStringLiteral("cl_visits"), visitId);
        ToastLog toasts;
        leave(page, c.way);
        EXPECT_FALSE(stillShown(page)) << c.name;
        EXPECT_EQ(notices, before) << c.name;
        EXPECT_EQ(row(QStringLiteral("cl_visits"), visitId).value(QStringLiteral("updated_at")),
                  stored.value(QStringLiteral("updated_at")))
            << c.name;
        EXPECT_TRUE(toasts.messages.isEmpty()) << c.name;
    }
}
