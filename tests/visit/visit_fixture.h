#pragma once

#include "clinic/screens/visit/rx_row.h"
#include "clinic/screens/visit/visit_screen.h"
#include "clinic_screen_fixture.h"
#include "digits.h"
#include "toast.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

// Every message bar the window showed, in order (a later one replaces an earlier at once).
class ToastLog : public QObject
{
public:
    ToastLog() { qApp->installEventFilter(this); }

    QStringList messages;
    QList<bool> errors;

    QString last() const { return messages.isEmpty() ? QString() : messages.last(); }
    bool lastIsError() const { return !errors.isEmpty() && errors.last(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *bar = qobject_cast<ToastBar *>(watched)) {
                messages << bar->message();
                errors << bar->isError();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The visit screen on the real store, driven by keys and clicks.
class VisitScreenTest : public ClinicScreenTest
{
protected:
    // A patient with an open visit of today; answers the visit's id.
    QString newVisit(const QString &name = QStringLiteral("سارة الخطيب"), const QVariantMap &extra = {})
    {
        QVariantMap values = extra;
        values.insert(QStringLiteral("name"), name);
        patientId = clinic->savePatient(values);
        return clinic->startVisit(patientId);
    }

    VisitScreen *openPage(const QString &visitId) { return whole(open(new VisitScreen(*clinic, visitId))); }

    // Waits for the parts of the page built after its first paint, then lays them out.
    static VisitScreen *whole(VisitScreen *page)
    {
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->isComplete(); }, 10'000));
        settle();
        return page;
    }

    // Types text key by key into a widget, Arabic letters and digits included.
    static void type(QWidget *widget, const QString &text)
    {
        widget->setFocus(Qt::OtherFocusReason);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    static void type(VisitScreen *page, const QString &key, const QString &text)
    {
        QWidget *input = page->input(key);
        ASSERT_TRUE(input) << key.toStdString();
        type(input, text);
    }

    // Clears an input the way a user does: select all, then delete.
    static void clear(QWidget *widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(widget, Qt::Key_Delete);
    }

    // Control+S where the focus is (or on the page), then waits for the save to end.
    static void pressSave(VisitScreen *page)
    {
        QWidget *target = QApplication::focusWidget();
        if (!target || !page->isAncestorOf(target))
            target = page;
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
        waitSaved(page);
    }

    static void waitSaved(VisitScreen *page)
    {
        EXPECT_TRUE(QTest::qWaitFor([page] { return !page->isSaving(); }, 10'000));
        settle();
    }

    // Adds a line with the head's "سطر" button; answers its row.
    RxRow *addLine(VisitScreen *page)
    {
        const qsizetype before = page->rows().size();
        click(QStringLiteral("سطر"));
        EXPECT_EQ(page->rows().size(), before + 1);
        return page->rows().isEmpty() ? nullptr : page->rows().last();
    }

    // A catalogue drug, searchable as the sync writes it.
    void drug(const QString &id, const QString &name, const QString &strength = {}, const QString &form = {},
              const QString &formLabel = {}, const QString &generic = {})
    {
        db().exec(
            QStringLiteral("INSERT INTO drugs (id, name, generic_name, strength, form, form_label, search) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { id, name, generic, strength, form, formLabel,
              DrugSearch::normalize(QStringList { name, generic, formLabel }.join(QLatin1Char(' '))) });
    }

    QVariant column(const QString &table, const QString &id, const QString &name) const
    {
        return row(table, id).value(name);
    }

    bool onTop(QWidget *page) const { return stack->top() == page; }

    QString patientId;
};
