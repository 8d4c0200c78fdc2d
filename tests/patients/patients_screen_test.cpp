// The patients page: the live search and its table, the empty states, opening a file from a
// row, and creating a patient from the page.
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/patients/patients_screen.h"
#include "data_list.h"
#include "empty_state.h"
#include "live.h"
#include "patients_fixture.h"
#include "search_box.h"

#include <QToolButton>

// Tests store their patients first, then call openList(), because the helpers below read the page
// through the member it sets. They compare the strings in the table's model rather than painted
// pixels, and use real clicks and keys to drive the page.
class PatientsScreenTest : public PatientsTest
{
protected:
    // Opens the page on the fixture's stack and remembers it, so a later check can tell that this
    // same object is on top again.
    PatientsScreen *openList() { return page = open(new PatientsScreen(*clinic)); }

    // The texts of one column, top to bottom.
    QStringList column(int col) const
    {
        QStringList texts;
        DataList *table = page->table();
        for (int r = 0; r < table->rowCount(); ++r)
            texts << table->model()->row(r).at(col).text;
        return texts;
    }

    // Replaces what the box holds. Selecting everything and pressing Delete clears it as a user
    // would, so successive searches do not pile up; an empty text leaves the box cleared.
    void search(const QString &text)
    {
        page->searchBox()->selectAll();
        QTest::keyClick(page->searchBox(), Qt::Key_Delete);
        type(page->searchBox(), text);
    }

    // Gives the first text of the table's empty widget, or a null string when there is no such
    // widget or it is hidden. A test that expects a title therefore also proves that the widget
    // shows. Visibility is judged relative to the page, not to the screen.
    QString emptyTitle() const
    {
        QWidget *empty = page->table()->empty();
        return empty && empty->isVisibleTo(page) ? empty->findChild<Text *>()->text() : QString();
    }

    // An item view takes mouse events on its viewport, and visualRect() answers in that widget's
    // coordinates, so the click has to go there. The row must be scrolled into view for its centre
    // to be clickable; settle() then lets the file open.
    void clickRow(int r)
    {
        DataList *table = page->table();
        const QRect at = table->view()->visualRect(table->model()->index(r));
        QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, at.center());
        settle();
    }

    // Null until openList() has run.
    PatientsScreen *page = nullptr;
};

TEST_F(PatientsScreenTest, BothEmptyStates)
{
    // Nothing is stored here, so the text typed in the box is all that decides which of the two
    // titles shows. Clearing the box must bring back the first one.
    openList();
    EXPECT_TRUE(page->searchBox()->hasFocus());
    EXPECT_EQ(emptyTitle(), QStringLiteral("لا يوجد مرضى بعد"));
    search(QStringLiteral("زيد"));
    EXPECT_EQ(emptyTitle(), QStringLiteral("لا نتائج"));
    search(QString());
    EXPECT_EQ(emptyTitle(), QStringLiteral("لا يوجد مرضى بعد"));
}

