/*
 * Describes the clinic's tables as plain data and hands the description to the framework in one
 * call. Each helper in the unnamed namespace builds one part, and installClinicTables gathers the
 * parts into an EditionTables. The parts refer to each other only by the text of table and column
 * names, so a renamed table or column must be changed in every list that holds it. No query is run
 * here.
 */
#include "clinic/synced_tables.h"

#include "clinic/drug_index.h"
#include "edition_tables.h"

namespace {

// Splits a list of column names at spaces; doubled spaces do no harm. Long lists are written as
// several literals that the compiler joins with nothing between them, so each piece but the last
// must end in a space: without the one after "conditions", the patients would get a single column
// "conditionsmedications".
QStringList columnWords(const char *list)
{
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

// Each entry gives a table's name, its columns, its child tables with the column that points back
// to the parent, and a list of column names that only cl_patients fills, with its balance. Every
// table lists id, workspace_id, created_at and updated_at. Appointments, prescriptions, payments
// and attachments have no deleted_at, so code that handles tables alike cannot count on that
// column.
QList<TableDef> clinicSyncedTables()
{
    return {
        { QStringLiteral("cl_services"),
          columnWords(
              "id workspace_id name kind price minutes is_active sort created_at updated_at deleted_at code"),
          {},
          {} },
        { QStringLiteral("cl_patients"),
          columnWords(
              "id workspace_id file_no name phone gender birth_date blood_type allergies conditions "
              "medications "
              "history address referred_by notes balance last_visit_at created_at updated_at deleted_at"),
          {},
          { QStringLiteral("balance") } },
        { QStringLiteral("cl_appointments"),
          columnWords(
              "id workspace_id patient_id service_id doctor_id starts_at ends_at status source queue_no "
              "arrived_at notes user_id created_at updated_at"),
          {},
          {} },
        { QStringLiteral("cl_visits"),
          columnWords(
              "id workspace_id patient_id appointment_id doctor_id status started_at finished_at complaint "
              "illness examination diagnosis plan vitals follow_up_on private_notes created_at updated_at "
              "deleted_at extra"),
          {},
          {} },
        { QStringLiteral("cl_prescriptions"),
          columnWords(
              "id workspace_id patient_id visit_id doctor_id number issued_on notes created_at updated_at"),
          { { QStringLiteral("cl_prescription_lines"), QStringLiteral("prescription_id") } },
          {} },
        { QStringLiteral("cl_invoices"),
          columnWords(
              "id workspace_id number patient_id visit_id subtotal discount total paid method currency rate "
              "paid_foreign notes user_id issued_at created_at updated_at deleted_at appointment_id"),
          { { QStringLiteral("cl_invoice_lines"), QStringLiteral("invoice_id") } },
          {} },
        { QStringLiteral("cl_payments"),
          columnWords(
              "id workspace_id patient_id amount method currency rate amount_foreign paid_on note user_id "
              "created_at updated_at"),
          {},
          {} },
        { QStringLiteral("cl_attachments"),
          columnWords(
              "id workspace_id patient_id visit_id title kind path mime size user_id created_at updated_at"),
          {},
          {} },
        { QStringLiteral("cl_treatment_plans"),
          columnWords(
              "id workspace_id patient_id title status discount notes accepted_at doctor_id created_at "
              "updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_dental_items"),
          columnWords(
              "id workspace_id patient_id plan_id visit_id invoice_id service_id tooth surfaces jaw code "
              "status "
              "price notes done_at doctor_id created_at updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_perio_charts"),
          columnWords(
              "id workspace_id patient_id visit_id doctor_id kind examined_on teeth summary notes created_at "
              "updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_medical_reports"),
          columnWords(
              "id workspace_id patient_id visit_id doctor_id number kind issued_on seen_on from_time to_time "
              "rest_days rest_from addressed_to body created_at updated_at deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_vaccinations"),
          columnWords(
              "id workspace_id patient_id code given_on lot notes visit_id user_id created_at updated_at "
              "deleted_at"),
          {},
          {} },
        { QStringLiteral("cl_pregnancies"),
          columnWords(
              "id workspace_id patient_id lmp edd edd_by gravida para abortions living rh risks status "
              "ended_on "
              "outcome created_at updated_at deleted_at"),
          {},
          {} },
    };
}

// The columns of the child tables named in clinicSyncedTables. Each list must hold the column its
// parent's entry names, invoice_id or prescription_id. The lines carry no workspace and no times
// of their own; they belong to a workspace only through their parent row.
QList<QPair<QString, QStringList>> clinicChildColumns()
{
    return {
        { QStringLiteral("cl_invoice_lines"), columnWords("id invoice_id service_id name qty price total") },
        { QStringLiteral("cl_prescription_lines"),
          columnWords(
              "id prescription_id drug_id name strength form dose frequency duration instructions qty "
              "sort") },
    };
}

// Each text is a table followed by its indexed columns in brackets. The order of the columns
// matters: SQLite searches an index from its first column on, so cl_visits (appointment_id,
// deleted_at, id) finds the visits of an appointment, while deleted_at behind it can only narrow
// that search or be read from the index.
QStringList clinicIndexes()
{
    // The wide indexes below serve their queries alone only while they hold every column those
    // queries read. When such a query starts to read another column, add it to the index too, or
    // SQLite goes back to the table's row for each match.
    return {
        QStringLiteral("cl_patients (name)"),
        QStringLiteral("cl_patients (phone)"),
        QStringLiteral("cl_patients (file_no)"),
        QStringLiteral("cl_appointments (starts_at)"),
        QStringLiteral("cl_visits (patient_id)"),
        QStringLiteral("cl_invoices (patient_id)"),
        QStringLiteral("cl_payments (patient_id)"),
        QStringLiteral("cl_prescriptions (visit_id)"),
        // The day's appointments (Clinic::day) are read and sorted from this alone.
        QStringLiteral("cl_appointments (starts_at, status, queue_no, patient_id, service_id, ends_at, "
                       "source, notes, id)"),
        // The day's board reads each appointment's patient and visit from these alone,
        // without visiting the rows.
        QStringLiteral("cl_visits (appointment_id, deleted_at, id)"),
        QStringLiteral("cl_patients (id, name, phone, file_no, balance, birth_date, gender)"),
        // The reminders panel looks for the follow-ups due around today.
        QStringLiteral("cl_visits (follow_up_on)"),
        // The cash day reads one day's and one month's invoices and payments.
        QStringLiteral("cl_invoices (issued_at)"),
        QStringLiteral("cl_payments (paid_on)"),
        // A patient's dental chart, and the work of one treatment plan.
        QStringLiteral("cl_dental_items (patient_id)"),
        QStringLiteral("cl_dental_items (plan_id)"),
    };
}

// Arabic names for whole tables, looked up by a key that must be spelled as in clinicSyncedTables.
// The child tables have no entry of their own. A QHash keeps no order, so nothing may depend on
// the order written here.
QHash<QString, QString> clinicTableLabels()
{
    return {
        { QStringLiteral("cl_services"), QStringLiteral("الخدمات") },
        { QStringLiteral("cl_patients"), QStringLiteral("المرضى") },
        { QStringLiteral("cl_appointments"), QStringLiteral("المواعيد") },
        { QStringLiteral("cl_visits"), QStringLiteral("الزيارات") },
        { QStringLiteral("cl_prescriptions"), QStringLiteral("الوصفات") },
        { QStringLiteral("cl_invoices"), QStringLiteral("الفواتير") },
        { QStringLiteral("cl_payments"), QStringLiteral("الدفعات") },
        { QStringLiteral("cl_attachments"), QStringLiteral("الملفات") },
        { QStringLiteral("cl_treatment_plans"), QStringLiteral("خطط العلاج") },
        { QStringLiteral("cl_dental_items"), QStringLiteral("مخطط الأسنان") },
        { QStringLiteral("cl_vaccinations"), QStringLiteral("اللقاحات") },
        { QStringLiteral("cl_pregnancies"), QStringLiteral("متابعة الحمل") },
    };
}

// Numbers given on this computer that the service may replace when another computer used them.
QList<Renumbering> clinicRenumberings()
{
    // Each entry is a table, the column that holds its number and the Arabic word for one such
    // record, in the singular where clinicTableLabels has the plural. Patients keep their number
    // in file_no, the other two in number.
    return {
        { QStringLiteral("cl_patients"), QStringLiteral("file_no"), QStringLiteral("ملف مريض") },
        { QStringLiteral("cl_invoices"), QStringLiteral("number"), QStringLiteral("فاتورة") },
        { QStringLiteral("cl_prescriptions"), QStringLiteral("number"), QStringLiteral("وصفة") },
    };
}

} // namespace

void installClinicTables()
{
    EditionTables tables;
    tables.kind = QStringLiteral("clinic");
    tables.tables = clinicSyncedTables();
    tables.childColumns = clinicChildColumns();
    // Only the function's address is stored; the backfill does not run on this line.
    tables.backfills = { &DrugIndex::backfillSearchKeys };
    tables.indexes = clinicIndexes();
    tables.labels = clinicTableLabels();
    tables.renumberings = clinicRenumberings();
    // This must stay the name of the cl_attachments entry in clinicSyncedTables, whose rows hold a
    // file's path, mime and size.
    tables.fileTable = QStringLiteral("cl_attachments");
    // This comes last because the description is given away here: a field set on the local
    // variable afterwards would not reach the framework.
    EditionTables::install(std::move(tables));
}
