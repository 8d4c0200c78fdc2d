/*
 * Holds the checks and text builders that sync steps share, so that malformed answers and a closed
 * desk are treated alike. The conversions turn an unexpected type into an empty value, whereas
 * NextPages and stillOpen() throw to end the run.
 */
#include "sync_pass.h"

#include "api.h"
#include "desk.h"
#include "schema.h"
#include "sync_values.h"

#include <stdexcept>

namespace SyncPass {

QString invalidAnswer()
{
    return QStringLiteral("ردّ الخادم غير صالح.");
}

QString notLinked()
{
    return QStringLiteral("هذا الجهاز غير مربوط بالموقع.");
}

QVariantList listOf(const QVariant &value)
{
    // A missing or wrongly typed value reads as an empty list, so callers can loop without
    // checking.
    return SyncValues::isList(value) ? value.toList() : QVariantList {};
}

QVariantMap mapOf(const QVariant &value)
{
    return SyncValues::isMap(value) ? value.toMap() : QVariantMap {};
}

bool isSynced(const QString &table)
{
    return Schema::table(table).has_value();
}

QString replaceSql(const QString &table, const QStringList &columns, const QString &extra,
                   const QString &extraValue)
{
    QStringList names = columns;
    // One placeholder per column. The extra value enters the SQL as written, not bound: columns a
    // and b with an extra value of 0 give "VALUES (?, ?, 0)", leaving two slots to bind. Names are
    // not quoted either, so they must come from the schema.
    QStringList marks(columns.size(), QStringLiteral("?"));
    if (!extra.isEmpty()) {
        names << extra;
        marks << extraValue;
    }
    return QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (")
        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
        + QLatin1Char(')');
}

void stillOpen(const QPointer<Desk> &desk)
{
    // The QPointer turns null when the desk is destroyed, so this belongs after a wait and before
    // the desk is used again.
    if (!desk)
        throw std::runtime_error("the desk was closed during a sync");
}

QVariantMap changesQuery(const std::optional<QString> &since, const std::optional<QVariantMap> &from)
{
    QVariantMap query;
    if (since)
        query.insert(QStringLiteral("since"), *since);
    if (from)
        query.insert(QStringLiteral("resume"), SyncValues::jsonText(*from));
    return query;
}

std::optional<QVariantMap> NextPages::follow(const QVariant &next)
{
    // An answer whose "next" is absent or not an object ends the paging normally.
    if (!SyncValues::isMap(next))
        return std::nullopt;
    const QVariantMap resume = next.toMap();
    const QString text = SyncValues::jsonText(resume);
    // The count starts at 1 for the first page, which was not named by any answer. With a limit of
    // 3, two further pages are followed and a third throws. Repeats are recognised by the compact
    // JSON text, so equal resume objects match.
    if (m_named.contains(text) || m_fetched >= m_limit)
        throw ApiError(invalidAnswer());
    m_named.insert(text);
    ++m_fetched;
    return resume;
}

} // namespace SyncPass
