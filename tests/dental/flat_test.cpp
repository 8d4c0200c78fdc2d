/*
 * Checks the dental chart at three levels: the pure geometry returned by flatLayout, the FlatChart
 * widget drawn and clicked on a real window, and the DentalHistory list built from the same kind
 * of rows. The helpers on top build item rows, look up cells and faces, and compute the colour a
 * translucent paint should leave on a ground. The drawing tests pass data in through setChart,
 * grab the widget as an image, and compare single pixels at places that the widget's own geometry
 * reports. Layout coordinates are unscaled, so they must go through transform() before they are
 * used on the image, whereas faceRect and numberRect are used as they come.
 */
#include "clinic/screens/dental/dental_colors.h"
#include "clinic/screens/dental/dental_flat.h"
#include "clinic/screens/dental/dental_history.h"
#include "collapsible.h"
#include "scoped_globals.h"

#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolTip>

namespace {

// Tooth numbers stand in screen order, left to right, and the quadrant changes halfway through
// each list. The tests rely on this: index 0 is the left end of a row, and the midline falls
// between 11 and 21, or between 41 and 31.
const QList<int> upper { 18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28 };
const QList<int> lower { 48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38 };
const QList<int> primaryUpper { 55, 54, 53, 52, 51, 61, 62, 63, 64, 65 };
const QList<int> primaryLower { 85, 84, 83, 82, 81, 71, 72, 73, 74, 75 };

// The id is only the three texts joined, such as "fillingdoneMO", so two items with equal code,
// status and surfaces share an id. A test that tells items apart by id must overwrite it. The
// tooth defaults to 16, so pass another number when the item is filed under another tooth.
Row item(const QString &code, const QString &status, const QString &surfaces = {}, int tooth = 16)
{
    return { { QStringLiteral("id"), code + status + surfaces },
             { QStringLiteral("tooth"), tooth },
             { QStringLiteral("code"), code },
             { QStringLiteral("status"), status },
             { QStringLiteral("surfaces"), surfaces } };
}

// The result refers into the given layout, which must outlive it.
const FlatCell &cellOf(const FlatLayout &layout, int tooth)
{
    for (const FlatCell &cell : layout.cells)
        if (cell.tooth == tooth)
            return cell;
    // ASSERT macros return nothing and so cannot be used in a function with a result. The failure
    // is recorded instead, and an empty cell that lives for the whole run lets the caller go on.
    static const FlatCell none;
    ADD_FAILURE() << "no cell " << tooth;
    return none;
}

// Unlike cellOf, an unknown letter gives an empty rectangle without recording a failure.
QRectF faceOf(const FlatCell &cell, const QString &letter)
{
    for (const FlatFace &face : cell.faces)
        if (face.letter == letter)
            return face.rect;
    return {};
}

// Blends top over an opaque ground; the ground's own alpha is not read. The opacity multiplies the
// alpha of top: grey with red 148 and alpha 89 has a = 89 / 255 = 0.349, and over white its red
// becomes 148 * 0.349 + 255 * 0.651, about 218.
QColor over(const QColor &top, const QColor &ground, qreal opacity)
{
    const qreal a = top.alphaF() * opacity;
    return QColor::fromRgbF(top.redF() * a + ground.redF() * (1 - a),
                            top.greenF() * a + ground.greenF() * (1 - a),
                            top.blueF() * a + ground.blueF() * (1 - a));
}

// Allows a difference of 4 in each channel, since painting and over() may round differently: 218
// matches 222 but not 223. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4
        && std::abs(a.blue() - b.blue()) <= 4;
}

// A flat chart of the permanent rows on a white window, as tall as it needs.
struct FlatWindow
{
    FlatWindow(int width = 900)
    {
        // The translucent greys and blues take their final colour from what lies beneath, and the
        // expected values are blended over white. The child chart inherits this palette, so the
        // ground does not depend on the desktop theme.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        flat = new FlatChart(&window);
        // The rows go in before resize() asks for a height, because the height has to fit them.
        flat->setChart({ upper, lower }, {}, {}, {}, {}, {});
        resize(width);
        window.show();
    }
    // No layout manager places the chart, so window and chart are sized together by hand. Pending
    // events are then processed so that the new geometry is in effect before a test reads or
    // clicks it.
    void resize(int width)
    {
        window.resize(width, flat->heightForWidth(width));
        flat->setGeometry(0, 0, width, flat->heightForWidth(width));
        QCoreApplication::processEvents();
    }
    QColor pixel(const QPointF &at)
    {
        const QImage image = flat->grab().toImage();
        return image.pixelColor(at.toPoint());
    }
    QWidget window;
    // Created with window as its parent, which deletes it.
    FlatChart *flat;
};

} // namespace

