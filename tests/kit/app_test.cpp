/*
 * Runs the program's frame against a real desk on a temporary store: the screen shown for each
 * stage, the navigation table, the main window, and a start that succeeds or fails. The fixture
 * boots a desk on a new file for each test; a test then sets the desk's public fields and calls
 * notify(), and the app answers by keeping or replacing its screen. A replaced screen is deleted
 * later, from the event loop, so a check that one is gone has to run settle() first.
 */
#include "app.h"
#include "clinic/edition/main.h"
#include "clinic/edition/nav.h"
#include "desk.h"
#include "icons.h"
#include "kit_support.h"
#include "mainwindow.h"
#include "settings_screen.h"
#include "web/web_page.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

class AppTest : public KitTest
{
protected:
    // A failed assertion here also keeps the test body from running, so no test meets a desk that
    // was never booted.
    void SetUp() override
    {
        KitTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        desk = Desk::boot(dir.filePath(QStringLiteral("app.db")));
    }

    // Signs a member in without a password or a server. The member list holds just this id with
    // its role, matching the id in user. Everything is set before notify(), so listeners never see
    // the ready stage with the previous member still in place.
    void signIn(const QString &id, const QString &role)
    {
        desk->stage = Stage::ready;
        desk->user = QVariantMap { { QStringLiteral("id"), id },
                                   { QStringLiteral("name"), QStringLiteral("سارة") } };
        desk->members = { QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("role"), role } } };
        desk->notify();
    }

    // Declared before desk and so destroyed after it: the desk lets go of its file before the
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
};

TEST_F(AppTest, StageSwitchReplacesTheScreenOnlyWhenItsKeyChanges)
{
    ASSERT_EQ(desk->stage, Stage::setup);
    ClinicApp app(*desk);
    // A QPointer turns null when its widget is deleted, which lets the checks below tell a
    // replaced screen from a deleted one without touching freed memory.
    QPointer<QWidget> setup = app.shown();
    EXPECT_EQ(app.shownKey(), QStringLiteral("setup"));
    desk->notify(); // progress, notices: the same screen stays
    EXPECT_EQ(app.shown(), setup);

    desk->stage = Stage::locked;
    desk->notify();
    EXPECT_EQ(app.shownKey(), QStringLiteral("lock"));
    EXPECT_NE(app.shown(), setup);
    EXPECT_TRUE(setup); // deleted once control is back in the event loop
    settle();
    EXPECT_FALSE(setup);

    signIn(QStringLiteral("7"), QStringLiteral("owner"));
    QPointer<QWidget> shell = app.shown();
    EXPECT_EQ(app.shownKey(), QStringLiteral("shell-7"));
    desk->syncState = SyncState::syncing;
    desk->notify();
    EXPECT_EQ(app.shown(), shell); // same member: the shell and its pages stay

    // Passes through the lock screen on the way to the other member, so two screens are replaced
    // before the loop runs again: shell-7 by lock, then lock by shell-9.
    desk->stage = Stage::locked;
    desk->notify();
    signIn(QStringLiteral("9"), QStringLiteral("reception"));
    EXPECT_EQ(app.shownKey(), QStringLiteral("shell-9"));
    settle();
    EXPECT_FALSE(shell); // another member gets a fresh shell
    EXPECT_TRUE(app.shown());
}

