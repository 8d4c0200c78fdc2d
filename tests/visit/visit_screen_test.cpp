// The visit screen on a real store, typed into and clicked like a doctor does.
#include "clinic/screens/visit/previous_visits.h"
#include "collapsible.h"
#include "field.h"
#include "form_dialog.h"
#include "list_cursor.h"
#include "pdf_reader.h"
#include "text.h"
#include "visit_fixture.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// Compared as the whole list of toasts in several tests, so those checks also fail if a second
// message appears beside it.
const QString kSaved = QStringLiteral("تم الحفظ.");

} // namespace

// Each case gets its own visit and page. The vitals column is compared as exact JSON text, so key
// order, digit form and missing keys all count.
TEST_F(VisitScreenTest, VitalSignsAreStoredWithLatinDigitsAndOnlyWhenTyped)
{
    struct Case
    {
        // QMap iterates by key, so the typing order is bp_dia, bp_sys, sugar, temp. The expected
        // JSON has another order, which shows that the stored order does not follow the typing.
        QMap<QString, QString> typed;
        QString vitals;
    };
    // The first case mixes Arabic-Indic digits with Latin ones: "٣٧٫٥", with its Arabic decimal
    // separator, has to become "37.5", while "95" stays as it is. The pulse is left out on purpose
    // and must not turn up as an empty key. The second case types nothing and expects an empty
    // object, not NULL or an empty text.
    const QList<Case> cases = {
        { { { QStringLiteral("bp_sys"), QStringLiteral("١٢٠") },
            { QStringLiteral("bp_dia"), QStringLiteral("٨٠") },
            { QStringLiteral("temp"), QStringLiteral("٣٧٫٥") },
            { QStringLiteral("sugar"), QStringLiteral("95") } },
          QStringLiteral(R"({"bp_sys":"120","bp_dia":"80","temp":"37.5","sugar":"95"})") },
        { {}, QStringLiteral("{}") },
    };
    for (const Case &c : cases) {
        const QString visitId = newVisit();
        VisitScreen *page = openPage(visitId);
        for (auto it = c.typed.begin(); it != c.typed.end(); ++it)
            type(page, it.key(), it.value());
        pressSave(page);
        EXPECT_EQ(s(column(QStringLiteral("cl_visits"), visitId, QStringLiteral("vitals"))), c.vitals);
        // Empty texts are stored as empty texts, not as NULL.
        const Rows types
            = db().q(QStringLiteral("SELECT typeof(complaint) a, typeof(illness) b, "
                                    "typeof(examination) c, typeof(diagnosis) d, typeof(plan) e, "
                                    "typeof(private_notes) f FROM cl_visits WHERE id = ?"),
                     { visitId });
        // SQLite's typeof gives "null" for a NULL and "text" for an empty string, a difference
        // that comparing the values as strings would hide.
        for (const QVariant &type : types.first())
            EXPECT_EQ(s(type), QStringLiteral("text"));
        EXPECT_TRUE(onTop(page));
        // The page leaves the stack before the next round opens another, so each case is typed
        // into a page of its own.
        stack->pop();
        settle();
    }
}

// Follows four texts from the inputs into the row and checks that the complaint comes back to the
// page in its stored form.
TEST_F(VisitScreenTest, TextsAreTrimmedStoredAndShownAgainAfterTheSave)
{
    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    ToastLog toasts;
    // The complaint has the focus as soon as the page is open, without a click.
    EXPECT_EQ(QApplication::focusWidget(), page->input(QStringLiteral("complaint")));
    // One space on each side. Both the column and the page's own text are expected without them
    // after the save.
    type(page, QStringLiteral("complaint"), QStringLiteral(" ألم في الحلق "));
    type(page, QStringLiteral("examination"), QStringLiteral("احمرار البلعوم"));
    type(page, QStringLiteral("diagnosis"), QStringLiteral("التهاب بلعوم"));
    type(page, QStringLiteral("private_notes"), QStringLiteral("قلق"));
    pressSave(page);
    const Row visit = row(QStringLiteral("cl_visits"), visitId);
    EXPECT_EQ(s(visit.value(QStringLiteral("complaint"))), QStringLiteral("ألم في الحلق"));
    EXPECT_EQ(s(visit.value(QStringLiteral("examination"))), QStringLiteral("احمرار البلعوم"));
    EXPECT_EQ(s(visit.value(QStringLiteral("diagnosis"))), QStringLiteral("التهاب بلعوم"));
    EXPECT_EQ(s(visit.value(QStringLiteral("private_notes"))), QStringLiteral("قلق"));
    EXPECT_EQ(page->text(QStringLiteral("complaint")), QStringLiteral("ألم في الحلق"));
    EXPECT_EQ(toasts.messages, QStringList { kSaved });
    EXPECT_TRUE(onTop(page));
}

// Direction is decided for each paragraph, not for the whole input: an Arabic paragraph and a
// Latin one in the same QTextEdit must each start at their own side.
TEST_F(VisitScreenTest, EveryStoryInputWritesArabicFromTheRight)
{
    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    for (const char *key : { "complaint", "illness", "examination", "diagnosis", "plan", "private_notes" }) {
        // The cast also proves that the input is a multi-line one. The ASSERT stops the test
        // before a null pointer is typed into.
        auto *edit = qobject_cast<QTextEdit *>(page->input(QString::fromLatin1(key)));
        ASSERT_TRUE(edit) << key;
        type(edit, QStringLiteral("ألم في الحلق"));
        // Return starts a new QTextBlock. The two texts must be in separate blocks, because each
        // block has a layout and a direction of its own.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("Paracetamol"));
        const QTextBlock arabic = edit->document()->firstBlock();
        const QTextBlock latin = arabic.next();
        EXPECT_EQ(arabic.layout()->textOption().textDirection(), Qt::RightToLeft) << key;
        EXPECT_EQ(latin.layout()->textOption().textDirection(), Qt::LeftToRight) << key;
        // Where each paragraph starts: the Arabic one at the right edge, the Latin one at the left.
        const int width = edit->viewport()->width();
        // A cursor made from a block stands at the block's start, and cursorRect is in viewport
        // coordinates. In a viewport 600 wide, the Arabic start must lie beyond x = 580 and the
        // Latin one below x = 20; the 20 pixels leave room for margins.
        EXPECT_GT(edit->cursorRect(QTextCursor(arabic)).center().x(), width - 20) << key;
        EXPECT_LT(edit->cursorRect(QTextCursor(latin)).center().x(), 20) << key;
    }
}

