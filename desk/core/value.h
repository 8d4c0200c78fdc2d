#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// A row is a string-keyed map of column name to text, number or null, as the database or
// the service's JSON gives it. Values are never trusted to have a type: read them through
// s, n, i and b.
using Row = QVariantMap;
using Rows = QList<Row>;

// "" for null, else the value's text form.
QString s(const QVariant &value);
// 0 for null or anything that is not a finite number; numbers as they are; texts trimmed and parsed.
double n(const QVariant &value);
// n rounded to the nearest whole number, halves away from zero.
qint64 i(const QVariant &value);
// true for true, 1, "1" and "true"; false otherwise.
bool b(const QVariant &value);
