/*
 * Builds small enemy, breakable and quest tables from text, loads them with the game's own loaders
 * and checks what comes back. Such a test appends rows to a layout string, lets the fixture build
 * the table, calls the loader and then looks records up by key. The drop and hit point tests skip
 * the tables and hand records or flag values straight to the functions. Drop picks draw from a
 * shared random generator, which the first drop loop seeds. The last test reads the loaded tables
 * through script calls.
 */
#include <gtest/gtest.h>

#include <set>

#include <lua.hpp>

#include "framework/core/random.h"
#include "framework/io/stream.h"
#include "framework/script/script_state.h"
#include "game/data/enemy_tables.h"
#include "game/data/quest_table.h"
#include "game/script/script_hosts.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Repeat;
using tablestest::Row;
using thv::CEnemyRecord;

// The key is a column of its own ahead of the record. The record has 15 single columns, 14 i16
// values and six groups of i32, f32 and u32, so a row needs 48 columns in the order EnemyRow lists
// them.
const std::string kEnemyLayout = "key u32\nrecord u32 char20 u8 u8 u8 str32 str32 f32 u32 u32 u32 u8 u8 u32 u32\nrecord" +
                                 Repeat(" i16", 14) + "\nrecord" + Repeat(" i32 f32 u32", 6) + "\nsort\ndata\n";
// Two script chunks follow the name, then five u32 and two u8 values; the last two are the trap
// chance and the hit points.
const std::string kBreakableLayout = "key u8\nrecord str32 chunk chunk u32 u32 u32 u32 u32 u8 u8\nsort\ndata\n";

// Columns a test may change; EnemyRow writes fixed values for the others. The stats and drops
// strings each cover several columns with the tabs already inside: 14 numbers, and six triples of
// item id, chance and restricted. A replacement must keep that count and must not end in a tab.
struct EnemyFields {
    std::uint32_t id = 1;
    std::string name = "Slime";
    int mobKind = 0;
    std::string secondName;
    std::uint32_t flags = 0;
    std::uint32_t flags2 = 0;
    std::string stats = "10\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12";
    std::string drops = Repeat("0\t0\t0\t", 5) + "0\t0\t0";
};

std::string EnemyRow(const EnemyFields& f)
{
    // 77 ends up in fileWord, 12 in level and 3 in requiredVersion. The first test expects these
    // numbers, so a change here needs the same change there.
    return Row({std::to_string(f.id), "77", f.name, "12", "3", std::to_string(f.mobKind), "slime00.viml", f.secondName,
                "0.75", "1", "2", "3", "4", "5", std::to_string(f.flags), std::to_string(f.flags2), f.stats, f.drops});
}

class EnemyTablesTest : public tablestest::StartTablesTest {
protected:
    void LoadEnemies(const std::string& rows)
    {
        Build("enm.tbl", kEnemyLayout + rows);
        thv::LoadEnemyTable();
    }
    // A record with the given drops (item id, chance, restricted), the others empty.
    static CEnemyRecord WithDrops(const std::vector<thv::CEnemyDrop>& drops)
    {
        // The index is not checked, so pass at most six drops, the number of groups in the enemy
        // layout.
        CEnemyRecord record;
        for (std::size_t i = 0; i < drops.size(); ++i)
            record.drops[i] = drops[i];
        return record;
    }
};

