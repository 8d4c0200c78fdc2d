/*
 * Describes the clinic's database tables: their columns, the child tables that hang on them and
 * the SQL type of a column. The definitions are built once, on first use, and then shared by
 * reference. Parent tables and child tables are kept in two separate lists: columnsOf() searches
 * both, while table() and forKind() know only the parents. A column's type follows from its name
 * alone, whatever table it is in.
 */
#include "schema.h"

#include <QSet>

namespace {
// Splits a space-separated list of names. Adjacent literals are joined before the split, so each
// piece but the last must end in a space: without it "medications " and "history" would become one
// column, "medicationshistory". Doubled spaces do no harm, as empty parts are dropped.
QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

// The third field pairs a child table with the column that points back to its parent:
// cl_invoice_lines rows belong to a cl_invoices row through invoice_id. Each child named here also
// has its columns in childTables(), that linking column among them; keep the two in step when one
// is renamed.
QList<TableDef> clinicTables()
{
    return {
        { QStringLiteral("cl_services"),
          words(
              "id workspace_id name kind price minutes is_active sort created_at updated_at deleted_at code"),
          {},
          {} },
        { QStringLiteral("cl_patients"),
          words("id workspace_id file_no name phone gender birth_date blood_type allergies conditions "
                "medications "
                "history address referred_by notes balance last_visit_at created_at updated_at deleted_at"),
          {},
          { QStringLiteral("balance") } },
        { QStringLiteral("cl_appointments"),
          words("id workspace_id patient_id service_id doctor_id starts_at ends_at status source queue_no "
                "arrived_at notes user_id created_at updated_at"),
          {},
          {} },
        { QStringLiteral("cl_visits"),
          words("id workspace_id patient_id appointment_id doctor_id status started_at finished_at complaint "
                "illness examination diagnosis plan vitals follow_up_on private_notes created_at updated_at "
                "deleted_at extra"),
          {},
          {} },
        { QStringLiteral("cl_prescriptions"),
          words("id workspace_id patient_id visit_id doctor_id number issued_on notes created_at updated_at"),
          { { QStringLiteral("cl_prescription_lines"), QStringLiteral("prescription_id") } },
          {} },
        { QStringLiteral("cl_invoices"),
          words(
              "id workspace_id number patient_id visit_id subtotal discount total paid method currency rate "
              "paid_foreign notes user_id issued_at created_at updated_at deleted_at appointment_id"),
          { { QStringLiteral("cl_invoice_lines"), QStringLiteral("invoice_id") } },
          {} },
        { QStringLiteral("cl_payments"),
          words("id workspace_id patient_id amount method currency rate amount_foreign paid_on note user_id "
                "created_at updated_at"),
          {},
          {} },
        { QStringLiteral("cl_attachments"),
          words(
              "id workspace_id patient_id visit_id title kind path mime size user_id created_at updated_at"),
          {},
          {} },
        { QStringLiteral("cl_treatment_plans"),
          words("id workspace_id patient_id title status discount notes accepted_at doctor_id created_at "
                "updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_dental_items"),
          words("id workspace_id patient_id plan_id visit_id invoice_id service_id tooth surfaces jaw code "
                "status "
                "price notes done_at doctor_id created_at updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_perio_charts"),
          words(
              "id workspace_id patient_id visit_id doctor_id kind examined_on teeth summary notes created_at "
              "updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_medical_reports"),
          words(
              "id workspace_id patient_id visit_id doctor_id number kind issued_on seen_on from_time to_time "
              "rest_days rest_from addressed_to body created_at updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_vaccinations"),
          words("id workspace_id patient_id code given_on lot notes visit_id user_id created_at updated_at "
                "deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_pregnancies"),
          words("id workspace_id patient_id lmp edd edd_by gravida para abortions living rh risks status "
                "ended_on "
                "outcome created_at updated_at deleted_at"),
          {},
          {} },
    };
}

// Columns of the line tables. They have no workspace_id or timestamps of their own; the second
// column links each row to its parent.
const QList<QPair<QString, QStringList>> &childTables()
{
    static const QList<QPair<QString, QStringList>> children = {
        { QStringLiteral("cl_invoice_lines"), words("id invoice_id service_id name qty price total") },
        { QStringLiteral("cl_prescription_lines"),
          words("id prescription_id drug_id name strength form dose frequency duration instructions qty "
                "sort") },
    };
    return children;
}

// Names of the columns stored as numbers, for all tables at once: adding "discount" here types it
// in both cl_invoices and cl_treatment_plans. Check each table that uses a name before adding it.
// SQLite's NUMERIC affinity turns the text "0123" into 123, so a column whose leading zeros
// matter, such as phone, must stay out.
const QSet<QString> &numericNames()
{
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

// The same list comes back for each kind. The reference stays valid until the program ends.
const QList<TableDef> &Schema::forKind(const QString &kind)
{
    Q_UNUSED(kind) // the clinic is the only edition
    static const QList<TableDef> tables = clinicTables();
    return tables;
}

// Returns a copy of a parent table's definition. A child such as cl_invoice_lines gives nullopt,
// just like an unknown name, although columnsOf() finds it.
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
    for (const auto &child : childTables()) {
        if (child.first == name)
            return child.second;
    }
    for (const TableDef &def : forKind()) {
        if (def.name == name)
            return def.columns;
    }
    // An unknown table gives an empty list, not an error, so callers building SQL from it need to
    // check.
    return {};
}

// Tells line tables apart from the tables in forKind(), where they appear only inside their
// parent's definition.
bool Schema::isChild(const QString &name)
{
    for (const auto &child : childTables()) {
        if (child.first == name)
            return true;
    }
    return false;
}

bool Schema::isNumeric(const QString &column)
{
    return numericNames().contains(column);
}

// A name missing from the numeric list gets TEXT, whether or not a table has it: "total" gives
// NUMERIC, "issued_at" and a misspelt "totl" give TEXT.
QString Schema::sqlType(const QString &column)
{
    return isNumeric(column) ? QStringLiteral("NUMERIC") : QStringLiteral("TEXT");
}