TEST(FlatLayoutTest, PermanentRowsRunLeftToRightAroundTheMidline)
{
    const FlatLayout layout = flatLayout({ upper, lower });
    // Stops the test here if cells are lacking, as the indexed reads below would run out of range.
    ASSERT_EQ(layout.cells.size(), 32);
    // Cells are stored row after row, so indexes 0 to 15 are the upper row. Index 16 would be
    // tooth 48, which starts again at the left.
    for (int k = 1; k < 16; ++k) {
        EXPECT_LT(layout.cells.at(k - 1).cell.right(), layout.cells.at(k).cell.left()) << k;
        EXPECT_EQ(layout.cells.at(k).cell.top(), layout.cells.at(0).cell.top());
    }
    EXPECT_EQ(layout.cells.at(0).tooth, 18);
    EXPECT_EQ(layout.cells.at(15).tooth, 28);
    ASSERT_EQ(layout.midlines.size(), 2);
    const QRectF midline = layout.midlines.at(0);
    EXPECT_EQ(midline.width(), 1);
    EXPECT_EQ(midline.height(), 64);
    EXPECT_NEAR(midline.left() - cellOf(layout, 11).cell.right(), 1.5 + 5, 0.01);
    EXPECT_NEAR(cellOf(layout, 21).cell.left() - midline.right(), 5 + 1.5, 0.01);
    EXPECT_NEAR(cellOf(layout, 21).cell.width(), 46, 0.01);
    ASSERT_TRUE(layout.divider);
    EXPECT_EQ(layout.divider->width(), 820);
    EXPECT_GT(layout.divider->top(), cellOf(layout, 11).cell.bottom());
    EXPECT_LT(layout.divider->bottom(), cellOf(layout, 41).cell.top());
    EXPECT_EQ(layout.size.width(), 820);
}

// The same rule must hold for permanent teeth, primary teeth and both together. With four rows the
// divider goes between the second and third, so its neighbours are 51 and 81 and not the permanent
// teeth.
TEST(FlatLayoutTest, DividerStandsBetweenTheJaws)
{
    struct Case
    {
        QList<QList<int>> rows;
        int cells;
        int above; // the last tooth above the divider
        int below; // the first tooth under it
    };
    const QList<Case> cases {
        { { upper, lower }, 32, 11, 41 },
        { { primaryUpper, primaryLower }, 20, 51, 81 },
        { { upper, primaryUpper, primaryLower, lower }, 52, 51, 81 },
    };
    for (const Case &c : cases) {
        const FlatLayout layout = flatLayout(c.rows);
        EXPECT_EQ(layout.cells.size(), c.cells);
        EXPECT_EQ(layout.midlines.size(), c.rows.size());
        ASSERT_TRUE(layout.divider);
        EXPECT_GT(layout.divider->top(), cellOf(layout, c.above).cell.bottom()) << c.cells;
        EXPECT_LT(layout.divider->bottom(), cellOf(layout, c.below).cell.top()) << c.cells;
        // Each row is centred.
        const FlatCell &first = cellOf(layout, c.rows.last().first());
        const FlatCell &last = cellOf(layout, c.rows.last().last());
        // Measured on the last row of each case, for example from 48 to 38. The space left of its
        // first cell must equal the space right of its last one.
        EXPECT_NEAR(first.cell.left() - 1.5, layout.size.width() - last.cell.right() - 1.5, 0.01);
    }
}

// M always lies towards the midline, so it is on the right in 16 and on the left in 26. B lies
// away from the divider and L towards it, so the two swap top and bottom between the jaws, while O
// stays in the middle of the grid.
TEST(FlatLayoutTest, FacesFollowTheJawAndTheMidline)
{
    const FlatLayout layout = flatLayout({ upper, lower });
    const FlatCell &t16 = cellOf(layout, 16);
    EXPECT_LT(faceOf(t16, QStringLiteral("D")).center().x(), faceOf(t16, QStringLiteral("M")).center().x());
    EXPECT_LT(faceOf(t16, QStringLiteral("B")).center().y(), faceOf(t16, QStringLiteral("L")).center().y());
    const FlatCell &t26 = cellOf(layout, 26);
    EXPECT_LT(faceOf(t26, QStringLiteral("M")).center().x(), faceOf(t26, QStringLiteral("D")).center().x());
    const FlatCell &t36 = cellOf(layout, 36);
    EXPECT_LT(faceOf(t36, QStringLiteral("L")).center().y(), faceOf(t36, QStringLiteral("O")).center().y());
    EXPECT_GT(faceOf(t36, QStringLiteral("B")).center().y(), faceOf(t36, QStringLiteral("O")).center().y());
    EXPECT_EQ(faceOf(t36, QStringLiteral("O")).center(), t36.grid.center());
}

