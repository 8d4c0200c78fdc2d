/*
 * Types, clicks and posts messages into the exam page's web chart and checks three places: the
 * figure cards, the chart's own fields and the stored row. A change travels from the chart to the
 * page as a message, updates the cards, and is written to the store after a delay. Tests therefore
 * wait for a card to change before they rely on the page having the value. Many set the page's
 * static delays to an hour, so that a write can come from just the event under test, or to zero,
 * so that a save is tried at once.
 */
#include "app.h"
#include "clinic/screens/perio/perio_card.h"
#include "clinic/screens/perio/perio_page.h"
#include "date_field.h"
#include "dropdown.h"
#include "field.h"
#include "nav_item.h"
#include "pdf_reader.h"
#include "perio_fixture.h"
#include "text.h"
#include "toast.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSessionManager>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>

// The exam page on the real chart script, typed into as a user would.

namespace {

// The text a card shows now, which is how the tests tell that a change has reached the page from
// the chart.
QString cardValue(PerioScreen *screen, const char *key)
{
    return screen->card(QString::fromLatin1(key))->valueText()->text();
}

// Gives an empty string for a hidden line. Visibility is asked relative to the screen, so it does
// not depend on whether the window itself is showing.
QString cardPrevious(PerioScreen *screen, const char *key)
{
    Text *previous = screen->card(QString::fromLatin1(key))->previousText();
    return previous->isVisibleTo(screen) ? previous->text() : QString();
}

} // namespace

// Covers the cards twice: first from the stored summaries of two exams, then from typing, where
// the chart works the figures out anew.
TEST_F(PerioScreenTest, CardsShowTheFiguresWithThePreviousExamsAndFollowTypingAtOnce)
{
    // The earlier exam supplies the previous lines: 2.46 is shown as 2.5, and the figures it
    // lacks, cal and plaque, must show no previous line.
    exam(QStringLiteral("2025-01-10"), QStringLiteral("{}"),
         QStringLiteral(R"({"pd": 2.46, "bop": 20, "pd6": 3})"));
    // This summary holds just two figures: 3.04 rounds to 3.0 and 41.6 to 42%. Of the missing
    // ones, depth and bleeding show a dash, while the two counts show 0.
    const QString id = exam(QStringLiteral("2025-06-02"), QStringLiteral("{}"),
                            QStringLiteral(R"({"cal": 3.04, "plaque": 41.6})"));
    PerioScreen *screen = openExam(id);
    const struct
    {
        const char *key;
        QString value;
        QString previous;
    } cards[] = {
        { "pd", QStringLiteral("—"), QStringLiteral("سابقاً \u20682.5 ملم\u2069") },
        { "cal", QStringLiteral("3.0 ملم"), QString() },
        { "bop", QStringLiteral("—"), QStringLiteral("سابقاً \u206820%\u2069") },
        { "plaque", QStringLiteral("42%"), QString() },
        { "pd4", QStringLiteral("0"), QString() },
        { "pd6", QStringLiteral("0"), QStringLiteral("سابقاً \u20683\u2069") },
    };
    // The key is printed with each failure, since the same two checks run for six cards.
    for (const auto &c : cards) {
        EXPECT_EQ(cardValue(screen, c.key), c.value) << c.key;
        EXPECT_EQ(cardPrevious(screen, c.key), c.previous) << c.key;
    }
    // One number button for each of the 32 teeth shows that the whole chart was drawn.
    EXPECT_EQ(js(screen, QStringLiteral("document.querySelectorAll('button.num').length")).toInt(), 32);

    // Arabic-Indic digits are read as depths; the cursor moves on by itself.
    clickSite(screen, 16, "pd", 0);
    // A single depth of 6 gives an average of 6.0, counts once under pd6, and makes bleeding 0%
    // instead of a dash, because there is now a probed site.
    type(screen, QStringLiteral("٦"));
    ASSERT_TRUE(
        QTest::qWaitFor([screen] { return cardValue(screen, "pd") == QStringLiteral("6.0 ملم"); }, 30000));
    EXPECT_EQ(cardValue(screen, "pd6"), QStringLiteral("1"));
    EXPECT_EQ(cardValue(screen, "bop"), QStringLiteral("0%"));
    EXPECT_EQ(siteValue(screen, 16, "pd", 0), QStringLiteral("6"));
    EXPECT_TRUE(js(screen,
                   QStringLiteral("document.activeElement === document.querySelector('%1')")
                       .arg(siteSelector(16, "pd", 1)))
                    .toBool());
    // "b" in the depth field marks bleeding on the site the cursor is on.
    type(screen, QStringLiteral("b4"));
    // The 6 and the 4 average to 5.0, and one bleeding site of two gives 50%. The pd4 count is 1,
    // not 2, so the 6 belongs to pd6 alone.
    ASSERT_TRUE(QTest::qWaitFor([screen] { return cardValue(screen, "pd4") == QStringLiteral("1"); }, 30000));
    EXPECT_EQ(cardValue(screen, "bop"), QStringLiteral("50%"));
    EXPECT_EQ(cardValue(screen, "pd"), QStringLiteral("5.0 ملم"));
}

