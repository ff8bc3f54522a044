// The motion commands in the program: start-up fills the command registry before anything
// loads a behaviour file, and the sample still runs clean.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramMotion, StartUpRegistersTheFiftyFiveCommands)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "60"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Register BehaviorCommands:55\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound"), std::string::npos) << log;
}

} // namespace
