// The kit's controls driven by clicks and keys: what each input does to the value and which
// signals it sends.
#include "buttons.h"
#include "chip_button.h"
#include "choice_chips.h"
#include "collapsible.h"
#include "flow_layout.h"
#include "kit_support.h"
#include "list_row.h"
#include "segmented.h"
#include "text.h"
#include "toggle_switch.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Controls = KitTest;

namespace {

// One user action on a control: a click on the part named by key, or a key press.
struct Input
{
    QString target; // a chip or segment key; empty for a key press
    Qt::Key key = Qt::Key_unknown;
};

// The key stays Key_unknown; a loop that takes both kinds of input looks at target alone.
Input clickOn(const QString &target)
{
    return { target };
}

// The empty target is what marks the input as a key press, so no chip or segment in these tables
// may have an empty key.
Input press(Qt::Key key)
{
    return { {}, key };
}

} // namespace

// Three items of 80 by 30 with gaps of 8 take 80 + 8 + 80 + 8 + 80 = 256 in one line. At 260 they
// fit and 4 is left over; at 200 two fit (168) and the third wraps, which makes 30 + 8 + 30 = 68
// high; at 100 each has its own line, 3 × 30 + 2 × 8 = 106. Right to left, the first item starts
// at 200 - 80 = 120 and the next at 120 - 8 - 80 = 32.
TEST_F(Controls, FlowLayoutWrapsFromTheStartSide)
{
    const struct
    {
        Qt::LayoutDirection direction;
        int width;
        QList<QRect> expected;
        int height;
    } cases[] = {
        { Qt::RightToLeft, 200, { { 120, 0, 80, 30 }, { 32, 0, 80, 30 }, { 120, 38, 80, 30 } }, 68 },
        { Qt::LeftToRight, 200, { { 0, 0, 80, 30 }, { 88, 0, 80, 30 }, { 0, 38, 80, 30 } }, 68 },
        { Qt::RightToLeft, 260, { { 180, 0, 80, 30 }, { 92, 0, 80, 30 }, { 4, 0, 80, 30 } }, 30 },
        { Qt::RightToLeft, 100, { { 20, 0, 80, 30 }, { 20, 38, 80, 30 }, { 20, 76, 80, 30 } }, 106 },
    };
    for (const auto &c : cases) {
        QWidget host;
        host.setLayoutDirection(c.direction);
        auto *flow = new FlowLayout(&host, 8, 8);
        QList<QWidget *> items;
        for (int i = 0; i < 3; ++i) {
            auto *item = new QWidget;
            // A fixed size keeps the expected rectangles free of fonts and theme.
            item->setFixedSize(80, 30);
            flow->addWidget(item);
            items.append(item);
        }
        // Asked before the host has its size: the height must follow from the given width alone.
        EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.width;
        host.resize(c.width, c.height);
        host.show();
        // Lets the pending layout run, so that the geometry read below is final.
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(items[i]->geometry(), c.expected[i]) << "width " << c.width << " item " << i;
    }
}