// With no earlier exam for the patient, the helper must find each card's previous line hidden or
// empty.
TEST_F(PerioScreenTest, TheFirstExamShowsNoPreviousLines)
{
    PerioScreen *screen = openExam(exam(QStringLiteral("2025-06-02")));
    for (const char *key : { "pd", "cal", "bop", "plaque", "pd4", "pd6" })
        EXPECT_EQ(cardPrevious(screen, key), QString()) << key;
}

// Measures when changes arrive and when the store is written, then works out from those times how
// many writes are allowed, so a slow machine does not fail the test.
TEST_F(PerioScreenTest, FiveQuickChangesAreWrittenOnceWithTheLastValues)
{
    // Only the delay after the last change counts here, however slowly this computer delivers
    // the keys; the bound on steady typing has its own test.
    PerioScreen::gridMaxWaitMs = 3600 * 1000;
    const QString id = exam(QStringLiteral("2025-06-02"));
    PerioScreen *screen = openExam(id);
    clickSite(screen, 18, "pd", 0);

    QList<qint64> arrivals; // when each change reached the page, in ms
    QElapsedTimer clock;
    clock.start();
    // Listens to the same messages the page gets from the chart, so the times are those of
    // arrival, not of the key presses.
    QObject::connect(screen->component(), &WebComponent::received, screen,
                     [&](const QString &name, const QJsonArray &) {
                         if (name == QLatin1String("change"))
                             arrivals << clock.elapsed();
                     });
    // The connection is made after the exam was inserted, so the insert is not counted. Reading
    // the teeth back inside the handler keeps what was stored at that very write.
    QList<QPair<qint64, QVariantMap>> writes;
    QObject::connect(&db(), &LocalDb::changed, screen, [&] {
        writes.append({ clock.elapsed(), storedJson(id, "teeth") });
    });

    qint64 lastKey = 0;
    for (const QString &digit : { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5") }) {
        // Taken before the key is sent, so the time from here to the write can be no shorter than
        // the save delay.
        lastKey = clock.elapsed();
        type(screen, digit);
        QTest::qWait(50);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals.size() == 5; }, 30000));
    // A write later than the last arrival is needed; an earlier one could lack the last digits.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !writes.isEmpty() && writes.last().first > arrivals.last(); }, 30000));
    // One write per pause of the save delay or more between changes: once, when they came quickly.
    int pauses = 0;
    // With five arrivals there are four gaps. If each is shorter than the delay, pauses stays 0
    // and one write is expected; one long gap allows a second.
    for (int k = 1; k < arrivals.size(); ++k)
        pauses += arrivals.at(k) - arrivals.at(k - 1) >= PerioScreen::gridDelayMs ? 1 : 0;
    EXPECT_EQ(writes.size(), 1 + pauses);
    EXPECT_GE(writes.last().first - lastKey, PerioScreen::gridDelayMs);
    // The cursor ran along the outer sites: three of 18, then on to 17.
    const auto depths = [&](const char *tooth) {
        QStringList shown;
        for (const QVariant &v : writes.last()
                                     .second.value(QString::fromLatin1(tooth))
                                     .toMap()
                                     .value(QStringLiteral("pd"))
                                     .toList())
            shown << (v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble()));
        return shown.join(QLatin1Char(' '));
    };
    // Five digits fill sites 0 to 2 of tooth 18, then sites 0 and 1 of tooth 17. The other sites
    // stay null.
    EXPECT_EQ(depths("18"), QStringLiteral("1 2 3 - - -"));
    EXPECT_EQ(depths("17"), QStringLiteral("4 5 - - - -"));
    // The average of 1, 2, 3, 4 and 5 is 3.
    EXPECT_EQ(storedJson(id, "summary").value(QStringLiteral("pd")).toDouble(), 3.0);
    settle();
    EXPECT_FALSE(screen->hasPendingSaves());
}

