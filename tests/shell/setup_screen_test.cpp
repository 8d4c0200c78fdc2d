/*
 * Walks the setup screen from the typed account to a ready desk, and checks its layout at several
 * window sizes. A press on the link button sends a pair request, may stop at a chooser when the
 * account has two workspaces, then downloads the data and moves the desk's stage from setup to
 * ready. A failure brings the form back with an error. The tests fill the form through type, start
 * it with press, and count pair requests in the service's journal to tell a new link from a
 * repeated download.
 */
#include "error_box.h"
#include "field.h"
#include "screen_parts.h"
#include "setup_screen.h"
#include "shell_fixture.h"
#include "split_screen.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

class SetupScreenTest : public ShellFixture
{
protected:
    // The size is wide enough for two panes, since the split starts at a width of 720. Tests that
    // need another width resize the screen afterwards.
    SetupScreen *show()
    {
        auto *screen = new SetupScreen(*desk);
        screen->resize(1100, 680);
        screen->show();
        return screen;
    }

    // Replaces whatever the inputs held, so a second call on the same screen acts as a change of
    // account.
    static void type(SetupScreen *screen, const QString &email, const QString &password)
    {
        screen->findChild<Field *>(QStringLiteral("emailField"))->setText(email);
        screen->findChild<QLineEdit *>(QStringLiteral("passwordInput"))->setText(password);
    }

    // Returns as soon as the click is handled. Refusals of empty fields can be read at once;
    // anything that needs the service has to be waited for.
    static void press(SetupScreen *screen)
    {
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("linkButton")), Qt::LeftButton);
    }

    // Gives false when the screen is still busy after 30 seconds, so callers assert the result. A
    // screen that is not busy passes at once, which means this must come after press.
    static bool waitIdle(SetupScreen *screen)
    {
        return QTest::qWaitFor([screen] { return !screen->busy(); }, 30000);
    }

    // Counts the pair requests sent so far, refused ones included.
    int pairs() { return int(service().journal(QStringLiteral("pair")).size()); }
};

TEST_F(SetupScreenTest, EmptyFieldsAreRefusedAndNothingIsSent)
{
    SetupScreen *screen = show();
    struct Case
    {
        QString email;
        QString password;
    };
    // An email of three spaces counts as empty, while a password of one space, further down, does
    // not: only the email is judged without its blanks.
    const QList<Case> cases = {
        { QString(), QString() },
        { QStringLiteral("   "), QStringLiteral("secret") },
        { QStringLiteral("doctor@clinic.test"), QString() },
    };
    for (const Case &c : cases) {
        type(screen, c.email, c.password);
        press(screen);
        EXPECT_EQ(screen->error(), QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور."));
        EXPECT_FALSE(screen->busy());
        auto *box = screen->findChild<ErrorBox *>(QStringLiteral("errorBox"));
        EXPECT_FALSE(box->isHidden());
        EXPECT_EQ(box->message(), QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور."));
    }
    // One check after the loop covers all the cases, because a request from any of them would stay
    // in the journal.
    EXPECT_EQ(pairs(), 0);

    // A password of one space is sent as typed; the service's refusal shows in the box.
    const SeededClinic clinic = service().seedClinic();
    type(screen, clinic.doctor.email, QStringLiteral(" "));
    press(screen);
    ASSERT_TRUE(waitIdle(screen));
    ASSERT_EQ(pairs(), 1);
    EXPECT_EQ(
        service().journal(QStringLiteral("pair")).first().json().value(QStringLiteral("password")).toString(),
        QStringLiteral(" "));
    ASSERT_TRUE(screen->error());
    EXPECT_FALSE(screen->error()->isEmpty());
    EXPECT_EQ(screen->view(), SetupScreen::View::Form);
    EXPECT_EQ(desk->stage, Stage::setup);
}

TEST_F(SetupScreenTest, ChooserRoundTripThenLinksWithTheSlug)
{
    // The same doctor belongs to two workspaces, so the email and password alone cannot decide
    // which one to link.
    const TestService::SharedDoctor shared = service().seedSharedDoctor();
    SetupScreen *screen = show();
    type(screen, shared.doctor.email, shared.doctor.password);
    press(screen);
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->view() == SetupScreen::View::Chooser; }, 30000));
    EXPECT_FALSE(screen->busy());
    const QList<QPushButton *> buttons
        = screen->findChildren<QPushButton *>(QStringLiteral("workspaceButton"));
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->accessibleName(), shared.first.name);
    EXPECT_EQ(buttons.at(1)->accessibleName(), shared.second.name);
    // Lets the layout run, since the buttons have their final height only after it.
    QCoreApplication::processEvents();
    for (const QPushButton *button : buttons)
        EXPECT_EQ(button->height(), 56); // the chooser's rows

    // "رجوع" shows the form again with what was typed.
    QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("backButton")), Qt::LeftButton);
    EXPECT_EQ(screen->view(), SetupScreen::View::Form);
    EXPECT_EQ(screen->findChild<Field *>(QStringLiteral("emailField"))->text(), shared.doctor.email);
    EXPECT_EQ(screen->findChild<QLineEdit *>(QStringLiteral("passwordInput"))->text(),
              shared.doctor.password);
    EXPECT_EQ(desk->stage, Stage::setup);

    press(screen);
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->view() == SetupScreen::View::Chooser; }, 30000));
    // Looked up again because the chooser was filled a second time, and the buttons found earlier
    // may be gone.
    QPushButton *second = screen->findChildren<QPushButton *>(QStringLiteral("workspaceButton")).at(1);
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->stage == Stage::ready; }, 30000));
    // Each press of the link button also sent a pair request. The last one comes from the chooser
    // and is the one that must name the workspace.
    EXPECT_EQ(
        service().journal(QStringLiteral("pair")).last().json().value(QStringLiteral("workspace")).toString(),
        shared.second.slug);
    EXPECT_EQ(desk->wsName(), shared.second.name);
}

