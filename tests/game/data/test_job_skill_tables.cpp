/*
 * Builds js.tbl and ps.tbl with job skills and passives, loads them and checks the records
 * together with the index that lists, per job, the level and key of what that job learns. Loading
 * parses the records, resolves a skill's action by name or by .acml file, and files the key under
 * the jobs of its row; the range queries then read that index. Definition files have to be written
 * before the load, because the load opens them. Bad input is checked through the log as well as
 * through the records that remain.
 */
#include <gtest/gtest.h>

#include "game/data/job_skill_tables.h"
#include "game/world/action/acml.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Jobs;
using tablestest::JobLayout;
using tablestest::Row;

using thv::CJobSkillRecord;
using thv::CPassiveRecord;

class JobSkillTablesTest : public tablestest::StartTablesTest {
protected:
    // JobLayout adds the job columns after the fixed ones, matching the Jobs text that ends a row
    // from Skill or Passive.
    static std::string JsLayout()
    {
        return "key u32\nrecord u32 str32 u8 str32 u16 u16 i32 f32 f32 str32 str32\n" + JobLayout() + "sort\ndata\n";
    }
    static std::string PsLayout() { return "key u32\nrecord u32 str32 str32 u8 u8 f32\n" + JobLayout() + "sort\ndata\n"; }
    // A skill: id, action, kinds, job levels; range 4 and angle 45 as written.
    static std::string Skill(std::uint32_t id, const std::string& action, const std::string& kinds, const std::string& jobs)
    {
        // The fixed cells differ from one another, so a value read from the wrong column shows up
        // in the checks.
        return Row({std::to_string(id), "9", "skill " + std::to_string(id), "2", action, "10", "11", "-90", "4", "45",
                    kinds, "note", jobs});
    }
    static std::string Passive(std::uint32_t id, const std::string& jobs)
    {
        return Row({std::to_string(id), "5", "passive", "text", "1", "3", "2.5", jobs});
    }
};

TEST_F(JobSkillTablesTest, SkillRecordsAndTheirJobIndex)
{
    // Jobs takes pairs of job and level: skill 8 belongs to job 3 at level 5 and to job 7 at level
    // 1, and skill 7 belongs to no job.
    Build("js.tbl", JsLayout() + Skill(7, "", "", Jobs({})) + Skill(8, "guard", "magic|support", Jobs({{3, 5}, {7, 1}})) +
                        Skill(9, "", "raise", Jobs({{3, 20}})));
    thv::LoadJobSkillTable();
    ASSERT_TRUE(thv::GetJobSkillTable().IsComplete());

    const CJobSkillRecord& unlisted = *thv::GetJobSkillTable().Find(7);
    // A record without a job is still loaded and can be found by key, but it is marked unlisted
    // and stays out of the index.
    EXPECT_EQ(unlisted.unlisted, 1);
    EXPECT_EQ(unlisted.kinds, 1u); // "" is "attack"
    EXPECT_TRUE(unlisted.action.empty());
    EXPECT_EQ(unlisted.value1 + unlisted.value2 + unlisted.value3, 9u + 10u + 11u);
    EXPECT_EQ(unlisted.value4, -90);
    EXPECT_EQ(unlisted.byte1, 2);
    EXPECT_EQ(unlisted.text1 + "/" + unlisted.text2, "skill 7/note");

    const CJobSkillRecord& guard = *thv::GetJobSkillTable().Find(8);
    EXPECT_EQ(guard.unlisted, 0);
    // Kinds are bits joined by "|": "magic" and "support" together give 6, without the bit 1 that
    // stands for "attack".
    EXPECT_EQ(guard.kinds, 6u);
    ASSERT_FALSE(guard.action.empty());
    EXPECT_EQ(guard.action->GetName(), "guard"); // a name, not a file
    EXPECT_FLOAT_EQ(guard.range, 4.0f);          // no cast cursor: as written
    EXPECT_FLOAT_EQ(guard.angle, 45.0f);

    // An index pair holds the level first and the skill key second, so {20, 9} is skill 9 at level
    // 20.
    EXPECT_EQ(thv::GetJobSkillIndex()[3], (thv::CJobLevelList{{5, 8}, {20, 9}}));
    EXPECT_EQ(thv::GetJobSkillIndex()[7], (thv::CJobLevelList{{1, 8}}));

    // Both ends of the range count: 5..5 finds skill 8 for job 3, and 6..99 passes over it and
    // finds skill 9 at level 20. A reversed range and a job number outside the index give an empty
    // list.
    struct Case {
        int job, low, high;
        std::vector<std::uint32_t> keys;
    } cases[] = {
        {3, 5, 5, {8}}, {3, 6, 99, {9}}, {3, 21, 99, {}}, {3, 0, 255, {8, 9}}, {7, 1, 1, {8}},
        {3, 6, 5, {}},  // low above high
        {255, 0, 255, {}}, {-1, 0, 255, {}}, {30, 0, 255, {}}, // no such job
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.job << " " << c.low << ".." << c.high);
        std::vector<std::uint32_t> out;
        thv::GetJobSkillsInRange(c.job, static_cast<std::uint8_t>(c.low), static_cast<std::uint8_t>(c.high), out);
        EXPECT_EQ(out, c.keys);
    }
}

