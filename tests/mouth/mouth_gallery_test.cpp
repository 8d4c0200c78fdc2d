#include "mouth_fixture.h"
#include "picture_settle.h"

#include <QImage>

// Pictures of the 3D view (with HALVORA_SCREENS set): the mouth now and after the planned
// treatment, the upper jaw, a selection, appliances, and the notice of a computer without 3D.
// The drawn pictures need WebGL (a virtual X server, see scripts/screens); elsewhere only the
// notice is taken.

namespace {

Row withJaw(Row row, const char *jaw)
{
    row.insert(QStringLiteral("jaw"), QString::fromLatin1(jaw));
    return row;
}

} // namespace

class MouthGallery : public MouthTest
{
protected:
    // A patient with work of every kind: done, existing, findings and planned work.
    static Rows patientItems()
    {
        return {
            item(16, "filling", "done", "MO"),
            item(26, "crown", "done"),
            item(11, "rct", "done"),
            item(11, "crown", "planned"),
            item(36, "caries", "existing", "O"),
            item(36, "filling", "planned", "O"),
            item(46, "missing", "existing"),
            item(46, "implant", "planned"),
            item(24, "caries", "existing", "D"),
            item(45, "sealant", "existing", "O"),
            item(37, "abscess", "existing"),
            item(37, "rct", "planned"),
            item(14, "extraction", "done"),
            withJaw(item(0, "ortho", "done"), "upper"),
            withJaw(item(0, "retainer", "planned"), "upper"),
        };
    }

    // Saves the window at both sizes once the scene has drawn its settled picture.
    void shot(Mouth3D *mouth, const QString &name)
    {
        savePictures(window.get(), name, [this, mouth](const QSize &size) {
            const int before
                = mouth->canDraw() ? sceneState(mouth).value(QStringLiteral("frames")).toInt() : 0;
            const QSize was = mouth->size();
            window->resize(size);
            settle();
            if (mouth->canDraw()) {
                // A new size draws a new frame; either way the camera comes to rest first.
                const bool resized = mouth->size() != was;
                (void)QTest::qWaitFor(
                    [&] {
                        const QJsonObject state = sceneState(mouth);
                        return (!resized || state.value(QStringLiteral("frames")).toInt() > before)
                            && !state.value(QStringLiteral("moving")).toBool();
                    },
                    20000);
                settle();
                // The drawn frame reaches the window after the page has rendered it.
                QTest::qWait(300);
            }
        });
    }

    Mouth3D *drawingMouth(const MouthModel &model)
    {
        Mouth3D *mouth = showMouth(model, [](int) {});
        if (!waitReady(mouth) || !mouth->canDraw())
            return nullptr;
        return mouth;
    }
};

TEST_F(MouthGallery, NowAfterAndUpperJaw)
{
    Mouth3D *mouth = drawingMouth(model(QStringLiteral("permanent"), {}, patientItems()));
    if (!mouth)
        GTEST_SKIP() << "no WebGL on this computer";
    shot(mouth, QStringLiteral("mouth-now"));
    press(mouth, QStringLiteral("بعد العلاج"));
    shot(mouth, QStringLiteral("mouth-after"));
    press(mouth, QStringLiteral("الآن"));
    press(mouth, QStringLiteral("العلوي"));
    shot(mouth, QStringLiteral("mouth-upper"));
}

TEST_F(MouthGallery, Selection)
{
    Mouth3D *mouth = drawingMouth(model(QStringLiteral("mixed"), { 16, 21, 55 }, patientItems()));
    if (!mouth)
        GTEST_SKIP() << "no WebGL on this computer";
    shot(mouth, QStringLiteral("mouth-selection"));
}

TEST_F(MouthGallery, Appliances)
{
    const Rows items { withJaw(item(0, "ortho_ceramic", "done"), "upper"),
                       withJaw(item(0, "ortho", "done"), "lower"),
                       withJaw(item(0, "aligner", "planned"), "lower"), item(0, "retainer", "planned") };
    Mouth3D *mouth = drawingMouth(model(QStringLiteral("permanent"), {}, items));
    if (!mouth)
        GTEST_SKIP() << "no WebGL on this computer";
    shot(mouth, QStringLiteral("mouth-appliances"));
    press(mouth, QStringLiteral("بعد العلاج"));
    press(mouth, QStringLiteral("السفلي"));
    shot(mouth, QStringLiteral("mouth-appliances-after"));
}

TEST_F(MouthGallery, Notice)
{
    Platform::registerWebViews(std::make_unique<FakeWebViews>());
    Mouth3D *mouth = showMouth(model(QStringLiteral("permanent"), {}, patientItems()));
    shot(mouth, QStringLiteral("mouth-notice"));
}
