/*
 * Checks that a list of keyed rows is updated in place and that the buttons in its cells act on
 * the right clicks. keyed() makes the rows for both tests, and its version number lets a row
 * change its text while its key stays. The first test carries one model through a chain of
 * updates, each starting from the rows the step before left, and counts the signals. The second
 * sends mouse events with set timestamps to one fixed point and swaps the rows between clicks.
 */
#include "keyed_list.h"
#include "kit_support.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Rows named by their keys; a row's text is its key followed by its version.
QList<KeyedRow> keyed(const QList<QPair<QString, int>> &versions,
                      const std::function<void(QString)> &pressed = {})
{
    QList<KeyedRow> result;
    for (const auto &[key, version] : versions) {
        const QString name = key;
        result.append({ key,
                        { cellText(key + QLatin1Char('.') + QString::number(version)),
                          Cell::button(QStringLiteral("تم"), [pressed, name] {
                              // The callback defaults to an empty std::function, and calling one
                              // would throw std::bad_function_call.
                              if (pressed)
                                  pressed(name);
                          }) } });
    }
    return result;
}

QStringList keysOf(const KeyedListModel &model)
{
    QStringList keys;
    for (int r = 0; r < model.rowCount(); ++r)
        keys << model.row(r).key;
    return keys;
}

} // namespace

using KeyedListTest = KitTest;

TEST_F(KeyedListTest, RowsAreTakenInPlaceByKey)
{
    KeyedListModel model(2, nullptr);
    model.setRows(keyed({ { QStringLiteral("a"), 1 },
                          { QStringLiteral("b"), 1 },
                          { QStringLiteral("c"), 1 },
                          { QStringLiteral("d"), 1 } }));
    // Starts at row 2; it must still find c at row 2 once x is added and b removed, and at row 3
    // in the last step.
    const QPersistentModelIndex c(model.index(2, 0));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy relaid(&model, &QAbstractItemModel::layoutChanged);
    // The steps build on each other and can't be reordered alone: "moved" expects one layout
    // change and nothing else because x and y are already there and b is already gone.
    const struct
    {
        const char *name;
        QList<QPair<QString, int>> rows;
        QStringList keys;
        // The first counts rows, the others count signals, one for each run of neighbouring rows.
        // In "one gone, two new" x and y land at opposite ends, so two insertions are expected,
        // and b is one removal.
        int changedRows, insertedRuns, removedRuns, relaidOut;
    } steps[] = {
        { "nothing changed",
          { { QStringLiteral("a"), 1 },
            { QStringLiteral("b"), 1 },
            { QStringLiteral("c"), 1 },
            { QStringLiteral("d"), 1 } },
          { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") },
          0,
          0,
          0,
          0 },
        { "one row changed",
          { { QStringLiteral("a"), 1 },
            { QStringLiteral("b"), 2 },
            { QStringLiteral("c"), 1 },
            { QStringLiteral("d"), 1 } },
          { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") },
          1,
          0,
          0,
          0 },
        { "one gone, two new",
          { { QStringLiteral("x"), 1 },
            { QStringLiteral("a"), 1 },
            { QStringLiteral("c"), 1 },
            { QStringLiteral("d"), 1 },
            { QStringLiteral("y"), 1 } },
          { QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"),
            QStringLiteral("y") },
          0,
          2,
          1,
          0 },
        { "moved",
          { { QStringLiteral("d"), 1 },
            { QStringLiteral("x"), 1 },
            { QStringLiteral("a"), 1 },
            { QStringLiteral("c"), 1 },
            { QStringLiteral("y"), 1 } },
          { QStringLiteral("d"), QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("c"),
            QStringLiteral("y") },
          0,
          0,
          0,
          1 },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // A spy keeps adding up, so without clearing, a step would also count the signals of
        // earlier ones.
        changed.clear();
        inserted.clear();
        removed.clear();
        relaid.clear();
        model.setRows(keyed(step.rows));
        EXPECT_EQ(keysOf(model), step.keys);
        int rows = 0;
        // dataChanged holds its first and last index, both included, so a signal for row 1 alone
        // gives 1 - 1 + 1 = 1. Summing rows gives the same result whether changes come in one
        // signal or several.
        for (const QList<QVariant> &signal : std::as_const(changed))
            rows += signal.at(1).toModelIndex().row() - signal.at(0).toModelIndex().row() + 1;
        EXPECT_EQ(rows, step.changedRows);
        EXPECT_EQ(inserted.size(), step.insertedRuns);
        EXPECT_EQ(removed.size(), step.removedRuns);
        EXPECT_EQ(relaid.size(), step.relaidOut);
        for (int r = 0; r < model.rowCount(); ++r)
            EXPECT_EQ(model.row(r).cells.at(0).text.section(QLatin1Char('.'), 0, 0), model.row(r).key);
        // An index kept on a row follows it wherever it goes.
        ASSERT_TRUE(c.isValid());
        EXPECT_EQ(model.row(c.row()).key, QStringLiteral("c"));
    }
}

TEST_F(KeyedListTest, AButtonActsOnItsClickAndTheSecondClickOfADoubleClickStaysOnIt)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *list = new KeyedList({ { .flex = 1 }, { .width = 90 } }, &page);
    column->addWidget(list);
    column->addStretch(1);
    QStringList pressed;
    // A press on a row takes that row away: the next row comes under the pointer.
    const auto press = [&](const QString &key) { pressed << key; };
    list->setRows(keyed({ { QStringLiteral("a"), 1 }, { QStringLiteral("b"), 1 } }, press));
    page.resize(600, 300);
    page.show();
    settle();
    // Taken once, in viewport coordinates, so after the update it points at whatever row is first
    // then.
    const QPoint spot = list->cellRect(0, 1).center();
    const auto send = [&](QEvent::Type type, quint64 time) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, QPointF(spot), list->viewport()->mapToGlobal(QPointF(spot)), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // Times are given by hand, so the distance between clicks doesn't depend on how fast the
        // test runs.
        event.setTimestamp(time);
        QApplication::sendEvent(list->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, 1000);
    send(QEvent::MouseButtonRelease, 1000);
    EXPECT_EQ(pressed, QStringList { QStringLiteral("a") });
    list->setRows(keyed({ { QStringLiteral("b"), 1 } }, press));
    // The second click, within the interval, lands on b's button: swallowed.
    send(QEvent::MouseButtonPress, 1100);
    send(QEvent::MouseButtonDblClick, 1100);
    send(QEvent::MouseButtonRelease, 1100);
    EXPECT_EQ(pressed, QStringList { QStringLiteral("a") });
    // A click later acts.
    const quint64 later = 1100 + QApplication::doubleClickInterval() + 1;
    send(QEvent::MouseButtonPress, later);
    send(QEvent::MouseButtonRelease, later);
    EXPECT_EQ(pressed, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));

    // From the keyboard: Space presses the current button.
    list->setFocus();
    // Row 0 is b by now, so b is recorded a second time; press only records and leaves the rows as
    // they are.
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(pressed, (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b") }));
}