// Posts changes on a timer inside the web page, then compares each write's time with the arrival
// of the first change it had not yet covered.
TEST_F(PerioScreenTest, SteadyTypingIsWrittenASecondAfterItsFirstUnsavedChangeWithoutAPause)
{
    // The chart changes every 20 ms and never pauses; the delay after the last change is far
    // longer than the test, so only the bound on the oldest unsaved change can write.
    PerioScreen::gridDelayMs = 3600 * 1000;
    const QString id = exam(QStringLiteral("2025-06-02"));
    PerioScreen *screen = openExam(id);

    QElapsedTimer clock;
    clock.start();
    QList<qint64> arrivals; // when each change reached the page, in ms
    const QObject listening; // the counting ends with the test, also when it fails halfway
    QObject::connect(screen->component(), &WebComponent::received, &listening,
                     [&](const QString &name, const QJsonArray &) {
                         if (name == QLatin1String("change"))
                             arrivals << clock.elapsed();
                     });
    // One store write as the test saw it. The number of changes arrived by then is also the index
    // in arrivals of the first change that came after the write.
    struct Write
    {
        qint64 at;
        qsizetype arrived; // changes that had reached the page by then
        double fed; // the change written
    };
    QList<Write> writes;
    // Connected after the insert, so the first entry is a write made by the page.
    QObject::connect(&db(), &LocalDb::changed, &listening, [&] {
        writes.append({ clock.elapsed(), arrivals.size(),
                        storedJson(id, "summary").value(QStringLiteral("pd")).toDouble() });
    });
    // Posts the change message directly instead of typing, which keeps the pace even. The
    // summary's depth counts up without end, so it tells which change was written, while the
    // tooth's value runs from 0 to 9 and starts over.
    js(screen,
       QStringLiteral("window.fed = 0; window.feeder = setInterval(function () {"
                      "  window.fed += 1;"
                      "  halvora.post('change', {'11': {'pd': [window.fed % 10]}}, {'pd': window.fed});"
                      "}, 20); true"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.size() >= 3; }, 60000));
    // Stops the timer and reads the final count in one script, so no change can slip in between.
    // Changes already posted may still be on their way to the page.
    const int fed = js(screen, QStringLiteral("clearInterval(window.feeder); window.fed")).toInt();

    // Starts at 1 because each write is compared with the one before it; the wait above made sure
    // of three.
    for (qsizetype k = 1; k < 3; ++k) {
        // Many changes went into one write, and the bound ran from the first of them.
        EXPECT_GT(writes.at(k).arrived - writes.at(k - 1).arrived, 1) << k;
        // If the earlier write saw 50 arrivals, index 50 is the 51st change, the oldest one still
        // unsaved after it.
        const qint64 firstUnsaved = arrivals.at(writes.at(k - 1).arrived);
        // Allows 20 ms of slack for a timer that fires slightly early.
        EXPECT_GE(writes.at(k).at - firstUnsaved, PerioScreen::gridMaxWaitMs - 20) << k;
        EXPECT_GT(writes.at(k).fed, writes.at(k - 1).fed) << k;
    }
    // What came after the last write is written by the bound too, with the last values.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Both conditions are needed: the page has received every posted change, and the
            // stored summary is that of the last one.
            return arrivals.size() == fed
                && storedJson(id, "summary").value(QStringLiteral("pd")).toDouble() == fed;
        },
        30000));
    // With 153 changes fed, the stored depth would be 3, the last digit of the count.
    EXPECT_EQ(storedJson(id, "teeth")
                  .value(QStringLiteral("11"))
                  .toMap()
                  .value(QStringLiteral("pd"))
                  .toList()
                  .value(0),
              double(fed % 10));
    settle();
    EXPECT_FALSE(screen->hasPendingSaves());
}

// Sends the application's own log-out signal and expects the data to be in the store when the
// signal returns, with no waiting in between.
TEST_F(PerioScreenTest, ALogOutsRequestForTheDataWritesWhatIsPendingAndKeepsThePage)
{
    PerioScreen::gridDelayMs = 3600 * 1000;
    PerioScreen::gridMaxWaitMs = 3600 * 1000;
    PerioScreen::notesDelayMs = 3600 * 1000;
    const QString id = exam(QStringLiteral("2025-06-02"));
    PerioScreen *screen = openExam(id);
    clickSite(screen, 31, "pd", 0);
    type(screen, QStringLiteral("6"));
    // The depth must have reached the page first; a change still inside the web view could not be
    // written by the signal.
    ASSERT_TRUE(QTest::qWaitFor([screen] { return cardValue(screen, "pd6") == QStringLiteral("1"); }, 30000));
    keys(screen->notesField()->textEdit(), QStringLiteral("نزف"));
    ASSERT_TRUE(screen->hasPendingSaves());
    // Proves that nothing has been written yet, so the values found later come from the request.
    ASSERT_TRUE(stored(id).value(QStringLiteral("summary")).isNull());

    // What the desktop's session manager sends before a log-out.
    QSessionManager *session = qApp->findChild<QSessionManager *>();
    // Qt keeps its session manager as a child of the application object. The signal takes it by
    // reference, so it must exist.
    ASSERT_TRUE(session);
    Q_EMIT qGuiApp->commitDataRequest(*session);

    // Read straight after the signal, without an event loop turn: a log-out may not leave time for
    // a delayed write.
    EXPECT_EQ(storedJson(id, "summary").value(QStringLiteral("pd6")).toDouble(), 1.0);
    EXPECT_EQ(storedJson(id, "teeth")
                  .value(QStringLiteral("31"))
                  .toMap()
                  .value(QStringLiteral("pd"))
                  .toList()
                  .value(0),
              6.0);
    EXPECT_EQ(s(stored(id).value(QStringLiteral("notes"))), QStringLiteral("نزف"));
    EXPECT_FALSE(screen->hasPendingSaves());
    EXPECT_EQ(stack->top(), screen); // the log-out may still be cancelled
}

