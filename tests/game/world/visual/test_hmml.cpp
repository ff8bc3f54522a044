// Model descriptions, model part sets, character visuals built from descriptions and visuals by
// name, over the sample media (its region table, part definitions and descriptions) on the
// recording device, with tables and files of their own served from memory where a case needs one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/core/exception.h"
#include "game/data/enemy_tables.h"
#include "game/data/hero_tables.h"
#include "game/app/game_state.h"
#include "tests/support/generated_item.h"
#include "game/player/player_list.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/hmml.h"
#include "game/world/visual/model_part_set.h"
#include "game/world/visual/model_visual.h"
#include "game/world/visual/visual_by_name.h"
#include "platform/window/keyboard.h"
#include "tests/game/world/visual/visual_fixture.h"

namespace {

using thv::CHmml;
using thv::CModelPartSet;
using thv::VmodRef;

// Checks the path from a model description to a finished visual: a description fills a map of
// region codes to part ids, a part set resolves those ids through the region table into one
// definition, and the builder makes the visual from it. The fixture starts the device, the caches
// and the region table, in that order, and tears down the global state that tests change. Tests
// put their own files in memory under the names the loaders ask for, and UseRegions swaps in a
// region table. Later tests go through visuals chosen by name and through hero records.
const char kRegionLayout[] = "key u32\nrecord u8 u8 u8 u8 u8 f32 f32 str32 str32\nsort\ndata\n";

// A region row: id, slot, the three selectors, weapon start and end, name, dependencies.
std::string Region(std::uint32_t id, int slot, const std::string& name, const std::string& deps = "",
                   int gloveBase = 0, int shoes = 0, int leg = 0, const std::string& start = "0",
                   const std::string& end = "0")
{
    // The columns follow kRegionLayout by position: the key, then five bytes, of which the first
    // is fixed at 0 here and the second is the slot, then two floats and two strings. A column
    // moved in one place must move in the other.
    std::ostringstream row;
    row << id << "\t0\t" << slot << '\t' << gloveBase << '\t' << shoes << '\t' << leg << '\t' << start << '\t'
        << end << '\t' << name << '\t' << deps << '\n';
    return row.str();
}

// A part definition whose objects tell the part (id * 10) and the variant loaded (+ type).
std::string PartViml(int id)
{
    // Part 4 has object 40 in its body and 41, 42 and 43 inside its type elements, so an id in a
    // result names both the part and the variant.
    std::string text = "<viml><object id=\"" + std::to_string(id * 10) + "\"/>";
    for (int type = 1; type <= 3; ++type)
        text += "<type id=\"" + std::to_string(type) + "\"><object id=\"" + std::to_string(id * 10 + type) +
                "\"/></type>";
    return text + "</viml>";
}

std::string ErrorOf(const std::exception& e)
{
    // The text after the last "error:" is kept, 6 being the length of that mark. Without the mark
    // the whole text comes back, so a failed comparison shows it.
    const std::string text = e.what();
    const auto at = text.rfind("error:");
    return at == std::string::npos ? text : text.substr(at + 6);
}

class ModelTest : public visualtest::VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        ASSERT_TRUE(StartDevice(false)) << Log();
        thv::InitVisualCaches();
        thv::LoadRegionTable();
    }
    void TearDown() override
    {
        // The key must be up before the reload, because the reload reads it to set the placeholder
        // switch. Otherwise the switch could stay on for the next test.
        platform::SetKeyDown(VK_CONTROL, 0, false);
        thv::ReloadModelDescriptions();
        // The region table is global, so its rows would outlive this test.
        thv::GetRegionTable().Clear();
        VisualTest::TearDown();
    }

    // "region.tbl" from the rows, built by tbltool and served from memory before the sample's.
    void UseRegions(const std::string& rows)
    {
        thvtest::TempDir dir;
        const auto source = dir.path() / "region.tbl.txt";
        const auto table = dir.path() / "region.tbl";
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the tool reads it.
        std::ofstream(source) << kRegionLayout << rows;
        const std::string cmd =
            (thvtest::ToolsDir() / "tbltool").string() + " build " + source.string() + " " + table.string();
        // A fatal failure here leaves only this helper, not the test that called it.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // Binary mode keeps the table's bytes unchanged on platforms that translate line ends.
        std::ifstream in(table, std::ios::binary);
        PutFile("region.tbl", std::string(std::istreambuf_iterator<char>(in), {}));
        // SetUp has already loaded a table, so the bytes just put in memory take effect only
        // through this second load.
        thv::LoadRegionTable();
    }

    // The object ids of the definition, in load order.
    static std::vector<std::uint32_t> Objects(const thv::CViml& viml)
    {
        std::vector<std::uint32_t> ids;
        for (const auto& object : viml.objects)
            ids.push_back(object.id);
        return ids;
    }
};

