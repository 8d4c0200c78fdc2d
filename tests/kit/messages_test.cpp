/*
 * Checks the short message bar at the window and the yes-or-no dialog. toast() is given a child
 * widget, and the bar is then looked up on the window. confirm() returns a task whose dialog is
 * already open, so a test can act on the dialog first and wait for the answer after.
 */
#include "confirm.h"
#include "kit_support.h"
#include "toast.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

using Messages = KitTest;

TEST_F(Messages, SecondToastReplacesTheFirstAtOnce)
{
    QWidget window;
    window.resize(900, 600);
    auto *child = new QWidget(&window);
    window.show();
    toast(child, QStringLiteral("تم الحفظ"));
    // A QPointer turns null when its bar is deleted, so it can still be asked after the second
    // toast.
    QPointer<ToastBar> first = ToastBar::current(&window);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->duration(), 3000);
    EXPECT_FALSE(first->isError());
    toast(child, QStringLiteral("تعذر الحفظ"), true);
    ToastBar *second = ToastBar::current(&window);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    // The first bar may be hidden and not yet deleted here; settle() below runs the deferred
    // deletion, after which it must be gone.
    EXPECT_TRUE(!first || first->isHidden());
    EXPECT_EQ(second->message(), QStringLiteral("تعذر الحفظ"));
    EXPECT_EQ(second->duration(), 5000);
    EXPECT_EQ(second->width(), ToastBar::barWidth);
    settle();
    EXPECT_FALSE(first);
    EXPECT_EQ(window.findChildren<ToastBar *>().size(), 1);
}

TEST_F(Messages, ConfirmGivesTrueOnlyForTheConfirmingButton)
{
    QWidget window;
    window.show();
    const struct
    {
        const char *button;
        bool result;
    } cases[] = { { "confirm", true }, { "cancel", false }, { nullptr, false } };
    for (const auto &c : cases) {
        auto task = confirm(&window, QStringLiteral("حذف الموعد"), QStringLiteral("هل تريد حذف الموعد؟"),
                            QStringLiteral("حذف"), true);
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
        ASSERT_NE(dialog, nullptr);
        if (c.button)
            dialog->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        else
            dialog->reject(); // Esc or the window's close button
        EXPECT_EQ(QCoro::waitFor(task), c.result);
        // Lets the closed dialog be deleted, or the next case could find it by the same name.
        settle();
    }
}

TEST_F(Messages, ConfirmWhoseWindowGoesAwayGivesFalse)
{
    auto *window = new QWidget;
    window->show();
    auto task = confirm(window, QStringLiteral("تأكيد"), QStringLiteral("نص"), QStringLiteral("موافق"));
    delete window;
    EXPECT_FALSE(QCoro::waitFor(task));
}
