#pragma once

#include "clinic_screen_fixture.h"
#include "error_box.h"
#include "field.h"
#include "form_dialog.h"
#include "typing.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The money dialogs on the real store: a page on screen to open them from, and helpers to
// find, fill and save the dialog that is showing.
class BillingDialogTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        host = open(new QWidget);
    }

    Row patientRow(const QString &name) { return row(QStringLiteral("cl_patients"), patient(name)); }

    // The form dialog with this object name once it shows.
    FormDialog *shown(const QString &name) const
    {
        FormDialog *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                found = host->window()->findChild<FormDialog *>(name);
                return found && found->isVisible();
            },
            5000);
        EXPECT_TRUE(found && found->isVisible()) << name.toStdString();
        return found && found->isVisible() ? found : nullptr;
    }

    static Field *field(QWidget *dialog, const QString &name) { return dialog->findChild<Field *>(name); }

    static void type(Field *target, const QString &text)
    {
        ASSERT_TRUE(target);
        target->lineEdit()->setFocus();
        typeInto(target->lineEdit(), text);
        settle();
    }

    static void save(FormDialog *dialog)
    {
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Without deferred deletions: a closed dialog can still be asked whether it shows.
        QCoreApplication::processEvents();
    }

    // The error the dialog shows, or the empty text.
    static QString error(FormDialog *dialog)
    {
        return dialog && dialog->errorBox()->isVisible() ? dialog->error().value_or(QString()) : QString();
    }

    QPointer<QWidget> host;
};
