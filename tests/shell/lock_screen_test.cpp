/*
 * Checks the lock screen on a computer that is already linked: what it fills in, which messages it
 * shows, and when signing in or relinking is refused. The set-up seeds a clinic, links the
 * computer and locks it, so a test starts in the locked stage and builds the screen itself.
 * Failures are provoked at both ends, by faults set on the service and by changes to the local
 * store. Results are read from the screen's message and the desk's stage.
 */
#include "api.h"
#include "error_box.h"
#include "field.h"
#include "lock_screen.h"
#include "screen_parts.h"
#include "servers.h"
#include "shell_fixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

class LockScreenTest : public ShellFixture
{
protected:
    // The order matters: linking needs the seeded clinic, and locking needs a linked computer.
    void SetUp() override
    {
        ShellFixture::SetUp();
        clinic = service().seedClinic();
        linkAndDownload(clinic.doctor, clinic.slug);
        desk->lock();
    }

    LockScreen *show()
    {
        auto *screen = new LockScreen(*desk);
        screen->resize(1100, 680);
        screen->show();
        QApplication::setActiveWindow(screen);
        // Keyboard focus is given reliably only in an active window, so the tests that check focus
        // or send key presses depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen));
        QCoreApplication::processEvents();
        return screen;
    }

    // Returns once the attempt is over, whether it succeeded or not; the caller tells which from
    // the message and the stage.
    static void signIn(LockScreen *screen, const QString &email, const QString &password)
    {
        screen->emailField()->setText(email);
        screen->passwordInput()->setText(password);
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([screen] { return !screen->busy(); }, 30000));
    }

    SeededClinic clinic;
};

TEST_F(LockScreenTest, LastEmailIsFilledAndThePasswordHasTheFocus)
{
    // The last e-mail is the one of the last sign-in on this computer.
    QCoro::waitFor(desk->signIn(clinic.doctor.email, clinic.doctor.password));
    settle(*desk);
    desk->lock();
    LockScreen *screen = show();
    EXPECT_EQ(screen->emailField()->text(), clinic.doctor.email.trimmed());
    EXPECT_TRUE(QTest::qWaitFor(
        [screen] { return screen->window()->focusWidget() == screen->passwordInput(); }, 5000));
    EXPECT_TRUE(screen->passwordInput()->text().isEmpty());
    EXPECT_EQ(screen->passwordInput()->echoMode(), QLineEdit::Password);
    delete screen;

    // Without a remembered e-mail the e-mail input has the focus.
    desk->db().put(QStringLiteral("last_email"), std::nullopt);
    // Each screen reads the remembered e-mail when it is built, so a new one is needed to see the
    // change.
    screen = show();
    EXPECT_TRUE(screen->emailField()->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [screen] { return screen->window()->focusWidget() == screen->emailField()->input(); }, 5000));
}

TEST_F(LockScreenTest, LockMessageShowsOnce)
{
    desk->lockMessage = QStringLiteral("تغيّرت كلمة المرور على الموقع. ادخل بكلمة المرور الجديدة.");
    LockScreen *first = show();
    EXPECT_EQ(first->message(), QStringLiteral("تغيّرت كلمة المرور على الموقع. ادخل بكلمة المرور الجديدة."));
    // Building the first screen takes the message off the desk, so the second screen has none to
    // show.
    EXPECT_FALSE(desk->lockMessage);
    delete first;
    LockScreen *second = show();
    EXPECT_FALSE(second->message());
}

TEST_F(LockScreenTest, FooterNamesTheCountryOfTheStoredServer)
{
    LockScreen *screen = show();
    EXPECT_EQ(screen->footer(),
              QStringLiteral("هذا الجهاز مربوط بـ ") + clinic.name + QStringLiteral(" (سوريا)."));

    struct Case
    {
        QByteArray servers;
        QString suffix;
    };
    const QString url = service().url();
    const QList<Case> cases = {
        { "ps=" + url.toUtf8(), QStringLiteral(" (فلسطين)") },
        { "sy=" + url.toUtf8(), QStringLiteral(" (سوريا)") },
        // A server that is in no country's entry names none.
        { "sy=http://127.0.0.1:1", QString() },
    };
    // The list of servers is changed through the environment while the linked address stays the
    // same, so only the country named in the footer may differ between the rows.
    for (const Case &c : cases) {
        qputenv("HALVORA_SERVERS", c.servers);
        EXPECT_EQ(LockScreen::footerText(QStringLiteral("عيادة"), url),
                  QStringLiteral("هذا الجهاز مربوط بـ عيادة") + c.suffix + QStringLiteral("."))
            << c.servers.toStdString();
    }
    // The compiled list applies only once the variable is gone, and a value left set would also
    // reach later tests in this process.
    qunsetenv("HALVORA_SERVERS");
    const QList<Country> compiled = Servers::countries();
    EXPECT_EQ(LockScreen::footerText(QStringLiteral("عيادة"), compiled.at(1).server),
              QStringLiteral("هذا الجهاز مربوط بـ عيادة (فلسطين)."));
    EXPECT_EQ(LockScreen::footerText(QStringLiteral("عيادة"), QStringLiteral("https://maps.example.org")),
              QStringLiteral("هذا الجهاز مربوط بـ عيادة."));
}

