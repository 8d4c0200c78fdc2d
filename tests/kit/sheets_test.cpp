// Dialogs show as sheets inside their window: where they sit, what closes them, where the
// keyboard goes, dialogs over dialogs and windows that go away under them.
#include "confirm.h"
#include "dialog_sheet.h"
#include "error_box.h"
#include "field.h"
#include "form_dialog.h"
#include "kit_support.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A main window with a field of its own, shown and active.
struct SheetWindow
{
    // Must be declared before outside: members are initialised in this order, and the field's
    // initialiser already takes the address of window. The field is the window's child, so it is
    // deleted with it and needs no delete here.
    QWidget window;
    QLineEdit *outside = new QLineEdit(&window);

    SheetWindow()
    {
        window.resize(1100, 680);
        outside->setObjectName(QStringLiteral("outside"));
        outside->setGeometry(20, 20, 200, 40);
        // The order matters: a widget holds the keyboard only while its window is active, so the
        // field asks for the focus after the wait has succeeded. The check is an EXPECT because a
        // constructor cannot use the fatal ASSERT macros.
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        outside->setFocus();
    }
};

// A form of two fields whose save waits for its gate.
FormDialog *twoFieldForm(QWidget *parent, Gate &gate, int *runs = nullptr)
{
    // The save borrows gate and runs, so both must outlive any save that has been started. It
    // counts itself before it suspends, so *runs tells how many saves began, not how many ended.
    auto *name = new Field(QStringLiteral("الاسم"));
    auto *phone = new Field(QStringLiteral("الهاتف"));
    return new FormDialog(
        QStringLiteral("مريض جديد"), { name, phone },
        [&gate, runs]() -> QCoro::Task<std::optional<QString>> {
            if (runs)
                ++*runs;
            // Only an emission that comes after this await resumes the save, so a test calls
            // save() first and gate.open() afterwards. The empty optional it then returns stands
            // for no error, and the form closes with true.
            co_await qCoro(&gate, &Gate::opened);
            co_return std::nullopt;
        },
        440, QStringLiteral("حفظ"), parent);
}

QRect inWindow(const QWidget *widget)
{
    // mapTo walks up through every parent, so the rectangle is in window coordinates however
    // deeply the widget is nested, and can be compared with the window's own rect.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

void clickBarrier(QWidget *window)
{
    // The sheets come from lowest to topmost, so the last one is the one the user could click. The
    // point (8, 8) is in that sheet's corner, away from the centred dialog. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    const QList<DialogSheet *> sheets = DialogSheet::sheetsOf(window);
    ASSERT_FALSE(sheets.isEmpty());
    QTest::mouseClick(sheets.last(), Qt::LeftButton, {}, QPoint(8, 8));
}

} // namespace

using Sheets = KitTest;

TEST_F(Sheets, DialogSitsInsideItsWindowAndFollowsIt)
{
    SheetWindow main;
    // A QCoro task runs at once up to its first suspension, so the dialog already exists when
    // confirm() returns and the next line can look it up without waiting for events.
    auto task = confirm(&main.window, QStringLiteral("حذف الموعد"), QStringLiteral("هل تريد حذف الموعد؟"),
                        QStringLiteral("حذف"), true);
    auto *dialog = main.window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->window(), &main.window);
    // The first size is the one the window opened with; the others grow it and then shrink it
    // below that size, so the dialog has to move both ways.
    for (const QSize size : { QSize(1100, 680), QSize(1360, 860), QSize(760, 520) }) {
        main.window.resize(size);
        QTRY_COMPARE(DialogSheet::sheetsOf(&main.window).first()->size(), size);
        const QRect rect = inWindow(dialog);
        EXPECT_TRUE(main.window.rect().contains(rect)) << size.width();
        // One pixel of slack covers the rounding in QRect::center(). A box 440 wide centred in
        // 1100 spans 330 to 769, and its centre comes out as 549, not 550.
        EXPECT_NEAR(rect.center().x(), size.width() / 2, 1) << size.width();
        EXPECT_NEAR(rect.center().y(), size.height() / 2, 1) << size.width();
    }
    dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    EXPECT_FALSE(QCoro::waitFor(task));
    settle();
    EXPECT_TRUE(DialogSheet::sheetsOf(&main.window).isEmpty());
}