// Each row plays its clicks on fresh chips and compares the value left behind and the signals sent
// on the way. The signals differ in what they report: triggered counts every click an enabled chip
// takes, while valueChanged and valuesChanged come only when the choice really changes. Clicking
// card twice in Single mode thus gives two triggered and one valueChanged.
TEST_F(Controls, ChoiceChips)
{
    const QList<ChipOption> options { { QStringLiteral("cash"), QStringLiteral("نقداً") },
                                      { QStringLiteral("card"), QStringLiteral("بطاقة") },
                                      { QStringLiteral("transfer"), QStringLiteral("حوالة") } };
    const struct
    {
        const char *name;
        ChoiceChips::Mode mode;
        QList<Input> inputs;
        // Compared in Single mode only.
        QString value;
        // Compared in Multiple mode only. The order is that of the options, not of the clicks:
        // card and then cash reads back as cash, card.
        QStringList values;
        // What valueChanged carried, in order. Compared in all modes, so an empty list states that
        // the signal must stay silent, as it must in Multiple and Action.
        QList<QString> valueSignals;
        // One whole list for each change, not just the chip that was added or removed.
        QList<QStringList> valuesSignals;
        int triggered;
    } cases[] = {
        { "single picks",
          ChoiceChips::Mode::Single,
          { clickOn(QStringLiteral("card")) },
          QStringLiteral("card"),
          { QStringLiteral("card") },
          { QStringLiteral("card") },
          {},
          1 },
        { "single second click keeps",
          ChoiceChips::Mode::Single,
          { clickOn(QStringLiteral("card")), clickOn(QStringLiteral("card")) },
          QStringLiteral("card"),
          { QStringLiteral("card") },
          { QStringLiteral("card") },
          {},
          2 },
        { "single moves",
          ChoiceChips::Mode::Single,
          { clickOn(QStringLiteral("card")), clickOn(QStringLiteral("cash")) },
          QStringLiteral("cash"),
          { QStringLiteral("cash") },
          { QStringLiteral("card"), QStringLiteral("cash") },
          {},
          2 },
        { "single disabled chip refuses",
          ChoiceChips::Mode::Single,
          { clickOn(QStringLiteral("transfer")) },
          QStringLiteral(""),
          {},
          {},
          {},
          0 },
        { "multiple adds in option order",
          ChoiceChips::Mode::Multiple,
          { clickOn(QStringLiteral("card")), clickOn(QStringLiteral("cash")) },
          QStringLiteral("cash"),
          { QStringLiteral("cash"), QStringLiteral("card") },
          {},
          { { QStringLiteral("card") }, { QStringLiteral("cash"), QStringLiteral("card") } },
          2 },
        { "multiple second click clears",
          ChoiceChips::Mode::Multiple,
          { clickOn(QStringLiteral("card")), clickOn(QStringLiteral("card")) },
          QStringLiteral(""),
          {},
          {},
          { { QStringLiteral("card") }, {} },
          2 },
        { "action only reports",
          ChoiceChips::Mode::Action,
          { clickOn(QStringLiteral("cash")), clickOn(QStringLiteral("cash")) },
          QStringLiteral(""),
          {},
          {},
          {},
          2 },
    };
    for (const auto &c : cases) {
        ChoiceChips chips(options, c.mode);
        // Disabled in every row, though a single row clicks it: that click must change nothing and
        // not even count as triggered.
        chips.setOptionEnabled(QStringLiteral("transfer"), false);
        chips.show();
        // The spies start after the chips are set up, so they hear the inputs and nothing else.
        QSignalSpy value(&chips, &ChoiceChips::valueChanged);
        QSignalSpy values(&chips, &ChoiceChips::valuesChanged);
        QSignalSpy triggered(&chips, &ChoiceChips::triggered);
        for (const Input &input : c.inputs)
            QTest::mouseClick(chips.chip(input.target), Qt::LeftButton);
        if (c.mode == ChoiceChips::Mode::Single) {
            EXPECT_EQ(chips.value(), c.value) << c.name;
        }
        if (c.mode == ChoiceChips::Mode::Multiple) {
            EXPECT_EQ(chips.values(), c.values) << c.name;
        }
        // In Action mode a chip works as a plain button: two clicks leave it unchecked and no
        // value is kept.
        if (c.mode == ChoiceChips::Mode::Action) {
            EXPECT_FALSE(chips.chip(QStringLiteral("cash"))->isChecked()) << c.name;
            EXPECT_TRUE(chips.values().isEmpty()) << c.name;
        }
        // The sizes must agree before the loop, which uses one index for both lists; an extra
        // signal would otherwise read past the end of the expected ones.
        ASSERT_EQ(value.size(), c.valueSignals.size()) << c.name;
        for (qsizetype i = 0; i < value.size(); ++i)
            EXPECT_EQ(value[i][0].toString(), c.valueSignals[i]) << c.name;
        ASSERT_EQ(values.size(), c.valuesSignals.size()) << c.name;
        for (qsizetype i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i][0].toStringList(), c.valuesSignals[i]) << c.name;
        EXPECT_EQ(triggered.size(), c.triggered) << c.name;
    }
}

