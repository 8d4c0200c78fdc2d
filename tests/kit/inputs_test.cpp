/*
 * Drives the text filters, input fields and date picker with simulated keys, clicks, paste and
 * undo, then checks the text, focus, cursor place and callbacks that result. The first cases feed
 * pure functions from tables of input and expected output; the later ones show real widgets and
 * send them events. Tests of the field's own picker logic put a chooser coroutine in place of the
 * calendar, so they can count openings and decide when an answer comes. The last tests open the
 * real dialog through pickDate or pick() and work its inner widgets. Steps that depend on focus
 * first wait for an active window, and results that come from the event loop are read after events
 * have been processed.
 */
#include "date_field.h"
#include "digits_formatter.h"
#include "dir_of.h"
#include "field.h"
#include "kit_support.h"
#include "time_text.h"

#include <functional>

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using Inputs = KitTest;

namespace {

// Types text key by key, as a keyboard of any layout does (QTest::keyClicks takes ASCII only).
void type(QWidget *widget, const QString &text)
{
    // The character travels as the event's text while the key code stays unknown, so an input that
    // inserts event text receives Arabic letters and digits too. sendEvent delivers before it
    // returns, which is why events on the stack are enough and the caller can check the field
    // straight away.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace

// The cases fix the rule by code point: one character between U+0600 and U+06FF turns the text
// right to left, even after Latin letters, as in "Panadol شراب". Digits, punctuation and empty
// text stay left to right. Both ends of the block are tested so that an off-by-one in the range
// shows up.
TEST_F(Inputs, DirectionOfText)
{
    const struct
    {
        QString text;
        Qt::LayoutDirection dir;
    } cases[] = {
        { QStringLiteral("أحمد محمود"), Qt::RightToLeft },
        { QStringLiteral("John Smith"), Qt::LeftToRight },
        { QStringLiteral("10:30"), Qt::LeftToRight },
        { QString(), Qt::LeftToRight },
        { QStringLiteral("Panadol شراب"), Qt::RightToLeft },
        { QString(QChar(0x0600)), Qt::RightToLeft },
        { QString(QChar(0x06ff)), Qt::RightToLeft },
        { QString(QChar(0x0750)), Qt::LeftToRight }, // Arabic Supplement does not count
        { QString(QChar(0xfe8d)), Qt::LeftToRight }, // presentation forms do not count
    };
    for (const auto &c : cases)
        EXPECT_EQ(dirOf(c.text), c.dir) << c.text.toStdString();
}

// The order inside the filter shows in "1 250،5": the space and the Arabic comma are dropped and
// give "12505", whereas the Arabic decimal sign in "١٢٣٫٥" becomes a point and gives "123.5". A
// leading point is kept as typed.
TEST_F(Inputs, NumberFilter)
{
    const struct
    {
        QString typed;
        // nullopt means the whole edit is refused, as for a second decimal point. An empty string
        // is a different answer: the edit is accepted but nothing of it is left, as for "abc".
        std::optional<QString> shown;
    } cases[] = {
        { QStringLiteral("١٢٣٫٥"), QStringLiteral("123.5") },
        { QStringLiteral("۱۲۳"), QStringLiteral("123") },
        { QStringLiteral("-5"), QStringLiteral("5") },
        { QStringLiteral("1,250"), QStringLiteral("1250") },
        { QStringLiteral("1 250،5"), QStringLiteral("12505") },
        { QStringLiteral("12.5."), std::nullopt },
        { QStringLiteral("1٫2.3"), std::nullopt },
        { QStringLiteral("abc"), QString() },
        { QStringLiteral(".5"), QStringLiteral(".5") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DigitsFormatter::format(c.typed), c.shown) << c.typed.toStdString();
}

// The length limit of ten applies after unwanted characters are dropped. "2024-05-01x" has eleven
// characters but loses the x and passes with ten; "2024-05-011" still has eleven and is refused.
// Slashes become dashes, and no zeros are added to short months or days.
TEST_F(Inputs, DateFilter)
{
    const struct
    {
        QString typed;
        // nullopt stands for a refused edit, not for an empty result.
        std::optional<QString> shown;
    } cases[] = {
        { QStringLiteral("2024/5/1"), QStringLiteral("2024-5-1") },
        { QStringLiteral("٢٠٢٤-٠٥-٠١"), QStringLiteral("2024-05-01") },
        { QStringLiteral("2024-05-01x"), QStringLiteral("2024-05-01") },
        { QStringLiteral("2024-05-011"), std::nullopt },
        { QStringLiteral("ab12"), QStringLiteral("12") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateFilter::format(c.typed), c.shown) << c.typed.toStdString();
}

TEST_F(Inputs, NumberFieldTyping)
{
    // The same filter rules are now checked through a live widget, where text arrives one
    // character at a time and the refused edit must leave the earlier text standing.
    Field field(QStringLiteral("المبلغ"), { .number = true });
    field.show();
    QLineEdit *edit = field.lineEdit();
    // The steps below dereference the line edit, so the test stops here if the field was built
    // without one.
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    type(edit, QStringLiteral("١٢٣٫٥"));
    EXPECT_EQ(field.text(), QStringLiteral("123.5"));
    type(edit, QStringLiteral("."));
    EXPECT_EQ(field.text(), QStringLiteral("123.5")); // a second point is refused

    edit->clear();
    // Typed by key, the minus is filtered on its own and leaves an empty text, then the 5 arrives.
    // The table case "-5" sees both characters at once; both ways must end in "5".
    type(edit, QStringLiteral("-5"));
    EXPECT_EQ(field.text(), QStringLiteral("5"));

    edit->clear();
    // A paste hands the filter the whole string in one edit, unlike typing, so the comma has to be
    // removed from the middle of "1,250".
    QGuiApplication::clipboard()->setText(QStringLiteral("1,250"));
    edit->paste();
    EXPECT_EQ(field.text(), QStringLiteral("1250"));

    // An edit in the middle leaves the cursor at the end.
    edit->setText(QStringLiteral("1234"));
    // The cursor stands between 2 and 3, so the Arabic five makes "12٥34", which the filter turns
    // into "12534". The cursor then sits at 5, the length of the text, and not at 3 where a plain
    // insertion would leave it.
    edit->setCursorPosition(2);
    type(edit, QStringLiteral("٥"));
    EXPECT_EQ(field.text(), QStringLiteral("12534"));
    EXPECT_EQ(edit->cursorPosition(), 5);
}

TEST_F(Inputs, DateFieldTyping)
{
    // Declared before the field because the callback holds a reference to it and must not outlive
    // it.
    QString changed;
    DateField field(QStringLiteral("التاريخ"), { .onChanged = [&](const QString &t) { changed = t; } });
    field.show();
    QLineEdit *edit = field.lineEdit();
    edit->setFocus();
    // The slashes are converted while the date is still incomplete, so each step on the way to
    // "2024-5-1" must pass the filter. The callback has to report the filtered text, not the typed
    // one.
    type(edit, QStringLiteral("2024/5/1"));
    EXPECT_EQ(field.text(), QStringLiteral("2024-5-1"));
    EXPECT_EQ(changed, QStringLiteral("2024-5-1"));
    // Fills the field to exactly ten characters, so that the next key is the one that breaks the
    // limit.
    edit->setText(QStringLiteral("2024-05-01"));
    type(edit, QStringLiteral("7"));
    EXPECT_EQ(field.text(), QStringLiteral("2024-05-01")); // an eleventh character is refused
    edit->clear();
    type(edit, QStringLiteral("ab2024"));
    EXPECT_EQ(field.text(), QStringLiteral("2024"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("YYYY-MM-DD"));
}

// Opening dates are worked out from a fixed today passed in as an argument, so the expected values
// do not shift with the clock.
TEST_F(Inputs, DatePickerOpeningDate)
{
    const QDate today(2025, 6, 15);
    // With neither bound given, the range runs from 1 January a hundred years before today's year
    // to 1 January five years after it: 2025 gives 1925 and 2030.
    const auto [first, last] = DateField::range(today, std::nullopt, std::nullopt);
    EXPECT_EQ(first, QDate(1925, 1, 1));
    EXPECT_EQ(last, QDate(2030, 1, 1));
    const QDate initial(2025, 2, 2);
    const struct
    {
        QString text;
        // The fallback for text that does not parse as a date; without it the picker opens on
        // today. "2024-5-1" lacks its zeros and counts as unreadable here, although the typing
        // filter accepts it.
        std::optional<QDate> initial;
        // A readable date outside the range is moved to the nearer bound instead of falling back:
        // 1800-01-01 opens on first and 2031-03-05 on last. Surrounding spaces, Arabic digits, a
        // missing dash and a trailing time are tolerated.
        QDate opens;
    } cases[] = {
        { QStringLiteral("2024-05-01"), std::nullopt, QDate(2024, 5, 1) },
        { QStringLiteral(" ٢٠٢٤-٠٥-٠١ "), std::nullopt, QDate(2024, 5, 1) },
        { QStringLiteral("20240501"), std::nullopt, QDate(2024, 5, 1) },
        { QStringLiteral("2024-05-01T10:30:00Z"), std::nullopt, QDate(2024, 5, 1) },
        { QStringLiteral("2024-5-1"), initial, initial },
        { QStringLiteral("2024-5-1"), std::nullopt, today },
        { QStringLiteral("not a date"), initial, initial },
        { QStringLiteral("1800-01-01"), std::nullopt, first },
        { QStringLiteral("2031-03-05"), std::nullopt, last },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateField::openingDate(c.text, c.initial, today, first, last), c.opens)
            << c.text.toStdString();
    // Formatting pads month and day to two digits and ignores the picker's range: this date lies
    // past last.
    EXPECT_EQ(DateField::format(QDate(2031, 3, 5)), QStringLiteral("2031-03-05"));
}

TEST_F(Inputs, DatePickerSetsTextOncePerPicker)
{
    QString changed;
    DateField field(QStringLiteral("التاريخ"), { .onChanged = [&](const QString &t) { changed = t; } });
    field.show();
    // Keeps the chooser suspended until the test opens it, which gives a span of time in which the
    // picker counts as open.
    Gate gate;
    int opened = 0;
    QDate openedAt;
    // The lambda is a coroutine with captures, and those live in the closure, not in the coroutine
    // frame. The closure and the locals it refers to must therefore outlast the suspension at the
    // gate.
    field.setChooser(
        [&](QWidget *, QString heading, QDate at, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            ++opened;
            openedAt = at;
            EXPECT_EQ(heading, QStringLiteral("التاريخ"));
            // Everything above this point runs inside pick(), since a QCoro task starts at once.
            // That is why opened and openedAt can be checked without turning the event loop.
            co_await qCoro(&gate, &Gate::opened);
            co_return QDate(2024, 3, 9);
        });
    field.setText(QStringLiteral("2024-05-01"));
    field.pick();
    field.pick(); // a second picker of this field is not opened
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(field.isPicking());
    EXPECT_EQ(openedAt, QDate(2024, 5, 1));
    // The checks that follow process no events, so the chooser must resume, and the field must
    // store its answer, inside this call.
    gate.open();
    EXPECT_FALSE(field.isPicking());
    // The answer differs from both the old text and the opening date, so a field that merely kept
    // its value would fail.
    EXPECT_EQ(field.text(), QStringLiteral("2024-03-09"));
    EXPECT_EQ(changed, QStringLiteral("2024-03-09"));
}

// The options decide the kind of input: three lines allow growth to 12, plain multiline allows 8,
// and number wins over multiline and keeps a single line.
TEST_F(Inputs, MultilineRules)
{
    Field three(QStringLiteral("ملاحظات"), { .lines = 3 });
    EXPECT_TRUE(three.isMultiline());
    EXPECT_EQ(three.maxLines(), 12);
    Field grows(QStringLiteral("ملاحظات"), { .multiline = true });
    EXPECT_TRUE(grows.isMultiline());
    EXPECT_EQ(grows.maxLines(), 8);
    Field number(QStringLiteral("العدد"), { .number = true, .multiline = true });
    EXPECT_FALSE(number.isMultiline());
    Field plain(QStringLiteral("الاسم"));
    EXPECT_FALSE(plain.isMultiline());

    // A multi-line input grows with its text up to its limit, and Enter adds a line.
    three.resize(400, 300);
    three.show();
    // The height is taken after show(), so that it reflects the laid-out widget and can be
    // compared with the height after growth.
    const int start = three.textEdit()->height();
    EXPECT_EQ(three.shownLines(), 3);
    three.textEdit()->setFocus();
    // Twenty line breaks make 21 lines, well past the limit of 12. The text must keep every break
    // while the visible height stops growing.
    for (int line = 0; line < 20; ++line)
        QTest::keyClick(three.textEdit(), Qt::Key_Return);
    EXPECT_EQ(three.text().count(QLatin1Char('\n')), 20);
    EXPECT_EQ(three.shownLines(), 12);
    EXPECT_GT(three.textEdit()->height(), start);
}

// Enter in a one-line input reports the text through onSubmitted, where the multi-line input above
// adds a line break.
TEST_F(Inputs, OneLineFieldSubmitsOnEnter)
{
    QString submitted;
    QString changed;
    Field field(QStringLiteral("الاسم"),
                { .onSubmitted = [&](const QString &t) { submitted = t; },
                  .onChanged = [&](const QString &t) { changed = t; } });
    field.show();
    field.lineEdit()->setFocus();
    type(field.lineEdit(), QStringLiteral("سارة"));
    // Checked before Enter is sent, so the change must have been reported by the typing itself.
    EXPECT_EQ(changed, QStringLiteral("سارة"));
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("سارة"));
}

TEST_F(Inputs, ClickIntoAnUnfocusedDateInputOpensThePicker)
{
    QWidget window;
    // A second input that can hold the focus, so that the date input can start a case without it.
    // The window is the parent of both and deletes them.
    auto *other = new QLineEdit(&window);
    auto *field = new DateField(QStringLiteral("تاريخ الميلاد"), {}, &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(other);
    column->addWidget(field);
    window.resize(400, 200);
    window.show();
    // A widget gets real keyboard focus only in an active window, and the cases turn on who has
    // the focus before the click.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int opened = 0;
    field->setChooser(
        [&opened](QWidget *, QString, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            ++opened;
            // An empty answer ends the picker at once, so the field is free to open another in the
            // next case and its text stays unchanged.
            co_return std::nullopt;
        });
    const struct
    {
        const char *name;
        bool focusedBefore;
        int opens;
    } cases[] = {
        { "a click that brings the focus opens the calendar", false, 1 },
        { "a click with the focus only places the cursor", true, 0 },
    };
    for (const auto &c : cases) {
        opened = 0;
        if (c.focusedBefore)
            field->lineEdit()->setFocus();
        else
            other->setFocus();
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        // Both cases must end with the focus in the input; otherwise a count of 0 could just mean
        // that the click missed it.
        ASSERT_TRUE(field->lineEdit()->hasFocus()) << c.name;
        QCoreApplication::processEvents(); // the picker opens from the event loop
        EXPECT_EQ(opened, c.opens) << c.name;
    }
}

// Whichever way the input came by its focus, a later tap must not open the calendar. Each case
// gains the focus in one way, counts the calendars, then taps again.
TEST_F(Inputs, ATapIntoTheFocusedDateInputOnlyPlacesTheCursor)
{
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *field = new DateField(QStringLiteral("موعد المراجعة"), {}, &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(other);
    column->addWidget(field);
    column->addStretch(1);
    window.resize(400, 240);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int opened = 0;
    field->setChooser(
        [&opened](QWidget *, QString, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            ++opened;
            co_return std::nullopt;
        });
    // A click where the pointer is: on whatever widget lies there.
    const auto clickAt = [&window](QPoint at, bool twice = false) {
        // Looks up the widget under the point instead of sending the click to the input directly,
        // so a child lying on top of it would take the click as it does for a real pointer. The
        // point is then mapped into that widget's coordinates.
        QWidget *target = window.childAt(at);
        ASSERT_TRUE(target);
        if (twice)
            QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
    };
    QLineEdit *edit = field->lineEdit();
    // The middle of the input, clear of the calendar button at one end. It is computed after the
    // window is shown, because the layout sets the sizes.
    const QPoint inInput = edit->mapTo(&window, QPoint(edit->width() / 2, edit->height() / 2));
    auto *calendarButton = edit->findChild<QToolButton *>();
    ASSERT_TRUE(calendarButton && calendarButton->isVisible());

    const struct
    {
        const char *name;
        std::function<void()> focus; // gives the input the focus, the user's way
        int opens; // calendars that way opens
    } cases[] = {
        { "a tap that opened the calendar", [&] { clickAt(inInput); }, 1 },
        { "two quick taps", [&] { clickAt(inInput), clickAt(inInput); }, 1 },
        { "a double click", [&] { clickAt(inInput, true); }, 1 },
        { "a press on the calendar button dragged off it",
          [&] {
              // A press followed by a release outside the button is no click, so no calendar
              // opens, yet the input must still have the focus afterwards.
              QTest::mousePress(calendarButton, Qt::LeftButton);
              QTest::mouseRelease(calendarButton, Qt::LeftButton, {}, QPoint(-40, 4));
          },
          0 },
        { "Tab", [&] { QTest::keyClick(other, Qt::Key_Tab); }, 0 },
    };
    for (const auto &c : cases) {
        // Takes the focus away from the date input before each case, so a case cannot inherit it
        // from the one before.
        other->setFocus();
        opened = 0;
        c.focus();
        QCoreApplication::processEvents(); // the calendar opens from the event loop
        ASSERT_TRUE(edit->hasFocus()) << c.name;
        EXPECT_EQ(opened, c.opens) << c.name;
        // The second tap, with the focus, before the text (the calendar button is at the
        // other end): the cursor moves, no calendar.
        type(edit, QStringLiteral("2025-03-07"));
        ASSERT_EQ(edit->cursorPosition(), 10);
        clickAt(edit->mapTo(&window, QPoint(12, edit->height() / 2)));
        QCoreApplication::processEvents();
        // The count is not reset between the two taps. After "two quick taps" it must still be 1,
        // so a calendar opened by the second step would show as 2.
        EXPECT_EQ(opened, c.opens) << c.name;
        // The cursor stood at 10, the end of the typed date; any other place proves that the tap
        // reached the text and was not swallowed.
        EXPECT_NE(edit->cursorPosition(), 10) << c.name;
        // Leaves an empty input, so the next case's ten characters fit the length limit and the
        // cursor ends at 10 again.
        edit->clear();
    }
}

namespace {

// Where a paragraph of a multi-line input starts and ends on the screen: the x of its first
// line's leading and trailing ends, in the edit's viewport.
struct ParagraphPlace
{
    Qt::LayoutDirection direction;
    // Positions along the reading order, not left and right: in an Arabic paragraph start is the
    // larger x.
    int start;
    int end;
};

// The paragraph number must exist in the document, since the block's layout is read without a
// check.
ParagraphPlace placeOf(QTextEdit *edit, int paragraph)
{
    const QTextBlock block = edit->document()->findBlockByNumber(paragraph);
    QTextCursor cursor(block);
    // The caret rectangle is given in viewport coordinates, so it can be compared with the
    // viewport's width. Its centre is used so that the caret's own width does not matter.
    const int start = edit->cursorRect(cursor).center().x();
    // Jumps to the end of the whole paragraph, which lies on the first line as long as the
    // paragraph does not wrap. The texts used here are short for that reason.
    cursor.movePosition(QTextCursor::EndOfBlock);
    const int end = edit->cursorRect(cursor).center().x();
    // The direction the laid-out paragraph reads in, from its layout's own option.
    return { block.layout()->textOption().textDirection(), start, end };
}

} // namespace

TEST_F(Inputs, MultilineParagraphsReadInTheirOwnDirection)
{
    // Every kind of multi-line input: one that grows from one line, one of several lines.
    const struct
    {
        const char *kind;
        FieldOptions options;
    } kinds[] = {
        { "growing from one line", { .multiline = true } },
        { "three lines", { .lines = 3 } },
        { "with a hint", { .hint = QStringLiteral("اكتب هنا"), .lines = 4 } },
    };
    for (const auto &k : kinds) {
        // Names the kind of input in each failure below, as the checks themselves do not mention
        // it.
        SCOPED_TRACE(k.kind);
        QWidget window;
        auto *field = new Field(QStringLiteral("الشكوى"), k.options, &window);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(field);
        window.resize(420, 400);
        window.show();
        QTextEdit *edit = field->textEdit();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        const int width = edit->viewport()->width();
        // Twenty pixels leave room for the document's margin and the caret, and are still far from
        // the middle of the viewport.
        const auto nearRight = [width](int x) { return x > width - 20; };
        const auto nearLeft = [](int x) { return x < 20; };

        // Empty, the caret waits at the page's side.
        EXPECT_TRUE(nearRight(edit->cursorRect().center().x())) << edit->cursorRect().x();

        // Arabic starts at the right and runs leftwards; so do a line of numbers and an empty
        // line under it.
        type(edit, QStringLiteral("ألم في الصدر منذ يومين"));
        QTest::keyClick(edit, Qt::Key_Return);
        type(edit, QStringLiteral("١٢٠/٨٠"));
        QTest::keyClick(edit, Qt::Key_Return);
        const ParagraphPlace arabic = placeOf(edit, 0);
        // Three paragraphs exist by now: the Arabic one, the numbers and an empty one that holds
        // the caret. With no Latin letter in the text, the two without letters must take the
        // right-to-left side.
        EXPECT_EQ(arabic.direction, Qt::RightToLeft);
        EXPECT_TRUE(nearRight(arabic.start)) << arabic.start;
        EXPECT_LT(arabic.end, arabic.start);
        const ParagraphPlace numbers = placeOf(edit, 1);
        EXPECT_EQ(numbers.direction, Qt::RightToLeft);
        EXPECT_TRUE(nearRight(numbers.end)) << numbers.end; // the number reads left to right
        EXPECT_TRUE(nearRight(edit->cursorRect().center().x())) << edit->cursorRect().x();

        // A Latin paragraph starts at the left and runs rightwards; the Arabic ones stay at the
        // right. With a Latin letter in the text, a line of numbers reads left to right.
        QTest::keyClicks(edit, QStringLiteral("Amoxicillin 500 mg"));
        QTest::keyClick(edit, Qt::Key_Return);
        type(edit, QStringLiteral("مراجعة بعد أسبوع"));
        // The paragraphs are now 0 Arabic, 1 numbers, 2 Latin and 3 Arabic; the indexes below rely
        // on this.
        ASSERT_EQ(edit->document()->blockCount(), 4);
        const ParagraphPlace latin = placeOf(edit, 2);
        EXPECT_EQ(latin.direction, Qt::LeftToRight);
        EXPECT_TRUE(nearLeft(latin.start)) << latin.start;
        EXPECT_GT(latin.end, latin.start);
        for (const int paragraph : { 0, 3 }) {
            const ParagraphPlace place = placeOf(edit, paragraph);
            EXPECT_EQ(place.direction, Qt::RightToLeft) << paragraph;
            EXPECT_TRUE(nearRight(place.start)) << paragraph << " " << place.start;
        }
        // The same paragraph was right to left before the Latin line was typed. A paragraph
        // without letters depends on the rest of the text, so an edit elsewhere has to lay it out
        // again.
        EXPECT_EQ(placeOf(edit, 1).direction, Qt::LeftToRight);
        EXPECT_TRUE(nearLeft(placeOf(edit, 1).start));

        // The text holds only what was typed.
        EXPECT_EQ(field->text(),
                  QStringLiteral("ألم في الصدر منذ يومين\n١٢٠/٨٠\nAmoxicillin 500 mg\nمراجعة بعد "
                                 "أسبوع"));
    }
}

TEST_F(Inputs, MultilineDirectionsFollowUndoAndTextPutIn)
{
    QWidget window;
    auto *field = new Field(QStringLiteral("ملاحظات"), { .lines = 3 }, &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(field);
    window.resize(420, 300);
    window.show();
    QTextEdit *edit = field->textEdit();
    edit->setFocus();
    const int width = edit->viewport()->width();

    // A first Latin letter turns the empty paragraph to the left; undoing it turns it back.
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(placeOf(edit, 0).direction, Qt::LeftToRight);
    // One undo has to bring back both the empty text and its direction. If turning the paragraph
    // were an undo step of its own, the letter would still be there after this key.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(placeOf(edit, 0).direction, Qt::RightToLeft);
    EXPECT_GT(edit->cursorRect().center().x(), width - 20);

    // A text put in by the program lays out the same way, and starts a fresh history.
    field->setText(QStringLiteral("Paracetamol\nخافض حرارة"));
    EXPECT_EQ(placeOf(edit, 0).direction, Qt::LeftToRight);
    EXPECT_EQ(placeOf(edit, 1).direction, Qt::RightToLeft);
    EXPECT_GT(placeOf(edit, 1).start, width - 20);
    // Neither the new text nor the directions set for its paragraphs may leave something to undo.
    EXPECT_FALSE(edit->document()->isUndoAvailable());
    EXPECT_EQ(field->text(), QStringLiteral("Paracetamol\nخافض حرارة"));

    // One change call per edit, never one for a direction.
    int calls = 0;
    // Connected after setText, so the count starts with the keys below. Return and "x" give 2,
    // although the new paragraph also changes its direction.
    QObject::connect(field, &Field::changed, [&calls] { ++calls; });
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(placeOf(edit, 2).direction, Qt::LeftToRight);
}

TEST_F(Inputs, DatePickerSpeaksLikeThePages)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The task runs up to its first wait before it is handed back, so the dialog can be looked up
    // on the next line. It is kept in a variable because its result is awaited at the end.
    auto task = pickDate(&window, QStringLiteral("تاريخ الموعد"), QDate(2026, 12, 17), QDate(2026, 1, 1),
                         QDate(2031, 1, 1));
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("datePicker"));
    ASSERT_NE(dialog, nullptr);
    auto *calendar = dialog->findChild<QCalendarWidget *>();
    ASSERT_NE(calendar, nullptr);
    // These are the object names QCalendarWidget gives its inner parts; they are the way to reach
    // widgets its public interface does not offer.
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    auto *year = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
    auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_TRUE(month && year && days);

    // What a day cell shows: the delegate's text of the cell's value in the view's locale.
    const auto dayTexts = [days] {
        QStringList texts;
        auto *delegate = qobject_cast<QStyledItemDelegate *>(days->itemDelegate());
        const QAbstractItemModel *model = days->model();
        // Row 0 holds the weekday names, so the days start at row 1. Six weeks of seven columns
        // give the 42 texts expected below.
        for (int row = 1; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column)
                texts << delegate->displayText(model->index(row, column).data(), days->locale());
        }
        return texts;
    };
    // One or two Latin digits with no leading zero. Arabic digits fail it, which is how a cell
    // drawn in the wrong locale is noticed.
    const QRegularExpression latinDay(QStringLiteral("^[1-9][0-9]?$"));
    const auto expectLatin = [&](const char *shown) {
        const QStringList texts = dayTexts();
        // An assertion inside a lambda leaves just the lambda. It guards the loop below, which
        // would pass without checking anything if the list were empty.
        ASSERT_EQ(texts.size(), 42) << shown;
        for (const QString &text : texts)
            EXPECT_TRUE(latinDay.match(text).hasMatch()) << shown << ": " << text.toStdString();
        // December and January both have 31 days, so the same two probes serve both months.
        EXPECT_TRUE(texts.contains(QStringLiteral("17"))) << shown;
        EXPECT_TRUE(texts.contains(QStringLiteral("31"))) << shown;
    };

    EXPECT_EQ(month->text(), QStringLiteral("كانون الأول"));
    EXPECT_EQ(year->text(), QStringLiteral("2026"));
    expectLatin("December 2026");

    // The next month: January of the next year, still in the pages' words and digits.
    calendar->showNextMonth();
    EXPECT_EQ(month->text(), QStringLiteral("كانون الثاني"));
    EXPECT_EQ(year->text(), QStringLiteral("2027"));
    expectLatin("January 2027");

    // The month menu names the twelve months as longDate does.
    QStringList menu;
    for (QAction *action : month->menu()->actions())
        menu << action->text();
    QStringList expected;
    // monthName counts from 1, while the menu's actions are indexed from 0; the third action used
    // further down is therefore March.
    for (int m = 1; m <= 12; ++m)
        expected << monthName(m);
    EXPECT_EQ(menu, expected);
    EXPECT_EQ(monthName(2), QStringLiteral("شباط"));
    EXPECT_EQ(monthName(12), QStringLiteral("كانون الأول"));

    // Picking a month from the menu names it the same way; the week still starts where the
    // program's locale starts it.
    month->menu()->actions().at(2)->trigger();
    EXPECT_EQ(month->text(), QStringLiteral("آذار"));
    EXPECT_EQ(calendar->firstDayOfWeek(), QLocale().firstDayOfWeek());

    // Closes the dialog without a choice. waitFor then runs the event loop until the task has
    // finished, and its result must be empty.
    dialog->reject();
    EXPECT_EQ(QCoro::waitFor(task), std::nullopt);
    settle();
}

// The calendar answers from inside its own key and click handling: whoever awaits the picker
// hears the date once that has returned, and may close the window at once.
TEST_F(Inputs, APickedDateReachesACallerThatClosesTheWindowAtOnce)
{
    enum class Answer { EnterInCalendar, ClickChoose, Esc };
    const struct
    {
        const char *name;
        Answer answer;
        std::optional<QDate> chosen;
    } cases[] = {
        { "Enter in the calendar", Answer::EnterInCalendar, QDate(2024, 5, 1) },
        { "click on choose", Answer::ClickChoose, QDate(2024, 5, 1) },
        { "Esc", Answer::Esc, std::nullopt },
    };
    for (const auto &c : cases) {
        // Held by a unique_ptr so that the awaiting coroutine can destroy the window itself, in
        // the middle of the test.
        auto window = std::make_unique<QWidget>();
        window->resize(900, 640);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << c.name;
        // Turns null when the window is destroyed, so it can be asked about the window without
        // touching freed memory.
        QPointer<QWidget> shown(window.get());
        int resumed = 0;
        // The outer optional tells whether the caller has resumed, the inner one what the picker
        // answered. After Esc the outer is set and the inner is empty.
        std::optional<std::optional<QDate>> heard;
        bool finishedDelivered = false;
        bool resumedAfterTheSignal = false;
        auto caller
            = [](std::unique_ptr<QWidget> *owned, int *count, std::optional<std::optional<QDate>> *out,
                 const bool *delivered, bool *after) -> QCoro::Task<void> {
            const std::optional<QDate> date
                = co_await pickDate(owned->get(), QStringLiteral("التاريخ"), QDate(2024, 5, 1),
                                    QDate(1990, 1, 1), QDate(2030, 1, 1));
            // The results are written before the window is destroyed, since the test's wait ends
            // on them and the checks read them.
            ++*count;
            *out = date;
            *after = *delivered;
            // Destroys the window, and the dialog inside it, right after the answer. If the picker
            // resumed its caller from within the calendar's own event handling, that handling
            // would return into deleted widgets.
            owned->reset();
        };
        auto running = caller(&window, &resumed, &heard, &finishedDelivered, &resumedAfterTheSignal);
        QPointer<QDialog> dialog = shown->findChild<QDialog *>(QStringLiteral("datePicker"));
        ASSERT_TRUE(dialog) << c.name;
        // Connected after the awaiting code, so it hears finished() last.
        QObject::connect(dialog, &QDialog::finished, [&finishedDelivered] { finishedDelivered = true; });
        auto *calendar = dialog->findChild<QCalendarWidget *>(QStringLiteral("calendar"));
        ASSERT_TRUE(calendar) << c.name;
        switch (c.answer) {
        case Answer::EnterInCalendar: {
            auto *days = calendar->findChild<QTableView *>();
            ASSERT_TRUE(days) << c.name;
            // The calendar's day view has to take the key itself, so it gets the focus before
            // Return is sent.
            days->setFocus();
            QTest::keyClick(days, Qt::Key_Return);
            break;
        }
        case Answer::ClickChoose: {
            QPushButton *choose = nullptr;
            // The button is found by its label, so a change of that wording also has to be made
            // here.
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("اختيار"))
                    choose = button;
            ASSERT_TRUE(choose) << c.name;
            QTest::mouseClick(choose, Qt::LeftButton);
            break;
        }
        case Answer::Esc:
            // Sent to whichever widget holds the focus, as a real key press would be, and not
            // straight to the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        }
        // The answer comes through the event loop, so the test waits for it. Ten seconds is an
        // upper bound; the wait ends as soon as the caller has resumed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000)) << c.name;
        settle();
        // Exactly one resumption: choosing a date and closing the dialog must not both wake the
        // caller.
        EXPECT_EQ(resumed, 1) << c.name;
        EXPECT_EQ(*heard, c.chosen) << c.name;
        EXPECT_TRUE(resumedAfterTheSignal) << c.name;
        EXPECT_FALSE(shown) << c.name;
        EXPECT_FALSE(dialog) << c.name;
    }
}

// A date field whose change closes the window it sits in (a page rebuilt for the new date)
// touches nothing of itself afterwards.
TEST_F(Inputs, ADateFieldWhoseChangeClosesItsWindow)
{
    auto window = std::make_unique<QWidget>();
    QPointer<QWidget> shown(window.get());
    QString changed;
    auto *field = new DateField(QStringLiteral("التاريخ"),
                                { .onChanged =
                                      [&](const QString &text) {
                                          // The text is copied first, because the next statement
                                          // destroys the field that is making this call, and the
                                          // reference may not outlive it.
                                          changed = text;
                                          window.reset();
                                      } },
                                window.get());
    auto *column = new QVBoxLayout(window.get());
    column->addWidget(field);
    window->resize(900, 640);
    window->show();
    // This must not call onChanged: the callback would destroy the window, and the field with it,
    // before pick() is reached.
    field->setText(QStringLiteral("2024-05-01"));
    field->pick();
    QPointer<QDialog> dialog = shown->findChild<QDialog *>(QStringLiteral("datePicker"));
    ASSERT_TRUE(dialog);
    auto *days = dialog->findChild<QCalendarWidget *>(QStringLiteral("calendar"))->findChild<QTableView *>();
    ASSERT_TRUE(days);
    days->setFocus();
    // Return accepts the day the calendar opened on, which equals the text already in the field.
    // The test therefore also needs the change to be reported when the same date is picked again.
    QTest::keyClick(days, Qt::Key_Return);
    // Waits for the window to be gone, which shows that the callback ran. Events are then
    // processed further, so late work of the destroyed field would surface before the last checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown; }, 10000));
    settle();
    EXPECT_EQ(changed, QStringLiteral("2024-05-01"));
    EXPECT_FALSE(dialog);
}