// The layout is 820 wide. At 2000 the scale stays 1 and the spare 1180 is split into 590 on each
// side; at 600 the scale is 600 / 820, about 0.73, and the height shrinks too.
TEST(FlatDrawingTest, ScaledDownToItsWidthAndNeverEnlarged)
{
    FlatWindow shown(2000);
    EXPECT_EQ(shown.flat->transform().m11(), 1);
    EXPECT_EQ(shown.flat->heightForWidth(2000), shown.flat->heightForWidth(820));
    // Centred.
    EXPECT_NEAR(shown.flat->transform().dx(), (2000 - 820) / 2.0, 0.5);
    shown.resize(600);
    EXPECT_NEAR(shown.flat->transform().m11(), 600 / 820.0, 1e-6);
    EXPECT_LT(shown.flat->heightForWidth(600), shown.flat->heightForWidth(820));
}

TEST(FlatDrawingTest, TapsHitThroughTheScale)
{
    // Narrower than 820, so a click lands on the right face only if the position is converted back
    // through the scale.
    FlatWindow shown(600);
    QList<int> taps;
    QList<QPair<int, QString>> faces;
    shown.flat->setChart(
        { upper, lower }, {}, {}, {}, [&](int tooth) { taps << tooth; },
        [&](int tooth, const QString &face) { faces << qMakePair(tooth, face); });
    const QList<QPair<int, QString>> wanted { { 26, QStringLiteral("M") },
                                              { 18, QStringLiteral("D") },
                                              { 38, QStringLiteral("L") },
                                              { 41, QStringLiteral("O") } };
    for (const auto &[tooth, face] : wanted)
        QTest::mouseClick(shown.flat, Qt::LeftButton, {},
                          shown.flat->faceRect(tooth, face).center().toPoint());
    // Comparing whole lists also checks the order and that each click reports exactly once.
    EXPECT_EQ(faces, wanted);
    QTest::mouseClick(shown.flat, Qt::LeftButton, {}, shown.flat->numberRect(11).center().toPoint());
    QTest::mouseClick(shown.flat, Qt::LeftButton, {}, shown.flat->numberRect(48).center().toPoint());
    // Only the two number clicks are here, so the four face clicks did not count as taps on the
    // tooth as well.
    EXPECT_EQ(taps, (QList<int> { 11, 48 }));
    // Without actions taps do nothing.
    shown.flat->setChart({ upper, lower }, {}, {}, {}, {}, {});
    QTest::mouseClick(shown.flat, Qt::LeftButton, {}, shown.flat->numberRect(11).center().toPoint());
    EXPECT_EQ(taps.size(), 2);
}

