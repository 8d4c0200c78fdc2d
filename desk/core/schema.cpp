/*
 * Answers questions about the installed edition's tables by scanning the lists held in
 * EditionTables; the only data kept here is the set of numeric column names. Synced tables and
 * child tables sit in separate lists: table() looks in the first, isChild() in the second and
 * columnsOf() in both. A column's SQL type follows from its name alone, so the same name has the
 * same type in whichever table it appears.
 */
#include "schema.h"

#include "edition_tables.h"

#include <QSet>

namespace {
QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

const QSet<QString> &numericNames()
{
    // Filled once, on the first call, and shared by later calls.
    static const QSet<QString> names = [] {
        const QStringList list = words(
            "balance latitude longitude delivery credit_limit pack_units strip_units sell_price cost_price "
            "min_stock rx_only is_active stock_units is_listed public_price offer_buy offer_get min_order "
            "unit_cost qty_units rate total discount paid total_foreign number subtotal cost returned "
            "paid_foreign cost_second amount amount_foreign price minutes sort file_no queue_no size gravida "
            "para abortions living qty returned_units unit_price packs bonus_packs pack_cost");
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    return names;
}
} // namespace

const QList<TableDef> &Schema::forKind(const QString &kind)
{
    Q_UNUSED(kind) // one edition is installed per program
    return EditionTables::installed().tables;
}

std::optional<TableDef> Schema::table(const QString &name)
{
    for (const TableDef &def : forKind()) {
        if (def.name == name)
            return def;
    }
    return std::nullopt;
}

QStringList Schema::columnsOf(const QString &name)
{
    // Child tables are searched first, so a name found in both lists gives the child's columns.
    for (const auto &child : EditionTables::installed().childColumns) {
        if (child.first == name)
            return child.second;
    }
    for (const TableDef &def : forKind()) {
        if (def.name == name)
            return def.columns;
    }
    return {};
}

bool Schema::isChild(const QString &name)
{
    for (const auto &child : EditionTables::installed().childColumns) {
        if (child.first == name)
            return true;
    }
    return false;
}

bool Schema::isNumeric(const QString &column)
{
    // The match is exact and case-sensitive: "price" is numeric, while "Price" falls through to
    // TEXT in sqlType().
    return numericNames().contains(column);
}

QString Schema::sqlType(const QString &column)
{
    return isNumeric(column) ? QStringLiteral("NUMERIC") : QStringLiteral("TEXT");
}
