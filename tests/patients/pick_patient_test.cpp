// The patient picker: a live search with one tile per patient, adding a patient who is not
// found, and what the caller receives.
#include "clinic/screens/patient_pick/pick_patient.h"
#include "empty_state.h"
#include "list_cursor.h"
#include "patients_fixture.h"
#include "search_box.h"

#include <QScrollArea>

// Each test stores patients, starts the picker's task and reads the outcome from the returned
// state. That state holds an optional inside an optional: the outer one is filled once the task
// has ended, the inner one is empty when nobody was chosen.
class PickPatientTest : public PatientsTest
{
protected:
    // Starts the task without waiting for its end, since the dialog has to stay open for the test
    // to work in it. The state says later whether the caller has been answered.
    std::shared_ptr<Started<std::optional<Row>>> pick()
    {
        auto state = start(pickPatient(window.get(), *clinic));
        picker = shown<PickPatient>();
        EXPECT_TRUE(picker);
        return state;
    }

    // Tiles that are hidden can still be children of the dialog, so only those visible within it
    // count as results. They come in the order of the widget tree, and the tests use that order as
    // their index.
    QList<ListRow *> tiles() const
    {
        QList<ListRow *> visible;
        for (ListRow *tile : picker->findChildren<ListRow *>(QStringLiteral("patientTile")))
            if (tile->isVisibleTo(picker))
                visible << tile;
        return visible;
    }

    // Null until a picker has been opened.
    PickPatient *picker = nullptr;
};

TEST_F(PickPatientTest, TilesShowTheMatchesAndAClickChoosesOne)
{
    // Two of the three names begin with the text typed below. Only this patient has a phone and a
    // birth date, so only this tile has something for its second line.
    patientWith({ { QStringLiteral("name"), QStringLiteral("سامر حداد") },
                  { QStringLiteral("phone"), QStringLiteral("0944") },
                  { QStringLiteral("birth_date"), QStringLiteral("1995-06-02") } });
    patient(QStringLiteral("سامية"));
    patient(QStringLiteral("خالد"));
    auto state = pick();
    EXPECT_TRUE(picker->searchBox()->hasFocus());
    EXPECT_EQ(tiles().size(), 3);
    type(picker->searchBox(), QStringLiteral("سام"));
    const QList<ListRow *> found = tiles();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0)->titleText()->text(), QStringLiteral("سامر حداد"));
    // The phone and the age each sit between U+2068 and U+2069, the Unicode marks that isolate a
    // run of text, so the digits do not get reordered within the right-to-left line. The age of 30
    // needs a clock at or after 2 June 2025.
    EXPECT_EQ(found.at(0)->subtitleText()->text(), QStringLiteral("\u20680944\u2069 · \u206830\u2069 سنة"));
    EXPECT_FALSE(found.at(1)->subtitleText()->isVisible());
    clickWidget(found.at(0));
    ASSERT_TRUE(state->done);
    // Checks both levels: the task gave a result, and that result holds a patient.
    ASSERT_TRUE(state->value && *state->value);
    EXPECT_EQ(s((*state->value)->value(QStringLiteral("name"))), QStringLiteral("سامر حداد"));
}

TEST_F(PickPatientTest, AnAbsentNameIsAddedAndBecomesTheChoice)
{
    patient(QStringLiteral("خالد"));
    auto state = pick();
    type(picker->searchBox(), QStringLiteral("نور الهدى"));
    EXPECT_TRUE(tiles().isEmpty());
    // The sentence saying that there is no such patient must not itself be a button; adding is
    // offered by a separate one, clicked next.
    EXPECT_TRUE(button(QStringLiteral("لا يوجد مريض بهذا الاسم")) == nullptr);
    click(QStringLiteral("أضفه كمريض جديد"));
    // Saving may destroy the form. The QPointer turns null in that case, so the check after saving
    // accepts a deleted dialog as well as a hidden one.
    QPointer<FormDialog> dialog = form();
    ASSERT_TRUE(dialog);
    // The searched name is carried into the form, so the user need not type it again.
    EXPECT_EQ(field(dialog, QStringLiteral("name"))->text(), QStringLiteral("نور الهدى"));
    clickWidget(dialog->saveButton());
    ASSERT_TRUE(state->done);
    EXPECT_FALSE(dialog && dialog->isVisible());
    // Saving ends both dialogs: the new patient is the choice, with no further click in the
    // picker.
    EXPECT_FALSE(shown<PickPatient>());
    ASSERT_TRUE(state->value && *state->value);
    EXPECT_EQ(s((*state->value)->value(QStringLiteral("name"))), QStringLiteral("نور الهدى"));
    // The patient stored at the start took file 1.
    EXPECT_EQ(i((*state->value)->value(QStringLiteral("file_no"))), 2);
}

