#include "value.h"

#include <cmath>
#include <limits>

#include <QMetaType>

namespace {
bool isNothing(const QVariant &value)
{
    // A JSON null arrives as a variant holding nullptr, which isNull() also reports.
    return !value.isValid() || value.isNull();
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace

QString s(const QVariant &value)
{
    if (isNothing(value))
        return {};
    return value.toString();
}

double n(const QVariant &value)
{
    if (isNothing(value))
        return 0;
    double result = 0;
    if (isNumber(value)) {
        result = value.toDouble();
    } else {
        bool ok = false;
        result = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    }
    return std::isfinite(result) ? result : 0;
}

qint64 i(const QVariant &value)
{
    const double rounded = std::round(n(value)); // halves away from zero
    constexpr double limit = 9.2e18; // stays inside qint64
    if (rounded >= limit)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(rounded);
}

bool b(const QVariant &value)
{
    if (isNothing(value))
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() == 1.0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString();
        return text == QLatin1String("1") || text == QLatin1String("true");
    }
    return false;
}
