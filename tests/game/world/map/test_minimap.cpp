// The explored-map record, the minimap kinds, the tile atlas and the radar on the recording
// device: the sample's icons, tiles and town image served from memory, map definitions from an
// in-memory mount list, map records made in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "game/data/map_table.h"
#include "game/player/player.h"
#include "game/resource/media.h"
#include "game/world/map/maptrod.h"
#include "game/world/map/minimap.h"
#include "game/world/map/minimap_atlas.h"
#include "game/world/map/minimap_plate.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/support/memory_provider.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CMaptrod;
using thv::MaptrodRef;

// A chip map of 5 x 3 cells: a path along the middle row, the rest open ground.
const char* const kChipMap = R"(<?xml version="1.0"?>
<mpml><geography id="0" type="1"><chip prefix="path" width="5" height="3">
0x0015, 0x0015, 0x0015, 0x0015, 0,
0x0001, 0x0305, 0x0001, 0x0001, 0x0001,
0, 0, 0x0015, 0x0015, 0x0015,
</chip></geography></mpml>)";

thv::CMapRecord Record(const std::string& name, const std::string& source, float scale, std::uint8_t inner = 0)
{
    thv::CMapRecord r;
    r.name = name;
    r.minimapSource = source;
    // The four bytes of the float are copied as they are, so the field receives its bit pattern
    // and no number conversion takes place.
    std::memcpy(&r.minimapScale, &scale, 4);
    r.area = 1;
    r.floor = 0;
    r.inner = inner;
    return r;
}

// The mount list, the minimap icons and the atlas cache are shared by the whole process. The
// fixture therefore resets them on both sides of a test, so that no test sees tiles or map
// definitions left by another.
class MinimapTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Owned by the mount list through the reference added below; the raw pointer only lets a
        // test serve more files later.
        maps_ = new thvtest::MemoryProvider();
        Serve("chip.mpml", kChipMap);
        Serve("nochip.mpml", "<?xml version=\"1.0\"?><mpml><geography id=\"1\" src=\"x\"/></mpml>");
        thv::GetMountList().reset(new bren::CMountList());
        thv::GetMountList()->Add(bren::ProviderRef(maps_));
        thv::ReleaseMinimapResources();
    }
    void TearDown() override
    {
        // Released before the base class takes its harness down, because the cached icons and
        // atlases hold textures of its device.
        thv::ReleaseMinimapResources();
        thv::GetMountList().reset(new bren::CMountList());
        UiTest::TearDown();
    }
    void Serve(const std::string& name, const std::string& text)
    {
        // Copies the characters without a closing null. Serving a name again replaces its content.
        maps_->files[name] = std::vector<unsigned char>(text.begin(), text.end());
    }
    // The result keeps the address of the map record, so callers must pass a named record that
    // lives longer, never a temporary.
    static MaptrodRef Track(const thv::CMapRecord& record) { return MaptrodRef(new CMaptrod(&record, nullptr)); }

    thvtest::MemoryProvider* maps_ = nullptr;
};

// ---- the record

TEST_F(MinimapTest, GridSizesFollowTheMinimapSource)
{
    // The grid comes from the image when the source names one and from the chip element when it is
    // a prefix, and is a single cell when neither can be read. A cell is 4 units times the scale,
    // so 2.0 gives 8 and 0.5 gives 2; only an empty source has cell size 0. A slash inside quotes
    // belongs to the name and does not split the source.
    const struct {
        const char* name;
        const char* source;
        float scale;
        int width, height;
        float cellSize;
    } cases[] = {{"chip.mpml", "", 1.0f, 1, 1, 0.0f},
                 {"chip.mpml", "mnmp_town.bmp/mnmp_town_a.bmp", 1.0f, 8, 8, 4.0f},
                 {"chip.mpml", "'a/b'/mnmp_town_a.bmp", 2.0f, 8, 8, 8.0f},
                 {"chip.mpml", "missing.bmp", 1.0f, 1, 1, 4.0f},
                 {"chip.mpml", "path", 0.5f, 5, 3, 2.0f},
                 {"nochip.mpml", "path", 1.0f, 1, 1, 4.0f},
                 {"gone.mpml", "path", 1.0f, 1, 1, 4.0f}};
    for (const auto& c : cases) {
        const thv::CMapRecord record = Record(c.name, c.source, c.scale);
        CMaptrod t(&record, nullptr);
        EXPECT_EQ(t.GetWidth(), c.width) << c.source << " " << c.name;
        EXPECT_EQ(t.GetHeight(), c.height) << c.source << " " << c.name;
        EXPECT_EQ(t.GetCellSize(), c.cellSize) << c.source;
        // Holds for the single-cell fallback too, so a clamped index has a cell to land on in each
        // case.
        EXPECT_EQ(t.GetCells().size(), std::size_t(c.width * c.height));
    }
    EXPECT_NE(Log().find("Failed Load:missing.bmp"), std::string::npos) << Log();
    EXPECT_NE(Log().find("gone.mpml"), std::string::npos) << Log();
}

