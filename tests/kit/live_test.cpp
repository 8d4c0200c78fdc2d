/*
 * Checks when a Live view loads, which result it shows and what survives a reload. In most tests
 * Loads supplies the loads: each waits on its own gate and gives its number as the value, so the
 * test decides the order in which they finish. Creating the view starts the first load,
 * db->touch() starts another, and opening a gate delivers the result before open() returns.
 * build() then puts the value into the placeholder of a line edit.
 */
#include "kit_support.h"
#include "live.h"
#include "local_db.h"

#include <deque>
#include <memory>

#include <QCoroSignal>
#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

namespace {

// Loads that finish when the test says so, in any order.
struct Loads
{
    // Gates are never removed, so gates.at(n) belongs to load n + 1; the pointers keep their
    // addresses steady while the deque grows.
    std::deque<std::unique_ptr<Gate>> gates;
    int started = 0;
    int next = 0; // the value the next load will give

    QCoro::Task<int> load()
    {
        // Fixed at the start, not at the end: load 2 gives 2 even if load 3 finishes first.
        const int value = ++next;
        ++started;
        gates.push_back(std::make_unique<Gate>());
        Gate *gate = gates.back().get();
        co_await qCoro(gate, &Gate::opened);
        co_return value;
    }
};

class LiveTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        db = LocalDb::open(dir.filePath(QStringLiteral("live.db")));
    }

    // Declared before db, so the database is destroyed before its directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
};

// The builder keeps one line edit and shows the value in its placeholder.
QWidget *build(QWidget *current, const int &value)
{
    // current is null on the first build; later it is the edit returned before, so what the user
    // typed stays in it.
    auto *edit = current ? static_cast<QLineEdit *>(current) : new QLineEdit;
    edit->setPlaceholderText(QString::number(value));
    return edit;
}

} // namespace

TEST_F(LiveTest, SpinnerUntilTheFirstValue)
{
    Loads loads;
    Live<int> live(
        *db, [&] { return loads.load(); }, build);
    EXPECT_TRUE(live.isSpinning());
    EXPECT_EQ(loads.started, 1);
    loads.gates.at(0)->open();
    EXPECT_FALSE(live.isSpinning());
    EXPECT_EQ(live.value(), 1);
}

TEST_F(LiveTest, LoadsFinishingInReverseOrderShowTheLatest)
{
    Loads loads;
    Live<int> live(
        *db, [&] { return loads.load(); }, build);
    loads.gates.at(0)->open();
    db->touch(); // load 2
    db->touch(LocalDb::ChangeSource::Pull); // load 3: pulled changes reload too
    ASSERT_EQ(loads.started, 3);
    loads.gates.at(2)->open();
    EXPECT_EQ(live.value(), 3);
    loads.gates.at(1)->open(); // stale: dropped
    EXPECT_EQ(live.value(), 3);
    EXPECT_EQ(static_cast<QLineEdit *>(live.content())->placeholderText(), QStringLiteral("3"));
}

TEST_F(LiveTest, TypedTextAndFocusSurviveAReload)
{
    Loads loads;
    Live<int> live(
        *db, [&] { return loads.load(); }, build);
    live.show();
    loads.gates.at(0)->open();
    auto *edit = static_cast<QLineEdit *>(live.content());
    edit->setText(QStringLiteral("سار"));
    edit->setFocus();
    db->touch();
    loads.gates.at(1)->open();
    EXPECT_EQ(live.content(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("سار"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("2"));
}

TEST_F(LiveTest, DependenciesReloadOnlyWhenTheyChange)
{
    Loads loads;
    Live<int> live(*db, [&] { return loads.load(); }, build, { QStringLiteral("سارة"), 5 });
    EXPECT_EQ(loads.started, 1);
    live.setDeps({ QStringLiteral("سارة"), 5 });
    EXPECT_EQ(loads.started, 1);
    live.setLoader([&] { return loads.load(); }); // a new loader alone does not load
    EXPECT_EQ(loads.started, 1);
    live.setDeps({ QStringLiteral("سارة"), 6 });
    EXPECT_EQ(loads.started, 2);
    // A longer list counts as a change too, even though its first two values are the same.
    live.setDeps({ QStringLiteral("سارة"), 6, 1 });
    EXPECT_EQ(loads.started, 3);
    for (auto &gate : loads.gates)
        gate->open();
}

TEST_F(LiveTest, FailedLoadKeepsWhatWasShown)
{
    int calls = 0;
    Live<int> live(
        *db,
        [&]() -> QCoro::Task<int> {
            // Without a co_await the load ends at once, so no gate is needed. The second call
            // throws and the view stays at 1; the third gives 3, which shows that a failure
            // doesn't stop later reloads.
            if (++calls == 2)
                throw std::runtime_error("no such table");
            co_return calls;
        },
        build);
    EXPECT_EQ(live.value(), 1);
    db->touch();
    EXPECT_EQ(live.value(), 1);
    db->touch();
    EXPECT_EQ(live.value(), 3);
}

TEST_F(LiveTest, ViewGoneBeforeItsLoadEnds)
{
    Loads loads;
    auto *live = new Live<int>(
        *db, [&] { return loads.load(); }, build);
    delete live;
    loads.gates.at(0)->open(); // finishes into nothing
    db->touch(); // no listener left
    EXPECT_EQ(loads.started, 1);
}
