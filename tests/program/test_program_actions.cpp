/*
 * Runs the program for 30 frames on a fresh sample copy and judges it by exit code and log. Damage
 * goes into the boot archive before the run, since the log read afterwards is the evidence.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramActions, TheSampleLoadsItsActionDefinitionsAtStartUp)
{
    thvtest::SampleCopy copy;
    // Shows that the three definitions are in the archive with content, so a log without
    // complaints is about real files.
    for (const char* name : {"mc00.acml", "sk_flare.acml", "ar_frost.acml"})
        EXPECT_FALSE(copy.EntryBytes("boot", name).empty()) << name;
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_EQ(log.find("Failed Parse:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Setup:"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
}

TEST(ProgramActions, ATruncatedDefinitionIsLoggedAndTheGameStillStarts)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"ar_frost.acml"});
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Failed Parse:ar_frost.acml\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Initialize"), std::string::npos) << log;
}

// One skill's definition missing refuses that skill (it is not offered), not the start-up.
TEST(ProgramActions, AMissingDefinitionIsLoggedAndTheGameStillStarts)
{
    thvtest::SampleCopy copy;
    copy.RepackWithout("boot", {"sk_flare.acml"});
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    // Both lines are searched as one string, so they must stand next to each other and in this
    // order.
    EXPECT_NE(log.find("NotFound:sk_flare.acml\nFailed Load:sk_flare.acml (js.tbl 2003)\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Failed Initialize"), std::string::npos) << log;
}

} // namespace
