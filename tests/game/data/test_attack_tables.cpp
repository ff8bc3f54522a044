/*
 * Builds the four attack tables from text with tbltool, loads them with LoadAttackTables and
 * inspects the records it leaves in CAttackData. A HitRow turns named fields into one source line,
 * BuildAll writes the sources and runs the tool, and the tests then look records up by owner, name
 * and index. The records are static, so they must be cleared between tests. Most tests also
 * compare the whole log, so an unexpected message fails them just as a wrong field does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "game/data/attack_tables.h"
#include "game/data/enumerations.h"
#include "game/world/action/acml.h"
#include "tests/game/data/tables_fixture.h"

namespace {

using thv::CAttackData;
using thv::CAttackHitRecord;

// The ra_ht.tbl layout in tbltool terms, field by field.
const char* const kHitLayout = "key str8\n"
                               "record str32 u8 i8 i8 u8 u8 u8 u16 i32 u32 i32 f32 u32 u8 u32 u32 u32 u32 u8 u32 u32\n"
                               "record f32 u32 u32 u32 u32 u32 f32 f32 f32 f32 f32 f32 f32 f32 i32 u32 str32 u8 u32\n"
                               "sort\ndata\n";

// One ra_ht.tbl row: every field by name, defaults overridable.
struct HitRow {
    // The defaults make a plain row that loads without a log line. The volume's end has z 1
    // against a start of 0, so it is not a point unless a case asks for it. Values are kept as
    // text, so a case can write hex, negative or out-of-range numbers just as a table source
    // would.
    std::map<std::string, std::string> f = {
        {"owner", "o"},      {"name", "atk"},   {"index", "0"},     {"origin", "-2"},   {"attach", "-3"},
        {"timing", "0"},     {"p3", "0"},       {"grade", "0"},     {"p4", "0"},        {"count1", "0"},
        {"p5", "0"},         {"count2", "0"},   {"power", "1"},     {"p7", "0"},        {"reaction", "0"},
        {"kind", "1"},       {"flags", "0"},    {"p9", "0"},        {"p10", "0"},       {"element", "0"},
        {"p11", "0"},        {"p12", "0"},      {"rate", "1"},      {"p13", "0"},       {"p14", "0"},
        {"p15", "0"},        {"p16", "0"},      {"p17", "0"},       {"sx", "0"},        {"sy", "0"},
        {"sz", "0"},         {"ex", "0"},       {"ey", "0"},        {"ez", "1"},        {"low", "0"},
        {"high", "1"},       {"effect", "0"},   {"sound", "0"},     {"action", ""},     {"shape", "0"},
        {"mode", "0"}};

    HitRow With(const std::string& field, const std::string& value) const
    {
        // Works on a copy, so a shared base row stays as it was and calls can be chained.
        HitRow r = *this;
        // A misspelled field would otherwise be added to the map by the assignment below and never
        // reach the line, leaving the case to test the default.
        EXPECT_TRUE(r.f.count(field)) << field;
        r.f[field] = value;
        return r;
    }

    std::string Line() const
    {
        // Must keep the sequence of kHitLayout, the key first and then its 40 record fields; the
        // map itself iterates alphabetically and cannot supply it. A field added to the layout
        // needs a place both here and in the defaults, because at() throws for a name the map
        // lacks.
        static const char* const order[] = {
            "owner", "name", "index", "origin", "attach", "timing", "p3",    "grade", "p4",    "count1", "p5",
            "count2", "power", "p7",  "reaction", "kind", "flags",  "p9",    "p10",   "element", "p11",  "p12",
            "rate",  "p13",  "p14",   "p15",   "p16",    "p17",    "sx",    "sy",    "sz",    "ex",    "ey",
            "ez",    "low",  "high",  "effect", "sound", "action", "shape", "mode"};
        // The tab depends on whether the line has text yet, so an empty action still gets its tab,
        // but an empty owner would lose one and shift the row. Keep the owner non-empty.
        std::string line;
        for (const char* name : order)
            line += (line.empty() ? "" : "\t") + f.at(name);
        return line + "\n";
    }
};

class AttackTablesTest : public tablestest::TablesTest {
protected:
    void TearDown() override
    {
        // The records would otherwise stay for the next test, since they belong to CAttackData and
        // not to the fixture.
        CAttackData::Clear();
        TablesTest::TearDown();
    }

    // The four tables: hits from the rows, the others from their data lines.
    void BuildAll(const std::vector<HitRow>& hits, const std::string& effects = "", const std::string& sounds = "",
                  const std::string& voices = "")
    {
        // All four files are written even when their data is empty, because the loader ends with
        // an exception when a table is missing. The effects, sounds and voices arguments are
        // complete lines, each with its own newline.
        std::string ht = kHitLayout;
        for (const HitRow& r : hits)
            ht += r.Line();
        Build("ra_ht.tbl", ht);
        Build("ra_ef.tbl", "key str8\nrecord str32 u8 u32 u8 i8 u8 i8 i8 f32 f32 f32 f32 f32 f32 f32\nsort\ndata\n" +
                               effects);
        Build("ra_se.tbl", "key str8\nrecord str32 u8 u32\nsort\ndata\n" + sounds);
        Build("ra_vo.tbl", "key str8\nrecord str32 u8 u32\nsort\ndata\n" + voices);
    }

    static const CAttackHitRecord& Hit(const std::string& owner, const std::string& name, std::uint8_t index = 0)
    {
        // Throws rather than answering null, so a record that was not loaded ends the test with
        // its owner and name instead of a crash at the first field read.
        const CAttackHitRecord* r = CAttackData::Find(CAttackData::HitsOf(owner), name, index);
        if (r == nullptr)
            throw std::runtime_error("no hit " + owner + "/" + name);
        return *r;
    }
};

TEST_F(AttackTablesTest, RowsWrittenByTbltoolReadBackFieldByField)
{
    // Each value differs from its default and from its neighbours, so a field that is skipped,
    // shifted or read with the wrong width shows up. 65535 is the largest u16, and 4000000000 does
    // not fit a signed 32-bit number.
    HitRow row;
    const std::pair<const char*, const char*> values[] = {
        {"owner", "capsule"}, {"name", "swdA0_2"}, {"index", "3"},   {"origin", "-4"}, {"attach", "12"},
        {"timing", "2"},      {"p3", "7"},         {"grade", "2"},   {"p4", "65535"},  {"count1", "-5"},
        {"p5", "4000000000"}, {"count2", "9"},     {"power", "1.5"}, {"p7", "77"},     {"reaction", "3"},
        {"kind", "0x100002"}, {"flags", "0x1000045"}, {"p9", "9"},   {"p10", "10"},    {"element", "12"},
        {"p11", "11"},        {"p12", "12"},       {"rate", "0.25"}, {"p13", "13"},    {"p14", "14"},
        {"p15", "15"},        {"p16", "16"},       {"p17", "17"},    {"sx", "1"},      {"sy", "2"},
        {"sz", "3"},          {"ex", "4"},         {"ey", "5"},      {"ez", "6"},      {"low", "0.5"},
        {"high", "2.5"},      {"effect", "777"},   {"sound", "103"}, {"action", "return 1"}, {"shape", "3"},
        {"mode", "20000"}};
    for (const auto& [field, value] : values)
        row = row.With(field, value);
    BuildAll({row}, "capsule\tswdA0_2\t3\t203\t1\t-2\t1\t-3\t-4\t0.5\t0.9\t0.6\t0\t-1\t1\t1.25\n",
             "capsule\tswdA0_2\t3\t112\n", "capsule\tswdA0_2\t3\t7\n");
    thv::LoadAttackTables();

    const CAttackHitRecord& h = Hit("capsule", "swdA0_2", 3);
    EXPECT_EQ(h.originNode, -4);
    EXPECT_EQ(h.hitAttachNode, 12);
    EXPECT_EQ(h.timingKind, 2);
    EXPECT_EQ(h.param3, 7);
    // The column holds a small grade number that the loader turns into a value: 2 becomes 90 here,
    // and the rules test below has 1 becoming 80 and 3 becoming 0.
    EXPECT_EQ(h.gradeValue, 90);
    EXPECT_EQ(h.param4, 65535);
    EXPECT_EQ(h.timingCount1, -5);
    EXPECT_EQ(h.param5, 4000000000u);
    EXPECT_EQ(h.timingCount2, 9);
    EXPECT_FLOAT_EQ(h.powerFactor, 1.5f);
    EXPECT_EQ(h.param7, 77u);
    EXPECT_EQ(h.reactionKind, 3);
    EXPECT_EQ(h.attackKind, 0x100002u);
    EXPECT_EQ(h.hitFlags, 0x1000045u);
    EXPECT_EQ(h.param9, 9u);
    EXPECT_EQ(h.param10, 10u);
    // One column feeds two fields. Index 12 belongs to the mob codes, so it sets mobCode and
    // leaves elementCode at 0.
    EXPECT_EQ(h.elementCode, 0u);
    EXPECT_EQ(h.mobCode, 0x8000u); // index 12: mob2
    EXPECT_EQ(h.param11, 11u);
    EXPECT_EQ(h.param12, 12u);
    EXPECT_FLOAT_EQ(h.rate, 0.25f);
    EXPECT_EQ(h.param13 + h.param14 + h.param15 + h.param16, 13u + 14u + 15u + 16u);
    EXPECT_EQ(h.param17, 17u);
    EXPECT_EQ(h.volumeStart, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(h.volumeEnd, D3DXVECTOR3(4, 5, 6));
    EXPECT_FALSE(h.pointVolume);
    EXPECT_FLOAT_EQ(h.rangeLow, 0.5f);
    EXPECT_FLOAT_EQ(h.rangeHigh, 2.5f);
    EXPECT_EQ(h.hitEffect, 777);
    EXPECT_EQ(h.hitSound, 103u);
    // Action text that does not name an .acml file is kept as script, and the action reference
    // stays empty.
    EXPECT_EQ(h.script.GetText(), "return 1");
    EXPECT_TRUE(h.action.empty());
    EXPECT_EQ(h.volumeShape, 3);
    // The row's 20000 reads back as this constant.
    EXPECT_EQ(h.hitMode, thv::kHitModeByAction);
    // The name starts with none of the prefixes ms, ws or SA that make a hit's name its skill
    // name.
    EXPECT_EQ(h.skillName, "");
    // Flags 0x1000045 have neither of the bits in 0x30000000, which choose the other two attack
    // stats.
    EXPECT_EQ(h.GetPhysicalAttackStat(), thv::kStatPhysicalAtk);

    const thv::CAttackEffectRecord* e = CAttackData::Find(CAttackData::EffectsOf("capsule"), "swdA0_2", 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->effectNumber, 203u);
    EXPECT_EQ(e->snapToGround, 1);
    EXPECT_EQ(e->attachNode, -2);
    EXPECT_EQ(e->keepRunning, 1);
    EXPECT_EQ(e->scaleNode, -3);
    EXPECT_EQ(e->directionNode, -4);
    // The effect row's last seven numbers are the offset 0.5, 0.9, 0.6, the direction 0, -1, 1 and
    // the scale 1.25.
    EXPECT_EQ(e->offset, D3DXVECTOR3(0.5f, 0.9f, 0.6f));
    EXPECT_EQ(e->direction, D3DXVECTOR3(0, -1, 1));
    EXPECT_FLOAT_EQ(e->scale, 1.25f);
    EXPECT_EQ(*CAttackData::Find(CAttackData::SoundsOf("capsule"), "swdA0_2", 3), 112u);
    EXPECT_EQ(*CAttackData::Find(CAttackData::VoicesOf("capsule"), "swdA0_2", 3), 7u);
    EXPECT_EQ(Log(), "");
}

TEST_F(AttackTablesTest, LoadTimeRules)
{
    // Must exist before the load, since the loader opens action files while it reads the rows. The
    // capital suffix shows that its case does not matter.
    Write("tables/cap.ACML", "<acml name=\"x\"/>");
    const HitRow base;
    // Each row changes a few fields and has a name of its own, by which its record is found after
    // one load of them all; two cases with the same name would overwrite each other. A kind with
    // its low bits empty gains bit 1, so 0x100000 becomes 0x100001, while 2 and 3 stay. Rates are
    // held between 0 and 1.
    const struct {
        HitRow row;
        // A high range of practically zero takes the low one: 1e-7 gives 3.5, but 2e-7 is kept.
        // Volume ends are compared with a similar tolerance, so 1 against 1.0000001 is still a
        // point and 0.001 is not.
        std::function<void(const CAttackHitRecord&)> check;
    } cases[] = {
        {base.With("name", "kind0"), [](auto& h) { EXPECT_EQ(h.attackKind, 1u); }},
        {base.With("name", "kind2").With("kind", "2"), [](auto& h) { EXPECT_EQ(h.attackKind, 2u); }},
        {base.With("name", "kind3").With("kind", "3"), [](auto& h) { EXPECT_EQ(h.attackKind, 3u); }},
        {base.With("name", "kindCharge").With("kind", "0x100000"), [](auto& h) { EXPECT_EQ(h.attackKind, 0x100001u); }},
        {base.With("name", "rateLow").With("rate", "-0.5"), [](auto& h) { EXPECT_EQ(h.rate, 0.0f); }},
        {base.With("name", "rateHigh").With("rate", "1.7"), [](auto& h) { EXPECT_EQ(h.rate, 1.0f); }},
        {base.With("name", "range").With("low", "3.5").With("high", "0"), [](auto& h) { EXPECT_EQ(h.rangeHigh, 3.5f); }},
        {base.With("name", "rangeTiny").With("low", "3.5").With("high", "1e-7"),
         [](auto& h) { EXPECT_EQ(h.rangeHigh, 3.5f); }},
        {base.With("name", "rangeKept").With("low", "3.5").With("high", "2e-7"),
         [](auto& h) { EXPECT_EQ(h.rangeHigh, 2e-7f); }},
        {base.With("name", "point").With("ez", "0"), [](auto& h) { EXPECT_TRUE(h.pointVolume); }},
        {base.With("name", "pointEps").With("sy", "1").With("ey", "1.0000001").With("ez", "0"),
         [](auto& h) { EXPECT_TRUE(h.pointVolume); }},
        {base.With("name", "line").With("ez", "0.001"), [](auto& h) { EXPECT_FALSE(h.pointVolume); }},
        {base.With("name", "bomb").With("effect", "-1").With("element", "7"), [](auto& h) {
             EXPECT_EQ(h.elementCode, thv::kElementBomb);
             // Effect -1 asks for a default chosen by the element: 877 for the bomb, 315 for index
             // 1, 923 for none. An effect of 0 is not replaced, even when an element is set.
             EXPECT_EQ(h.hitEffect, 877);
         }},
        {base.With("name", "none").With("effect", "-1"), [](auto& h) { EXPECT_EQ(h.hitEffect, 923); }},
        {base.With("name", "mob").With("effect", "-1").With("element", "16"), [](auto& h) {
             EXPECT_EQ(h.mobCode, 0x80000u);
             EXPECT_EQ(h.elementCode, 0u);
             // A mob code does not count as an element for the default effect, so this is the same
             // 923 as with no element at all.
             EXPECT_EQ(h.hitEffect, 923);
         }},
        {base.With("name", "noEffect").With("element", "1"), [](auto& h) { EXPECT_EQ(h.hitEffect, 0); }},
        {base.With("name", "fire").With("effect", "-1").With("element", "1"), [](auto& h) { EXPECT_EQ(h.hitEffect, 315); }},
        // No element has index 17: read as none, and logged.
        {base.With("name", "bad").With("effect", "-1").With("element", "17"), [](auto& h) {
             EXPECT_EQ(h.elementCode, 0u);
             EXPECT_EQ(h.mobCode, 0u);
             EXPECT_EQ(h.hitEffect, 923);
         }},
        {base.With("name", "msFire"), [](auto& h) { EXPECT_EQ(h.skillName, "msFire"); }},
        {base.With("name", "wsCut"), [](auto& h) { EXPECT_EQ(h.skillName, "wsCut"); }},
        {base.With("name", "SAwhirl"), [](auto& h) { EXPECT_EQ(h.skillName, "SAwhirl"); }},
        {base.With("name", "saWhirl"), [](auto& h) { EXPECT_EQ(h.skillName, ""); }},
        {base.With("name", "xms"), [](auto& h) { EXPECT_EQ(h.skillName, ""); }},
        {base.With("name", "acml").With("action", "cap.ACML"), [](auto& h) {
             // Must be an ASSERT, because the next line goes through the reference. It leaves only
             // this lambda, and the other cases still run.
             ASSERT_FALSE(h.action.empty());
             // The name comes from the attribute inside the file, which proves that the file was
             // parsed and not merely found.
             EXPECT_EQ(h.action->GetName(), "x");
             EXPECT_TRUE(h.script.IsEmpty());
         }},
        {base.With("name", "suffixOnly").With("action", ".acml"), [](auto& h) {
             EXPECT_TRUE(h.action.empty());
             // With nothing before the suffix there is no file to open, so the text is taken as
             // script and nothing is logged.
             EXPECT_EQ(h.script.GetText(), ".acml");
         }},
        {base.With("name", "lua").With("action", "hit.lua"), [](auto& h) {
             EXPECT_TRUE(h.action.empty());
             // Only .acml makes a file reference; a .lua name is stored as it stands.
             EXPECT_EQ(h.script.GetText(), "hit.lua");
         }},
        {base.With("name", "grade1").With("grade", "1"), [](auto& h) { EXPECT_EQ(h.gradeValue, 80); }},
        {base.With("name", "grade3").With("grade", "3"), [](auto& h) { EXPECT_EQ(h.gradeValue, 0); }},
        {base.With("name", "dex").With("flags", "0x30000000"),
         [](auto& h) { EXPECT_EQ(h.GetPhysicalAttackStat(), thv::kStatPhysicalDexAtk); }},
        {base.With("name", "int").With("flags", "0x20000000"),
         [](auto& h) { EXPECT_EQ(h.GetPhysicalAttackStat(), thv::kStatPhysicalIntAtk); }},
    };
    std::vector<HitRow> rows;
    for (const auto& c : cases)
        rows.push_back(c.row);
    BuildAll(rows);
    thv::LoadAttackTables();
    for (const auto& c : cases) {
        // The checks see only the record, so the trace is what tells which case failed.
        SCOPED_TRACE(c.row.f.at("name"));
        c.check(Hit("o", c.row.f.at("name")));
    }
    // Comparing the whole log also proves that no other row complains. The message gives the index
    // read and then owner/name/index.
    EXPECT_EQ(Log(), "Bad Element:17 o/bad/0\n");
}

TEST_F(AttackTablesTest, LaterDuplicateWinsAndUnknownOwnersGetTheEmptyMap)
{
    const HitRow base;
    // The first and third rows share owner, name and index, with another owner's row between them.
    // The later one must win, so the sound is 6 and not 5.
    BuildAll({base.With("owner", "trap").With("name", "brk").With("index", "1").With("sound", "5"),
              base.With("owner", "sys").With("name", "blow"),
              base.With("owner", "trap").With("name", "brk").With("index", "1").With("sound", "6")},
             "", "o\ta\t0\t5\no\ta\t0\t6\no\ta\t1\t7\n");
    thv::LoadAttackTables();
    EXPECT_EQ(Hit("trap", "brk", 1).hitSound, 6u);
    EXPECT_EQ(*CAttackData::Find(CAttackData::SoundsOf("o"), "a", 0), 6u);
    // The index is part of the key: index 1 has its own entry, and index 2 finds nothing rather
    // than falling back to 0.
    EXPECT_EQ(*CAttackData::Find(CAttackData::SoundsOf("o"), "a", 1), 7u);
    EXPECT_EQ(CAttackData::Find(CAttackData::SoundsOf("o"), "a", 2), nullptr);
    EXPECT_EQ(CAttackData::Find(CAttackData::SoundsOf("o"), "b", 0), nullptr);

    const auto& nobody = CAttackData::HitsOf("nobody");
    EXPECT_TRUE(nobody.empty());
    // The same address for two unknown owners shows that one empty map is shared and that no entry
    // is made for each name asked.
    EXPECT_EQ(&nobody, &CAttackData::HitsOf("also nobody"));
    EXPECT_TRUE(CAttackData::EffectsOf("o").empty()); // "o" has sounds but no effects
    EXPECT_TRUE(CAttackData::VoicesOf("sys").empty());
    // Only trap and sys have hits. The lookups of unknown owners above have not added to the
    // table.
    EXPECT_EQ(thv::g_attackHits.size(), 2u);
}

TEST_F(AttackTablesTest, MissingDamagedAndUnloadableFilesEndTheLoad)
{
    const HitRow base;
    const struct {
        const char* what;
        // Runs after the four good tables are built and before the load, so each case has exactly
        // one thing wrong.
        std::function<void()> damage;
        // Looked for anywhere inside the exception's message, while the log below must match
        // completely.
        std::string error;
        std::string log;
    } cases[] = {
        {"missing", [this] { std::filesystem::remove(Path("tables/ra_ht.tbl")); },
         "NotFound:ra_ht.tbl", "NotFound:ra_ht.tbl\n"},
        {"bad header", [this] { Write("tables/ra_ht.tbl", std::string("tbl\0\1", 5)); },
         "Failed Load:ra_ht.tbl", "read/n-free\nFailed Load:ra_ht.tbl\n"}, // the header report, then the loader's
        {"missing voices", [this] { std::filesystem::remove(Path("tables/ra_vo.tbl")); },
         "NotFound:ra_vo.tbl", "NotFound:ra_vo.tbl\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new installation and an empty log. These calls come on top of the ones
        // gtest makes around the test, so both methods must bear being run more than once on the
        // same object.
        SetUp();
        BuildAll({base});
        c.damage();
        try {
            thv::LoadAttackTables();
            // Records the failure without leaving, so the log is still compared and the case is
            // still torn down.
            ADD_FAILURE() << "no exception";
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // Read before TearDown, because the log belongs to the installation of this case.
        EXPECT_EQ(Log(), c.log);
        TearDown();
    }
}

// A hit whose action file is missing (a mod deleted it) is read without it, said in the log: the
// tables load, and the hit lands without its action.
TEST_F(AttackTablesTest, AMissingActionFileLeavesTheHitWithoutIt)
{
    const HitRow base;
    BuildAll({base.With("action", "gone.acml")});
    thv::LoadAttackTables();
    EXPECT_TRUE(Hit("o", "atk").action.empty());
    // A missing table throws, but a missing action only logs: first the file, then the table and
    // the owner/name of the row that wanted it.
    EXPECT_EQ(Log(), "NotFound:gone.acml\nFailed Load:gone.acml (ra_ht.tbl o/atk)\n");
}

// A missing record is told once per installation of the tables: emptying them (as a reload or a
// new session does) tells it again.
TEST(AttackMissingRecords, ToldOnceUntilTheTablesAreEmptied)
{
    // There is no fixture here to empty the static tables, so the test clears them itself, at the
    // start against what earlier tests told and at the end for those that follow.
    thv::CAttackData::Clear();
    EXPECT_TRUE(thv::CAttackData::FirstTellOfMissing("sys/abns_burn"));
    EXPECT_FALSE(thv::CAttackData::FirstTellOfMissing("sys/abns_burn"));
    // Telling is remembered by name, so a second record is still reported after the first.
    EXPECT_TRUE(thv::CAttackData::FirstTellOfMissing("sys/abns_freeze"));
    thv::CAttackData::Clear();
    EXPECT_TRUE(thv::CAttackData::FirstTellOfMissing("sys/abns_burn"));
    thv::CAttackData::Clear();
}

} // namespace
