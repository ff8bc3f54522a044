// The radar and the full map drawn on the OpenGL device from the sample: the meadow's chip
// tiles and the town's image. <test name>.png is written when THV_TEST_PNG_DIR is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/data/map_table.h"
#include "game/player/player.h"
#include "game/world/map/minimap.h"
#include "game/world/map/minimap_atlas.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using Frame = std::vector<std::uint32_t>;

// Draws what the function queues on a dark screen (or one of the given colour) and reads the
// frame back.
Frame DrawFrame(const std::function<void()>& queue, D3DCOLOR background = 0xFF202830u)
{
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    bren::CD3D8::GetInstance().Clear(background, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    device->BeginScene();
    queue();
    bren::FlushSprites();
    device->EndScene();
    Frame frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);
    return frame;
}

int Red(std::uint32_t p) { return int(p >> 16 & 0xFF); }
int Green(std::uint32_t p) { return int(p >> 8 & 0xFF); }
int Blue(std::uint32_t p) { return int(p & 0xFF); }
int Brightness(std::uint32_t p) { return Red(p) + Green(p) + Blue(p); }

// Pixels in the rectangle that pass the test.
int Count(const Frame& f, int x, int y, int w, int h, const std::function<bool(std::uint32_t)>& test)
{
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            n += test(f[std::size_t(j) * 640 + std::size_t(i)]) ? 1 : 0;
    return n;
}

class MinimapPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx_.Started()) << fx_.Log();
        bren::InitSpriteSystem();
        thv::ReleaseMinimapResources();
    }
    void TearDown() override
    {
        fx_.Scene().RemoveAllEntities();
        thv::ReleaseMinimapResources();
        bren::ClearQueuedSprites();
    }

    thvtest::MapFixture fx_;
    thv::CPlayer player_;
};

TEST_F(MinimapPixels, TheRadarShowsTheCellsThePlayerWalked)
{
    thv::CScene& scene = fx_.Enter("02_field.mpml");
    const thv::CMapRecord* record = scene.GetMap()->GetRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->GetMinimapSource(), "field");
    thv::MaptrodRef explored(new thv::CMaptrod(record, nullptr));
    ASSERT_EQ(explored->GetWidth(), 3);
    ASSERT_EQ(explored->GetHeight(), 4);
    thv::MinimapRef map = thv::CreateMinimap(explored);

    auto* self = new charharness::TestCharacter(1);
    scene.AddEntity(thv::ActorRef(self));
    player_.SetCharacter(self);
    auto* slime = new charharness::TestCharacter(-2);
    scene.AddEntity(thv::ActorRef(slime));
    slime->Place(D3DXVECTOR3(4.0f, 0.0f, -2.0f), D3DXVECTOR3(0, 0, 1)); // in cell (1, 1)
    // The player walks down the path's middle column and stops in its third row.
    for (int step = 0; step <= 8; ++step) {
        self->Place(D3DXVECTOR3(4.0f, 0.0f, -float(step)), D3DXVECTOR3(0, 0, -1));
        fx_.Step(1);
        map->Explore(self->GetPosition());
    }
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(explored->GetCell(1, row), row < 3 ? 2 : 0) << row;
    EXPECT_EQ(explored->GetCell(0, 0) + explored->GetCell(2, 1), 0) << "the explored square stays in the column";

    const Frame frame = DrawFrame([&] { map->DrawRadar(140, 110, 200, 200, 0.5f, 192, player_, scene); });
    // The player stands at the middle of cell (1, 2): cells are 16 pixels, so its column spans
    // x 132 to 148 and the rows above it reach up to y 70. The camera's cone (pale yellow, at
    // most a little over half opaque) lies over the cells ahead and stays below this brightness.
    const auto lit = [](std::uint32_t p) { return Brightness(p) > 480; };
    EXPECT_GT(Count(frame, 133, 72, 14, 14, lit), 60) << "the first row of the path, visited";
    EXPECT_GT(Count(frame, 133, 88, 14, 14, lit), 60) << "the second row";
    EXPECT_EQ(Count(frame, 133, 120, 14, 14, lit), 0) << "the fourth row, not visited";
    EXPECT_EQ(Count(frame, 150, 72, 14, 14, lit), 0) << "(2, 0) has a tile but was never visited";
    // Farther cells fade: the first row's path is dimmer than the player's own row.
    const auto brightest = [&](int x, int y) {
        int best = 0;
        for (int j = y; j < y + 14; ++j)
            for (int i = x; i < x + 14; ++i)
                best = std::max(best, Brightness(frame[std::size_t(j) * 640 + std::size_t(i)]));
        return best;
    };
    EXPECT_LT(brightest(133, 72), brightest(133, 88));
    // The player's gold arrow at the centre; the slime's red disc on visited cell (0, 0).
    const auto gold = [](std::uint32_t p) { return Red(p) > 200 && Green(p) > 150 && Blue(p) < 120; };
    EXPECT_GT(Count(frame, 134, 104, 12, 12, gold), 10) << "the player's icon";
    const auto red = [](std::uint32_t p) { return Red(p) > 150 && Green(p) < 90 && Blue(p) < 90; };
    EXPECT_GT(Count(frame, 134, 80, 12, 12, red), 10) << "the slime on a visited cell";
    EXPECT_EQ(fx_.Log().find("Failed Load"), std::string::npos) << fx_.Log();
}

