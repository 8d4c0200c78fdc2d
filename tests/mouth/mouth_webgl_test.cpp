#include "engine_view.h"
#include "mouth_fixture.h"
#include "picture_settle.h"

#include <QImage>

// The scene drawn for real. These cases need WebGL: the ctest entry MouthWebGl runs them under
// a virtual X server; elsewhere (offscreen, or a computer without WebGL) they skip.

namespace {

// How many pixels of the image lie within tolerance of colour on every channel.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance)
{
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            if (qAbs(qRed(p) - colour.red()) <= tolerance && qAbs(qGreen(p) - colour.green()) <= tolerance
                && qAbs(qBlue(p) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> seen;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 2)
            seen.insert(line[x]);
    }
    return int(seen.size());
}

} // namespace

class MouthWebGlTest : public MouthTest
{
protected:
    // A 3D view that draws, or the test is skipped.
    Mouth3D *drawingMouth(const MouthModel &model)
    {
        Mouth3D *mouth = showMouth(model);
        if (!waitReady(mouth) || !mouth->canDraw())
            return nullptr;
        return mouth;
    }

    // The view as drawn on the screen, once it shows more than one colour.
    static QImage frameOf(Mouth3D *mouth)
    {
        QImage frame;
        (void)QTest::qWaitFor(
            [&] {
                frame = mouth->grab().toImage();
                return distinctColours(frame) > 50;
            },
            30000);
        return frame;
    }
};

TEST_F(MouthWebGlTest, TheSceneDrawsTheTeethInTheirColours)
{
    Mouth3D *mouth = drawingMouth(
        model(QStringLiteral("permanent"), {}, { item(11, "crown", "done"), item(21, "crown", "done") }));
    if (!mouth)
        GTEST_SKIP() << "no WebGL on this computer";
    const QImage frame = frameOf(mouth);
    EXPECT_GT(distinctColours(frame), 50) << "the frame is uniform";
    // The crowns' colour shows where their fronts face the user.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pixelsNear(mouth->grab().toImage(), QColor(0xd9, 0x77, 0x06), 28) > 40; }, 30000));
    keepPicture(mouth->grab().toImage(), QStringLiteral("mouth-webgl.png"));
}

TEST_F(MouthWebGlTest, AChosenJawRedrawsTheScene)
{
    Mouth3D *mouth
        = drawingMouth(model(QStringLiteral("permanent"), { 16 }, { item(16, "filling", "done", "MO") }));
    if (!mouth)
        GTEST_SKIP() << "no WebGL on this computer";
    const QImage front = frameOf(mouth);
    press(mouth, QStringLiteral("العلوي"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sceneState(mouth).value(QStringLiteral("jaw")) == QStringLiteral("upper"); }, 20000));
    // The camera flies to the biting side of the upper jaw: the picture changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mouth->grab().toImage() != front; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pixelsNear(mouth->grab().toImage(), QColor(0x25, 0x63, 0xeb), 40) > 20; }, 30000));
}

TEST_F(MouthWebGlTest, TheChipsStayShownAboveTheDrawnScene)
{
    Mouth3D *mouth = drawingMouth(model(QStringLiteral("permanent"), { 11 }, { item(11, "crown", "done") }));
    if (!mouth)
        GTEST_SKIP() << "no WebGL on this computer";
    frameOf(mouth);
    QWebEngineView *view = engineOf(mouth->component()->view());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    expectChipsAbove(mouth, view);
    clickAt(mouth, QStringLiteral("بعد العلاج"));
    clickAt(mouth, QStringLiteral("السفلي"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QJsonObject state = sceneState(mouth);
            return state.value(QStringLiteral("after")) == true
                && state.value(QStringLiteral("jaw")) == QStringLiteral("lower");
        },
        20000));
    expectChipsAbove(mouth, view);
}