// Only the user's input is announced. Code that fills in a stored value can call setValue without
// hearing its own write come back as a change.
TEST_F(Controls, ChoiceChipsSetByTheProgramSendNothing)
{
    ChoiceChips single(
        { { QStringLiteral("a"), QStringLiteral("أ") }, { QStringLiteral("b"), QStringLiteral("ب") } });
    QSignalSpy changed(&single, &ChoiceChips::valueChanged);
    single.setValue(QStringLiteral("b"));
    EXPECT_EQ(single.value(), QStringLiteral("b"));
    // A null string clears the choice, and this too is silent.
    single.setValue(QString());
    EXPECT_EQ(single.value(), QString());
    EXPECT_EQ(changed.size(), 0);
    // Space on a focused chip chooses it, as a click does.
    single.show();
    single.chip(QStringLiteral("a"))->setFocus();
    QTest::keyClick(single.chip(QStringLiteral("a")), Qt::Key_Space);
    EXPECT_EQ(single.value(), QStringLiteral("a"));
    // The one signal is the key's; the two setValue calls above added none.
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(Controls, ChipsLookFromTheTheme)
{
    ChoiceChips chips({ { QStringLiteral("a"), QStringLiteral("معاينة") } });
    chips.show();
    // The theme's height and font are read only after the chips have been shown and laid out.
    QCoreApplication::processEvents();
    const QPushButton *chip = chips.chip(QStringLiteral("a"));
    EXPECT_EQ(chip->height(), 32);
    EXPECT_EQ(chip->font().weight(), QFont::Medium);
    // QFontInfo tells the font really in use, which may miss the requested size slightly, so one
    // pixel of difference is allowed.
    EXPECT_NEAR(QFontInfo(chip->font()).pixelSize(), 13, 1);
}

// A chip whose label is longer than the row cuts it inside its padding, with an ellipsis, and
// tells the whole label as its tooltip; given room again, it shows it whole.
TEST_F(Controls, ALongChipLabelIsCutInsideThePadding)
{
    const QString label
        = QStringLiteral("زراعة سن مع ترميم العظم وتطعيم اللثة وتاج خزفي مؤقت · 1,500,000 ل.س");
    QWidget window;
    // Two chips share the long label to tell the tooltips apart: "long" has none of its own and
    // must borrow the label while it is cut, whereas "own" must keep the one it was given. "short"
    // fits and needs neither.
    auto *chips = new ChoiceChips({ { QStringLiteral("long"), label, QStringLiteral("plus") },
                                    { QStringLiteral("own"), label, {}, QStringLiteral("تلميح") },
                                    { QStringLiteral("short"), QStringLiteral("كشف") } },
                                  ChoiceChips::Mode::Action, &window);
    // The window has no layout, so the chips get their geometry by hand, here and again when the
    // window grows.
    chips->setGeometry(0, 0, 260, 200);
    window.resize(260, 200);
    window.show();
    QCoreApplication::processEvents();
    for (const QString &key : { QStringLiteral("long"), QStringLiteral("own") }) {
        SCOPED_TRACE(key.toStdString());
        auto *chip = qobject_cast<ChipButton *>(chips->chip(key));
        ASSERT_TRUE(chip);
        // text() keeps the whole label; only shownText(), the part that is drawn, is cut.
        EXPECT_EQ(chip->text(), label);
        EXPECT_LE(chip->width(), 260);
        EXPECT_TRUE(chip->shownText().endsWith(QStringLiteral("…")));
        EXPECT_EQ(chip->toolTip(), key == QStringLiteral("own") ? QStringLiteral("تلميح") : label);
        // Nothing of the text is drawn in the padding on either side.
        const QImage image = chip->grab().toImage();
        // The image is in device pixels and the points below are in logical ones, so each is
        // multiplied by this ratio. At a ratio of 2 the point 10, 4 is read at 20, 8.
        const qreal ratio = image.devicePixelRatio();
        // Nine columns on each side, mirrored: 2 to 10 from the left, and width - 11 to width - 3,
        // which lie as far from the right edge. The outermost two columns and four rows are left
        // out.
        for (int x : { 2, 3, 4, 5, 6, 7, 8, 9, 10, chip->width() - 11, chip->width() - 10, chip->width() - 9,
                       chip->width() - 8, chip->width() - 7, chip->width() - 6, chip->width() - 5,
                       chip->width() - 4, chip->width() - 3 }) {
            for (int y = 4; y < chip->height() - 4; ++y)
                ASSERT_GT(image.pixelColor(QPoint(x, y) * ratio).lightness(), 200) << x << "," << y;
        }
    }
    auto *shortChip = qobject_cast<ChipButton *>(chips->chip(QStringLiteral("short")));
    ASSERT_TRUE(shortChip);
    EXPECT_EQ(shortChip->shownText(), QStringLiteral("كشف"));
    // The label is not cut, so there is nothing more for a tooltip to tell.
    EXPECT_TRUE(shortChip->toolTip().isEmpty());

    // With room for it the label shows whole and the tooltip goes.
    window.resize(900, 200);
    chips->setGeometry(0, 0, 900, 200);
    QCoreApplication::processEvents();
    auto *chip = qobject_cast<ChipButton *>(chips->chip(QStringLiteral("long")));
    EXPECT_EQ(chip->shownText(), label);
    // The borrowed tooltip must go once the label is whole, or it would repeat what can already be
    // read.
    EXPECT_TRUE(chip->toolTip().isEmpty());
}

// Each row starts from an initial value, plays clicks or keys and compares the value, the changes
// and the activations. Choosing the current segment again separates the two signals: when
// clearable, f and f again gives the changes f and empty; otherwise it gives f alone, and both
// cases count two activations.
TEST_F(Controls, Segmented)
{
    const QList<SegmentOption> options { { QStringLiteral("m"), QStringLiteral("ذكر") },
                                         { QStringLiteral("f"), QStringLiteral("أنثى") } };
    const struct
    {
        const char *name;
        // Whether choosing the current segment again empties the value or leaves it.
        bool clearable;
        QString initial;
        QList<Input> inputs;
        QString value;
        // The values valueChanged carried, in order; an empty string in the list is a clearing.
        QList<QString> changes;
        // Counts the inputs that chose a segment, even one chosen already. An arrow with nowhere
        // to go chooses none, hence 0 for Right at the first segment, while Space on the current
        // one counts 1 with or without a change.
        int activated;
    } cases[] = {
        { "click chooses",
          true,
          QStringLiteral(""),
          { clickOn(QStringLiteral("m")) },
          QStringLiteral("m"),
          { QStringLiteral("m") },
          1 },
        { "second click clears",
          true,
          QStringLiteral(""),
          { clickOn(QStringLiteral("f")), clickOn(QStringLiteral("f")) },
          QStringLiteral(""),
          { QStringLiteral("f"), QStringLiteral("") },
          2 },
        { "other segment moves",
          true,
          QStringLiteral("m"),
          { clickOn(QStringLiteral("f")) },
          QStringLiteral("f"),
          { QStringLiteral("f") },
          1 },
        { "second click keeps",
          false,
          QStringLiteral(""),
          { clickOn(QStringLiteral("f")), clickOn(QStringLiteral("f")) },
          QStringLiteral("f"),
          { QStringLiteral("f") },
          2 },
        // Right to left: Left goes on to the next segment, Right back.
        { "left chooses the next",
          false,
          QStringLiteral("m"),
          { press(Qt::Key_Left) },
          QStringLiteral("f"),
          { QStringLiteral("f") },
          1 },
        { "right at the first stays",
          false,
          QStringLiteral("m"),
          { press(Qt::Key_Right) },
          QStringLiteral("m"),
          {},
          0 },
        { "space clears when clearable",
          true,
          QStringLiteral("m"),
          { press(Qt::Key_Space) },
          QStringLiteral(""),
          { QStringLiteral("") },
          1 },
        { "space keeps otherwise",
          false,
          QStringLiteral("m"),
          { press(Qt::Key_Space) },
          QStringLiteral("m"),
          {},
          1 },
    };
    for (const auto &c : cases) {
        Segmented segmented(options, c.clearable);
        // Set before the spies exist, so the initial value never appears among the changes.
        segmented.setValue(c.initial);
        segmented.show();
        segmented.setFocus();
        QSignalSpy changed(&segmented, &Segmented::valueChanged);
        QSignalSpy activated(&segmented, &Segmented::activated);
        for (const Input &input : c.inputs) {
            // Segments are parts drawn by one widget, not widgets of their own: a key goes to the
            // control itself, and a click goes to it at the centre of the segment's rectangle.
            if (input.target.isEmpty())
                QTest::keyClick(&segmented, input.key);
            else
                QTest::mouseClick(&segmented, Qt::LeftButton, {},
                                  segmented.segmentRect(input.target).center());
        }
        EXPECT_EQ(segmented.value(), c.value) << c.name;
        // Stops here on a wrong count, since the loop indexes both lists together.
        ASSERT_EQ(changed.size(), c.changes.size()) << c.name;
        for (qsizetype i = 0; i < changed.size(); ++i)
            EXPECT_EQ(changed[i][0].toString(), c.changes[i]) << c.name;
        EXPECT_EQ(activated.size(), c.activated) << c.name;
    }
}

// The first option takes the start side, which is the right in this layout, so its left edge has
// the larger x.
TEST_F(Controls, SegmentedRunsFromTheStartSide)
{
    Segmented segmented({ { QStringLiteral("grid"), QStringLiteral("جدول") },
                          { QStringLiteral("list"), QStringLiteral("قائمة") } });
    segmented.show();
    EXPECT_EQ(segmented.height(), 40);
    EXPECT_GT(segmented.segmentRect(QStringLiteral("grid")).left(),
              segmented.segmentRect(QStringLiteral("list")).left());
}

// A click anywhere on the row and the Space key both flip the switch, and each sends one clicked.
// Two clicks come back to the initial state but still count as two.
TEST_F(Controls, ToggleSwitch)
{
    const struct
    {
        const char *name;
        bool initial;
        QList<Qt::Key> keys; // Qt::Key_unknown stands for a click
        bool checked;
        int clicks;
    } cases[] = {
        { "click turns on", false, { Qt::Key_unknown }, true, 1 },
        { "click turns off", true, { Qt::Key_unknown }, false, 1 },
        { "two clicks", false, { Qt::Key_unknown, Qt::Key_unknown }, false, 2 },
        { "space flips", false, { Qt::Key_Space }, true, 1 },
        { "other keys do nothing", false, { Qt::Key_A }, false, 0 },
    };
    for (const auto &c : cases) {
        ToggleSwitch toggle(QStringLiteral("فعّالة"));
        toggle.setChecked(c.initial);
        // Far wider than the track, so that the label and the track lie in different halves and
        // the click below cannot land on both.
        toggle.resize(200, 40);
        toggle.show();
        toggle.setFocus();
        QSignalSpy clicked(&toggle, &ToggleSwitch::clicked);
        for (const Qt::Key key : c.keys) {
            // The click is at x = 200 - 20 = 180, on the right where the label starts; the check
            // after the loop puts the track's left edge below 100.
            if (key == Qt::Key_unknown)
                // On the label, not the track: the whole row flips the switch.
                QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(toggle.width() - 20, 20));
            else
                QTest::keyClick(&toggle, key);
        }
        EXPECT_EQ(toggle.isChecked(), c.checked) << c.name;
        EXPECT_EQ(clicked.size(), c.clicks) << c.name;
        // The track sits at the end side: the left in a right-to-left row.
        EXPECT_LT(toggle.trackRect().left(), toggle.width() / 2) << c.name;
    }
}

