#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "framework/core/random.h"
#include "game/mission/lottery.h"
#include "tests/game/mission/mission_fixture.h"

namespace {

using thv::CLotteryTable;

class LotteryTest : public missiontest::MissionTest {};

// Each entry as "first+count@weight" ("0" for the nothing entry), in order.
std::string Entries(const CLotteryTable& table)
{
    std::string text;
    std::uint32_t previous = 0;
    const auto& weights = table.GetWeights();
    for (std::size_t i = 0; i < table.GetEntries().size(); ++i) {
        const CLotteryTable::Entry& e = table.GetEntries()[i];
        // The running total of entry i: the first value from which Pick answers a later entry.
        std::uint64_t low = previous, high = weights.Total();
        while (low < high) {
            const std::uint64_t mid = (low + high) / 2;
            if (weights.Pick(static_cast<std::uint32_t>(mid)) <= static_cast<int>(i))
                low = mid + 1;
            else
                high = mid;
        }
        const auto total = static_cast<std::uint32_t>(low);
        text += (text.empty() ? "" : " ") +
                (e.nothing ? std::string("0") : std::to_string(e.first) + "+" + std::to_string(e.count)) + "@" +
                std::to_string(total - previous);
        previous = total;
    }
    return text;
}

TEST_F(LotteryTest, TextsBecomeWeightedEntries)
{
    const struct {
        const char* text;
        const char* entries;
    } cases[] = {
        {"", "0@100"},
        {"7,100", "7+1@100"},
        {"7,60,8,60", "7+1@60 8+1@60"},
        {"7,0,8,50", "8+1@50 0@50"},
        {"abc,30,8,50", "8+1@50 0@50"},
        {"1011:3,100", "1011+3@100"},
        {"'1,2',10", "0@100"},
        {"1011:6,30,2001,50", "1011+6@30 2001+1@50 0@20"},
        {"7,,,8,,50", "7+1@8 0@92"}, // empty tokens drop out: 7 weighs 8, and "50" is a lone id
        {"0x10,0x20", "16+1@32 0@68"},
        // Mends: a lone last id, negative weights and counts, a count of 0 (an entry of no ids),
        // weights that would carry the total past 32 bits, and tokens with trailing rubbish.
        {"7,40,8", "7+1@40 0@60"},
        {"7,-5,8,10", "8+1@10 0@90"},
        {"5:-2,10,6,10", "6+1@10 0@90"},
        {"5:0,30", "5+0@30 0@70"},
        {"7,2147483647,8,2147483647,9,2", "7+1@2147483647 8+1@2147483647"},
        {"7x,10,8,10y", "0@100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Entries(CLotteryTable(c.text)), c.entries) << c.text;
}

TEST_F(LotteryTest, DrawsFollowTheSeedAndTheWeights)
{
    // The nothing entry, an entry of no ids and id 0 never give an item.
    for (const char* text : {"", "5:0,100", "0,100"})
        for (std::uint32_t seed = 0; seed < 50; ++seed)
            EXPECT_TRUE(CLotteryTable(text).Draw(seed, 0.5f).empty()) << text;

    std::map<std::uint32_t, int> wins;
    const CLotteryTable even("7,60,8,60");
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        const thv::ItemRef item = even.Draw(seed, 0.5f);
        ASSERT_TRUE(item);
        ++wins[item->GetBaseId()];
        EXPECT_EQ(even.Draw(seed, 0.5f)->GetBaseId(), item->GetBaseId()); // the same seed, the same item
    }
    EXPECT_EQ(wins.size(), 2u);
    EXPECT_NEAR(wins[7], 1000, 120);

    // A first-and-count entry takes a second output to choose among its ids.
    const CLotteryTable ores("101:3,100");
    std::map<std::uint32_t, int> ids;
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        bren::CMersenneTwister mt(seed);
        mt.Next();
        const std::uint32_t expected = 101 + mt.Next() % 3;
        const thv::ItemRef item = ores.Draw(seed, 0.5f);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetBaseId(), expected);
        ++ids[expected];
    }
    EXPECT_EQ(ids.size(), 3u);

