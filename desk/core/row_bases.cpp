/*
 * Tracks in _bases what each row with unsent changes last shared with the service. A record with a
 * null base marks a row never sent, a JSON base serves for merging, and no record means there is
 * nothing to compare with. The sending function fills a null base, accepted removes or replaces
 * the record, and rebase moves it on after a merge. The merge itself touches no database: it only
 * returns the columns for its caller to write.
 */
#include "row_bases.h"

#include "local_db.h"

#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString idColumn = QStringLiteral("id");

QString baseText(const QVariantMap &values)
{
    QVariantMap copy = values;
    // The _dirty entry must not become part of a base, which holds only values shared with the
    // service.
    copy.remove(QStringLiteral("_dirty"));
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(copy)).toJson(QJsonDocument::Compact));
}

// A value in one comparable form: numbers by their value (1, 1.0 and true alike), texts as they
// are, nothing for null.
std::optional<QString> canonical(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole doubles take the integer form, so 2.0 equals an integer 2. The limit lies below
        // 2^53, where whole doubles are exact and the cast cannot overflow; the rest get 17
        // digits, enough to keep different doubles apart.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    default:
        return value.toString();
    }
}

bool same(const QVariant &left, const QVariant &right)
{
    return canonical(left) == canonical(right);
}

} // namespace

namespace RowBases {

QHash<QString, QVariantMap> load(LocalDb &db, const QString &table, const QStringList &ids)
{
    QHash<QString, QVariantMap> bases;
    LocalDb::forChunks(ids, [&](const QStringList &chunk, const QString &placeholders) {
        // The table name is bound first because its placeholder comes before those of the ids.
        QVariantList args { table };
        args.append(QVariantList(chunk.cbegin(), chunk.cend()));
        for (const Row &row : db.q(QStringLiteral("SELECT row_id, base FROM _bases WHERE table_name = ? "
                                                  "AND base IS NOT NULL AND row_id IN (")
                                       + placeholders + QLatin1Char(')'),
                                   args)) {
            const QJsonDocument document
                = QJsonDocument::fromJson(s(row.value(QStringLiteral("base"))).toUtf8());
            // A base that does not parse to a JSON object is left out, so the row counts as having
            // none.
            if (document.isObject())
                bases.insert(s(row.value(QStringLiteral("row_id"))), document.object().toVariantMap());
        }
    });
    return bases;
}

QSet<QString> neverSent(LocalDb &db, const QString &table, const QStringList &ids)
{
    QSet<QString> unsent;
    LocalDb::forChunks(ids, [&](const QStringList &chunk, const QString &placeholders) {
        QVariantList args { table };
        args.append(QVariantList(chunk.cbegin(), chunk.cend()));
        for (const Row &row : db.q(QStringLiteral("SELECT row_id FROM _bases WHERE table_name = ? "
                                                  "AND base IS NULL AND row_id IN (")
                                       + placeholders + QLatin1Char(')'),
                                   args))
            unsent.insert(s(row.value(QStringLiteral("row_id"))));
    });
    return unsent;
}

void sending(LocalDb &db, const QString &table, const QString &id, const Row &values)
{
    // The IS NULL condition keeps an existing base when a row goes out again, and a row without a
    // record stays without one.
    db.exec(QStringLiteral("UPDATE _bases SET base = ? WHERE table_name = ? AND row_id = ? AND base IS NULL"),
            { baseText(values), table, id });
}

void accepted(LocalDb &db, const QString &table, const QString &id, const Row &sent, bool clean)
{
    // A row written again during the push is still dirty, so its base becomes what was sent, not
    // what it holds now; the later edit then still shows as a local change.
    if (clean)
        db.exec(QStringLiteral("DELETE FROM _bases WHERE table_name = ? AND row_id = ?"), { table, id });
    else
        db.exec(QStringLiteral("INSERT OR REPLACE INTO _bases (table_name, row_id, base) VALUES (?, ?, ?)"),
                { table, id, baseText(sent) });
}

QVariantMap merge(const TableDef &table, const Row &local, const std::optional<QVariantMap> &base,
                  const QVariantMap &service)
{
    QVariantMap writes;
    for (const QString &column : table.columns) {
        if (column == idColumn || !service.contains(column))
            continue;
        const QVariant theirs = service.value(column);
        // With base {a: 1, b: 1}, local {a: 2, b: 1} and service {a: 5, b: 3}, only b is taken: a
        // was changed here, so the local 2 wins even though the service changed it too. A column
        // missing from the base compares as null.
        const bool take
            = table.serverOwned.contains(column) || (base && same(local.value(column), base->value(column)));
        if (take && !same(local.value(column), theirs))
            writes.insert(column, theirs);
    }
    return writes;
}

bool sameValue(const QVariant &left, const QVariant &right)
{
    return same(left, right);
}

void rebase(LocalDb &db, const QString &table, const QString &id, const std::optional<QVariantMap> &base,
            const QVariantMap &service)
{
    // Columns the service left out keep their old base value. The merge must be given the base
    // from before this step: if b is 1 locally and its base is already 3, the untouched column
    // looks like a local change and the service's 3 is not taken.
    QVariantMap next = base.value_or(QVariantMap {});
    for (auto it = service.cbegin(); it != service.cend(); ++it)
        next.insert(it.key(), it.value());
    db.exec(QStringLiteral("INSERT OR REPLACE INTO _bases (table_name, row_id, base) VALUES (?, ?, ?)"),
            { table, id, baseText(next) });
}

} // namespace RowBases