TEST_F(MinimapTest, CellsClampVisitAndFill)
{
    const thv::CMapRecord record = Record("chip.mpml", "path", 1.0f); // 5 x 3 cells of 4 units
    CMaptrod t(&record, nullptr);
    // SetCell and GetCell pull indices outside the grid to the nearest edge: (-5, 6) reads (0, 2),
    // and (9, -1) writes (4, 0).
    t.SetCell(0, 2, 7);
    EXPECT_EQ(t.GetCell(-5, 3 + 3), 7) << "column 0 of the last row";
    t.SetCell(9, -1, 200);
    EXPECT_EQ(t.GetCell(4, 0), CMaptrod::kMaxCell) << "stored values stop at 78";

    // A visit outside the grid is dropped, not clamped. The division by 4 is cut toward zero, so
    // the first column also takes positions down to just above -4: -3.99 gives 0, while -4 gives
    // -1 and marks nothing. On the far side 19.9 is column 4 and 20 is already outside. 1e30 must
    // be refused before it becomes an integer index, as it fits in none.
    const struct {
        float x, z;
        int column, row; // -1: nothing marked
    } visits[] = {{-2.0f, 1.0f, 0, 0},  {-3.99f, 5.0f, 0, 1}, {-4.0f, 1.0f, -1, -1}, {-9.0f, 1.0f, -1, -1},
                  {19.9f, 11.9f, 4, 2}, {20.0f, 1.0f, -1, -1}, {1.0f, -4.0f, -1, -1}, {1e30f, 1.0f, -1, -1}};
    for (const auto& v : visits) {
        // A new record for each position, so that a mark from an earlier case cannot be counted.
        CMaptrod fresh(&record, nullptr);
        fresh.VisitAt(D3DXVECTOR3(v.x, 100.0f, v.z));
        int marked = 0;
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 3; ++y)
                if (fresh.GetCell(x, y) == 2) {
                    ++marked;
                    EXPECT_EQ(x, v.column) << v.x;
                    EXPECT_EQ(y, v.row) << v.z;
                }
        EXPECT_EQ(marked, v.column < 0 ? 0 : 1) << v.x << "," << v.z;
    }

    CMaptrod f(&record, nullptr);
    f.SetCell(0, 0, 1);
    f.SetCell(1, 0, 3);
    // Fill raises cells to the given value and lowers none. Fill(0) therefore leaves the 1, and
    // Fill(2) lifts the 1 and the zeros to 2 but not the 3.
    f.Fill(0);
    EXPECT_EQ(f.GetCell(0, 0), 1);
    EXPECT_EQ(f.GetCell(2, 0), 0);
    f.Fill(2);
    EXPECT_EQ(f.GetCell(0, 0), 2);
    EXPECT_EQ(f.GetCell(2, 2), 2);
    EXPECT_EQ(f.GetCell(1, 0), 3) << "higher values stay";

    // A map without cell size never takes a visit.
    const thv::CMapRecord none = Record("chip.mpml", "", 1.0f);
    CMaptrod one(&none, nullptr);
    // Divided by a cell size of 0, these would give not-a-number, minus infinity and infinity,
    // none of which can be an index.
    for (float x : {0.0f, -0.5f, 3.0f})
        one.VisitAt(D3DXVECTOR3(x, 0.0f, x));
    EXPECT_EQ(one.GetCell(0, 0), 0);
}

