/*
 * Converts values that come from the service into what the store writes, and builds rows for the
 * drugs table. toSql() handles single pulled values, using isMap(), isList() and jsonText() for
 * structured ones. drugRow() works by position: its values must stay in the order of
 * drugColumns(), and it derives the two search fields itself.
 */
#include "sync_values.h"

#include "digits.h"
#include "edition_tables.h"
#include "value.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SyncValues {

QString tableLabel(const QString &table)
{
    // The second argument is the fallback, so an unlabelled table shows its own name.
    return EditionTables::installed().labels.value(table, table);
}

bool isMap(const QVariant &value)
{
    // Tests the exact type held, not whether it could convert; a QVariantHash is not accepted.
    return value.metaType().id() == QMetaType::QVariantMap;
}

bool isList(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

QString jsonText(const QVariant &value)
{
    if (isMap(value))
        return QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact));
    if (isList(value))
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    // Scalars give a null string, not their JSON form, so callers check the type first.
    return {};
}

QVariant toSql(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return jsonText(value);
    case QMetaType::Double: {
        // JSON numbers may arrive as doubles; a whole number is written as an integer so that
        // text columns read "12", not "12.0", as they do for local writes.
        const double number = value.toDouble();
        // 12.0 becomes 12, while 12.5 stays a double. The bound lies just below 2^53 (about
        // 9.007e15), up to which a double holds each whole number exactly, and keeps the cast
        // within range. NaN and infinities fail the first test and pass through unchanged.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return static_cast<qint64>(number);
        return value;
    }
    case QMetaType::Nullptr:
        // A JSON null becomes an invalid variant, which bindValue() binds as SQL NULL.
        return {};
    default:
        return value;
    }
}

const QStringList &drugColumns()
{
    // Adding or moving a column here needs the same change in the list drugRow() returns, or
    // values land under the wrong names.
    static const QStringList columns { QStringLiteral("id"),           QStringLiteral("name"),
                                       QStringLiteral("generic_name"), QStringLiteral("strength"),
                                       QStringLiteral("form"),         QStringLiteral("form_label"),
                                       QStringLiteral("manufacturer"), QStringLiteral("barcode"),
                                       QStringLiteral("pack_units"),   QStringLiteral("strip_units"),
                                       QStringLiteral("price"),        QStringLiteral("rx_only"),
                                       QStringLiteral("search"),       QStringLiteral("skey") };
    return columns;
}

QVariantList drugRow(const QVariantMap &drug)
{
    const auto field = [&drug](const char *key) { return drug.value(QLatin1String(key)); };
    const QVariant tradeName = field("trade_name");
    // A missing or null trade_name falls back to name. An empty text is not null, so it is kept
    // and gives an empty name.
    const QVariant name = tradeName.isNull() ? field("name") : tradeName;

    // Built from the name chosen above, so the search text agrees with the name stored in the row.
    // The fields are joined with blanks before being normalised as one text.
    const QString search
        = DrugSearch::normalize(QStringList { s(name), s(field("generic_name")), s(field("manufacturer")),
                                              s(field("form_label")), s(field("barcode")) }
                                    .join(QLatin1Char(' ')));
    const QVariant searchKey = field("search_key");
    // The service's key is used only when it is non-empty text; a number or null is ignored.
    // Otherwise the key is made from the skeletons of both names, and trimming removes the joining
    // blank when one of them is empty.
    const QString skey = searchKey.metaType().id() == QMetaType::QString && !searchKey.toString().isEmpty()
        ? searchKey.toString()
        : (DrugSearch::skeleton(s(name)) + QLatin1Char(' ') + DrugSearch::skeleton(s(field("generic_name"))))
              .trimmed();

    // Only rx_only is converted; the other catalogue fields are written as the service sent them
    // (objects and lists, which no well-formed catalogue holds, still go in as their JSON text).
    const auto plain = [](const QVariant &value) {
        // Null is handled here because such a value would otherwise be returned as it is. Unlike
        // toSql(), this leaves a double such as 12.0 a double.
        if (value.metaType().id() == QMetaType::Nullptr)
            return QVariant();
        return isMap(value) || isList(value) ? toSql(value) : value;
    };
    // Fourteen values for the fourteen names in drugColumns(). rx_only goes through toSql(), so
    // true is written as 1, and the last two are the derived search fields.
    return { s(field("id")),
             plain(name),
             plain(field("generic_name")),
             plain(field("strength")),
             plain(field("form")),
             plain(field("form_label")),
             plain(field("manufacturer")),
             plain(field("barcode")),
             plain(field("pack_units")),
             plain(field("strip_units")),
             plain(field("price")),
             toSql(field("rx_only")),
             search,
             skey };
}

} // namespace SyncValues
