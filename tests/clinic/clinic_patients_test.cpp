// Patients: file and invoice numbering with soft-deleted rows, editing, and the search.
#include "clinic_fixture.h"

namespace {

using ClinicPatientsTest = ClinicTest;

// File and invoice numbers must go on past soft-deleted rows, so a number once given to a deleted
// row is not handed out again.
TEST_F(ClinicPatientsTest, NumbersCountSoftDeletedRows)
{
    // Reads the number back from the stored row, so the checks see what was saved.
    const auto fileNo = [&](const QString &id) {
        return i(row(QStringLiteral("cl_patients"), id).value(QStringLiteral("file_no")));
    };
    const QString first = patient(QStringLiteral("أ"));
    const QString second = patient(QStringLiteral("ب"));
    const QString third = patient(QStringLiteral("ج"));
    EXPECT_EQ(fileNo(first), 1);
    EXPECT_EQ(fileNo(second), 2);
    EXPECT_EQ(fileNo(third), 3);
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), first).value(QStringLiteral("balance"))), 0);
    // A null balance could also read as 0 in the check above, so this one makes sure that a zero
    // is really stored.
    EXPECT_FALSE(row(QStringLiteral("cl_patients"), first).value(QStringLiteral("balance")).isNull());

    // The deleted patient holds the largest number. If deleted rows were skipped, the next patient
    // would get 3 again instead of 4.
    db().remove(QStringLiteral("cl_patients"), third);
    EXPECT_EQ(fileNo(patient(QStringLiteral("د"))), 4);

    const InvoiceLine line { QString(), QStringLiteral("كشف"), 1, 100 };
    const QString invoice1 = clinic->charge(first, { line }, QStringLiteral("cash"));
    const QString invoice2 = clinic->charge(first, { line }, QStringLiteral("cash"));
    // With invoice 2 deleted, only number 1 is left among the live invoices, so the next one would
    // become 2 if deleted rows did not count. It must be 3.
    db().remove(QStringLiteral("cl_invoices"), invoice2);
    const QString invoice3 = clinic->charge(first, { line }, QStringLiteral("cash"));
    EXPECT_EQ(i(row(QStringLiteral("cl_invoices"), invoice1).value(QStringLiteral("number"))), 1);
    EXPECT_EQ(i(row(QStringLiteral("cl_invoices"), invoice3).value(QStringLiteral("number"))), 3);
}

// A save with an id changes only the fields it is given; a save without one creates the patient.
TEST_F(ClinicPatientsTest, EditingKeepsTheFileNumber)
{
    // The key that is no column must not stop the save: the row is read back by this id below.
    const QString id = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سامي") },
                                             { QStringLiteral("phone"), QStringLiteral("0933") },
                                             { QStringLiteral("gender"), QStringLiteral("m") },
                                             { QStringLiteral("not_a_column"), 1 } });
    // Written past savePatient, so the edit below knows nothing of this column and must leave it
    // as it is.
    db().update(QStringLiteral("cl_patients"), id,
                { { QStringLiteral("blood_type"), QStringLiteral("O+") } });
    // Cleared after the setup, so that the single notice counted below belongs to the edit alone.
    notices = 0;
    // Phone, gender and file number are left out of this edit on purpose; the checks below need
    // the old phone and number to survive it.
    EXPECT_EQ(clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سامي علي") },
                                    { QStringLiteral("birth_date"), QStringLiteral("1990-01-02") } },
                                  id),
              id);
    EXPECT_EQ(notices, 1);
    const Row p = row(QStringLiteral("cl_patients"), id);
    EXPECT_EQ(s(p.value(QStringLiteral("name"))), QStringLiteral("سامي علي"));
    EXPECT_EQ(s(p.value(QStringLiteral("phone"))), QStringLiteral("0933"));
    EXPECT_EQ(s(p.value(QStringLiteral("birth_date"))), QStringLiteral("1990-01-02"));
    EXPECT_EQ(s(p.value(QStringLiteral("blood_type"))), QStringLiteral("O+"));
    EXPECT_EQ(i(p.value(QStringLiteral("file_no"))), 1);
    // One row proves that the edit changed the patient in place and did not add a second one.
    EXPECT_EQ(count(QStringLiteral("cl_patients")), 1);
}