TEST_F(MinimapTest, TextSetsCellsOrMakesAllVisited)
{
    const thv::CMapRecord record = Record("chip.mpml", "path", 1.0f);
    CMaptrod t(&record, nullptr);
    // A character stands for its code less that of '0': ':' is 58 - 48 = 10, and '~' is 126 - 48 =
    // 78, the largest cell value. '/' lies one below '0', and it and the two bytes outside the
    // range read as 0. The literal is split because the digits would otherwise be taken into the
    // \x01 escape.
    t.SetFromText("0123:~/\x80\x01" "000000");
    const std::uint8_t expected[15] = {0, 1, 2, 3, 10, 78, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(t.GetCell(i % 5, i / 5), expected[i]) << i;
    // A text that is too short, too long or empty does not match the 15 cells, so none of it is
    // used and the whole map counts as visited.
    for (const char* wrong : {"0", "0000000000000000", ""}) {
        t.SetFromText(wrong);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(t.GetCell(i % 5, i / 5), 2) << '"' << wrong << '"';
    }
}

// A save reader that hands "maptrod" elements to the record, as the player's reader does.
class SaveReader : public bren::CXmlReader {
public:
    explicit SaveReader(const thv::CMapRecord& map) : map_(map) {}
    void OnStartElement(const char* name, const char**) override
    {
        if (std::string(name) == "maptrod")
            records.push_back(MaptrodRef(new CMaptrod(&map_, this)));
        else
            seen.push_back(name);
    }
    std::vector<MaptrodRef> records;
    std::vector<std::string> seen;

private:
    const thv::CMapRecord& map_;
};

TEST_F(MinimapTest, TheSaveElementRoundTripsAndGivesTheParseBack)
{
    thv::CMapRecord record = Record("chip.mpml", "path", 1.0f);
    record.area = 3;
    record.floor = 12;
    record.inner = 255;
    CMaptrod t(&record, nullptr);
    // Written as ':' since 48 + 10 is 58, while the 12 below becomes '<' and has to be escaped.
    // Cell (4, 2) is index 2 * 5 + 4 = 14, the last character.
    t.SetCell(0, 0, 10);
    t.SetCell(1, 0, 12); // "<" in the text
    t.SetCell(4, 2, 2);
    std::ostringstream out;
    t.Write()->Write(out, "");
    EXPECT_EQ(out.str(), "<maptrod area=\"3\" floor=\"12\" inner=\"255\">:&lt;0000000000002</maptrod>");

    // The second element is hard on purpose: text broken by a child, and a nested element of the
    // record's own name, whose end tag must not be mistaken for the end of the record.
    const std::string document = "<svml>" + out.str() + "<after/><maptrod>01<inner/>2<maptrod/></maptrod><last/></svml>";
    SaveReader reader(record);
    ASSERT_EQ(reader.Parse(document.data(), int(document.size()), true), 1);
    // Two, not three: the nested element stays inside the second record.
    ASSERT_EQ(reader.records.size(), 2u);
    EXPECT_EQ(reader.records[0]->GetCells(), t.GetCells());
    EXPECT_EQ(reader.records[0]->GetCell(0, 0), 10);
    EXPECT_FALSE(reader.records[0]->IsReading());
    EXPECT_EQ(reader.seen, (std::vector<std::string>{"svml", "after", "last"}))
        << "the record's content stays with it, up to its own end tag";
    // The cells keep their 0; treating either piece of text as the cells would have failed on its
    // length and set them all to 2.
    EXPECT_EQ(reader.records[1]->GetCell(0, 0), 0) << "text before a child element is not the cells";
}

// ---- the minimap kinds

TEST_F(MinimapTest, KindsFollowTheSourceAndExploringMarksFourCellsAtACorner)
{
    const thv::CMapRecord empty = Record("chip.mpml", "", 1.0f);
    const thv::CMapRecord town = Record("chip.mpml", "mnmp_town.bmp/mnmp_town_a.bmp", 1.0f);
    const thv::CMapRecord chips = Record("chip.mpml", "field", 1.0f);
    EXPECT_NE(dynamic_cast<thv::CEmptyMinimap*>(thv::CreateMinimap(Track(empty)).get()), nullptr);
    EXPECT_NE(dynamic_cast<thv::CBitmapMinimap*>(thv::CreateMinimap(Track(town)).get()), nullptr);
    EXPECT_NE(dynamic_cast<thv::CChipMinimap*>(thv::CreateMinimap(Track(chips)).get()), nullptr);

    MaptrodRef record = Track(town);
    thv::MinimapRef map = thv::CreateMinimap(record);
    EXPECT_EQ(bren::CTextureHandle(map.get() ? static_cast<thv::CExploredMinimap&>(*map).GetSprite().texture
                                              : bren::CTextureHandle())
                  .GetRecord()
                  ->name,
              "mnmp100");
    // World z runs against the map's rows, so this is (4, 4) on the plane, where four cells of 4
    // units meet. Exploring reaches a little to each side, so a position on a border marks the
    // cells on both sides of it.
    map->Explore(D3DXVECTOR3(4.0f, 1.0f, -4.0f)); // the corner of cells (0, 0) to (1, 1)
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(record->GetCell(x, y), x < 2 && y < 2 ? 2 : 0) << x << "," << y;
    const thv::CMinimapPoint p = map->ToMapPixel(D3DXVECTOR3(4.0f, 0.0f, -4.0f));
    EXPECT_EQ(p.x, 8.0f) << "two pixels a world unit";
    EXPECT_EQ(p.y, 8.0f);

    // The chip kind's plane is moved by half a cell: (0, 0) is the middle of cell (0, 0).
    const thv::CMapRecord path = Record("chip.mpml", "path", 1.0f); // the record points at it
    MaptrodRef chipRecord = Track(path);
    thv::MinimapRef chipMap = thv::CreateMinimap(chipRecord);
    // Half a cell is 2 units, so the position falls at (2, 2) on the plane, too far from any
    // border to reach a neighbour.
    chipMap->Explore(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(chipRecord->GetCell(0, 0), 2);
    EXPECT_EQ(chipRecord->GetCell(1, 0) + chipRecord->GetCell(0, 1), 0);
}

// Lines of the sprites drawn with a texture of the name.
std::vector<std::string> WithTexture(const std::vector<std::string>& lines, const std::string& texture)
{
    std::vector<std::string> out;
    // The space after the name keeps a texture whose name merely begins with this one from
    // matching. rfind at position 0 tests the start of the line only.
    for (const std::string& l : lines)
        if (l.rfind("tex=" + texture + " ", 0) == 0)
            out.push_back(l);
    return out;
}

TEST_F(MinimapTest, TheFullMapListsKnownCellsOnceAndHighlightsVisitedOnes)
{
    const thv::CMapRecord town = Record("chip.mpml", "mnmp_town.bmp/mnmp_town_a.bmp", 1.0f);
    MaptrodRef record = Track(town);
    // One cell each of a known, a visited and a higher value: every value above 0 is drawn, and
    // from 2 up the cell is highlighted as well.
    record->SetCell(1, 0, 1);
    record->SetCell(2, 3, 2);
    record->SetCell(7, 7, 5);
    thv::MinimapRef map = thv::CreateMinimap(record);
    thv::CPlayer player;
    // Empties the recorder, so that only the sprites of the call below are compared.
    uitest::SpriteRecorder::Take();
    map->DrawMap(100.0f, 50.0f, player);
    const std::vector<std::string> lines = uitest::SpriteRecorder::Take();
    // A cell is 8 pixels on the screen and 16 in the image, and the half pixel lines texels up
    // with pixels in Direct3D 8. Cell (2, 3) goes to 100 + 16 - 0.5 = 115.5 and 50 + 24 - 0.5 =
    // 73.5, from 32, 48 in the image. All known cells are drawn first, then the visited ones again
    // in blue with another mode.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "tex=mnmp100 dst=107.5,49.5,8,8 src=16,0,16,16 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF mode=1",
                         "tex=mnmp100 dst=115.5,73.5,8,8 src=32,48,16,16 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF mode=1",
                         "tex=mnmp100 dst=155.5,105.5,8,8 src=112,112,16,16 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF mode=1",
                         "tex=mnmp100 dst=115.5,73.5,8,8 src=32,48,16,16 col=FF0000FF,FF0000FF,FF0000FF,FF0000FF mode=3",
                         "tex=mnmp100 dst=155.5,105.5,8,8 src=112,112,16,16 col=FF0000FF,FF0000FF,FF0000FF,FF0000FF mode=3"}));
    // Cells visited later do not appear on the same object; no player marker without a character.
    record->SetCell(0, 0, 2);
    map->DrawMap(100.0f, 50.0f, player);
    EXPECT_EQ(uitest::SpriteRecorder::Take().size(), 5u);
    // The list of cells belongs to the minimap object, not to the record. A new one finds the
    // fourth cell and draws it twice, as known and as visited: 5 + 2 = 7.
    thv::CreateMinimap(record)->DrawMap(100.0f, 50.0f, player);
    EXPECT_EQ(uitest::SpriteRecorder::Take().size(), 7u) << "a new object shows them";
}