// Makes the database refuse updates, then changes each of the four editable parts in turn. Each
// must report its own error and keep its text on the page, and the chart and notes must still
// reach the store later.
TEST_F(PerioScreenTest, FailedWritesAreToldInAnErrorToastAndWhatWasTypedStays)
{
    // No delay, so each failing save is tried as soon as the change arrives.
    PerioScreen::gridDelayMs = 0;
    PerioScreen::notesDelayMs = 0;
    const QString id = exam(QStringLiteral("2025-06-02"));
    PerioScreen *screen = openExam(id);
    QPointer<PerioScreen> alive(screen);
    // SQLite runs this before an update of the table and aborts the statement. The text given to
    // RAISE is what the toast must end with.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON cl_perio_charts "
                             "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"));
    // Gives the message of an error toast and an empty string for no toast or an ordinary one, so
    // a success message cannot pass.
    const auto toastShown = [this] {
        const ToastBar *bar = ToastBar::current(window.get());
        return bar && bar->isError() ? bar->message() : QString();
    };
    QComboBox *kind = screen->kindChoice()->comboBox();
    QLineEdit *date = screen->dateField()->lineEdit();
    QTextEdit *notes = screen->notesField()->textEdit();
    const struct
    {
        const char *what;
        std::function<void()> act;
        QString toast;
        std::function<bool()> kept; // what was typed is still on the page
    } cases[] = {
        { "grid",
          [&] {
              clickSite(screen, 12, "pd", 0);
              type(screen, QStringLiteral("5"));
          },
          QStringLiteral("تعذّر حفظ مخطط اللثة: "),
          [&] {
              // Checks the chart's field, the card and the pending flag, since a refused write
              // must not count as saved.
              return siteValue(screen, 12, "pd", 0) == QStringLiteral("5")
                  && cardValue(screen, "pd") == QStringLiteral("5.0 ملم") && screen->hasPendingSaves();
          } },
        { "notes",
          [&] {
              notes->setFocus();
              keys(notes, QStringLiteral("خراج"));
          },
          QStringLiteral("تعذّر حفظ الملاحظات: "),
          [&] { return notes->toPlainText() == QStringLiteral("خراج"); } },
        { "kind",
          [&] {
              // The exam starts as initial, so one step down selects the re-evaluation.
              kind->setFocus();
              QTest::keyClick(kind, Qt::Key_Down);
          },
          QStringLiteral("تعذّر حفظ نوع الفحص: "),
          [&] { return kind->currentText() == QStringLiteral("إعادة تقييم"); } },
        { "date",
          [&] {
              date->setFocus();
              date->selectAll();
              QTest::keyClicks(date, QStringLiteral("2025-05-30"));
          },
          QStringLiteral("تعذّر حفظ تاريخ الفحص: "),
          [&] { return date->text() == QStringLiteral("2025-05-30"); } },
    };
    // The cases share one page and one toast bar. Their opening words differ, so a toast left from
    // the case before cannot end the next wait.
    for (const auto &c : cases) {
        c.act();
        ASSERT_TRUE(QTest::qWaitFor([&] { return toastShown().startsWith(c.toast); }, 30000)) << c.what;
        EXPECT_TRUE(toastShown().endsWith(QStringLiteral("the disk is full"))) << c.what;
        EXPECT_TRUE(c.kept()) << c.what;
    }
    // The store must still hold what the exam was created with, in all four columns.
    const Row row = stored(id);
    EXPECT_TRUE(row.value(QStringLiteral("summary")).isNull());
    EXPECT_TRUE(row.value(QStringLiteral("notes")).isNull());
    EXPECT_EQ(s(row.value(QStringLiteral("kind"))), QStringLiteral("initial"));
    EXPECT_EQ(s(row.value(QStringLiteral("examined_on"))), QStringLiteral("2025-06-02"));

    // The chart and the notes stayed pending: once the store takes writes again, leaving the
    // page writes them.
    db().exec(QStringLiteral("DROP TRIGGER refuse"));
    // Leaving tries the pending writes again, and the page is expected to go now that they
    // succeed.
    ASSERT_TRUE(screen->goBack());
    settle();
    ASSERT_FALSE(alive);
    EXPECT_EQ(storedJson(id, "teeth")
                  .value(QStringLiteral("12"))
                  .toMap()
                  .value(QStringLiteral("pd"))
                  .toList()
                  .value(0),
              5.0);
    EXPECT_EQ(s(stored(id).value(QStringLiteral("notes"))), QStringLiteral("خراج"));
}