// The body's visibility must follow the expanded state, and toggled must carry the new state each
// time: two clicks give true and then false. Return opens the section as Space does, unlike the
// switch's table, which lists Space alone.
TEST_F(Controls, Collapsible)
{
    const struct
    {
        const char *name;
        QList<Qt::Key> inputs; // Qt::Key_unknown stands for a click on the header
        bool expanded;
        QList<bool> toggles;
    } cases[] = {
        { "closed at first", {}, false, {} },
        { "click opens", { Qt::Key_unknown }, true, { true } },
        { "second click closes", { Qt::Key_unknown, Qt::Key_unknown }, false, { true, false } },
        { "space opens", { Qt::Key_Space }, true, { true } },
        { "enter opens", { Qt::Key_Return }, true, { true } },
        { "other keys do nothing", { Qt::Key_A }, false, {} },
    };
    for (const auto &c : cases) {
        auto *body = new QWidget;
        body->setMinimumHeight(60);
        Collapsible section(QStringLiteral("سجل الأسنان (3)"), body);
        section.resize(300, 200);
        // Needed for the visibility check: isVisible() is false for any child of a window that is
        // not shown, so an open section would look closed.
        section.show();
        // The header takes the input, not the section, so the focus, clicks and keys all go to it.
        section.header()->setFocus();
        QSignalSpy toggled(&section, &Collapsible::toggled);
        for (const Qt::Key key : c.inputs) {
            if (key == Qt::Key_unknown)
                QTest::mouseClick(section.header(), Qt::LeftButton);
            else
                QTest::keyClick(section.header(), key);
        }
        EXPECT_EQ(section.isExpanded(), c.expanded) << c.name;
        // Tells that the state is more than a flag: the body really appears and disappears with
        // it.
        EXPECT_EQ(body->isVisible(), c.expanded) << c.name;
        ASSERT_EQ(toggled.size(), c.toggles.size()) << c.name;
        for (qsizetype i = 0; i < toggled.size(); ++i)
            EXPECT_EQ(toggled[i][0].toBool(), c.toggles[i]) << c.name;
    }
}

