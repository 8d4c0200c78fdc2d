#include "clinic/synced_tables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// Every test executable runs with a real (offscreen) application object, so widgets,
// timers, network replies and coroutines behave as they do in the program.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Every store a test opens has the clinic's tables, as in the program.
    installClinicTables();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
