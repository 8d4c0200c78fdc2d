#include "picture_settle.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

namespace {

constexpr int bound = 10000; // milliseconds for each wait

// The value of a script run in the view's page, once it has come back.
std::optional<QVariant> evaluate(QWebEngineView *view, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    // An answer that does not come in time leaves no value, which the caller reads as such.
    (void)QTest::qWaitFor([result] { return result->has_value(); }, bound);
    return *result;
}

// Whether the page has laid itself out at the view's width and painted after that: the
// second animation frame from now runs only once the first one has been drawn.
bool drawnAtItsWidth(QWebEngineView *view)
{
    const std::optional<QVariant> width = evaluate(view, QStringLiteral("window.innerWidth"));
    if (!width || width->toInt() != view->width())
        return false;
    evaluate(view,
             QStringLiteral("window.__pictureFrame = false; requestAnimationFrame(function () {"
                            " requestAnimationFrame(function () { window.__pictureFrame = true; }); }); 0"));
    return QTest::qWaitFor(
        [view] {
            const std::optional<QVariant> drawn
                = evaluate(view, QStringLiteral("window.__pictureFrame === true"));
            return drawn && drawn->toBool();
        },
        bound);
}

} // namespace

void settleWebViews(QWidget *root)
{
    // Web views draw nothing on the offscreen platform: there is nothing to wait for.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QList<QPointer<QWebEngineView>> views;
    for (QWebEngineView *view : root->findChildren<QWebEngineView *>()) {
        if (view->isVisible() && view->page())
            views.append(view);
    }
    if (views.isEmpty())
        return;
    // A picture is taken after these waits whatever they find: a page that never settles shows
    // in the picture itself.
    for (const QPointer<QWebEngineView> &view : views)
        (void)QTest::qWaitFor([view] { return !view || drawnAtItsWidth(view); }, bound);
    // The frame reaches the window after the page has drawn it.
    QImage last = root->grab().toImage();
    (void)QTest::qWaitFor(
        [root, &last] {
            QImage next = root->grab().toImage();
            const bool same = next == last;
            last = std::move(next);
            return same;
        },
        bound);
}

void keepPicture(const QImage &image, const QString &fileName)
{
    ASSERT_FALSE(image.isNull()) << fileName.toStdString();
    const QString folder = qEnvironmentVariable("HALVORA_SCREENS");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(fileName));
}

void savePictures(QWidget *window, const QString &name, const std::function<void(const QSize &)> &showAt)
{
    for (const QSize size : { QSize(1100, 680), QSize(1360, 860) }) {
        showAt(size);
        keepPicture(window->grab().toImage(), QStringLiteral("%1-%2.png").arg(name).arg(size.width()));
    }
}
