/*
 * Checks how hero and job records are read and what a hero then offers: name, partner rule, jobs,
 * default equipment, visual and model. HeroRow builds a full row that a test alters by field
 * number, LoadHeroes writes and loads the table, and Find parses a record when it is first asked
 * for. The order of parsing matters, because the byte columns take their ids from the first parsed
 * record with a list, and the heroes share those ids. The region table must be loaded before a
 * hero with default items is parsed.
 */
#include <gtest/gtest.h>

#include <map>

#include "framework/core/exception.h"
#include "game/data/hero_tables.h"
#include "game/data/region_tables.h"
#include "game/item/item.h"
#include "tests/support/generated_item.h"
#include "game/player/player.h"
#include "game/world/visual/vmod.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using tablestest::Repeat;
using tablestest::Row;
using thv::CHeroRecord;

// Fields 1-30 of a hero record, then the byte columns.
const std::string kHeroLayout = "key i32\n"
                                "record u32 chunk str32 str32 u32 str32 str32 str32 str32 str32 chunk chunk chunk str32\n"
                                "record u8 u8 u8 u8 u8 u8 u8 u8\nrecord" +
                                Repeat(" i16", 26) + "\nrecord u32 u32 f32 f32 f32 f32 str32 u8 str32 chunk\n";
const std::string kJobLayout = "key u8\nrecord u8 str32 str32" + Repeat(" i16", 8) + Repeat(" u8", 10) + " str32\nsort\ndata\n";

// A hero row: the key, the changed fields (by their number 1-30 in the file order) and the
// column bytes. Field 20 is the 26 stats, given tab-separated.
std::string HeroRow(std::int32_t id, const std::map<int, std::string>& changes, const std::string& columns)
{
    // The key sits at place 0, so a field's number is also its index. Fields 19 and 20 are single
    // strings that hold 4 and 26 tab-separated cells.
    std::vector<std::string> f = {std::to_string(id),
                                  "7", "", "text one", "text two", "3", "pic.bmp", "kail.scml", "hero_capsule.hmml",
                                  "text five", "creation", "", "", "", "",
                                  "4", "5", "6", "8",
                                  "0\t8\t10\t22",
                                  Repeat("0\t", 25) + "0",
                                  "32", "64", "6.5", "8", "90", "10",
                                  "SOL", "50", "", ""};
    // A number outside 0 to 30 would write past the vector, as operator[] checks nothing.
    for (const auto& [number, value] : changes)
        f[static_cast<std::size_t>(number)] = value;
    // With no column line in the layout, the row has to end at field 30.
    if (!columns.empty())
        f.push_back(columns);
    return Row(f);
}

class HeroTablesTest : public tablestest::StartTablesTest {
protected:
    void SetUp() override
    {
        StartTablesTest::SetUp();
        // The ids live outside the table and are not replaced once set, so those of an earlier
        // test would shape this one's records.
        thv::HeroColumnIds().clear();
    }
    // Region records place 3001 in the weapon slot and 5001 and 5002 in the ring slot.
    void LoadRegions()
    {
        Build("region.tbl", "key u32\nrecord u8 u8 u8 u8 u8 f32 f32 str32 str32\nsort\ndata\n"
                            "3001\t2\t80\t0\t0\t0\t0\t1\tsword.viml\t\n"
                            "5001\t10\t90\t0\t0\t0\t0\t1\t\t\n"
                            "5002\t10\t90\t0\t0\t0\t0\t1\t\t\n");
        thv::LoadRegionTable();
    }
    void LoadHeroes(const std::string& columnLines, const std::string& rows)
    {
        // columnLines adds the byte columns behind the fixed fields; the column cells in each row
        // must match it in number.
        Build("hero.tbl", kHeroLayout + columnLines + "sort\ndata\n" + rows);
        thv::LoadHeroTable();
    }
    void LoadJobs(const std::string& rows)
    {
        Build("job.tbl", kJobLayout + rows);
        thv::LoadJobTable();
    }
};