TEST_F(Sheets, BarrierAndEscCloseOnlyWhereAllowed)
{
    enum class Kind { Confirm, Form, BusyForm };
    enum class Action { Barrier, Esc };
    const struct
    {
        const char *name;
        Kind kind;
        Action action;
        // Whether the dialog must be hidden straight after the action, not whether it ends in the
        // end: the cases with false are closed by other means further down.
        bool closes;
    } cases[] = {
        { "confirm, barrier", Kind::Confirm, Action::Barrier, true },
        { "confirm, Esc", Kind::Confirm, Action::Esc, true },
        { "form, barrier keeps what was typed", Kind::Form, Action::Barrier, false },
        { "form, Esc", Kind::Form, Action::Esc, true },
        { "saving form, barrier", Kind::BusyForm, Action::Barrier, false },
        { "saving form, Esc", Kind::BusyForm, Action::Esc, false },
    };
    for (const auto &c : cases) {
        SheetWindow main;
        Gate gate;
        // Guarded, since the dialog may be deleted once it is answered. The task is optional
        // because each branch below starts it in its own way, after the dialog's kind is known.
        QPointer<QDialog> dialog;
        std::optional<QCoro::Task<bool>> task;
        if (c.kind == Kind::Confirm) {
            task.emplace(confirm(&main.window, QStringLiteral("تأكيد"), QStringLiteral("نص"),
                                 QStringLiteral("موافق")));
            dialog = main.window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
        } else {
            FormDialog *form = twoFieldForm(&main.window, gate);
            dialog = form;
            task.emplace(FormDialog::ask(form));
            if (c.kind == Kind::BusyForm)
                form->save();
        }
        ASSERT_TRUE(dialog) << c.name;
        if (c.action == Action::Barrier)
            clickBarrier(&main.window);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Read with no wait after the click or key, so the dialog has to hide, or stay, within
        // that one event.
        EXPECT_EQ(!dialog->isVisible(), c.closes) << c.name;
        // A dialog that rightly stayed open has to be ended here, or the waitFor below would never
        // return.
        if (!c.closes) {
            if (c.kind == Kind::BusyForm)
                gate.open(); // the save ends and closes the form with true
            else
                dialog->reject();
        }
        // True only for a form that was saving and stayed open, since its save then ran to its
        // end: the last two cases. The other four are dismissed by the barrier, Esc or reject()
        // and answer false.
        EXPECT_EQ(QCoro::waitFor(*task), c.kind == Kind::BusyForm && !c.closes) << c.name;
        settle();
    }
}

TEST_F(Sheets, TabNeverLeavesTheDialog)
{
    SheetWindow main;
    Gate gate;
    FormDialog *form = twoFieldForm(&main.window, gate);
    auto task = FormDialog::ask(form);
    // The first field takes the focus, its text not selected.
    auto *first = form->findChild<Field *>()->findChild<QLineEdit *>();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->hasFocus());
    ASSERT_TRUE(form->isAncestorOf(QApplication::focusWidget()));
    QSet<QWidget *> visited;
    // Twelve steps forwards, then twelve back. With four stops that is three full rounds each way,
    // so the passage from the last stop to the first is crossed in both directions.
    for (const Qt::KeyboardModifiers modifiers : { Qt::NoModifier, Qt::ShiftModifier }) {
        for (int i = 0; i < 12; ++i) {
            // The focused widget is looked up anew for each key, because the key before it has
            // moved the focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused && form->isAncestorOf(focused)) << i;
            // A set, so that coming round again adds nothing and its size is the number of
            // different stops.
            visited.insert(focused);
        }
    }
    // Both fields, cancel and save take their turn.
    EXPECT_EQ(visited.size(), 4);
    EXPECT_FALSE(main.outside->hasFocus());
    // A page under the sheet that takes the focus by itself gives it back.
    QWidget *before = QApplication::focusWidget();
    main.outside->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), before);
    form->cancelButton()->click();
    EXPECT_FALSE(QCoro::waitFor(task));
    settle();
    // The focus goes back to where it was before the dialog.
    EXPECT_TRUE(main.outside->hasFocus());
}

