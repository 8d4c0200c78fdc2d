#pragma once

#include "app.h"
#include "clinic/edition/nav.h"
#include "page_stack.h"
#include "picture_settle.h"
#include "shell.h"
#include "shell_fixture.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTest>

// The program on the reference service's demo clinic, for picture makers: the computer is
// linked as the demo owner (or reception) and the first download has run; `openEntry`
// shows a side-bar entry of the clinic's shell, `picture` saves the window.
class DemoClinicTest : public ShellFixture
{
protected:
    // Seeds the demo clinic, links as its owner (or its reception member) and opens the shell.
    void openDemo(bool asReception = false)
    {
        ServiceSeed::demo(service().service());
        const ClinicSpec spec = ServiceSeed::demoSpec();
        SeededMember member;
        member.email = asReception ? spec.receptionEmail : spec.doctorEmail;
        member.password = asReception ? spec.receptionPassword : spec.doctorPassword;
        linkAndDownload(member, spec.slug);
        root = new DeskApp(*desk, [](Desk &d) { return clinicNav(d); });
        root->resize(1360, 860);
        root->show();
        QCoreApplication::processEvents();
    }

    DeskShell *shell() const { return qobject_cast<DeskShell *>(root->shown()); }

    // Selects the side-bar entry with this label and answers its page stack.
    PageStack *openEntry(const QString &label)
    {
        DeskShell *current = shell();
        EXPECT_TRUE(current);
        if (!current)
            return nullptr;
        const QList<NavItem> items = current->visibleItems();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].label == label) {
                current->go(i);
                QCoreApplication::processEvents();
                return current->stackOf(DeskShell::keyOf(items[i]));
            }
        }
        ADD_FAILURE() << "no entry " << label.toStdString();
        return nullptr;
    }

    // With HALVORA_SCREENS set, saves the window as <folder>/<name>-<width>.png at the
    // program's smallest and usual sizes.
    void picture(const QString &name)
    {
        savePictures(root, name, [this](const QSize &size) {
            root->resize(size);
            QCoreApplication::processEvents();
            settleWebViews(root);
        });
    }

    // The dialog of this name once it is shown (waited for), or null.
    template<typename T> T *shownDialog(const QString &name)
    {
        T *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                dialog = root->findChild<T *>(name);
                return dialog && dialog->isVisible();
            },
            5000);
        EXPECT_TRUE(dialog) << name.toStdString();
        return dialog;
    }

    // Closes every dialog still shown over the window.
    void closeDialogs()
    {
        for (QDialog *dialog : root ? root->findChildren<QDialog *>() : QList<QDialog *>()) {
            if (dialog->isVisible())
                dialog->reject();
        }
        QCoreApplication::processEvents();
    }

    // The demo clinic's patient of this name, as stored.
    Row patientNamed(const QString &name) const
    {
        return desk->db()
            .one(QStringLiteral("SELECT * FROM cl_patients WHERE name = ?"), { name })
            .value_or(Row {});
    }

    // Runs queued calls and deferred deletions, three rounds deep.
    static void settleAll()
    {
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    DeskApp *root = nullptr;
};
