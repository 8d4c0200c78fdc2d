/*
 * Holds the fixed list of synced tables with the rules for each, and answers lookups and write
 * permission from it. The lookups scan the list from all() by exact name, so a table added there
 * is known to them at once.
 */
#include "servicetables.h"

namespace ServiceTables {

const QList<ServiceTable> &all()
{
    // Values follow the struct's order: name, child table, child key, number column, softDelete,
    // doctorsOnly. So cl_prescriptions carries its lines by prescription_id, keeps "number"
    // unique, has no soft delete and is for doctors. List order matters: SyncExchange walks it in
    // both directions and resumes a pull by position.
    static const QList<ServiceTable> tables = {
        { QStringLiteral("cl_services"), {}, {}, {}, true, false },
        { QStringLiteral("cl_patients"), {}, {}, QStringLiteral("file_no"), true, false },
        { QStringLiteral("cl_appointments"), {}, {}, {}, false, false },
        { QStringLiteral("cl_visits"), {}, {}, {}, true, true },
        { QStringLiteral("cl_prescriptions"), QStringLiteral("cl_prescription_lines"),
          QStringLiteral("prescription_id"), QStringLiteral("number"), false, true },
        { QStringLiteral("cl_invoices"), QStringLiteral("cl_invoice_lines"), QStringLiteral("invoice_id"),
          QStringLiteral("number"), true, false },
        { QStringLiteral("cl_payments"), {}, {}, {}, false, false },
        { QStringLiteral("cl_attachments"), {}, {}, {}, false, false },
        { QStringLiteral("cl_treatment_plans"), {}, {}, {}, true, false },
        { QStringLiteral("cl_dental_items"), {}, {}, {}, true, false },
        { QStringLiteral("cl_perio_charts"), {}, {}, {}, true, true },
        { QStringLiteral("cl_medical_reports"), {}, {}, {}, true, true },
        { QStringLiteral("cl_vaccinations"), {}, {}, {}, true, true },
        { QStringLiteral("cl_pregnancies"), {}, {}, {}, true, true },
    };
    return tables;
}

std::optional<ServiceTable> find(const QString &name)
{
    for (const ServiceTable &table : all()) {
        if (table.name == name)
            return table;
    }
    return std::nullopt;
}

int indexOf(const QString &name)
{
    const QList<ServiceTable> &tables = all();
    for (int index = 0; index < tables.size(); ++index) {
        if (tables.at(index).name == name)
            return index;
    }
    // Callers must test for -1 before using the result as an index.
    return -1;
}

bool isChild(const QString &name)
{
    for (const ServiceTable &table : all()) {
        // The empty check keeps an empty name from matching tables that have no child.
        if (!table.childTable.isEmpty() && table.childTable == name)
            return true;
    }
    return false;
}

bool isDoctorRole(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("manager");
}

bool mayWrite(const QString &role, const ServiceTable &table)
{
    // A table without doctorsOnly is open to every role, even an unknown one.
    return !table.doctorsOnly || isDoctorRole(role);
}

} // namespace ServiceTables