TEST_F(JobSkillTablesTest, ActionDefinitionsLoadByFileNameAndCastCursorsAim)
{
    // The upper-case suffix must be recognised as a file name too. The cast cursor in this file
    // replaces the row's range 4 and angle 45 with 7.5 and 180.
    Write("tables/aim.ACML", "<?xml version=\"1.0\"?><acml name=\"aim\"><cursor cast=\"0\" range=\"7.5\"/></acml>");
    Write("tables/plain.acml", "<?xml version=\"1.0\"?><acml name=\"plain\"><info range=\"3\"/></acml>");
    Build("js.tbl", JsLayout() + Skill(1, "aim.ACML", "", Jobs({})) + Skill(2, "plain.acml", "", Jobs({})) +
                        Skill(3, "acml", "", Jobs({})));
    thv::LoadJobSkillTable();

    const CJobSkillRecord& aim = *thv::GetJobSkillTable().Find(1);
    ASSERT_FALSE(aim.action.empty());
    EXPECT_EQ(aim.action->GetFileName(), "aim.ACML");
    EXPECT_EQ(aim.action->GetName(), "aim");
    EXPECT_FLOAT_EQ(aim.range, 7.5f);
    EXPECT_FLOAT_EQ(aim.angle, 180.0f);

    const CJobSkillRecord& plain = *thv::GetJobSkillTable().Find(2);
    // A cast of -1 means the definition has no cast cursor. The range 3 of its info element does
    // not count, so the row's 4 and 45 stay.
    EXPECT_EQ(plain.action->GetCast(), -1);
    EXPECT_FLOAT_EQ(plain.range, 4.0f);
    EXPECT_FLOAT_EQ(plain.angle, 45.0f);

    // "acml" alone is not longer than the suffix: the name of an empty definition.
    const CJobSkillRecord& named = *thv::GetJobSkillTable().Find(3);
    EXPECT_EQ(named.action->GetFileName(), "");
    EXPECT_EQ(named.action->GetName(), "acml");
}

// A skill whose action file is missing (a mod deleted it) is read without an action and filed
// under no job, so it is never offered; the table and the skills beside it load.
TEST_F(JobSkillTablesTest, ASkillWhoseActionFileIsMissingIsNotOffered)
{
    Write("tables/here.acml", "<?xml version=\"1.0\"?><acml name=\"here\"><info range=\"3\"/></acml>");
    Build("js.tbl", JsLayout() + Skill(1, "gone.acml", "", Jobs({{3, 5}})) + Skill(2, "here.acml", "", Jobs({{3, 6}})));
    thv::LoadJobSkillTable();
    // The missing file costs one skill its action, not the table its load.
    ASSERT_TRUE(thv::GetJobSkillTable().IsComplete());
    EXPECT_TRUE(thv::GetJobSkillTable().Find(1)->action.empty());
    EXPECT_FALSE(thv::GetJobSkillTable().Find(2)->action.empty());
    // The row of skill 1 names job 3 at level 5, but without an action it gets no index entry, so
    // the list holds just level 6 with skill 2.
    EXPECT_EQ(thv::GetJobSkillIndex()[3], (thv::CJobLevelList{{6, 2}}));
    // Two lines are expected: one for the file that was not found, and one naming the table and
    // the key of the skill that asked for it.
    EXPECT_NE(Log().find("NotFound:gone.acml\nFailed Load:gone.acml (js.tbl 1)\n"), std::string::npos) << Log();
}

TEST_F(JobSkillTablesTest, PassivesAndTheirJobIndex)
{
    // Jobs 0 and 29 are used so that the first job and a high one are both looked up.
    Build("ps.tbl", PsLayout() + Passive(1000, Jobs({{0, 2}})) + Passive(1001, Jobs({})) +
                        Passive(1600, Jobs({{0, 8}, {29, 1}})));
    thv::LoadPassiveTable();
    const CPassiveRecord& p = *thv::GetPassiveTable().Find(1000);
    EXPECT_EQ(p.value1, 5u);
    EXPECT_EQ(p.text1 + "/" + p.text2, "passive/text");
    EXPECT_EQ(p.byte1, 1);
    EXPECT_EQ(p.byte2, 3);
    EXPECT_FLOAT_EQ(p.amount, 2.5f);
    EXPECT_EQ(p.unlisted, 0);
    // Passive 1001 has no job, so it is marked unlisted and is absent from the range results
    // below.
    EXPECT_EQ(thv::GetPassiveTable().Find(1001)->unlisted, 1);

    std::vector<std::uint32_t> out;
    thv::GetPassivesInRange(0, 1, 10, out);
    // Passive 1000 is learnt at level 2 and 1600 at level 8, so both lie in 1..10.
    EXPECT_EQ(out, (std::vector<std::uint32_t>{1000, 1600}));
    // Emptied so that keys from the query before cannot pass for the result of the next one.
    out.clear();
    thv::GetPassivesInRange(29, 1, 1, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{1600}));
    // A second load starts the index over.
    thv::LoadPassiveTable();
    out.clear();
    thv::GetPassivesInRange(0, 1, 10, out);
    // If the old index stayed, 1000 and 1600 would be listed twice and the size would be 4.
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(JobSkillTablesTest, AShortJobListFailsTheRecordButKeepsItsPairs)
{
    // The layout stops after three job columns. The column's position is the job and its value the
    // level, with 0 for a job that does not learn it, so the cells 0, 6, 0 give job 1 at level 6.
    Build("ps.tbl", "key u32\nrecord u32 str32 str32 u8 u8 f32 u8 u8 u8\nsort\ndata\n" +
                        Row({"4", "0", "a", "b", "0", "0", "0", "0", "6", "0"}));
    thv::LoadPassiveTable();
    EXPECT_FALSE(thv::GetPassiveTable().IsComplete());
    // The pair is filed as soon as its column is read, so it stays in the index although the
    // record then fails for want of the remaining jobs.
    EXPECT_EQ(thv::GetPassiveIndex()[1], (thv::CJobLevelList{{6, 4}}));
    EXPECT_NE(Log().find("read/p"), std::string::npos) << Log();
}

} // namespace
