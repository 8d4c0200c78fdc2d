#pragma once

// The main of the test programs that run real web views. Included by exactly one file of each
// such program.

#include "clinic/synced_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QStandardPaths>

// The web engine's own code frees some objects through a base type; the sanitizer would stop
// the tests there.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// Web views share their graphics context with the window as they do in the program. Without
// a display they draw in software (and have no WebGL).
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    // The web engine's sandbox does not run as root.
    if (geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Every store a test opens has the clinic's tables, as in the program.
    installClinicTables();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