// Every case starts from a visit that already has a follow-up date, so a save has to replace it,
// clear it to NULL, or leave it alone when the typed text is refused.
TEST_F(VisitScreenTest, FollowUpIsStoredAsADateOrRefused)
{
    struct Case
    {
        QString typed;
        std::optional<QString> stored; // none: NULL
        // For a refused case, stored holds the date that was there before, since the save must not
        // touch it.
        bool refused = false;
    };
    // Slashes, no separators and Arabic-Indic digits all end as the same ISO date. An empty input
    // clears the column. "2025-3-7" lacks the leading zeros and is refused, so the earlier
    // 2025-01-01 remains.
    const QList<Case> cases = {
        { QStringLiteral("2025/03/07"), QStringLiteral("2025-03-07") },
        { QStringLiteral("20250307"), QStringLiteral("2025-03-07") },
        { QStringLiteral("٢٠٢٥/٠٣/٠٧"), QStringLiteral("2025-03-07") },
        { QStringLiteral("2025-06-09"), QStringLiteral("2025-06-09") },
        { QString(), std::nullopt },
        { QStringLiteral("2025-3-7"), QStringLiteral("2025-01-01"), true },
    };
    for (const Case &c : cases) {
        const QString visitId = newVisit();
        // Without a date already in the row, an ignored empty input would look the same as one
        // stored as NULL, and a refused save the same as one that wiped the date.
        db().update(QStringLiteral("cl_visits"), visitId,
                    { { QStringLiteral("follow_up_on"), QStringLiteral("2025-01-01") } });
        VisitScreen *page = openPage(visitId);
        EXPECT_EQ(page->text(QStringLiteral("follow_up_on")), QStringLiteral("2025-01-01"));
        // Serves as a witness: if the date is refused, this text must not reach the row either,
        // which shows that the save is all or nothing.
        type(page, QStringLiteral("complaint"), QStringLiteral("صداع"));
        // The input opens filled with the stored date, so typing without clearing it first would
        // mix the two.
        clear(page->input(QStringLiteral("follow_up_on")));
        type(page, QStringLiteral("follow_up_on"), c.typed);
        // Read back from the page instead of using c.typed, so the later check holds whatever the
        // input has made of the keystrokes.
        const QString shown = page->text(QStringLiteral("follow_up_on"));
        ToastLog toasts;
        pressSave(page);
        const QVariant stored = column(QStringLiteral("cl_visits"), visitId, QStringLiteral("follow_up_on"));
        // NULL is checked on its own, because the text comparison below would also accept an empty
        // string in the column.
        EXPECT_EQ(stored.isNull(), !c.stored.has_value()) << c.typed.toStdString();
        EXPECT_EQ(s(stored), c.stored.value_or(QString())) << c.typed.toStdString();
        if (c.refused) {
            // The characters U+2068 and U+2069 isolate the date, so that it keeps its
            // left-to-right order inside the Arabic sentence.
            EXPECT_EQ(toasts.messages,
                      QStringList { QStringLiteral("اكتب موعد المراجعة هكذا \u20682025-03-07\u2069.") });
            EXPECT_TRUE(toasts.lastIsError());
            EXPECT_EQ(page->text(QStringLiteral("follow_up_on")), shown);
            // Nothing of the visit was written.
            EXPECT_EQ(s(column(QStringLiteral("cl_visits"), visitId, QStringLiteral("complaint"))),
                      QString());
            // A refused save has to end the saving state as well, or the doctor could not correct
            // the date and save again.
            EXPECT_FALSE(page->isSaving());
        } else {
            EXPECT_EQ(toasts.messages, QStringList { kSaved }) << c.typed.toStdString();
            // After a good save the page shows the stored form: "20250307" typed comes back as
            // "2025-03-07".
            EXPECT_EQ(page->text(QStringLiteral("follow_up_on")), c.stored.value_or(QString()));
        }
        stack->pop();
        settle();
    }
}

// Covers dates that did not come from this page. A full timestamp is cut to its date part;
// "2025-3-7" has only eight characters, is no complete date, and leaves the input empty.
TEST_F(VisitScreenTest, StoredFollowUpShowsItsFirstTenCharacters)
{
    const QList<QPair<QString, QString>> cases = {
        { QStringLiteral("2025-03-07T10:00:00Z"), QStringLiteral("2025-03-07") },
        { QStringLiteral("2025-3-7"), QString() },
    };
    for (const auto &[stored, shown] : cases) {
        const QString visitId = newVisit();
        // Written straight into the table, because the page would refuse the second value if it
        // were typed.
        db().update(QStringLiteral("cl_visits"), visitId, { { QStringLiteral("follow_up_on"), stored } });
        VisitScreen *page = openPage(visitId);
        EXPECT_EQ(page->text(QStringLiteral("follow_up_on")), shown);
        stack->pop();
        settle();
    }
}

