#include "clinic/edition/main.h"
#include "clinic/screens/perio/perio_card.h"
#include "field.h"
#include "mainwindow.h"
#include "page_stack.h"
#include "perio_fixture.h"
#include "quitsignals.h"
#include "shell.h"
#include "text.h"

#include <csignal>

#include <QPointer>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>

// The program ends on a log-out's or a terminal's stop signal, and when the desktop's session
// manager lets it die at a log-out, as it ends when its window is closed: the event loop
// returns, the window goes, and the gum chart's page writes what the hygienist typed last.

TEST_F(PerioScreenTest, AStopSignalOrTheSessionsEndEndsTheEventLoopAndTheWindowGoingWritesThePendingChart)
{
    // Nothing is written by the delays during the test: only the page's going can write.
    PerioScreen::gridDelayMs = 3600 * 1000;
    PerioScreen::gridMaxWaitMs = 3600 * 1000;
    PerioScreen::notesDelayMs = 3600 * 1000;
    desk->stage = Stage::ready;
    desk->notify();

    enum class End { StopSignal, SessionDies };
    for (const End end : { End::StopSignal, End::SessionDies }) {
        // The program's own window with the clinic's root view, as the host program builds it.
        auto program = std::make_unique<MainWindow>(new ClinicApp(*desk));
        program->show();
        auto *shell = program->findChild<DeskShell *>();
        ASSERT_TRUE(shell);
        PageStack *pages = shell->stackOf(shell->currentKey());
        ASSERT_TRUE(pages);
        const QString id = exam(QStringLiteral("2025-06-02"));
        auto *screen = new PerioScreen(*clinic, id);
        pages->push(screen);
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->isMounted(); }, 60000));
        clickSite(screen, 26, "pd", 2);
        type(screen, QStringLiteral("4"));
        ASSERT_TRUE(QTest::qWaitFor(
            [screen] {
                return screen->card(QStringLiteral("pd4"))->valueText()->text() == QStringLiteral("1");
            },
            30000));
        keys(screen->notesField()->textEdit(), QStringLiteral("جيب"));
        ASSERT_TRUE(screen->hasPendingSaves());
        QPointer<PerioScreen> alive(screen);

        const QuitSignals watch;
        ASSERT_TRUE(watch.isWatching());
        QSignalSpy received(&watch, &QuitSignals::received);
        // Should the loop never end, this ends it, and the test fails on the code.
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        stuck.start(60000);
        if (end == End::StopSignal) {
            ASSERT_EQ(std::raise(SIGTERM), 0);
        } else {
            // What the session manager does when it lets the program die.
            QTimer::singleShot(0, qApp, [] {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            });
        }
        EXPECT_EQ(QCoreApplication::exec(), 0) << int(end);
        stuck.stop();
        if (end == End::StopSignal) {
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.at(0).at(0).toInt(), SIGTERM);
        } else {
            EXPECT_TRUE(received.isEmpty());
        }

        // After the event loop, the window goes before the desk.
        program.reset();
        settle();
        EXPECT_FALSE(alive) << int(end);
        EXPECT_EQ(storedJson(id, "summary").value(QStringLiteral("pd4")).toDouble(), 1.0) << int(end);
        EXPECT_EQ(storedJson(id, "teeth")
                      .value(QStringLiteral("26"))
                      .toMap()
                      .value(QStringLiteral("pd"))
                      .toList()
                      .value(2),
                  4.0)
            << int(end);
        EXPECT_EQ(s(stored(id).value(QStringLiteral("notes"))), QStringLiteral("جيب")) << int(end);
    }
}