// Each case gives the items of tooth 16 and the colours that must result. A done crown covers
// faces the filling never touched, a filling without surfaces colours the whole tooth, a planned
// crown leaves the faces bare, and an implant takes the place of the faded missing tooth.
TEST(FlatDrawingTest, ColoursOfTheFoldedTooth)
{
    const QColor white(Qt::white);
    // The colour of a face with nothing on it, already blended, so it is opaque when the "missing"
    // case fades it again: red goes from about 218 to 218 * 0.35 + 255 * 0.65, about 242, well
    // outside the tolerance of near().
    const QColor bare = over(QColor(0x94, 0xa3, 0xb8, 89), white, 1);
    const QColor crown = dentalColor(QStringLiteral("crown"));
    const QColor filling = dentalColor(QStringLiteral("filling"));
    const QColor caries = dentalColor(QStringLiteral("caries"));
    const QColor implant = dentalColor(QStringLiteral("implant"));
    struct Case
    {
        const char *name;
        Rows items;
        QList<QPair<QString, QColor>> faces; // face letter -> expected colour at its centre
        QColor dot; // invalid when no dot
    };
    const QList<Case> cases {
        { "crown over a filling",
          { item(QStringLiteral("filling"), QStringLiteral("done"), QStringLiteral("MO")),
            item(QStringLiteral("crown"), QStringLiteral("done")) },
          { { QStringLiteral("M"), crown }, { QStringLiteral("O"), crown }, { QStringLiteral("B"), crown } },
          {} },
        { "filling on O",
          { item(QStringLiteral("filling"), QStringLiteral("done"), QStringLiteral("O")) },
          { { QStringLiteral("O"), filling }, { QStringLiteral("M"), bare }, { QStringLiteral("L"), bare } },
          {} },
        { "filling without faces",
          { item(QStringLiteral("filling"), QStringLiteral("done")) },
          { { QStringLiteral("O"), filling }, { QStringLiteral("D"), filling } },
          {} },
        { "caries on D",
          { item(QStringLiteral("caries"), QStringLiteral("existing"), QStringLiteral("D")) },
          { { QStringLiteral("D"), caries }, { QStringLiteral("O"), bare } },
          caries },
        { "planned crown",
          { item(QStringLiteral("crown"), QStringLiteral("planned")) },
          { { QStringLiteral("O"), bare }, { QStringLiteral("M"), bare } },
          {} },
        { "missing",
          { item(QStringLiteral("missing"), QStringLiteral("existing")) },
          { { QStringLiteral("B"), over(bare, white, 0.35) } },
          {} },
        { "implant on a missing tooth",
          { item(QStringLiteral("missing"), QStringLiteral("existing")),
            item(QStringLiteral("implant"), QStringLiteral("done")) },
          { { QStringLiteral("B"), implant }, { QStringLiteral("O"), implant } },
          {} },
    };
    // At 820 the scale is 1, so thin details are not blurred by shrinking.
    FlatWindow shown(820);
    for (const Case &c : cases) {
        // One window serves all cases, since setChart replaces the items of the case before.
        shown.flat->setChart({ upper, lower }, { { 16, c.items } }, {}, {}, {}, {});
        QCoreApplication::processEvents();
        const QImage image = shown.flat->grab().toImage();
        for (const auto &[letter, colour] : c.faces) {
            const QColor got = image.pixelColor(shown.flat->faceRect(16, letter).center().toPoint());
            EXPECT_TRUE(near(got, colour))
                << c.name << " face " << letter.toStdString() << " got " << got.name().toStdString()
                << " want " << colour.name().toStdString();
        }
        const FlatCell &cell = cellOf(shown.flat->layout(), 16);
        // The dot comes from the layout and needs the transform; faceRect above is already in
        // widget coordinates.
        const QColor dot = image.pixelColor(shown.flat->transform().map(cell.dot).toPoint());
        if (c.dot.isValid())
            EXPECT_TRUE(near(dot, c.dot)) << c.name << " dot " << dot.name().toStdString();
        else
            EXPECT_TRUE(near(dot, white)) << c.name << " dot " << dot.name().toStdString();
    }
}

// Selection, chosen face and planned work are separate marks: tooth 16 is selected with its M face
// chosen, and tooth 26 has only a planned crown.
TEST(FlatDrawingTest, FramesOfSelectedAndPlannedCells)
{
    FlatWindow shown(820);
    shown.flat->setChart({ upper, lower },
                         { { 26, { item(QStringLiteral("crown"), QStringLiteral("planned"), {}, 26) } } },
                         { 16 }, { { 16, QStringLiteral("M") } }, {}, {});
    QCoreApplication::processEvents();
    const QImage image = shown.flat->grab().toImage();
    const QTransform map = shown.flat->transform();
    const QRectF selectedCell = map.mapRect(cellOf(shown.flat->layout(), 16).cell);
    // Ground of the selected cell, beside its grid.
    const QColor ground
        = image.pixelColor(QPoint(int(selectedCell.left() + 3), int(selectedCell.center().y())));
    EXPECT_TRUE(near(ground, QColor(0xea, 0xf0, 0xfd))) << ground.name().toStdString();
    // The chosen face is outlined in blue: its edge is blue, its centre keeps the face's grey.
    const QRectF face = shown.flat->faceRect(16, QStringLiteral("M"));
    // One pixel inside the left edge, at mid-height, where the outline runs.
    EXPECT_TRUE(near(image.pixelColor(QPoint(int(face.left() + 1), int(face.center().y()))),
                     QColor(0x1e, 0x54, 0xe6)));
    const QRectF plannedCell = map.mapRect(cellOf(shown.flat->layout(), 26).cell);
    const QColor frame
        = image.pixelColor(QPoint(int(plannedCell.center().x()), int(plannedCell.top() + 0.8)));
    // The planned frame is the same blue at 55 percent: red 30 over white gives 30 * 0.55 + 255 *
    // 0.45, about 131.
    EXPECT_TRUE(near(frame, over(QColor(0x1e, 0x54, 0xe6), Qt::white, 0.55))) << frame.name().toStdString();
}