// Sends messages of the wrong shape past the chart's own code, to test what the page itself
// accepts before it saves.
TEST_F(PerioScreenTest, OnlyAnObjectOfTeethWithAnObjectOrNullSummaryIsSaved)
{
    PerioScreen::gridDelayMs = 0;
    // Starts with known teeth and a depth of 2, so both the accepted change and its null summary
    // leave a visible difference.
    const QString id = exam(QStringLiteral("2025-06-02"), QStringLiteral(R"({"11": {"x": 1}})"),
                            QStringLiteral(R"({"pd": 2})"));
    PerioScreen *screen = openExam(id);
    int writes = 0;
    QObject::connect(&db(), &LocalDb::changed, screen, [&] { ++writes; });
    // Each goes out in order; only the last one is whole.
    js(screen,
       QStringLiteral("halvora.post('change', {'18': {'x': 1}});"
                      "halvora.post('change');"
                      "halvora.post('change', [1, 2], {'pd': 9});"
                      "halvora.post('change', 'teeth', {'pd': 9});"
                      "halvora.post('change', {'18': {}}, 'summary');"
                      "halvora.post('change', {'18': {}}, [1]);"
                      "halvora.post('change', {'21': {'i': 1}}, null); true"));
    // Messages arrive in the order they were posted, so when the last one has been written, the
    // six before it have been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes > 0; }, 30000));
    settle();
    // One write for seven messages: a missing, string or array summary is refused, and so are
    // teeth that are missing, an array or a string.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(storedJson(id, "teeth"), object(R"({"21": {"i": 1}})"));
    // A null summary is a valid value and clears the stored one, so the card goes from a depth of
    // 2 to a dash.
    EXPECT_TRUE(stored(id).value(QStringLiteral("summary")).isNull());
    EXPECT_EQ(cardValue(screen, "pd"), QStringLiteral("—"));
}

// The chart and the notes are saved by separate delays into the same row. Neither write may put
// back an old value of the other's column.
TEST_F(PerioScreenTest, GridAndNotesTypedTogetherAreBothStored)
{
    const QString id = exam(QStringLiteral("2025-06-02"));
    PerioScreen *screen = openExam(id);
    clickSite(screen, 36, "pd", 2);
    type(screen, QStringLiteral("7"));
    // Waits for the depth to reach the page before the focus moves out of the chart.
    ASSERT_TRUE(QTest::qWaitFor([screen] { return cardValue(screen, "pd6") == QStringLiteral("1"); }, 30000));
    QTextEdit *notes = screen->notesField()->textEdit();
    ASSERT_TRUE(notes);
    notes->setFocus();
    // Typed with a space at each end; the stored note is expected without them.
    keys(notes, QStringLiteral(" التهاب لثة "));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return s(stored(id).value(QStringLiteral("notes"))) == QStringLiteral("التهاب لثة")
                && storedJson(id, "teeth")
                       .value(QStringLiteral("36"))
                       .toMap()
                       .value(QStringLiteral("pd"))
                       .toList()
                       .value(2)
                == 7.0;
        },
        30000));
}