// Goes from typed rows to stored lines and back, then saves a second time to show that the
// prescription is updated in place, not added again.
TEST_F(VisitScreenTest, PrescriptionLinesAreSavedInOrderWithoutBlankOnesAndKeptOnResave)
{
    // Another visit's prescription holds the highest number so far.
    const QString earlier = newVisit(QStringLiteral("ليلى"));
    RxLine vitamin;
    vitamin.name = QStringLiteral("فيتامين د");
    clinic->prescribe(row(QStringLiteral("cl_visits"), earlier), { vitamin }, {});
    db().exec(QStringLiteral("UPDATE cl_prescriptions SET number = 41"));

    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    EXPECT_TRUE(ToastLog().messages.isEmpty());
    // The button is there while the page has no lines; once a line exists it is gone, as the test
    // on removing lines checks.
    EXPECT_TRUE(ClinicScreenTest::button(QStringLiteral("إضافة دواء")));
    RxRow *first = addLine(page);
    settle();
    // A new line takes the focus in its name input, so the doctor can go on typing after adding
    // it.
    EXPECT_EQ(QApplication::focusWidget(), first->nameEdit());
    type(first->nameEdit(), QStringLiteral("أموكسيسيلين"));
    type(first->doseEdit(), QStringLiteral("كبسولة"));
    type(first->frequencyEdit(), QStringLiteral("3 مرات"));
    RxRow *blank = addLine(page);
    // Three spaces make a text that is not empty but is blank once trimmed. Such a line must be
    // dropped even though it stands between two filled ones.
    type(blank->nameEdit(), QStringLiteral("   "));
    RxRow *third = addLine(page);
    type(third->nameEdit(), QStringLiteral("باراسيتامول"));
    type(third->durationEdit(), QStringLiteral("5 أيام"));
    type(page, QStringLiteral("rx_notes"), QStringLiteral(" بعد الطعام "));
    pressSave(page);

    const Rows lines
        = db().q(QStringLiteral("SELECT l.* FROM cl_prescription_lines l JOIN cl_prescriptions p "
                                "ON p.id = l.prescription_id WHERE p.visit_id = ? ORDER BY sort"),
                 { visitId });
    // Has to be an ASSERT: the checks below index both lines and would read past the end of a
    // shorter list.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(s(lines[0].value(QStringLiteral("name"))), QStringLiteral("أموكسيسيلين"));
    EXPECT_EQ(s(lines[0].value(QStringLiteral("frequency"))), QStringLiteral("3 مرات"));
    EXPECT_EQ(i(lines[0].value(QStringLiteral("sort"))), 0);
    EXPECT_EQ(s(lines[1].value(QStringLiteral("name"))), QStringLiteral("باراسيتامول"));
    // The line came from the third row on the page but gets sort 1: the numbers run over the lines
    // that are kept, without a gap for the blank one.
    EXPECT_EQ(i(lines[1].value(QStringLiteral("sort"))), 1);
    const std::optional<Row> prescription
        = db().one(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"), { visitId });
    ASSERT_TRUE(prescription);
    // One more than the highest number of any prescription: the other visit holds 41, so this one
    // gets 42, not a count that starts again for each visit.
    EXPECT_EQ(i(prescription->value(QStringLiteral("number"))), 42);
    EXPECT_EQ(s(prescription->value(QStringLiteral("notes"))), QStringLiteral("بعد الطعام"));

    // The page reads the stored lines back: the blank one is gone.
    ASSERT_EQ(page->rows().size(), 2);
    // The rows are asked from the page again after the save; the pointers taken before it are no
    // longer used.
    EXPECT_EQ(page->rows().at(1)->nameEdit()->text(), QStringLiteral("باراسيتامول"));
    EXPECT_EQ(page->rows().at(1)->durationEdit()->text(), QStringLiteral("5 أيام"));

    // Nothing was changed in between. The count stays 2, one prescription for each of the two
    // visits, the number stays 42 instead of moving to 43, and the lines stay 2 instead of
    // doubling to 4.
    pressSave(page);
    EXPECT_EQ(count(QStringLiteral("cl_prescriptions")), 2);
    EXPECT_EQ(
        i(db().scalar(QStringLiteral("SELECT number FROM cl_prescriptions WHERE visit_id = ?"), { visitId })),
        42);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_prescription_lines l JOIN cl_prescriptions p "
                                   "ON p.id = l.prescription_id WHERE p.visit_id = ?"),
                    { visitId }),
        2);
    EXPECT_EQ(page->rows().size(), 2);
}

// Adds a small drug catalogue and an open page with one blank prescription line, so that each test
// can start by typing a drug name. The catalogue is built around the edge cases of the search:
// equal names, more hits than are shown, and Arabic spelling variants.
class VisitDrugTest : public VisitScreenTest
{
protected:
    void SetUp() override
    {
        // Has to run first, since the drugs, the visit and the page below are all made on what the
        // base fixture sets up.
        VisitScreenTest::SetUp();
        // d1 and d2 share their name and ingredient and differ only in strength and form, so a
        // search for either text must find both.
        drug(QStringLiteral("d1"), QStringLiteral("أموكسيل"), QStringLiteral("500 mg"),
             QStringLiteral("caps"), QStringLiteral("كبسولات"), QStringLiteral("amoxicillin"));
        drug(QStringLiteral("d2"), QStringLiteral("أموكسيل"), QStringLiteral("250 mg"),
             QStringLiteral("susp"), QStringLiteral("معلق"), QStringLiteral("amoxicillin"));
        // Seven matching names, one more than the six suggestions a search shows, so the limit
        // becomes visible.
        for (int k = 1; k <= 7; ++k)
            drug(QStringLiteral("p%1").arg(k), QStringLiteral("Panadol %1").arg(k), QStringLiteral("500 mg"),
                 QStringLiteral("tab"), QStringLiteral("مضغوطات"));
        // The only drug whose name starts with "بروف", which lets a test pick it without any
        // choice between entries.
        drug(QStringLiteral("d3"), QStringLiteral("بروفين"), QStringLiteral("400 mg"), QStringLiteral("tab"),
             QStringLiteral("مضغوطات"), QStringLiteral("ibuprofen"));
        drug(QStringLiteral("d4"), QStringLiteral("سيتاميـنوفين"), {}, {}, {}, QStringLiteral("لؤلؤ ئيل"));
        visitId = newVisit();
        page = openPage(visitId);
        line = addLine(page);
    }

    // The ids in the order in which the line offers them. Tests that do not depend on that order
    // sort the list first.
    QStringList shownDrugs() const
    {
        QStringList names;
        for (const Row &drug : line->suggestions())
            names << s(drug.value(QStringLiteral("id")));
        return names;
    }

    QString visitId;
    VisitScreen *page = nullptr;
    // The line added in SetUp. After a save, the tests take the row from page->rows() again
    // instead of using this pointer.
    RxRow *line = nullptr;
};

