#pragma once

#include <QString>

// The clinic's tables that the store and sync tests write to, by their stored names.
namespace TestTables {
inline const QString patients = QStringLiteral("cl_patients");
inline const QString appointments = QStringLiteral("cl_appointments");
inline const QString invoices = QStringLiteral("cl_invoices");
inline const QString lines = QStringLiteral("cl_invoice_lines");
inline const QString visits = QStringLiteral("cl_visits");
inline const QString prescriptions = QStringLiteral("cl_prescriptions");
} // namespace TestTables