TEST_F(PatientsScreenTest, SearchTable)
{
    // File numbers 1 to 45 with names without digits; a few other names and phones hold 42.
    QStringList ids;
    // The remainder and the quotient of k by 20 pick two letters, so no two names are equal: k =
    // 42 gives 2 and 2, k = 45 gives 5 and 2. Without digits in them, these names can match a
    // number only through the file number.
    for (int k = 1; k <= 45; ++k)
        ids << patient(QStringLiteral("مريض ") + QChar(0x0628 + k % 20) + QChar(0x0628 + k / 20));
    patient(QStringLiteral("أحمد 42"));
    patient(QStringLiteral("بشرى"), QStringLiteral("0942123"));
    patient(QStringLiteral("Ziad 142"));
    // A removed patient whose name also holds 42. It must stay out of the results for the number
    // and for its own name.
    db().remove(QStringLiteral("cl_patients"), patient(QStringLiteral("جمال 42")));
    // The list counts from 0, so index 41 is file 42, just as index 44 below is file 45.
    const QString fileFortyTwo = text(QStringLiteral("cl_patients"), ids.at(41), QStringLiteral("name"));
    openList();

    QStringList fortyTwo { QStringLiteral("أحمد 42"), QStringLiteral("بشرى"), QStringLiteral("Ziad 142"),
                           fileFortyTwo };
    // QString compares UTF-16 units, which for these letters gives the same order as SQLite's
    // comparison of bytes. The Latin name comes first, then the Arabic ones.
    std::sort(fortyTwo.begin(), fortyTwo.end()); // by name, as SQLite compares texts
    // The first two cases must give the same four patients: two by name, one by the phone 0942123
    // and one by file number. The second case adds blanks around the number and writes it in
    // Arabic digits. The third shows that letter case does not matter for Latin names.
    const struct
    {
        QString typed;
        QStringList names;
    } cases[] = {
        { QStringLiteral("42"), fortyTwo },
        { QStringLiteral(" ٤٢ "), fortyTwo },
        { QStringLiteral("ziad"), { QStringLiteral("Ziad 142") } },
        { QStringLiteral("جمال"), {} },
        { QStringLiteral("45"), { text(QStringLiteral("cl_patients"), ids.at(44), QStringLiteral("name")) } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        search(c.typed);
        EXPECT_EQ(column(1), c.names);
    }
}

TEST_F(PatientsScreenTest, APhoneWrittenWithBlanksIsFoundByItsDigits)
{
    // The first two phones have the same digits and differ only in their separators; the third
    // shares the length but not the start.
    patient(QStringLiteral("سامي"), QStringLiteral("0944 123 456"));
    patient(QStringLiteral("ليلى"), QStringLiteral("0944-123-456"));
    patient(QStringLiteral("ماهر"), QStringLiteral("0955 000 111"));
    openList();
    // Both entries come down to 0944123, one without a blank and one in Arabic digits with a
    // blank.
    for (const QString &typed : { QStringLiteral("0944123"), QStringLiteral("٠٩٤٤ ١٢٣") }) {
        SCOPED_TRACE(typed.toStdString());
        search(typed);
        EXPECT_EQ(column(1), (QStringList { QStringLiteral("سامي"), QStringLiteral("ليلى") }));
    }
    // 0944 occurs in two of the phones and 000 in the third, but no phone holds 0944000, so the
    // two halves are not searched for separately.
    search(QStringLiteral("0944 000"));
    EXPECT_EQ(emptyTitle(), QStringLiteral("لا نتائج"));
}

TEST_F(PatientsScreenTest, EmptySearchListsTheLatestActivityFirstUpToTwoHundred)
{
    // One patient a minute from 08:00, the last at 11:24, so file numbers and creation times rise
    // together and file 205 is the latest of the batch.
    for (int k = 0; k < 205; ++k) {
        setNow(QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(60 * k));
        patient(QStringLiteral("مريض"));
    }
    // The next two patients are created at the same moment, months after the batch, and get files
    // 206 and 207.
    setNow(QStringLiteral("2025-06-02 09:00"));
    const QString visited = patient(QStringLiteral("زار أمس"));
    const QString newest = patient(QStringLiteral("الأحدث"));
    // A visit on 3 June is later than the other patient's creation on 2 June, so this row moves to
    // the top although its file number is lower.
    db().update(QStringLiteral("cl_patients"), visited,
                { { QStringLiteral("last_visit_at"), QStringLiteral("2025-06-03 07:00:00") } });
    openList();
    // 207 patients are stored, so the count can only equal the limit if the list is cut.
    ASSERT_EQ(page->table()->rowCount(), PatientsScreen::listLimit);
    EXPECT_EQ(column(1).mid(0, 2), (QStringList { QStringLiteral("زار أمس"), QStringLiteral("الأحدث") }));
    // After the two special rows, the batch follows with its latest patient first.
    EXPECT_EQ(column(0).at(2), QStringLiteral("205"));
    Q_UNUSED(newest)
}

TEST_F(PatientsScreenTest, Cells)
{
    // The name holds markup on purpose: the cell must carry it as plain characters, and the search
    // must find it by them.
    const QString owing
        = patientWith({ { QStringLiteral("name"), QStringLiteral("<b>X</b>") },
                        { QStringLiteral("birth_date"), QStringLiteral("1990-06-03") },
                        { QStringLiteral("allergies"), QStringLiteral("البنسلين") },
                        { QStringLiteral("phone"), QStringLiteral("0933") },
                        { QStringLiteral("last_visit_at"), QStringLiteral("2025-05-31 23:30:00") } });
    // The balance is written straight into the row, so the test needs no other records to produce
    // it.
    db().exec(QStringLiteral("UPDATE cl_patients SET balance = 150 WHERE id = ?"), { owing });
    const QString credit = patientWith({ { QStringLiteral("name"), QStringLiteral("دائن") },
                                         { QStringLiteral("birth_date"), QStringLiteral("1990") } });
    db().exec(QStringLiteral("UPDATE cl_patients SET balance = -20 WHERE id = ?"), { credit });
    openList();
    search(QStringLiteral("<b>"));
    ASSERT_EQ(page->table()->rowCount(), 1);
    const TableRow cells = page->table()->model()->row(0);
    EXPECT_EQ(cells.at(0).text, QStringLiteral("1"));
    EXPECT_EQ(cells.at(1).text, QStringLiteral("<b>X</b>"));
    EXPECT_EQ(cells.at(1).sub, QStringLiteral("تحسس: البنسلين"));
    // Born on 3 June 1990, the patient is 34 up to 2 June 2025 and turns 35 the next day, so this
    // figure depends on the date of the fixture's clock.
    EXPECT_EQ(cells.at(2).text, QStringLiteral("34"));
    EXPECT_EQ(cells.at(3).text, QStringLiteral("0933"));
    EXPECT_EQ(cells.at(4).text, QStringLiteral("2025/06/01")); // 23:30 UTC is the next day in Berlin
    EXPECT_EQ(cells.at(5).text, Money::fmt(150));
    EXPECT_EQ(cells.at(5).color, Theme::warning);

    search(QStringLiteral("دائن"));
    // This patient has a birth year without a day, no phone, no visit and a balance of -20. Each
    // of these shows as a dash: no age is worked out from a year alone, and a credit is not shown
    // as a debt.
    const TableRow other = page->table()->model()->row(0);
    EXPECT_EQ(other.at(1).sub, QString());
    EXPECT_EQ(other.at(2).text, QStringLiteral("—"));
    EXPECT_EQ(other.at(3).text, QStringLiteral("—"));
    EXPECT_EQ(other.at(4).text, QStringLiteral("—"));
    EXPECT_EQ(other.at(5).text, QStringLiteral("—"));
}

TEST_F(PatientsScreenTest, ARowOpensTheFileAndEscapeKeepsTheSearch)
{
    patient(QStringLiteral("سلمى"));
    patient(QStringLiteral("سلام"));
    openList();
    // The second name has an alef between its last two letters, so only the first contains the
    // typed text.
    search(QStringLiteral("سلم"));
    ASSERT_EQ(page->table()->rowCount(), 1);
    clickRow(0);
    auto *file = qobject_cast<PatientScreen *>(stack->top());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->titleText()->text(), QStringLiteral("سلمى"));
    QTest::keyClick(file, Qt::Key_Escape);
    settle();
    // The list is the same object as before, not a new page, which is why its text and its single
    // row are still there.
    EXPECT_EQ(stack->top(), page);
    EXPECT_EQ(page->searchBox()->text(), QStringLiteral("سلم"));
    EXPECT_EQ(page->table()->rowCount(), 1);
}