using Ids = std::vector<std::uint32_t>;

// --- part sets ---

class PartSetTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // File pN.viml holds part N, whose body object is N * 10. The region ids 10 to 40 are a
        // separate numbering: region 11 names p2.viml and so loads object 20.
        for (int id : {1, 2, 3, 4, 5, 6, 7, 8})
            PutFile("p" + std::to_string(id) + ".viml", PartViml(id));
        UseRegions(Region(10, 30, "p1.viml") + Region(11, 30, "p2.viml") +   // two armors
                   Region(20, 100, "p3.viml", "21") +                       // leg bringing an armor
                   Region(21, 30, "p4.viml", "22") + Region(22, 60, "p5.viml") +
                   Region(30, 60, "p6.viml", "31") + Region(31, 70, "p7.viml", "30") + // a circle
                   Region(40, 10, "p8.viml", "999,22"));                    // a dependency without record
    }
};

TEST_F(PartSetTest, ResolveLoadsOnePartPerSlotAndFollowsDependencies)
{
    // The map goes from region code to record id. The loaded ids are listed in order of the
    // records' slots, so p4 at slot 30 (object 40) comes before p3 at slot 100 (object 30).
    struct Case {
        std::map<std::uint8_t, std::uint32_t> parts;
        Ids loaded;
    } cases[] = {
        // The part under the higher region code wins its slot.
        {{{30, 10}, {60, 11}}, {20}},
        {{{30, 11}, {60, 10}}, {10}},
        // A dependency lands at its own slot (30, below the leg's 100): its own dependency (22)
        // is not followed.
        {{{100, 20}}, {40, 30}},
        // Records depending on each other in a circle end.
        {{{60, 30}}, {60, 70}},
        // Ids without a record are skipped: the part, and the dependency 999.
        {{{10, 40}, {20, 12345}}, {80, 50}},
    };
    for (const Case& c : cases) {
        CModelPartSet set{VmodRef()};
        for (const auto& [region, id] : c.parts)
            set.Set(region, id);
        // Ids without a record do not make the result false. A part file that can't be loaded
        // does, as AFailingPartStopsTheResolveWithThePartsBeforeIt shows.
        EXPECT_TRUE(set.Resolve(0));
        EXPECT_EQ(Objects(set.GetDefinition()), c.loaded) << c.parts.begin()->second;
    }
}

TEST_F(PartSetTest, MissingRecordsAreLoggedOncePerId)
{
    // Remembers the place in the log, so that messages from before this test are not searched.
    const std::size_t mark = Mark();
    CModelPartSet set{VmodRef()};
    set.Set(20, 777);
    set.Resolve(0);
    set.Resolve(0);
    const std::string log = LogSince(mark);
    EXPECT_NE(log.find("NotFound:region(777)"), std::string::npos) << log;
    // The first and the last match are at the same place, so the message occurs once although the
    // set was resolved twice.
    EXPECT_EQ(log.find("NotFound:region(777)"), log.rfind("NotFound:region(777)")) << log;
}

TEST_F(PartSetTest, SetRemoveAndCopiesSharingTheDefinition)
{
    CModelPartSet set{VmodRef()};
    // Set returns the id it replaced, or 0 if the region had none. Remove returns the id it took
    // out and Find the current one, both with 0 for none.
    EXPECT_EQ(set.Set(30, 10), 0u);
    EXPECT_EQ(set.Set(30, 11), 10u);
    EXPECT_EQ(set.GetParts().size(), 1u);
    EXPECT_EQ(set.Remove(40), 0u);
    EXPECT_EQ(set.Find(40), 0u);
    EXPECT_EQ(set.Remove(30), 11u);
    EXPECT_EQ(set.Find(30), 0u);

    set.Set(30, 10);
    ASSERT_TRUE(set.Resolve(0));
    std::unique_ptr<CModelPartSet> copy = set.Clone();
    // Clone copies the map of parts but keeps a reference to the same definition object.
    EXPECT_EQ(copy->GetDefinitionRef().get(), set.GetDefinitionRef().get());
    copy->Set(30, 11);
    EXPECT_EQ(set.Find(30), 10u); // parts are copied
    ASSERT_TRUE(copy->Resolve(0));
    // Resolving the copy with record 11 put p2's object 20 in the shared definition, so the
    // original sees 20 although its own map still names record 10.
    EXPECT_EQ(Objects(set.GetDefinition()), (Ids{20})); // the shared definition was refilled
}

