// The keyboard's focus ring: Tab shows it on every kind of control, a click never does.
#include "buttons.h"
#include "choice_chips.h"
#include "kit_support.h"
#include "segmented.h"
#include "toggle_switch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

// Whether the image shows the ring along the top of where it is drawn: the focus colour at the
// edge with the white line under it.
bool ringAt(const QImage &image, const QRect &ring)
{
    const int x = ring.center().x();
    return near(image.pixelColor(x, ring.top() + 1), Theme::focusRing)
        && near(image.pixelColor(x, ring.top() + 2), Theme::surface);
}

// A window of the kit's controls after a field, shown and active.
struct ControlsWindow
{
    QWidget window;
    QLineEdit *start = new QLineEdit(&window);
    QPushButton *filled = Buttons::filled(QStringLiteral("حفظ"), &window);
    QPushButton *outlined = Buttons::outlined(QStringLiteral("اليوم"), &window);
    QToolButton *icon = Buttons::icon(QStringLiteral("close"), QStringLiteral("إغلاق"), &window);
    ChoiceChips *chips = new ChoiceChips({ { QStringLiteral("cash"), QStringLiteral("نقداً") } },
                                         ChoiceChips::Mode::Single, &window);
    Segmented *segmented = new Segmented(
        { { QStringLiteral("m"), QStringLiteral("ذكر") }, { QStringLiteral("f"), QStringLiteral("أنثى") } },
        true, &window);
    ToggleSwitch *toggle = new ToggleSwitch(QStringLiteral("تذكير بالموعد"), &window);

    ControlsWindow()
    {
        auto *column = new QVBoxLayout(&window);
        for (QWidget *w :
             std::initializer_list<QWidget *> { start, filled, outlined, icon, chips, segmented, toggle })
            column->addWidget(w, 0, Qt::AlignLeading);
        window.resize(400, 420);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

struct Control
{
    const char *name;
    QWidget *widget;
    QRect ring; // where the ring runs, in the widget's coordinates
};

QList<Control> controlsOf(const ControlsWindow &w)
{
    QPushButton *chip = w.chips->chip(QStringLiteral("cash"));
    return {
        { "filled button", w.filled, w.filled->rect() },
        { "outlined button", w.outlined, w.outlined->rect() },
        { "icon button", w.icon, w.icon->rect() },
        { "chip", chip, chip->rect() },
        // The segment that has the focus mark: the first one, none being chosen.
        { "segmented", w.segmented, w.segmented->segmentRect(QStringLiteral("m")).adjusted(3, 3, -3, -3) },
        { "switch", w.toggle, w.toggle->trackRect().adjusted(-4, -4, 4, 4) },
    };
}

} // namespace

using FocusRingTest = KitTest;

TEST_F(FocusRingTest, TabShowsTheRingOnEveryControl)
{
    ControlsWindow w;
    const QList<Control> controls = controlsOf(w);
    QList<QImage> before;
    for (const Control &c : controls)
        before << c.widget->grab().toImage();
    w.start->setFocus();
    for (qsizetype k = 0; k < controls.size(); ++k) {
        const Control &c = controls.at(k);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), c.widget) << c.name;
        const QImage focused = c.widget->grab().toImage();
        EXPECT_NE(focused, before.at(k)) << c.name;
        EXPECT_TRUE(ringAt(focused, c.ring)) << c.name;
        EXPECT_FALSE(ringAt(before.at(k), c.ring)) << c.name;
    }
    // Shift+Tab brings it back to the control before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    const Control &previous = controls.at(controls.size() - 2);
    ASSERT_EQ(QApplication::focusWidget(), previous.widget);
    EXPECT_TRUE(ringAt(previous.widget->grab().toImage(), previous.ring));
}

TEST_F(FocusRingTest, AClickShowsNoRingAndPutsAShownOneAway)
{
    ControlsWindow w;
    for (const Control &c : controlsOf(w)) {
        // Typing in the field first: the way of working was the keyboard until the click.
        w.start->setFocus();
        QTest::keyClick(w.start, Qt::Key_A);
        QTest::mouseClick(c.widget, Qt::LeftButton, {}, c.ring.center());
        QTest::mouseMove(&w.window, QPoint(2, w.window.height() - 2));
        EXPECT_FALSE(ringAt(c.widget->grab().toImage(), c.ring)) << c.name;
        // Tab onto the control, then a click on it: the ring goes away, the focus stays.
        w.start->setFocus();
        for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != c.widget; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), c.widget) << c.name;
        ASSERT_TRUE(ringAt(c.widget->grab().toImage(), c.ring)) << c.name;
        QTest::mouseClick(c.widget, Qt::LeftButton, {}, c.ring.center());
        QTest::mouseMove(&w.window, QPoint(2, w.window.height() - 2));
        EXPECT_EQ(QApplication::focusWidget(), c.widget) << c.name;
        EXPECT_FALSE(ringAt(c.widget->grab().toImage(), c.ring)) << c.name;
    }
}
