#include "clinic/synced_tables.h"
#include "edition_tables.h"
#include "schema.h"
#include "store_fixture.h"
#include "sync_values.h"

namespace {

TEST(Schema, TablesInOrderWithTheirColumnCounts)
{
    const struct
    {
        const char *name;
        // The counts leave out _dirty, which is no part of the definition and is added only to the
        // table in the database.
        int columns;
    } expected[] = {
        { "cl_services", 12 },     { "cl_patients", 20 },      { "cl_appointments", 15 },
        { "cl_visits", 20 },       { "cl_prescriptions", 10 }, { "cl_invoices", 20 },
        { "cl_payments", 13 },     { "cl_attachments", 12 },   { "cl_treatment_plans", 12 },
        { "cl_dental_items", 19 }, { "cl_perio_charts", 13 },  { "cl_medical_reports", 18 },
        { "cl_vaccinations", 12 }, { "cl_pregnancies", 18 },
    };
    const QList<TableDef> &tables = Schema::forKind(QStringLiteral("clinic"));
    // This has to stop the test: the loop below indexes expected by the position of the table, and
    // a fifteenth table would read past the end of the array.
    ASSERT_EQ(tables.size(), 14);
    for (int k = 0; k < tables.size(); ++k) {
        EXPECT_EQ(tables.at(k).name, QLatin1String(expected[k].name));
        EXPECT_EQ(tables.at(k).columns.size(), expected[k].columns) << expected[k].name;
        EXPECT_EQ(tables.at(k).columns.first(), QStringLiteral("id"));
    }
    // The tables without a deleted_at column. The loop checks both directions: these four must
    // lack it and the other ten must have it.
    const QStringList hard = { QStringLiteral("cl_appointments"), QStringLiteral("cl_prescriptions"),
                               QStringLiteral("cl_payments"), QStringLiteral("cl_attachments") };
    for (const TableDef &def : tables)
        EXPECT_EQ(def.hasColumn(QStringLiteral("deleted_at")), !hard.contains(def.name))
            << def.name.toStdString();
}

TEST(Schema, ChildrenAndServerOwnedColumns)
{
    const auto invoices = Schema::table(QStringLiteral("cl_invoices"));
    ASSERT_TRUE(invoices);
    ASSERT_EQ(invoices->children.size(), 1);
    // A child is a pair of the child table's name and the column in it that holds the parent's id.
    EXPECT_EQ(invoices->children.first(),
              qMakePair(QStringLiteral("cl_invoice_lines"), QStringLiteral("invoice_id")));
    const auto prescriptions = Schema::table(QStringLiteral("cl_prescriptions"));
    ASSERT_TRUE(prescriptions);
    EXPECT_EQ(prescriptions->children.first(),
              qMakePair(QStringLiteral("cl_prescription_lines"), QStringLiteral("prescription_id")));
    // RowBases::merge takes a column listed here from the service even when the row has no base,
    // so adding a name to the list means local values of that column give way.
    EXPECT_EQ(Schema::table(QStringLiteral("cl_patients"))->serverOwned,
              QStringList { QStringLiteral("balance") });
    EXPECT_TRUE(Schema::table(QStringLiteral("cl_visits"))->serverOwned.isEmpty());
}

TEST(Schema, ColumnsOf)
{
    // The full list is compared, so both the names and their order are fixed for this child table;
    // the two checks after it fix only the number of columns.
    EXPECT_EQ(Schema::columnsOf(QStringLiteral("cl_invoice_lines")),
              QString::fromLatin1("id invoice_id service_id name qty price total").split(u' '));
    EXPECT_EQ(Schema::columnsOf(QStringLiteral("cl_prescription_lines")).size(), 12);
    EXPECT_EQ(Schema::columnsOf(QStringLiteral("cl_invoices")).size(), 20);
    // A name outside the synced tables gives an empty list, not an error. That includes drugs,
    // which does exist in the store, as the column types below show.
    for (const char *other : { "kv", "drugs", "_deletions", "nonsense", "" })
        EXPECT_TRUE(Schema::columnsOf(QString::fromLatin1(other)).isEmpty()) << other;
    // Child tables are known to columnsOf() and isChild() but not to table(), so code that walks
    // the table definitions reaches them only through the children of their parent.
    EXPECT_FALSE(Schema::table(QStringLiteral("cl_invoice_lines")));
    EXPECT_FALSE(Schema::table(QStringLiteral("kv")));
    EXPECT_TRUE(Schema::isChild(QStringLiteral("cl_invoice_lines")));
    EXPECT_FALSE(Schema::isChild(QStringLiteral("cl_invoices")));
}

using SchemaStore = StoreTest;

// The SQL type follows the column's name in every table.
TEST_F(SchemaStore, ColumnTypesFollowTheName)
{
    // The same name in two tables, such as discount, must give the same type. The names rest_days
    // and tooth are here because they sound numeric but are stored as text.
    const struct
    {
        const char *table;
        const char *column;
        const char *type;
    } cases[] = {
        { "cl_invoices", "discount", "NUMERIC" },
        { "cl_treatment_plans", "discount", "NUMERIC" },
        { "cl_medical_reports", "rest_days", "TEXT" },
        { "cl_dental_items", "tooth", "TEXT" },
        { "cl_services", "workspace_id", "TEXT" },
        { "cl_services", "id", "TEXT" },
        { "cl_services", "is_active", "NUMERIC" },
        { "cl_services", "_dirty", "INTEGER" },
        { "cl_invoice_lines", "qty", "NUMERIC" },
        { "cl_prescription_lines", "sort", "NUMERIC" },
        { "cl_patients", "file_no", "NUMERIC" },
        { "cl_pregnancies", "gravida", "NUMERIC" },
        { "drugs", "skey", "TEXT" },
        { "drugs", "rx_only", "NUMERIC" },
    };
    for (const auto &c : cases) {
        const auto info = db->one(QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE name = ?"),
                                  { QString::fromLatin1(c.table), QString::fromLatin1(c.column) });
        ASSERT_TRUE(info) << c.table << "." << c.column;
        EXPECT_EQ(s(info->value(QStringLiteral("type"))), QLatin1String(c.type))
            << c.table << "." << c.column;
    }
    // SQLite gives a column's place within the primary key, counted from 1, and 0 for a column
    // outside it.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT pk FROM pragma_table_info('cl_services') WHERE name = 'id'")),
              1);
    // The services table's columns in their order, the dirty column last.
    QStringList columns;
    // Ordering by cid, the column's position in the table, makes the comparison below cover the
    // order as well as the names.
    for (const Row &row :
         db->q(QStringLiteral("SELECT name FROM pragma_table_info('cl_services') ORDER BY cid")))
        columns << s(row.value(QStringLiteral("name")));
    EXPECT_EQ(columns,
              Schema::columnsOf(QStringLiteral("cl_services")) + QStringList { QStringLiteral("_dirty") });
    // Child tables carry no dirty column.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('cl_invoice_lines') "
                                        "WHERE name = '_dirty'")),
              0);
}

