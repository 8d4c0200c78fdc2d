#include "kit_support.h"
#include "widgets/datefield.h"
#include "widgets/digitsformatter.h"
#include "widgets/dirof.h"
#include "widgets/field.h"

#include <functional>

#include <QCalendarWidget>
#include <QClipboard>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using Inputs = KitTest;

namespace {

// Types text key by key, as a keyboard of any layout does (QTest::keyClicks takes ASCII only).
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace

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

TEST_F(Inputs, NumberFilter)
{
    const struct
    {
        QString typed;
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

TEST_F(Inputs, DateFilter)
{
    const struct
    {
        QString typed;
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
    Field field(QStringLiteral("المبلغ"), { .number = true });
    field.show();
    QLineEdit *edit = field.lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    type(edit, QStringLiteral("١٢٣٫٥"));
    EXPECT_EQ(field.text(), QStringLiteral("123.5"));
    type(edit, QStringLiteral("."));
    EXPECT_EQ(field.text(), QStringLiteral("123.5")); // a second point is refused

    edit->clear();
    type(edit, QStringLiteral("-5"));
    EXPECT_EQ(field.text(), QStringLiteral("5"));

    edit->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("1,250"));
    edit->paste();
    EXPECT_EQ(field.text(), QStringLiteral("1250"));

    // An edit in the middle leaves the cursor at the end.
    edit->setText(QStringLiteral("1234"));
    edit->setCursorPosition(2);
    type(edit, QStringLiteral("٥"));
    EXPECT_EQ(field.text(), QStringLiteral("12534"));
    EXPECT_EQ(edit->cursorPosition(), 5);
}

TEST_F(Inputs, DateFieldTyping)
{
    QString changed;
    DateField field(QStringLiteral("التاريخ"), { .onChanged = [&](const QString &t) { changed = t; } });
    field.show();
    QLineEdit *edit = field.lineEdit();
    edit->setFocus();
    type(edit, QStringLiteral("2024/5/1"));
    EXPECT_EQ(field.text(), QStringLiteral("2024-5-1"));
    EXPECT_EQ(changed, QStringLiteral("2024-5-1"));
    edit->setText(QStringLiteral("2024-05-01"));
    type(edit, QStringLiteral("7"));
    EXPECT_EQ(field.text(), QStringLiteral("2024-05-01")); // an eleventh character is refused
    edit->clear();
    type(edit, QStringLiteral("ab2024"));
    EXPECT_EQ(field.text(), QStringLiteral("2024"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("YYYY-MM-DD"));
}

TEST_F(Inputs, DatePickerOpeningDate)
{
    const QDate today(2025, 6, 15);
    const auto [first, last] = DateField::range(today, std::nullopt, std::nullopt);
    EXPECT_EQ(first, QDate(1925, 1, 1));
    EXPECT_EQ(last, QDate(2030, 1, 1));
    const QDate initial(2025, 2, 2);
    const struct
    {
        QString text;
        std::optional<QDate> initial;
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
    EXPECT_EQ(DateField::format(QDate(2031, 3, 5)), QStringLiteral("2031-03-05"));
}

TEST_F(Inputs, DatePickerSetsTextOncePerPicker)
{
    QString changed;
    DateField field(QStringLiteral("التاريخ"), { .onChanged = [&](const QString &t) { changed = t; } });
    field.show();
    Gate gate;
    int opened = 0;
    QDate openedAt;
    field.setChooser(
        [&](QWidget *, QString heading, QDate at, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            ++opened;
            openedAt = at;
            EXPECT_EQ(heading, QStringLiteral("التاريخ"));
            co_await qCoro(&gate, &Gate::opened);
            co_return QDate(2024, 3, 9);
        });
    field.setText(QStringLiteral("2024-05-01"));
    field.pick();
    field.pick(); // a second picker of this field is not opened
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(field.isPicking());
    EXPECT_EQ(openedAt, QDate(2024, 5, 1));
    gate.open();
    EXPECT_FALSE(field.isPicking());
    EXPECT_EQ(field.text(), QStringLiteral("2024-03-09"));
    EXPECT_EQ(changed, QStringLiteral("2024-03-09"));
}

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
    const int start = three.textEdit()->height();
    EXPECT_EQ(three.shownLines(), 3);
    three.textEdit()->setFocus();
    for (int line = 0; line < 20; ++line)
        QTest::keyClick(three.textEdit(), Qt::Key_Return);
    EXPECT_EQ(three.text().count(QLatin1Char('\n')), 20);
    EXPECT_EQ(three.shownLines(), 12);
    EXPECT_GT(three.textEdit()->height(), start);
}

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
    EXPECT_EQ(changed, QStringLiteral("سارة"));
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("سارة"));
}

TEST_F(Inputs, ClickIntoAnUnfocusedDateInputOpensThePicker)
{
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *field = new DateField(QStringLiteral("تاريخ الميلاد"), {}, &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(other);
    column->addWidget(field);
    window.resize(400, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int opened = 0;
    field->setChooser(
        [&opened](QWidget *, QString, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            ++opened;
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
        ASSERT_TRUE(field->lineEdit()->hasFocus()) << c.name;
        QCoreApplication::processEvents(); // the picker opens from the event loop
        EXPECT_EQ(opened, c.opens) << c.name;
    }
}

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
        QWidget *target = window.childAt(at);
        ASSERT_TRUE(target);
        if (twice)
            QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
    };
    QLineEdit *edit = field->lineEdit();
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
              QTest::mousePress(calendarButton, Qt::LeftButton);
              QTest::mouseRelease(calendarButton, Qt::LeftButton, {}, QPoint(-40, 4));
          },
          0 },
        { "Tab", [&] { QTest::keyClick(other, Qt::Key_Tab); }, 0 },
    };
    for (const auto &c : cases) {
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
        EXPECT_EQ(opened, c.opens) << c.name;
        EXPECT_NE(edit->cursorPosition(), 10) << c.name;
        edit->clear();
    }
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
        auto window = std::make_unique<QWidget>();
        window->resize(900, 640);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << c.name;
        QPointer<QWidget> shown(window.get());
        int resumed = 0;
        std::optional<std::optional<QDate>> heard;
        bool finishedDelivered = false;
        bool resumedAfterTheSignal = false;
        auto caller
            = [](std::unique_ptr<QWidget> *owned, int *count, std::optional<std::optional<QDate>> *out,
                 const bool *delivered, bool *after) -> QCoro::Task<void> {
            const std::optional<QDate> date
                = co_await pickDate(owned->get(), QStringLiteral("التاريخ"), QDate(2024, 5, 1),
                                    QDate(1990, 1, 1), QDate(2030, 1, 1));
            ++*count;
            *out = date;
            *after = *delivered;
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
            days->setFocus();
            QTest::keyClick(days, Qt::Key_Return);
            break;
        }
        case Answer::ClickChoose: {
            QPushButton *choose = nullptr;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("اختيار"))
                    choose = button;
            ASSERT_TRUE(choose) << c.name;
            QTest::mouseClick(choose, Qt::LeftButton);
            break;
        }
        case Answer::Esc:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000)) << c.name;
        settle();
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
                                          changed = text;
                                          window.reset();
                                      } },
                                window.get());
    auto *column = new QVBoxLayout(window.get());
    column->addWidget(field);
    window->resize(900, 640);
    window->show();
    field->setText(QStringLiteral("2024-05-01"));
    field->pick();
    QPointer<QDialog> dialog = shown->findChild<QDialog *>(QStringLiteral("datePicker"));
    ASSERT_TRUE(dialog);
    auto *days = dialog->findChild<QCalendarWidget *>(QStringLiteral("calendar"))->findChild<QTableView *>();
    ASSERT_TRUE(days);
    days->setFocus();
    QTest::keyClick(days, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown; }, 10000));
    settle();
    EXPECT_EQ(changed, QStringLiteral("2024-05-01"));
    EXPECT_FALSE(dialog);
}