// All the texts go through the same input one after another, so the box has to close again as well
// as open when the text changes.
TEST_F(VisitDrugTest, SuggestionsFollowTheTypedName)
{
    struct Case
    {
        QString typed;
        QStringList ids;
    };
    // One letter suggests nothing, although "p" occurs in every Panadol. "panadol" matches seven
    // drugs but p7 is left out. The three spellings of alef find the same pair, and "AMOXI" finds
    // it through the ingredient, whatever the case. Either word of d4's ingredient will do.
    // "سيتامـين" has its stretching character in another place than the stored name and still
    // matches, because the character is ignored on both sides.
    const QList<Case> cases = {
        { QStringLiteral("أ"), {} },
        { QStringLiteral("p"), {} },
        { QStringLiteral("panadol"),
          { QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p4"),
            QStringLiteral("p5"), QStringLiteral("p6") } },
        { QStringLiteral("أموك"), { QStringLiteral("d2"), QStringLiteral("d1") } },
        { QStringLiteral("اموك"), { QStringLiteral("d2"), QStringLiteral("d1") } },
        { QStringLiteral("إموك"), { QStringLiteral("d2"), QStringLiteral("d1") } },
        { QStringLiteral("AMOXI"), { QStringLiteral("d2"), QStringLiteral("d1") } },
        { QStringLiteral("لؤلؤ"), { QStringLiteral("d4") } },
        { QStringLiteral("ئيل"), { QStringLiteral("d4") } },
        { QStringLiteral("سيتامـين"), { QStringLiteral("d4") } },
        { QStringLiteral("%"), {} },
        { QStringLiteral("zz"), {} },
    };
    for (const Case &c : cases) {
        clear(line->nameEdit());
        type(line->nameEdit(), c.typed);
        settle();
        // The same drug twice is ordered by name and then as stored: compare as sets there.
        QStringList shown = shownDrugs();
        QStringList wanted = c.ids;
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted) << c.typed.toStdString();
        // With no hits the box must be hidden, not shown empty.
        EXPECT_EQ(line->suggestionBox()->isVisible(), !c.ids.isEmpty()) << c.typed.toStdString();
        EXPECT_EQ(line->suggestionEntries().size(), c.ids.size());
    }
}

// Follows one drug through picking, saving, editing and saving again. The link to the catalogue
// depends on the name staying as picked; the strength and form outlive that link.
TEST_F(VisitDrugTest, PickingADrugThenTypingKeepsItsStrengthAndForm)
{
    type(line->nameEdit(), QStringLiteral("بروف"));
    settle();
    // Guards first() below and makes sure that the entry clicked is the only hit.
    ASSERT_EQ(line->suggestionEntries().size(), 1);
    auto *entry = qobject_cast<QAbstractButton *>(line->suggestionEntries().first());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->accessibleName(), QStringLiteral("بروفين  400 mg"));
    QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    // Picking writes the strength into the name input too, while the strength column is filled
    // separately; both are checked after the save.
    EXPECT_EQ(line->nameEdit()->text(), QStringLiteral("بروفين 400 mg"));
    EXPECT_FALSE(line->suggestionBox()->isVisible());
    // The name is settled by the pick, so the focus moves on to the dose.
    EXPECT_EQ(QApplication::focusWidget(), line->doseEdit());

    // Saved as picked: tied to the catalogue.
    pressSave(page);
    // No WHERE is needed: this is the only prescription line in the store.
    Row stored = *db().one(QStringLiteral("SELECT * FROM cl_prescription_lines"));
    EXPECT_EQ(s(stored.value(QStringLiteral("drug_id"))), QStringLiteral("d3"));
    EXPECT_EQ(s(stored.value(QStringLiteral("strength"))), QStringLiteral("400 mg"));
    EXPECT_EQ(s(stored.value(QStringLiteral("form"))), QStringLiteral("tab"));

    // Typing in the name unties it, the strength and form stay.
    RxRow *reloaded = page->rows().first();
    reloaded->nameEdit()->setFocus();
    // Puts the caret behind the name without selecting it, so the typed word is appended and does
    // not replace the picked name.
    reloaded->nameEdit()->end(false);
    type(reloaded->nameEdit(), QStringLiteral(" شراب"));
    pressSave(page);
    stored = *db().one(QStringLiteral("SELECT * FROM cl_prescription_lines"));
    EXPECT_TRUE(stored.value(QStringLiteral("drug_id")).isNull());
    EXPECT_EQ(s(stored.value(QStringLiteral("name"))), QStringLiteral("بروفين 400 mg شراب"));
    EXPECT_EQ(s(stored.value(QStringLiteral("strength"))), QStringLiteral("400 mg"));
    EXPECT_EQ(s(stored.value(QStringLiteral("form"))), QStringLiteral("tab"));
}

// Covers three ways to have no strength or form: empty texts in the catalogue, NULL in the
// catalogue, and a name that is not in the catalogue at all. All three must end as NULL in the
// line.
TEST_F(VisitDrugTest, ADrugWithoutStrengthOrFormStoresNull)
{
    // d4 is in the catalogue with empty texts for them; d5 with nothing at all.
    db().exec(QStringLiteral("INSERT INTO drugs (id, name, strength, form, search) VALUES (?, ?, ?, ?, ?)"),
              { QStringLiteral("d5"), QStringLiteral("Zinc"), QVariant(), QVariant(),
                DrugSearch::normalize(QStringLiteral("Zinc")) });
    const struct
    {
        const char *typed;
        const char *picked; // the drug picked from the suggestions; none: the name stays typed
    } cases[] = { { "سيتام", "d4" }, { "zinc", "d5" }, { "ماء دافئ", nullptr } };
    // The cases reuse one prescription line, so each starts from what the case before saved. The
    // last one therefore also checks that the drug_id of "zinc" does not stay behind when a free
    // text replaces the name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Asked again in every round, because a save lies between the rounds. value(0) gives a
        // null pointer for an empty list, which the ASSERT catches.
        RxRow *row = page->rows().value(0);
        ASSERT_TRUE(row);
        clear(row->nameEdit());
        type(row->nameEdit(), QString::fromUtf8(c.typed));
        settle();
        if (c.picked) {
            ASSERT_EQ(row->suggestionEntries().size(), 1);
            QTest::mouseClick(row->suggestionEntries().first(), Qt::LeftButton);
            settle();
        }
        pressSave(page);
        const Row stored = *db().one(QStringLiteral("SELECT * FROM cl_prescription_lines"));
        // For the free text, fromLatin1 turns the null pointer into an empty QString, which
        // matches the text of a NULL drug_id.
        EXPECT_EQ(s(stored.value(QStringLiteral("drug_id"))), QString::fromLatin1(c.picked));
        // NULL is wanted here, unlike the story texts of cl_visits, which are stored as empty
        // texts. On a failure the stored value is printed.
        EXPECT_TRUE(stored.value(QStringLiteral("strength")).isNull())
            << s(stored.value(QStringLiteral("strength"))).toStdString();
        EXPECT_TRUE(stored.value(QStringLiteral("form")).isNull())
            << s(stored.value(QStringLiteral("form"))).toStdString();
    }
}