TEST_F(Sheets, DialogOverDialog)
{
    SheetWindow main;
    Gate gate;
    FormDialog *form = twoFieldForm(&main.window, gate);
    auto formTask = FormDialog::ask(form);
    // A confirmation asked from inside the form covers it.
    auto confirmTask
        = confirm(form->saveButton(), QStringLiteral("تأكيد"), QStringLiteral("نص"), QStringLiteral("موافق"));
    // Listed from the lowest up: the form's sheet is at 0 and the confirmation's at 1, although
    // the confirmation was asked with a button of the form as its parent and not with the window.
    const QList<DialogSheet *> sheets = DialogSheet::sheetsOf(&main.window);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(0)->dialog(), form);
    auto *top = sheets.at(1)->dialog();
    EXPECT_EQ(top->objectName(), QStringLiteral("confirmDialog"));
    // childAt gives the deepest visible widget at a point. Getting the upper sheet itself at the
    // save button's place shows that a click there reaches neither the button nor the form.
    EXPECT_EQ(main.window.childAt(form->saveButton()->mapTo(&main.window, QPoint(5, 5))), sheets.at(1));
    EXPECT_TRUE(top->isAncestorOf(QApplication::focusWidget()));

    // Esc closes the top one only; the form is back in charge of the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(confirmTask));
    EXPECT_TRUE(form->isVisible());
    settle();
    EXPECT_EQ(DialogSheet::sheetsOf(&main.window).size(), 1);
    EXPECT_TRUE(form->isAncestorOf(QApplication::focusWidget()));
    form->save();
    gate.open();
    EXPECT_TRUE(QCoro::waitFor(formTask));
}

// What the window adds or raises while a sheet is open stays under the barrier: dimmed and
// under the sheet for the mouse, at once and after the window settles.
TEST_F(Sheets, WindowPartsAddedOrRaisedLaterStayUnder)
{
    SheetWindow main;
    main.window.setAutoFillBackground(true);
    auto task = confirm(&main.window, QStringLiteral("تأكيد"), QStringLiteral("نص"), QStringLiteral("موافق"));
    const QList<DialogSheet *> sheets = DialogSheet::sheetsOf(&main.window);
    ASSERT_EQ(sheets.size(), 1);
    // Makes an opaque pure white part, lightness 255, so that it can pass the brightness limit
    // below only when something dark is painted over it.
    auto brightPart = [&main](const QRect &place) {
        auto *part = new QWidget(&main.window);
        part->setAutoFillBackground(true);
        QPalette palette = part->palette();
        palette.setColor(QPalette::Window, Qt::white);
        part->setPalette(palette);
        part->setGeometry(place);
        part->show();
        return part;
    };
    // Checks the stacking twice: by what the mouse would hit and by what is painted. The part's
    // centre must lie clear of the dialog, or childAt would find the dialog. For the side bar in a
    // window of 1100 × 680 it is (979, 339).
    auto expectUnder = [&](QWidget *part, const char *what) {
        const QPoint point = part->geometry().center();
        EXPECT_EQ(main.window.childAt(point), sheets.first()) << what;
        const QImage image = main.window.grab().toImage();
        // The grabbed image is in device pixels while the point is in logical ones: at a ratio of
        // 2, (99, 99) is read at (198, 198).
        const QColor colour = image.pixelColor(point * image.devicePixelRatio());
        EXPECT_LT(colour.lightness(), 200) << what;
    };
    // A side bar built anew after the sheet opened, on the end side of the window.
    QWidget *added = brightPart(QRect(main.window.width() - 240, 0, 240, main.window.height()));
    expectUnder(added, "added");
    settle();
    expectUnder(added, "added, settled");
    // A part that was there before and raises itself.
    QWidget *raised = brightPart(QRect(0, 0, 200, 200));
    // Settled before the raise, so that the checks after it see the effect of raise() alone and
    // not of the part being added.
    settle();
    raised->raise();
    expectUnder(raised, "raised");
    settle();
    expectUnder(raised, "raised, settled");
    sheets.first()->dialog()->reject();
    EXPECT_FALSE(QCoro::waitFor(task));
    settle();
}