TEST_F(MinimapTest, AreaMapsPlaceTheirMapsByOffset)
{
    thv::CMapRecord a = Record("chip.mpml", "mnmp_town.bmp/mnmp_town_a.bmp", 1.0f);
    thv::CMapRecord b = Record("chip.mpml", "mnmp_town.bmp/mnmp_town_a.bmp", 1.0f, 1);
    // Offsets count in cells of 8 pixels here: 10 moves the second map 80 to the right, and -2
    // moves it 16 up, so its first cell lands at 20 + 80 - 0.5 and 30 - 16 - 0.5.
    const float ox = 10.0f, oy = -2.0f;
    std::memcpy(&b.areaOffsetX, &ox, 4);
    std::memcpy(&b.areaOffsetY, &oy, 4);
    MaptrodRef ta = Track(a), tb = Track(b);
    ta->SetCell(0, 0, 1);
    tb->SetCell(0, 0, 1);
    thv::CAreaMinimap area("Riverside");
    area.AddMap(ta);
    area.AddMap(tb);
    thv::CPlayer player;
    uitest::SpriteRecorder::Take();
    area.DrawMap(20.0f, 30.0f, player);
    const std::vector<std::string> lines = uitest::SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("dst=19.5,29.5,8,8"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("dst=99.5,13.5,8,8"), std::string::npos) << lines[1];

    // Starts away from 0, so that the zeros for a map outside the area are seen to be written.
    std::int32_t x = 7, y = 7;
    const thv::CMapRecord stranger = Record("chip.mpml", "", 1.0f, 9);
    area.GetOrigin(300, 200, &stranger, D3DXVECTOR3(4, 0, -4), x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    area.GetOrigin(300, 200, &b, D3DXVECTOR3(4, 0, -4), x, y);
    // The origin is where the area must be drawn for the position to fall on (300, 200): the
    // centre, less the map's offset of 80 and -16 pixels, less the 8 pixels of the position within
    // its map.
    EXPECT_EQ(x, 300 - 80 - 8);
    EXPECT_EQ(y, 200 + 16 - 8);
}

// ---- the tile atlas

TEST_F(MinimapTest, AtlasSlotsAreLaidOutAndInset)
{
    thv::CMinimapAtlas atlas("TiLeDmMx", 256, 256, D3DFMT_A8R8G8B8, 16, 16, 0, 0);
    // Sixteen tiles fit in a row, so slot 17 is column 1 of row 1. The rectangle is in fractions
    // of the texture.
    const thv::CTileRect raw = atlas.TileRect(17);
    EXPECT_EQ(raw.left, 16.0f / 256);
    EXPECT_EQ(raw.bottom, 32.0f / 256);
    const thv::CTileRect* r = atlas.Register("b103", raw);
    // Each side moves in by half a texel, 0.5 / 256 = 1 / 512, so that filtering at a tile's edge
    // does not pick up the neighbouring tile.
    EXPECT_EQ(r->left, 16.0f / 256 + 1.0f / 512);
    EXPECT_EQ(r->top, 16.0f / 256 + 1.0f / 512);
    EXPECT_EQ(r->right, 32.0f / 256 - 1.0f / 512);
    EXPECT_EQ(r->bottom, 32.0f / 256 - 1.0f / 512);
    // Find gives the very pointer that Register returned. Minimaps keep such pointers for their
    // cells, so a registered rectangle must not move when more tiles are added.
    EXPECT_EQ(atlas.Find("b103"), r);
    EXPECT_EQ(atlas.Find("b100"), nullptr);
    EXPECT_EQ(atlas.GetSlotCount(), 256);
}

// A 2 x 1 palette image: colours 0x11223344 and 0x80FF8001, with an alpha plane when asked.
bren::CImagePlanes PaletteImage(bool alpha)
{
    bren::CImagePlanes image;
    // The buffer holds the 40-byte bitmap header followed by the palette, four bytes an entry.
    image.header.assign(bren::kImageHeaderSize, 0);
    bren::BitmapHeader::Set(image.header, bren::BitmapHeader::biSize, 40);
    bren::BitmapHeader::Set(image.header, bren::BitmapHeader::biWidth, 2);
    bren::BitmapHeader::Set(image.header, bren::BitmapHeader::biHeight, 1);
    bren::BitmapHeader::Set(image.header, bren::BitmapHeader::biBitCount, 8, 2);
    const std::uint32_t colours[2] = {0x11223344u, 0x80FF8001u};
    // Entry 3 lies at 40 + 12 and entry 7 at 40 + 28. Their top bytes, 0x11 and 0x80, are filled
    // so that a blit which took them for alpha would be noticed.
    std::memcpy(image.header.data() + 40 + 3 * 4, &colours[0], 4);
    std::memcpy(image.header.data() + 40 + 7 * 4, &colours[1], 4);
    image.colorPlane = {3, 7};
    if (alpha)
        image.alphaPlane = {0x9A, 0x10};
    return image;
}

TEST_F(MinimapTest, BlitWritesEachFormat)
{
    // Channels are cut to their upper bits. For R5G6B5, 0x223344 gives 4, 12 and 8, packed as
    // 0x2000 + 0x180 + 8 = 0x2188. Alpha comes from the alpha plane, or is full without one; an X
    // format ignores the plane and sets its spare bits. With one alpha bit, 0x9A sets it and 0x10
    // does not. A8 alone is refused.
    const struct {
        D3DFORMAT format;
        bool alpha;
        bool written;
        std::uint32_t first, second; // the two pixels as the format's little-endian words
    } cases[] = {{D3DFMT_A8R8G8B8, false, true, 0xFF223344u, 0xFFFF8001u},
                 {D3DFMT_A8R8G8B8, true, true, 0x9A223344u, 0x10FF8001u},
                 {D3DFMT_X8R8G8B8, true, true, 0xFF223344u, 0xFFFF8001u},
                 {D3DFMT_R5G6B5, false, true, 0x2188u, 0xFC00u},
                 {D3DFMT_X1R5G5B5, true, true, 0x90C8u, 0xFE00u},
                 {D3DFMT_A1R5G5B5, false, true, 0x90C8u, 0xFE00u},
                 {D3DFMT_A1R5G5B5, true, true, 0x90C8u, 0x7E00u},
                 {D3DFMT_A4R4G4B4, false, true, 0xF234u, 0xFF80u},
                 {D3DFMT_A4R4G4B4, true, true, 0x9234u, 0x1F80u},
                 {D3DFMT_R3G3B2, false, true, 0x25u, 0xF0u},
                 {D3DFMT_A8, false, false, 0, 0},
                 {D3DFMT_A8, true, false, 0, 0},
                 {D3DFMT_A8R3G3B2, false, true, 0xFF25u, 0xFFF0u},
                 {D3DFMT_A8R3G3B2, true, true, 0x9A25u, 0x10F0u},
                 {D3DFMT_X4R4G4B4, true, true, 0xF234u, 0xFF80u}};
    for (const auto& c : cases) {
        thv::CMinimapAtlas atlas("TiLeDmMblit" + std::to_string(c.format), 256, 256, c.format, 16, 16, 0, 0);
        const std::uint32_t bytes = c.format == D3DFMT_A8R8G8B8 || c.format == D3DFMT_X8R8G8B8 ? 4
                                    : c.format == D3DFMT_R3G3B2 || c.format == D3DFMT_A8      ? 1
                                                                                               : 2;
        std::vector<std::uint8_t> texture(256 * 256 * 4 + 64, 0xEE);
        // The pitch is 16 bytes more than a row of pixels needs, so rows have to be stepped by
        // Pitch and not by width times pixel size.
        D3DLOCKED_RECT locked{std::int32_t(256 * bytes + 16), texture.data()};
        const bren::CImagePlanes image = PaletteImage(c.alpha);
        EXPECT_EQ(atlas.Blit(17, image, locked), c.written) << c.format << " " << c.alpha;
        // The slot begins at pixel (16, 16): with four bytes a pixel that is 16 * 1040 + 64 =
        // 16704.
        const std::size_t at = std::size_t(16) * std::size_t(locked.Pitch) + 16 * bytes;
        // Cleared first, because a format of one or two bytes fills only the low end of the word.
        std::uint32_t first = 0, second = 0;
        std::memcpy(&first, &texture[at], bytes);
        std::memcpy(&second, &texture[at + bytes], bytes);
        if (c.written) {
            EXPECT_EQ(first, c.first) << c.format << " " << c.alpha;
            EXPECT_EQ(second, c.second) << c.format << " " << c.alpha;
        }
        // The buffer was filled with 0xEE, so a changed byte on either side shows a write outside
        // the 2 x 1 image.
        EXPECT_EQ(texture[at + 2 * bytes], 0xEE) << "nothing beyond the image";
        EXPECT_EQ(texture[at - 1], 0xEE) << "nothing before the slot";
    }
    thv::CMinimapAtlas atlas("TiLeDmMblit", 256, 256, D3DFMT_A8R8G8B8, 16, 16, 0, 0);
    std::vector<std::uint8_t> texture(256 * 256 * 4);
    const D3DLOCKED_RECT locked{1024, texture.data()};
    // Slots run from 0 to 255, so both calls must return without writing.
    EXPECT_FALSE(atlas.Blit(256, PaletteImage(false), locked)) << "past the last slot";
    EXPECT_FALSE(atlas.Blit(-1, PaletteImage(false), locked));
}

TEST_F(MinimapTest, ChipMinimapsShareOneAtlasAndLoadEachTileOnce)
{
    const thv::CMapRecord a = Record("chip.mpml", "field", 1.0f);
    const thv::CMapRecord b = Record("chip.mpml", "field", 1.0f, 1);
    thv::MinimapRef first = thv::CreateMinimap(Track(a));
    auto& chips = static_cast<thv::CChipMinimap&>(*first);
    ASSERT_FALSE(chips.GetAtlas().empty());
    // The 15 cells hold three different values besides 0, and each value takes one slot however
    // often it occurs.
    EXPECT_EQ(chips.GetAtlas()->GetUsedTiles(), 3) << Log();
    // The recording device's first format of kind 3 (the OpenGL device's is A8R8G8B8).
    ASSERT_EQ(chips.GetAtlas()->GetFormat(), D3DFMT_A4R4G4B4);
    // One pointer for each cell, row by row: index 5 is the first cell of the middle row and 6 the
    // one after it. In 0x0305 the low byte is the tile's kind and the high byte the number that
    // ends its name, b003.
    ASSERT_EQ(chips.GetTiles().size(), 15u);
    EXPECT_EQ(chips.GetTiles()[4], nullptr) << "kind 0 has no tile";
    EXPECT_EQ(chips.GetTiles()[0], chips.GetTiles()[1]) << "one rectangle per tile name";
    EXPECT_EQ(chips.GetTiles()[5], chips.GetAtlas()->Find("a000"));
    EXPECT_EQ(chips.GetTiles()[6], chips.GetAtlas()->Find("b003"));
    thv::MinimapRef second = thv::CreateMinimap(Track(b));
    // Both maps use the prefix "field", which is the atlas key, so the second finds the tiles
    // there and loads none.
    EXPECT_EQ(static_cast<thv::CChipMinimap&>(*second).GetAtlas().get(), chips.GetAtlas().get());
    EXPECT_EQ(chips.GetAtlas()->GetUsedTiles(), 3);
    EXPECT_EQ(thv::MinimapAtlasCache().size(), 1u);

    // The tiles: white where the mask is, the rest transparent.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(chips.GetAtlas()->GetTexture().LockRect(0, &locked, nullptr, 0), D3D_OK);
    const auto pixel = [&](int x, int y) {
        std::uint16_t p = 0;
        // Reads two bytes a pixel, which is right only for the 16-bit format asserted above. The
        // top digit of the word is the alpha.
        std::memcpy(&p, static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 2, 2);
        return p;
    };
    EXPECT_EQ(pixel(0, 0), 0x0FFF) << "g0 in slot 0: open ground starts inside its tile";
    EXPECT_EQ(pixel(5, 5), 0x9FFF);
    EXPECT_EQ(pixel(16 + 8, 8), 0xFFFF) << "a0 in slot 1: the path's band";
    EXPECT_EQ(pixel(16 + 8, 2), 0x0FFF);
    // The texture must be unlocked before anything is drawn with it.
    chips.GetAtlas()->GetTexture().UnlockRect(0);

    // Drawing a visited cell uses its tile's rectangle on the atlas texture.
    uitest::SpriteRecorder::Take();
    // Cell (1, 1) has the third tile loaded, in slot 2, so its source begins at 32 plus the
    // half-texel inset and is 15 wide. 0x80 becomes the alpha of the colour. Cell (4, 0) has no
    // tile and adds no sprite.
    chips.DrawCellBlended(10.0f, 20.0f, 16.0f, 1, 1, 0x80, nullptr);
    chips.DrawCellBlended(10.0f, 20.0f, 16.0f, 4, 0, 0x80, nullptr);
    EXPECT_EQ(uitest::SpriteRecorder::Take(),
              (std::vector<std::string>{"tex=TiLeDmMfield dst=9.5,19.5,16,16 src=32.5,0.5,15,15 "
                                        "col=80FFFFFF,80FFFFFF,80FFFFFF,80FFFFFF mode=1"}));
}

TEST_F(MinimapTest, AtlasFailuresLeaveCellsWithoutTiles)
{
    // A lock failure: logged with its code, no tiles.
    thv::GetMinimapIcon(0); // the icons are loaded (and locked) first
    Script().Fail("Surface::LockRect", D3DERR_INVALIDCALL);
    const thv::CMapRecord lockedMap = Record("chip.mpml", "field", 1.0f);
    thv::MinimapRef locked = thv::CreateMinimap(Track(lockedMap));
    EXPECT_NE(Log().find("dxerr:0x8876086c\n"), std::string::npos) << Log();
    // One failed lock leaves every cell without a tile, and the minimap is still made.
    for (const thv::CTileRect* t : static_cast<thv::CChipMinimap&>(*locked).GetTiles())
        EXPECT_EQ(t, nullptr);

    // Missing tile images and unknown kinds: no tile; unknown kinds and a full atlas are said once.
    std::string grid = "0x0007, ";
    // 300 different tiles, more than the 256 slots: the first 150 of kind 1 and the rest of kind
    // 2, numbered 0 to 149 in the high byte. With the cell before them and the two after, the grid
    // has the 303 cells its width states.
    for (int i = 0; i < 300; ++i)
        grid += bren::FormatString("0x%04x, ", ((i % 150) << 8) | (1 + i / 150));
    grid += "0x0030, 0x0031, ";
    Serve("many.mpml", "<mpml><geography id=\"0\"><chip prefix=\"p\" width=\"303\" height=\"1\">" + grid +
                           "</chip></geography></mpml>");
    // One image serves for all of them, since only names and slots matter here.
    const std::vector<unsigned char> tile = provider_->files.at("_field_a0_00.bmp");
    for (int i = 0; i < 150; ++i)
        for (const char* kind : {"a0", "a1"})
            provider_->files[bren::FormatString("_many_%s_%02d.bmp", kind, i)] = tile;
    const std::size_t mark = Mark();
    const thv::CMapRecord manyMap = Record("many.mpml", "many", 1.0f);
    thv::MinimapRef many = thv::CreateMinimap(Track(manyMap));
    auto& chips = static_cast<thv::CChipMinimap&>(*many);
    // The first cell's image is missing and takes no slot, so cells 1 to 256 fill the atlas
    // exactly and cell 257 is the first turned away.
    EXPECT_EQ(chips.GetAtlas()->GetUsedTiles(), 256);
    EXPECT_EQ(chips.GetTiles()[0], nullptr);
    EXPECT_NE(chips.GetTiles()[256], nullptr);
    EXPECT_EQ(chips.GetTiles()[257], nullptr);
    const std::string log = LogSince(mark);
    // One line for a full atlas although 44 tiles found no room, and one for unknown kinds
    // although 48 and 49 both occur.
    EXPECT_EQ(log, "Failed Load:_many_b2_00.bmp\nTileAtlas Full:many\nUnknown TileKind:48(many)\n") << log;
}

TEST_F(MinimapTest, TheCacheDropsUnheldAtlasesBeyondFive)
{
    std::vector<thv::MinimapAtlasRef> held;
    for (const char* key : {"a", "b", "c", "d", "e", "f"}) {
        thv::MinimapAtlasRef atlas = thv::GetMinimapAtlas(key);
        // Only "a" and "b" stay held here. The other atlases lose their outside reference at the
        // end of each turn and live on in the cache alone.
        if (std::string(key) < "c")
            held.push_back(atlas);
    }
    // Dropping happens when a new key is asked for and more than five are cached. "f" found
    // exactly five, so nothing went; "g" finds six and sends away the four that nobody holds.
    EXPECT_EQ(thv::MinimapAtlasCache().size(), 6u);
    EXPECT_EQ(thv::GetMinimapAtlas("a").get(), held[0].get()) << "a cached key is shared";
    thv::GetMinimapAtlas("g");
    std::vector<std::string> keys;
    for (const auto& entry : thv::MinimapAtlasCache())
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "g"}));
    // Empties the cache whether or not atlases are held; those in the vector last until their
    // references go.
    thv::ReleaseMinimapResources();
    EXPECT_TRUE(thv::MinimapAtlasCache().empty());
}

