/*
 * Writes small text tables, loads them through the game's loaders and checks what comes back for
 * equipment rules and face emotions. Rule and At build the rows that the first test follows into
 * the groups from GetEquipModGroups. The matching test uses no table: it sets a rule's fields by
 * hand and depends only on MakeStatProfile and Matches. The emotion test checks that a record is
 * parsed at its first Find and not by the load.
 */
#include <gtest/gtest.h>

#include "game/data/equip_mod_tables.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using thv::CEquipModRecord;
using thv::CStatProfile;

// The columns must keep the order in which Rule pushes its fields: key, name, margin, three bits
// and 18 bonuses, 24 in all.
const std::string kLayout = "key u32\nrecord str32 i8 i8 i8 i8\nrecord" + tablestest::Repeat(" i8", 18) +
                            "\nsort\ndata\n";

// A rule: id, margin, three stat bits, 18 bonuses.
std::string Rule(int id, int margin, int b1, int b2, int b3, const std::vector<int>& bonuses)
{
    std::vector<std::string> f = {std::to_string(id), "rule" + std::to_string(id), std::to_string(margin),
                                  std::to_string(b1), std::to_string(b2), std::to_string(b3)};
    // A shorter list is filled up with zeros, since the layout fixes 18 bonus columns.
    for (int i = 0; i < 18; ++i)
        f.push_back(std::to_string(i < static_cast<int>(bonuses.size()) ? bonuses[i] : 0));
    return tablestest::Row(f);
}

// Bonuses with one value at index i.
std::vector<int> At(int i, int v, int before = 0)
{
    std::vector<int> b(18, 0);
    // Only the places in front of i take the filler: At(12, 1, -2) gives twelve times -2, then 1,
    // then five zeros.
    for (int k = 0; k < i; ++k)
        b[k] = before;
    b[i] = v;
    return b;
}

class EquipModTest : public tablestest::StartTablesTest {};