TEST_F(SetupScreenTest, ProgressViewShowsTheDownloadThenTheStageIsReady)
{
    const SeededClinic clinic = service().seedClinic();
    const auto gate = std::make_shared<FaultGate>();
    // Holds back the answer to the download. Without the gate it could finish before the Progress
    // view is seen, and the wait below would miss it.
    service().fault(QStringLiteral("changes"), Fault::held(gate));
    SetupScreen *screen = show();
    type(screen, clinic.doctor.email, clinic.doctor.password);
    press(screen);
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->view() == SetupScreen::View::Progress; }, 30000));
    auto *label = screen->findChild<QWidget *>(QStringLiteral("progressLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(screen->busy());
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->stage == Stage::ready; }, 30000));
    EXPECT_EQ(pairs(), 1);
}

TEST_F(SetupScreenTest, FailedFirstDownloadRetriesOnlyTheDownload)
{
    const SeededClinic clinic = service().seedClinic();
    // The final 1 limits the refusal to one request, so the download of the second press goes
    // through.
    service().fault(QStringLiteral("changes"), fault(403, R"({"message":"ممنوع"})", 1));
    SetupScreen *screen = show();
    type(screen, clinic.doctor.email, clinic.doctor.password);
    press(screen);
    ASSERT_TRUE(waitIdle(screen));
    EXPECT_EQ(screen->view(), SetupScreen::View::Form);
    ASSERT_TRUE(screen->error());
    EXPECT_EQ(desk->stage, Stage::setup);
    // Pairing itself succeeded and only the download failed, which is why the desk can hold a
    // device id while its stage is still setup.
    EXPECT_EQ(pairs(), 1);
    const QString device = desk->deviceId;

    // Pressing again downloads with the link just made: no second pairing, same device.
    press(screen);
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->stage == Stage::ready; }, 30000));
    EXPECT_EQ(pairs(), 1);
    EXPECT_EQ(desk->deviceId, device);
}

TEST_F(SetupScreenTest, RetryWithAnotherAccountLinksAgain)
{
    const SeededClinic clinic = service().seedClinic();
    service().fault(QStringLiteral("changes"), fault(403, R"({"message":"ممنوع"})", 1));
    SetupScreen *screen = show();
    type(screen, clinic.doctor.email, clinic.doctor.password);
    press(screen);
    ASSERT_TRUE(waitIdle(screen));
    ASSERT_EQ(pairs(), 1);
    // The link just made belongs to the doctor. Other credentials must not reuse it, so this press
    // pairs again and the count goes from 1 to 2.
    type(screen, clinic.reception.email, clinic.reception.password);
    press(screen);
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->stage == Stage::ready; }, 30000));
    EXPECT_EQ(pairs(), 2);
}

TEST_F(SetupScreenTest, CountryCardsChooseTheServer)
{
    // Set before the screen is built so that its cards come from this list. The link button is
    // never pressed here, so nothing has to answer at these addresses.
    qputenv("HALVORA_SERVERS", "sy=http://127.0.0.1:1,ps=http://127.0.0.1:2");
    SetupScreen *screen = show();
    EXPECT_EQ(screen->chosen().code, QStringLiteral("sy"));
    const QList<CountryCard *> cards = screen->findChildren<CountryCard *>(QStringLiteral("countryCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards.at(0)->selected());
    QTest::mouseClick(cards.at(1), Qt::LeftButton);
    EXPECT_EQ(screen->chosen().code, QStringLiteral("ps"));
    EXPECT_EQ(screen->chosen().server, QStringLiteral("http://127.0.0.1:2"));
    EXPECT_TRUE(cards.at(1)->selected());
    EXPECT_FALSE(cards.at(0)->selected());
}

TEST_F(SetupScreenTest, NarrowWindowShowsOneColumn)
{
    SetupScreen *screen = show();
    // 719 and 720 lie on either side of the switch: one column below 720, two panes from 720 on.
    // The version text is visible only with two panes, the form at each width.
    for (const auto &[width, two] :
         { std::pair { 719, false }, std::pair { 720, true }, std::pair { 1360, true } }) {
        screen->resize(width, 680);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->split()->twoPanes(), two) << width;
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("splitVersion"))->isVisible(), two) << width;
        EXPECT_TRUE(screen->split()->child()->isVisible());
    }
}