// The same row is tried both ways, since a click on a row that is not clickable must send nothing,
// while its layout stays the same in either case.
TEST_F(Controls, ListRow)
{
    for (const bool clickable : { false, true }) {
        // Made anew on each turn, as each row is given a trailing widget of its own.
        auto *trailing = new QPushButton(QStringLiteral("طباعة"));
        ListRow row(QStringLiteral("receipt"), QStringLiteral("تقرير طبي #12"), QStringLiteral("2026/12/17"),
                    trailing);
        row.setClickable(clickable);
        row.resize(400, 56);
        row.show();
        // The click and the position checks read the geometry of the row's parts, which is settled
        // only after the layout has run.
        QCoreApplication::processEvents();
        QSignalSpy clicked(&row, &ListRow::clicked);
        // Sent to the row itself at the point where its title lies, so this checks how the row
        // answers a click and not how the title passes one on.
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.titleText()->geometry().center());
        EXPECT_EQ(clicked.size(), clickable ? 1 : 0);
        // Title at the start (right), trailing widget at the end (left).
        EXPECT_LT(trailing->geometry().right(), row.titleText()->geometry().left());
        EXPECT_TRUE(row.subtitleText()->isVisible());
    }
    // Without a subtitle its text stays hidden even though the row is shown.
    ListRow plain(QString(), QStringLiteral("لقاح الكبد ب"));
    plain.show();
    EXPECT_FALSE(plain.subtitleText()->isVisible());
}