TEST_F(EquipModTest, RulesReadAndGroupByTheirFirstPositiveBonus)
{
    // The index of the first positive bonus picks the group: 0 goes to group 0, 6 to group 1, 12
    // and 17 to group 2. Rule 3's leading -2 values are passed over.
    Build("eqmd.tbl", kLayout + Rule(1, 10, 2, 0, 0, At(0, 3)) + Rule(2, -3, 9, 0, -1, At(6, 2)) +
                          Rule(3, 5, 14, 2, 3, At(12, 1, -2)) + Rule(4, 1, 2, 0, 0, At(6, 4, 0)) +
                          Rule(5, 1, 2, 0, 0, std::vector<int>(18, -1)) + Rule(6, 1, 40, 0, 0, At(17, 1)));
    thv::LoadEquipModTable();
    const auto& groups = thv::GetEquipModGroups();
    auto ids = [](const std::vector<CEquipModRecord>& g) {
        std::vector<std::uint32_t> out;
        for (const auto& r : g)
            out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(groups[0]), (std::vector<std::uint32_t>{1}));
    // Rule 4 is a "str" rule (category 0) whose first bonus is "fire": group 1. Rule 5 has no
    // positive bonus and joins none.
    EXPECT_EQ(ids(groups[1]), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(ids(groups[2]), (std::vector<std::uint32_t>{3, 6}));

    const CEquipModRecord& one = groups[0][0];
    EXPECT_EQ(one.name, "rule1");
    EXPECT_EQ(one.margin, 10);
    EXPECT_EQ(one.stat1, 4u); // bit 2: "str"
    // Rule 1 gives 0 for its second and third bit, and 0 means no stat here, not the flag 1 << 0.
    EXPECT_EQ(one.stat2 + one.stat3, 0u);
    EXPECT_EQ(one.category, 0);
    EXPECT_EQ(one.bonuses.size(), 18u);
    EXPECT_EQ(one.bonuses[0], 3);

    const CEquipModRecord& two = groups[1][0];
    EXPECT_EQ(two.margin, -3);
    EXPECT_EQ(two.stat1, 512u);
    EXPECT_EQ(two.stat3, 0u); // a negative bit is no stat
    EXPECT_EQ(two.category, 1);

    const CEquipModRecord& three = groups[2][0];
    EXPECT_EQ(three.stat1, 0x4000u);
    EXPECT_EQ(three.category, 2);
    EXPECT_EQ(three.bonuses[0], -2);
    // Bit 40 lies past the flags: no stat, category 2.
    EXPECT_EQ(groups[2][1].stat1, 0u);
    EXPECT_EQ(groups[2][1].category, 2);
}

TEST_F(EquipModTest, ProfilesSortByValueKeepingStatOrderOnTies)
{
    // Category 1 numbers its stats from 0x100 upwards. The two nines come out as 0x200 before
    // 0x1000, in their input order.
    const CStatProfile p = thv::MakeStatProfile(1, {5, 9, 5, 0, 9, 1});
    const std::pair<std::uint32_t, std::int32_t> expected[] = {{0x200, 9}, {0x1000, 9}, {0x100, 5},
                                                               {0x400, 5}, {0x2000, 1}, {0x800, 0}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.stats[i], expected[i]) << i;
}

// The weakest named stat must lead the next one by more than the margin: with margin 10, 25
// against 14 matches and 25 against 15 does not. Named stats must also lie close together: with
// margin 5, 26 and 30 over 20 match, while 24 and 30 are 6 apart and fail.
TEST_F(EquipModTest, MatchesByLeadOverTheMargin)
{
    auto rule = [](int margin, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3) {
        CEquipModRecord r;
        r.margin = margin;
        r.stat1 = s1;
        r.stat2 = s2;
        r.stat3 = s3;
        r.category = 0;
        return r;
    };
    // str dex vit int con men
    struct Case {
        const char* what;
        CEquipModRecord rule;
        std::array<std::int32_t, 6> values;
        bool matches;
    } cases[] = {
        {"one stat by 11", rule(10, 4, 0, 0), {25, 14, 0, 0, 0, 0}, true},
        {"one stat by 10", rule(10, 4, 0, 0), {25, 15, 0, 0, 0, 0}, false},
        {"one stat, not first", rule(10, 4, 0, 0), {14, 25, 0, 0, 0, 0}, false},
        {"one stat at the margin", rule(10, 4, 0, 0), {10, 0, 0, 0, 0, 0}, false},
        {"two stats", rule(5, 4, 8, 0), {26, 30, 20, 0, 0, 0}, true},
        {"two stats, third too near", rule(5, 4, 8, 0), {26, 30, 21, 0, 0, 0}, false},
        {"two stats, apart by more", rule(5, 4, 8, 0), {24, 30, 10, 0, 0, 0}, false},
        {"two stats, another leads", rule(5, 4, 8, 0), {26, 20, 30, 0, 0, 0}, false},
        {"three stats", rule(2, 4, 8, 16), {10, 12, 11, 5, 0, 0}, true},
        {"three stats, fourth near", rule(2, 4, 8, 16), {10, 12, 11, 8, 0, 0}, false},
        {"three stats, one at the margin", rule(2, 4, 8, 16), {10, 2, 11, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        std::array<CStatProfile, 3> profiles = {thv::MakeStatProfile(0, c.values), thv::MakeStatProfile(1, {}),
                                                thv::MakeStatProfile(2, {})};
        EXPECT_EQ(c.rule.Matches(profiles), c.matches) << c.what;
    }
    // A rule of category 1 looks at the second profile.
    CEquipModRecord fire = rule(3, 0x100, 0, 0);
    fire.category = 1;
    std::array<CStatProfile, 3> profiles = {thv::MakeStatProfile(0, {50, 0, 0, 0, 0, 0}),
                                            thv::MakeStatProfile(1, {8, 4, 0, 0, 0, 0}), thv::MakeStatProfile(2, {})};
    // Stat 0x100 leads 8 to 4, which is more than 3; the 50 in the first profile has no say.
    EXPECT_TRUE(fire.Matches(profiles));
}

TEST_F(EquipModTest, FaceEmotionsAreReadOnDemand)
{
    Build("fcem.tbl", "key str8\nrecord str32 str32\nsort\ndata\nnormal\tface_n\tface_n_talk\nsmile\tface_s\tface_s_talk\n");
    thv::LoadFaceEmotionTable();
    thv::CFaceEmotionTable& table = thv::GetFaceEmotionTable();
    EXPECT_EQ(table.GetLoadedCount(), 0);
    const thv::CFaceEmotionRecord* smile = table.Find("smile");
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->text1 + "/" + smile->text2, "face_s/face_s_talk");
    EXPECT_EQ(table.GetLoadedCount(), 1);
    // Keys are compared with their case, so this spelling is not found.
    EXPECT_EQ(table.Find("Smile"), nullptr);
}

} // namespace
