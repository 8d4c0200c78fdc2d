#pragma once

#include "alerts.h"
#include "fake_platform.h"
#include "password_memory.h"
#include "scoped_globals.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// A temporary folder for the desk's files, the fake platform services installed, no alerts
// left from an earlier test and cheap password hashing (restored afterwards).
class DeskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fakes = FakePlatform::install();
        Alerts::reset();
        m_rounds.emplace(1000);
    }

    void TearDown() override { m_rounds.reset(); }

    std::optional<ScopedPasswordRounds> m_rounds;

    QTemporaryDir dir;
    FakePlatform fakes;
};
