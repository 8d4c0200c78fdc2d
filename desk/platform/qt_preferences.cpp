/*
 * Reads and writes preferences through a QSettings object made afresh for each call.
 */
#include "qt_services.h"

#include <QSettings>

QVariant QtPreferences::value(const QString &key, const QVariant &fallback) const
{
    return QSettings().value(key, fallback);
}

void QtPreferences::setValue(const QString &key, const QVariant &value)
{
    QSettings().setValue(key, value);
}
