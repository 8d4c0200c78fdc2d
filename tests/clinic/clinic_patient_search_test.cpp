// The patient search answers from memory: after every kind of write (stamped writes, the
// pull's replacing writes, raw deletes, a wipe) it must give exactly what the SQL it replaces
// gives.
#include "clinic/patient_index.h"
#include "clinic_fixture.h"
#include "digits.h"

#include <QTest>

namespace {

class ClinicPatientSearchTest : public ClinicTest
{
protected:
    // The search as plain SQL: LIKE on the name, the phone's digits holding the needle's
    // digits (a needle written as a phone number only), the file number as text, name order
    // (rowid between equal names), at most `limit`.
    QStringList expected(const QString &needle, int limit = 200)
    {
        const QString pattern = QLatin1Char('%') + needle + QLatin1Char('%');
        const QString digits = PatientIndex::phoneDigits(needle);
        QStringList ids;
        for (const Row &row :
             db().q(QStringLiteral("SELECT id FROM cl_patients WHERE deleted_at IS NULL AND "
                                   "(name LIKE ? OR (? <> '' AND instr(digits_only(phone), ?) > 0) "
                                   "OR CAST(file_no AS TEXT) = ?) ORDER BY name, rowid LIMIT ?"),
                    { pattern, digits, digits, needle, limit }))
            ids << s(row.value(QStringLiteral("id")));
        return ids;
    }

    // The search once the index answers (until it is filled the search reads the table).
    QStringList found(const QString &needle, int limit = 200)
    {
        PatientIndex &index = PatientIndex::of(db());
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return index.ready(); }, 30000));
            if (index.find(needle, limit)) // many changes make it fill itself again first
                break;
        }
        EXPECT_TRUE(index.ready());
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

TEST_F(ClinicPatientSearchTest, PhonesAreFoundByTheirDigits)
{
    const QString spaced = patient(QStringLiteral("سامي"), QStringLiteral("0944 123 456"));
    const QString dashed = patient(QStringLiteral("ليلى"), QStringLiteral("0944-123-456"));
    const QString arabic = patient(QStringLiteral("هدى"), QStringLiteral("٠٩٤٤١٢٣٤٥٦"));
    const QString other = patient(QStringLiteral("ماهر"), QStringLiteral("(011) 222-3344"));
    patient(QStringLiteral("رنا"));
    const QStringList all { spaced, dashed, arabic }; // in name order
    const struct
    {
        QString needle;
        QStringList ids;
    } cases[] = {
        { QStringLiteral("0944123"), all },
        { QStringLiteral("٠٩٤٤ ١٢٣"), all },
        { QStringLiteral("0944-123-456"), all },
        { QStringLiteral(" 0944 123 456 "), all },
        { QStringLiteral("۰۹۴۴۱۲۳"), all },
        { QStringLiteral("123 456"), all },
        { QStringLiteral("0112223344"), { other } },
        { QStringLiteral("(011) 222"), { other } },
        { QStringLiteral("0944 124"), {} },
        { QStringLiteral("0955123"), {} },
        // A text that is not a phone number finds no phone by the digits in it.
        { QStringLiteral("سامي 0944"), {} },
        { QStringLiteral("ليلى"), { dashed } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.needle.toStdString());
        EXPECT_EQ(found(c.needle), c.ids);
        EXPECT_EQ(expected(latinDigits(c.needle.trimmed())), c.ids);
    }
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

TEST_F(ClinicPatientSearchTest, AnswersFromTheTableUntilTheIndexIsFilled)
{
    patient(QStringLiteral("سامي"), QStringLiteral("0933"));
    patient(QStringLiteral("Sami"), QStringLiteral("0944"));
    PatientIndex::of(db()); // starts filling on its worker
    // Asked at once (the index is most likely not filled yet) and once it answers: the same.
    QStringList early;
    for (const Row &row : clinic->searchPatients(QStringLiteral("09")))
        early << s(row.value(QStringLiteral("id")));
    EXPECT_EQ(early, expected(QStringLiteral("09")));
    EXPECT_EQ(found(QStringLiteral("09")), early);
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

namespace {

// Enough patients that a needle held by most of them is looked for by reading the names in
// order, and a rare one through the runs of three characters it holds; renames and deletions
// in between, and more renames than there are patients (the index builds itself again).
TEST_F(ClinicPatientSearchTest, CommonAndRareNeedlesAmongManyPatients)
{
    QStringList ids;
    db().tx([&](Tx &tx) {
        for (int k = 0; k < 6000; ++k)
            ids << tx.insert(
                patients,
                { { QStringLiteral("name"),
                    k % 1000 == 0 ? QStringLiteral("نادر %1").arg(k) : QStringLiteral("مريض %1").arg(k) },
                  { QStringLiteral("phone"), QStringLiteral("09%1").arg(k * 7, 8, 10, QLatin1Char('0')) },
                  { QStringLiteral("file_no"), k + 1 } });
        return 0;
    });
    const QStringList many { QStringLiteral("مريض"), QStringLiteral("مر"),    QStringLiteral("ي"),
                             QStringLiteral("نادر"), QStringLiteral("ادر 3"), QStringLiteral("0900"),
                             QStringLiteral("09"),   QStringLiteral("4200"),  QStringLiteral("1234"),
                             QStringLiteral("5"),    QStringLiteral("نا"),    QStringLiteral("xyz") };
    expectSameAsSql(many);
    EXPECT_EQ(found(QStringLiteral("مريض"), -1), expected(QStringLiteral("مريض"), -1));

    // A few writes: a rename into the rare name, one out of it, a phone changed, deletions.
    clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("نادر جديد") } }, ids.at(5));
    clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("مريض كان نادراً") } }, ids.at(2000));
    clinic->savePatient({ { QStringLiteral("phone"), QStringLiteral("0912 345 678") } }, ids.at(7));
    clinic->savePatient({ { QStringLiteral("balance"), 500 } }, ids.at(3000)); // nothing searched changes
    db().remove(patients, ids.at(4000));
    db().exec(QStringLiteral("DELETE FROM cl_patients WHERE id = ?"), { ids.at(1) });
    expectSameAsSql(
        many + QStringList { QStringLiteral("جديد"), QStringLiteral("345 678"), QStringLiteral("كان") });

    // Renamed over and over, one search after each: more renames than patients.
    const QStringList few = ids.mid(10, 3);
    db().exec(QStringLiteral("DELETE FROM cl_patients WHERE id NOT IN (?, ?, ?)"),
              { few.at(0), few.at(1), few.at(2) });
    for (int k = 0; k < 2100; ++k) {
        clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("اسم %1").arg(k) } }, few.at(k % 3));
        if (k % 100 == 0)
            expectSameAsSql({ QStringLiteral("اسم %1").arg(k), QStringLiteral("اسم") });
        else
            ASSERT_EQ(found(QStringLiteral("اسم %1").arg(k)), QStringList { few.at(k % 3) });
    }
    expectSameAsSql({ QStringLiteral("اسم"), QStringLiteral("209"), QStringLiteral("مريض") });
}

} // namespace
