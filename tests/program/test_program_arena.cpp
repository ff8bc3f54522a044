/*
 * Swaps the boot archive's logo.lua for a script that calls the arena functions and logs their
 * results, then looks for those lines in the log after a 20-frame run. The second test also halves
 * the arena file, so the parse failure and the script's own line must both appear.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_copy.h"

namespace {

// In place of logo.lua: the player joins the sample arena and exports a group, both logged,
// then the script waits out the run.
const char* const kScript = "-- arena check\n"
                            "local arml = sys.makeArml('arena01.arml', 'Sample', '')\n"
                            "sys.log('arena: ' .. arml)\n"
                            "sys.log('arena group: ' .. sys.arenaGroupB64('Sample', '', 'Ready', 'player', 10))\n"
                            "sys.wait(sys.timer_f(600))\n";

// A text shorter than three bytes, even an empty one, compares unequal and gives false.
bool IsScript(const std::string& bytes) { return bytes.compare(0, 3, "-- ") == 0; }

TEST(ProgramArena, ScriptsJoinTheSampleArenaAndExportAGroup)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) { return std::string(kScript); });
    ASSERT_EQ(copy.RunGame({"--frames", "20"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("1 string=arena: arml:"), std::string::npos) << log;
    EXPECT_NE(log.find("1 string=arena group: <group lv=\"10\" win=\"0\" los=\"0\" date=\"_DATE_\" key=\"_KEY_\" "
                       "pass=\"_PASS_\" encoded=\"yes\">"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Failed Parse:"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
}

TEST(ProgramArena, ACutOffArenaFileLogsFailedParse)
{
    thvtest::SampleCopy copy;
    // The function is given bytes but no file name, so the opening "-- " tells the script from the
    // arena file; logo.lua must keep starting that way.
    copy.RepackDamaged("boot", {"logo.lua", "arena01.arml"}, [](const std::string& bytes) {
        return IsScript(bytes) ? std::string(kScript) : thvtest::SampleCopy::FirstHalf(bytes);
    });
    ASSERT_EQ(copy.RunGame({"--frames", "20"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Failed Parse:arena01.arml\n"), std::string::npos) << log;
    EXPECT_NE(log.find("1 string=arena: arml:"), std::string::npos) << log;
}

} // namespace