TEST_F(EnemyTablesTest, RecordsReadFieldByFieldWithTheirDefaultsAndFixUps)
{
    EnemyFields slime;
    slime.flags2 = 0x40020; // the boss-preset bit never survives a parse; no second name drops 0x20
    EnemyFields golem;
    golem.id = 2;
    golem.name = "Stone Golem Guardian"; // exactly 20 bytes: no zero byte
    golem.mobKind = 1;
    golem.secondName = "Guardian";
    golem.flags = 0x2E0;
    golem.flags2 = 0x20;
    // Slots 0, 1 and 5 get values and slots 2 to 4 stay zero, so a shifted group would show.
    golem.drops = "101\t8.5\t0\t-1\t0.5\t1\t" + Repeat("0\t0\t0\t", 3) + "7\t1\t0";
    EnemyFields wyrm;
    wyrm.id = 3;
    wyrm.mobKind = 6;
    LoadEnemies(EnemyRow(slime) + EnemyRow(golem) + EnemyRow(wyrm));

    const bren::ref_object<CEnemyRecord> s = thv::FindEnemyRecord(1);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s->fileWord, 77u);
    EXPECT_EQ(thv::GetEnemyName(*s), "Slime");
    // The factor packs two fields into one check: level 12 plus version 3 * 100 is 312.
    EXPECT_EQ(s->level + s->requiredVersion * 100, 312);
    EXPECT_EQ(s->mobFlag, 0u);
    EXPECT_EQ(s->visualName, "slime00.viml");
    EXPECT_FLOAT_EQ(s->centerHeight, 0.75f);
    EXPECT_EQ(s->value2[0] + s->value2[4] + s->value2[8], 1 + 2 + 3);
    EXPECT_EQ(s->byte3 * 10 + s->shiftId, 45);
    EXPECT_EQ(s->stats[0], 10);
    EXPECT_EQ(s->stats[13], 12);
    // Of the 0x40020 in the row nothing is left: 0x40000 is cleared and 0x20 goes with the empty
    // second name. The parse itself adds 0x80000000.
    EXPECT_EQ(s->flags2, 0x80000000u);
    // No column supplies the values from here to the practice target, so these checks pin what a
    // record holds by default.
    EXPECT_EQ(s->GetAiFileName(), "mob1.aiml");
    EXPECT_EQ(s->sightRange + s->hearingRange + s->viewAngle + s->strayRange, 5.0f + 6.0f + 60.0f + 8.0f);
    EXPECT_EQ(s->deathActions, (std::array<std::uint8_t, 3>{1, 1, 0}));
    EXPECT_EQ(s->hpRate, 1.0f);
    EXPECT_EQ(s->guardRate + s->avoidCounterRate, -2.0f);
    EXPECT_EQ(s->counterRangeMin + s->counterRangeMax, -2);
    EXPECT_TRUE(s->music.empty() && s->deathScript.empty() && s->practiceTarget == 0);

    const bren::ref_object<CEnemyRecord> g = thv::FindEnemyRecord(2);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(thv::GetEnemyName(*g), "Stone Golem Guardian");
    // Kind 1 gives 0x4000 and kind 6 gives 0x80000, which is 0x4000 shifted left by 5. Kind 0 sets
    // no flag.
    EXPECT_EQ(g->mobFlag, 0x4000u);
    EXPECT_EQ(g->flags, 0x2E0u);
    EXPECT_EQ(g->flags2, 0x80000020u); // a second name keeps 0x20
    EXPECT_EQ(g->drops[0].itemId, 101);
    EXPECT_FLOAT_EQ(g->drops[0].chance, 8.5f);
    EXPECT_EQ(g->drops[1].itemId, -1);
    EXPECT_EQ(g->drops[1].restricted, 1u);
    EXPECT_EQ(g->drops[5].itemId, 7);
    // The golem's slot 1 holds item -1, hence the 1. The slime's item ids are 0 throughout, so no
    // slot is found and the first number is -1.
    EXPECT_EQ(thv::FindMobCoreDropSlot(*g), (std::pair<std::int32_t, std::int32_t>(1, -1)));
    EXPECT_EQ(thv::FindMobCoreDropSlot(*s), (std::pair<std::int32_t, std::int32_t>(-1, -1)));

    EXPECT_EQ(thv::FindEnemyRecord(3)->mobFlag, 0x80000u);
    // A cached record is the same for every caller; unknown ids answer empty.
    EXPECT_EQ(thv::FindEnemyRecord(1).get(), s.get());
    EXPECT_TRUE(thv::FindEnemyRecord(4).empty());
}

