// Start-up reports where its time goes: one log line with the milliseconds of each initializer,
// one with those of each step of the game's own resources.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramStartup, LogsTheMillisecondsOfEachStep)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "1"}), 0);
    const std::string log = copy.Log();
    const std::regex initializers("Startup ms: COMInitializer=\\d+ WSAInitializer=\\d+ DSound8Initializer=\\d+ "
                                  "[A-Za-z0-9 =]*D3D8Initializer=\\d+ SpecificInitializer=\\d+\n");
    EXPECT_TRUE(std::regex_search(log, initializers)) << log;
    const std::regex steps("Startup ms of InitResource: window=\\d+ SetUpScreenEffects=\\d+ saves=\\d+ "
                           "RegisterMedia=\\d+ InitSound=\\d+ LoadGameTables=\\d+ BuildFadeTable=\\d+ "
                           "CreateFonts=\\d+ InitInputDevices=\\d+ RegisterBehaviorCommands=\\d+ "
                           "InitVisualCaches=\\d+ InitEffects=\\d+ LoadWordFilter=\\d+ motion_handlers=\\d+ "
                           "SetUpScreenEffectHolders=\\d+\n");
    EXPECT_TRUE(std::regex_search(log, steps)) << log;
}

} // namespace
