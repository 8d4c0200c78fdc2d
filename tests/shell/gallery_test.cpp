// Renders the setup screen, the workspace chooser, the progress view, the lock screen, the
// shell for an owner and for reception, and the notices, a form and a confirmation as sheets
// over the shell, at the window's smallest and usual sizes. With
// HALVORA_SCREENS set to a folder, the pictures are saved there (scripts/screens).
#include "app.h"
#include "clinic/edition/nav.h"
#include "confirm.h"
#include "date_field.h"
#include "demo_clinic_fixture.h"
#include "dialog_sheet.h"
#include "field.h"
#include "form_dialog.h"
#include "lock_screen.h"
#include "picture_settle.h"
#include "segmented.h"
#include "setup_screen.h"
#include "shell.h"
#include "shell_fixture.h"
#include "shell_notices.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The smallest size comes first; app() opens the window at it.
const QList<QSize> kSizes = { QSize(1100, 680), QSize(1360, 860) };

// Grabs the widget at both sizes and hands the pictures on for saving. An ASSERT in here ends only
// this helper, not the test that called it.
void keep(QWidget *widget, const QString &name)
{
    for (const QSize &size : kSizes) {
        widget->resize(size);
        QCoreApplication::processEvents();
        const QImage image = widget->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // A grab on a high-density display has more pixels than the widget has units: at a ratio
        // of 2, 1100 x 680 becomes 2200 x 1360. Dividing brings it back to the requested size.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), size);
        // The width alone tells the two pictures apart, so sizes added to the list need widths of
        // their own.
        keepPicture(image, QStringLiteral("shell-%1-%2.png").arg(name).arg(size.width()));
    }
}

} // namespace

class ShellGallery : public ShellFixture
{
protected:
    DeskApp *app()
    {
        auto *root = new DeskApp(*desk, [](Desk &d) { return clinicNav(d); });
        root->resize(kSizes.first());
        root->show();
        return root;
    }

    // Works for the set-up and the lock screen alike, because both give their inputs these object
    // names.
    static void type(QWidget *screen, const QString &email, const QString &password)
    {
        screen->findChild<Field *>(QStringLiteral("emailField"))->setText(email);
        screen->findChild<QLineEdit *>(QStringLiteral("passwordInput"))->setText(password);
    }
};

TEST_F(ShellGallery, SetupChooserAndProgress)
{
    // This doctor belongs to more than one workspace, so a correct sign-in without a slug stops at
    // the chooser. Submitting again with the first workspace's slug goes on to the download.
    const TestService::SharedDoctor shared = service().seedSharedDoctor();
    DeskApp *root = app();
    auto *setup = qobject_cast<SetupScreen *>(root->shown());
    ASSERT_TRUE(setup);
    keep(root, QStringLiteral("setup"));

    type(setup, shared.doctor.email, QStringLiteral("wrong"));
    setup->submit();
    ASSERT_TRUE(QTest::qWaitFor([setup] { return !setup->busy(); }, 30000));
    keep(root, QStringLiteral("setup-error"));

    type(setup, shared.doctor.email, shared.doctor.password);
    setup->submit();
    ASSERT_TRUE(QTest::qWaitFor([setup] { return setup->view() == SetupScreen::View::Chooser; }, 30000));
    keep(root, QStringLiteral("chooser"));

    const auto gate = std::make_shared<FaultGate>();
    // The held answer keeps the progress view up while it is resized and grabbed twice. The gate
    // is opened only after the pictures, and the test then waits for the desk to be ready.
    service().fault(QStringLiteral("changes"), Fault::held(gate));
    setup->submit(shared.first.slug);
    ASSERT_TRUE(QTest::qWaitFor([setup] { return setup->view() == SetupScreen::View::Progress; }, 30000));
    keep(root, QStringLiteral("progress"));
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return desk->stage == Stage::ready; }, 30000));
    settle(*desk);
}

TEST_F(ShellGallery, LockAndShells)
{
    const SeededClinic clinic = service().seedClinic();
    service().addNotice(clinic.workspaceId, QStringLiteral("patient"), QStringLiteral("موعد جديد من الموقع"),
                        QStringLiteral("حجزت سلمى موعداً ليوم الخميس."));
    linkAndDownload(clinic.doctor, clinic.slug);
    QCoro::waitFor(desk->loadNotices());
    // Set by hand, so the owner's picture includes an available update without one being looked
    // up.
    desk->update = QVariantMap { { QStringLiteral("version"), QStringLiteral("3.7.0") },
                                 { QStringLiteral("notes"), QStringLiteral("تحسينات في الطباعة") } };
    DeskApp *root = app();
    ASSERT_TRUE(qobject_cast<DeskShell *>(root->shown()));
    keep(root, QStringLiteral("owner"));

    // Taken away again so that the update does not appear in the lock and reception pictures.
    desk->update.reset();
    desk->lock();
    auto *lock = qobject_cast<LockScreen *>(root->shown());
    ASSERT_TRUE(lock);
    keep(root, QStringLiteral("lock"));

    type(lock, clinic.reception.email, clinic.reception.password);
    lock->signIn();
    ASSERT_TRUE(
        QTest::qWaitFor([root] { return qobject_cast<DeskShell *>(root->shown()) != nullptr; }, 30000));
    settle(*desk);
    keep(root, QStringLiteral("reception"));
}

