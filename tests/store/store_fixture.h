#pragma once

#include "clock.h"
#include "local_db.h"
#include "scoped_globals.h"

#include <gtest/gtest.h>
#include <memory>

#include <QSignalSpy>
#include <QTemporaryDir>

// A fresh store in a temporary folder, a spy on its change notifications and a fixed clock.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        m_clock.emplace([this] { return now; });
        db = LocalDb::open(dir.filePath(QStringLiteral("halvora-clinic.db")));
        spy = std::make_unique<QSignalSpy>(db.get(), &LocalDb::changed);
    }
    void TearDown() override { m_clock.reset(); }

    std::optional<ScopedClock> m_clock;

    // Number of notifications since the last call.
    int notified()
    {
        const int count = int(spy->count());
        spy->clear();
        return count;
    }

    Row row(const QString &table, const QString &id) { return db->find(table, id).value_or(Row()); }

    QTemporaryDir dir;
    QDateTime now { QDate(2024, 3, 1), QTime(10, 0, 0), Qt::UTC };
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<QSignalSpy> spy;
};
