// The player's motion callbacks in the program: start-up registers "cb_pc" with all twenty-two
// names after the humanoid's "cb_local", and the sample still runs clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramPlayerCallbacks, StartUpRegistersCbPcAfterCbLocal)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "60"}), 0);
    const std::string log = copy.Log();
    const auto local = log.find("Register cb_local:");
    const auto pc = log.find("Register cb_pc:");
    ASSERT_NE(local, std::string::npos) << log;
    ASSERT_NE(pc, std::string::npos) << log;
    EXPECT_LT(local, pc);
    const std::string names = log.substr(pc, log.find('\n', pc) - pc);
    EXPECT_EQ(std::count(names.begin(), names.end(), ','), 21) << names;
    for (const char* name : {"StandJump", "Step", "FTJumpB", "MSWait2", "MagicFinish"})
        EXPECT_NE(names.find(name), std::string::npos) << name;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

} // namespace