TEST_F(HeroTablesTest, TheHeaderRecordDefinesTheByteColumnsOfEveryRecord)
{
    LoadRegions();
    LoadHeroes("record u8 u8 u8\n",
               HeroRow(-1, {{14, "3,0x10,abc"}}, "0\t0\t0") +
                   HeroRow(1, {{2, "return 'Kail'"}, {14, "9,9"}, {29, "<itemlist><item category=\"equip\" baseid=\"3001\"/>"
                                                                     "<item category=\"equip\" baseid=\"5001\"/></itemlist>"}},
                           "5\t0\t200") +
                   HeroRow(2, {{27, "XYZ"}}, "0\t1\t0"));
    thv::CHeroTable& table = thv::GetHeroTable();
    // Key -1 is the lowest, so the header stands at place 0. The two heroes wait for their Find,
    // which is why the count is 1.
    EXPECT_TRUE(table.IsLoaded(0)); // the header, read by the load
    EXPECT_EQ(table.GetLoadedCount(), 1);
    // 0x10 is read as hexadecimal 16, and abc, which is no number, becomes 0.
    EXPECT_EQ(thv::HeroColumnIds(), (std::vector<std::int32_t>{3, 16, 0}));

    CHeroRecord* kail = table.Find(1);
    ASSERT_NE(kail, nullptr);
    EXPECT_EQ(kail->GetColumnByte(3), 5);
    EXPECT_EQ(kail->GetColumnByte(16), 0); // a zero byte stores nothing
    EXPECT_EQ(kail->columns.count(16), 0u);
    EXPECT_EQ(kail->GetColumnByte(0), 200);
    // An id that no column has reads as 0, the same as a zero byte.
    EXPECT_EQ(kail->GetColumnByte(9), 0);
    EXPECT_EQ(kail->columnIdText, "9,9"); // kept: the columns were defined already
    // The header's list went into defining the columns, so its text is left empty.
    EXPECT_EQ(table.Find(-1)->columnIdText, "");
    EXPECT_EQ(table.Find(2)->GetColumnByte(16), 1);

    EXPECT_EQ(kail->valueA, 7u);
    EXPECT_EQ(kail->text1 + "|" + kail->text2 + "|" + kail->text5 + "|" + kail->creationText,
              "text one|text two|text five|creation");
    EXPECT_EQ(kail->defaultRptId, 3u);
    EXPECT_EQ(kail->picture + kail->chapterList + kail->modelDescription, "pic.bmpkail.scmlhero_capsule.hmml");
    EXPECT_EQ(kail->equipKey * 1000 + kail->byte2 * 100 + kail->byte3 * 10 + kail->byte4, 4568);
    EXPECT_EQ(kail->allowedJobs, (std::array<std::uint8_t, 4>{0, 8, 10, 22}));
    EXPECT_EQ(kail->valueC + kail->valueD, 96u);
    EXPECT_EQ(kail->sightRange + kail->hearingRange + kail->viewAngle + kail->strayRange, 114.5f);
    EXPECT_EQ(kail->startingJob, 0); // "SOL"
    // A code that names no job, such as XYZ, gives 255.
    EXPECT_EQ(table.Find(2)->startingJob, 255);
    EXPECT_EQ(kail->levelCap, 50);
    // Both defaults come from the item list in field 29: the region table gives 3001 slot 80 and
    // 5001 slot 90.
    EXPECT_EQ(kail->defaultWeapon, 3001);
    EXPECT_EQ(kail->defaultRing, 5001);
    EXPECT_EQ(table.Find(2)->defaultWeapon + table.Find(2)->defaultRing, 0);
    EXPECT_FALSE(kail->nameScript.IsEmpty());
    EXPECT_TRUE(kail->partnerScript.IsEmpty());
    EXPECT_EQ(table.Find(3), nullptr);
}