TEST_F(Sheets, WindowGoingAwayResumesTheCallerOnceWithNothing)
{
    enum class End { Closed, Destroyed };
    for (const End end : { End::Closed, End::Destroyed }) {
        // On the heap, because one of the two endings deletes the window while the caller still
        // waits.
        auto *window = new QWidget;
        window->resize(900, 600);
        window->show();
        int resumed = 0;
        // Starts as true, so that the false expected at the end can only have been written by the
        // resumed caller.
        bool answer = true;
        // The lambda captures nothing and takes pointers as parameters, which are copied into the
        // coroutine's frame and so last across the suspension. What they point to must live until
        // the task has ended.
        auto caller = [](QWidget *w, int *count, bool *out) -> QCoro::Task<void> {
            const bool result
                = co_await confirm(w, QStringLiteral("تأكيد"), QStringLiteral("نص"), QStringLiteral("موافق"));
            ++*count;
            *out = result;
        };
        auto task = caller(window, &resumed, &answer);
        EXPECT_EQ(resumed, 0);
        if (end == End::Closed)
            window->close();
        else
            delete window;
        QCoro::waitFor(task);
        // Gives a second resumption the chance to happen before the count is read.
        settle();
        EXPECT_EQ(resumed, 1);
        EXPECT_FALSE(answer);
        if (end == End::Closed) {
            // Asked only after a close, which leaves the window object alive; after the other
            // ending the pointer dangles.
            EXPECT_TRUE(DialogSheet::sheetsOf(window).isEmpty());
            delete window;
        }
    }
}

TEST_F(Sheets, WindowShortcutsWaitUnderASheet)
{
    SheetWindow main;
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F2), &main.window);
    QSignalSpy fired(shortcut, &QShortcut::activated);
    // Shows that the shortcut works without a sheet, so that a count still at 1 later means it was
    // held back and not that it never worked.
    QTest::keyClick(main.outside, Qt::Key_F2);
    EXPECT_EQ(fired.size(), 1);

    Gate gate;
    int runs = 0;
    FormDialog *form = twoFieldForm(&main.window, gate, &runs);
    auto task = FormDialog::ask(form);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(fired.size(), 1);
    // The dialog's own shortcut still works.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    gate.open();
    EXPECT_TRUE(QCoro::waitFor(task));
    settle();
    QTest::keyClick(main.outside, Qt::Key_F2);
    EXPECT_EQ(fired.size(), 2);
}

