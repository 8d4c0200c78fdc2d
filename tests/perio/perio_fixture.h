/*
 * Drives the gum chart inside a real web view: exams are inserted as database rows, a screen is
 * opened on one of them, and scripts run in its page find and read the inputs. A test stores an
 * exam, passes its id to openExam(), which waits for the chart to mount, and only then uses the
 * site helpers, since they query the page's document. Typed keys land in the input that has the
 * focus, so clickSite() comes before type(). The screen's delays are static and thus shared
 * between tests, so they are saved at the start and put back at the end.
 */
#pragma once

#include "clinic/screens/perio/perio_data.h"
#include "clinic/screens/perio/perio_screen.h"
#include "clinic_screen_fixture.h"
#include "engine_view.h"
#include "qt_services.h"
#include "web/web_component.h"

#include <optional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineView>

// A clinic screen with real web views, for the gum chart on its real script: exams stored
// directly, the exam page opened and mounted, and the chart typed into as a user would.
class PerioScreenTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        Platform::registerWebViews(std::make_unique<QtWebViews>());
        // Read before a test can change them, so that TearDown() can restore the values for the
        // tests that follow.
        m_delays = { PerioScreen::gridDelayMs, PerioScreen::gridMaxWaitMs, PerioScreen::notesDelayMs };
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سعاد الحلبي") } });
    }

    void TearDown() override
    {
        PerioScreen::gridDelayMs = m_delays.grid;
        PerioScreen::gridMaxWaitMs = m_delays.gridMaxWait;
        PerioScreen::notesDelayMs = m_delays.notes;
        ClinicScreenTest::TearDown();
    }

    // Text that is not a JSON object gives an empty map, with no error.
    static QVariantMap object(const char *json)
    {
        return QJsonDocument::fromJson(json).object().toVariantMap();
    }

    // Writes the row directly, without the screen's own saving, so a test can start from any
    // stored state. By default the exam has no tooth figures and a null summary. Gives the new
    // row's id.
    QString exam(const QString &on, const QVariant &teeth = QStringLiteral("{}"),
                 const QVariant &summary = {}, const QString &kind = QStringLiteral("initial"))
    {
        return db().insert(QStringLiteral("cl_perio_charts"),
                           { { QStringLiteral("patient_id"), patientId },
                             { QStringLiteral("kind"), kind },
                             { QStringLiteral("examined_on"), on },
                             { QStringLiteral("teeth"), teeth },
                             { QStringLiteral("summary"), summary } });
    }

    Row stored(const QString &id) const { return row(QStringLiteral("cl_perio_charts"), id); }
    // Parses a JSON column with the program's own reader, so tests compare values and not the
    // spelling of the text.
    QVariantMap storedJson(const QString &id, const char *column) const
    {
        return PerioWork::_json(stored(id).value(QString::fromLatin1(column)));
    }

    // Opens the exam's page and waits until the chart is mounted.
    PerioScreen *openExam(const QString &id)
    {
        auto *screen = open(new PerioScreen(*clinic, id));
        // A failed wait is only recorded, since ASSERT cannot be used in a function that returns a
        // value; the screen is returned even then.
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->isMounted(); }, 60000));
        return screen;
    }

    static QWebEngineView *viewOf(PerioScreen *screen) { return engineOf(screen->component()->view()); }

    // Runs script in the page and gives its result.
    static QVariant js(PerioScreen *screen, const QString &script)
    {
        // The script runs in another process and answers through the callback, so the event loop
        // must turn until then. The optional tells no answer yet from an answer that is itself
        // null; after a timeout an invalid QVariant is returned.
        std::optional<QVariant> result;
        viewOf(screen)->page()->runJavaScript(script, [&result](const QVariant &value) { result = value; });
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 30000)) << script.toStdString();
        return result.value_or(QVariant());
    }

    // For tooth 16, kind x and site 2 this gives input.site.x[data-tooth="16"][data-site="2"]. It
    // contains double quotes, so the scripts must put it between single ones.
    static QString siteSelector(int tooth, const char *kind, int site)
    {
        return QStringLiteral("input.site.%1[data-tooth=\"%2\"][data-site=\"%3\"]")
            .arg(QString::fromLatin1(kind))
            .arg(tooth)
            .arg(site);
    }

    // A real click into a site's input, as a user puts the cursor there.
    static void clickSite(PerioScreen *screen, int tooth, const char *kind, int site)
    {
        // Scrolls the input to the middle first, because a click can only reach what is in view,
        // then returns its centre relative to the visible page. At zoom factor 1 these are also
        // the widget's coordinates.
        const QVariantList xy = js(screen,
                                   QStringLiteral("(function(){var e=document.querySelector('%1');"
                                                  "e.scrollIntoView({block:'center'});"
                                                  "var r=e.getBoundingClientRect();"
                                                  "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                                       .arg(siteSelector(tooth, kind, site)))
                                    .toList();
        // If the selector finds nothing the script fails and the list is empty, so the test stops
        // here instead of clicking at a meaningless point.
        ASSERT_EQ(xy.size(), 2);
        const QPoint at(int(xy.at(0).toDouble()), int(xy.at(1).toDouble()));
        QWebEngineView *view = viewOf(screen);
        // The web view hands its input to an inner widget, its focus proxy; events sent to the
        // outer view would not reach the page.
        QWidget *input = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
        // The page handles the click in its own time. Keys sent before the input is active would
        // go elsewhere, so this waits for the focus.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return js(screen,
                          QStringLiteral("document.activeElement === document.querySelector('%1')")
                              .arg(siteSelector(tooth, kind, site)))
                    .toBool();
            },
            30000));
    }

    // Keys typed into a widget, one by one, in any script.
    static void keys(QWidget *widget, const QString &text)
    {
        // ASCII characters go through the ordinary key click. The Arabic digit U+0663, for
        // example, is sent with key code 0x663 and the character itself as its text, which is what
        // the page inserts.
        for (const QChar key : text) {
            if (key.unicode() < 0x80)
                QTest::keyClick(widget, key.toLatin1());
            else // a key of another script's keyboard: its code is the character
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(key.unicode()), QString(key),
                                    Qt::NoModifier);
        }
    }

    // Keys typed into the chart.
    static void type(PerioScreen *screen, const QString &text)
    {
        QWebEngineView *view = viewOf(screen);
        keys(view->focusProxy() ? view->focusProxy() : view, text);
    }

    // The value shown in a site's input.
    static QString siteValue(PerioScreen *screen, int tooth, const char *kind, int site)
    {
        // Reads the value property, which follows typing; the attribute would keep the text from
        // the markup.
        return js(screen,
                  QStringLiteral("document.querySelector('%1').value").arg(siteSelector(tooth, kind, site)))
            .toString();
    }

    // The patient that every exam stored by exam() belongs to.
    QString patientId;

private:
    struct Delays
    {
        int grid = 0;
        int gridMaxWait = 0;
        int notes = 0;
    } m_delays;
};