namespace {

// Gives a widget's rectangle in the screen's coordinates, so that widgets with different parents
// can be compared. The screen must be an ancestor of the widget, as mapTo requires.
QRect inScreen(const QWidget *widget, const QWidget *screen)
{
    return QRect(widget->mapTo(screen, QPoint(0, 0)), widget->size());
}

} // namespace

TEST_F(SetupScreenTest, FieldsStayWhereTheyAreWhenTheErrorShows)
{
    for (const QSize size : { QSize(1100, 680), QSize(1360, 860), QSize(720, 680) }) {
        SetupScreen *screen = show();
        screen->resize(size);
        QCoreApplication::processEvents();
        auto *email = screen->findChild<QLineEdit *>(QStringLiteral("emailInput"));
        auto *password = screen->findChild<QLineEdit *>(QStringLiteral("passwordInput"));
        auto *button = screen->findChild<QPushButton *>(QStringLiteral("linkButton"));
        const QRect emailBefore = inScreen(email, screen);
        const QRect passwordBefore = inScreen(password, screen);
        const QRect buttonBefore = inScreen(button, screen);
        press(screen); // empty: the error box appears
        QCoreApplication::processEvents();
        ASSERT_TRUE(screen->error()) << size.width();
        EXPECT_EQ(inScreen(email, screen), emailBefore) << size.width();
        EXPECT_EQ(inScreen(password, screen), passwordBefore) << size.width();
        // The inputs keep their places and only the button moves down, so the room for the error
        // box is taken from below the password.
        EXPECT_GT(inScreen(button, screen).top(), buttonBefore.top()) << size.width();
        EXPECT_EQ(button->height(), 48) << size.width();
        // Each size starts from a new screen, because an error left from the previous round would
        // already have shifted the button before it is measured.
        delete screen;
    }
}

TEST_F(SetupScreenTest, FormSitsInTheMiddleOfItsPane)
{
    SetupScreen *screen = show();
    for (const int width : { 720, 900, 1100, 1360 }) {
        screen->resize(width, 680);
        QCoreApplication::processEvents();
        QWidget *form = screen->split()->child();
        QWidget *pane = form->parentWidget();
        // Climbs from the form to the scroll area around it, whose rectangle is the pane's visible
        // space. The widgets between them may have a size of their own.
        while (pane && !qobject_cast<QScrollArea *>(pane))
            pane = pane->parentWidget();
        ASSERT_TRUE(pane) << width;
        const QRect formRect = inScreen(form, screen);
        const QRect paneRect = inScreen(pane, screen);
        EXPECT_TRUE(paneRect.contains(formRect)) << width;
        // One pixel of difference is allowed because QRect rounds its centre to whole pixels: a
        // width of 720 from x = 0 has its centre at 359.
        EXPECT_NEAR(formRect.center().x(), paneRect.center().x(), 1) << width;
    }
}

TEST_F(SetupScreenTest, TypedTextStartsAtTheRightInBothInputs)
{
    SetupScreen *screen = show();
    type(screen, QStringLiteral("doctor@clinic.test"), QStringLiteral("secret"));
    QCoreApplication::processEvents();
    static_cast<void>(screen->grab()); // an input places its text when it paints
    for (const char *name : { "emailInput", "passwordInput" }) {
        auto *input = screen->findChild<QLineEdit *>(QString::fromLatin1(name));
        // Position 0 is before the first typed character, so the cursor rectangle marks where the
        // text begins, not where typing ended.
        input->setCursorPosition(0);
        // The start of what was typed lies in the right half, so the text runs from the right.
        EXPECT_GT(input->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), input->width() / 2)
            << name;
    }
}

// The sentence supplies its own ellipsis, so one at the end of the label is dropped first:
// "المواعيد (2/7)…" keeps its "(2/7)" and the line still has a single "…". A label without an
// ellipsis, such as "المرضى", gets the same ending.
TEST_F(SetupScreenTest, ProgressLineHasOneEllipsis)
{
    const QString tail = QStringLiteral("… يحدث هذا مرة واحدة فقط.");
    const struct
    {
        QString label;
        QString shown;
    } cases[] = {
        { QStringLiteral("تجهيز البيانات…"), QStringLiteral("ننزّل تجهيز البيانات") + tail },
        { QStringLiteral("المرضى"), QStringLiteral("ننزّل المرضى") + tail },
        { QStringLiteral("المواعيد (2/7)…"), QStringLiteral("ننزّل المواعيد (2/7)") + tail },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SetupScreen::progressText(c.label), c.shown) << c.label.toStdString();
}
