/*
 * Builds quest.tbl and checks the quest list, which knows the ids after loading but parses a
 * record when it is first asked for and keeps the eight used last. Records are then tested for
 * their scripts, their availability to a player and their rewards, drawn from the lottery text or
 * paid as money by level. Load replaces the table behind the global list, so records cached from
 * an earlier file must be gone afterwards. Missing, refused and unreadable files are checked at
 * the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "game/data/quest_table.h"
#include "game/item/item_tables.h"
#include "game/item/equipment_item.h"
#include "game/player/player.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Row;
using thv::CQuestRecord;

// The two chunk columns hold scripts: the condition after the title, and the script that closes
// the record. Quest writes its cells in this order.
const char* const kQuestLayout = "key u32\nrecord u32 str32 chunk u8 str32 str32 str32 chunk\nsort\ndata\n";

std::string Quest(std::uint32_t id, int level, const std::string& lottery, const std::string& condition = "",
                  const std::string& kill = "")
{
    // The last cell gives the quest a second script whatever the arguments, which the first test
    // relies on when it checks script2.
    return Row({std::to_string(id), "9", "Quest " + std::to_string(id), condition, std::to_string(level), lottery,
                "about " + std::to_string(id), kill, "return 2"});
}

class QuestTableTest : public tablestest::StartTablesTest {
protected:
    void Load(const std::string& rows)
    {
        Build("quest.tbl", kQuestLayout + rows);
        thv::LoadQuestTable();
    }
};

TEST_F(QuestTableTest, RecordsReadOnLookupWithTheirKillScriptAndAvailability)
{
    // Quest 1 leaves the condition and kill script empty to show the defaults; 2 and 3 have
    // conditions that fail and pass.
    Load(Quest(1, 3, "1,10,2,5") + Quest(2, 0, "", "return false", "boss_kill.lua") + Quest(3, 0, "", "return true"));
    EXPECT_EQ(thv::GetQuestList().GetIds(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(thv::GetQuestList().CachedCount(), 0u); // nothing parsed at load

    const bren::ref_object<CQuestRecord> one = thv::FindQuestRecord(1);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one->id, 1u);
    EXPECT_EQ(one->value1, 9u);
    EXPECT_EQ(one->text1 + "|" + one->text2, "Quest 1|about 1");
    EXPECT_EQ(one->level, 3);
    EXPECT_FALSE(one->script2.IsEmpty());
    std::string text;
    // An empty kill column falls back to the shared script name; quest 2 below keeps the name it
    // was given.
    EXPECT_EQ(one->GetKillScript(text), "_qst_kill.lua");
    // Nothing obtained yet: both rewards hidden.
    EXPECT_EQ(one->DescribeRewards(text, {}), std::string(18, '?') + "  " + std::string(18, '?') + "\n");
    thv::CPlayer player;
    // A quest without a condition is open to the player.
    EXPECT_TRUE(one->IsAvailable(&player));

    const bren::ref_object<CQuestRecord> two = thv::FindQuestRecord(2);
    EXPECT_EQ(two->GetKillScript(text), "boss_kill.lua");
    EXPECT_FALSE(two->IsAvailable(&player));
    EXPECT_TRUE(thv::FindQuestRecord(3)->IsAvailable(&player));

    EXPECT_TRUE(thv::FindQuestRecord(5).empty());
    // The second lookup returns the same object, so the record was cached and not parsed again.
    EXPECT_EQ(thv::FindQuestRecord(1).get(), one.get());
}

TEST_F(QuestTableTest, TheListKeepsTheEightMostRecentlyUsedRecords)
{
    std::string rows;
    for (std::uint32_t id = 1; id <= 9; ++id)
        rows += Quest(id, 0, "");
    Load(rows);
    // A plain pointer is kept for comparison and holds no reference, so it does not affect what
    // the list drops.
    const CQuestRecord* first = thv::FindQuestRecord(1).get();
    ASSERT_FALSE(thv::FindQuestRecord(2).empty());
    // Together with 1 and 2 this fills the eight places, with quest 1 the least recently used
    // until the next lookup.
    for (std::uint32_t id = 3; id <= 8; ++id)
        ASSERT_FALSE(thv::FindQuestRecord(id).empty());
    EXPECT_EQ(thv::FindQuestRecord(1).get(), first); // used again: now the most recent
    ASSERT_FALSE(thv::FindQuestRecord(9).empty());   // drops 2, the least recently used
    EXPECT_EQ(thv::GetQuestList().CachedCount(), 8u);
    bren::ref_object<CQuestRecord> held = thv::FindQuestRecord(1);
    // Quest 1 survived the arrival of quest 9 because it had just been used; by order of reading
    // alone it would have been the one dropped.
    EXPECT_EQ(held.get(), first);
    EXPECT_FALSE(thv::FindQuestRecord(2).empty()); // read again
    // Reading quest 2 again pushes out another record, so the count stays at eight.
    EXPECT_EQ(thv::GetQuestList().CachedCount(), 8u);
}

TEST_F(QuestTableTest, RewardsComeFromTheLotteryOrAsMoneyByLevel)
{
    // Quests 1 and 4 have no lottery, and the text "0:5" of quest 2 yields no item, so these three
    // pay money. Quest 3 offers items 1 and 2 with 60 and 40.
    Load(Quest(1, 0, "") + Quest(2, 10, "0:5") + Quest(3, 4, "1,60,2,40") + Quest(4, 255, ""));
    // The lottery's items 1 and 2 are normal items.
    Build("n.tbl", "key u32\nrecord u32 str32 u8 chunk str32 str32 str32\ndata\n1\t1\tHerb\t0\t\t\t\t\n"
                   "2\t2\tTonic\t1\t\t\t\t\n");
    thv::LoadNormalItemTable();
    const struct {
        std::uint32_t quest;
        std::int32_t low, high;
    } fallbacks[] = {{1, 67, 82}, {2, 1822, 2227}, {4, 9491000, 11600200}};
    for (const auto& f : fallbacks) {
        const bren::ref_object<CQuestRecord> quest = thv::FindQuestRecord(f.quest);
        // The extremes start reversed, so the first amount replaces both.
        std::int32_t seen_low = INT32_MAX, seen_high = INT32_MIN;
        for (std::uint32_t seed = 0; seed < 300; ++seed) {
            // The generator is reseeded on each pass, which makes the amounts repeatable while
            // still spreading them over the range.
            bren::GetRandom().Seed(seed * 7919u);
            bren::ref_object<thv::CItem> reward;
            quest->DrawReward(reward, seed);
            ASSERT_FALSE(reward.empty());
            ASSERT_NE(reward->AsMoney(), nullptr);
            const auto amount = static_cast<std::int32_t>(reward->AsMoney()->amount);
            EXPECT_GE(amount, f.low) << f.quest;
            EXPECT_LE(amount, f.high) << f.quest;
            seen_low = std::min(seen_low, amount);
            seen_high = std::max(seen_high, amount);
        }
        EXPECT_LT(seen_low, seen_high) << f.quest; // the amount varies with the random number
    }
    // The lottery's items come first.
    std::set<std::uint32_t> ids;
    for (std::uint32_t seed = 0; seed < 100; ++seed) {
        bren::ref_object<thv::CItem> reward;
        thv::FindQuestRecord(3)->DrawReward(reward, seed);
        ASSERT_FALSE(reward.empty());
        ids.insert(reward->GetBaseId());
    }
    // A hundred draws must show both items and nothing else. A money reward would either add
    // another id or fail the check above.
    EXPECT_EQ(ids, (std::set<std::uint32_t>{1, 2}));
}

TEST_F(QuestTableTest, ALookupBeforeTheTableIsLoadedFindsNothing)
{
    // A separate list that has not been given a table, so the global list and its state play no
    // part.
    thv::CQuestList list(8);
    EXPECT_TRUE(list.Get(1).empty());
    EXPECT_TRUE(list.Get(0).empty());
    EXPECT_EQ(list.CachedCount(), 0u);
}

TEST_F(QuestTableTest, MissingOrRefusedFile)
{
    // A missing file throws, while the refused file further down is just logged. Callers have to
    // be ready for both.
    EXPECT_THROW(thv::LoadQuestTable(), bren::Common::CException);
    EXPECT_EQ(Log(), "NotFound:quest.tbl\n");
    Load(Quest(1, 0, ""));
    ASSERT_FALSE(thv::FindQuestRecord(1).empty());
    // Three bytes are too few for a table, so the open fails although the file exists.
    Write("tables/quest.tbl", "tbl");
    thv::LoadQuestTable();
    EXPECT_NE(Log().find("Failed Load:quest.tbl"), std::string::npos) << Log();
    // The failed load also drops the ids and the cached record of the table before it, so quest 1
    // can no longer be found.
    EXPECT_TRUE(thv::GetQuestList().GetIds().empty());
    EXPECT_TRUE(thv::FindQuestRecord(1).empty());
    // A record without lottery cannot list one.
    std::string text;
    EXPECT_THROW(CQuestRecord().DescribeRewards(text, {}), bren::Common::CException);
    // A record that does not read is not answered.
    Build("quest.tbl", "key u32\nrecord u32 str32\ndata\n6\t1\tcut\n");
    // The load succeeds because it reads just the keys. The short record fails at the lookup,
    // which answers empty and caches nothing.
    thv::LoadQuestTable();
    EXPECT_TRUE(thv::FindQuestRecord(6).empty());
    EXPECT_EQ(thv::GetQuestList().CachedCount(), 0u);
}

} // namespace
