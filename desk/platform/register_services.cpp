/*
 * Creates one service of each kind and moves it into Platform, which holds it from then on.
 * Registering QtWebViews loads no web module yet; that waits for the first view.
 */
#include "dbus_notifications.h"
#include "platform.h"
#include "qt_services.h"

void registerPlatformServices()
{
    Platform::registerFilePicker(std::make_unique<QtFilePicker>());
    Platform::registerWebViews(std::make_unique<QtWebViews>());
    Platform::registerNotifications(std::make_unique<DbusNotifications>());
    Platform::registerPrinting(std::make_unique<QtPrintService>());
    Platform::registerPreferences(std::make_unique<QtPreferences>());
    Platform::registerSqlite(std::make_unique<QtSqliteChannel>());
    Platform::registerUrlOpener(std::make_unique<QtUrlOpener>());
}
