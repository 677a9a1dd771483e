// The fixture of a test of the stand-in's world: a fresh world for each test, and at its end
// no host image left alive.
#pragma once

#include "world.h"

#include <gtest/gtest.h>

namespace kvtest {

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { standin::resetWorld(); }
    void TearDown() override
    {
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
    }
};

} // namespace kvtest
