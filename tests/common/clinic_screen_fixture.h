#pragma once

#include "clinic_fixture.h"
#include "fake_platform.h"
#include "page_stack.h"
#include "picture_settle.h"
#include "platform.h"
#include "theme.h"

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A clinic screen on the real store: the clinic fixture (fresh database, fixed zone and
// clock, a doctor signed in) with the program's frame (fonts, Arabic locale, right to left,
// theme), the fake platform services and a window of the program's size whose page stack
// holds the screens under test.
class ClinicScreenTest : public ClinicTest
{
protected:
    void SetUp() override
    {
        installDeskFrame(*qApp);
        ClinicTest::SetUp();
        fakes = FakePlatform::install();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("mainWindow"));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget, window.get());
        layout->addWidget(stack);
        window->resize(1360, 860);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        settle();
        ClinicTest::TearDown();
        Platform::reset();
    }

    // Shows page on top of the window's page stack (the stack owns it) and lays it out.
    template<typename W> W *open(W *page)
    {
        stack->push(page);
        settle();
        return page;
    }

    // Runs queued calls and deferred deletions now.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The visible button with this text (dialogs included), or null.
    static QAbstractButton *button(const QString &text)
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *candidate = qobject_cast<QAbstractButton *>(widget);
            if (candidate && candidate->isVisible() && candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // Clicks the visible button with this text; fails the test when there is none.
    static void click(const QString &text)
    {
        QAbstractButton *target = button(text);
        ASSERT_TRUE(target) << text.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    // With HALVORA_SCREENS set, saves the window as <folder>/<name>-<width>.png at the
    // program's smallest and usual sizes.
    void picture(const QString &name)
    {
        savePictures(window.get(), name, [this](const QSize &size) {
            window->resize(size);
            settle();
            settleWebViews(window.get());
        });
    }

    FakePlatform fakes;
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
};