// ---- the radar

class RadarTest : public MinimapTest {
protected:
    void SetUp() override
    {
        MinimapTest::SetUp();
        town_ = Record("chip.mpml", "mnmp_town.bmp/mnmp_town_a.bmp", 1.0f);
        record_ = Track(town_);
        map_ = thv::CreateMinimap(record_);
        // The scene owns the character; this pointer and the player's use of it depend on the
        // scene keeping it.
        self_ = new charharness::TestCharacter(1);
        scene_.AddEntity(thv::ActorRef(self_));
        player_.SetCharacter(self_);
        // Discards whatever the set-up drew, so a test's first Draw returns its own sprites only.
        uitest::SpriteRecorder::Take();
    }
    void TearDown() override
    {
        // The scene is a member and would be destroyed only after TearDown, so its entities are
        // removed while the harness still stands.
        scene_.RemoveAllEntities();
        MinimapTest::TearDown();
    }
    // The HUD's call.
    std::vector<std::string> Draw()
    {
        // Centre (140, 110), 200 pixels each way, so a radius of 100, and alpha 192 at the centre.
        // A world unit is 4 pixels at this scale.
        map_->DrawRadar(140, 110, 200, 200, 0.5f, 192, player_, scene_);
        return uitest::SpriteRecorder::Take();
    }
    // The world position of a point of the town's plane (4 units, 16 pixels a cell here).
    static D3DXVECTOR3 At(float planeX, float planeZ) { return D3DXVECTOR3(planeX, 0.0f, -planeZ); }
    charharness::TestCharacter* Add(std::int32_t side, const D3DXVECTOR3& position)
    {
        auto* c = new charharness::TestCharacter(side);
        scene_.AddEntity(thv::ActorRef(c));
        c->Place(position, D3DXVECTOR3(0, 0, 1));
        return c;
    }
    // Colours are printed with alpha first, so the two hex digits after "col=" are the alpha of
    // the first corner. A line without a colour gives -1, which no real alpha can equal.
    static int Alpha(const std::string& line)
    {
        const std::size_t at = line.find("col=");
        return at == std::string::npos ? -1 : int(std::stoul(line.substr(at + 4, 2), nullptr, 16));
    }

