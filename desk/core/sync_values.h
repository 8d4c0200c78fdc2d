#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Helpers of the sync engine for the values and names that travel between the store and the service.
namespace SyncValues {

// The table's label in the sync log and the first-sync progress; the name itself when it has none.
QString tableLabel(const QString &table);

// A pulled value as it is written to SQLite: booleans as 1 and 0, objects and lists as their
// JSON text, whole numbers as integers, everything else as it is.
QVariant toSql(const QVariant &value);

// Compact JSON text of a map or a list.
QString jsonText(const QVariant &value);

// The catalogue columns of the drugs table, in insert order.
const QStringList &drugColumns();

// One element of the service's drug list as the values of drugColumns(), in order.
QVariantList drugRow(const QVariantMap &drug);

// Whether the variant holds a JSON object / list as QJsonDocument::toVariant gives them.
bool isMap(const QVariant &value);
bool isList(const QVariant &value);

} // namespace SyncValues