// The first Esc goes to the open box and must not reach the page; the second finds the box closed
// and leaves the page.
TEST_F(VisitDrugTest, EscClosesTheSuggestionsBeforeThePage)
{
    type(line->nameEdit(), QStringLiteral("panadol"));
    settle();
    ASSERT_TRUE(line->suggestionBox()->isVisible());
    QTest::keyClick(line->nameEdit(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(line->suggestionBox()->isVisible());
    EXPECT_TRUE(onTop(page));
    // Closing the box drops only the suggestions; what was typed stays.
    EXPECT_EQ(line->nameEdit()->text(), QStringLiteral("panadol"));
    QTest::keyClick(line->nameEdit(), Qt::Key_Escape);
    settle();
    EXPECT_NE(stack->top(), static_cast<QWidget *>(page));
}

// The keyboard moves a mark through the suggestions while the focus stays in the name input, so
// typing can go on at any moment. Enter then picks the marked entry with the same result as a
// click.
TEST_F(VisitDrugTest, DownAndEnterPickASuggestion)
{
    type(line->nameEdit(), QStringLiteral("panadol"));
    settle();
    const QList<QWidget *> entries = line->suggestionEntries();
    ASSERT_EQ(entries.size(), 6);
    // Collects every marked index instead of the first one, so two entries marked at once would
    // fail the comparison.
    const auto selected = [&entries] {
        QList<int> marked;
        for (int k = 0; k < entries.size(); ++k)
            if (ListCursor::isSelected(entries.at(k)))
                marked << k;
        return marked;
    };
    // Taken before any key is pressed, as the picture of an entry that is not selected.
    const QImage plain = entries.first()->grab().toImage();
    const struct
    {
        Qt::Key key;
        QList<int> selected;
    } steps[] = {
        { Qt::Key_Down, { 0 } },
        { Qt::Key_Down, { 1 } },
        { Qt::Key_Up, { 0 } },
    };
    for (const auto &step : steps) {
        // Sent to whatever has the focus, as a real keyboard would, so a focus that wandered into
        // the box would show up in the next check.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(selected(), step.selected);
        EXPECT_EQ(QApplication::focusWidget(), line->nameEdit());
    }
    // The steps end on entry 0, so its picture must now differ from the plain one: the mark has to
    // be seen, not just set.
    EXPECT_NE(entries.first()->grab().toImage(), plain);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(line->nameEdit()->text(), QStringLiteral("Panadol 1 500 mg"));
    // The line already carries the drug's id at this point, before any save.
    EXPECT_EQ(line->line()->drugId, QStringLiteral("p1"));
    EXPECT_FALSE(line->suggestionBox()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), line->doseEdit());
    // With the box closed, the keys are the input's again: Enter picks nothing.
    line->nameEdit()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    // A pick would have moved the focus to the dose, so a focus still in the name shows that Enter
    // chose nothing.
    EXPECT_EQ(QApplication::focusWidget(), line->nameEdit());
}

// Puts the name input at the lower edge of the page, where the suggestions would open out of view,
// and checks that the page scrolls far enough to show the box without pushing the input out at the
// top. This runs at two window sizes, because the room below the input depends on them.
TEST_F(VisitDrugTest, SuggestionsOpeningNearTheBottomScrollIntoView)
{
    for (const QSize size : { QSize(1100, 680), QSize(1360, 860) }) {
        window->resize(size);
        settle();
        clear(line->nameEdit());
        type(line->nameEdit(), QStringLiteral("zz")); // closes the box
        settle();
        ASSERT_FALSE(line->suggestionBox()->isVisible());
        QScrollArea *area = nullptr;
        // Climbs from the line through its parents and stops at the nearest scroll area, the one
        // that moves the line.
        for (QWidget *w = line->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        ASSERT_TRUE(area);
        QWidget *viewport = area->viewport();
        // The name input at the lower edge of the page, as far as the page scrolls.
        const int top = line->nameEdit()->mapTo(area->widget(), QPoint(0, 0)).y();
        // Brings the input's lower edge down to the viewport's. With a top of 900, a height of 40
        // and a viewport of 600, the value is 340 and the edge lands at 940 - 340 = 600. The
        // scroll bar limits the value to its range, so the real place is measured afterwards.
        area->verticalScrollBar()->setValue(top + line->nameEdit()->height() - viewport->height());
        settle();
        const int nameBottom = line->nameEdit()->mapTo(viewport, QPoint(0, line->nameEdit()->height())).y();
        ASSERT_LE(nameBottom, viewport->height());
        // A condition of the test, not its result: fewer than 150 pixels may be left below the
        // input, or the box could fit without scrolling and the checks would prove nothing.
        ASSERT_GT(nameBottom + 150, viewport->height()) << size.width();

        clear(line->nameEdit());
        type(line->nameEdit(), QStringLiteral("panadol"));
        settle();
        QWidget *box = line->suggestionBox();
        ASSERT_TRUE(box->isVisible());
        // The box's rectangle in viewport coordinates. The whole of it has to lie inside, not only
        // its first entries.
        const QRect shown(box->mapTo(viewport, QPoint(0, 0)), box->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << size.width();
        EXPECT_LE(box->mapTo(window.get(), QPoint(0, box->height())).y(), window->height()) << size.width();
        // The name input stays in view above it.
        EXPECT_GE(line->nameEdit()->mapTo(viewport, QPoint(0, 0)).y(), 0) << size.width();
        EXPECT_EQ(QApplication::focusWidget(), line->nameEdit());
    }
}

// Removing a row must not rebuild the others. The second line has its suggestions open and the
// focus in its name when the first is removed, and both have to survive.
TEST_F(VisitDrugTest, RemovingALineKeepsTheOthersAsTheyAre)
{
    type(line->nameEdit(), QStringLiteral("بروفين"));
    RxRow *second = addLine(page);
    type(second->nameEdit(), QStringLiteral("panadol"));
    settle();
    ASSERT_EQ(second->suggestions().size(), 6);
    ASSERT_EQ(QApplication::focusWidget(), second->nameEdit());

    // Each row has its own button with this object name, so the search starts from the row. The
    // line pointer is not used after this click.
    QTest::mouseClick(line->findChild<QAbstractButton *>(QStringLiteral("removeLine")), Qt::LeftButton);
    settle();
    ASSERT_EQ(page->rows().size(), 1);
    // Compares the widgets, not their texts: a new row with the same content would have lost the
    // open box and the focus.
    EXPECT_EQ(page->rows().first(), second);
    EXPECT_EQ(second->suggestions().size(), 6);
    EXPECT_TRUE(second->suggestionBox()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), second->nameEdit());
    // One line is left, so the button for an empty prescription stays away until the last line is
    // removed below.
    EXPECT_FALSE(ClinicScreenTest::button(QStringLiteral("إضافة دواء")));

    QTest::mouseClick(second->findChild<QAbstractButton *>(QStringLiteral("removeLine")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(ClinicScreenTest::button(QStringLiteral("إضافة دواء")));
    click(QStringLiteral("إضافة دواء"));
    EXPECT_EQ(page->rows().size(), 1);
}

// Finishing saves the typed texts, closes the visit and its appointment, updates the patient and
// removes the page. Opening the same visit again then shows what a finished visit still allows.
TEST_F(VisitScreenTest, FinishingClosesThePageAndRecordsTheVisit)
{
    const QString patient = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("خالد") } });
    // The visit is started from a booked and arrived appointment, so that finishing has an
    // appointment to mark as done.
    const QString apptId = clinic->book(patient, local(QStringLiteral("2025-06-02 09:30")));
    clinic->arrive(apptId);
    const QString visitId = clinic->startVisit(patient, apptId);
    VisitScreen *page = openPage(visitId);
    // Turns null when the page is destroyed, which makes the closing observable. The raw page
    // pointer must not be used after the wait below.
    QPointer<VisitScreen> alive(page);
    ToastLog toasts;
    type(page, QStringLiteral("diagnosis"), QStringLiteral("زكام"));
    click(QStringLiteral("إنهاء المعاينة"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 10'000));

    const Row visit = row(QStringLiteral("cl_visits"), visitId);
    EXPECT_EQ(s(visit.value(QStringLiteral("status"))), QStringLiteral("done"));
    EXPECT_EQ(s(visit.value(QStringLiteral("diagnosis"))), QStringLiteral("زكام"));
    EXPECT_FALSE(s(visit.value(QStringLiteral("finished_at"))).isEmpty());
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), apptId, QStringLiteral("status")),
              QStringLiteral("done"));
    // The patient's last visit takes the time the visit started, not the time it was finished.
    EXPECT_EQ(text(QStringLiteral("cl_patients"), patient, QStringLiteral("last_visit_at")),
              s(visit.value(QStringLiteral("started_at"))));
    EXPECT_EQ(toasts.messages, QStringList { QStringLiteral("انتهت المعاينة وحُفظ الملف.") });

    VisitScreen *again = openPage(visitId);
    // A finished visit can still be changed and saved, but it cannot be finished a second time.
    EXPECT_TRUE(ClinicScreenTest::button(QStringLiteral("حفظ  Ctrl+S")));
    EXPECT_FALSE(ClinicScreenTest::button(QStringLiteral("إنهاء المعاينة")));
    EXPECT_EQ(again->text(QStringLiteral("diagnosis")), QStringLiteral("زكام"));
}

