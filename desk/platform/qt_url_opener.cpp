/*
 * Passes the address to the desktop's handler and returns Qt's answer.
 */
#include "qt_services.h"

#include <QDesktopServices>

bool QtUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
