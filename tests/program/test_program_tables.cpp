/*
 * Checks how start-up reacts to the data tables in the boot archive. Each test runs the program
 * for 30 frames on its own sample copy, repacked with entries left out or damaged, and then
 * searches the log. Some tables stop the start-up with exit code 1, while for others the error is
 * logged and the run still ends with 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramTables, SampleStartsWithEveryTable)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Thornvast - Version"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Load:"), std::string::npos) << log;
    // logo.lua names a normal and an equipment item through the item tables.
    EXPECT_NE(log.find("1 string=logo.lua: items\n2 string=Healing Herb\n3 string=Bronze Sword\n"), std::string::npos)
        << log;
}

TEST(ProgramTables, MissingOrDamagedAttackOrItemTableStopsTheStartUp)
{
    // The flag picks the kind of harm: true cuts the entry to 16 bytes and expects "Failed Load:",
    // false leaves it out and expects "NotFound:".
    const struct {
        const char* entry;
        bool damaged;
        const char* error;
    } cases[] = {{"ra_vo.tbl", false, "NotFound:ra_vo.tbl\n"}, {"ra_ht.tbl", true, "Failed Load:ra_ht.tbl\n"},
                 {"m.tbl", false, "NotFound:m.tbl\n"},       {"equip.tbl", true, "Failed Load:equip.tbl\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new copy for each case keeps one repacked archive from reaching the next.
        thvtest::SampleCopy copy;
        // Cut inside the key block: the table cannot even be opened.
        if (c.damaged)
            copy.RepackDamaged("boot", {c.entry}, [](const std::string& bytes) { return bytes.substr(0, 16); });
        else
            copy.RepackWithout("boot", {c.entry});
        const thvtest::RunResult code = copy.RunGame({"--frames", "30"});
        EXPECT_EQ(code, 1) << code; // it ended by itself
        const std::string log = copy.Log();
        const std::size_t error = log.find(c.error);
        const std::size_t failed = log.find("Failed Initialize:SpecificInitializer\n");
        // Both positions are asserted first, since npos would compare as later than any real one;
        // the table's own error must precede the failed initializer.
        ASSERT_NE(error, std::string::npos) << log;
        ASSERT_NE(failed, std::string::npos) << log;
        EXPECT_LT(error, failed);
    }
}

TEST(ProgramTables, ADamagedItemSetTableIsLoggedAndTheGameStillStarts)
{
    thvtest::SampleCopy copy;
    // The magic spoilt: the table refuses the file before its keys.
    copy.RepackDamaged("boot", {"trs.tbl"}, [](const std::string& bytes) { return "xbl" + bytes.substr(3); });
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Failed Load:trs.tbl\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Initialize"), std::string::npos) << log;
}

TEST(ProgramTables, DamagedHeroEnemyAndQuestTablesAreLoggedAndTheGameStillStarts)
{
    thvtest::SampleCopy copy;
    // All three are damaged in one run, so finding every message also shows that loading went on
    // after the first failure.
    copy.RepackDamaged("boot", {"hero.tbl", "enm.tbl", "quest.tbl"},
                       [](const std::string& bytes) { return "xbl" + bytes.substr(3); });
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    for (const char* table : {"hero.tbl", "enm.tbl", "quest.tbl"})
        EXPECT_NE(log.find(std::string("Failed Load:") + table + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Initialize"), std::string::npos) << log;
}

} // namespace
