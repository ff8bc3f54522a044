/*
 * Checks that SpawnEnemy copies an enemy record and applies a spec of text keys to the copy alone,
 * that AI definitions are cached per kind of mob, and that OpenResource refuses names leading out
 * of the media folders. The key tests are driven by a table: each case pairs a spec with an edit
 * that turns the base record into the expected one, and one loop compares the two field by field.
 * The helpers Sense, NoDrop and Boss describe edits that several presets share.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/data/enemy_spawn.h"
#include "game/resource/media.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using thv::CEnemyRecord;
using thv::CSpawnSpec;

class EnemySpawnTest : public tablestest::StartTablesTest {
protected:
    void TearDown() override
    {
        // The definitions are cached beyond a single test, so without this a later test could get
        // one read from an earlier installation.
        thv::ReleaseMobAiDefinitions();
        StartTablesTest::TearDown();
    }

    // A record as a parse leaves it, with drops, flags and a stat block to change.
    static CEnemyRecord Base()
    {
        // The bits that presets are expected to clear start out set, and both drops have a
        // non-zero item, so a preset that forgets to clear something is noticed.
        CEnemyRecord r;
        r.id = 7;
        r.fileWord = 3;
        r.aiFileName = "mob7.aiml";
        r.flags = 0x100 | 0x200 | 0x2000 | 0x10000000;
        r.flags2 = 0x80000000u | 0x20 | 0x80 | 0x100 | 0x2 | 0x1000;
        r.stats = {100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        r.drops[0] = {101, 10.0f, 0};
        r.drops[1] = {-1, 1.0f, 1};
        return r;
    }
};

// The expected copy: the base changed by the case's edit, file word -1.
struct SpawnCase {
    const char* name;
    CSpawnSpec spec;
    // Edits a copy of the base. The file word is left to the loop, since it changes in every case.
    std::function<void(CEnemyRecord&)> expect;
};

void Sense(CEnemyRecord& r)
{
    // The two bits 0x60 go with the widened ranges.
    r.sightRange = r.hearingRange = r.strayRange = 10000.0f;
    r.viewAngle = 180.0f;
    r.flags |= 0x60;
}
void NoDrop(CEnemyRecord& r)
{
    // Only the items go. The chances stay as they were, which the loop checks against the base.
    r.drops[0].itemId = 0;
    r.drops[1].itemId = 0;
    r.flags2 &= ~0x80000000u;
}
void Boss(CEnemyRecord& r)
{
    r.deathActions = {0, 0, 1};
    Sense(r);
    NoDrop(r);
    r.flags |= 0x400 | 0x40000;
    // Together with the bit NoDrop clears, this takes away each flags2 bit that Base sets, so the
    // expected word is 0.
    r.flags2 &= ~(0x2u | 0x1000u | 0x20u | 0x80u | 0x100u);
}

TEST_F(EnemySpawnTest, KeysAndPresetsChangeOnlyTheCopy)
{
    // Status numbers are added to the stats: 100 on 100 gives 200. An unreadable entry repeats the
    // number before it, so 5,x adds 5 twice, and an empty entry is skipped. Sums wrap at 16 bits:
    // 100 + 32767 = 32867, less 65536 is -32669, and 2147483647 acts as -1, giving 99. Of sixteen
    // numbers only the fourteen that have a stat are used.
    const SpawnCase cases[] = {
        {"no keys", {}, [](CEnemyRecord&) {}},
        {"unknown key", {{"Boss", "1"}}, [](CEnemyRecord&) {}},
        {"status", {{"status", "100,0,0,0,0,0,0,0,0,0,0,0,0,0"}}, [](CEnemyRecord& r) { r.stats[0] = 200; }},
        {"status repeats", {{"status", "5,x"}}, [](CEnemyRecord& r) { r.stats[0] = 105, r.stats[1] = 6; }},
        {"status quoted hex", {{"status", "'0x10',,\"-2\",abc"}},
         [](CEnemyRecord& r) { r.stats[0] = 116, r.stats[1] = -1, r.stats[2] = 0; }},
        {"status wraps", {{"status", "32767"}}, [](CEnemyRecord& r) { r.stats[0] = -32669; }},
        {"status at the int limits", {{"status", "2147483647,-2147483648"}},
         [](CEnemyRecord& r) { r.stats[0] = 99; }},
        {"status long", {{"status", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"}},
         [](CEnemyRecord& r) { for (auto& v : r.stats) ++v; }},
        {"leftv", {{"leftv", "yes"}}, [](CEnemyRecord& r) { r.deathActions = {0, 0, 1}; }},
        {"scboss", {{"scboss", "1"}}, Boss},
        {"msboss then boss false", {{"msboss", "true"}, {"boss", "false"}},
         [](CEnemyRecord& r) { Boss(r), r.flags &= ~0x400u; }},
        {"practice", {{"practice", "on"}},
         [](CEnemyRecord& r) {
             r.aiFileName = "practice.aiml";
             NoDrop(r), Sense(r);
             r.flags |= 0x1000 | 0x20000;
             r.practiceTarget = 1;
         }},
        {"combotrial", {{"combotrial", "1"}, {"invin", "1"}},
         [](CEnemyRecord& r) {
             r.aiFileName = "practice.aiml";
             r.stats[0] = 300;
             NoDrop(r), Sense(r);
             r.flags |= 0x1000 | 0x800; // invin comes later
             r.flags2 &= ~0x80u;
         }},
        {"arena", {{"arena", "1"}},
         [](CEnemyRecord& r) {
             r.aiFileName.clear();
             NoDrop(r), Sense(r);
             // Written out in full because this preset also removes bits: of Base's four flags,
             // 0x100 and 0x10000000 remain while 0x200 and 0x2000 go.
             r.flags = 0x100 | 0x10000000 | 0x20 | 0x40 | 0x80 | 0x800;
             r.flags2 &= ~0x80u;
             r.flags2 |= 0x400000;
         }},
        {"killguard", {{"killguard", "1"}}, [](CEnemyRecord& r) { r.flags2 &= ~(0x20u | 0x80u | 0x100u); }},
        {"aiml", {{"aiml", "guard.aiml"}}, [](CEnemyRecord& r) { r.aiFileName = "guard.aiml"; }},
        {"aiml empty", {{"aiml", ""}}, [](CEnemyRecord&) {}},
        {"arena then aiml", {{"arena", "1"}, {"aiml", "a.aiml"}},
         [](CEnemyRecord& r) {
             NoDrop(r), Sense(r);
             // The preset empties the name, but the aiml key still decides in the end.
             r.aiFileName = "a.aiml";
             r.flags = 0x100 | 0x10000000 | 0x20 | 0x40 | 0x80 | 0x800;
             r.flags2 = (r.flags2 & ~0x80u) | 0x400000;
         }},
        {"texts when present", {{"deadscript", "dead.lua"}, {"bgm", ""}},
         [](CEnemyRecord& r) { r.deathScript = "dead.lua", r.music = ""; }},
        {"bgm", {{"bgm", "boss.ogg"}}, [](CEnemyRecord& r) { r.music = "boss.ogg"; }},
        {"rates", {{"hprate", "2.5"}, {"guard_rate", "0.25"}, {"avoidc_rate", "0.5"}, {"crag_min", "2"}, {"crag_max", "0x9"}},
         [](CEnemyRecord& r) {
             r.hpRate = 2.5f, r.guardRate = 0.25f, r.avoidCounterRate = 0.5f;
             r.counterRangeMin = 2, r.counterRangeMax = 9;
         }},
        {"unreadable rates", {{"hprate", "fast"}, {"guard_rate", "x"}, {"avoidc_rate", "?"}, {"crag_min", "n"}, {"crag_max", "-"}},
         [](CEnemyRecord& r) {
             // Unreadable text gives a fixed value here, 1 for the hit point rate and -1 for the
             // others. An empty rate, or an unreadable stray, leaves the record's own value.
             r.hpRate = 1.0f, r.guardRate = -1.0f, r.avoidCounterRate = -1.0f;
             r.counterRangeMin = -1, r.counterRangeMax = -1;
         }},
        {"empty rates", {{"hprate", ""}, {"guard_rate", ""}}, [](CEnemyRecord&) {}},
        {"drop false", {{"drop", "no"}}, NoDrop},
        {"drop true or empty", {{"drop", "yes"}}, [](CEnemyRecord&) {}},
        {"sence", {{"sence", "1"}}, Sense},
        {"invin yes", {{"invin", "yes"}}, [](CEnemyRecord& r) { r.flags |= 0x800; }},
        {"agr and boss", {{"agr", "enable"}, {"boss", "valid"}}, [](CEnemyRecord& r) { r.flags |= 0x80 | 0x400; }},
        {"flags only set", {{"guard_physical", "0"}, {"guard_magic", "1"}, {"avoidc", "1"}, {"step", "1"}, {"gc", "1"},
                            {"comboheal", "1"}, {"undead", "1"}, {"visualaf", "1"}, {"exp0", "1"}},
         [](CEnemyRecord& r) {
             // Eight keys are given as 1 and eight bits come on, seven here and one in flags2. The
             // key given as 0 adds none.
             r.flags |= 0x20000000 | 0x80000 | 0x40000000 | 0x80000000u | 0x1000 | 0x20000 | 0x8000;
             r.flags2 |= 0x400000;
         }},
        {"stray", {{"stray", "12.5"}}, [](CEnemyRecord& r) { r.strayRange = 12.5f; }},
        {"stray unreadable", {{"stray", "far"}}, [](CEnemyRecord&) {}},
    };
    const CEnemyRecord base = Base();
    for (const SpawnCase& c : cases) {
        CEnemyRecord expected = base;
        c.expect(expected);
        // Copies carry -1 in place of the record's own file word, which is 3 in Base.
        expected.fileWord = 0xFFFFFFFFu;
        const bren::ref_object<CEnemyRecord> copy = thv::SpawnEnemy(base, &c.spec);
        EXPECT_EQ(copy->stats, expected.stats) << c.name;
        EXPECT_EQ(copy->flags, expected.flags) << c.name;
        EXPECT_EQ(copy->flags2, expected.flags2) << c.name;
        EXPECT_EQ(copy->aiFileName, expected.aiFileName) << c.name;
        EXPECT_EQ(copy->deathScript + "|" + copy->music, expected.deathScript + "|" + expected.music) << c.name;
        EXPECT_EQ(copy->deathActions, expected.deathActions) << c.name;
        EXPECT_EQ(copy->practiceTarget, expected.practiceTarget) << c.name;
        // Folds both items into one number: 101 and -1 give 1009, and two cleared drops give 0.
        EXPECT_EQ(copy->drops[0].itemId * 10 + copy->drops[1].itemId, expected.drops[0].itemId * 10 + expected.drops[1].itemId)
            << c.name;
        EXPECT_EQ(copy->drops[0].chance, base.drops[0].chance) << c.name;
        EXPECT_EQ(copy->sightRange + copy->hearingRange + copy->viewAngle, expected.sightRange + expected.hearingRange + expected.viewAngle)
            << c.name;
        EXPECT_EQ(copy->strayRange, expected.strayRange) << c.name;
        EXPECT_EQ(copy->hpRate, expected.hpRate) << c.name;
        EXPECT_EQ(copy->guardRate + copy->avoidCounterRate, expected.guardRate + expected.avoidCounterRate) << c.name;
        // The same folding, with 2 and 9 giving 209.
        EXPECT_EQ(copy->counterRangeMin * 100 + copy->counterRangeMax, expected.counterRangeMin * 100 + expected.counterRangeMax)
            << c.name;
        EXPECT_EQ(copy->fileWord, 0xFFFFFFFFu) << c.name;
    }
}

TEST_F(EnemySpawnTest, InvinReadsTrueFalseOrNothing)
{
    // Starts with the bit set, so that clearing it can be told from leaving it alone.
    const CEnemyRecord on = [] { CEnemyRecord r; r.flags = 0x800; return r; }();
    const struct {
        const char* value; // null: absent
        // The expected bit for a record that starts without it and, below, for one that starts
        // with it. Text that is not a yes clears the bit, while an empty or absent value keeps
        // what the record had.
        bool fromOff;
        bool fromOn;
    } cases[] = {{"yes", true, true}, {"YES", true, true}, {"0", false, false}, {"maybe", false, false},
                 {"", false, true}, {nullptr, false, true}};
    for (const auto& c : cases) {
        CSpawnSpec spec;
        // The key is added only for a real text, which keeps an empty value apart from an absent
        // one.
        if (c.value != nullptr)
            spec["invin"] = c.value;
        EXPECT_EQ((thv::SpawnEnemy(CEnemyRecord(), &spec)->flags & 0x800) != 0, c.fromOff) << (c.value ? c.value : "absent");
        EXPECT_EQ((thv::SpawnEnemy(on, &spec)->flags & 0x800) != 0, c.fromOn) << (c.value ? c.value : "absent");
    }
}

TEST_F(EnemySpawnTest, SpawnsAreIndependentOfEachOtherAndOfTheRecord)
{
    const CEnemyRecord base = Base();
    const CSpawnSpec boss = {{"scboss", "1"}, {"status", "50"}};
    const CSpawnSpec weak = {{"hprate", "0.5"}};
    bren::ref_object<CEnemyRecord> a = thv::SpawnEnemy(base, &boss);
    bren::ref_object<CEnemyRecord> b = thv::SpawnEnemy(base, &weak);
    // A null spec is allowed and gives a plain copy that differs only in its file word.
    bren::ref_object<CEnemyRecord> plain = thv::SpawnEnemy(base, nullptr);
    EXPECT_NE(a.get(), b.get());
    // 100 from the record plus 50 from the spec; the other copy and the record itself stay at 100.
    EXPECT_EQ(a->stats[0], 150);
    EXPECT_EQ(b->stats[0], 100);
    EXPECT_EQ(b->hpRate, 0.5f);
    EXPECT_EQ(a->hpRate, 1.0f);
    EXPECT_EQ(base.stats[0], 100);
    EXPECT_EQ(base.fileWord, 3u);
    EXPECT_EQ(base.drops[0].itemId, 101);
    EXPECT_EQ(plain->fileWord, 0xFFFFFFFFu);
    EXPECT_EQ(plain->flags, base.flags);
    EXPECT_EQ(plain->drops[0].itemId, 101);
}

TEST_F(EnemySpawnTest, MobAiDefinitionsAreSharedPerKindWithTheBaseAsFallback)
{
    // The file is found by the record's id, 7 giving _mob7.aiml. Id 8 has no file yet and falls
    // back to act_base.aiml.
    Write("tables/_mob7.aiml", "<aiml><rethinkable name='seven'/></aiml>");
    Write("tables/act_base.aiml", "<aiml><rethinkable name='base'/></aiml>");
    CEnemyRecord seven;
    seven.id = 7;
    CEnemyRecord eight;
    eight.id = 8;
    const bren::ref_object<thv::CAiml> a = thv::FindMobAiDefinition(seven);
    EXPECT_TRUE(a->IsRethinkable("seven"));
    // A spawned copy is another object but has the same id, so it must get the very same
    // definition and not a second parse.
    EXPECT_EQ(thv::FindMobAiDefinition(thv::SpawnEnemy(seven, nullptr)[0]).get(), a.get());
    const bren::ref_object<thv::CAiml> b = thv::FindMobAiDefinition(eight);
    EXPECT_TRUE(b->IsRethinkable("base"));
    // The cache keeps the fallback even once the kind's own file appears.
    Write("tables/_mob8.aiml", "<aiml/>");
    // The same pointer is expected, so the new file is not picked up while the cache stands.
    EXPECT_EQ(thv::FindMobAiDefinition(eight).get(), b.get());
}

TEST_F(EnemySpawnTest, ResourceNamesNeverLeaveTheMediaFolders)
{
    // Names from scripts, spawn keys and saves go to OpenResource.
    Write("secret.txt", "outside");
    Write("tables/inside.txt", "inside");
    // Shows first that the folder is served, so the refusals below come from the names and not
    // from a mount that finds nothing.
    EXPECT_TRUE(thv::OpenResource("inside.txt"));
    // Covers steps upward with both kinds of slash, a step hidden behind a subfolder, and rooted,
    // drive and absolute names. The last is the full path of the file written above, so it is
    // refused although it exists.
    for (const std::string& name : std::vector<std::string>{"..\\secret.txt", "../secret.txt", "..\\x", "/etc/passwd", "C:\\x",
                                   "\\secret.txt", "sub/../../secret.txt", Path("secret.txt").string()})
        EXPECT_FALSE(thv::OpenResource(name)) << name;
}

} // namespace
