/*
 * Checks the display parts of the kit one by one: the colour and fit of a card's value, how a text
 * is cut, measured and given its direction, which font families the styles name, and when a page
 * may be left. The last two tests cover what the search box and the dropdown report to their
 * callbacks. Most tests build a widget, change one thing and compare the answer before and after,
 * so the order of the steps within a test matters.
 */
#include "desk_page.h"
#include "dropdown.h"
#include "kit_support.h"
#include "page_stack.h"
#include "search_box.h"
#include "stat_card.h"
#include "text.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>
#include <QTest>

using DisplayKit = KitTest;

// The accent is the special case: a card in that colour keeps its value in the normal text colour,
// while a card in another colour passes it on to the value.
TEST_F(DisplayKit, StatCardValueColour)
{
    const struct
    {
        QColor card;
        QColor value;
    } cases[] = { { Theme::accent, Theme::text }, { QColor(0x0f, 0x7b, 0x6c), QColor(0x0f, 0x7b, 0x6c) } };
    for (const auto &c : cases) {
        StatCard card(QStringLiteral("مواعيد اليوم"), QStringLiteral("18"), QStringLiteral("calendar"),
                      c.card);
        EXPECT_EQ(card.valueText()->style().color, c.value);
    }
}

TEST_F(DisplayKit, TextIsCutWithAnEllipsisAndReadsInItsOwnDirection)
{
    Text text(QStringLiteral("عيادة الدكتور أحمد محمود الخطيب لطب الأسنان والتقويم"), ts(14));
    // Far too narrow for the sentence, so the cut has to happen; widening to 400 further down
    // shows that the short name then comes back whole.
    text.resize(80, 20);
    EXPECT_TRUE(text.shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(text.textDirection(), Qt::RightToLeft);
    // The direction comes from the text itself, so replacing Arabic with Latin must turn it round
    // without anyone setting it.
    text.setText(QStringLiteral("Sarah Haddad"));
    EXPECT_EQ(text.textDirection(), Qt::LeftToRight);
    text.resize(400, 20);
    EXPECT_EQ(text.shownText(), QStringLiteral("Sarah Haddad"));

    StatCard card(QStringLiteral("دخل اليوم"), QStringLiteral("1,250,000,000 ل.س"),
                  QStringLiteral("payments"), Theme::accent);
    // The fitted size depends on the width the layout gives the value, so it is read only after
    // the card has been shown and settled.
    card.resize(140, 100);
    card.show();
    settle();
    // A value too wide for its tile is shrunk to fit on one line, never cut.
    EXPECT_LT(card.valueText()->shownPointSize(), card.valueText()->style().font.pointSizeF());
    EXPECT_EQ(card.valueText()->shownText(), QStringLiteral("1,250,000,000 ل.س"));
}

// A text's measures are kept between layouts; every change that can move them is seen.
TEST_F(DisplayKit, TextMeasuresFollowItsTextStyleModeAndDirection)
{
    const QString word = QStringLiteral("موعد");
    const QString sentence = QStringLiteral("يعمل بدون إنترنت، ويرسل التغييرات حين يعود الاتصال إلى الخادم");
    Text text(word, ts(14));
    text.setMode(Text::Mode::Wrap);
    // These two answers are taken before anything changes; a measure kept too long would show up
    // as the same number after the new text or style.
    const int oneLine = text.heightForWidth(120);
    const QSize wordHint = text.sizeHint();
    EXPECT_EQ(text.heightForWidth(120), oneLine); // asked again: the same answer

    text.setText(sentence);
    EXPECT_GT(text.heightForWidth(120), oneLine); // more lines at the same width
    EXPECT_GT(text.sizeHint().width(), wordHint.width());
    // A wider box needs fewer lines, so a height kept for 120 must not be given out for 400.
    EXPECT_LT(text.heightForWidth(400), text.heightForWidth(120));

    const int small = text.heightForWidth(120);
    text.setStyle(ts(22));
    EXPECT_GT(text.heightForWidth(120), small);

    // One line when cut with an ellipsis, whatever the length.
    const int wrapped = text.sizeHint().height();
    text.setMode(Text::Mode::Elide);
    // The wrapped hint was taller than one line, so a drop here proves that the mode change threw
    // the old measure away.
    EXPECT_LT(text.sizeHint().height(), wrapped);
    // Even when it may be cut, the text asks for the width of the whole sentence; the cut is for
    // when it gets less.
    EXPECT_GT(text.sizeHint().width(), 400);

    // The direction set by hand is the one the wrapped text is measured in.
    text.setMode(Text::Mode::Wrap);
    text.setText(QStringLiteral("Sarah Haddad, Rami Khoury, Lina Saleh, Omar Nasser, Huda Karim"));
    const int latin = text.heightForWidth(150);
    // Left to itself this Latin text reads left to right. Forcing the other direction moves the
    // lines to the other side but must not change how many there are.
    text.setTextDirection(Qt::RightToLeft);
    EXPECT_EQ(text.textDirection(), Qt::RightToLeft);
    EXPECT_EQ(text.heightForWidth(150), latin);
    // 2000 is wide enough for one line, so this says that the text really wraps at 150 and the
    // comparison above is not between two single lines.
    EXPECT_GE(text.heightForWidth(150), 2 * text.heightForWidth(2000));
}

// The text styles name only the families this computer has, in the theme's order: the text
// comes out in the same typeface as with the whole list.
TEST_F(DisplayKit, TextStylesNameTheInstalledFamiliesInTheThemesOrder)
{
    // The expected lists are worked out from the fonts of the computer the test runs on, so it
    // passes with or without the optional families.
    const QStringList known = QFontDatabase::families();
    const auto installed = [&known](const QStringList &families) {
        QStringList present;
        for (const QString &family : families)
            if (known.contains(family))
                present << family;
        return present;
    };
    const QStringList body = installed({ Theme::bodyFamily, Theme::plexFamily, Theme::notoFamily });
    const QStringList headline
        = installed({ Theme::displayFamily, Theme::bodyFamily, Theme::plexFamily, Theme::notoFamily });
    // Stops the test here if the list could be empty, because first() below needs at least one
    // family. The headline list holds the same families and more, so it is covered too.
    ASSERT_TRUE(body.contains(Theme::plexFamily)); // bundled with the program
    EXPECT_EQ(ts(14).font.families(), body);
    EXPECT_EQ(ts(13, { .w = 600 }).font.families(), body);
    EXPECT_EQ(bodyFont(12).families(), body);
    EXPECT_EQ(display(34).font.families(), headline);
    // QFontInfo tells which typeface was really picked, not the one asked for, so this fails if
    // the first name does not lead to its own font.
    EXPECT_EQ(QFontInfo(ts(14).font).family(), body.first());
    EXPECT_EQ(QFontInfo(display(34).font).family(), headline.first());

    // The whole list resolves to the same typeface.
    QFont whole = ts(14).font;
    whole.setFamilies({ Theme::bodyFamily, Theme::plexFamily, Theme::notoFamily });
    EXPECT_EQ(QFontInfo(whole).family(), QFontInfo(ts(14).font).family());
}

TEST_F(DisplayKit, BackAndEscOnlyWithTheBackFlagAndAPageBelow)
{
    // The page has the back flag but nothing below it, so the flag alone must not be enough to
    // leave.
    PageStack stack(new DeskPage(QStringLiteral("المرضى"), nullptr, { .back = true }));
    stack.resize(900, 600);
    stack.show();
    // The stack was made with a DeskPage and nothing has been pushed yet, so the cast holds.
    auto *first = static_cast<DeskPage *>(stack.top());
    EXPECT_FALSE(first->goBack()); // the first page of a stack stays
    EXPECT_EQ(stack.depth(), 1);

    // The opposite case: there is a page below but no back flag.
    QPointer<DeskPage> plain = new DeskPage(QStringLiteral("بلا رجوع"), nullptr);
    stack.push(plain);
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_EQ(stack.depth(), 2); // no back flag: Esc does nothing
    EXPECT_FALSE(plain->goBack());

    // Both conditions are met now: the depth goes from 2 to 3 with the push and back to 2 with
    // Esc.
    QPointer<DeskPage> file = new DeskPage(QStringLiteral("ملف المريض"), nullptr, { .back = true });
    stack.push(file);
    QCoreApplication::processEvents();
    QTest::keyClick(file, Qt::Key_Escape);
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_EQ(stack.top(), plain.data());
    // The popped page is deleted a little later, not inside the key press, so the pointer is
    // checked after the events have run. QPointer turns null when its object dies.
    settle();
    EXPECT_FALSE(file);
}

TEST_F(DisplayKit, SearchBoxReportsEveryChangeUntrimmed)
{
    QStringList seen;
    SearchBox box(QStringLiteral("بحث"), 420, [&](const QString &text) { seen << text; });
    box.show();
    EXPECT_EQ(box.width(), 420);
    QTest::keyClicks(&box, QStringLiteral("ab "));
    // Three keys give three reports, and the last keeps its trailing space: trimming is left to
    // whoever receives the text.
    EXPECT_EQ(seen, (QStringList { QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("ab ") }));
}

TEST_F(DisplayKit, DropdownShowsOnlyKnownValues)
{
    QVariant picked;
    const Dropdown::Options kinds { { QStringLiteral("consultation"), QStringLiteral("معاينة") },
                                    { QStringLiteral("followup"), QStringLiteral("مراجعة") },
                                    { QStringLiteral("procedure"), QStringLiteral("إجراء") } };
    Dropdown known(QStringLiteral("النوع"), QStringLiteral("followup"), kinds,
                   [&](const QVariant &v) { picked = v; });
    EXPECT_EQ(known.comboBox()->currentText(), QStringLiteral("مراجعة"));
    // A value that is not among the options selects nothing; it must not fall back to the first
    // option, which would show a choice nobody made.
    Dropdown unknown(QStringLiteral("النوع"), QStringLiteral("vaccine"), kinds);
    EXPECT_EQ(unknown.comboBox()->currentIndex(), -1);
    EXPECT_FALSE(unknown.value().isValid());
    // QComboBox sends this signal only when a user picks an entry, so the test sends it by hand.
    // Index 2 is the third option, while the box was started on the second, so the callback must
    // go by the index in the signal.
    Q_EMIT known.comboBox()->activated(2);
    EXPECT_EQ(picked, QVariant(QStringLiteral("procedure")));
}