TEST_F(PartSetTest, AFailingPartStopsTheResolveWithThePartsBeforeIt)
{
    UseRegions(Region(1, 10, "p1.viml") + Region(2, 20, "missing.viml") + Region(3, 30, "p3.viml"));
    CModelPartSet set{VmodRef()};
    // Region codes 10, 20 and 30 take the record ids 1, 2 and 3.
    for (std::uint8_t region : {10, 20, 30})
        set.Set(region, region / 10);
    EXPECT_FALSE(set.Resolve(0));
    // Parts load in slot order: p1 at slot 10 is in, the file at slot 20 fails, and p3 at slot 30
    // is not reached. What was loaded before the failure stays in the definition.
    EXPECT_EQ(Objects(set.GetDefinition()), (Ids{10}));
}

// Needs no device or table, since SelectVariants works on records built by hand. Each variant
// depends on a neighbour's selector: the armor chooses for glove and base, the shoes for the leg,
// and shoes and leg together for the shoes.
TEST(PartSetVariants, SelectorsPickTheNeighboursVariants)
{
    auto record = [](std::uint8_t slot, std::uint8_t gloveBase, std::uint8_t shoes, std::uint8_t leg) {
        thv::CRegionRecord r;
        r.slot = slot;
        r.gloveBaseSelector = gloveBase;
        r.shoesSelector = shoes;
        r.legSelector = leg;
        return r;
    };
    // An armor selector of 0 gives glove and base variant 1; a selector of 5 gives them variant 2.
    const thv::CRegionRecord armor0 = record(30, 0, 0, 0), armor5 = record(30, 5, 0, 0);
    const thv::CRegionRecord glove = record(40, 0, 0, 0), base = record(110, 0, 0, 0), hair = record(10, 0, 0, 0);
    // A leg selector of 1 asks the shoes for variant 2, but in these cases they take it only if
    // their own leg selector is 0. With a selector of 1 on both sides the shoes stay at variant 1.
    const thv::CRegionRecord legPlain = record(100, 0, 0, 0), legBoots = record(100, 0, 1, 0);
    // The shoes' leg selectors 0, 1 and 2 give the leg variants 1, 2 and 3. Selector 3 gives
    // variant 0 to the leg and to the shoes themselves.
    const thv::CRegionRecord shoes[] = {record(50, 0, 0, 0), record(50, 0, 0, 1), record(50, 0, 0, 2),
                                        record(50, 0, 0, 3)};
    struct Case {
        const thv::CRegionRecord* armor;
        const thv::CRegionRecord* shoes;
        const thv::CRegionRecord* leg;
        // glove, base, shoes, leg
        std::uint8_t expected[4];
    } cases[] = {
        {&armor0, &shoes[0], &legPlain, {1, 1, 1, 1}},
        {&armor5, &shoes[0], &legBoots, {2, 2, 2, 1}},
        {&armor0, &shoes[1], &legBoots, {1, 1, 1, 2}},
        {&armor0, &shoes[2], &legPlain, {1, 1, 1, 3}},
        {&armor5, &shoes[3], &legPlain, {2, 2, 0, 0}},
        // Missing slots keep variant 0: no armor, no leg (shoes still choose), no shoes.
        {nullptr, &shoes[0], nullptr, {0, 0, 1, 0}},
        {&armor0, nullptr, &legBoots, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // The second value of a pair is the variant and starts at 0. The hair is there to show
        // that a slot outside these rules is left alone.
        CModelPartSet::Resolved resolved = {{10, {&hair, 0}}, {40, {&glove, 0}}, {110, {&base, 0}}};
        // A null record means the slot is not entered at all, which is how SelectVariants sees an
        // absent part.
        if (c.armor)
            resolved[30] = {c.armor, 0};
        if (c.shoes)
            resolved[50] = {c.shoes, 0};
        if (c.leg)
            resolved[100] = {c.leg, 0};
        CModelPartSet::SelectVariants(resolved);
        // The test for null comes first because operator[] on an absent slot would insert an
        // entry.
        const std::uint8_t got[4] = {resolved[40].second, resolved[110].second,
                                     c.shoes ? resolved[50].second : std::uint8_t(0),
                                     c.leg ? resolved[100].second : std::uint8_t(0)};
        // Widened to int so that a mismatch prints numbers rather than characters.
        EXPECT_EQ(std::vector<int>(got, got + 4), std::vector<int>(c.expected, c.expected + 4))
            << (c.armor ? int(c.armor->gloveBaseSelector) : -1) << " " << (c.shoes ? int(c.shoes->legSelector) : -1);
        EXPECT_EQ(resolved[10].second, 0);
    }
}

// --- descriptions ---

TEST_F(ModelTest, AnEmptyNameGivesAnEmptyDescription)
{
    const CHmml hmml("");
    EXPECT_EQ(hmml.gender, 0);
    EXPECT_TRUE(hmml.equip.empty());
    // The texture set exists even without a file, so it can be used here without a null check; it
    // is just empty.
    ASSERT_TRUE(hmml.textures);
    EXPECT_TRUE(hmml.textures->GetTextures().empty());
    // An empty name is not passed on as a file to open.
    EXPECT_EQ(Opens(""), 0);
}

TEST_F(ModelTest, DescriptionElementsFillTheDescription)
{
    // Covers repeats at two levels: two equips inside one region, and two region elements with the
    // same id. Hair uses a hexadecimal id, 0x4b3, which is 1203.
    PutFile("a.hmml", "<hmml>\n"
                      "<region id=\"armor\"><equip baseid=\"1203\"/><equip baseid=\"5\"/></region>\n"
                      "<region id=\"cape\"><equip baseid=\"7\"/></region>\n"
                      "<region id=\"hair\"><equip baseid=\"0x4b3\"/></region>\n"
                      "<region id=\"face\"><equip baseid=\"1\"/></region><region id=\"face\"><equip baseid=\"2\"/></region>\n"
                      "<gender gender=\"famale\"/>\n"
                      "<texture name=\"t\" src=\"one\"/><texture name=\"t\" src=\"two\"/>\n"
                      "<replace key=\"k\" value=\"1\"/><replace key=\"k\" value=\"2\"/>\n"
                      "<focus radius=\"0.7\"/><effect id=\"9\"/><scale scale=\"1.5\"/>\n"
                      "</hmml>");
    const CHmml hmml("a.hmml");
    // Within the armor region the first equip wins (1203, not 5), while a second face region
    // replaces the first (2, not 1). The names become codes: hair 10, face 20, armor 30; cape is
    // no known name and lands at 255.
    EXPECT_EQ(hmml.equip, (std::map<std::uint8_t, std::uint32_t>{{10, 1203}, {20, 2}, {30, 1203}, {255, 7}}));
    EXPECT_EQ(hmml.FindEquip(30), 1203u);
    EXPECT_EQ(hmml.FindEquip(40), 0u);
    EXPECT_EQ(hmml.gender, 2);
    // Textures and replacements are keyed by name, and a later entry overwrites an earlier one.
    EXPECT_EQ(hmml.textures->GetTextures(), (std::map<std::string, std::string>{{"t", "two"}}));
    EXPECT_EQ(hmml.textures->GetDescriptionEntries().at("k"), "2");
    ASSERT_TRUE(hmml.block.GetOwnFocus());
    EXPECT_FLOAT_EQ(hmml.block.GetOwnFocus()->radius, 0.7f);
    EXPECT_EQ(hmml.block.GetEffects().size(), 1u);
    EXPECT_EQ(hmml.block.GetScaleEntries().size(), 1u);

    // The accepted word is "famale", which gives 2. "female" counts as an unknown word and gives
    // 255.
    for (const auto& [name, code] : std::vector<std::pair<std::string, int>>{
             {"female", 255}, {"famale", 2}, {"male", 1}, {"common", 0}}) {
        PutFile("g.hmml", "<hmml><gender gender=\"" + name + "\"/></hmml>");
        EXPECT_EQ(CHmml("g.hmml").gender, code) << name;
    }
}

TEST_F(ModelTest, DescriptionFailuresNameTheFileOrTheAttribute)
{
    PutFile("broken.hmml", "<hmml><equip");
    PutFile("letters.hmml", "<hmml>\n\n<equip baseid=\"abc\"/></hmml>");
    PutFile("nogender.hmml", "<hmml>\n<gender/></hmml>");
    PutFile("replace.hmml", "<hmml><replace/></hmml>");
    // These two files include each other; the load must end with an error that names the file the
    // load began with.
    PutFile("self.hmml", "<hmml src=\"other.hmml\"/>");
    PutFile("other.hmml", "<hmml><hmml src=\"self.hmml\"/></hmml>");
    PutFile("badinclude.hmml", "<hmml src=\"missing.hmml\"/>");
    const std::pair<const char*, const char*> cases[] = {
        {"missing.hmml", "NotFound:missing.hmml"},  {"broken.hmml", "Failed Load:broken.hmml"},
        {"letters.hmml", "NotFound:baseid(3)"},     {"nogender.hmml", "NotFound:gender(2)"},
        {"replace.hmml", "NotFound:key(1)"},        {"self.hmml", "Failed Load:self.hmml"},
        {"badinclude.hmml", "NotFound:missing.hmml"},
    };
    for (const auto& [name, message] : cases) {
        try {
            CHmml hmml(name);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << name;
        } catch (const bren::Common::CException& e) {
            EXPECT_EQ(ErrorOf(e), message) << name;
        }
    }
}

TEST_F(ModelTest, AnIncludeReplacesTheSetAndTheGender)
{
    PutFile("base.hmml", "<hmml><texture name=\"a\" src=\"b\"/><region id=\"hair\"><equip baseid=\"3\"/></region>"
                         "<region id=\"armor\"><equip baseid=\"4\"/></region><effect id=\"1\"/></hmml>");
    // The place of the include matters: gender, texture, armor and effect stand before it, the
    // face after it.
    PutFile("top.hmml", "<hmml><gender gender=\"male\"/><texture name=\"x\" src=\"y\"/>"
                        "<region id=\"armor\"><equip baseid=\"9\"/></region><effect id=\"2\"/>"
                        "<hmml src=\"base.hmml\"/><region id=\"face\"><equip baseid=\"5\"/></region></hmml>");
    const CHmml top("top.hmml");
    EXPECT_EQ(top.gender, 0); // the included file has no gender element
    // The include replaced the whole texture set, so the entry x from the including file is gone.
    EXPECT_EQ(top.textures->GetTextures(), (std::map<std::string, std::string>{{"a", "b"}}));
    // Equipment is merged instead: armor 9 becomes the included 4, hair 3 is added, and face 5
    // stays because it comes after the include.
    EXPECT_EQ(top.equip, (std::map<std::uint8_t, std::uint32_t>{{10, 3}, {20, 5}, {30, 4}}));
    ASSERT_EQ(top.block.GetEffects().size(), 2u);
    // Effects are appended, so the file's own effect 2 comes first and the included effect 1
    // second.
    EXPECT_EQ(top.block.GetEffects()[1].id, 1u);

    // The sample hero: the base description first, the hero's own entries after it.
    const CHmml hero("hero_capsule.hmml");
    EXPECT_EQ(hero.gender, 1);
    EXPECT_EQ(hero.FindEquip(80), 2001u);
    EXPECT_EQ(hero.textures->GetTextures().size(), 1u);
}

TEST_F(ModelTest, ItemListsPlaceEveryTopLevelEquipment)
{
    // A list gives record ids without regions. The region code comes from the id's record in the
    // region table, which puts 1203 at 30 and 1001 at 10.
    PutFile("kit.itml", "<itemlist><item category=\"equip\" baseid=\"1203\"/>"
                        "<item category=\"equip\" baseid=\"1001\"/></itemlist>");
    PutFile("potion.itml", "<itemlist><item category=\"normal\" baseid=\"1\"/>"
                           "<item category=\"equip\" baseid=\"1001\"/></itemlist>");
    PutFile("unknown.itml", "<itemlist><item category=\"equip\" baseid=\"4242\"/></itemlist>");
    PutFile("nocat.itml", "<itemlist>\n<item baseid=\"1\"/></itemlist>");
    struct Case {
        std::string src;
        std::map<std::uint8_t, std::uint32_t> equip;
    } cases[] = {
        {"kit.itml", {{30, 1203}, {10, 1001}}},
        {"potion.itml", {{10, 1001}}},
        {"unknown.itml", {}}, // no region record: ignored
        {"<itemlist><item category=\\\"equip\\\" baseid=\\\"0x3e9\\\"/></itemlist>", {{10, 1001}}},
    };
    for (const Case& c : cases) {
        std::string src = c.src;
        // Quotes and opening brackets are escaped so that an inline list fits in an attribute.
        // Both loops end because the replacement no longer contains the text searched for.
        for (std::size_t at; (at = src.find("\\\"")) != std::string::npos;)
            src.replace(at, 2, "&quot;");
        for (std::size_t at; (at = src.find('<')) != std::string::npos;)
            src.replace(at, 1, "&lt;");
        PutFile("i.hmml", "<hmml><itml src=\"" + src + "\"/></hmml>");
        EXPECT_EQ(CHmml("i.hmml").equip, c.equip) << c.src;
    }
    PutFile("i.hmml", "<hmml><itml src=\"nocat.itml\"/></hmml>");
    // An item without a category is an error, unlike one with another category, which is skipped.
    EXPECT_THROW(CHmml("i.hmml"), bren::Common::CException);
    // Mira's kit dresses her in plate.
    EXPECT_EQ(CHmml("hero_variant.hmml").FindEquip(30), 1203u);
}

TEST_F(ModelTest, PlaceholderNamesMoveOnlyWhileTheSwitchIsOn)
{
    // A number below 1000 after "null" moves up by 1000, so null7 becomes null1007, and null1000
    // stays. One letter after the number is kept and the rest is cut, so null7bc gives null1007b
    // with the extension written anew. A name that ends with its number, such as null12, stays as
    // it is.
    const std::pair<const char*, const char*> on[] = {
        {"null7.hmml", "null1007.hmml"},   {"null7b.hmml", "null1007b.hmml"}, {"null7bc.hmml", "null1007b.hmml"},
        {"null0.hmml", "null1000.hmml"},   {"null999x", "null1999x.hmml"},    {"null1000.hmml", "null1000.hmml"},
        {"null-1.hmml", "null-1.hmml"},    {"nullx.hmml", "nullx.hmml"},      {"null12", "null12"},
        {"hero.hmml", "hero.hmml"},        {"null99999999999999.hmml", "null99999999999999.hmml"},
    };
    for (const auto& [name, mapped] : on)
        EXPECT_EQ(thv::MapPlaceholderName(name), name) << "switch off: " << name;
    // Key state alone changes nothing; the reload reads it, sets the switch and returns the new
    // state.
    platform::SetKeyDown(VK_CONTROL, 0, true);
    ASSERT_TRUE(thv::ReloadModelDescriptions());
    for (const auto& [name, mapped] : on)
        EXPECT_EQ(thv::MapPlaceholderName(name), mapped) << name;
    // The sample placeholder 0 loads as its second-range description: the same body in plate.
    EXPECT_EQ(CHmml("null0.hmml").FindEquip(30), 1203u);
    platform::SetKeyDown(VK_CONTROL, 0, false);
    // A reload with the key up turns the switch off again, so the same name loads its own
    // description.
    EXPECT_FALSE(thv::ReloadModelDescriptions());
    EXPECT_EQ(CHmml("null0.hmml").FindEquip(30), 0u);
}

// --- building ---

TEST_F(ModelTest, BuildKeepsTheCallersPartsAndAddsTheDefaults)
{
    PutFile("d.hmml", "<hmml><region id=\"armor\"><equip baseid=\"1201\"/></region>"
                      "<region id=\"hair\"><equip baseid=\"1001\"/></region>"
                      "<region id=\"face\"><equip baseid=\"0\"/></region>"
                      "<region id=\"base\"><equip baseid=\"1601\"/></region><effect id=\"77\"/></hmml>");
    const CHmml hmml("d.hmml");
    CModelPartSet parts{VmodRef()};
    // The description asks for armor 1201 at this region, so the result tells whether the caller's
    // choice holds.
    parts.Set(30, 1203);
    parts.Set(10, 0); // counts as no part
    const thv::VisualRef visual = hmml.BuildVisual(parts);
    // BuildVisual fills the caller's own set: armor 1203 stays, hair and base come from the
    // description, and the face with id 0 is not added.
    EXPECT_EQ(parts.GetParts(), (std::map<std::uint8_t, std::uint32_t>{{10, 1001}, {30, 1203}, {110, 1601}}));
    // Plate brings the gauntlets; the body is the wide variant under plate.
    EXPECT_EQ(Objects(parts.GetDefinition()), (Ids{40, 42, 43, 0}));
    ASSERT_NE(visual->GetDefinitionBlock(), nullptr);
    const auto& effects = visual->GetDefinitionBlock()->GetEffects();
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects.back().id, 77u); // the description's entries come after the parts'
    EXPECT_NE(visual->FindMainModel(), nullptr);
}

