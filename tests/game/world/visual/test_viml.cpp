// Visual definitions read from small documents: part ids and modifications, layer aliases, the
// render class, gender and type blocks, equipment regions, inheritance, the failures with their
// texts and titles, and the guard against a definition that inherits itself.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "framework/io/mount_list.h"
#include "game/world/visual/viml.h"
#include "game/world/world_services.h"
#include "tests/support/test_support.h"
#include "tests/game/world/visual/viml_fixture.h"

namespace {

using thv::CViml;
using visualtest::DefinitionTest;

// Documents are handed over as text or put into the fixture's files, and the fixture collects
// message boxes in Boxes(), so a test can check both the parsed fields and what was reported.
class VimlTest : public DefinitionTest {
protected:
    // Definitions compare against the tolerance the game sets at start-up.
    void SetUp() override
    {
        DefinitionTest::SetUp();
        // The tolerance is a global shared by the whole test program, so the old value is kept and
        // put back in TearDown.
        savedThreshold_ = thv::g_smallValueThreshold;
        thv::g_smallValueThreshold = 1.1920929e-06f;
    }
    void TearDown() override
    {
        thv::g_smallValueThreshold = savedThreshold_;
        DefinitionTest::TearDown();
    }
    bool ParseText(CViml& viml, const std::string& text, std::uint8_t gender = 0, std::uint8_t type = 0)
    {
        // The length is passed along with the text, so the parser does not have to rely on a
        // terminating zero.
        return viml.Parse(text.data(), std::uint32_t(text.size()), gender, type);
    }
    std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<viml>" + body + "</viml>"; }

private:
    float savedThreshold_ = 0.0f;
};

TEST_F(VimlTest, AutomaticIdsGoOnAcrossLoadsAndClear)
{
    PutFile("a.viml", Doc("<object visual=\"a.msh\"/><object visual=\"b.msh\" id=\"5\"/><object visual=\"c.msh\"/>"));
    PutFile("b.viml", Doc("<object visual=\"d.msh\"/>"));
    CViml viml;
    ASSERT_TRUE(viml.Load("a.viml"));
    // Given ids do not use up the automatic count: the parts get 0, 5 and 1.
    ASSERT_EQ(viml.objects.size(), 3u);
    EXPECT_EQ(viml.objects[0].id, 0u);
    EXPECT_EQ(viml.objects[1].id, 5u);
    // A part without a syncid takes its id for it.
    EXPECT_EQ(viml.objects[1].syncId, 5u);
    EXPECT_EQ(viml.objects[2].id, 1u);
    ASSERT_TRUE(viml.Load("b.viml"));
    // A second Load adds to the parts already there, and the count goes on at 2.
    EXPECT_EQ(viml.objects.back().id, 2u);
    viml.Clear();
    ASSERT_TRUE(viml.Load("b.viml"));
    ASSERT_EQ(viml.objects.size(), 1u);
    // Clear drops the parts but not the count, so the next automatic id is 3 and not 0.
    EXPECT_EQ(viml.objects[0].id, 3u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(VimlTest, ModificationRenumbersOnlyGivenIds)
{
    // The id table turns 3 into 7, while the sync table holds 0xFFFFFFFF for the same key. That
    // value does not end up in the part: its sync id becomes 7, like its id.
    PutFile("renumber.vmod", "<vmod><replaceid key=\"3\" value=\"7\"/><replacesyncid key=\"3\" value=\"0xFFFFFFFF\"/>"
                             "<replaceid key=\"0\" value=\"9\"/><replaceparent key=\"4\" value=\"6\"/>"
                             "<replaceani key=\"a.mot\" value=\"b.mot\"/></vmod>");
    thv::VmodRef vmod(new thv::CVmod());
    ASSERT_TRUE(vmod->Load("renumber.vmod"));
    // The modification is handed over at construction, so it applies from the first part on.
    CViml viml(vmod);
    ASSERT_TRUE(ParseText(viml, Doc("<object id=\"3\" syncid=\"3\" parent=\"4\"/><object id=\"3\"/>"
                                    "<object visual=\"p.tob\" ani=\"a.mot\"/>")));
    ASSERT_EQ(viml.objects.size(), 3u);
    EXPECT_EQ(viml.objects[0].id, 7u);
    EXPECT_EQ(viml.objects[0].syncId, 7u);
    EXPECT_EQ(viml.objects[0].parent, 6);
    // The second part has no syncid of its own and follows its renumbered id.
    EXPECT_EQ(viml.objects[1].syncId, 7u);
    // An automatic id is never renumbered, although the table holds 0.
    EXPECT_EQ(viml.objects[2].id, 0u);
    EXPECT_EQ(viml.objects[2].ani, "b.mot");
}

TEST_F(VimlTest, ObjectFields)
{
    CViml viml;
    ASSERT_TRUE(ParseText(viml, Doc("<object visual=\"a.msh\" ani=\"x.mot\"/>"
                                    "<object visual=\"B.TOB\" ani=\"b.mot\" parent=\"x\" texture=\"t\"/>"
                                    "<object visual=\".tob\" ani=\"c.mot\" parent=\"-2\" scale=\"2.5\"/>")));
    ASSERT_EQ(viml.objects.size(), 3u);
    // An animation is kept only for a visual that ends in .tob, in upper or lower case, and has a
    // name before it. Here "a.msh" and the bare ".tob" lose theirs.
    EXPECT_EQ(viml.objects[0].ani, "");
    EXPECT_EQ(viml.objects[1].ani, "b.mot");
    // A parent that is not a number gives -1, while a negative number such as -2 is kept as
    // written.
    EXPECT_EQ(viml.objects[1].parent, -1);
    EXPECT_EQ(viml.objects[1].texture, "t");
    EXPECT_EQ(viml.objects[2].ani, "");
    EXPECT_EQ(viml.objects[2].parent, -2);
    EXPECT_FLOAT_EQ(viml.objects[2].scale, 2.5f);
    EXPECT_FLOAT_EQ(viml.objects[0].scale, 1.0f);
    // The second part's b.mot does not count as the main animation.
    EXPECT_EQ(viml.GetMainAnimationName(), "");
}

TEST_F(VimlTest, LayerAliases)
{
    struct Case {
        // An alias such as \char in one layer takes over the model of the layer it names, and the
        // order of the attributes does not matter. A layer that names itself keeps the text, and
        // so do \Camera and \chars, since an alias has to match exactly, case included.
        const char* attributes;
        const char* charModel;
        const char* cameraModel;
        // No type gives 0, "static" 1, "dynamic" 2 and an unknown word 255.
        std::uint8_t type;
    } cases[] = {
        {"char=\"c.geo\" camera=\"\\char\"", "c.geo", "c.geo", 0},
        {"char=\"\\camera\" camera=\"k.geo\"", "k.geo", "k.geo", 0},
        {"char=\"\\char\" type=\"static\"", "\\char", "", 1},
        {"char=\"\\Camera\" camera=\"\\chars\" type=\"dynamic\"", "\\Camera", "\\chars", 2},
        {"char=\"a\" type=\"other\"", "a", "", 255},
    };
    for (const Case& c : cases) {
        CViml viml;
        ASSERT_TRUE(ParseText(viml, Doc(std::string("<collision ") + c.attributes + "/>"))) << c.attributes;
        EXPECT_EQ(viml.charLayerModel, c.charModel) << c.attributes;
        EXPECT_EQ(viml.cameraLayerModel, c.cameraModel) << c.attributes;
        EXPECT_EQ(viml.collisionType, c.type) << c.attributes;
    }
    CViml viml;
    ASSERT_TRUE(ParseText(viml, Doc("<collision effect=\"e.geo\" ray=\"\\effect\"/>")));
    EXPECT_EQ(viml.rayLayerModel, "e.geo");
}

TEST_F(VimlTest, LookSettings)
{
    struct Case {
        const char* attributes;
        // An unknown render name gives 0xFFFF, the same as a missing one. Names are
        // case-sensitive, so "ALPHA" is unknown, while "hide" is a known name with the code 0.
        std::uint16_t render;
        // The order has to fit 16 bits: 65535 is the largest value, and 65536 falls back to
        // 0xFFFF, which is also the default. Hexadecimal is read too, so 0x10 gives 16.
        std::uint16_t order;
        std::uint16_t shader;
    } cases[] = {
        {"render=\"alpha\" order=\"65535\" shader=\"material\"", 2000, 0xFFFF, 1},
        {"render=\"ALPHA\" order=\"65536\" shader=\"combination\"", 0xFFFF, 0xFFFF, 2},
        {"render=\"char\" order=\"0x10\" shader=\"x\"", 1400, 16, 0},
        {"render=\"charskin\" order=\"12\"", 1400, 12, 0},
        {"render=\"hide\"", 0, 0xFFFF, 0},
        {"render=\"zdisadd\"", 4100, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        CViml viml;
        ASSERT_TRUE(ParseText(viml, Doc(std::string("<look ") + c.attributes + "/>"))) << c.attributes;
        EXPECT_EQ(viml.renderCode, c.render) << c.attributes;
        EXPECT_EQ(viml.renderOrder, c.order) << c.attributes;
        EXPECT_EQ(viml.shaderKind, c.shader) << c.attributes;
    }
    CViml viml;
    ASSERT_TRUE(ParseText(viml, Doc("<look render=\"alpha\" order=\"3\" shader=\"material\" lerpcolor=\"yes\" "
                                    "lerpuv=\"1\" farhide=\"40\" nearhide=\"2\" interruptfade=\"5\"/>")));
    EXPECT_TRUE(viml.lerpColor);
    EXPECT_FLOAT_EQ(viml.farHide, 40.0f);
    // The same object reads a second document. A look element sets each field checked below, so
    // attributes it leaves out go back to their defaults and do not keep the earlier values.
    ASSERT_TRUE(ParseText(viml, Doc("<look/>")));
    EXPECT_EQ(viml.renderCode, 0xFFFF);
    EXPECT_EQ(viml.renderOrder, 0xFFFF);
    EXPECT_EQ(viml.shaderKind, 0);
    EXPECT_FALSE(viml.lerpColor);
    EXPECT_FALSE(viml.lerpUv);
    // Hide distances that are not given sit at the ends of the float range.
    EXPECT_EQ(viml.farHide, FLT_MAX);
    EXPECT_EQ(viml.interruptFade, FLT_MAX);
    EXPECT_EQ(viml.nearHide, -FLT_MAX);
}

TEST_F(VimlTest, GenderAndTypeBlocks)
{
    // The type blocks are not stacked: the end of the inner type block also ends the outer one.
    // "after.msh" therefore stands outside any type block and is kept for types 2 and 0, although
    // it is written inside type 3. The gender names match as spelled here: "male" is 1, "famale" 2
    // and an unknown name 255.
    const std::string doc = Doc("<type id=\"2\"><gender type=\"male\"><object visual=\"m.msh\"/></gender>"
                                "<gender type=\"famale\"><object visual=\"f.msh\"/></gender></type>"
                                "<type id=\"3\"><type id=\"2\"><object visual=\"inner.msh\"/></type>"
                                "<object visual=\"after.msh\"/></type>"
                                "<gender type=\"nobody\"><object visual=\"n.msh\"/></gender>"
                                "<object visual=\"plain.msh\"/>");
    auto visuals = [&](std::uint8_t gender, std::uint8_t type) {
        CViml viml;
        EXPECT_TRUE(ParseText(viml, doc, gender, type));
        std::string out;
        for (const auto& o : viml.objects)
            out += o.visual + " ";
        // Both markers have to be back at 0 after the last closing tag, or the next document would
        // start inside a block.
        EXPECT_EQ(viml.openGender, 0);
        EXPECT_EQ(viml.openType, 0);
        return out;
    };
    // For gender 1 and type 2 the first block gives m.msh, the nested type 2 gives inner.msh, and
    // the two parts outside any open block follow.
    EXPECT_EQ(visuals(1, 2), "m.msh inner.msh after.msh plain.msh ");
    EXPECT_EQ(visuals(2, 2), "f.msh inner.msh after.msh plain.msh ");
    EXPECT_EQ(visuals(0, 0), "after.msh plain.msh ");
    // Gender 255 opens the "nobody" block, because an unknown name has that number too.
    EXPECT_EQ(visuals(255, 0), "after.msh n.msh plain.msh ");
}

TEST_F(VimlTest, EquipmentRegionsAndMembers)
{
    CViml viml;
    ASSERT_TRUE(ParseText(viml, Doc("<equip baseid=\"100\"/><region id=\"armor\"><equip baseid=\"0x20\"/></region>"
                                    "<equip baseid=\"7\"/><exm src=\"x.exm\"/><skin color=\"pale\"/>"
                                    "<shadow visual=\"s.msh\" texture=\"s.dds\" scale=\"2:1:3\"/>")));
    ASSERT_EQ(viml.equipment.size(), 3u);
    // 255 stands for no region. "armor" is region 30 and holds just for the equipment inside its
    // element; the closing tag brings 255 back.
    EXPECT_EQ(viml.equipment[0].region, 255);
    EXPECT_EQ(viml.equipment[1].region, 30);
    EXPECT_EQ(viml.equipment[1].baseId, 32u);
    EXPECT_EQ(viml.equipment[2].region, 255);
    EXPECT_EQ(viml.extensionFrameName, "x.exm");
    EXPECT_EQ(viml.skinColor, "pale");
    EXPECT_EQ(viml.shadowVisual, "s.msh");
    // The scale is written as x:y:z, so the 3 is z.
    EXPECT_FLOAT_EQ(viml.shadowScale.z, 3.0f);
    EXPECT_EQ(viml.currentRegion, 255);
}

TEST_F(VimlTest, FailuresReportTextAndTitle)
{
    struct Case {
        const char* body;
        const char* text;
        // Parts read before the failure stay, and those after it are not read. A type id of 256
        // does not fit a byte and is reported like a missing one; a document that breaks off gives
        // the general message without a line.
        std::size_t objectsKept;
    } cases[] = {
        {"<object visual=\"a.msh\"/>\n<type id=\"256\"/><object/>", "NotFound:id(3)", 1},
        {"\n<gender/>", "NotFound:type(3)", 0},
        {"\n<exm/>", "NotFound:src(3)", 0},
        {"\n<shadow texture=\"t\"/>", "NotFound:visual(3)", 0},
        {"\n<shadow visual=\"v\"/>", "NotFound:texture(3)", 0},
        {"\n<region/>", "NotFound:id(3)", 0},
        {"\n<equip baseid=\"x\"/>", "NotFound:baseid(3)", 0},
        {"\n<effect parent=\"1\"/>", "NotFound:id(3)", 0},
        {"\n<scale index=\"2\"/>", "NotFound:scale(3)", 0},
        {"<object/><object", "Failed CViml::Parse", 1},
    };
    for (const Case& c : cases) {
        // Emptied for each case, because one box per failure is expected.
        Boxes().clear();
        CViml viml;
        EXPECT_FALSE(ParseText(viml, "<?xml version=\"1.0\"?>\n<viml>" + std::string(c.body) + "</viml>")) << c.body;
        // Fatal, since the lines below read the first box.
        ASSERT_EQ(Boxes().size(), 1u) << c.body;
        EXPECT_EQ(ErrorOf(Boxes()[0].first), c.text) << c.body;
        EXPECT_EQ(Boxes()[0].second, "exception CatchHandler") << c.body;
        EXPECT_EQ(viml.objects.size(), c.objectsKept) << c.body;
    }
    Boxes().clear();
    CViml viml;
    EXPECT_FALSE(viml.Load("missing.viml"));
    ASSERT_EQ(Boxes().size(), 1u);
    // A file that cannot be found is reported by its name, with no line number.
    EXPECT_EQ(ErrorOf(Boxes()[0].first), "NotFound:missing.viml");
}

TEST_F(VimlTest, InheritanceMergesTheBaseFirst)
{
    PutFile("base.viml", Doc("<object id=\"0\" visual=\"base.tob\" ani=\"base.mot\"/><skin color=\"dark\"/>"
                             "<look farhide=\"10\"/><equip baseid=\"1\"/><head radius=\"0.3\"/>"
                             "<shadow visual=\"s\" texture=\"t\" scale=\"1:1.000001:1\"/>"));
    PutFile("mod.vmod", "<vmod><replaceid key=\"0\" value=\"9\"/></vmod>");
    CViml viml;
    ASSERT_TRUE(ParseText(viml, "<viml src=\"base.viml\"><object visual=\"own.msh\"/></viml>"));
    ASSERT_EQ(viml.objects.size(), 2u);
    // The base's part comes first because the source is merged when the root element opens, before
    // the document's own parts are read.
    EXPECT_EQ(viml.objects[0].visual, "base.tob");
    EXPECT_EQ(viml.objects[1].visual, "own.msh");
    EXPECT_EQ(viml.GetMainAnimationName(), "base.mot");
    // The table name is built from the main animation's name without its extension: base.mot gives
    // voicebox_base.tbl.
    EXPECT_EQ(viml.GetVoiceBoxTableName(), "voicebox_base.tbl");
    EXPECT_EQ(viml.skinColor, "dark");
    EXPECT_FLOAT_EQ(viml.farHide, 10.0f);
    // Equipment is the exception: the base's entry is not taken over.
    EXPECT_TRUE(viml.equipment.empty());
    EXPECT_FLOAT_EQ(viml.block.GetHead()->radius, 0.3f);
    EXPECT_EQ(viml.shadowScale.y, 1.0f);  // below the tolerance: not copied

    // A modification named by the root renumbers the base's parts only.
    CViml withMod;
    ASSERT_TRUE(ParseText(withMod, "<viml src=\"base.viml\" vmod=\"mod.vmod\"><object id=\"0\"/></viml>"));
    ASSERT_EQ(withMod.objects.size(), 2u);
    // The base's part 0 becomes 9 through the table, while the document's own part keeps the 0 it
    // was given.
    EXPECT_EQ(withMod.objects[0].id, 9u);
    EXPECT_EQ(withMod.objects[1].id, 0u);
    // The modification serves the base alone and is not kept in the definition that names it.
    EXPECT_TRUE(withMod.vmod.empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(VimlTest, MissingSourceIsReportedAndTheDocumentGoesOn)
{
    CViml viml;
    // A missing base is not fatal: it is reported, Parse still returns true, and the document's
    // own part is read.
    EXPECT_TRUE(ParseText(viml, "<viml src=\"gone.viml\"><object visual=\"a.msh\"/></viml>"));
    EXPECT_EQ(viml.objects.size(), 1u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(ErrorOf(Boxes()[0].first), "NotFound:gone.viml");
    EXPECT_EQ(Boxes()[0].second, "exception CatchHandler");
}

TEST_F(VimlTest, SelfInheritanceIsReportedOnceAndSkipped)
{
    // loop_a pulls in loop_b, which names loop_a again in capitals. The guard has to compare names
    // without regard to case to see that the file is already being read.
    PutFile("loop_a.viml", "<viml src=\"loop_b.viml\"><object visual=\"a.msh\"/></viml>");
    PutFile("loop_b.viml", "<viml src=\"LOOP_A.viml\"><object visual=\"b.msh\"/></viml>");
    PutFile("self.viml", "<viml src=\"self.viml\"><object visual=\"s.msh\"/></viml>");
    CViml viml;
    EXPECT_TRUE(viml.Load("loop_a.viml"));
    // The refused third step adds nothing, and loop_b still delivers its own part ahead of
    // loop_a's.
    ASSERT_EQ(viml.objects.size(), 2u);
    EXPECT_EQ(viml.objects[0].visual, "b.msh");
    EXPECT_EQ(viml.objects[1].visual, "a.msh");
    ASSERT_EQ(Boxes().size(), 1u);
    // rfind with start position 0 can only match at the beginning, so this tests the start of the
    // text and lets more follow.
    EXPECT_EQ(ErrorOf(Boxes()[0].first).rfind("NotFound:LOOP_A.viml", 0), 0u);
    CViml self;
    EXPECT_TRUE(self.Load("self.viml"));
    EXPECT_EQ(self.objects.size(), 1u);
    // The box from the first loop is still there, so the second loop has added one.
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(VimlTest, MergeCopiesShadowScaleBeyondTheTolerance)
{
    struct Case {
        float y;
        // 1.000001 is about 0.00000095 away from 1, less than the tolerance of 0.00000119, so the
        // merge leaves the base's 1. A difference of 0.001 is copied.
        float expected;
    } cases[] = {{1.000001f, 1.0f}, {1.001f, 1.001f}};
    for (const Case& c : cases) {
        CViml base, other;
        other.shadowScale = D3DXVECTOR3(1, c.y, 1);
        base.Merge(other);
        EXPECT_FLOAT_EQ(base.shadowScale.y, c.expected);
    }
}

TEST_F(VimlTest, VmodElementIsReadByTheModification)
{
    CViml viml;
    // Inside a vmod element the modification reads the tags, so the object in it does not become a
    // part. The tables apply to the parts that come after the element: the first uses the ids and
    // the last the texture table from the second vmod.
    ASSERT_TRUE(ParseText(viml, "<viml><vmod><replaceid key=\"3\" value=\"7\"/>"
                                "<replacesyncid key=\"3\" value=\"0xffffffff\"/><object visual=\"ignored\"/></vmod>"
                                "<object id=\"3\" syncid=\"3\"/><object/><vmod><replacetexture key=\"a\" value=\"b\"/>"
                                "</vmod><object id=\"3\" texture=\"a\"/></viml>"));
    ASSERT_EQ(viml.objects.size(), 3u);
    EXPECT_EQ(viml.objects[0].id, 7u);
    EXPECT_EQ(viml.objects[0].syncId, 7u);
    EXPECT_EQ(viml.objects[1].id, 0u);
    EXPECT_EQ(viml.objects[2].texture, "b");
    ASSERT_FALSE(viml.vmod.empty());
    // The second vmod element adds to the same modification, so the one id entry from the first is
    // still there.
    EXPECT_EQ(viml.GetVmod().ids->size(), 1u);
}

TEST_F(VimlTest, FailureInsideVmodElementStopsTheDefinition)
{
    CViml viml;
    EXPECT_FALSE(ParseText(viml, "<viml><object/><vmod>\n<replaceid key=\"3\"/></vmod><object/></viml>"));
    EXPECT_EQ(viml.objects.size(), 1u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(ErrorOf(Boxes()[0].first), "NotFound:value(2)");
}

} // namespace

namespace {

// The sample definitions through the mount list, as a map loads them.
TEST_F(VimlTest, SampleDefinitionsLoad)
{
    // The raw provider goes into a ProviderRef below, and the mount list holds it from then on.
    // The provider is made with '/' while the names loaded below use backslashes, as the game's
    // data does.
    auto* folder = new bren::CFolderProvider('/');
    folder->AddFolder(thvtest::SampleMedia().string(), "*");
    thv::GetMountList()->Add(bren::ProviderRef(folder));

    CViml hero;
    ASSERT_TRUE(hero.Load("model\\hero_capsule.viml"));
    ASSERT_EQ(hero.objects.size(), 3u);
    EXPECT_EQ(hero.GetMainAnimationName(), "model\\capsule.mta");
    EXPECT_EQ(hero.extensionFrameName, "model\\capsule.exf");
    EXPECT_EQ(hero.renderCode, 1400);
    EXPECT_EQ(hero.block.GetEffects().size(), 2u);
    EXPECT_EQ(hero.block.GetExtCollisions().size(), 1u);

    CViml guard;
    ASSERT_TRUE(guard.Load("model\\npc_guard.viml"));
    EXPECT_EQ(guard.charLayerModel, "model\\box.msh");
    EXPECT_EQ(guard.cameraLayerModel, "model\\box.msh");
    EXPECT_EQ(guard.rayLayerModel, "model\\box.msh");
    EXPECT_EQ(guard.collisionType, 1);
    EXPECT_EQ(guard.objects.size(), 3u);
    EXPECT_EQ(guard.skinColor, "tanned");

    CViml villager;
    // Loaded with gender 2 and type 2, so the parts and equipment counted below include what the
    // matching blocks let through.
    ASSERT_TRUE(villager.Load("model\\villager.viml", 2, 2));
    ASSERT_EQ(villager.objects.size(), 2u);
    EXPECT_EQ(villager.objects[1].id, 21u);
    ASSERT_EQ(villager.equipment.size(), 2u);
    EXPECT_EQ(villager.equipment[1].region, 80);

    thv::VmodRef variant(new thv::CVmod());
    ASSERT_TRUE(variant->Load("model\\hero_variant.vmod"));
    // The same hero file as above, now read through a modification: ids, sync ids and textures
    // change without a second definition.
    CViml festival(variant);
    ASSERT_TRUE(festival.Load("model\\hero_capsule.viml"));
    EXPECT_EQ(festival.objects[1].id, 12u);
    EXPECT_EQ(festival.objects[2].syncId, 2u);
    EXPECT_EQ(festival.objects[2].texture, "model\\box_gold.bmp");
    // The disabled regions are stored on the modification itself and not in the definition that
    // uses it.
    EXPECT_EQ(variant->disabledRegions, (std::vector<std::uint8_t>{80}));

    thv::CVmod shared;
    ASSERT_TRUE(shared.Load("c2e_bt.vmod"));
    ASSERT_FALSE(shared.transform.empty());
    // _42 is the y translation in a Direct3D matrix, so this transform lifts by 0.05.
    EXPECT_FLOAT_EQ(shared.transform->_42, 0.05f);
    // The message is built only when the check fails, so Boxes()[0] is not read while the list is
    // empty.
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].first;
}

} // namespace