// The save outlasts the key press that starts it, so a second Ctrl+S can arrive while the first is
// still running. It must be dropped, not queued or run beside it.
TEST_F(VisitScreenTest, ControlSTwiceSavesOnce)
{
    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    type(page, QStringLiteral("complaint"), QStringLiteral("سعال"));
    ToastLog toasts;
    // Only the difference counts, so notices from before this point do not matter.
    const int before = notices;
    QWidget *input = page->input(QStringLiteral("complaint"));
    QTest::keyClick(input, Qt::Key_S, Qt::ControlModifier);
    // Checked before the test waits for anything, while the save is still under way. Later the
    // buttons would be enabled again.
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(ClinicScreenTest::button(QStringLiteral("حفظ  Ctrl+S"))->isEnabled());
    EXPECT_FALSE(ClinicScreenTest::button(QStringLiteral("إنهاء المعاينة"))->isEnabled());
    QTest::keyClick(input, Qt::Key_S, Qt::ControlModifier);
    waitSaved(page);
    EXPECT_EQ(notices - before, 1);
    EXPECT_EQ(toasts.messages, QStringList { kSaved });
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("complaint")),
              QStringLiteral("سعال"));
    EXPECT_TRUE(ClinicScreenTest::button(QStringLiteral("حفظ  Ctrl+S"))->isEnabled());
    // The shortcut works again once the save has ended.
    pressSave(page);
    EXPECT_EQ(notices - before, 2);
}

// Lets the save fail at the prescription and tries all four actions that save first. None may go
// on to its own work, and the page must keep what was typed, so that the doctor can try again.
TEST_F(VisitScreenTest, AFailedSaveKeepsEverythingAndGoesNoFurther)
{
    // The trigger aborts the insert of a prescription, not the update of the visit, so the failure
    // comes from one part of the save only. Its message is the text looked for in the toast.
    db().exec(QStringLiteral("CREATE TRIGGER refuse_prescriptions BEFORE INSERT ON cl_prescriptions "
                             "BEGIN SELECT RAISE(ABORT, 'prescriptions are locked'); END"));
    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    QPointer<VisitScreen> alive(page);
    type(page, QStringLiteral("complaint"), QStringLiteral("دوار"));
    type(page, QStringLiteral("pulse"), QStringLiteral("٩٠"));
    RxRow *line = addLine(page);
    type(line->nameEdit(), QStringLiteral("ميكليزين"));
    type(page, QStringLiteral("rx_notes"), QStringLiteral("عند اللزوم"));

    for (const QString &action : { QStringLiteral("ctrl+s"), QStringLiteral("إنهاء المعاينة"),
                                   QStringLiteral("طباعة الوصفة"), QStringLiteral("تقرير طبي") }) {
        // A new log for each action, so the single message expected below belongs to this action
        // alone.
        ToastLog toasts;
        if (action == QStringLiteral("ctrl+s")) {
            pressSave(page);
        } else {
            click(action);
            waitSaved(page);
        }
        // Has to come before the page is used: if finishing had closed it despite the error, the
        // lines below would work on a destroyed widget.
        ASSERT_TRUE(alive) << action.toStdString();
        EXPECT_TRUE(onTop(page)) << action.toStdString();
        ASSERT_EQ(toasts.messages.size(), 1) << action.toStdString();
        EXPECT_TRUE(toasts.messages.first().contains(QStringLiteral("prescriptions are locked")))
            << toasts.messages.first().toStdString();
        // The doctor should see the reason itself, without the name of an error type in front of
        // it.
        EXPECT_FALSE(toasts.messages.first().startsWith(QStringLiteral("Exception")));
        EXPECT_TRUE(toasts.lastIsError());
        EXPECT_FALSE(page->isSaving());
        EXPECT_TRUE(ClinicScreenTest::button(QStringLiteral("حفظ  Ctrl+S"))->isEnabled());
        EXPECT_EQ(page->text(QStringLiteral("complaint")), QStringLiteral("دوار"));
        // Typed as "٩٠": the page reports the pulse in Latin digits even though no save has
        // succeeded.
        EXPECT_EQ(page->text(QStringLiteral("pulse")), QStringLiteral("90"));
        EXPECT_EQ(page->text(QStringLiteral("rx_notes")), QStringLiteral("عند اللزوم"));
        ASSERT_EQ(page->rows().size(), 1);
        EXPECT_EQ(page->rows().first()->nameEdit()->text(), QStringLiteral("ميكليزين"));
    }
    // Checks after all four actions that none got past the failed save: the visit is not finished,
    // nothing was printed directly or through the dialog, and no report was opened.
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("status")), QStringLiteral("open"));
    EXPECT_TRUE(fakes.printing->jobs.isEmpty());
    EXPECT_TRUE(fakes.printing->dialogJobs.isEmpty());
    EXPECT_FALSE(window->findChild<FormDialog *>(QStringLiteral("medicalReportDialog")));
}