// The rows go straight into the table because the test needs file numbers, dates and a deletion
// mark of its own choice.
TEST_F(ClinicPatientsTest, SearchByNamePhoneFileNumberAndArabicDigits)
{
    struct Stored
    {
        QString name;
        QString phone;
        int fileNo;
        QVariant createdAt;
        QVariant lastVisitAt;
        bool deleted;
    };
    // The digits are chosen to overlap: 12 is in one phone, is the whole file number of another
    // patient and is only a part of 112. The deleted patient matches by name and phone and must
    // still stay out.
    const Stored stored[] = {
        { QStringLiteral("Ahmad Ali"),
          QStringLiteral("0933111111"),
          1,
          QStringLiteral("2025-01-01 10:00:00"),
          {},
          false },
        { QStringLiteral("أحمد سالم"), QStringLiteral("0944555555"), 2, QStringLiteral("2024-01-01 10:00:00"),
          QStringLiteral("2025-05-01 10:00:00"), false },
        { QStringLiteral("سارة"),
          QStringLiteral("0912345678"),
          3,
          QStringLiteral("2025-03-01 10:00:00"),
          {},
          false },
        { QStringLiteral("ليلى"), QStringLiteral("0955000000"), 12, QStringLiteral("2024-02-01 10:00:00"),
          QStringLiteral("2025-02-01 10:00:00"), false },
        { QStringLiteral("Karim"),
          QStringLiteral("0966000000"),
          112,
          QStringLiteral("2024-01-01 10:00:00"),
          {},
          false },
        { QStringLiteral("Deleted Ahmad 12"),
          QStringLiteral("0912000000"),
          5,
          QStringLiteral("2025-06-01 10:00:00"),
          {},
          true },
    };
    for (const Stored &p : stored) {
        db().insert(QStringLiteral("cl_patients"),
                    { { QStringLiteral("name"), p.name },
                      { QStringLiteral("phone"), p.phone },
                      { QStringLiteral("file_no"), p.fileNo },
                      { QStringLiteral("created_at"), p.createdAt },
                      { QStringLiteral("last_visit_at"), p.lastVisitAt },
                      { QStringLiteral("deleted_at"),
                        p.deleted ? QVariant(QStringLiteral("2025-06-01 11:00:00")) : QVariant() } });
    }
    // The text 12 finds سارة by the phone 0912345678 and ليلى by the file number 12, but not
    // Karim, because a file number has to match whole. Arabic and Persian digits give the same
    // result as Latin ones, and spaces around the text are ignored.
    const struct
    {
        QString text;
        // The limit cuts after sorting: 09 is in all five live phones, and a limit of 2 keeps the
        // first two by name.
        int limit;
        QStringList names;
    } cases[] = {
        { QStringLiteral("ahmad"), 200, { QStringLiteral("Ahmad Ali") } },
        { QStringLiteral("  AHM "), 200, { QStringLiteral("Ahmad Ali") } },
        { QStringLiteral("أحمد"), 200, { QStringLiteral("أحمد سالم") } },
        { QStringLiteral("0933"), 200, { QStringLiteral("Ahmad Ali") } },
        { QStringLiteral("12"), 200, { QStringLiteral("سارة"), QStringLiteral("ليلى") } },
        { QStringLiteral(" ١٢ "), 200, { QStringLiteral("سارة"), QStringLiteral("ليلى") } },
        { QStringLiteral("۱۲"), 200, { QStringLiteral("سارة"), QStringLiteral("ليلى") } },
        { QStringLiteral("٠٩٤٤"), 200, { QStringLiteral("أحمد سالم") } },
        { QStringLiteral("112"), 200, { QStringLiteral("Karim") } },
        { QStringLiteral("zzz"), 200, {} },
        { QStringLiteral("09"), 2, { QStringLiteral("Ahmad Ali"), QStringLiteral("Karim") } },
        // No text: newest activity first (last visit, else creation).
        { QString(),
          200,
          { QStringLiteral("أحمد سالم"), QStringLiteral("سارة"), QStringLiteral("ليلى"),
            QStringLiteral("Ahmad Ali"), QStringLiteral("Karim") } },
        { QStringLiteral("   "), 2, { QStringLiteral("أحمد سالم"), QStringLiteral("سارة") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList names;
        for (const Row &r : clinic->searchPatients(c.text, c.limit))
            names << s(r.value(QStringLiteral("name")));
        // Lists are compared with their order, so a right set of patients in the wrong order fails
        // too.
        EXPECT_EQ(names, c.names);
    }
}

} // namespace
