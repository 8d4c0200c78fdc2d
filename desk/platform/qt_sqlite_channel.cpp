/*
 * Names Qt's per-application data location as the folder for databases.
 */
#include "qt_services.h"

#include <QStandardPaths>

QString QtSqliteChannel::databaseFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