TEST_F(ModelTest, WeaponEffectsFollowTheWeaponsExtent)
{
    // An empty definition has no effects of its own, so whatever is found below comes from the
    // weapon rule.
    PutFile("w.viml", "<viml/>");
    UseRegions(Region(1, 80, "w.viml", "", 0, 0, 0, "0", "0.8") + Region(2, 80, "w.viml", "", 0, 0, 0, "0.2", "0.5") +
               Region(3, 80, "w.viml", "", 0, 0, 0, "1.0", "0.2") + Region(4, 80, "w.viml", "", 0, 0, 0, "0.2", "1.0"));
    struct Case {
        std::uint32_t weapon;
        std::uint32_t statCode;
        std::uint32_t effect;
        std::vector<float> z;
        bool scaled;
        bool disabled;
    } cases[] = {
        {1, 0x100, 475, {-0.8f, -0.8f + 0.4f}, true, false},
        {2, 0x200, 1818, {-0.35f}, false, false},
        {3, 0x100, 475, {}, true, false},
        {4, 0x900, 1827, {-1.0f, -1.0f + 0.4f, -1.0f + 0.4f + 0.4f}, true, false},
        {1, 0, 475, {}, true, false},       // no stat code
        {1, 0x4000, 475, {}, true, false},  // stat type 10: no effect of its own
        {99, 0x100, 475, {}, true, false},  // no record for the weapon
        {1, 0x100, 475, {}, true, true},    // region 80 disabled
    };
    // An empty description adds no parts, so the set holds the weapon alone.
    const CHmml empty("");
    for (const Case& c : cases) {
        VmodRef vmod(new thv::CVmod());
        vmod->weaponStatCode = c.statCode;
        if (c.disabled)
            vmod->disabledRegions.push_back(80);
        CModelPartSet parts(vmod);
        parts.Set(80, c.weapon);
        const thv::VisualRef visual = empty.BuildVisual(parts);
        const auto& effects = visual->GetDefinitionBlock()->GetEffects();
        // Fatal, because the loop below indexes the expected positions by effect.
        ASSERT_EQ(effects.size(), c.z.size()) << c.weapon << " " << c.statCode;
        for (std::size_t i = 0; i < effects.size(); ++i) {
            EXPECT_EQ(effects[i].id, c.effect);
            ASSERT_TRUE(effects[i].pos && effects[i].parent);
            EXPECT_EQ(effects[i].pos->z, c.z[i]) << c.weapon << " " << i;
            EXPECT_EQ(*effects[i].parent, 0);
            EXPECT_FALSE(effects[i].dir);
            EXPECT_TRUE(effects[i].timelag);
            EXPECT_EQ(bool(effects[i].scale), c.scaled);
            if (c.scaled) {
                EXPECT_EQ(*effects[i].scale, 1.0f);
            }
        }
        if (effects.size() > 1) { // the shared values
            // The effects point to one parent value, so a change through one of them would show in
            // the others.
            EXPECT_EQ(effects[0].parent.get(), effects[1].parent.get());
        }
        if (c.disabled) {
            // A disabled region is taken out of the caller's set, not merely passed over while
            // building.
            EXPECT_EQ(parts.Find(80), 0u);
        }
    }
}

