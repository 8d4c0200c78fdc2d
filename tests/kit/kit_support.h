#pragma once

#include "theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Every kit test runs with the program's frame: fonts, Arabic locale, right to left, theme.
class KitTest : public ::testing::Test
{
protected:
    void SetUp() override { installDeskFrame(*qApp); }
    // Runs deleteLater() and queued calls now.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// A hand-opened gate for asynchronous actions in tests: awaiting code resumes when open() is
// called (QCoro resumes a signal's awaiter through a queued call, which open() lets run).
class Gate : public QObject
{
    Q_OBJECT
public:
    void open()
    {
        Q_EMIT opened();
        QCoreApplication::sendPostedEvents();
    }
Q_SIGNALS:
    void opened();
};
