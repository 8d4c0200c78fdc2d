#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

// Texts read from the store, compared the way SQLite compares them, for the in-memory indexes
// that must return rows in the order an ORDER BY would.
namespace SqlTextOrder {

// UTF-16 compared in code point order, which is the byte order of the UTF-8 text that SQL
// compares: surrogates (characters beyond U+FFFF) sort after U+E000 to U+FFFF.
int codePointCompare(QStringView a, QStringView b);

// A column's value as text; NULL gives the empty text.
QString textOf(const QVariant &value);

} // namespace SqlTextOrder