// --- visuals by name ---

TEST_F(ModelTest, HeroKeysNameThePlayersHeroes)
{
    bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
    bren::ref_object<thv::CPlayer> player(new thv::CPlayer());
    players->Append(player);
    // The keys are looked up through the global game state, so the list must be in place before a
    // name is loaded.
    thv::CGameState::GetInstance().SetPlayerList(players);
    ASSERT_TRUE(player->AddHero(bren::ref_object<thv::CHero>(new thv::CHero(*player, 26))));
    // Hero 26 has no record, so no model: its visual is an empty one to place.
    for (const char* name : {"!0x1A", "!26"})
        EXPECT_TRUE(thv::LoadVisualByName(name)) << name;
    // No hero is played, so the focus hero is none of the player's.
    for (const char* name : {"!focushero", "!kail", "!27"}) {
        EXPECT_THROW(thv::LoadVisualByName(name), bren::Common::CNullPointerException) << name;
    }
    // Puts an empty list back, so later tests do not find this player in the global state.
    thv::CGameState::GetInstance().SetPlayerList(bren::ref_object<thv::CPlayerList>());
}

TEST_F(ModelTest, NamesChooseTheKindOfVisual)
{
    // An extension in capitals is still recognised. A name that is nothing but an extension is
    // not, and gives a plain model visual.
    PutFile("PART.VIML", PartViml(4));
    PutFile(".viml", PartViml(5));
    PutFile("up.vmod", "<vmod><transform translation=\"0:1:0\"/></vmod>");
    VmodRef up(new thv::CVmod());
    ASSERT_TRUE(up->Load("up.vmod"));
    // y is the height expected from a modification that moves by 1. It is 2 for the .hmml name
    // because the builder and the loader both apply the transform.
    struct Case {
        const char* name;
        bool character;
        VmodRef vmod;
        float y;
    } cases[] = {
        {"PART.VIML", true, VmodRef(), 0},
        {".viml", false, VmodRef(), 0},
        {"lantern", false, up, 1},
        {"hero_capsule.hmml", true, up, 2}, // its builder applies the transform as well
        {"model\\hero_capsule.viml", true, up, 1},
    };
    for (const Case& c : cases) {
        const thv::VisualRef visual = thv::LoadVisualByName(c.name, c.vmod);
        EXPECT_EQ(dynamic_cast<thv::CCharVisual*>(visual.get()) != nullptr, c.character) << c.name;
        EXPECT_EQ(dynamic_cast<thv::CModelVisual*>(visual.get()) != nullptr, !c.character) << c.name;
        // _42 is the y translation in a Direct3D matrix, whose last row holds the offset.
        EXPECT_FLOAT_EQ(visual->GetNode()->GetLocalMatrix()._42, c.y) << c.name;
    }
    EXPECT_THROW(thv::LoadVisualByName("missing.hmml"), bren::Common::CException);
}