TEST_F(SchemaStore, IndexesExist)
{
    QStringList expected;
    // Each synced table needs its own index for finding unsent rows, so a table added to the
    // schema is expected here without editing the test.
    for (const TableDef &def : Schema::forKind())
        expected << def.name + QStringLiteral("_dirty");
    // Only the presence of an index under its exact name is checked, not the columns it covers.
    expected << QStringLiteral("cl_invoice_lines_fk") << QStringLiteral("cl_prescription_lines_fk")
             << QStringLiteral("ix_cl_patients__name_") << QStringLiteral("ix_cl_patients__phone_")
             << QStringLiteral("ix_cl_patients__file_no_") << QStringLiteral("ix_cl_appointments__starts_at_")
             << QStringLiteral("ix_cl_visits__patient_id_") << QStringLiteral("ix_cl_invoices__patient_id_")
             << QStringLiteral("ix_cl_payments__patient_id_")
             << QStringLiteral("ix_cl_prescriptions__visit_id_")
             << QStringLiteral("ix_cl_appointments__starts_at__status__queue_no__patient_id__service_id__"
                               "ends_at__source__notes__id_")
             << QStringLiteral("ix_cl_visits__appointment_id__deleted_at__id_")
             << QStringLiteral("ix_cl_patients__id__name__phone__file_no__balance__birth_date__gender_")
             << QStringLiteral("ix_cl_invoices__issued_at_") << QStringLiteral("ix_cl_payments__paid_on_")
             << QStringLiteral("ix_cl_dental_items__patient_id_")
             << QStringLiteral("ix_cl_dental_items__plan_id_");
    // A plain loop over a non-const Qt list may detach it and copy its contents; as_const rules
    // that out.
    for (const QString &index : std::as_const(expected))
        EXPECT_EQ(
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                       { index }),
            1)
            << index.toStdString();
}

} // namespace

namespace {

// The clinic's start installs its tables again in a process that already has them (a test that
// starts the program, a second start): what the store and the sync engine hold stays as it was.
TEST(Schema, InstallingTheClinicAgainKeepsWhatIsInstalled)
{
    const QList<TableDef> &before = Schema::forKind();
    // Both addresses are needed. A list that was assigned anew would keep its own address but
    // could move its elements, leaving pointers to a TableDef dangling.
    const TableDef *first = &before.first();
    installClinicTables();
    const QList<TableDef> &after = Schema::forKind();
    EXPECT_EQ(&after, &before);
    EXPECT_EQ(&after.first(), first);
    EXPECT_EQ(after.size(), 14);
}

// What the sync log names: the clinic's labels, and a table without one by its own name.
TEST(Schema, SyncLogLabelsComeFromTheClinic)
{
    EXPECT_EQ(SyncValues::tableLabel(QStringLiteral("cl_patients")), QStringLiteral("المرضى"));
    EXPECT_EQ(SyncValues::tableLabel(QStringLiteral("cl_pregnancies")), QStringLiteral("متابعة الحمل"));
    EXPECT_EQ(SyncValues::tableLabel(QStringLiteral("cl_perio_charts")), QStringLiteral("cl_perio_charts"));
    const EditionTables &edition = EditionTables::installed();
    // Stops the test on a wrong size, since first() must not be called on an empty list.
    ASSERT_EQ(edition.renumberings.size(), 3);
    EXPECT_EQ(edition.renumberings.first().table, QStringLiteral("cl_patients"));
    EXPECT_EQ(edition.renumberings.first().column, QStringLiteral("file_no"));
    EXPECT_EQ(edition.fileTable, QStringLiteral("cl_attachments"));
}

} // namespace
