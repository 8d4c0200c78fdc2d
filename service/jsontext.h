#pragma once

#include <QJsonValue>
#include <QString>

// A JSON value as text: a string as it stands, a number in full precision, anything else empty.
QString jsonText(const QJsonValue &value);