// Runs the same edit through three ways out. Each round must end with the page destroyed and its
// chart and notes stored.
TEST_F(PerioScreenTest, LeavingThePageWritesWhatIsPending)
{
    // The delays are far longer than the test: only leaving the page can write.
    PerioScreen::gridDelayMs = 3600 * 1000;
    PerioScreen::gridMaxWaitMs = 3600 * 1000;
    PerioScreen::notesDelayMs = 3600 * 1000;
    enum class Leave { BackButton, Escape, ShellGoes };
    for (const Leave leave : { Leave::BackButton, Leave::Escape, Leave::ShellGoes }) {
        if (!window) {
            window = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(window.get());
            stack = new PageStack(new QWidget, window.get());
            layout->addWidget(stack);
            window->resize(1360, 860);
            window->show();
        }
        // A new exam each round, so values stored by the round before cannot satisfy the checks.
        const QString id = exam(QStringLiteral("2025-06-02"));
        PerioScreen *screen = openExam(id);
        clickSite(screen, 46, "pd", 0);
        type(screen, QStringLiteral("3"));
        // Chart changes reach the page with a delay, so the card is awaited; the notes are typed
        // into a native field and need no wait.
        ASSERT_TRUE(QTest::qWaitFor([screen] { return cardValue(screen, "pd") == QStringLiteral("3.0 ملم"); },
                                    30000));
        keys(screen->notesField()->textEdit(), QStringLiteral("ملاحظة"));
        ASSERT_TRUE(screen->hasPendingSaves());
        EXPECT_TRUE(stored(id).value(QStringLiteral("summary")).isNull());
        // Turns null when the page is destroyed, which tells a page that is gone from one that is
        // merely hidden.
        QPointer<PerioScreen> alive(screen);
        switch (leave) {
        case Leave::BackButton:
            // The back button is recognised by its tooltip, so changing that text means changing
            // it here too.
            for (QToolButton *b : screen->findChildren<QToolButton *>()) {
                if (b->toolTip() == QStringLiteral("رجوع (Esc)"))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
            break;
        case Leave::Escape:
            // The key goes to the screen itself and not to the chart or the notes, which held the
            // focus while typing.
            screen->setFocus();
            QTest::keyClick(screen, Qt::Key_Escape);
            break;
        case Leave::ShellGoes: // a lock, another member or quitting take the whole shell away
            // Destroying the window destroys the page with it, so here the pending values must be
            // written during destruction.
            window.reset();
            break;
        }
        settle();
        ASSERT_FALSE(alive) << int(leave);
        EXPECT_EQ(storedJson(id, "summary").value(QStringLiteral("pd")).toDouble(), 3.0) << int(leave);
        EXPECT_EQ(storedJson(id, "teeth")
                      .value(QStringLiteral("46"))
                      .toMap()
                      .value(QStringLiteral("pd"))
                      .toList()
                      .value(0),
                  3.0);
        EXPECT_EQ(s(stored(id).value(QStringLiteral("notes"))), QStringLiteral("ملاحظة")) << int(leave);
    }
}

// Follows the order of the writes around a deletion: the typed depth has to be stored before the
// row is marked as deleted, and nothing may follow.
TEST_F(PerioScreenTest, DeletingWritesWhatIsPendingThenRemovesAndWritesNothingMore)
{
    PerioScreen::gridDelayMs = 3600 * 1000;
    PerioScreen::gridMaxWaitMs = 3600 * 1000;
    const QString id = exam(QStringLiteral("2025-06-02"));
    PerioScreen *screen = openExam(id);
    clickSite(screen, 11, "pd", 0);
    type(screen, QStringLiteral("2"));
    ASSERT_TRUE(
        QTest::qWaitFor([screen] { return cardValue(screen, "pd") == QStringLiteral("2.0 ملم"); }, 30000));
    QPointer<PerioScreen> alive(screen);
    // Opens the confirmation; the removal itself starts with the second click, on the button
    // awaited below.
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("perioDelete")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return button(QStringLiteral("حذف")) != nullptr; }, 10000));
    int writes = 0;
    // The store is the context object here, not the screen: a connection tied to the screen would
    // end with it and miss a late write.
    QObject::connect(&db(), &LocalDb::changed, &db(), [&] { ++writes; });
    click(QStringLiteral("حذف"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 10000));
    settle();
    // Removal keeps the row and fills deleted_at, so the depth saved just before can still be
    // read.
    const Row row = stored(id);
    EXPECT_FALSE(s(row.value(QStringLiteral("deleted_at"))).isEmpty());
    EXPECT_EQ(PerioWork::_json(row.value(QStringLiteral("summary"))).value(QStringLiteral("pd")).toDouble(),
              2.0);
    EXPECT_EQ(writes, 2); // the pending save, then the removal
    EXPECT_EQ(stack->depth(), 1);
}

// Neither field has a delay: the store is read directly after the key press, without waiting.
TEST_F(PerioScreenTest, KindAndDateAreSavedAtOnceButAnUnfinishedDateIsNot)
{
    // Stores a kind the list does not know, to see which entry the page falls back to.
    const QString id = exam(QStringLiteral("2025-06-02"), QStringLiteral("{}"), {}, QStringLiteral("odd"));
    PerioScreen *screen = openExam(id);
    QComboBox *kind = screen->kindChoice()->comboBox();
    EXPECT_EQ(kind->currentText(), QStringLiteral("فحص أولي")); // an unknown kind shows as initial
    kind->setFocus();
    // One step down from the entry shown, so the fallback is also where the keyboard starts from.
    QTest::keyClick(kind, Qt::Key_Down);
    EXPECT_EQ(s(stored(id).value(QStringLiteral("kind"))), QStringLiteral("reevaluation"));
    EXPECT_EQ(kind->currentText(), QStringLiteral("إعادة تقييم"));

    QLineEdit *date = screen->dateField()->lineEdit();
    date->setFocus();
    date->selectAll();
    // One digit short of a full date. The stored date must stay until the next key makes it
    // 2024-05-07.
    QTest::keyClicks(date, QStringLiteral("2024-05-0"));
    EXPECT_EQ(s(stored(id).value(QStringLiteral("examined_on"))), QStringLiteral("2025-06-02"));
    QTest::keyClicks(date, QStringLiteral("7"));
    EXPECT_EQ(s(stored(id).value(QStringLiteral("examined_on"))), QStringLiteral("2024-05-07"));
}

