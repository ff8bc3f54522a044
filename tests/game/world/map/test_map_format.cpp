// The .mpml map definition as a table of small files: defaults, map-table fill-ins, elements,
// imports, chips, and the mends (self-imports, large chips, foot kinds past the table).
#include <gtest/gtest.h>

#include <functional>

#include "game/world/map/map.h"
#include "tests/game/world/map/map_test_support.h"

namespace {

using thv::CMap;

class MapFormatTest : public maptest::MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // The other files have no row of their own and fall back to the one for null.mpml. The row
        // for filled.mpml holds values that differ from the defaults, so a test can tell where a
        // value came from.
        Table({{"null.mpml", 0, 0, 0, "nowhere", "", "", 255}, {"filled.mpml", 1, 1, 7, "Filled", "f.ogg", ""}});
    }
};

TEST_F(MapFormatTest, SmallFilesReadAsTheirElementsSay)
{
    // The body of a case is put inside one mpml element, loaded into a new map and handed to its
    // check, so no case sees what another one set.
    struct Case {
        const char* what;
        const char* body; // inside <mpml>...</mpml>
        std::function<void(const CMap&)> check;
    };
    const Case cases[] = {
        {"defaults, then the null record", "",
         [](const CMap& m) {
             // The file is named case.mpml and has no row in the table, so the map gets the null
             // record rather than none.
             EXPECT_EQ(m.GetRecord(), thv::FindMapRecord("null.mpml"));
             EXPECT_EQ(m.GetType(), 255);
             EXPECT_FALSE(m.IsTeleportUsable());
             EXPECT_EQ(m.GetBgColor(), 0xff000000u);
             EXPECT_FLOAT_EQ(m.GetNear(), 0.1f);
             EXPECT_FLOAT_EQ(m.GetFar(), 100.0f);
             EXPECT_FLOAT_EQ(m.GetAngle(), 60.0f);
             EXPECT_FALSE(m.IsFogEnabled());
             EXPECT_EQ(m.GetFogColor(), 0xffffffffu);
             EXPECT_EQ(m.GetTerrainMode(), "default");
             EXPECT_TRUE(m.IsSerialized());
             // The value for a file whose name gives no number.
             EXPECT_EQ(m.GetMapNumber(), 255);
             EXPECT_EQ(m.GetFootEffect(0).effect, 785u);
             EXPECT_EQ(m.GetFootEffect(4).effect, 1163u);
             EXPECT_EQ(m.GetFootEffect(7).soundOffset, 7u);
         }},
        {"type n", "<type type=\"normal\"/>", [](const CMap& m) { EXPECT_EQ(m.GetType(), 0); }},
        {"type b", "<type type=\"b\"/>", [](const CMap& m) { EXPECT_EQ(m.GetType(), 1); }},
        {"type x", "<type type=\"x\"/>", [](const CMap& m) { EXPECT_EQ(m.GetType(), 255); }},
        {"type without attribute", "<type/>", [](const CMap& m) { EXPECT_EQ(m.GetType(), 255); }},
        {"fog colour as background", "<fog enable=\"on\" color=\"0xff203040\"/>",
         [](const CMap& m) { EXPECT_EQ(m.GetBgColor(), 0xff203040u); }},
        {"own background beats fog", "<bgcolor color=\"0xff010203\"/><fog enable=\"on\" color=\"0xff203040\"/>",
         [](const CMap& m) { EXPECT_EQ(m.GetBgColor(), 0xff010203u); }},
        {"projection without angle", "<projection near=\"2\" far=\"20\"/>",
         [](const CMap& m) {
             // The missing angle keeps its default while near and far are taken. At 0.5 the range
             // widens at both ends, from 2 and 20 to 1 and 30.
             EXPECT_FLOAT_EQ(m.GetAngle(), 60.0f);
             EXPECT_EQ(m.GetClipRange(0.5f), std::make_pair(1.0f, 30.0f));
         }},
        {"fog range", "<fog enable=\"1\"/>",
         [](const CMap& m) { EXPECT_EQ(m.GetFogRange(1.0f), std::make_pair(95.0f, 100.0f)); }},
        {"fog off", "<fog enable=\"no\" begin=\"1\" end=\"2\"/>",
         [](const CMap& m) { EXPECT_EQ(m.GetFogRange(1.0f), std::make_pair(100000.0f, 200000.0f)); }},
        {"footef", "<footef index=\"9\" effect=\"1\"/><footef index=\"3\" effect=\"5\"/><footef effect=\"6\"/>",
         [](const CMap& m) {
             // Giving kind 3 a new effect leaves its sound offset as the default table has it.
             EXPECT_EQ(m.GetFootEffect(3).effect, 5u);
             EXPECT_EQ(m.GetFootEffect(3).soundOffset, 3u);
             // An element without an index is skipped rather than taken as index 0, and the one
             // for index 9, past the eight kinds, is dropped.
             EXPECT_EQ(m.GetFootEffect(0).effect, 785u);
             // Kinds past the table answer nothing instead of reading beyond it.
             EXPECT_EQ(m.GetFootEffect(8).effect, 0u);
             EXPECT_EQ(m.GetFootEffect(255).soundOffset, 0u);
         }},
        {"name without src", "<name/>", [](const CMap& m) { EXPECT_EQ(m.GetDisplayName(), ""); }},
        {"not an import", "<mpml src=\"other.mpml\" type=\"copy\"/>",
         [](const CMap& m) { EXPECT_TRUE(m.GetGeography().empty()); }},
        {"geography with only an id", "<geography id=\"5\"/>",
         [](const CMap& m) {
             // Every field but the id has a default: no parent, facing +Z, normal size, and
             // neither visual nor collision. The call to at() throws if the piece was not stored
             // at all.
             const thv::CGeographyDef& g = m.GetGeography().at(5);
             EXPECT_EQ(g.parent, -1);
             EXPECT_EQ(g.type, 0u);
             EXPECT_EQ(g.dir, D3DXVECTOR3(0, 0, 1));
             EXPECT_EQ(g.scale, D3DXVECTOR3(1, 1, 1));
             EXPECT_EQ(g.texturesrc, "replace:GEOGRAPHY");
             EXPECT_FALSE(g.visual || g.collision);
             EXPECT_EQ(g.collisionType, thv::GEO_FIXED);
         }},
        {"collision types and replacement by id",
         "<geography id=\"1\" collisiontype=\"static\"><chip prefix=\"p\" width=\"1\" height=\"1\">4,</chip>"
         "</geography><geography id=\"1\" collisiontype=\"dynamic\"/><geography id=\"2\" collisiontype=\"odd\"/>",
         [](const CMap& m) {
             // A second element with the same id replaces the whole record; fields it does not
             // give fall back to their defaults instead of being kept.
             EXPECT_EQ(m.GetGeography().at(1).collisionType, thv::GEO_DYNAMIC);
             EXPECT_TRUE(m.GetGeography().at(1).chipCells.empty()) << "the chip went with the first record";
             // An unknown word counts as fixed, the same as no word.
             EXPECT_EQ(m.GetGeography().at(2).collisionType, thv::GEO_FIXED);
         }},
        {"begin points and points",
         "<beginpoint id=\"3\" pos=\"1:2:3\" dir=\"0,0,1\"/><beginpoint id=\"4\" pos=\"1f:0f:0f\" dir=\"1:0:0\" "
         "eye=\"0:5:0\"/><point id=\"90000\" pos=\"1:0:1\" lv=\"1\"/><point id=\"89999\" pos=\"0:0:0\"/>",
         [](const CMap& m) {
             // Vectors may be written with colons or commas, and numbers may carry a trailing f,
             // as in the two elements here.
             EXPECT_EQ(m.GetBeginPoints().at(3)->GetPosition(), D3DXVECTOR3(1, 2, 3));
             EXPECT_FALSE(m.GetBeginPoints().at(3)->HasEye());
             // An eye is optional for a begin point, so HasEye has to be asked before it is used;
             // point 3 has none.
             EXPECT_EQ(m.GetBeginPoints().at(4)->GetEye(), D3DXVECTOR3(0, 5, 0));
             EXPECT_EQ(m.GetPoints().at(90000)->GetLevel(), 1);
             // Route nodes begin at exactly 90000.
             EXPECT_TRUE(CMap::IsRouteNodeId(90000));
             EXPECT_FALSE(CMap::IsRouteNodeId(89999));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases all write to the same file name, so the map has to be made after the file and
        // before the next pass.
        File("case.mpml", std::string("<mpml>") + c.body + "</mpml>");
        CMap map("case.mpml");
        c.check(map);
    }
}

TEST_F(MapFormatTest, MissingRequiredAttributesNameThemWithTheLine)
{
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"<mpml>\n<projection near=\"1\"/>\n</mpml>", "NotFound:far(2)"},
        {"<mpml>\n\n<bgcolor/></mpml>", "NotFound:color(3)"},
        {"<mpml><geography/></mpml>", "NotFound:id(1)"},
        {"<mpml><geography id=\"0\"><chip prefix=\"p\" width=\"2\"/></geography></mpml>", "NotFound:height(1)"},
        {"<mpml><beginpoint id=\"1\" pos=\"0:0:0\"/></mpml>", "NotFound:dir(1)"},
        {"<mpml><entity id=\"1\" pos=\"0:0:0\" src=\"whole\"/></mpml>", "invalid entity:whole"},
        {"<mpml><entity id=\"1\" pos=\"0:0:0\" src=\"a.etml:x\"/></mpml>", "invalid entity:x"},
        {"<mpml><mpml src=\"gone.mpml\"/></mpml>", "NotFound:gone.mpml"},
        {"<mpml><mpml src=\"bad.mpml\"/></mpml>", "Failed Load:bad.mpml"},
    };
    // The root element is not closed, so the file exists but cannot be parsed. An import of it and
    // a direct load have to name it in the same way.
    File("bad.mpml", "<mpml>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        File("case.mpml", c.body);
        const std::string error = LoadError("case.mpml");
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_NE(LoadError("bad.mpml").find("Failed Load:bad.mpml"), std::string::npos);
}

// One piece a mod writes wrongly is left out, said in the log, and the rest of the map reads: a
// typo must not make a whole map unreachable.
TEST_F(MapFormatTest, OneBrokenPieceIsLeftOutAndTheMapReads)
{
    // The file has just the id 0, so the reference to id 3 in the first case is well formed but
    // leads nowhere.
    File("a.etml", "<etml><entity id=\"0\" name=\"lamp\"/></etml>");
    const struct {
        const char* body;
        const char* line;
    } cases[] = {
        {"<entity id=\"1\" pos=\"0:0:0\" src=\"a.etml:3\"/>", "not found:a.etml-3: entity 1 of case.mpml left out\n"},
        {"<etml src=\"gone.etml\"/><entity id=\"1\" pos=\"0:0:0\" src=\"gone.etml:0\"/>",
         "NotFound:gone.etml: gone.etml of case.mpml left out\n"},
        {"<geography id=\"5\"><chip prefix=\"p\" width=\"0\" height=\"0\">1, 1</chip></geography>",
         "chip 0x0: geography 5 of case.mpml left out\n"},
        {"<geography id=\"5\"><chip prefix=\"p\" width=\"-3\" height=\"-4\">1, 1</chip></geography>",
         "chip -3x-4: geography 5 of case.mpml left out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The log grows over all the cases, so the search starts from its length before this load.
        // Otherwise a line from an earlier case could be found.
        const std::size_t mark = Log().size();
        // The good entity 2 and ground piece 6 come before the broken piece, and both have to
        // survive it.
        File("case.mpml", std::string("<mpml><etml src=\"a.etml\"/><entity id=\"2\" pos=\"0:0:0\" src=\"a.etml:0\"/>"
                                      "<geography id=\"6\" src=\"floor\"/>") +
                              c.body + "</mpml>");
        CMap map("case.mpml");
        EXPECT_NE(Log().find(c.line, mark), std::string::npos) << Log();
        // Only the good entity and ground piece are there.
        EXPECT_EQ(map.GetEntities().size(), 1u);
        EXPECT_EQ(map.GetEntities().count(2), 1u);
        // The broken piece must not be stored half made either, so the size is checked along with
        // the id.
        EXPECT_EQ(map.GetGeography().size(), 1u);
        EXPECT_EQ(map.GetGeography().count(6), 1u);
    }
}

TEST_F(MapFormatTest, TableRecordFillsWhatTheFileDoesNotGive)
{
    // The file is empty, so what the map reports comes from the table row.
    File("filled.mpml", "<mpml/>");
    CMap plain("filled.mpml");
    EXPECT_EQ(plain.GetRecord(), thv::FindMapRecord("filled.mpml"));
    EXPECT_EQ(plain.GetType(), 1);
    EXPECT_TRUE(plain.IsTeleportUsable());
    EXPECT_EQ(plain.GetTableByte(), 7);
    EXPECT_EQ(plain.GetDisplayName(), "Filled");
    EXPECT_EQ(plain.GetBgm(), "f.ogg");

    // The elements win over the row one by one. The second map is made after the rewrite, so it
    // reads the new text.
    File("filled.mpml", "<mpml><type type=\"n\"/><tp/><name src=\"Own\"/><bgm src=\"own.ogg\"/>"
                        "<serialize type=\"false\"/></mpml>");
    CMap own("filled.mpml");
    EXPECT_EQ(own.GetType(), 0);
    // A tp element without attributes is enough to switch teleporting off, although the row allows
    // it.
    EXPECT_FALSE(own.IsTeleportUsable());
    EXPECT_EQ(own.GetDisplayName(), "Own");
    EXPECT_EQ(own.GetBgm(), "own.ogg");
    EXPECT_FALSE(own.IsSerialized());
    // The file gives no value for this one, so it still comes from the row.
    EXPECT_EQ(own.GetTableByte(), 7);
}

TEST_F(MapFormatTest, MapNumbersComeFromTheName)
{
    // The name has to start with exactly two digits, then an underscore, then something more.
    // "123_x" has a third digit where the underscore belongs, "1_x" has one digit, and "05_" ends
    // too soon; these give 255. An extension is not needed, as "99_x" shows.
    const std::pair<const char*, int> cases[] = {
        {"05_town.mpml", 5}, {"01_town.mpml", 1}, {"123_x.mpml", 255}, {"ab.mpml", 255},
        {"1_x.mpml", 255},   {"0x10.mpml", 255},  {"99_x", 99},        {"05_", 255},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(CMap::MapNumberFromName(name), number) << name;
    File("07_inn.mpml", "<mpml/>");
    EXPECT_EQ(CMap("07_inn.mpml").GetMapNumber(), 7);
}

TEST_F(MapFormatTest, ImportRunsWhereItsElementStands)
{
    // The importing file repeats the projection and geography 2 but not the rest, so the checks
    // can tell replaced values from kept ones.
    File("base.mpml", "<mpml><bgm src=\"base.ogg\"/><projection near=\"1\" far=\"50\"/><footef index=\"1\" "
                      "effect=\"9\"/><geography id=\"1\" src=\"a\"/><geography id=\"2\" src=\"b\"/>"
                      "<point id=\"90000\" pos=\"0:0:0\"/></mpml>");
    // Here the import is the src of the root element itself, so it runs before the children, and
    // they win: far goes from 50 to 70 and geography 2 from b to c.
    File("top.mpml", "<mpml src=\"base.mpml\"><projection near=\"1\" far=\"70\"/><geography id=\"2\" src=\"c\"/>"
                     "</mpml>");
    CMap top("top.mpml");
    EXPECT_EQ(top.GetBgm(), "base.ogg");
    EXPECT_FLOAT_EQ(top.GetFar(), 70.0f) << "elements after the import win";
    EXPECT_EQ(top.GetGeography().at(1).src, "a");
    EXPECT_EQ(top.GetGeography().at(2).src, "c");
    EXPECT_EQ(top.GetPoints().count(90000), 1u);
    EXPECT_EQ(top.GetFootEffect(1).effect, 9u);
    // The importing file does not take over a record; it has no row of its own and so gets the
    // null one.
    EXPECT_EQ(top.GetRecord(), thv::FindMapRecord("null.mpml"));

    // The table defaults of the importing file's own name beat imported values.
    File("filled.mpml", "<mpml src=\"base.mpml\"/>");
    EXPECT_EQ(CMap("filled.mpml").GetBgm(), "f.ogg");
}

TEST_F(MapFormatTest, SelfImportsAndEscapingNamesAreRefused)
{
    // Directly, and round a circle of two files: refused by name instead of recursing forever.
    File("self.mpml", "<mpml src=\"self.mpml\"/>");
    EXPECT_NE(LoadError("self.mpml").find("Failed Load:self.mpml"), std::string::npos);
    // Each of the two files is fine by itself. The circle shows up when ping.mpml is asked for
    // again while it is still being read.
    File("ping.mpml", "<mpml src=\"pong.mpml\"/>");
    File("pong.mpml", "<mpml src=\"ping.mpml\"/>");
    EXPECT_NE(LoadError("ping.mpml").find("Failed Load:ping.mpml"), std::string::npos);
    // The same file imported twice in a row is no circle.
    File("twice.mpml", "<mpml><mpml src=\"base.mpml\"/><mpml src=\"base.mpml\"/></mpml>");
    // Written after the file that imports it, which does no harm, since nothing is read until the
    // map is made.
    File("base.mpml", "<mpml><bgm src=\"b.ogg\"/></mpml>");
    EXPECT_EQ(CMap("twice.mpml").GetBgm(), "b.ogg");
    // Names from data resolve only inside the mount list.
    Write("outside.mpml", "<mpml/>");
    File("escape.mpml", "<mpml src=\"../outside.mpml\"/>");
    EXPECT_NE(LoadError("escape.mpml").find("NotFound:../outside.mpml"), std::string::npos);
    // The same file by its full path: not just names that climb up with ".." are refused.
    File("escape.mpml", "<mpml src=\"" + Path("outside.mpml").string() + "\"/>");
    EXPECT_NE(LoadError("escape.mpml").find("NotFound:"), std::string::npos);
}

TEST_F(MapFormatTest, LargeChipsAreRefusedBeforeAllocating)
{
    // 65536 x 65536 is 2^32, which becomes 0 when multiplied in 32 bits. A check on such a product
    // would let this size through.
    File("big.mpml", "<mpml><geography id=\"0\"><chip prefix=\"p\" width=\"65536\" height=\"65536\">1,</chip>"
                     "</geography></mpml>");
    EXPECT_NE(LoadError("big.mpml").find("Failed Load:big.mpml"), std::string::npos);
    File("edge.mpml", "<mpml><geography id=\"0\"><chip prefix=\"p\" width=\"1024\" height=\"1024\">1,</chip>"
                      "</geography></mpml>");
    CMap edge("edge.mpml");
    // 1024 x 1024 = 1048576 cells are still accepted. The number comes from width and height, not
    // from the single value in the text.
    EXPECT_EQ(edge.GetGeography().at(0).chipCells.size(), 1048576u);
}

TEST_F(MapFormatTest, ChipTextFillsCellsOnePerComma)
{
    // The grid is 3 x 2, so six cells come out whatever the text holds. A comma closes a cell, so
    // a last value without one is dropped. 70000 does not fit 16 bits and becomes 0 instead of
    // wrapping to 4464, and a seventh value has no cell.
    const struct {
        const char* text;
        std::vector<std::uint16_t> cells;
    } cases[] = {
        {"1, 2, 3,\n4, 5, 6,", {1, 2, 3, 4, 5, 6}},
        {"1, 2, 3,\n4, 5, 6", {1, 2, 3, 4, 5, 0}},
        {"70000, 2, 3,", {0, 2, 3, 0, 0, 0}},
        {"1,2,3,4,5,6,7,", {1, 2, 3, 4, 5, 6}},
        {"0x10, 0xffff, 65536,", {16, 65535, 0, 0, 0, 0}},
        {"  no digits  ", {0, 0, 0, 0, 0, 0}},
        {"x1;;2,y 3,", {1, 3, 0, 0, 0, 0}}, // a value reads up to its first non-digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        thv::CGeographyDef def;
        // Width and height have to be set before the text is read, because the number of cells
        // comes from them.
        def.chipWidth = 3;
        def.chipHeight = 2;
        const std::string text = c.text;
        thv::SetChipCells(def, text.data(), text.size());
        EXPECT_EQ(def.chipCells, c.cells);
    }
    File("chips.mpml", "<mpml><geography id=\"0\"><chip prefix=\"p\" width=\"2\" height=\"1\"/></geography>"
                       "<geography id=\"1\"><chip prefix=\"\" width=\"2\" height=\"1\">1, 2,</chip></geography>"
                       "<chip prefix=\"q\" width=\"1\" height=\"1\">5,</chip></mpml>");
    CMap chips("chips.mpml");
    // A chip with a size but no text leaves the cells empty instead of making two zeros, so an
    // empty list has to be expected even where the width is set.
    EXPECT_TRUE(chips.GetGeography().at(0).chipCells.empty()) << "no text: no cells";
    EXPECT_EQ(chips.GetGeography().at(1).chipWidth, 2u);
    EXPECT_TRUE(chips.GetGeography().at(1).chipCells.empty()) << "empty prefix: text not read";
}

TEST_F(MapFormatTest, EntitiesComeFromTheirDefinitionFiles)
{
    File("a.etml", "<etml><entity id=\"3\" name=\"lamp\"/></etml>");
    File("b.etml", "<etml><entity id=\"3\" name=\"other lamp\"/></etml>");
    // The ow attribute makes the name b.etml mean the file a.etml, so the later element for b.etml
    // does not bring in its "other lamp". Ids in a src may be written in hex.
    File("ents.mpml", "<mpml><etml src=\"a.etml\" ow=\"b.etml\"/><etml src=\"b.etml\"/>"
                      "<entity id=\"1\" pos=\"1:0:0\" src=\"a.etml:3\"/><entity id=\"2\" pos=\"0:0:0\" "
                      "src=\"b.etml:0x3\" scale=\"2:2:2\"/></mpml>");
    CMap map("ents.mpml");
    ASSERT_EQ(map.GetEntities().size(), 2u);
    EXPECT_EQ(map.GetEntities().at(1)->GetDefinition()->name, "lamp");
    EXPECT_EQ(map.GetEntities().at(2)->GetDefinition()->name, "lamp") << "b.etml stands for a.etml";
    EXPECT_EQ(map.GetEntities().at(2)->GetScale(), D3DXVECTOR3(2, 2, 2));
    EXPECT_EQ(map.GetEntities().at(1)->GetDirection(), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(map.GetAliases().count("b.etml"), 1u);
    // False, because the file has been read already; it is not read a second time.
    EXPECT_FALSE(map.LoadEntityFile("a.etml"));

    // A second read keeps what the first made and replaces equal ids; its entities are listed.
    File("more.mpml", "<mpml><footef index=\"0\" effect=\"1\"/><entity id=\"2\" pos=\"5:0:0\" src=\"a.etml:3\"/>"
                      "<entity id=\"7\" pos=\"0:0:0\" src=\"a.etml:3\"/><geography id=\"4\"/></mpml>");
    // This map defines entities 1 and 2. The file read on top of it brings 2 and 7, so three are
    // left in the map while two are listed as made.
    File("first.mpml", "<mpml><footef index=\"0\" effect=\"2\"/><etml src=\"a.etml\"/>"
                       "<entity id=\"1\" pos=\"0:0:0\" src=\"a.etml:3\"/><entity id=\"2\" pos=\"0:0:0\" "
                       "src=\"a.etml:3\"/><geography id=\"3\"/></mpml>");
    CMap first("first.mpml");
    CMap::EntityList made;
    // more.mpml names no .etml file of its own; it relies on the definitions the first read left
    // in the map.
    ASSERT_TRUE(first.LoadWithEntities("more.mpml", &made));
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(first.GetEntities().size(), 3u);
    EXPECT_EQ(first.GetEntities().at(2)->GetPosition(), D3DXVECTOR3(5, 0, 0));
    EXPECT_EQ(first.GetGeography().size(), 2u);
    EXPECT_EQ(first.GetFootEffect(0).effect, 1u);
    File("none.mpml", "<mpml/>");
    // The list is optional; null means that the caller does not want it.
    ASSERT_TRUE(first.LoadWithEntities("none.mpml", nullptr));
    EXPECT_EQ(first.GetFootEffect(0).effect, 785u) << "every read starts from the default table";
}

TEST_F(MapFormatTest, PointsAndEntitiesAddedByScripts)
{
    File("pts.mpml", "<mpml><point id=\"90010\" pos=\"0:0:0\"/><etml src=\"a.etml\"/></mpml>");
    File("a.etml", "<etml><entity id=\"0\" name=\"tp\"/></etml>");
    CMap map("pts.mpml");
    // An id of -1 asks for a free one, here one past the existing 90010.
    EXPECT_EQ(map.AddPoint(-1, D3DXVECTOR3(1, 0, 0))->GetId(), 90011);
    // A taken id is refused with an empty reference, and the old point stays, so callers have to
    // check the result.
    EXPECT_TRUE(map.AddPoint(90010, D3DXVECTOR3(0, 0, 0)).empty());
    // There is no begin point 8 in the file. Asking for it makes one at the origin and keeps it,
    // which is why the next call returns the same object.
    const thv::BeginPointRef begin = map.GetBeginPoint(8);
    EXPECT_EQ(begin->GetPosition(), D3DXVECTOR3(0, 0, 0));
    EXPECT_FALSE(begin->HasEye());
    EXPECT_EQ(map.GetBeginPoint(8).get(), begin.get());
    EXPECT_EQ(map.GetPoint(5)->GetLevel(), 0);
    const thv::EntityDefRef def = map.FindEntityDef("a.etml", 0);
    ASSERT_TRUE(def);
    // With no entities in the map the numbering starts at 0, and the next one gets 1.
    EXPECT_EQ(map.AddEntity(-1, def, "a.etml", {}, {0, 0, 1}, {1, 1, 1})->GetId(), 0);
    EXPECT_EQ(map.AddEntity(-1, def, "a.etml", {}, {0, 0, 1}, {1, 1, 1})->GetId(), 1);
    // Two refusals: the id 1 is in use by now, and an entity without a definition cannot be made.
    EXPECT_TRUE(map.AddEntity(1, def, "a.etml", {}, {0, 0, 1}, {1, 1, 1}).empty());
    EXPECT_TRUE(map.AddEntity(5, thv::EntityDefRef(), "a.etml", {}, {0, 0, 1}, {1, 1, 1}).empty());
}

TEST_F(MapFormatTest, OutlineKeepsMusicGeographyAndTheImportedRecord)
{
    File("filled.mpml", "<mpml><bgm src=\"fill.ogg\"/><geography id=\"0\"><chip prefix=\"p\" width=\"1\" "
                        "height=\"1\">3,</chip></geography><projection near=\"1\" far=\"5\"/></mpml>");
    File("outer.mpml", "<mpml src=\"filled.mpml\" type=\"other\"><type type=\"b\"/></mpml>");
    thv::CMapOutline outline("outer.mpml");
    // The outline takes the record of the file it imports, while a full map that imports a file
    // keeps the record of its own name.
    EXPECT_EQ(outline.GetRecord(), thv::FindMapRecord("filled.mpml"));
    EXPECT_EQ(outline.GetBgm(), "fill.ogg");
    EXPECT_EQ(outline.GetGeography().at(0).chipCells, std::vector<std::uint16_t>{3});
    // The file says 5, but the outline leaves the default.
    EXPECT_FLOAT_EQ(outline.GetFar(), 100.0f) << "projection is not the outline's business";
    // Neither the type element, which would give 1, nor the 1 in the row for filled.mpml is taken
    // over.
    EXPECT_EQ(outline.GetType(), 255);
}

} // namespace
