/*
 * Runs the whole program on a fresh sample copy, once as it is and once with save/system.sav
 * removed, and judges each run by how it ended and by what its log says.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/sample_copy.h"

namespace {

// The logo sequence takes about 150 frames before the change to the title.
TEST(ProgramSaves, TheSystemSaveLoadsAndTheLogoReachesTheTitle)
{
    // By the count above, 200 frames leave about 50 to spare after the change to the title.
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "200"}), 0);
    const std::string log = copy.Log();
    EXPECT_EQ(log.find("Failed CGameState::Load:"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
    EXPECT_NE(log.find("CTitleTask"), std::string::npos) << log;
}

TEST(ProgramSaves, WithoutTheSystemSaveTheRunEnds)
{
    thvtest::SampleCopy copy;
    std::filesystem::remove(copy.path() / "save" / "system.sav");
    const thvtest::RunResult code = copy.RunGame({"--frames", "200"});
    EXPECT_TRUE(code.Exited()) << code; // it ended by itself
    const std::string log = copy.Log();
    const std::size_t missing = log.find("NotFound:system.sav");
    const std::size_t failed = log.find("Failed CGameState::Load:system");
    const std::size_t change = log.find("Failed TaskChange To:-2147483647");
    // All three must be found before their order is compared: npos is the largest size_t, so an
    // absent last line would pass as a later one.
    ASSERT_NE(missing, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    ASSERT_NE(change, std::string::npos) << log;
    EXPECT_LT(missing, failed);
    EXPECT_LT(failed, change);
    EXPECT_EQ(log.find("CTitleTask"), std::string::npos) << log;
}

} // namespace