    thv::CMapRecord town_;
    MaptrodRef record_;
    thv::MinimapRef map_;
    charharness::FakeScene scene_;
    thv::CPlayer player_;
    charharness::TestCharacter* self_ = nullptr;
};

TEST_F(RadarTest, CellsFadeTowardTheEdgeAndModeZeroDrawsNothing)
{
    record_->Fill(2);
    self_->Place(At(0.0f, 0.0f), D3DXVECTOR3(0, 0, 1));
    std::vector<std::string> cells = WithTexture(Draw(), "mnmp100");
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front(), "tex=mnmp100 dst=139.5,109.5,16,16 src=0,0,16,16 col=C0FFFFFF,C0FFFFFF,C0FFFFFF,C0FFFFFF "
                             "mode=1")
        << "the cell whose corner is the centre: alpha 192";

    // Three quarters into cell 0: cell 7's corner lies 100 pixels out, cell 6's 84.
    self_->Place(At(3.0f, 0.0f), D3DXVECTOR3(0, 0, 1));
    cells = WithTexture(Draw(), "mnmp100");
    int six = -1, seven = -1;
    for (const std::string& l : cells) {
        if (l.find("dst=223.5,109.5,") != std::string::npos)
            six = Alpha(l);
        if (l.find("dst=239.5,109.5,") != std::string::npos)
            seven = Alpha(l);
    }
    // Alpha falls with the square of the distance: 192 * (10000 - 84 * 84) / 10000 is 56.5, cut to
    // 56.
    EXPECT_EQ(six, 56);
    EXPECT_EQ(seven, -1) << "R2 = 10000: a corner 100 pixels out is not drawn";

    // Only visited cells (2) are drawn.
    record_->SetCell(0, 0, 1);
    record_->SetCell(1, 0, 3);
    for (const std::string& l : WithTexture(Draw(), "mnmp100")) {
        EXPECT_EQ(l.find("src=0,0,"), std::string::npos) << l;
        EXPECT_EQ(l.find("src=16,0,"), std::string::npos) << l;
    }

    player_.GetOptionSettings(0).SetMiniMapMode(0);
    EXPECT_TRUE(Draw().empty()) << "not even the player's icon";
}

