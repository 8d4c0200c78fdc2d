// The write-ahead log is copied back into the database by a worker connection, never inside
// a commit of the program's own connection.
#include "store_fixture.h"

#include <QTest>

namespace {

using StoreCheckpointTest = StoreTest;

TEST_F(StoreCheckpointTest, CommitsLeaveCheckpointsToTheWorker)
{
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA wal_autocheckpoint")), 0);
    EXPECT_EQ(db->checkpoints(), 0);

    // About 6 MB of rows in one commit: well past the log length that asks for a checkpoint.
    const QString notes(1000, QLatin1Char('n'));
    db->tx([&](Tx &tx) {
        for (int k = 0; k < 6000; ++k)
            tx.insert(QStringLiteral("cl_patients"),
                      { { QStringLiteral("name"), QStringLiteral("مريض %1").arg(k) },
                        { QStringLiteral("notes"), notes } });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return db->checkpoints() > 0; }, 30000));

    // Everything is in the file: a fresh connection reads it all.
    const QString path = db->path;
    db.reset();
    const auto reopened = LocalDb::open(path);
    EXPECT_EQ(reopened->scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients")), 6000);
}

} // namespace