// Saves the window with a dialog over it at both sizes, the dialog whole inside the window.
void keepSheet(QWidget *window, QDialog *dialog, const QString &name)
{
    for (const QSize &size : kSizes) {
        window->resize(size);
        QCoreApplication::processEvents();
        // A second pass handles events that were posted while the first one dealt with the resize,
        // so the sheet is in place before it is measured.
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_TRUE(dialog->isVisible());
        // The dialog is a child here and not a window of its own, so its corner is mapped into the
        // window's coordinates before the two rectangles are compared.
        EXPECT_TRUE(window->rect().contains(QRect(dialog->mapTo(window, QPoint(0, 0)), dialog->size())))
            << name.toStdString() << " at " << size.width();
        // The side bar too lies under the barrier.
        const auto *sideBar = window->findChild<QWidget *>(QStringLiteral("shellSideBar"));
        ASSERT_TRUE(sideBar);
        // A point halfway across the side bar and 8 units above its bottom edge.
        const QPoint sidePoint = sideBar->mapTo(window, QPoint(sideBar->width() / 2, sideBar->height() - 8));
        // childAt() returns the topmost visible child at the point. It must be the newest sheet,
        // which shows that the side bar cannot be clicked while the dialog is open.
        EXPECT_EQ(window->childAt(sidePoint), DialogSheet::sheetsOf(window).last()) << name.toStdString();
        const QImage image = window->grab().toImage();
        // Lightness runs from 0 to 255, so a value under 200 means the bar is visibly dimmed. The
        // point is multiplied by the pixel ratio because the image is indexed in device pixels.
        EXPECT_LT(image.pixelColor(sidePoint * image.devicePixelRatio()).lightness(), 200)
            << name.toStdString();
    }
    keep(window, name);
}

TEST_F(ShellGallery, SheetsOverTheShell)
{
    const SeededClinic clinic = service().seedClinic();
    service().addNotice(clinic.workspaceId, QStringLiteral("patient"), QStringLiteral("موعد جديد من الموقع"),
                        QStringLiteral("حجزت سلمى موعداً ليوم الخميس."));
    service().addNotice(clinic.workspaceId, QStringLiteral("stock"), QStringLiteral("نفد مخزون القفازات"),
                        QString(), true);
    linkAndDownload(clinic.doctor, clinic.slug);
    QCoro::waitFor(desk->loadNotices());
    DeskApp *root = app();
    auto *shell = qobject_cast<DeskShell *>(root->shown());
    ASSERT_TRUE(shell);

    NoticesDialog *notices = showNotices(shell, *desk);
    ASSERT_TRUE(QTest::qWaitFor([notices] { return notices->rowCount() == 2; }, 30000));
    keepSheet(root, notices, QStringLiteral("sheet-notices"));
    // Closed before the form opens, so that the form is the only sheet when its pictures are
    // taken.
    notices->accept();
    QCoreApplication::processEvents();

    auto *gender = new Segmented(
        { { QStringLiteral("m"), QStringLiteral("ذكر") }, { QStringLiteral("f"), QStringLiteral("أنثى") } },
        true);
    gender->setValue(QStringLiteral("f"));
    auto *name = new Field(QStringLiteral("الاسم"));
    name->setText(QStringLiteral("سلمى خليل"));
    // The save callback answers with an error text whatever is typed, so the form stays open with
    // its error showing, ready for the picture.
    auto *form = new FormDialog(
        QStringLiteral("مريض جديد"),
        { name, new Field(QStringLiteral("الهاتف"), { .hint = QStringLiteral("09xx xxx xxx") }),
          new DateField(QStringLiteral("تاريخ الميلاد")), gender,
          new Field(QStringLiteral("ملاحظات"), { .multiline = true }) },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("رقم الهاتف غير صحيح."); },
        520, QStringLiteral("حفظ"), shell);
    // The task is kept and not awaited yet: waiting here would block, since the form is answered
    // only by the clicks further down.
    auto formTask = FormDialog::ask(form);
    form->save();
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->error().has_value(); }, 10000));
    keepSheet(root, form, QStringLiteral("sheet-form"));

    // A confirmation asked from the form stands over it.
    auto confirmTask = confirm(form, QStringLiteral("تجاهل التغييرات؟"),
                               QStringLiteral("لم يُحفظ المريض بعد. إن أغلقت النموذج الآن ضاع ما كتبته فيه."),
                               QStringLiteral("تجاهل"), true);
    auto *confirmation = root->findChild<QDialog *>(QStringLiteral("confirmDialog"));
    ASSERT_TRUE(confirmation);
    // The form's sheet and the confirmation's sheet are both up, the confirmation last and so on
    // top.
    EXPECT_EQ(DialogSheet::sheetsOf(root).size(), 2);
    keepSheet(root, confirmation, QStringLiteral("sheet-confirm"));
    // The sheets are answered from the top down, first the confirmation and then the form. Each
    // task must finish with a negative result, and both are finished before the test ends.
    confirmation->reject();
    EXPECT_FALSE(QCoro::waitFor(confirmTask));
    form->cancelButton()->click();
    EXPECT_FALSE(QCoro::waitFor(formTask));
    settle(*desk);
}

// The demo clinic's shell, through the fixture the clinic's picture makers share.
class DemoClinicShell : public DemoClinicTest
{
};

TEST_F(DemoClinicShell, OpensEveryOwnerEntry)
{
    openDemo();
    ASSERT_TRUE(shell());
    const QList<NavItem> items = shell()->visibleItems();
    // Without this, an empty list would let the loop below pass with nothing opened.
    ASSERT_FALSE(items.isEmpty());
    for (const NavItem &item : items)
        EXPECT_TRUE(openEntry(item.label)) << item.label.toStdString();
}