// Opens exams whose stored teeth are not what the chart expects. The chart must still be drawn,
// and merely opening such an exam must not change what is stored.
TEST_F(PerioScreenTest, StoredTeethThatAreNotAnObjectOrHoldScriptMountWithoutRunningOrWriting)
{
    // With no delay, a write caused by opening the page would show up within the test.
    PerioScreen::gridDelayMs = 0;
    // Pasted into the page as raw markup, this text would close the surrounding script element and
    // start one of its own, which sets the title and posts an empty chart.
    const QString script = QStringLiteral(
        R"({"18": {"x": 1, "n": "</script><script>document.title='ran';halvora.post('change', {}, {})</script>"}})");
    for (const QString &teeth : { QStringLiteral("not json"), QStringLiteral("[1,2]"), script }) {
        const QString id = exam(QStringLiteral("2025-06-02"), teeth);
        int writes = 0;
        // Connected after the insert, so that is not counted, and cut at the end of the round
        // because the handler refers to a counter that lives for one round.
        const QMetaObject::Connection counting
            = QObject::connect(&db(), &LocalDb::changed, &db(), [&] { ++writes; });
        PerioScreen *screen = openExam(id);
        ASSERT_TRUE(screen->isMounted()) << teeth.toStdString();
        // Text that is no JSON object still gives a full chart of 32 teeth.
        EXPECT_EQ(js(screen, QStringLiteral("document.querySelectorAll('button.num').length")).toInt(), 32);
        EXPECT_NE(js(screen, QStringLiteral("document.title")).toString(), QStringLiteral("ran"));
        // A stored script that became an element would make this 3.
        EXPECT_EQ(js(screen, QStringLiteral("document.scripts.length")).toInt(), 2);
        settle();
        EXPECT_EQ(writes, 0) << teeth.toStdString();
        // The unreadable text is left exactly as it was, not replaced by an empty chart.
        EXPECT_EQ(s(stored(id).value(QStringLiteral("teeth"))), teeth);
        QObject::disconnect(counting);
        stack->pop();
        settle();
    }
    // The stored text reached the chart as a value: tooth 18 is missing there.
    const QString id = exam(QStringLiteral("2025-06-03"), script);
    PerioScreen *screen = openExam(id);
    EXPECT_TRUE(
        js(screen, QStringLiteral("document.querySelector('%1').disabled").arg(siteSelector(18, "pd", 0)))
            .toBool());
}

// Prints an exam of a patient whose name holds markup, then checks the header in the page, the
// job's name and the PDF's paper size.
TEST_F(PerioScreenTest, PrintingPutsTheHeaderAsTextAndPrintsA4Landscape)
{
    // Passing the id renames the fixture's patient instead of adding another.
    clinic->savePatient({ { QStringLiteral("id"), patientId },
                          { QStringLiteral("name"), QStringLiteral("<b>سعاد</b> & أخت") } });
    const QString id
        = exam(QStringLiteral("2025-06-02"), QStringLiteral("{}"), QStringLiteral(R"({"pd": 2.5})"));
    PerioScreen *screen = openExam(id);
    // Set up before the click, so the signal cannot be missed.
    QSignalSpy printed(screen->component(), &WebComponent::printed);
    click(QStringLiteral("طباعة"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.size() == 1; }, 60000));
    EXPECT_TRUE(printed.at(0).at(0).toBool());
    // No b element in the header means the name was inserted as text; the next check finds its
    // tags as literal characters.
    EXPECT_EQ(js(screen, QStringLiteral("document.querySelectorAll('#head b').length")).toInt(), 0);
    const QString head = js(screen, QStringLiteral("document.getElementById('head').textContent")).toString();
    EXPECT_TRUE(head.contains(QStringLiteral("المريض: <b>سعاد</b> & أخت — ملف "))) << head.toStdString();
    EXPECT_TRUE(head.contains(QStringLiteral("متوسط العمق 2.5 ملم"))) << head.toStdString();

    // The job, and so the file a print to PDF proposes, is named after the chart, the patient
    // and the exam's date, without the characters a file name cannot hold.
    EXPECT_EQ(fakes.printing->dialogJobs,
              QStringList { QStringLiteral("مخطط اللثة - b سعاد b & أخت - 2025-06-02") });
    ASSERT_EQ(fakes.printing->dialogPdfs.size(), 1);
    QFile pdf(fakes.printing->dialogPdfs.first());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const PdfReader reader(pdf.readAll());
    ASSERT_GE(reader.pages(), 1);
    // A4 is 210 by 297 mm, about 595 by 842 points at 72 to the inch. The longer side as the width
    // means landscape.
    EXPECT_NEAR(reader.pageSize(1).width(), 842, 1);
    EXPECT_NEAR(reader.pageSize(1).height(), 595, 1);
}

