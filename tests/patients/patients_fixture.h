#pragma once

#include "clinic_screen_fixture.h"
#include "field.h"
#include "form_dialog.h"
#include "list_row.h"
#include "text.h"

#include <memory>
#include <optional>

#include <QApplication>
#include <QCoroTask>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

// Where a task that the test started but does not wait for has got to.
template<typename T> struct Started
{
    bool done = false;
    std::optional<T> value;
};

// The patients screens on the clinic-screen fixture: helpers to start a task that shows a
// dialog, find that dialog, type into it and click in it.
class PatientsTest : public ClinicScreenTest
{
protected:
    // Runs task on and records its result once it completes.
    template<typename T> static std::shared_ptr<Started<T>> start(QCoro::Task<T> task)
    {
        auto state = std::make_shared<Started<T>>();
        follow<T>(std::move(task), state);
        settle();
        return state;
    }

    template<typename T>
    static QCoro::Task<void> follow(QCoro::Task<T> task, std::shared_ptr<Started<T>> state)
    {
        state->value = co_await std::move(task);
        state->done = true;
    }

    static QCoro::Task<void> followVoid(QCoro::Task<void> task, std::shared_ptr<Started<bool>> state)
    {
        co_await std::move(task);
        state->value = true;
        state->done = true;
    }

    static std::shared_ptr<Started<bool>> startVoid(QCoro::Task<void> task)
    {
        auto state = std::make_shared<Started<bool>>();
        followVoid(std::move(task), state);
        settle();
        return state;
    }

    // The visible widget of a type (a dialog sheet, say; the last one found when there are
    // several), or null.
    template<typename W> static W *shown()
    {
        W *found = nullptr;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *candidate = qobject_cast<W *>(widget); candidate && candidate->isVisible())
                found = candidate;
        }
        return found;
    }

    static FormDialog *form() { return shown<FormDialog>(); }

    // Types text key by key into a widget, as a keyboard of any layout does.
    static void type(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(widget, &release);
        }
        settle();
    }

    // Replaces the text of a labelled field by typing.
    static void retype(Field *field, const QString &text)
    {
        if (QLineEdit *line = field->lineEdit()) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Delete);
            type(line, text);
        } else {
            field->textEdit()->selectAll();
            QTest::keyClick(field->textEdit(), Qt::Key_Delete);
            type(field->textEdit(), text);
        }
    }

    // The labelled field of a dialog or page.
    static Field *field(QWidget *root, const QString &objectName)
    {
        auto *found = root->findChild<Field *>(objectName);
        EXPECT_TRUE(found) << objectName.toStdString();
        return found;
    }

    static void clickWidget(QWidget *widget, const QPoint &at = {})
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle();
    }

    // The visible list rows under root with this title.
    static QList<ListRow *> rowsTitled(QWidget *root, const QString &title)
    {
        QList<ListRow *> found;
        for (ListRow *row : root->findChildren<ListRow *>()) {
            if (row->isVisibleTo(root) && row->titleText()->text() == title)
                found << row;
        }
        return found;
    }

    // A patient with more columns than a name.
    QString patientWith(const QVariantMap &values) { return clinic->savePatient(values); }
};