TEST_F(EnemyTablesTest, AnAiNameSetBeforeTheParseStaysAndAShortRecordFails)
{
    EnemyFields slime;
    slime.id = 9;
    CEnemyRecord kept;
    kept.id = 9;
    kept.aiFileName = "guard.aiml";
    // Read the record's bytes again and parse them into prepared records.
    Build("one.tbl", kEnemyLayout + EnemyRow(slime));
    thv::CEnemyTable raw;
    ASSERT_TRUE(raw.Load(OpenTable("one.tbl")));
    // 0 is the position of the single row, not its key 9. The key is not among the record's
    // columns, so kept.id is set by hand above.
    bren::ByteArray bytes = raw.ReadRecord(0);
    ASSERT_TRUE(bytes);
    bren::CMemoryStream whole(bytes, GENERIC_READ, bren::GROWTH_FIXED);
    ASSERT_TRUE(kept.Parse(whole));
    EXPECT_EQ(kept.GetAiFileName(), "guard.aiml");

    // The cuts end inside the leading u32, inside the 20-byte name, further on, and one byte
    // before the end.
    for (DWORD cut : {DWORD(1), DWORD(10), DWORD(60), bytes.size() - 1}) {
        CEnemyRecord partial;
        bren::CMemoryStream shortStream(bytes.get(), cut, GENERIC_READ, bren::GROWTH_FIXED);
        EXPECT_FALSE(partial.Parse(shortStream)) << cut;
    }
    // A record that does not read is not answered.
    Build("enm.tbl", "key u32\nrecord u32 char20\ndata\n5\t1\tcut\n");
    // This layout stops after the name, so the table holds the row but its record is too short to
    // parse.
    thv::LoadEnemyTable();
    EXPECT_TRUE(thv::FindEnemyRecord(5).empty());
}

