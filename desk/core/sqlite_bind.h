#pragma once

#include <QVariant>

struct sqlite3_stmt;

// Binds one value to a statement's slot as the store writes it: null for none, numbers as
// numbers, a null text as the empty text, structured values as their compact JSON text, a
// moment as its UTC timestamp text. Texts are bound without a copy: the caller keeps the
// values alive until the statement is reset and its bindings cleared.
int bindValue(sqlite3_stmt *stmt, int slot, const QVariant &value);