TEST_F(PatientsScreenTest, BackFromTheFileFocusesTheSearchBox)
{
    patient(QStringLiteral("سلمى"));
    patient(QStringLiteral("سلام"));
    openList();
    search(QStringLiteral("سلم"));
    // The file is opened twice from the same row and left once by the key and once by the button;
    // both ways must end with the focus in the search box.
    for (const bool byKey : { true, false }) {
        clickRow(0);
        auto *file = qobject_cast<PatientScreen *>(stack->top());
        ASSERT_TRUE(file);
        // Without this the focus check at the end of the pass could succeed simply because the
        // focus had never left.
        ASSERT_FALSE(page->searchBox()->hasFocus());
        if (byKey) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // findChild() gives the first tool button it meets, so the tooltip confirms that it is
            // the back button before it is clicked.
            auto *back = file->findChild<QToolButton *>();
            ASSERT_TRUE(back && back->toolTip() == QStringLiteral("رجوع (Esc)"));
            QTest::mouseClick(back, Qt::LeftButton);
        }
        settle();
        ASSERT_EQ(stack->top(), page) << byKey;
        EXPECT_EQ(QApplication::focusWidget(), page->searchBox()) << byKey;
    }
    // Typing goes on in the search at once.
    type(QApplication::focusWidget(), QStringLiteral("ى"));
    // The letter is added to the kept text. Had the returning focus selected that text, typing
    // would have replaced it and left one letter.
    EXPECT_EQ(page->searchBox()->text(), QStringLiteral("سلمى"));
    EXPECT_EQ(page->table()->rowCount(), 1);
}

TEST_F(PatientsScreenTest, ANewPatientOpensItsFileAndCancellingOpensNothing)
{
    openList();
    click(QStringLiteral("مريض جديد"));
    ASSERT_TRUE(form());
    clickWidget(form()->cancelButton());
    EXPECT_EQ(stack->top(), page);

    click(QStringLiteral("مريض جديد"));
    retype(field(form(), QStringLiteral("name")), QStringLiteral("يوسف"));
    clickWidget(form()->saveButton());
    auto *file = qobject_cast<PatientScreen *>(stack->top());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->titleText()->text(), QStringLiteral("يوسف"));
    // One row shows that the list took in the new patient while the file covered it, and also that
    // the cancelled form stored nothing.
    EXPECT_EQ(page->table()->rowCount(), 1);
}

TEST_F(PatientsScreenTest, OpenPatientCompletesWhenTheFileIsClosed)
{
    const QString id = patient(QStringLiteral("وعد"));
    // A plain widget serves as the starting page, so the call does not depend on the patients
    // list.
    auto *from = open(new QWidget);
    auto state = startVoid(openPatient(from, *clinic, id));
    ASSERT_TRUE(qobject_cast<PatientScreen *>(stack->top()));
    // The task stays pending while the file is on the stack; popping the page is what completes
    // it.
    EXPECT_FALSE(state->done);
    stack->pop();
    settle();
    EXPECT_TRUE(state->done);
}