TEST_F(ModelTest, TheSamplesHiddenTrapIsAPlainVisual)
{
    thv::LoadBreakableTable();
    const thv::CBreakableRecord* trap = thv::GetBreakableTable().Find(3);
    ASSERT_NE(trap, nullptr);
    const thv::VisualRef visual = thv::LoadVisualByName(trap->name, thv::VmodRef());
    EXPECT_NE(dynamic_cast<thv::CModelVisual*>(visual.get()), nullptr) << trap->name;
}

TEST_F(ModelTest, TheSharedModificationLoadsOnce)
{
    const VmodRef first = thv::GetSharedModification();
    const VmodRef second = thv::GetSharedModification();
    EXPECT_EQ(first.get(), second.get());
    // At most one open rather than exactly one, since an earlier test in the same process may
    // already have loaded it.
    EXPECT_LE(Opens("c2e_bt.vmod"), 1);
    ASSERT_TRUE(first->transform);
    EXPECT_FLOAT_EQ(first->transform->_42, 0.05f);
}

TEST_F(ModelTest, HeroRecordsDressTheirDescriptionWithTheEquipment)
{
    thv::LoadHeroTable();
    thv::CHeroRecord* kail = thv::GetHeroTable().Find(1);
    ASSERT_NE(kail, nullptr);
    // Turns a visual into a map of object id to model name, with an empty name for a part that has
    // no model. The cast to a reference throws if the visual is not a character's.
    auto models = [](const thv::VisualRef& visual) {
        std::map<std::uint32_t, std::string> names;
        for (const auto& [id, part] : dynamic_cast<thv::CCharVisual&>(*visual).GetParts())
            names[id] = part->model ? part->model->name : "";
        return names;
    };
    // The raw pointer is kept just long enough to set the look; after that the item is held
    // through the reference.
    auto* plateItem = new thv::CGeneratedItem(4002);
    plateItem->look = thv::CEquipmentRecord{1203, 0, 0};
    bren::ref_object<thv::CItem> plate(plateItem);
    // Region 80 is present but without an item. The sword from the description stays in the
    // expected parts, so an empty entry does not remove a default.
    const thv::CEquipmentMap equipment = {{30, plate}, {80, {}}};
    struct Case {
        const thv::CEquipmentMap* equipment;
        std::map<std::uint32_t, std::string> parts;
    } cases[] = {
        // The description's defaults: tunic, light gloves, ankle trousers and boots.
        {nullptr, {{0, "capsule"}, {40, "hair00"}, {41, "face00"}, {42, "armor00"}, {43, "glove00a"},
                   {44, "shoes00b"}, {45, "leg00a"}, {46, "sword00"}}},
        // Plate brings its gauntlets and the broad body.
        {&equipment, {{0, "capsule"}, {40, "hair00"}, {41, "face00"}, {42, "armor01"}, {43, "glove01"},
                      {44, "shoes00b"}, {45, "leg00a"}, {46, "sword00"}}},
    };
    for (const Case& c : cases) {
        // Fresh references for each case, so nothing from the build before can pass for a result.
        thv::VisualRef visual;
        VmodRef vmod;
        kail->BuildVisual(visual, c.equipment, vmod);
        EXPECT_EQ(models(visual), c.parts);
    }
    thv::GetHeroTable().Clear();
}

TEST_F(ModelTest, ReloadDropsHeroDescriptionsAndTheMeshCache)
{
    thv::LoadHeroTable();
    thv::CHeroRecord* kail = thv::GetHeroTable().Find(1);
    ASSERT_NE(kail, nullptr);
    thv::VisualRef visual;
    VmodRef vmod;
    // Building fills both the record's model and the mesh cache. The checks below confirm that
    // before the reload, so finding them empty afterwards means something.
    kail->BuildVisual(visual, nullptr, vmod);
    ASSERT_TRUE(visual);
    ASSERT_TRUE(kail->model);
    ASSERT_GT(thv::GetMeshCache().Count(), 0u);
    // Held down for the reload; TearDown releases it and reloads once more.
    platform::SetKeyDown(VK_CONTROL, 0, true);
    EXPECT_TRUE(thv::ReloadModelDescriptions());
    EXPECT_FALSE(kail->model);
    EXPECT_EQ(thv::GetMeshCache().Count(), 0u);
    thv::GetHeroTable().Clear();
}

} // namespace