    // Weights of 20: the rest up to 100 wins nothing, about four draws in five.
    int nothing = 0;
    for (std::uint32_t seed = 0; seed < 1000; ++seed)
        nothing += CLotteryTable("7,20").Draw(seed, 0.5f).empty();
    EXPECT_NEAR(nothing, 800, 60);
}

TEST_F(LotteryTest, ARateInsideZeroToOneIsTheItemsRateAnyOtherADraw)
{
    // A mob core takes the rate as its seed, or the next output of the draw.
    auto xml = [](const thv::ItemRef& item) {
        std::ostringstream out;
        item->CreateXml()->Write(out, "");
        return out.str();
    };
    const CLotteryTable core("1000001,100");
    EXPECT_EQ(xml(core.Draw(9, 1.0f)), xml(thv::CreateMobCore(1000001, 1)));
    EXPECT_EQ(xml(core.Draw(9, 0.0f)), xml(thv::CreateMobCore(1000001, 0)));
    for (float rate : {1.5f, -0.5f, std::numeric_limits<float>::max(), std::nanf("")}) {
        bren::CMersenneTwister mt(9);
        mt.Next();
        EXPECT_EQ(xml(core.Draw(9, rate)), xml(thv::CreateMobCore(1000001, mt.Next()))) << rate;
    }
}

TEST_F(LotteryTest, RewardListsHideWhatIsNotObtained)
{
    using List = std::vector<std::uint32_t>;
    const std::string herb = "Healing Herb      ";
    const std::string ember = "Ember Stone       ";
    const std::string frost = "Frost Stone       ";
    // Index 1 is the 0: it writes nothing but still counts.
    EXPECT_EQ(thv::FormatRewardList({1, 0, 7, 8}, {1, 7, 8}), herb + "  " + ember + "  " + frost + "\n");
    EXPECT_EQ(thv::FormatRewardList({1, 7, 8}, {7}), std::string(18, '?') + "  " + ember + "\n" + std::string(18, '?') +
                                                          "  \n");
    EXPECT_EQ(thv::FormatRewardList({}, {1}), "");
    EXPECT_EQ(thv::FormatRewardList({0, 0}, {}), "");

    // The four families share one label each, and any member reveals all of them.
    EXPECT_EQ(thv::FormatRewardList({1011, 1026, 1176, 1181}, {1013, 1021, 1171, 1186}),
              "Attack Tune         Guard Tune        \nSpeed Tune          Luck Tune         \n");
    EXPECT_EQ(thv::FormatRewardList({1016, 1021}, {1011}), "Attack Tune         " + std::string(18, '?') + "\n");

    // Graded ids: an obtained 4003 reveals 3998 to 4003, not 4004; 3999 reveals only itself.
    const struct {
        std::uint32_t obtained, listed;
        bool revealed;
    } family[] = {{4003, 3998, true}, {4003, 4003, true}, {4003, 3997, false}, {4003, 4004, false},
                  {3999, 3999, true}, {3999, 3998, false}, {1013, 1016, true}, {1013, 1021, false},
                  {5000, 4995, true}, {5001, 4996, false}, {7, 7, true},       {7, 8, false}};
    for (const auto& f : family)
        EXPECT_EQ(thv::IsSameRewardFamily(f.obtained, f.listed), f.revealed) << f.obtained << " " << f.listed;

    // A table lists the first id of each entry; the nothing entry and an entry of no ids add 0.
    EXPECT_EQ(CLotteryTable("5:0,10,7,10,101:3,10").FormatList(List{7, 101}),
              ember + "\n" + "Iron Ore          " + "  \n");
    EXPECT_EQ(CLotteryTable("").FormatList(List{}), "");

    // A label longer than its cell is kept whole.
    Build("n.tbl", "key u32\nrecord u32 str32 u8 chunk str32 str32 str32\nsort\ndata\n" +
                       missiontest::Row({"2", "1", "A Very Long Item Name Indeed", "0", "", "", "", ""}));
    thv::LoadNormalItemTable();
    EXPECT_EQ(thv::FormatRewardList({2}, {2}), "A Very Long Item Name Indeed  \n");
}

} // namespace
