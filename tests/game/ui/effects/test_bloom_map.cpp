// The sample town drawn through a view and the frame end, with Bloom on and off: the lamp post's
// lantern glows onto what surrounds it only while Bloom is on.
#include <algorithm>

#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/views/scene_view.h"
#include "tests/game/ui/effects/map_view_support.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace thv;

using fxtest::FixtureView;
using fxtest::HolderGuard;

int Luma(DWORD p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

// The town from begin point 0 through a view and ComposeFrame, with the effects as start-up left them.
std::vector<DWORD> DrawTown(thvtest::MapFixture& fx, bool bloom)
{
    CGameState::GetInstance().bloom = bloom;
    SetUpScreenEffects();
    SetUpScreenEffectHolders();
    EXPECT_EQ(GetScreenEffects().HasTarget(), bloom);
    D3DXVECTOR3 eye, at;
    fx.BeginPointView(&eye, &at);
    FixtureView view(fx, eye, at);
    view.Draw(fx.Scene());
    EXPECT_EQ(ComposeFrame(true), D3D_OK);
    return thvtest::ReadBackBuffer(bren::CD3D8::GetInstance().GetDevice());
}

TEST(BloomMapTest, TheLanternGlowsOnlyWithBloomOn)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    HolderGuard guard;
    fx.Enter("01_town.mpml");
    fx.Step(5);
    const std::vector<DWORD> off = DrawTown(fx, false);
    const std::vector<DWORD> on = DrawTown(fx, true);
    thvtest::DumpFrameIfAsked(on);
    ASSERT_EQ(off.size(), 640u * 480u);

    // The lantern: the near-white pixels of the plain frame.
    std::vector<bool> lantern(off.size());
    int count = 0, left = 640, right = 0, top = 480, bottom = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const DWORD p = off[std::size_t(y) * 640 + std::size_t(x)];
            if (((p >> 16) & 0xFF) > 0xF0 && ((p >> 8) & 0xFF) > 0xE8 && (p & 0xFF) > 0xC8) {
                lantern[std::size_t(y) * 640 + std::size_t(x)] = true;
                ++count;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    ASSERT_GT(count, 50) << "the lantern is in view";
    // How much brighter Bloom makes a band just outside the lantern and the picture far from it.
    auto gain = [&](int x0, int y0, int x1, int y1) {
        long sum = 0, n = 0;
        for (int y = std::max(0, y0); y <= std::min(479, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(639, x1); ++x) {
                const std::size_t i = std::size_t(y) * 640 + std::size_t(x);
                if (lantern[i])
                    continue;
                sum += Luma(on[i]) - Luma(off[i]);
                ++n;
            }
        return n ? double(sum) / double(n) : 0.0;
    };
    const double halo = gain(right + 2, top, right + 6, bottom);
    const double far = gain(20, 400, 120, 470);
    EXPECT_GT(halo, far + 30.0) << "halo " << halo << ", far " << far;
    EXPECT_EQ(fx.Log().find("dxerr:"), std::string::npos) << fx.Log();

    // Drawn again with Bloom off, the frame is the plain one.
    const std::vector<DWORD> again = DrawTown(fx, false);
    EXPECT_EQ(again, off);
}

} // namespace