// A sheet whose dialog grows under the pointer keeps its top edge, so that a second click at
// the same spot lands on the same control; at the window's edge its body scrolls instead,
// and an error shown then still shows whole, with the buttons.
TEST_F(Sheets, AGrowingSheetKeepsItsTopThenScrollsItsBodyAtTheWindowsEdge)
{
    SheetWindow main;
    auto *add = new QPushButton(QStringLiteral("أضف سطراً"));
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    // With rows as the context object the connection ends when rows is deleted. The number is
    // taken before the row is added, so the first click makes row 1.
    QObject::connect(add, &QPushButton::clicked, rows, [rows, rowsLayout] {
        rowsLayout->addWidget(new Field(QStringLiteral("سطر %1").arg(rowsLayout->count() + 1), {}, rows));
    });
    auto *form = new FormDialog(
        QStringLiteral("قائمة"), { add, rows },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("اختر المريض."); }, 440,
        QStringLiteral("حفظ"), &main.window);
    auto task = FormDialog::ask(form);
    settle();
    auto *body = form->findChild<QScrollArea *>();
    ASSERT_TRUE(body);
    const QRect opened = form->geometry();
    // Worked out once, before anything grows, and used for every click, as a user's resting
    // pointer would be.
    const QPoint spot = add->mapTo(&main.window, add->rect().center());
    // The lowest place allowed for the dialog, 16 pixels above the window's bottom: 680 - 16 =
    // 664.
    const int edge = main.window.height() - 16;
    int clicksAtTheEdge = 0;
    for (int click = 1; click <= 16; ++click) {
        // Sent to the native window and not to the button, so it lands on whatever is at that
        // spot. Had the button moved, the row count below would fall behind.
        QTest::mouseClick(main.window.windowHandle(), Qt::LeftButton, {}, spot);
        settle();
        ASSERT_EQ(rowsLayout->count(), click) << "the click missed the button";
        EXPECT_EQ(form->geometry().top(), opened.top()) << click;
        EXPECT_EQ(add->mapTo(&main.window, add->rect().center()), spot) << click;
        EXPECT_LE(form->geometry().bottom(), edge) << click;
        // QRect::bottom() is the last row inside the rectangle, so a dialog that ends exactly at
        // 664 reports 663; hence the one pixel of slack.
        if (form->geometry().bottom() >= edge - 1)
            ++clicksAtTheEdge;
    }
    EXPECT_GT(form->height(), opened.height());
    // Makes sure the sixteen clicks went well past the point where growth stops, so that the
    // unmoved top and button were also checked while the body scrolls.
    EXPECT_GE(clicksAtTheEdge, 3);
    EXPECT_GT(body->verticalScrollBar()->maximum(), 0);

    // The refusal shows at the foot, whole, and the sheet still keeps its top.
    QTest::mouseClick(main.window.windowHandle(), Qt::LeftButton, {},
                      form->saveButton()->mapTo(&main.window, form->saveButton()->rect().center()));
    settle();
    ASSERT_EQ(form->error(), QStringLiteral("اختر المريض."));
    EXPECT_EQ(form->geometry().top(), opened.top());
    for (QWidget *part :
         { static_cast<QWidget *>(form->errorBox()), static_cast<QWidget *>(form->saveButton()) }) {
        EXPECT_TRUE(part->isVisible());
        // The visible region is what remains after every parent has clipped the widget, so it
        // equals the full rect only when no edge is cut off.
        EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << part->metaObject()->className();
        EXPECT_TRUE(
            main.window.rect().contains(QRect(part->mapTo(&main.window, QPoint(0, 0)), part->size())));
    }
    form->reject();
    EXPECT_FALSE(QCoro::waitFor(task));
    settle();
}