TEST_F(LockScreenTest, SignInFailuresShowTheirMessage)
{
    LockScreen *screen = show();
    signIn(screen, clinic.doctor.email, QStringLiteral("wrong-password"));
    EXPECT_EQ(screen->message(), QStringLiteral("البريد أو كلمة المرور غير صحيحة."));
    EXPECT_EQ(desk->stage, Stage::locked);
    EXPECT_TRUE(screen->findChild<QPushButton *>(QStringLiteral("signInButton"))->isEnabled());

    // A failure that is not the service's (here the store) shows its text too.
    desk->db().exec(QStringLiteral("DROP TABLE kv"));
    // The password is correct this time, so the failure can only come from the dropped table. The
    // message needs the general opening and, as the size check shows, some cause after it.
    signIn(screen, clinic.doctor.email, clinic.doctor.password);
    ASSERT_TRUE(screen->message());
    EXPECT_TRUE(screen->message()->startsWith(QStringLiteral("حدث خطأ غير متوقع: ")))
        << screen->message()->toStdString();
    EXPECT_GT(screen->message()->size(), QStringLiteral("حدث خطأ غير متوقع: ").size());
    EXPECT_EQ(desk->stage, Stage::locked);
}

TEST_F(LockScreenTest, SignInMovesToReady)
{
    LockScreen *screen = show();
    signIn(screen, clinic.reception.email, clinic.reception.password);
    EXPECT_EQ(desk->stage, Stage::ready);
    EXPECT_EQ(desk->userRole(), QStringLiteral("reception"));
    EXPECT_FALSE(screen->message());
}

TEST_F(LockScreenTest, RelinkIsRefusedWhileChangesWait)
{
    desk->db().insert(QStringLiteral("cl_patients"), { { QStringLiteral("name"), QStringLiteral("سامي") } });
    // The sync tried before relinking cannot send the new patient while pushes get a 503, so one
    // change is still waiting.
    service().fault(QStringLiteral("push"), fault(503));
    LockScreen *screen = show();
    QPushButton *relink = screen->findChild<QPushButton *>(QStringLiteral("relinkButton"));
    ASSERT_TRUE(relink);
    // The confirmation shows as a sheet inside the screen's window.
    QTimer::singleShot(0, [screen] {
        // The timer is queued before the click but fires only when the event loop runs again, with
        // the confirmation already up. It then presses the button that continues, found by its
        // text.
        for (QDialog *dialog : screen->window()->findChildren<QDialog *>()) {
            if (!dialog->isVisible())
                continue;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("متابعة"))
                    button->click();
            }
        }
    });
    QTest::mouseClick(relink, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->message().has_value(); }, 30000));
    EXPECT_TRUE(screen->message()->startsWith(QStringLiteral("على هذا الجهاز 1 تغيير لم يُرسل بعد.")))
        << screen->message()->toStdString();
    EXPECT_EQ(desk->stage, Stage::locked);
    EXPECT_FALSE(screen->busy());
}

TEST_F(LockScreenTest, EmptyFormIsRefusedAndNothingIsSent)
{
    LockScreen *screen = show();
    // Drops the requests recorded during set-up, so the check at the end sees only what the key
    // presses caused.
    service().clearJournal();
    const struct
    {
        QString email;
        QString password;
    } cases[] = {
        { QString(), QString() },
        { QStringLiteral("   "), QStringLiteral("secret") },
        { clinic.doctor.email, QString() },
    };
    // An e-mail of spaces alone counts as empty, and a correct e-mail without a password is
    // refused too. These refusals happen on the screen itself, which is why it is not busy
    // straight after the presses.
    for (const auto &c : cases) {
        screen->emailField()->setText(c.email);
        screen->passwordInput()->setText(c.password);
        // Enter in the password input five times: as many failures as lock a member out.
        for (int press = 0; press < 5; ++press)
            QTest::keyClick(screen->passwordInput(), Qt::Key_Return);
        EXPECT_FALSE(screen->busy());
        EXPECT_EQ(screen->message(), QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور."));
        EXPECT_FALSE(screen->findChild<ErrorBox *>(QStringLiteral("errorBox"))->isHidden());
    }
    EXPECT_TRUE(service().journal(QStringLiteral("verify")).isEmpty());
    // Nothing counted toward the lockout: the member signs in.
    signIn(screen, clinic.doctor.email, clinic.doctor.password);
    EXPECT_EQ(desk->stage, Stage::ready);
}