TEST_F(EnemyTablesTest, HitPointMultipliers)
{
    // Combined bits do not simply multiply. 0x300 gives 1.5 * 2 = 3 and 0x600 gives 2 * 3 = 6, but
    // 0x500 gives 4 instead of 4.5, and 0x700 gives 4 as well.
    const struct {
        std::uint32_t flags;
        float multiplier;
    } cases[] = {{0, 1.0f},       {0x100, 1.5f},   {0x200, 2.0f},   {0x400, 3.0f},
                 {0x500, 4.0f},   {0x600, 6.0f},   {0x300, 3.0f},   {0x700, 4.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(thv::GetEnemyHpMultiplier(c.flags), c.multiplier) << std::hex << c.flags;
}

TEST_F(EnemyTablesTest, DropChoiceWeighsPercentTimesOneHundredThousand)
{
    // Chance 0.2 counts as 0.5 percent: 50000 of 10000000, the rest is no drop.
    const CEnemyRecord small = WithDrops({{0, 90.0f, 0}, {33, 0.2f, 0}});
    // The entry with item 0 has no weight despite its 90 percent. Item 33 should hit about 15
    // times in 2999 seeds, so both branches below are reached.
    for (std::uint32_t seed = 1; seed < 3000; ++seed) {
        // The pick draws from the shared generator; a private twister with the same seed predicts
        // its roll.
        bren::GetRandom().Seed(seed);
        const std::uint32_t next = bren::CMersenneTwister(seed).Next();
        const auto drop = thv::PickEnemyDrop(small, 1.0f, false);
        // Rolls 0 to 49999 pick slot 1 with item 33; from 50000 on the answer is slot -1 and item
        // 0.
        if (next % 10000000u < 50000u)
            EXPECT_EQ(drop, (std::pair<std::int32_t, std::int32_t>(1, 33))) << seed;
        else
            EXPECT_EQ(drop, (std::pair<std::int32_t, std::int32_t>(-1, 0))) << seed;
    }

    EXPECT_EQ(thv::PickEnemyDrop(CEnemyRecord(), 1.0f, true), (std::pair<std::int32_t, std::int32_t>(-1, 0)));

    // Chances of 100 percent together leave no empty candidate; restricted entries only when asked.
    const CEnemyRecord full = WithDrops({{4, 60.0f, 0}, {5, 0.0f, 0}, {6, 40.0f, 0}, {7, 50.0f, 1}, {8, -3.0f, 0}});
    std::set<std::int32_t> plain, restricted;
    // With 400 picks, missing an item of this weight is practically impossible. Item 5 has chance
    // 0, which is not raised to 0.5 percent as 0.2 was, and item 8 is negative, so neither may
    // appear.
    for (int i = 0; i < 400; ++i) {
        plain.insert(thv::PickEnemyDrop(full, 1.0f, false).second);
        restricted.insert(thv::PickEnemyDrop(full, 1.0f, true).second);
    }
    EXPECT_EQ(plain, (std::set<std::int32_t>{4, 6}));
    EXPECT_EQ(restricted, (std::set<std::int32_t>{4, 6, 7}));
    // The rate scales the chances: at rate 0.5 the two share half and no drop the other half.
    std::set<std::int32_t> halved;
    // Items 4 and 6 now weigh 30 and 20 percent; the other 50 percent answers item 0.
    for (int i = 0; i < 400; ++i)
        halved.insert(thv::PickEnemyDrop(full, 0.5f, false).second);
    EXPECT_EQ(halved, (std::set<std::int32_t>{0, 4, 6}));
}

TEST_F(EnemyTablesTest, BreakableRecordsTrapChanceAndClones)
{
    // The rows are opposites: trap chance 0 against 100, and a hit script alone against a break
    // script alone.
    Build("brk.tbl", kBreakableLayout + Row({"1", "box.viml", "return 1", "", "12", "13", "7", "30", "8", "0", "3"}) +
                         Row({"2", "box_gold.viml", "", "sys.log('x')", "0", "0", "0", "0", "0", "100", "5"}));
    thv::LoadBreakableTable();
    thv::CBreakableTable& table = thv::GetBreakableTable();
    thv::CBreakableRecord* box = table.Find(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->name, "box.viml");
    EXPECT_FALSE(box->hitScript.IsEmpty());
    EXPECT_TRUE(box->breakScript.IsEmpty());
    // The factors keep the fields apart: 12 + 13 * 100 + 7 * 10000.
    EXPECT_EQ(box->breakEffect1 + box->breakEffect2 * 100 + box->breakSound * 10000, 12u + 1300u + 70000u);
    EXPECT_EQ(box->trapEffect * 100 + box->trapSound, 3008u);
    EXPECT_EQ(box->hitPoints, 3);
    EXPECT_EQ(box->parentId, -1);
    thv::CBreakableRecord* gold = table.Find(2);
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(table.Find(3), nullptr);
    // The name takes 4 length bytes plus 9 for box.viml and its zero. Five u32 and two u8 values
    // add 22, so a record needs 35 bytes even without scripts, and 33 must fail.
    for (DWORD cut : {DWORD(1), DWORD(20), DWORD(33)}) {
        const char bytes[40] = "\x09\0\0\0box.viml";
        thv::CBreakableRecord partial;
        bren::CMemoryStream shortStream(bytes, cut, GENERIC_READ, bren::GROWTH_FIXED);
        EXPECT_FALSE(partial.Parse(shortStream)) << cut;
        EXPECT_EQ(partial.parentId, -1);
    }

    for (int i = 0; i < 200; ++i) {
        EXPECT_FALSE(box->TestTrapChance());
        EXPECT_TRUE(gold->TestTrapChance());
    }

    // Writes to one clone must reach neither the other clone nor the record in the table. The
    // scripts are carried over too, as the last check shows.
    bren::ref_object<thv::CBreakableRecord> copy = thv::CloneBreakableRecord(*gold);
    bren::ref_object<thv::CBreakableRecord> other = thv::CloneBreakableRecord(*gold);
    copy->parentId = 42;
    copy->hitPoints = 1;
    copy->name = "changed.viml";
    EXPECT_EQ(other->parentId, -1);
    EXPECT_EQ(other->hitPoints, 5);
    EXPECT_EQ(gold->name, "box_gold.viml");
    EXPECT_FALSE(other->breakScript.IsEmpty());
}

TEST_F(EnemyTablesTest, ScriptNamesReadTheEnemyAndQuestTables)
{
    EnemyFields slime;
    slime.name = "Green Slime";
    LoadEnemies(EnemyRow(slime));
    Build("quest.tbl", "key u32\nrecord u32 str32 chunk u8 str32 str32 str32 chunk\ndata\n" +
                           Row({"2", "0", "Slime Sweep", "", "1", "", "east meadow", "", ""}));
    thv::LoadQuestTable();
    for (const auto& [call, answer] : std::vector<std::pair<std::string, std::string>>{
             {"sys.enemyname(1)", "Green Slime"}, {"sys.questname(2)", "Slime Sweep"}}) {
        // A fresh state for each call, so the first answer in r cannot pass for the second.
        bren::CScriptState state;
        thv::OpenHostLibraries(state, thv::ScriptHost::MediaScript);
        // tostring makes text even of nil, so lua_tostring below has a string to return.
        bren::CScriptChunk chunk("r = tostring(" + call + ")");
        // Must stop the test on failure: r would be nil, lua_tostring would return null, and
        // std::string cannot be built from that.
        ASSERT_EQ(state.Run(chunk, {}), 0) << call;
        lua_getglobal(state.GetState(), "r");
        EXPECT_EQ(std::string(lua_tostring(state.GetState(), -1)), answer) << call;
    }
}

} // namespace