// However the user answers, the caller hears the answer once, after the dialog's own code has
// returned, and may close the window (and the dialog with it) at once.
TEST_F(Sheets, TheCallerMayCloseTheWindowAsSoonAsItHasTheAnswer)
{
    enum class Kind { Confirm, Form };
    enum class Answer { ClickConfirm, SpaceOnConfirm, Esc, ClickSave, ControlEnter, ClickCancel };
    const struct
    {
        const char *name;
        Kind kind;
        Answer answer;
        bool result;
    } cases[] = {
        { "confirm, click", Kind::Confirm, Answer::ClickConfirm, true },
        { "confirm, Space", Kind::Confirm, Answer::SpaceOnConfirm, true },
        { "confirm, Esc", Kind::Confirm, Answer::Esc, false },
        { "form, click save", Kind::Form, Answer::ClickSave, true },
        { "form, Control+Enter", Kind::Form, Answer::ControlEnter, true },
        { "form, click cancel", Kind::Form, Answer::ClickCancel, false },
    };
    for (const auto &c : cases) {
        // Owned through a pointer so that the caller coroutine can destroy the window from inside,
        // at the moment it has its answer.
        auto main = std::make_unique<SheetWindow>();
        QPointer<QWidget> window(&main->window);
        QPointer<QDialog> dialog;
        std::optional<QCoro::Task<bool>> asking;
        if (c.kind == Kind::Confirm) {
            asking.emplace(confirm(&main->window, QStringLiteral("تأكيد"), QStringLiteral("نص"),
                                   QStringLiteral("موافق")));
            dialog = main->window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
        } else {
            // A save that is over at once: the dialog closes from inside the key or click.
            auto *form = new FormDialog(
                QStringLiteral("مريض جديد"), { new Field(QStringLiteral("الاسم")) },
                []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, 440,
                QStringLiteral("حفظ"), &main->window);
            dialog = form;
            asking.emplace(FormDialog::ask(form));
        }
        ASSERT_TRUE(dialog) << c.name;
        // Connected after the awaiting code, so it hears finished() last: once it has, the
        // dialog's own emission is over.
        bool finishedDelivered = false;
        QObject::connect(dialog, &QDialog::finished, [&finishedDelivered] { finishedDelivered = true; });
        int resumed = 0;
        // Empty until the caller has its answer, which keeps a false answer apart from none at
        // all.
        std::optional<bool> heard;
        bool resumedAfterTheSignal = false;
        // The task is taken by value, so it lives in this coroutine's frame and not in the window
        // that is about to be destroyed.
        auto caller = [](QCoro::Task<bool> task, std::unique_ptr<SheetWindow> *owned, int *count,
                         std::optional<bool> *out, const bool *delivered, bool *after) -> QCoro::Task<void> {
            const bool result = co_await std::move(task);
            ++*count;
            *out = result;
            *after = *delivered;
            // Last, once all results are written: it deletes the window and the dialog in it. If
            // the caller were resumed from within the dialog's own code, that code would return
            // into a deleted object.
            owned->reset();
        };
        auto running
            = caller(std::move(*asking), &main, &resumed, &heard, &finishedDelivered, &resumedAfterTheSignal);
        switch (c.answer) {
        case Answer::ClickConfirm:
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirm")), Qt::LeftButton);
            break;
        case Answer::SpaceOnConfirm: {
            auto *button = dialog->findChild<QPushButton *>(QStringLiteral("confirm"));
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            break;
        }
        case Answer::Esc:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Answer::ClickSave:
            // The cast holds because only the cases of kind Form use this answer; the same goes
            // for cancel below.
            QTest::mouseClick(static_cast<FormDialog *>(dialog.data())->saveButton(), Qt::LeftButton);
            break;
        case Answer::ControlEnter:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
            break;
        case Answer::ClickCancel:
            QTest::mouseClick(static_cast<FormDialog *>(dialog.data())->cancelButton(), Qt::LeftButton);
            break;
        }
        // Waits for the value with a time limit instead of using waitFor, so an answer that never
        // comes fails this case after ten seconds and does not hang the run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000)) << c.name;
        settle();
        EXPECT_EQ(resumed, 1) << c.name;
        EXPECT_EQ(heard, std::optional<bool>(c.result)) << c.name;
        EXPECT_TRUE(resumedAfterTheSignal) << c.name;
        // Both guarded pointers must be null by now, which shows that the window really went and
        // took its dialog with it.
        EXPECT_FALSE(window) << c.name;
        EXPECT_FALSE(dialog) << c.name;
    }
}