TEST_F(RadarTest, MarkersFollowTheGroupRuleAndShowOnlyOnVisitedCells)
{
    self_->Place(At(10.0f, 10.0f), D3DXVECTOR3(0, 0, 1));
    // Everything is known first, then the 4 x 4 cells around the player, 16 units each way, become
    // visited. Markers outside that square have a cell but must stay hidden.
    record_->Fill(1);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            record_->SetCell(x, y, 2);
    Add(1, At(6.0f, 10.0f));               // partner
    Add(-2, At(14.0f, 10.0f));             // enemy
    Add(2, At(10.0f, 6.0f));               // townsperson
    Add(-1, At(10.0f, 14.0f));             // another group: none
    Add(-2, At(10.0f, 10.0f))->SetShownOnMinimap(false);
    Add(-2, At(20.0f, 10.0f));             // an enemy on a known cell only: none
    scene_.AddPlate(thv::MinimapPlateRef(new thv::CMinimapPlate("smith", At(2.0f, 2.0f))));
    // A name outside the icon table falls back to icon 0, the player's, which is why a second
    // player.tml is expected at this place.
    scene_.AddPlate(thv::MinimapPlateRef(new thv::CMinimapPlate("nowhere", At(14.0f, 14.0f))));
    scene_.AddPlate(thv::MinimapPlateRef(new thv::CMinimapPlate("way", At(30.0f, 30.0f))));
    const std::vector<std::string> lines = Draw();
    std::vector<std::string> markers;
    for (const std::string& l : lines)
        if (l.rfind("tex=mnmp100 ", 0) != 0 && l.rfind("tex=fov.tml ", 0) != 0)
            markers.push_back(l.substr(0, l.find(" src=")));
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers.back(), "tex=player.tml dst=132,102,16,16") << "the player's own icon comes last";
    EXPECT_EQ(Alpha(lines.back()), 255);
    // Taken out before sorting, since its position at the end has just been checked and sorting
    // would lose it.
    markers.pop_back();
    std::sort(markers.begin(), markers.end()); // the batch orders its sprites by texture
    // An icon of 16 pixels is centred on its point: the partner, 4 units west, is at 140 - 16 - 8
    // - 0.5 = 115.5. The player's own icon is placed without the half pixel.
    EXPECT_EQ(markers, (std::vector<std::string>{
                           "tex=enemy.tml dst=147.5,101.5,16,16", "tex=npc.tml dst=131.5,85.5,16,16",
                           "tex=partner.tml dst=115.5,101.5,16,16", "tex=player.tml dst=147.5,117.5,16,16",
                           "tex=smith.tml dst=99.5,69.5,16,16"}));

    // Deleting the plates of a name outside the table removes those that show icon 0.
    scene_.RemovePlates(thv::MinimapIconIndex("player"));
    EXPECT_EQ(scene_.GetPlates().size(), 2u);
    EXPECT_EQ(thv::MinimapIconIndex("weapon"), 16);
    // The lookup minds upper and lower case, so this is an unknown name and gives 0.
    EXPECT_EQ(thv::MinimapIconIndex("Weapon"), 0);
}