TEST_F(PickPatientTest, CancellingTheFormKeepsThePickerOpen)
{
    auto state = pick();
    click(QStringLiteral("مريض جديد"));
    ASSERT_TRUE(form());
    clickWidget(form()->cancelButton());
    // Cancelling the form answers only the form; the caller goes on waiting for the picker.
    EXPECT_FALSE(state->done);
    EXPECT_TRUE(picker->isVisible());
    QTest::keyClick(picker->searchBox(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(state->done);
    // Escape completes the task with a result whose inner optional is empty, which is how a caller
    // learns that nobody was chosen.
    EXPECT_FALSE(*state->value);
}

TEST_F(PickPatientTest, APatientSavedMeanwhileShowsAtOnce)
{
    auto state = pick();
    EXPECT_TRUE(tiles().isEmpty());
    // The patient is stored behind the open picker's back, with no key typed, so the tile can only
    // come from the picker following changes in the data.
    patient(QStringLiteral("وافد"));
    settle();
    ASSERT_EQ(tiles().size(), 1);
    // Ends the picker so that its task is not left pending when the test finishes.
    QTest::keyClick(picker, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(state->done);
}

TEST_F(PickPatientTest, DownAndUpSelectATileAndEnterChoosesIt)
{
    patient(QStringLiteral("سامية"));
    patient(QStringLiteral("سامر حداد"));
    // The typed text stands inside this name and not at its start, so three tiles match and the
    // fourth patient does not.
    patient(QStringLiteral("أسامة"));
    patient(QStringLiteral("خالد"));
    auto state = pick();
    ASSERT_EQ(QApplication::focusWidget(), picker->searchBox());
    type(picker->searchBox(), QStringLiteral("سام"));
    const QList<ListRow *> found = tiles();
    ASSERT_EQ(found.size(), 3);
    // Taken before any key, as the unselected look to compare with at the end.
    const QImage plain = found.at(1)->grab().toImage();
    // Gives the indexes of all marked tiles instead of one, so a tile that kept its mark after the
    // selection moved on would fail the comparison.
    const auto selected = [&found] {
        QList<int> marked;
        for (int k = 0; k < found.size(); ++k)
            if (ListCursor::isSelected(found.at(k)))
                marked << k;
        return marked;
    };
    // Down stops at the last tile, so index 2 appears twice. Up from the first tile clears the
    // selection, and the next Down begins at 0 again. The walk ends on index 1, the tile that was
    // grabbed above and that Enter then chooses.
    const struct
    {
        Qt::Key key;
        QList<int> selected;
    } steps[] = {
        { Qt::Key_Down, { 0 } }, // Down from the search box selects the first tile
        { Qt::Key_Down, { 1 } }, { Qt::Key_Down, { 2 } }, { Qt::Key_Down, { 2 } }, { Qt::Key_Up, { 1 } },
        { Qt::Key_Up, { 0 } },   { Qt::Key_Up, {} },      { Qt::Key_Down, { 0 } }, { Qt::Key_Down, { 1 } },
    };
    for (const auto &step : steps) {
        // The keys go to whatever has the focus, and the search box must keep it throughout: the
        // selection is only a mark on a tile.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(selected(), step.selected);
        EXPECT_EQ(QApplication::focusWidget(), picker->searchBox());
    }
    // The selection shows.
    EXPECT_NE(found.at(1)->grab().toImage(), plain);
    // The arrow keys have not changed the search.
    EXPECT_EQ(picker->searchBox()->text(), QStringLiteral("سام"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(state->done);
    ASSERT_TRUE(state->value && *state->value);
    EXPECT_EQ(s((*state->value)->value(QStringLiteral("name"))), QStringLiteral("سامر حداد"));
}

TEST_F(PickPatientTest, TypingAfterASelectionSearchesAgainFromNoSelection)
{
    patient(QStringLiteral("سامية"));
    patient(QStringLiteral("سامر حداد"));
    auto state = pick();
    type(picker->searchBox(), QStringLiteral("سام"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The added letter leaves one match. The mark from the earlier list must not pass to it, or
    // Enter would choose a patient the user never selected.
    type(QApplication::focusWidget(), QStringLiteral("ي"));
    EXPECT_EQ(picker->searchBox()->text(), QStringLiteral("سامي"));
    ASSERT_EQ(tiles().size(), 1);
    EXPECT_FALSE(ListCursor::isSelected(tiles().first()));
    // Enter with no tile selected chooses nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(state->done);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Key_Enter is the keypad's key, where the other presses use Key_Return; both have to choose
    // the selected tile.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    settle();
    ASSERT_TRUE(state->done && state->value && *state->value);
    EXPECT_EQ(s((*state->value)->value(QStringLiteral("name"))), QStringLiteral("سامية"));
}

TEST_F(PickPatientTest, TheSelectedTileScrollsIntoView)
{
    for (int k = 0; k < 12; ++k)
        patient(QStringLiteral("مريض ") + QChar(0x0628 + k));
    auto state = pick();
    const QList<ListRow *> all = tiles();
    ASSERT_EQ(all.size(), 12);
    // The tile's parent is the scrolled widget, whose parent is the viewport, whose parent is the
    // scroll area. Another layer around the tiles would make the cast give null.
    auto *area = qobject_cast<QScrollArea *>(all.last()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    // Maps the tile into the viewport's coordinates and accepts it only when the whole tile fits
    // inside, not just an edge.
    const auto inView = [area](QWidget *tile) {
        const QRect shown(tile->mapTo(area->viewport(), QPoint(0, 0)), tile->size());
        return area->viewport()->rect().contains(shown);
    };
    // The last tile must start out of sight, or the check after the keys would prove nothing.
    ASSERT_FALSE(inView(all.last()));
    // The first Down selects index 0, so twelve of them reach index 11. Eleven Ups lead back to 0;
    // a twelfth would clear the selection.
    for (int k = 0; k < 12; ++k)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(ListCursor::isSelected(all.last()));
    EXPECT_TRUE(inView(all.last()));
    for (int k = 0; k < 11; ++k)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(ListCursor::isSelected(all.first()));
    EXPECT_TRUE(inView(all.first()));
}

// The tile's click ends the picker from inside the tile's own mouse handling: the caller hears
// the choice after that has returned and may close its window at once.
TEST_F(PickPatientTest, AClickedTileReachesACallerThatClosesItsWindowAtOnce)
{
    patient(QStringLiteral("سامر حداد"));
    // Turns null when the window is destroyed, which is how the end of the test sees that the
    // caller closed it.
    QPointer<QWidget> shownWindow(window.get());
    // Stays empty until the caller resumes; an empty text would mean that it resumed without a
    // choice.
    std::optional<QString> heard;
    bool finishedDelivered = false;
    bool resumedAfterTheSignal = false;
    // The coroutine captures nothing and gets everything as parameters. Parameters are copied into
    // its frame and last across the wait, while captures would live in the lambda object.
    auto caller = [](std::unique_ptr<QWidget> *owned, Clinic *repo, std::optional<QString> *out,
                     const bool *delivered, bool *after) -> QCoro::Task<void> {
        const std::optional<Row> chosen = co_await pickPatient(owned->get(), *repo);
        *out = chosen ? s(chosen->value(QStringLiteral("name"))) : QString();
        *after = *delivered;
        // Destroys the dialog's parent as soon as the answer arrives. This must not happen while
        // the tile's mouse event or the finished() signal is still on the call stack.
        owned->reset();
    };
    auto running = caller(&window, clinic.get(), &heard, &finishedDelivered, &resumedAfterTheSignal);
    settle();
    picker = shown<PickPatient>();
    // Qt calls slots in the order of connection, so the flag set by the next connection tells that
    // the signal had reached its last listener before the caller went on.
    ASSERT_TRUE(picker);
    // Connected after the awaiting code, so it hears finished() last.
    QObject::connect(picker, &QDialog::finished, [&finishedDelivered] { finishedDelivered = true; });
    ASSERT_EQ(tiles().size(), 1);
    QTest::mouseClick(tiles().first(), Qt::LeftButton);
    // The answer comes from the event loop after the click has returned, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000));
    settle();
    EXPECT_EQ(*heard, QStringLiteral("سامر حداد"));
    EXPECT_TRUE(resumedAfterTheSignal);
    EXPECT_FALSE(shownWindow);
}
