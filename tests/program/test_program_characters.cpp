#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/sample_copy.h"

namespace {

// Start-up fills the humanoid's motion-event table "cb_local" with its eight callbacks, and a
// headless run of the sample stays free of failures.
TEST(ProgramCharacters, StartUpFillsTheHumanoidCallbacksAndTheRunFailsNothing)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "60"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Register cb_local:ChargeReset,DeadCheck,DownRecover,LostLand,MSWait,MSWait2,SlamLand,"
                       "VictimLand\n"),
              std::string::npos)
        << log;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_NE(line.rfind("Failed", 0), 0u) << line;
}

} // namespace
