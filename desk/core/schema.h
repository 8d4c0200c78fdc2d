#pragma once

#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One synced table of the clinic's data.
struct TableDef
{
    QString name;
    QStringList columns; // every column in order, id first
    QList<QPair<QString, QString>> children; // child table -> its foreign-key column, in order
    QStringList serverOwned; // columns whose value the service decides

    bool hasColumn(const QString &column) const { return columns.contains(column); }
};

class Schema
{
public:
    // The edition's synced tables in their fixed order ("clinic" is the only kind).
    static const QList<TableDef> &forKind(const QString &kind = QStringLiteral("clinic"));
    // The synced table of that name; child tables and fixed tables give nothing.
    static std::optional<TableDef> table(const QString &name);
    // A child table's columns, else a synced table's, else empty.
    static QStringList columnsOf(const QString &name);
    static bool isChild(const QString &name);
    // Names whose SQL type is NUMERIC, whatever the table.
    static bool isNumeric(const QString &column);
    // "NUMERIC" or "TEXT" by the column's name.
    static QString sqlType(const QString &column);
};
