// The speaker table: names with the table flag found by number or key text, the prefix before
// the key text, the later of two equal key texts, and a missing table.
#include <gtest/gtest.h>

#include "tests/game/ui/messages/msg_fixture.h"

namespace {

class NameTableTest : public msgtest::MessageTest {};

TEST_F(NameTableTest, TableNamesShowPrefixAndKeyTextFoundByNumberOrKeyText)
{
    LoadNames({{3, "Q", ""}, {12, "K", "P"}, {20, "Dup", "first "}, {21, "Dup", "second "}});
    const struct {
        const char* name;
        bool table;
        const char* shown;
    } cases[] = {
        {"12", true, "PK"},   {"K", true, "PK"},          {"0xC", true, "PK"},
        {"12th", true, "PK"}, {"3", true, "Q"},           {"Q", true, "Q"},
        {"12", false, "12"},  {"K", false, "K"},          {"99", true, "99"},
        {"Nobody", true, "Nobody"},                       {"Dup", true, "second Dup"},
        {"20", true, "first Dup"},                        {"21", true, "second Dup"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thv::GetSpeakerDisplayName(c.name, c.table), c.shown) << c.name << (c.table ? " with !" : "");
    ASSERT_NE(thv::FindSpeakerById(12), nullptr);
    EXPECT_EQ(thv::FindSpeakerById(12)->keyText, "K");
    EXPECT_EQ(thv::FindSpeakerById(13), nullptr);
    EXPECT_EQ(Log(), "");
}

TEST_F(NameTableTest, AMissingTableStopsTheLoadWithNotFound)
{
    try {
        thv::LoadNameTable();
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound:name.tbl"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Log(), "NotFound:name.tbl\n");
}

} // namespace