TEST_F(MinimapPixels, EnteringAMapMakesItsMinimapOverOneRecord)
{
    thv::CScene& scene = fx_.Enter("02_field.mpml");
    player_.EnterMap(*scene.GetMap());
    thv::MinimapRef first = player_.GetMinimap();
    auto* chips = dynamic_cast<thv::CChipMinimap*>(first.get());
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(chips->GetRecord()->GetCells().size(), 12u);
    player_.EnterMap(*scene.GetMap());
    EXPECT_NE(player_.GetMinimap().get(), first.get()) << "a new minimap each entry";
    EXPECT_EQ(static_cast<thv::CChipMinimap&>(*player_.GetMinimap()).GetRecord().get(), chips->GetRecord().get());
    EXPECT_EQ(static_cast<thv::CChipMinimap&>(*player_.GetMinimap()).GetAtlas().get(), chips->GetAtlas().get());
    thv::CScene& town = fx_.Enter("01_town.mpml");
    player_.EnterMap(*town.GetMap());
    EXPECT_NE(dynamic_cast<thv::CBitmapMinimap*>(player_.GetMinimap().get()), nullptr);
    EXPECT_EQ(player_.GetExploredMaps().at(1).size(), 2u) << "floors 0 and 1 of area 1";
}

TEST_F(MinimapPixels, TheTownsFullMapShowsItsKnownCellsAndThePlayer)
{
    thv::CScene& scene = fx_.Enter("01_town.mpml");
    const thv::CMapRecord* record = scene.GetMap()->GetRecord();
    ASSERT_NE(record, nullptr);
    thv::MaptrodRef explored(new thv::CMaptrod(record, nullptr));
    ASSERT_EQ(explored->GetWidth(), 8);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            explored->SetCell(x, y, x < 4 && y < 4 ? 2 : x < 6 && y < 6 ? 1 : 0);
    auto* self = new charharness::TestCharacter(1);
    scene.AddEntity(thv::ActorRef(self));
    player_.SetCharacter(self);
    self->Place(D3DXVECTOR3(6.0f, 0.0f, -6.0f), D3DXVECTOR3(1, 0, 0));

    // 8 pixels a cell at the sample's scale.
    thv::MinimapRef map = thv::CreateMinimap(explored);
    const Frame frame = DrawFrame([&] { map->DrawMap(200.0f, 100.0f, player_); });
    const auto lit = [](std::uint32_t p) { return Brightness(p) > 200; };
    EXPECT_GT(Count(frame, 201, 101, 30, 30, lit), 800) << "the visited yard";
    EXPECT_GT(Count(frame, 233, 101, 14, 6, lit), 0) << "known cells";
    EXPECT_EQ(Count(frame, 249, 149, 6, 6, lit), 0) << "an unexplored cell";
    // Visited cells carry the blue highlight; known ones do not.
    const auto bluish = [](std::uint32_t p) { return Blue(p) >= 250; };
    EXPECT_GT(Count(frame, 201, 101, 30, 30, bluish), 300);
    EXPECT_EQ(Count(frame, 233, 101, 14, 6, bluish), 0);
    const auto gold = [](std::uint32_t p) { return Red(p) > 200 && Green(p) > 150 && Blue(p) < 120; };
    EXPECT_GT(Count(frame, 206, 106, 12, 12, gold), 10) << "the player, 6 units east and south: 12 pixels";
    EXPECT_EQ(fx_.Log().find("Failed Load"), std::string::npos) << fx_.Log();
}

// The town's radar: the image's cells the player walked, around the player, standing out from
// the town's pale flagstones under it.
TEST_F(MinimapPixels, TheTownsRadarShowsItsImageAroundThePlayer)
{
    thv::CScene& scene = fx_.Enter("01_town.mpml");
    const thv::CMapRecord* record = scene.GetMap()->GetRecord();
    ASSERT_NE(record, nullptr);
    thv::MaptrodRef explored(new thv::CMaptrod(record, nullptr));
    auto* self = new charharness::TestCharacter(1);
    scene.AddEntity(thv::ActorRef(self));
    player_.SetCharacter(self);
    self->Place(D3DXVECTOR3(6.0f, 0.0f, -6.0f), D3DXVECTOR3(0, 0, 1));
    thv::MinimapRef map = thv::CreateMinimap(explored);
    // Over the town's flagstones.
    constexpr D3DCOLOR kFlagstones = 0xFFC8C4BCu;
    const auto radar = [&] {
        return DrawFrame([&] { map->DrawRadar(140, 110, 200, 200, 0.5f, 192, player_, scene); }, kFlagstones);
    };
    const Frame unwalked = radar();
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            explored->SetCell(x, y, x < 4 && y < 4 ? 2 : 0);
    const Frame walked = radar();

    // 16 pixels a cell; the player stands in the middle of cell (1, 1), so cell (0, 0), the
    // yard's stone, lies at x 116 to 132, y 86 to 102, and cell (5, 2), never walked, at x 180
    // to 196, y 118 to 134. The cone and the icons are drawn either way.
    const auto changed = [&](int x, int y) {
        int n = 0;
        for (int j = y; j < y + 14; ++j)
            for (int i = x; i < x + 14; ++i) {
                const std::uint32_t a = unwalked[std::size_t(j) * 640 + std::size_t(i)];
                const std::uint32_t b = walked[std::size_t(j) * 640 + std::size_t(i)];
                n += std::abs(Brightness(a) - Brightness(b)) > 120;
            }
        return n;
    };
    EXPECT_GT(changed(117, 87), 150) << "the walked yard stands out from the flagstones";
    EXPECT_EQ(changed(181, 119), 0) << "a cell never walked";
    EXPECT_EQ(fx_.Log().find("Failed Load"), std::string::npos) << fx_.Log();
}

} // namespace
