// The patient search answers from memory: after every kind of write (stamped writes, the
// pull's replacing writes, raw deletes, a wipe) it must give exactly what the SQL it replaces
// gives.
#include "clinic/patient_index.h"
#include "clinic_fixture.h"

namespace {

class ClinicPatientSearchTest : public ClinicTest
{
protected:
    // The search as plain SQL: LIKE on name and phone, the file number as text, name order
    // (rowid between equal names), at most `limit`.
    QStringList expected(const QString &needle, int limit = 200)
    {
        const QString pattern = QLatin1Char('%') + needle + QLatin1Char('%');
        QStringList ids;
        for (const Row &row :
             db().q(QStringLiteral("SELECT id FROM cl_patients WHERE deleted_at IS NULL AND "
                                   "(name LIKE ? OR phone LIKE ? OR CAST(file_no AS TEXT) = ?) "
                                   "ORDER BY name, rowid LIMIT ?"),
                    { pattern, pattern, needle, limit }))
            ids << s(row.value(QStringLiteral("id")));
        return ids;
    }

    QStringList found(const QString &needle, int limit = 200)
    {
        QStringList ids;
        for (const Row &row : clinic->searchPatients(needle, limit))
            ids << s(row.value(QStringLiteral("id")));
        return ids;
    }

    void expectSameAsSql(const QStringList &needles)
    {
        for (const QString &needle : needles) {
            SCOPED_TRACE(needle.toStdString());
            EXPECT_EQ(found(needle), expected(needle));
            EXPECT_EQ(found(needle, 2), expected(needle, 2));
        }
    }

    const QString patients = QStringLiteral("cl_patients");
    const QStringList needles { QStringLiteral("سا"),    QStringLiteral("سامي"), QStringLiteral("ahmad"),
                                QStringLiteral("AHMAD"), QStringLiteral("0933"), QStringLiteral("12"),
                                QStringLiteral("7"),     QStringLiteral("ي"),    QStringLiteral("Ali 0") };
};

TEST_F(ClinicPatientSearchTest, FollowsEveryKindOfWrite)
{
    const QString first = patient(QStringLiteral("سامي الحلبي"), QStringLiteral("0933111222"));
    const QString second = patient(QStringLiteral("Ahmad Ali"), QStringLiteral("0944123456"));
    const QString third = patient(QStringLiteral("سارة سامي"), QStringLiteral("0933777000"));
    patient(QStringLiteral("سامي الحلبي"), QStringLiteral("0912000000")); // the same name twice
    db().insert(patients, { { QStringLiteral("phone"), QStringLiteral("0933000007") } }); // no name
    expectSameAsSql(needles);

    // Stamped writes: a rename, a soft delete, a new patient.
    clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("AHMAD Karim") } }, second);
    db().remove(patients, third);
    patient(QStringLiteral("ليلى 12"), QStringLiteral("0999"));
    expectSameAsSql(needles);

    // The pull's write replaces a row whole (it gets a new rowid) and can bring a deleted one back.
    db().exec(QStringLiteral("INSERT OR REPLACE INTO cl_patients (id, name, phone, file_no, _dirty) "
                             "VALUES (?, ?, ?, ?, 0)"),
              { first, QStringLiteral("سامي Ali 0"), QStringLiteral("0955"), 77 });
    db().exec(
        QStringLiteral("INSERT OR REPLACE INTO cl_patients (id, name, phone, _dirty) VALUES (?, ?, ?, 0)"),
        { third, QStringLiteral("سارة"), QStringLiteral("0933") });
    expectSameAsSql(needles);

    // A service deletion, then one pull's change inside a transaction that is rolled back.
    db().exec(QStringLiteral("DELETE FROM cl_patients WHERE id = ?"), { second });
    db().begin();
    db().exec(QStringLiteral("UPDATE cl_patients SET name = 'AHMAD' WHERE id = ?"), { third });
    db().rollback();
    expectSameAsSql(needles);

    // Emptying the table at once.
    db().wipe();
    expectSameAsSql(needles);
    patient(QStringLiteral("سامي"), QStringLiteral("0933"));
    expectSameAsSql(needles);
}

TEST_F(ClinicPatientSearchTest, ManyChangesAtOnceAndWildcards)
{
    patient(QStringLiteral("قبل"));
    EXPECT_EQ(found(QStringLiteral("قبل")).size(), 1);
    db().tx([&](Tx &tx) {
        for (int k = 0; k < 3000; ++k)
            tx.insert(patients,
                      { { QStringLiteral("name"), QStringLiteral("مريض %1").arg(k) },
                        { QStringLiteral("phone"), QStringLiteral("09%1").arg(k, 8, 10, QLatin1Char('0')) },
                        { QStringLiteral("file_no"), k + 2 } });
    });
    expectSameAsSql({ QStringLiteral("مريض 12"), QStringLiteral("0900001"), QStringLiteral("2999") });

    // LIKE's wildcards keep their meaning; the unlimited search gives every match.
    patient(QStringLiteral("50% off_x"));
    expectSameAsSql({ QStringLiteral("%"), QStringLiteral("_x"), QStringLiteral("مريض 1_9") });
    EXPECT_EQ(found(QStringLiteral("مريض"), -1).size(), 3000);
    EXPECT_FALSE(PatientIndex::serves(QStringLiteral("a_b")));
    EXPECT_TRUE(PatientIndex::serves(QStringLiteral("سامي")));
}

TEST_F(ClinicPatientSearchTest, NamesOrderedAsSqlOrdersTheirBytes)
{
    // Characters beyond U+FFFF sort after U+E000..U+FFFF in UTF-8 (SQL's order), not in UTF-16.
    const QString high = QString::fromUcs4(U"x\U0001F600");
    const QString privateUse = QString::fromUcs4(U"x\uE000");
    const QString plain = QStringLiteral("xa");
    for (const QString &name : { high, privateUse, plain })
        patient(name);
    expectSameAsSql({ QStringLiteral("x") });
}

} // namespace
