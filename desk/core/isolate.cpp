/*
 * Wraps shown text in direction isolates, as Unicode marks or as an HTML element, and strips such
 * marks again; empty text stays empty, so a caller can still test it for emptiness.
 */
#include "isolate.h"

namespace {
constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);

bool isIsolateMark(QChar c)
{
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2069;
}
} // namespace

QString isolate(const QString &value)
{
    if (value.isEmpty())
        return value;
    return firstStrongIsolate + value + popDirectionalIsolate;
}

QString isolateHtml(const QString &escapedValue)
{
    if (escapedValue.isEmpty())
        return escapedValue;
    return QStringLiteral("<bdi>") + escapedValue + QStringLiteral("</bdi>");
}

QString withoutIsolates(QString text)
{
    text.removeIf(isIsolateMark);
    return text;
}
