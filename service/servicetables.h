#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// What the service knows of the clinic's synced tables: their order, child tables, the
// sequential number it keeps unique and who may write them.
struct ServiceTable
{
    QString name;
    QString childTable; // the child table travelling with a row, or empty
    QString childKey; // the child's column naming its parent
    QString numberColumn; // the sequential number kept unique per workspace, or empty
    bool softDelete = true;
    bool doctorsOnly = false; // clinical records: owners and managers only
};

namespace ServiceTables {
// Every synced table, in the order the program walks them.
const QList<ServiceTable> &all();
std::optional<ServiceTable> find(const QString &name);
int indexOf(const QString &name);
bool isChild(const QString &name);
// "owner" and "manager" are doctors; every other role is reception.
bool isDoctorRole(const QString &role);
bool mayWrite(const QString &role, const ServiceTable &table);
} // namespace ServiceTables
