// The visual caches' start-up in the program: the sample's "rrpl.tbl" is opened, and a boot
// archive without it ends the start-up.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramVisual, TheSampleStartsWithItsNameReplacementTable)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_EQ(log.find("rrpl.tbl"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Initialize:"), std::string::npos) << log;
    EXPECT_NE(log.find("Release VisualCaches\n"), std::string::npos) << log;
}

TEST(ProgramVisual, WithoutTheNameReplacementTableTheStartUpEnds)
{
    thvtest::SampleCopy copy;
    copy.RepackWithout("boot", {"rrpl.tbl"});
    const thvtest::RunResult code = copy.RunGame({"--frames", "30"});
    EXPECT_NE(code, 0);
    EXPECT_TRUE(code.Exited()) << code; // it ended by itself
    const std::string log = copy.Log();
    const std::size_t error = log.find("NotFound:rrpl.tbl\n");
    const std::size_t failed = log.find("Failed Initialize:SpecificInitializer\n");
    ASSERT_NE(error, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(error, failed);
}

} // namespace