TEST_F(AppTest, NavigationTableFollowsTheDentalModule)
{
    QList<NavItem> items = clinicNav(*desk);
    ASSERT_EQ(items.size(), 14);
    for (const NavItem &item : items)
        EXPECT_NE(item.label, QStringLiteral("أعمال المختبر"));

    // The module adds two entries at 5 and 6, so 14 become 16 and the entries that stood from 5 on
    // move down by two.
    desk->account = QVariantMap { { QStringLiteral("modules"), QVariantList { QStringLiteral("dental") } } };
    items = clinicNav(*desk);
    ASSERT_EQ(items.size(), 16);
    EXPECT_EQ(items.at(5).label, QStringLiteral("أعمال المختبر"));
    EXPECT_EQ(items.at(6).label, QStringLiteral("مختبراتي"));

    const Qt::Key keys[] = { Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items.at(i).shortcut, keys[i]);
    for (int i = 4; i < items.size(); ++i)
        EXPECT_FALSE(items.at(i).shortcut.has_value());
    // Entry 4 is the odd one: it has no shortcut, like those after it, and no section, like those
    // before it.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(items.at(i).section.has_value());
    for (int i = 5; i < items.size(); ++i)
        EXPECT_EQ(items.at(i).section, QStringLiteral("المزيد"));
    for (const NavItem &item : items) {
        EXPECT_TRUE(Icons::exists(item.icon)) << item.icon.toStdString();
        ASSERT_TRUE(item.builder);
    }

    // Gives back a copy, or a default entry when no label matches.
    const auto find = [&](const QString &label) {
        for (const NavItem &item : items) {
            if (item.label == label)
                return item;
        }
        return NavItem {};
    };
    EXPECT_TRUE(find(QStringLiteral("الدخل والتقارير")).managersOnly);
    for (const char *owner : { "فريق العيادة", "صفحة الطبيب والحجز", "إعدادات العيادة" })
        EXPECT_TRUE(find(QString::fromUtf8(owner)).ownerOnly) << owner;
    EXPECT_FALSE(find(QStringLiteral("إعدادات البرنامج")).online);
    EXPECT_TRUE(find(QStringLiteral("الموردون")).online);
    EXPECT_FALSE(find(QStringLiteral("المرضى")).online);

    // The online entries build the site page of their key under their own name.
    const QStringList pageKeys
        = { QStringLiteral("lab-work"),      QStringLiteral("labs"),        QStringLiteral("suppliers"),
            QStringLiteral("supply-orders"), QStringLiteral("expenses"),    QStringLiteral("reports"),
            QStringLiteral("staff"),         QStringLiteral("doctor-page"), QStringLiteral("ai-connect"),
            QStringLiteral("profile") };
    QWidget host;
    // Entry i goes with key i - 5: entry 5 with lab-work, entry 14 with profile. Entry 15, the
    // last, is a native screen and is checked after the loop.
    for (int i = 5; i < 15; ++i) {
        auto *page = qobject_cast<WebPage *>(items.at(i).builder(&host));
        ASSERT_NE(page, nullptr) << items.at(i).label.toStdString();
        EXPECT_EQ(page->path(), pageKeys.at(i - 5));
        EXPECT_EQ(page->title(), items.at(i).label);
    }
    EXPECT_TRUE(qobject_cast<SettingsScreen *>(items.at(15).builder(&host)));
}

TEST_F(AppTest, MainWindowSizeAndTitle)
{
    MainWindow window(new ClinicApp(*desk));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Halvora Clinic"));
    EXPECT_EQ(window.size(), QSize(1360, 860));
    EXPECT_EQ(window.minimumSize(), QSize(1100, 680));
    EXPECT_TRUE(window.testAttribute(Qt::WA_QuitOnClose));
    window.show();
    window.resize(800, 500);
    EXPECT_EQ(window.size(), QSize(1100, 680)); // never smaller than the minimum
    EXPECT_EQ(DeskApp::title, QStringLiteral("هالفورا للعيادات"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
}

TEST_F(AppTest, StartFailureSaysWhy)
{
    // No folder can be made under /proc, not even by root, so the store fails to open whoever runs
    // the tests.
    const ClinicStart start = startClinic(QStringLiteral("/proc/no-such-folder/clinic.db"));
    EXPECT_FALSE(start.desk);
    EXPECT_FALSE(start.error.isEmpty());
}

// The store is opened on a thread of its own while the program starts; the desk gets it on the
// interface's thread, where its listeners hear every write at once.
TEST_F(AppTest, StoreOpenedAsideServesTheInterfaceThread)
{
    std::future<std::unique_ptr<LocalDb>> store = openClinicStore(dir.filePath(QStringLiteral("aside.db")));
    const ClinicStart start = startClinic(std::move(store));
    ASSERT_TRUE(start.desk) << start.error.toStdString();
    LocalDb &db = start.desk->db();
    // The listener below is bound to db as its receiver. Were db still on the opening thread, Qt
    // would queue the signal there and the count would be 0 right after the insert.
    EXPECT_EQ(db.thread(), QThread::currentThread());
    EXPECT_EQ(start.desk->stage, Stage::setup);
    int heard = 0;
    QObject::connect(&db, &LocalDb::changed, &db, [&heard] { ++heard; });
    db.workspaceId = 1;
    const QString id
        = db.insert(QStringLiteral("cl_patients"), { { QStringLiteral("name"), QStringLiteral("مريض") } });
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients WHERE id = ?"), { id }), 1);

    // A store that cannot open says why, as before.
    const ClinicStart failed = startClinic(openClinicStore(QStringLiteral("/proc/no-such-folder/clinic.db")));
    EXPECT_FALSE(failed.desk);
    EXPECT_FALSE(failed.error.isEmpty());
}