// The number shows the tooth with one line for each item, planned ones included, and surfaces in
// brackets only where there are some. A face shows the number and the face's name, and a tooth
// without items shows just its heading.
TEST(FlatDrawingTest, TooltipsOfCellsAndFaces)
{
    FlatWindow shown(820);
    shown.flat->setChart({ upper, lower },
                         { { 16,
                             { item(QStringLiteral("filling"), QStringLiteral("done"), QStringLiteral("O")),
                               item(QStringLiteral("crown"), QStringLiteral("planned")) } } },
                         {}, {}, {}, {});
    const QRectF number = shown.flat->numberRect(16);
    QTest::mouseMove(shown.flat, number.center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("السن 16\nحشوة (O) — منجز\nتاج — مخطط"));
    QTest::mouseMove(shown.flat, shown.flat->faceRect(16, QStringLiteral("O")).center().toPoint());
    // Tooltips appear after a delay and the previous one may still be up, so the wait is for the
    // new text and not merely for a visible tooltip.
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == QStringLiteral("16 · إطباقي"); }, 5000));
    QTest::mouseMove(shown.flat, shown.flat->faceRect(17, QStringLiteral("M")).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == QStringLiteral("17 · إنسي"); }, 5000));
    QTest::mouseMove(shown.flat, shown.flat->numberRect(17).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == QStringLiteral("السن 17"); }, 5000));
}

TEST(HistoryTest, NewestThirtyOfTheWorkThatIsNotPlanned)
{
    Rows items;
    for (int k = 1; k <= 31; ++k) {
        // Spreads the work over teeth 11 to 18: k = 8 gives 11 and k = 31 gives 18.
        Row done = item(QStringLiteral("filling"), QStringLiteral("done"), {}, 10 + k % 8 + 1);
        // Without this all the fillings would share the id "fillingdone" and the order could not
        // be checked.
        done[QStringLiteral("id")] = QString::number(k);
        // The day is padded to two digits, so k = 3 gives 2025-05-03 and a higher k is always
        // newer.
        done[QStringLiteral("done_at")]
            = QStringLiteral("2025-05-%1 10:00:00").arg(k, 2, 10, QLatin1Char('0'));
        items << done;
        items << item(QStringLiteral("crown"), QStringLiteral("planned"));
    }
    DentalHistory history;
    history.setItems(items);
    EXPECT_FALSE(history.isHidden());
    EXPECT_EQ(history.section()->title(), QStringLiteral("سجل الأسنان (30)"));
    // Of 62 items the 31 planned ones drop out, and the limit of 30 then drops the oldest filling,
    // id 1. That leaves 31 down to 2, and the title counts what is listed.
    ASSERT_EQ(history.entries().size(), 30);
    EXPECT_EQ(s(history.entries().first().value(QStringLiteral("id"))), QStringLiteral("31"));
    EXPECT_EQ(s(history.entries().last().value(QStringLiteral("id"))), QStringLiteral("2"));
    EXPECT_FALSE(history.section()->isExpanded());

    // With nothing but planned work there is no history to list, so the whole widget hides.
    history.setItems({ item(QStringLiteral("crown"), QStringLiteral("planned")),
                       item(QStringLiteral("filling"), QStringLiteral("planned")) });
    EXPECT_TRUE(history.isHidden());
}

// An existing finding is dated by created_at, while done work takes done_at even when created_at
// is there too. A date that cannot be read becomes a dash, and the line is still built.
TEST(HistoryTest, EntryLines)
{
    Row existing = item(QStringLiteral("caries"), QStringLiteral("existing"), QStringLiteral("D"));
    existing[QStringLiteral("created_at")] = QStringLiteral("2025-03-04 23:30:00");
    Row done = item(QStringLiteral("crown"), QStringLiteral("done"));
    done[QStringLiteral("done_at")] = QStringLiteral("2025-04-01 08:00:00");
    done[QStringLiteral("created_at")] = QStringLiteral("2025-02-01 08:00:00");
    Row unreadable = item(QStringLiteral("xray"), QStringLiteral("done"), {}, 0);
    unreadable[QStringLiteral("done_at")] = QStringLiteral("soon");
    // Dates are local: in Berlin 23:30 UTC is the next day.
    const ScopedZone zone("Europe/Berlin");
    // U+2068 and U+2069 isolate the date, so the right-to-left text around it cannot reorder its
    // parts.
    EXPECT_EQ(DentalHistory::entryDetail(existing), QStringLiteral("موجود سابقاً  \u20682025/03/05\u2069"));
    EXPECT_EQ(DentalHistory::entryDetail(done), QStringLiteral("منجز  \u20682025/04/01\u2069"));
    EXPECT_EQ(DentalHistory::entryDetail(unreadable), QStringLiteral("منجز  \u2068—\u2069"));
}
