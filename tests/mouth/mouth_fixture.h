#pragma once

#include "clinic/screens/dental/mouth3d.h"
#include "clinic_screen_fixture.h"
#include "engine_view.h"
#include "qt_services.h"
#include "web/web_component.h"

#include <optional>

#include <QJsonDocument>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

// The 3D view on real web views in the program's window: a page on the window's stack holds
// it. Helpers read the scene's state from the page and send messages as the page would.
class MouthTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
    }

    // A page holding a new 3D view of model; the view is shown at once, and its web component
    // made.
    Mouth3D *showMouth(const MouthModel &model, MouthSlot::Pick pick = {})
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 24, 24, 24);
        auto *mouth = new Mouth3D(model, std::move(pick), page);
        layout->addWidget(mouth);
        layout->addStretch(1);
        open(page);
        // The view is made from the event loop once the spinner has been drawn.
        EXPECT_TRUE(QTest::qWaitFor([mouth] { return mouth->component() != nullptr; }, 20000));
        return mouth;
    }

    static bool waitReady(Mouth3D *mouth)
    {
        return QTest::qWaitFor([mouth] { return mouth->isSceneReady(); }, 60000);
    }

    // Runs a script in the view's page and answers its result (invalid when none came).
    static QVariant js(Mouth3D *mouth, const QString &script)
    {
        QWebEngineView *view = engineOf(mouth->component()->view());
        if (!view)
            return {};
        std::optional<QVariant> result;
        view->page()->runJavaScript(script, [&result](const QVariant &value) { result = value; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000))
            return {};
        return *result;
    }

    // The scene's state as the page tells it: webgl, after, jaw, view, selected.
    static QJsonObject sceneState(Mouth3D *mouth)
    {
        const QString text
            = js(mouth, QStringLiteral("JSON.stringify(window.mouth ? window.mouth.state() : null)"))
                  .toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    static QPushButton *chip(Mouth3D *mouth, const QString &label)
    {
        for (QPushButton *b : mouth->findChildren<QPushButton *>()) {
            if (b->text() == label)
                return b;
        }
        return nullptr;
    }

    // Where a widget lies in its window.
    static QRect inWindow(const QWidget *widget)
    {
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    }

    static const QStringList &chipLabels()
    {
        static const QStringList labels { QStringLiteral("الآن"), QStringLiteral("بعد العلاج"),
                                          QStringLiteral("الفكّان"), QStringLiteral("العلوي"),
                                          QStringLiteral("السفلي") };
        return labels;
    }

    // Every chip is shown in a row above the scene (the web view draws over whatever lies on
    // it), and a click at its place in the window reaches it.
    static void expectChipsAbove(Mouth3D *mouth, const QWidget *scene)
    {
        QWidget *window = mouth->window();
        const QRect sceneArea = inWindow(scene);
        ASSERT_FALSE(sceneArea.isEmpty());
        for (const QString &label : chipLabels()) {
            SCOPED_TRACE(label.toStdString());
            QPushButton *target = chip(mouth, label);
            ASSERT_TRUE(target);
            EXPECT_TRUE(target->isVisible());
            const QRect area = inWindow(target);
            EXPECT_FALSE(area.intersects(sceneArea));
            EXPECT_LT(area.bottom(), sceneArea.top());
            EXPECT_EQ(window->childAt(area.center()), target);
        }
    }

    // Clicks the window where the chip with this label is shown, on whatever lies there.
    static void clickAt(Mouth3D *mouth, const QString &label)
    {
        QPushButton *target = chip(mouth, label);
        ASSERT_TRUE(target);
        QWidget *window = mouth->window();
        const QPoint centre = inWindow(target).center();
        QWidget *hit = window->childAt(centre);
        ASSERT_TRUE(hit);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, centre));
        settle();
    }

    static void press(Mouth3D *mouth, const QString &label)
    {
        QPushButton *target = chip(mouth, label);
        ASSERT_TRUE(target) << label.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    static MouthModel model(const QString &view = QStringLiteral("permanent"), QList<int> selected = {},
                            Rows items = {})
    {
        return MouthModel { view, std::move(selected), std::move(items) };
    }

    static Row item(int tooth, const char *code, const char *status, const char *surfaces = nullptr)
    {
        Row row { { QStringLiteral("tooth"), tooth },
                  { QStringLiteral("code"), QString::fromLatin1(code) },
                  { QStringLiteral("status"), QString::fromLatin1(status) } };
        if (surfaces)
            row.insert(QStringLiteral("surfaces"), QString::fromLatin1(surfaces));
        return row;
    }
};
