/*
 * Chooses the SQLite binding call from the type a QVariant holds and returns SQLite's result code
 * for the caller to check. Plain text is bound in place, while text or bytes produced during the
 * call are copied by SQLite, because they vanish on return.
 */
#include "sqlite_bind.h"

#include "time_text.h"

#include <limits>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

int bindValue(sqlite3_stmt *stmt, int slot, const QVariant &value)
{
    // In Qt 6 a variant holding a null QString is not itself null, so it passes this test and is
    // bound as empty text below.
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, slot);
    // For temporaries: SQLITE_TRANSIENT makes SQLite take its own copy before the QByteArray is
    // destroyed.
    auto bindCopy = [&](const QByteArray &text) {
        return sqlite3_bind_text64(stmt, slot, text.constData(), quint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    };
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Refers to the string inside the variant instead of a toString() result, since the
        // SQLITE_STATIC binding keeps pointing at its characters after this function returns.
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.isNull())
            return sqlite3_bind_text(stmt, slot, "", 0, SQLITE_STATIC);
        // The length is in bytes, two per UTF-16 unit: "abc" is bound as 6.
        return sqlite3_bind_text16(stmt, slot, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
    }
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, slot, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(stmt, slot, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // SQLite integers are signed 64-bit. A larger unsigned value is bound as a double, which
        // keeps its size but may lose its last digits.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return sqlite3_bind_int64(stmt, slot, value.toLongLong());
        return sqlite3_bind_double(stmt, slot, value.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, slot, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, slot, bytes.constData(), quint64(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonDocument: {
        // Structured values are stored as their compact JSON text.
        const QJsonValue json = QJsonValue::fromVariant(value);
        if (json.isObject())
            return bindCopy(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
        if (json.isArray())
            return bindCopy(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
        return bindCopy(json.toVariant().toString().toUtf8());
    }
    case QMetaType::QDateTime:
        return bindCopy(utcText(value.toDateTime()).toUtf8());
    default:
        // A type that has no conversion to text ends up as an empty text, not as null.
        return bindCopy(value.toString().toUtf8());
    }
}
