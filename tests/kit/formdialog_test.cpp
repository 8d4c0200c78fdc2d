/*
 * Checks the life of a form dialog around a save that takes time: busy while it runs, open with a
 * message when it fails, closed and accepted when it works. The save is a coroutine that waits at
 * a gate, so a test can look at the dialog in the middle of a save and then let it finish. The
 * tests set the outcome in the script, start the save by button, key or call, and open the gate
 * only after that. The results are read straight after the gate opens.
 */
#include "error_box.h"
#include "field.h"
#include "form_dialog.h"
#include "kit_support.h"

#include <stdexcept>

#include <QCoroSignal>
#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Steers the save and counts its runs. An empty answer means saved, a text is the error to show,
// and fail throws instead and wins over the answer.
struct SaveScript
{
    Gate gate;
    int runs = 0;
    std::optional<QString> answer;
    bool fail = false;
};

// The save keeps a reference to the script, so the script must outlive any save that is still
// running. The field goes to the dialog; fieldOut only lends it to the test.
FormDialog *makeForm(SaveScript &script, Field **fieldOut = nullptr)
{
    auto *field = new Field(QStringLiteral("الاسم"));
    if (fieldOut)
        *fieldOut = field;
    return new FormDialog(QStringLiteral("مريض جديد"), { field },
                          [&script]() -> QCoro::Task<std::optional<QString>> {
                              // Counted before the wait, so a save that was started shows up even
                              // if the gate is never opened.
                              ++script.runs;
                              // Waits for the next opening, so an opening from before the save
                              // began does not count and each save needs its own.
                              co_await qCoro(&script.gate, &Gate::opened);
                              if (script.fail)
                                  throw std::runtime_error("Exception: تعذر الحفظ.");
                              co_return script.answer;
                          });
}

} // namespace

using Forms = KitTest;

TEST_F(Forms, ErrorTextKeepsTheDialogOpenAndSavingAgainClearsIt)
{
    SaveScript script;
    script.answer = QStringLiteral("اختر المريض.");
    Field *field = nullptr;
    QPointer<FormDialog> dialog = makeForm(script, &field);
    dialog->show();
    field->setText(QStringLiteral("سارة"));

    dialog->saveButton()->click();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled()); // a running save cannot be cancelled
    EXPECT_TRUE(dialog->saveButton()->text().isEmpty()); // the spinner shows instead
    // Cancel is disabled, but Esc reaches reject() without the button, so the dialog has to refuse
    // here as well.
    dialog->reject(); // Esc while saving does nothing
    EXPECT_TRUE(dialog->isVisible());
    script.gate.open();

    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->error(), QStringLiteral("اختر المريض."));
    EXPECT_TRUE(dialog->errorBox()->isVisible());
    EXPECT_EQ(dialog->errorBox()->message(), QStringLiteral("اختر المريض."));
    EXPECT_EQ(field->text(), QStringLiteral("سارة"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("حفظ"));

    dialog->saveButton()->click();
    EXPECT_FALSE(dialog->error().has_value()); // cleared while the new save runs
    EXPECT_FALSE(dialog->errorBox()->isVisible());
    // The save is still waiting at the gate and reads the answer only afterwards, so this second
    // run ends as saved.
    script.answer.reset();
    script.gate.open();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    // The pointer would be null if the dialog had already gone, and deleting null does nothing.
    delete dialog;
}

TEST_F(Forms, FailureShowsItsFullText)
{
    SaveScript script;
    script.fail = true;
    QPointer<FormDialog> dialog = makeForm(script);
    dialog->show();
    dialog->save();
    script.gate.open();
    EXPECT_TRUE(dialog->isVisible());
    // The text of the exception is shown as thrown, with its prefix, not replaced by a general
    // message.
    EXPECT_EQ(dialog->error(), QStringLiteral("Exception: تعذر الحفظ."));
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    delete dialog;
}

TEST_F(Forms, ControlEnterTwiceStartsOneSave)
{
    SaveScript script;
    Field *field = nullptr;
    QPointer<FormDialog> dialog = makeForm(script, &field);
    dialog->show();
    // Key presses and focus need an active window, hence the wait below before the first key.
    QApplication::setActiveWindow(dialog);
    field->lineEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
    // The keypad's Enter on another widget is a different way in, and it too must find the save
    // already running.
    QTest::keyClick(dialog->saveButton(), Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(script.runs, 1);
    EXPECT_TRUE(dialog->isBusy());
    script.gate.open();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    delete dialog;
}

TEST_F(Forms, PlainEnterInAFieldNeitherSavesNorCloses)
{
    SaveScript script;
    Field *field = nullptr;
    QPointer<FormDialog> dialog = makeForm(script, &field);
    dialog->show();
    field->lineEdit()->setFocus();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // The gate is never opened here; the count alone tells whether Enter began a save.
    EXPECT_EQ(script.runs, 0);
    EXPECT_TRUE(dialog->isVisible());
    delete dialog;
}

TEST_F(Forms, AskGivesTrueOnlyAfterASave)
{
    SaveScript script;
    {
        FormDialog *dialog = makeForm(script);
        auto task = FormDialog::ask(dialog);
        // The dialog is closed before the wait, because waitFor runs events until the task ends
        // and nobody else would close it.
        dialog->cancelButton()->click();
        EXPECT_FALSE(QCoro::waitFor(task));
    }
    {
        FormDialog *dialog = makeForm(script);
        auto task = FormDialog::ask(dialog);
        dialog->save();
        // The answer was never set, so the save succeeds and the dialog is accepted.
        script.gate.open();
        EXPECT_TRUE(QCoro::waitFor(task));
    }
    settle();
}

TEST_F(Forms, DialogGoneDuringSaveIsLeftAlone)
{
    SaveScript script;
    FormDialog *dialog = makeForm(script);
    dialog->show();
    dialog->save();
    delete dialog;
    script.gate.open(); // the save finishes into nothing
    // No dialog is left to ask, so the test passes by getting this far without a crash.
    SUCCEED();
}
