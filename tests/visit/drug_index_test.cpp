/*
 * Checks the drug search by running typed texts both through VisitRecord::drugs and as SQL
 * straight on the drugs table, and expecting the same rows in the same order. Each test fills the
 * table first. Where a test goes on to change the table, a full comparison runs beforehand, so the
 * writes meet a search already in use. Those writes are plain SQL on the same database, among them
 * a replace, a bulk delete and a rollback, and no refresh call stands between a write and the next
 * search.
 */
#include "clinic/screens/visit/visit_data.h"
#include "clinic_fixture.h"
#include "digits.h"

#include <functional>
#include <gtest/gtest.h>

// The drug suggestions come from an in-memory index of the catalogue; whatever they answer
// must be what the plain query over the table answers, before and after the table changes.
class DrugIndexTest : public ClinicTest
{
protected:
    // The search column holds the normalised name and form label but not the strength. With the
    // default label, every drug added here also matches a search for that label.
    void addDrug(const QString &id, const QString &name, const QString &strength = QStringLiteral("500 mg"),
                 const QString &formLabel = QStringLiteral("مضغوطات"))
    {
        desk->db().exec(
            QStringLiteral("INSERT INTO drugs (id, name, strength, form_label, search) "
                           "VALUES (?, ?, ?, ?, ?)"),
            { id, name, strength, formLabel, DrugSearch::normalize(name + QLatin1Char(' ') + formLabel) });
    }

    void fillCatalogue()
    {
        addDrug(QStringLiteral("d1"), QStringLiteral("أموكسيل"));
        addDrug(QStringLiteral("d2"), QStringLiteral("إموكس"));
        addDrug(QStringLiteral("d3"), QStringLiteral("آموكسي فورت"));
        addDrug(QStringLiteral("d4"), QStringLiteral("امـــوكسيلين"));
        addDrug(QStringLiteral("d5"), QStringLiteral("Amoxil"), QStringLiteral("250 mg"));
        // d5, d6 and d7 share a name, so only rowid, here the order of insertion, decides which
        // comes first.
        addDrug(QStringLiteral("d6"), QStringLiteral("Amoxil"), QStringLiteral("500 mg")); // same name
        addDrug(QStringLiteral("d7"), QStringLiteral("Amoxil"), QStringLiteral("1 g"));
        addDrug(QStringLiteral("d8"), QStringLiteral("amoxicillin"));
        addDrug(QStringLiteral("d9"), QStringLiteral("AMOXI-CLAV"));
        // instr takes % and _ as plain characters, where LIKE would read them as wildcards; these
        // four names sit close enough to tell the two apart.
        addDrug(QStringLiteral("d10"), QStringLiteral("Zinc 50%"), QStringLiteral("10 mg"));
        addDrug(QStringLiteral("d11"), QStringLiteral("Zinc 5 0"));
        addDrug(QStringLiteral("d12"), QStringLiteral("vit_d3"));
        addDrug(QStringLiteral("d13"), QStringLiteral("vitd3"));
        addDrug(QStringLiteral("d14"), QStringLiteral("بنادول"));
        addDrug(QStringLiteral("d15"), QStringLiteral("بانادول إكسترا"));
        addDrug(QStringLiteral("d16"), QStringLiteral("Amoxil Forte"));
        addDrug(QStringLiteral("d17"), QStringLiteral("amoxil"));
        // Written without addDrug to get NULLs in. SQLite sorts a NULL name first, so d18 leads
        // any answer it is in.
        desk->db().exec(
            QStringLiteral("INSERT INTO drugs (id, name, search) VALUES ('d18', NULL, 'amoxil raw')"));
        // instr over a NULL search gives NULL, so d19 never matches, although its name would.
        desk->db().exec(
            QStringLiteral("INSERT INTO drugs (id, name, search) VALUES ('d19', 'Amoxil', NULL)"));
    }

    // What the plain query over the whole table answers.
    Rows plain(const QString &typed)
    {
        const QString query = VisitRecord::drugQuery(typed);
        // The length counts after drugQuery, not as typed. Without this return an empty query
        // would match every row with a search text, as instr finds an empty string at position 1.
        if (query.size() < 2)
            return {};
        // rowid settles equal names; without it the six rows kept, and their order, could vary
        // between runs.
        return desk->db().q(QStringLiteral("SELECT * FROM drugs WHERE instr(search, ?) > 0 "
                                           "ORDER BY name, rowid LIMIT 6"),
                            { query });
    }

    static QStringList ids(const Rows &rows)
    {
        QStringList result;
        for (const Row &row : rows)
            result << row.value(QStringLiteral("id")).toString();
        return result;
    }

    // The ids are compared first for a short failure message, then whole rows, which also catches
    // a right id carrying outdated columns.
    void expectSameAsPlain(const QString &when)
    {
        for (const QString &typed : typedTexts) {
            const Rows indexed = VisitRecord::drugs(*clinic, typed);
            EXPECT_EQ(ids(indexed), ids(plain(typed))) << when.toStdString() << ": " << typed.toStdString();
            EXPECT_EQ(indexed, plain(typed)) << when.toStdString() << ": " << typed.toStdString();
        }
    }

