#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The keys of one JSON object in the order the text writes them (Qt's JSON classes sort
// them). path names the object: each entry is a key of the object above it, starting at the
// document's top object. Empty when the text is not valid JSON up to that object or when
// there is no object at the path. A key written twice counts at its first place.
QStringList jsonKeysAt(const QByteArray &json, const QStringList &path);

// Where the account's decoder records the keys of its payment methods, in the order the
// service sent them, beside the methods' map (Qt's JSON classes sort the keys).
inline const QString paymentMethodsOrderKey = QStringLiteral("payment_methods_order");