TEST_F(HeroTablesTest, WithoutHeaderTheFirstRecordParsedDefinesTheColumns)
{
    LoadHeroes("record u8 u8\n", HeroRow(1, {{14, "4,5"}}, "9\t8") + HeroRow(2, {{14, ""}}, "0\t7"));
    // Without a header the load parses nothing, so the order of the Find calls below decides which
    // record defines the columns.
    EXPECT_EQ(thv::GetHeroTable().GetLoadedCount(), 0);
    // Read first, its empty list defines nothing: it carries no columns.
    ASSERT_NE(thv::GetHeroTable().Find(2), nullptr);
    // Its byte 7 had no column id to go to and is dropped.
    EXPECT_TRUE(thv::GetHeroTable().Find(2)->columns.empty());
    EXPECT_TRUE(thv::HeroColumnIds().empty());
    ASSERT_NE(thv::GetHeroTable().Find(1), nullptr);
    EXPECT_EQ(thv::HeroColumnIds(), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(thv::GetHeroTable().Find(1)->GetColumnByte(5), 8);
}

TEST_F(HeroTablesTest, NamesPartnerValidityAndJobs)
{
    LoadHeroes("", HeroRow(1, {{2, "return 'Kail'"}, {30, "return false"}}, "") +
                       HeroRow(2, {{2, "return 5"}, {30, "return true"}, {19, "1\t2\t255\t3"}}, "") +
                       HeroRow(3, {{2, "error('no name')"}}, "") + HeroRow(4, {}, ""));
    thv::CHeroTable& table = thv::GetHeroTable();
    std::string name;
    thv::CPlayer player;
    // One string serves all four calls, so the later results also show that Kail is not carried
    // over.
    EXPECT_EQ(thv::GetHeroName(*table.Find(1), name, &player), "Kail");
    EXPECT_EQ(thv::GetHeroName(*table.Find(2), name, &player), ""); // ran, but gave no text
    // A script that fails and a missing script both give the fallback, while one that returns a
    // number gives empty text.
    EXPECT_EQ(thv::GetHeroName(*table.Find(3), name, &player), "name_unknown");
    EXPECT_EQ(thv::GetHeroName(*table.Find(4), name, &player), "name_unknown");

    EXPECT_FALSE(table.Find(1)->IsPartnerValid(&player));
    EXPECT_TRUE(table.Find(2)->IsPartnerValid(&player));
    // Without a script the partner counts as valid.
    EXPECT_TRUE(table.Find(4)->IsPartnerValid(&player));

    EXPECT_TRUE(table.Find(1)->HasJob(22));
    EXPECT_FALSE(table.Find(1)->HasJob(255));
    EXPECT_FALSE(table.Find(1)->HasJob(1));
    // 255 is matched like any other byte: it is found here because field 19 lists it.
    EXPECT_TRUE(table.Find(2)->HasJob(255));
}

TEST_F(HeroTablesTest, DefaultItemListsFromAFile)
{
    LoadRegions();
    // The last item of a region wins; what is not equipment places nothing.
    Write("tables/kail.itml", "<itemlist><item category=\"equip\" baseid=\"5001\"/><item category=\"normal\" "
                              "baseid=\"3001\"/><item category=\"equip\" baseid=\"0x138A\"/></itemlist>");
    // The upper-case extension is still taken as a file name and not as an inline list. The load
    // succeeds although gone.itml is missing, since a list is opened only when its hero is parsed.
    LoadHeroes("", HeroRow(1, {{29, "kail.ITML"}}, "") + HeroRow(2, {{29, "gone.itml"}}, ""));
    // 0x138A is 5002, listed after 5001.
    EXPECT_EQ(thv::GetHeroTable().Find(1)->defaultRing, 5002);
    // 3001 belongs in the weapon slot, but its category here is normal.
    EXPECT_EQ(thv::GetHeroTable().Find(1)->defaultWeapon, 0);
    // A broken installation: the missing list throws out of the record parse.
    EXPECT_THROW(thv::GetHeroTable().Find(2), bren::Common::CException);
    EXPECT_EQ(Log(), "NotFound:gone.itml\n");
}

TEST_F(HeroTablesTest, JobRecordsAndTheirEquipmentKindValues)
{
    LoadJobs(Row({"0", "3", "Soldier", "sol", "110", "0", "55", "45", "50", "20", "40", "30", "3\t4\t3\t3\t2\t255\t255\t255\t3\t7",
                  "The way"}) +
             Row({"29", "1", "Necromancer", "ncr", "80", "0", "20", "30", "25", "60", "35", "55", Repeat("1\t", 9) + "255",
                  "Dark"}));
    const thv::CJobRecord* soldier = thv::GetJobTable().Find(0);
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(soldier->sortOrder, 3);
    EXPECT_EQ(soldier->text1 + soldier->text2 + soldier->text3, "SoldiersolThe way");
    EXPECT_EQ(soldier->stats, (std::array<std::int16_t, 8>{110, 0, 55, 45, 50, 20, 40, 30}));
    // Kinds from 9 upwards share the tenth byte: 10, 18 and 255 all give 7, so no kind reads past
    // the ten.
    const struct {
        std::uint8_t kind;
        std::uint8_t value;
    } kinds[] = {{0, 3}, {1, 4}, {5, 255}, {8, 3}, {9, 7}, {10, 7}, {18, 7}, {255, 7}};
    for (const auto& k : kinds)
        EXPECT_EQ(soldier->GetEquipKindValue(k.kind), k.value) << int(k.kind);
    // The other nine bytes are 1, so 255 can only come from the last one.
    EXPECT_EQ(thv::GetJobTable().Find(29)->GetEquipKindValue(18), 255);
    EXPECT_EQ(thv::GetJobTable().Find(1), nullptr);
}

// Puts the given values into the item's look, from where BuildVisual takes a weapon's stat code.
bren::ref_object<thv::CItem> Equipment(std::uint32_t part, std::uint8_t kind, std::uint32_t vmod)
{
    auto* item = new thv::CGeneratedItem(3000);
    item->look = thv::CEquipmentRecord{part, kind, vmod};
    return bren::ref_object<thv::CItem>(item);
}

TEST_F(HeroTablesTest, VisualsCarryTheWeaponsStatCodeInTheModification)
{
    CHeroRecord hero;
    hero.id = 5;
    // With a model set by hand, no description file has to exist for this hero.
    hero.model = thv::HmmlRef(new thv::CHmml());
    hero.model->equip = {{10, 11}, {20, 12}, {30, 13}, {90, 14}, {110, 15}};

    // Slot 30 holds an empty reference and slot 50 an item that is no equipment; BuildVisual has
    // to get past both. The weapon in slot 80 supplies the code 7.
    thv::CEquipmentMap equipment = {{80, Equipment(21, 1, 7)},
                                    {30, {}},
                                    {50, thv::CreateMoneyItem(2)}, // no equipment
                                    {40, Equipment(22, 20, 0)}};
    thv::VmodRef vmod;
    thv::VisualRef visual;
    hero.BuildVisual(visual, &equipment, vmod);
    ASSERT_TRUE(visual);
    // The reference went in empty, so BuildVisual made the modification itself to carry the code.
    ASSERT_FALSE(vmod.empty());
    EXPECT_EQ(vmod->weaponStatCode, 7u);

    // No equipment: the vmod is left alone.
    thv::VmodRef none;
    hero.BuildVisual(visual, nullptr, none);
    EXPECT_TRUE(none.empty());
    // A weapon without a visual-modification value leaves a given vmod as it was.
    thv::CEquipmentMap plain = {{80, Equipment(23, 3, 0)}};
    thv::VmodRef kept(new thv::CVmod());
    // A mark that would change if the plain weapon's 0 were copied.
    kept->weaponStatCode = 4;
    hero.BuildVisual(visual, &plain, kept);
    EXPECT_EQ(kept->weaponStatCode, 4u);
}

TEST_F(HeroTablesTest, ModelDescriptionsLoadOnceAndAreReleasedTogether)
{
    Write("tables/hero_capsule.hmml", "<hmml><gender gender=\"male\"/></hmml>");
    // The spelling famale is the one for which gender 2 is expected further down.
    Write("tables/hero_variant.hmml", "<hmml><gender gender=\"famale\"/></hmml>");
    LoadHeroes("", HeroRow(1, {}, "") + HeroRow(2, {{8, "hero_variant.hmml"}}, ""));
    thv::CHeroTable& table = thv::GetHeroTable();
    thv::VmodRef vmod;
    thv::VisualRef visual;
    // The first BuildVisual loads the model and keeps it in the record; the second call must reuse
    // it, which the equal pointer shows.
    table.Find(1)->BuildVisual(visual, nullptr, vmod);
    const thv::CHmml* first = table.Find(1)->model.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gender, 1);
    table.Find(1)->BuildVisual(visual, nullptr, vmod);
    EXPECT_EQ(table.Find(1)->model.get(), first);
    table.Find(2)->BuildVisual(visual, nullptr, vmod);
    EXPECT_EQ(table.Find(2)->model->gender, 2);
    // Empties the records' models, so the plain pointer in first must not be followed after this
    // call.
    thv::ReleaseHeroModels();
    EXPECT_TRUE(table.Find(1)->model.empty());
    EXPECT_TRUE(table.Find(2)->model.empty());
}

} // namespace