TEST_F(RadarTest, TheTurningRadarTurnsWithTheCamera)
{
    // A camera looking east: what lies east of the player is drawn above it.
    struct Turned : charharness::TestCharacter {
        Turned() : TestCharacter(1)
        {
            D3DXMATRIX m;
            D3DXMatrixRotationY(&m, 1.5707964f);
            camera = bren::CreateTransformNode("camera", m);
        }
        bren::CTransformNode* GetCameraNode() override { return camera.get(); }
        bren::TransformNodeRef camera;
    };
    // Takes the place of the fixture's character as the player's own. That one stays in the scene,
    // but only the cell sprites are looked at here.
    auto* self = new Turned();
    scene_.AddEntity(thv::ActorRef(self));
    player_.SetCharacter(self);
    self->Place(At(8.0f, 8.0f), D3DXVECTOR3(0, 0, 1));
    // It begins at 12 on the plane, 4 units or 16 pixels east of the player at 8. With the camera
    // facing east that distance points up, so its corner is drawn at 110 - 16 = 94.
    record_->SetCell(3, 2, 2); // the cell east of the player's
    player_.GetOptionSettings(0).SetMiniMapMode(2);
    const std::vector<std::string> cells = WithTexture(Draw(), "mnmp100");
    ASSERT_EQ(cells.size(), 1u);
    // The cell's square turned a quarter: its first corner 16 above the centre, its middle above
    // the centre (the player stands on the cell's west corner).
    EXPECT_EQ(cells[0].substr(0, cells[0].find(" src=")), "tex=mnmp100 dst=140,94,16,-16") << cells[0];
}

} // namespace