// Printing works on the stored visit, so it saves first. Without any lines the save still goes
// through and only the printing is refused; with a line, one job is sent.
TEST_F(VisitScreenTest, PrintingSavesFirst)
{
    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    {
        ToastLog toasts;
        click(QStringLiteral("طباعة الوصفة"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return toasts.messages.size() == 2; }, 10'000));
        // The order matters: the message about the save comes first, and the refusal to print,
        // marked as an error, follows it.
        EXPECT_EQ(toasts.messages, (QStringList { kSaved, QStringLiteral("لا وصفة في هذه المعاينة.") }));
        EXPECT_EQ(toasts.errors, (QList<bool> { false, true }));
        EXPECT_TRUE(fakes.printing->jobs.isEmpty());
    }
    RxRow *line = addLine(page);
    type(line->nameEdit(), QStringLiteral("Augmentin 1 g"));
    type(line->doseEdit(), QStringLiteral("حبة"));
    ToastLog toasts;
    click(QStringLiteral("طباعة الوصفة"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fakes.printing->jobs.size() == 1; }, 10'000));
    EXPECT_EQ(toasts.messages.first(), kSaved);
    const PdfReader pdf(fakes.printing->jobs.first().pdf);
    // A5 in PDF points: 148 mm / 25.4 * 72 = 419.53 wide and 210 mm / 25.4 * 72 = 595.28 high.
    EXPECT_NEAR(pdf.pageSize().width(), 419.53, 0.5);
    EXPECT_NEAR(pdf.pageSize().height(), 595.28, 0.5);
    EXPECT_TRUE(pdf.compact().contains(QStringLiteral("Augmentin"))) << pdf.compact().toStdString();
    EXPECT_TRUE(pdf.has(QStringLiteral("سارة الخطيب")));
}

// Twelve finished visits, two more than the list shows. The entries must be the newest ten in
// falling order, without the open visit itself.
TEST_F(VisitScreenTest, PreviousVisitsShowTheTenNewest)
{
    const QString patient = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("مريم") } });
    for (int k = 1; k <= 12; ++k) {
        // The remainder of k by 3 decides what a visit has for a title: 12 has both texts and
        // shows its diagnosis, 11 has neither and gets the general word for a visit, 10 has only
        // its complaint. The day is padded to two digits, so 9 gives "2025-05-09". Only visit 12
        // also has an examination and vitals, for the check of an opened entry.
        const QVariantMap values = {
            { QStringLiteral("patient_id"), patient },
            { QStringLiteral("status"), QStringLiteral("done") },
            { QStringLiteral("started_at"),
              utcText(local(QStringLiteral("2025-05-%1 10:00").arg(k, 2, 10, QLatin1Char('0')))) },
            { QStringLiteral("diagnosis"), k % 3 == 0 ? QStringLiteral("تشخيص %1").arg(k) : QString() },
            { QStringLiteral("complaint"), k % 3 != 2 ? QStringLiteral("شكوى %1").arg(k) : QString() },
            { QStringLiteral("examination"), k == 12 ? QStringLiteral("طبيعي") : QString() },
            { QStringLiteral("vitals"),
              k == 12 ? QStringLiteral(R"({"bp_sys":"120","bp_dia":"80"})") : QString() },
        };
        // Inserted directly, so that each visit can have a start time and a status of the test's
        // choosing.
        db().insert(QStringLiteral("cl_visits"), values);
    }
    const QString visitId = clinic->startVisit(patient);
    VisitScreen *page = openPage(visitId);
    const QList<Collapsible *> entries = page->previousVisits()->entries();
    ASSERT_EQ(entries.size(), 10);
    QStringList titles;
    for (Collapsible *entry : entries)
        titles << entry->title();
    EXPECT_EQ(titles,
              (QStringList { QStringLiteral("تشخيص 12"), QStringLiteral("زيارة"), QStringLiteral("شكوى 10"),
                             QStringLiteral("تشخيص 9"), QStringLiteral("زيارة"), QStringLiteral("شكوى 7"),
                             QStringLiteral("تشخيص 6"), QStringLiteral("زيارة"), QStringLiteral("شكوى 4"),
                             QStringLiteral("تشخيص 3") }));
    EXPECT_EQ(entries.first()->subtitle(), QStringLiteral("2025/05/12"));
    EXPECT_FALSE(entries.first()->body()->isVisible());
    QTest::mouseClick(entries.first()->header(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(entries.first()->body()->isVisible());
    QStringList lines;
    for (Text *line : entries.first()->body()->findChildren<Text *>())
        lines << line->text();
    // The diagnosis is not repeated here, since it is already the title, and texts that were left
    // empty get no line.
    EXPECT_EQ(lines,
              (QStringList { QStringLiteral("الشكوى: شكوى 12"), QStringLiteral("الفحص: طبيعي"),
                             Clinic::vitalsLine(QStringLiteral(R"({"bp_sys":"120","bp_dia":"80"})")) }));
    EXPECT_FALSE(page->previousVisits()->emptyNote()->isVisible());
}

// Checks the head of the page for a patient with and without allergies, and the note that stands
// in for the list of previous visits when there are none.
TEST_F(VisitScreenTest, HeadAllergyBandAndFirstVisit)
{
    struct Case
    {
        QString allergies;
        bool band;
    };
    // An allergy text of two spaces counts as none, so the warning band must not appear for it.
    for (const Case &c : { Case { QStringLiteral("بنسلين"), true }, Case { QStringLiteral("  "), false } }) {
        const QString visitId = newVisit(QStringLiteral("هدى"),
                                         { { QStringLiteral("allergies"), c.allergies },
                                           { QStringLiteral("birth_date"), QStringLiteral("1990-03-15") } });
        VisitScreen *page = openPage(visitId);
        EXPECT_EQ(page->titleText()->text(), QStringLiteral("هدى"));
        EXPECT_EQ(page->allergyBand()->isVisible(), c.band);
        if (c.band) {
            EXPECT_EQ(page->allergyBand()->findChild<Text *>()->text(), QStringLiteral("⚠ تحسس: بنسلين"));
        }
        const QString subtitle = VisitRecord::subtitle(row(QStringLiteral("cl_visits"), visitId),
                                                       row(QStringLiteral("cl_patients"), patientId));
        // Born on 1990-03-15 and seen on 2025-06-02, after that year's birthday, the patient is
        // 35. The isolating characters around each number keep it in order within the Arabic line.
        EXPECT_EQ(
            subtitle,
            QStringLiteral("معاينة \u20682025/06/02  09:00\u2069 · \u206835\u2069 سنة · ملف \u2068%1\u2069")
                .arg(i(column(QStringLiteral("cl_patients"), patientId, QStringLiteral("file_no")))));
        Text *first = page->previousVisits()->emptyNote();
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->text(), QStringLiteral("أول زيارة لهذا المريض."));
        stack->pop();
        settle();
    }
}

