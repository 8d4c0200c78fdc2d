#pragma once

#include "alerts.h"
#include "desk.h"
#include "fake_platform.h"
#include "nav_item.h"
#include "platform.h"
#include "scoped_globals.h"
#include "test_service.h"
#include "theme.h"

#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// A desk on a fresh database in a temporary home folder, the fake platform services and the
// reference service on a free loopback port, which is the only server the program knows.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The program's frame: fonts, Arabic locale, right to left, theme.
        installDeskFrame(*qApp);
        m_home.emplace("HOME", m_dir.path().toUtf8());
        fakes = FakePlatform::install();
        Alerts::reset();
        m_service = std::make_unique<TestService>();
        m_servers.emplace("HALVORA_SERVERS", (QStringLiteral("sy=") + m_service->url()).toUtf8());
        boot();
    }

    void TearDown() override
    {
        closeWindows();
        if (desk)
            settle(*desk);
        desk.reset();
        m_service.reset();
        Alerts::reset();
        Platform::reset();
        m_servers.reset();
        m_home.reset();
    }

    void boot()
    {
        if (desk)
            settle(*desk);
        desk.reset();
        desk = Desk::boot(m_dir.filePath(QStringLiteral("store/halvora-clinic.db")));
        ASSERT_TRUE(desk);
    }

    TestService &service() { return *m_service; }

    // Links the computer to the clinic as `member` and runs the first download.
    void linkAndDownload(const SeededMember &member, const QString &slug)
    {
        const QVariantList choices
            = QCoro::waitFor(desk->link(member.email, service().url(), member.password, slug));
        ASSERT_TRUE(choices.isEmpty());
        QCoro::waitFor(desk->firstSync());
        settle(*desk);
    }

    // Waits (bounded) until no sync run is in flight.
    static void settle(Desk &desk)
    {
        EXPECT_TRUE(QTest::qWaitFor([&desk] { return !desk.syncRunning(); }, 30000));
    }

    // Deletes every top-level window a test left, and lets deferred deletions run.
    static void closeWindows()
    {
        // Dialogs are windows too, and go with the window that holds them.
        QList<QPointer<QWidget>> windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            windows.append(window);
        for (const QPointer<QWidget> &window : windows)
            delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template<typename T> static T *find(QWidget *root, const QString &name)
    {
        return root->findChild<T *>(name);
    }

    // A nav item whose page is a plain labelled widget.
    static NavItem item(const QString &label, std::optional<Qt::Key> key = std::nullopt,
                        bool ownerOnly = false, bool managersOnly = false,
                        std::optional<QString> section = std::nullopt)
    {
        NavItem entry;
        entry.label = label;
        entry.icon = QStringLiteral("dashboard");
        entry.builder = [label](QWidget *parent) {
            auto *page = new QLabel(label, parent);
            page->setObjectName(QStringLiteral("page:") + label);
            return page;
        };
        entry.shortcut = key;
        entry.ownerOnly = ownerOnly;
        entry.managersOnly = managersOnly;
        entry.section = section;
        return entry;
    }

    // A refusal with a status (and body) for the next `times` requests (-1: until cleared).
    static Fault fault(int status, const QByteArray &body = {}, int times = -1)
    {
        Fault f;
        f.status = status;
        f.body = body;
        f.times = times;
        return f;
    }

    FakePlatform fakes;
    std::unique_ptr<Desk> desk;

private:
    QTemporaryDir m_dir;
    std::optional<ScopedEnv> m_home;
    std::optional<ScopedEnv> m_servers;
    std::unique_ptr<TestService> m_service;
};
