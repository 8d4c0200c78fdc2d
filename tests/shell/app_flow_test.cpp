/*
 * Runs the whole application widget and checks which screen it shows as the desk moves between
 * set-up, locked and ready. The tests act only through the widgets, by filling the inputs and
 * clicking, and then wait for the next screen by its type. Each test ends with settle(), so that
 * work started by signing in is not left running into the teardown.
 */
#include "app.h"
#include "clinic/edition/nav.h"
#include "field.h"
#include "lock_screen.h"
#include "screen_parts.h"
#include "setup_screen.h"
#include "shell.h"
#include "shell_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

class AppFlowTest : public ShellFixture
{
protected:
    DeskApp *show()
    {
        auto *app = new DeskApp(*desk, [](Desk &d) { return clinicNav(d); });
        app->resize(1360, 860);
        app->show();
        return app;
    }

    // Polls until the shown screen is a T. After 30 seconds it records a failure and returns null,
    // so callers assert on the result before using it.
    template<typename T> static T *waitFor(DeskApp *app)
    {
        EXPECT_TRUE(QTest::qWaitFor([app] { return qobject_cast<T *>(app->shown()) != nullptr; }, 30000));
        return qobject_cast<T *>(app->shown());
    }
};

TEST_F(AppFlowTest, LinkingShowsTheProgressThenTheShell)
{
    const SeededClinic clinic = service().seedClinic();
    const auto gate = std::make_shared<FaultGate>();
    // Holding the answer to the changes request keeps the first download unfinished; otherwise the
    // progress view could come and go between two polls.
    service().fault(QStringLiteral("changes"), Fault::held(gate));
    DeskApp *app = show();
    auto *setup = waitFor<SetupScreen>(app);
    ASSERT_TRUE(setup);
    setup->findChild<Field *>(QStringLiteral("emailField"))->setText(clinic.doctor.email);
    setup->findChild<QLineEdit *>(QStringLiteral("passwordInput"))->setText(clinic.doctor.password);
    QTest::mouseClick(setup->findChild<QPushButton *>(QStringLiteral("linkButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([setup] { return setup->view() == SetupScreen::View::Progress; }, 30000));
    gate->open();

    auto *shell = waitFor<DeskShell>(app);
    ASSERT_TRUE(shell);
    EXPECT_EQ(app->shownKey(), QStringLiteral("shell-") + QString::number(clinic.doctor.id));
    EXPECT_EQ(shell->currentIndex(), 0);
    EXPECT_EQ(shell->visibleItems().size(), 16); // the owner, with the dental module
    settle(*desk);
}

TEST_F(AppFlowTest, LockThenAnotherMemberGetsAFreshShell)
{
    const SeededClinic clinic = service().seedClinic();
    linkAndDownload(clinic.doctor, clinic.slug);
    DeskApp *app = show();
    // A QPointer turns null when the shell is deleted, which lets the test check below that the
    // first member's shell is gone.
    QPointer<DeskShell> first = waitFor<DeskShell>(app);
    ASSERT_TRUE(first);
    first->go(2);
    ASSERT_EQ(first->currentIndex(), 2);

    // Notifications for the same member keep the shell and its page.
    desk->notify();
    EXPECT_EQ(app->shown(), first.data());
    EXPECT_EQ(first->currentIndex(), 2);

    QTest::mouseClick(first->findChild<QToolButton *>(QStringLiteral("lockButton")), Qt::LeftButton);
    auto *lock = waitFor<LockScreen>(app);
    ASSERT_TRUE(lock);
    lock->emailField()->setText(clinic.reception.email);
    lock->passwordInput()->setText(clinic.reception.password);
    QTest::mouseClick(lock->findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);

    auto *second = waitFor<DeskShell>(app);
    ASSERT_TRUE(second);
    // Objects released with deleteLater() live until this event is delivered, so it is sent now,
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second->currentIndex(), 0);
    EXPECT_EQ(second->visited().size(), 1);
    // Reception sees neither the managers' reports nor the three owner-only pages.
    EXPECT_EQ(second->visibleItems().size(), 12);
    settle(*desk);
}
