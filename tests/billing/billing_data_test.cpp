// The billing pages' reads without widgets: the price list, the services an invoice can use,
// and a stored invoice with its patient and lines.
#include "clinic/screens/billing/invoice_data.h"
#include "clinic/screens/billing/services_data.h"
#include "clinic_fixture.h"

namespace {

// Checks what the billing pages read and write through ServicesData and InvoiceRecord, directly
// against the fixture's store and with no widgets. Rows are put in by hand or through the clinic,
// read back, and reduced to their names by a helper, so that one comparison covers both which rows
// came back and in what order.
QStringList billingNames(const Rows &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out << s(row.value(QStringLiteral("name")));
    return out;
}

// Adds a shortcut for writing service rows straight to the table, past ServicesData::save, so that
// a test can choose the sort and active values itself.
class BillingDataTest : public ClinicTest
{
protected:
    // The active flag is a QVariant so that a test can store null, which is a different state from
    // 0 and 1.
    QString service(const QString &name, int sort, const QVariant &active)
    {
        return db().insert(QStringLiteral("cl_services"),
                           { { QStringLiteral("name"), name },
                             { QStringLiteral("price"), 10 },
                             { QStringLiteral("sort"), sort },
                             { QStringLiteral("is_active"), active } });
    }
};

TEST_F(BillingDataTest, ThePriceListAndTheServicesAnInvoiceCanUse)
{
    // Within each sort value the rows go in against alphabetical order, so the expected lists
    // can't come from insertion order.
    service(QStringLiteral("ب"), 1, 1);
    service(QStringLiteral("أ"), 1, QVariant());
    service(QStringLiteral("متوقفة"), 0, 0);
    const QString gone = service(QStringLiteral("محذوفة"), 0, 1);
    service(QStringLiteral("أولى"), 0, 1);
    // Deletion is only a mark on the row. This service is active with sort 0, so the mark alone
    // keeps it out of both lists.
    db().update(QStringLiteral("cl_services"), gone, { { QStringLiteral("deleted_at"), nowUtc() } });

    // Lower sort comes first and the name settles ties: two services at 0, then two at 1. The full
    // list keeps the switched-off service.
    EXPECT_EQ(billingNames(ServicesData::all(*clinic)),
              (QStringList { QStringLiteral("أولى"), QStringLiteral("متوقفة"), QStringLiteral("أ"),
                             QStringLiteral("ب") }));
    // Switched off is left out; a service never switched either way counts as on.
    EXPECT_EQ(billingNames(ServicesData::active(*clinic)),
              (QStringList { QStringLiteral("أولى"), QStringLiteral("أ"), QStringLiteral("ب") }));
}

TEST_F(BillingDataTest, SavingAServiceUpdatesItOrAddsItFirstInTheOrder)
{
    const QString kept = service(QStringLiteral("قديمة"), 3, 1);
    ServicesData::save(*clinic, kept, { { QStringLiteral("name"), QStringLiteral("معدلة") } });
    EXPECT_EQ(text(QStringLiteral("cl_services"), kept, QStringLiteral("name")), QStringLiteral("معدلة"));
    // Only the name was passed, so the sort of 3 must survive the update.
    EXPECT_EQ(i(row(QStringLiteral("cl_services"), kept).value(QStringLiteral("sort"))), 3);

    // Without an id the service is added. No sort is passed, yet it must come ahead of the one
    // stored with 3.
    ServicesData::save(
        *clinic, std::nullopt,
        { { QStringLiteral("name"), QStringLiteral("جديدة") }, { QStringLiteral("price"), 5 } });
    EXPECT_EQ(count(QStringLiteral("cl_services")), 2);
    EXPECT_EQ(billingNames(ServicesData::all(*clinic)),
              (QStringList { QStringLiteral("جديدة"), QStringLiteral("معدلة") }));
}

TEST_F(BillingDataTest, AnInvoiceWithItsPatientAndLines)
{
    const QString patientId = patient(QStringLiteral("سلمى"));
    const QString invoiceId = clinic->charge(
        patientId, { { {}, QStringLiteral("معاينة"), 1, 100 }, { {}, QStringLiteral("صورة"), 2, 25 } },
        QStringLiteral("cash"));
    const std::optional<InvoiceRecord> record = InvoiceRecord::load(*clinic, invoiceId);
    ASSERT_TRUE(record);
    EXPECT_EQ(s(record->invoice.value(QStringLiteral("id"))), invoiceId);
    ASSERT_TRUE(record->patient);
    EXPECT_EQ(s(record->patient->value(QStringLiteral("name"))), QStringLiteral("سلمى"));
    // Sorted here so that the test doesn't depend on the order in which the lines are loaded.
    QStringList lines = billingNames(record->lines);
    lines.sort();
    EXPECT_EQ(lines, (QStringList { QStringLiteral("صورة"), QStringLiteral("معاينة") }));

    // The invoice shows without a patient row; an unknown invoice gives nothing.
    db().exec(QStringLiteral("DELETE FROM cl_patients"));
    // The patient is optional inside the record, so a missing patient row must not cost the
    // invoice or its two lines.
    const std::optional<InvoiceRecord> orphan = InvoiceRecord::load(*clinic, invoiceId);
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->patient);
    EXPECT_EQ(orphan->lines.size(), 2);
    // An unknown id and an empty one both end in no record rather than an empty one.
    EXPECT_FALSE(InvoiceRecord::load(*clinic, QStringLiteral("nope")));
    EXPECT_FALSE(InvoiceRecord::load(*clinic, {}));
}

} // namespace