    // The form label matches more rows than the limit of six, "raw" is found only in a search text
    // whose name is NULL, "il forte" spans a space, and the last two are too short to search.
    const QStringList typedTexts = {
        QStringLiteral("amox"),     QStringLiteral("AMOX"),   QStringLiteral("  Amoxil  "),
        QStringLiteral("أموك"),     QStringLiteral("إمو"),    QStringLiteral("اموكسيل"),
        QStringLiteral("امـوك"),    QStringLiteral("50%"),    QStringLiteral("5%"),
        QStringLiteral("t_d"),      QStringLiteral("_d"),     QStringLiteral("%"),
        QStringLiteral("نادول"),    QStringLiteral("إكسترا"), QStringLiteral("مضغوطات"),
        QStringLiteral("raw"),      QStringLiteral("xyz"),    QStringLiteral("١٠"),
        QStringLiteral("il forte"), QStringLiteral("a"),      QStringLiteral(""),
    };
};

TEST_F(DrugIndexTest, AnswersAsThePlainQueryBeforeAndAfterChanges)
{
    fillCatalogue();
    expectSameAsPlain(QStringLiteral("built"));

    // Each change after the index was built is seen by the next search.
    struct Change
    {
        const char *what;
        std::function<void()> apply;
        QString typed;
        QString expectedFirst; // the id first in the answer afterwards, or empty for none
    };
    // The changes build on each other, so their order matters: "deleted" removes the n1 that
    // "added" put in. In "moved in name order" only the name changes: A0 sorts before Aamoxa, as 0
    // comes before a, so d17 must now lead the form label's answer.
    const std::vector<Change> changes = {
        { "added", [this] { addDrug(QStringLiteral("n1"), QStringLiteral("Aamoxa")); },
          QStringLiteral("amoxa"), QStringLiteral("n1") },
        { "renamed",
          [this] {
              desk->db().exec(
                  QStringLiteral("UPDATE drugs SET name = 'AAA', search = 'aaa zorbix' WHERE id = 'd8'"));
          },
          QStringLiteral("zorbix"), QStringLiteral("d8") },
        { "moved in name order",
          [this] { desk->db().exec(QStringLiteral("UPDATE drugs SET name = 'A0' WHERE id = 'd17'")); },
          QStringLiteral("مضغوطات"), QStringLiteral("d17") },
        { "deleted", [this] { desk->db().exec(QStringLiteral("DELETE FROM drugs WHERE id = 'n1'")); },
          QStringLiteral("amoxa"), QString() },
        { "replaced under its id",
          [this] {
              // The old d14 row goes away without a DELETE statement of its own, and its former
              // name must stop matching.
              desk->db().exec(QStringLiteral("INSERT OR REPLACE INTO drugs (id, name, search) "
                                             "VALUES ('d14', 'Qlorin', 'qlorin')"));
          },
          QStringLiteral("بنادول"), QString() },
        { "emptied and filled again",
          [this] {
              // SQLite can carry out a DELETE without WHERE by clearing the table at once instead
              // of row by row, so the old rows must vanish from the answers even then.
              desk->db().exec(QStringLiteral("DELETE FROM drugs"));
              addDrug(QStringLiteral("r1"), QStringLiteral("Amoxil"));
          },
          QStringLiteral("amox"), QStringLiteral("r1") },
    };
    for (const Change &change : changes) {
        change.apply();
        const Rows found = VisitRecord::drugs(*clinic, change.typed);
        // On an empty answer value(0) gives an empty string, so a missing drug fails the
        // comparison instead of reading past the end.
        if (change.expectedFirst.isEmpty())
            EXPECT_TRUE(found.isEmpty()) << change.what;
        else
            EXPECT_EQ(ids(found).value(0), change.expectedFirst) << change.what;
        expectSameAsPlain(QString::fromLatin1(change.what));
    }
}

TEST_F(DrugIndexTest, ShortQueriesAnswerNothing)
{
    // With the catalogue filled, an empty answer comes from the short text and not from an empty
    // table; "a" occurs in many of its names.
    fillCatalogue();
    for (const QString &typed : { QString(), QStringLiteral(" "), QStringLiteral("a"), QStringLiteral(" a  "),
                                  QStringLiteral("ـأ") })
        EXPECT_TRUE(VisitRecord::drugs(*clinic, typed).isEmpty()) << typed.toStdString();
}

TEST_F(DrugIndexTest, ChangesInsideATransactionAreSeenAndARollbackForgetsThem)
{
    fillCatalogue();
    // Searching before begin() means the transaction's insert has to reach an index that has
    // already answered.
    expectSameAsPlain(QStringLiteral("built"));
    desk->db().begin();
    addDrug(QStringLiteral("t1"), QStringLiteral("Aamoxtx"));
    EXPECT_EQ(ids(VisitRecord::drugs(*clinic, QStringLiteral("amoxtx"))),
              QStringList { QStringLiteral("t1") });
    // The search above has already answered with t1, so the rollback must also undo what that
    // search took in, though no statement deletes the row.
    desk->db().rollback();
    EXPECT_TRUE(VisitRecord::drugs(*clinic, QStringLiteral("amoxtx")).isEmpty());
    expectSameAsPlain(QStringLiteral("rolled back"));
}