// Comparing the header's text would not notice a wrong reading direction, since the characters are
// stored in the same order either way. The test therefore measures where each one is drawn.
TEST_F(PerioScreenTest, ThePrintedHeaderShowsDatesAndFiguresAsWritten)
{
    // An Arabic line would turn a date written with dashes around ("17-12-2026") and put the
    // percent sign before its number; the header's values stand as isolates and read as written.
    const QString id
        = exam(QStringLiteral("2026-12-17"), QStringLiteral("{}"), QStringLiteral(R"({"bop": 45})"));
    PerioScreen *screen = openExam(id);
    QSignalSpy printed(screen->component(), &WebComponent::printed);
    click(QStringLiteral("طباعة"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.size() == 1; }, 60000));

    // Each isolate's characters from left to right, as the page lays the header out on paper.
    const QStringList shown = js(screen, QStringLiteral(R"JS(
(function () {
  var head = document.getElementById('head');
  head.style.display = 'block';
  var all = [];
  head.querySelectorAll('bdi').forEach(function (bdi) {
    var node = bdi.firstChild, chars = [];
    for (var k = 0; node && k < node.length; ++k) {
      var range = document.createRange();
      range.setStart(node, k);
      range.setEnd(node, k + 1);
      chars.push({ x: range.getBoundingClientRect().left, c: node.data[k] });
    }
    chars.sort(function (a, b) { return a.x - b.x; });
    all.push(chars.map(function (e) { return e.c; }).join(''));
  });
  head.style.display = '';
  return all;
})()
)JS"))
                                  .toStringList();
    // The script sorts each isolate's characters by their left edge, so a date drawn the wrong way
    // round would give 17-12-2026 and fail. It shows the header while measuring, because
    // characters of an undisplayed element have no position.
    for (const QString &value :
         { QStringLiteral("2026-12-17"), QStringLiteral("45%"), QStringLiteral("4–5"), QStringLiteral("≥6") })
        EXPECT_TRUE(shown.contains(value)) << value.toStdString() << " in " << shown.join(u'|').toStdString();
}

// Takes two ids that lead to no exam, one removed and one never stored. Neither may create a
// chart, yet the user must be able to go back.
TEST_F(PerioScreenTest, ADeletedOrMissingExamStaysOnItsLoadingIndicator)
{
    const QString gone = exam(QStringLiteral("2025-06-02"));
    PerioWork::remove(*clinic, gone);
    for (const QString &id : { gone, QStringLiteral("no-such-exam") }) {
        // Opened without waiting for a mounted chart, as none will come.
        auto *screen = open(new PerioScreen(*clinic, id));
        EXPECT_FALSE(screen->isShown());
        EXPECT_FALSE(screen->component());
        EXPECT_TRUE(screen->hasBack());
        EXPECT_TRUE(screen->goBack());
        settle();
        EXPECT_EQ(stack->depth(), 1);
    }
}

TEST_F(PerioScreenTest, ThePageFitsInTheHtmlDataAViewTakes)
{
    // Compared in UTF-8 bytes, not characters: an Arabic letter takes two bytes, so the character
    // count would be too low.
    const QString page = PerioPage::html();
    ASSERT_FALSE(page.isEmpty());
    EXPECT_LT(page.toUtf8().size(), WebComponent::maxHtmlBytes);
}

// Builds the application's root view around the exam page, then takes the shell away by a lock in
// one round and by a change of member in the other.
TEST_F(PerioScreenTest, ALockOrAnotherMemberWritesWhatIsPending)
{
    PerioScreen::gridDelayMs = 3600 * 1000;
    PerioScreen::gridMaxWaitMs = 3600 * 1000;
    desk->stage = Stage::ready;
    StageViews views;
    views.shell
        = [](Desk &, const QList<NavItem> &, QWidget *parent) { return new PageStack(new QWidget, parent); };
    views.lock = [](Desk &, QWidget *parent) { return new QWidget(parent); };
    for (const bool lock : { true, false }) {
        // Each round begins as the same member with the stage ready, because the round before
        // ended locked or as someone else.
        signIn(QStringLiteral("doc"));
        desk->stage = Stage::ready;
        DeskApp app(
            *desk, [](Desk &) { return QList<NavItem>(); }, nullptr, views);
        app.resize(1360, 860);
        app.show();
        auto *shellStack = qobject_cast<PageStack *>(app.shown());
        ASSERT_TRUE(shellStack);
        const QString id = exam(QStringLiteral("2025-06-02"));
        // Pushed onto the stack inside the root view, not the fixture's own, so it goes when that
        // shell goes.
        auto *screen = new PerioScreen(*clinic, id);
        shellStack->push(screen);
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->isMounted(); }, 60000));
        clickSite(screen, 21, "pd", 1);
        type(screen, QStringLiteral("5"));
        ASSERT_TRUE(
            QTest::qWaitFor([screen] { return cardValue(screen, "pd4") == QStringLiteral("1"); }, 30000));
        ASSERT_TRUE(screen->hasPendingSaves());
        QPointer<PerioScreen> alive(screen);
        if (lock) {
            desk->lock();
        } else {
            signIn(QStringLiteral("mgr"));
            // The root view is told of the new member through this notification.
            desk->notify();
        }
        settle();
        // The root view is still alive here, so the page went with its shell and not with the end
        // of the round.
        ASSERT_FALSE(alive) << lock;
        // The typed 5 falls in the 4 to 5 range and is counted once under pd4.
        EXPECT_EQ(storedJson(id, "summary").value(QStringLiteral("pd4")).toDouble(), 1.0) << lock;
    }
}
