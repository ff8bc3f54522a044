/*
 * Runs the sample game for thirty frames on fresh copies and judges it by exit code and log:
 * intact data must load and name its items, while a missing or spoilt table must end the start-up
 * with code 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramItems, TheSampleLoadsTheItemTablesAndNamesItems)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Load:"), std::string::npos) << log;
    // One unbroken search string, so the three lines must stand next to each other in this order.
    EXPECT_NE(log.find("1 string=logo.lua: items\n2 string=Healing Herb\n3 string=Bronze Sword\n"), std::string::npos)
        << log;
}

TEST(ProgramItems, AMissingOrDamagedItemTableEndsTheStartUp)
{
    const struct {
        const char* entry;
        bool damaged;
        const char* error;
    } cases[] = {{"m.tbl", false, "NotFound:m.tbl\n"}, {"equip.tbl", true, "Failed Load:equip.tbl\n"},
                 {"n.tbl", true, "Failed Load:n.tbl\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        thvtest::SampleCopy copy;
        // Only the first three bytes are replaced, so the entry keeps its length.
        if (c.damaged) // the magic spoilt: the header is refused
            copy.RepackDamaged("boot", {c.entry}, [](const std::string& bytes) { return "xbl" + bytes.substr(3); });
        else
            copy.RepackWithout("boot", {c.entry});
        EXPECT_EQ(copy.RunGame({"--frames", "30"}), 1);
        const std::string log = copy.Log();
        const std::size_t error = log.find(c.error);
        const std::size_t failed = log.find("Failed Initialize:SpecificInitializer\n");
        // Both must be found before they are compared: npos is the largest size_t, so a missing
        // second line would pass the order check.
        ASSERT_NE(error, std::string::npos) << log;
        ASSERT_NE(failed, std::string::npos) << log;
        EXPECT_LT(error, failed);
        EXPECT_EQ(log.find("logo.lua"), std::string::npos) << log; // no scene ran
    }
}

} // namespace
