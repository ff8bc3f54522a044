// The motion callbacks in the program: start-up registers the player's "cb_pc" with all
// twenty-two names after the humanoid's "cb_local", then the fighters' "cb_npc" with its thirteen,
// and the sample still runs clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramPlayerCallbacks, StartUpRegistersCbPcAndCbNpcAfterCbLocal)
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
    const auto npc = log.find("Register cb_npc:");
    ASSERT_NE(npc, std::string::npos) << log;
    EXPECT_LT(pc, npc);
    EXPECT_EQ(log.substr(npc, log.find('\n', npc) - npc),
              "Register cb_npc:ChargeReset,Counter,CounterB,DeadCheck,DownRecover,LandRun,LostLand,MSWait,MSWait2,"
              "MagicFinish,SlamLand,Step,VictimLand");
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

} // namespace
