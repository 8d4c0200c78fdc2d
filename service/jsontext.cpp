/*
 * Gives ids that arrive as JSON strings or numbers one common text form.
 */
#include "jsontext.h"

QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Seventeen digits restore a double exactly: 42 gives "42", while 0.1 gives
    // "0.10000000000000001".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}
