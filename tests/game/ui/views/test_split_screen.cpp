// The split-screen arithmetic of the player views: rectangles, layer scales, the free quadrant,
// the ally gauge widths and the view count.
#include <gtest/gtest.h>

#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/ui/views/player_view.h"

namespace {

using namespace thv;

constexpr D3DVIEWPORT8 kWhole{0, 0, 800, 600, 0.0f, 1.0f};

TEST(SplitScreen, RectanglesForOneToFourViews)
{
    // A single view keeps the whole screen even for index 3, and with two views index 3 gets the
    // lower half like index 1. With three or four, the low bit of the index picks the column and
    // the next bit the row.
    const struct {
        std::int32_t count, index;
        DWORD x, y, w, h;
    } cases[] = {
        {1, 0, 0, 0, 800, 600},   {1, 3, 0, 0, 800, 600},   {2, 0, 0, 0, 800, 300},   {2, 1, 0, 300, 800, 300},
        {2, 3, 0, 300, 800, 300}, {3, 0, 0, 0, 400, 300},   {3, 1, 400, 0, 400, 300}, {3, 2, 0, 300, 400, 300},
        {4, 3, 400, 300, 400, 300},
    };
    for (const auto& c : cases) {
        // The table lists the count first, but the call takes the index first.
        const D3DVIEWPORT8 v = SplitViewport(kWhole, c.index, c.count);
        EXPECT_EQ(v.X, c.x) << c.count << " " << c.index;
        EXPECT_EQ(v.Y, c.y) << c.count << " " << c.index;
        EXPECT_EQ(v.Width, c.w) << c.count << " " << c.index;
        EXPECT_EQ(v.Height, c.h) << c.count << " " << c.index;
        EXPECT_EQ(v.MaxZ, 1.0f);
    }
    // Halving shifts: odd sizes lose their last pixel.
    const D3DVIEWPORT8 odd = SplitViewport(D3DVIEWPORT8{0, 0, 641, 481, 0.0f, 1.0f}, 3, 4);
    // 641 >> 1 is 320, both the left edge and the width, so this quarter ends at column 639 and
    // column 640 belongs to no view.
    EXPECT_EQ(odd.X, 320u);
    EXPECT_EQ(odd.Y, 240u);
    EXPECT_EQ(odd.Width, 320u);
}

TEST(SplitScreen, LayerScalesAndOffsets)
{
    const float fx = 800.0f / 640.0f, fy = 600.0f / 480.0f;
    // With two views the scale is 0.5 * 1.25 = 0.625, so a 640-wide layer takes 400 of 800 pixels
    // and an offset of 200, or 160 * fx, centres it. Quarters start at their viewport's corner.
    const struct {
        std::int32_t count, index;
        float scale, offsetX, offsetY;
    } cases[] = {
        {1, 0, 1.0f, 0.0f, 0.0f},          {2, 0, 0.5f, 160.0f * fx, 0.0f}, {2, 1, 0.5f, 160.0f * fx, 300.0f},
        {3, 1, 0.5f, 400.0f, 0.0f},        {4, 2, 0.5f, 0.0f, 300.0f},      {4, 3, 0.5f, 400.0f, 300.0f},
    };
    for (const auto& c : cases) {
        const bren::ScreenScale s = PlayerLayerScale(SplitViewport(kWhole, c.index, c.count), c.count, 800, 600);
        EXPECT_FLOAT_EQ(s.scaleX, c.scale * fx) << c.count << " " << c.index;
        EXPECT_FLOAT_EQ(s.scaleY, c.scale * fy) << c.count << " " << c.index;
        EXPECT_FLOAT_EQ(s.offsetX, c.offsetX) << c.count << " " << c.index;
        EXPECT_FLOAT_EQ(s.offsetY, c.offsetY) << c.count << " " << c.index;
    }
}

TEST(SplitScreen, TheFreeQuadrantIsTheLowestUnusedIndexAboveZero)
{
    // Bit i marks index i as taken: 0b1011 leaves 2, 0b0001 gives 1 although 2 and 3 are free too,
    // and 4 means none is left.
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0b0111u, 3}, {0b1011u, 2}, {0b1101u, 1}, {0b0001u, 1}, {0b1111u, 4},
    };
    for (const auto& [mask, quadrant] : cases)
        EXPECT_EQ(FindFreeQuadrant(mask), quadrant) << mask;
}

TEST(SplitScreen, MiniGaugeWidths)
{
    // Both widths follow current / maximum: 60 of 120 gives half of 50 and half of 64. A maximum
    // of zero or below gives an empty bar.
    const struct {
        std::int32_t current, maximum;
        float width, source;
    } cases[] = {{120, 120, 50.0f, 64.0f}, {60, 120, 25.0f, 32.0f}, {0, 120, 0.0f, 0.0f},
                 {5, 0, 0.0f, 0.0f},       {5, -3, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        const MiniGaugeBar bar = MiniGaugeFor(c.current, c.maximum);
        EXPECT_FLOAT_EQ(bar.width, c.width) << c.current << "/" << c.maximum;
        EXPECT_FLOAT_EQ(bar.sourceWidth, c.source) << c.current << "/" << c.maximum;
    }
}

TEST(SplitScreen, PlayerZeroKeepsTheWholeScreenUntilTwoCharactersAreOut)
{
    CPlayerList players;
    EXPECT_EQ(CountViews(0, nullptr), 1);
    EXPECT_EQ(CountViews(0, &players), 1);
    players.Append(bren::ref_object<CPlayer>(new CPlayer()));
    players.Append(bren::ref_object<CPlayer>(new CPlayer()));
    // Index 0 goes by characters in a scene, while index 1 already counts the listed players.
    EXPECT_EQ(CountViews(0, &players), 1) << "nobody is in a scene";
    EXPECT_EQ(CountViews(1, &players), 2);
    players.Append(bren::ref_object<CPlayer>(new CPlayer()));
    EXPECT_EQ(CountViews(2, &players), 3);
}

// A further seat of a listed user is a player of the split screen as well.
TEST(SplitScreen, AFurtherSeatTakesAShareOfTheScreen)
{
    CPlayerList players;
    bren::ref_object<CPlayer> user(new CPlayer());
    players.Append(user);
    EXPECT_EQ(CountViews(1, &players), 1);
    // The list still holds one user, but its seat counts too: one user and one seat give 2, a
    // second seat 3.
    players.AppendSeat(bren::ref_object<thv::CPlayerBase>(user->AddSeat(user, 1)));
    EXPECT_EQ(CountViews(1, &players), 2);
    EXPECT_EQ(CountViews(0, &players), 1) << "nobody is in a scene";
    players.AppendSeat(bren::ref_object<thv::CPlayerBase>(user->AddSeat(user, 2)));
    EXPECT_EQ(CountViews(2, &players), 3);
}

} // namespace