// With an unknown id the page opens but never gets its inputs or buttons. Saving must do nothing
// then, and Esc must still lead out.
TEST_F(VisitScreenTest, AMissingVisitKeepsThePageWaiting)
{
    VisitScreen *page = openPage(QStringLiteral("no-such-visit"));
    EXPECT_FALSE(page->isLoaded());
    EXPECT_EQ(page->titleText()->text(), QStringLiteral("المعاينة"));
    EXPECT_FALSE(ClinicScreenTest::button(QStringLiteral("حفظ  Ctrl+S")));
    EXPECT_FALSE(page->input(QStringLiteral("complaint")));
    const int before = notices;
    // Sent to the page itself, since there is no input to send it to. The unchanged count of
    // notices shows that nothing was saved.
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(notices, before);
    QTest::keyClick(page, Qt::Key_Escape);
    settle();
    EXPECT_NE(stack->top(), static_cast<QWidget *>(page));
}

// The report is opened only after the typed texts are stored. Unlike finishing, it leaves the
// visit's page in place underneath.
TEST_F(VisitScreenTest, TheReportSavesFirstAndStartsFromThisVisit)
{
    const QString visitId = newVisit();
    VisitScreen *page = openPage(visitId);
    type(page, QStringLiteral("diagnosis"), QStringLiteral("التهاب قصبات"));
    ToastLog toasts;
    click(QStringLiteral("تقرير طبي"));
    FormDialog *dialog = nullptr;
    // The assignment inside the condition is intended: each try looks for the dialog, and the
    // pointer found last stays available after the wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = window->findChild<FormDialog *>(QStringLiteral("medicalReportDialog"))); },
        10'000));
    EXPECT_EQ(toasts.messages, QStringList { kSaved });
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("diagnosis")),
              QStringLiteral("التهاب قصبات"));
    ASSERT_TRUE(dialog);
    dialog->reject();
    settle();
    EXPECT_TRUE(onTop(page));
}

// An invoice, unlike printing or a report, can be made while the visit has unsaved text: it
// neither saves the page nor loses what was typed. Its row must point to both the visit and the
// appointment it came from.
TEST_F(VisitScreenTest, TheInvoiceBelongsToTheVisitAndItsAppointmentWithoutASave)
{
    patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("رنا") } });
    const QString apptId = clinic->book(patientId, local(QStringLiteral("2025-06-02 09:30")));
    const QString visitId = clinic->startVisit(patientId, apptId);
    VisitScreen *page = openPage(visitId);
    type(page, QStringLiteral("complaint"), QStringLiteral("فحص"));
    ToastLog toasts;
    click(QStringLiteral("فاتورة"));
    FormDialog *dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = window->findChild<FormDialog *>(QStringLiteral("chargeDialog"));
            return dialog && dialog->isVisible();
        },
        10'000));
    ASSERT_TRUE(dialog);
    // No toast and a complaint still empty in the store together show that opening the invoice did
    // not save the visit.
    EXPECT_TRUE(toasts.messages.isEmpty());
    EXPECT_EQ(text(QStringLiteral("cl_visits"), visitId, QStringLiteral("complaint")), QString());
    auto *name = dialog->findChild<Field *>(QStringLiteral("freeName"));
    auto *price = dialog->findChild<Field *>(QStringLiteral("freePrice"));
    ASSERT_TRUE(name && price);
    // The price goes in before the name, so both are filled when Return is pressed in the name
    // input.
    type(price->lineEdit(), QStringLiteral("5000"));
    type(name->lineEdit(), QStringLiteral("كشف"));
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    settle();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Waits for the row itself, because the invoice may not be in the store yet when the click
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("cl_invoices")) == 1; }, 10'000));
    const Rows invoices = db().q(QStringLiteral("SELECT * FROM cl_invoices"));
    ASSERT_EQ(invoices.size(), 1);
    EXPECT_EQ(s(invoices.first().value(QStringLiteral("visit_id"))), visitId);
    EXPECT_EQ(s(invoices.first().value(QStringLiteral("appointment_id"))), apptId);
    settle();
    // The unsaved complaint is still in the input after the invoice has been stored.
    EXPECT_EQ(page->text(QStringLiteral("complaint")), QStringLiteral("فحص"));
}