// Every kind of button must come out 40 high in a shown row, and a height set by the caller must
// win over that default.
TEST_F(Controls, ButtonsAreAtLeast40High)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    const struct
    {
        const char *name;
        QPushButton *button;
        int height;
    } cases[] = {
        { "filled", Buttons::filled(QStringLiteral("حفظ")), 40 },
        { "danger", Buttons::filled(QStringLiteral("حذف"), nullptr, true), 40 },
        { "outlined", Buttons::outlined(QStringLiteral("اليوم")), 40 },
        { "text", Buttons::text(QStringLiteral("إلغاء")), 40 },
        { "a set height holds after the theme polished the button", Buttons::filled(QStringLiteral("دخول")),
          48 },
    };
    // Index 4 is the last entry of the table, the one that expects 48; a new entry has to go after
    // it or this index must move. The height is set before the row is shown, so the theme polishes
    // the button afterwards, and a theme that overrode it would give 40 here.
    Buttons::setHeight(cases[4].button, 48);
    // The layout makes the buttons children of row, which deletes them at the end of the test.
    for (const auto &c : cases)
        layout->addWidget(c.button);
    row.show();
    QCoreApplication::processEvents();
    for (const auto &c : cases) {
        EXPECT_EQ(c.button->height(), c.height) << c.name;
        // A short label must not make a button narrower than it is high by default: the width too
        // is at least 40.
        EXPECT_GE(c.button->width(), 40) << c.name;
    }
}
