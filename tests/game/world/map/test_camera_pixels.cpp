// The game camera in the sample town on the OpenGL device: the skyline of the yard's west wall
// seen through the camera level and banked, and the player character entering at the south
// begin point, followed for three seconds with the wall behind shortening the camera, drawn
// with its shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/io/mount_list.h"
#include "game/resource/media.h"
#include "game/player/player.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/camera.h"
#include "game/world/map/camera_actions.h"
#include "game/world/visual/shadow.h"
#include "game/world/visual/visual.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/viml.h"
#include "tests/game/world/map/town_hero.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

DWORD Rgb(DWORD c) { return c & 0xFFFFFFu; }

// The first row from the top whose pixel is not the sky, -1 when the column is all sky.
int SkylineRow(const std::vector<DWORD>& frame, int x, DWORD sky)
{
    for (int y = 0; y < 480; ++y)
        if (Rgb(frame[std::size_t(y) * 640 + std::size_t(x)]) != Rgb(sky))
            return y;
    return -1;
}

// From the middle of the yard, level, looking at the west wall; the wall's top edge against the
// sky must lie where the camera projects it, banked or not.
void CheckSkyline(float bank)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    fx.Step(2);
    thv::CGameCamera camera(nullptr, thv::BlurListRef(), true);
    camera.Attach(scene);
    EXPECT_EQ(camera.GetFov(), 55.0f) << "the map's view angle";
    camera.SetAuto(false);
    thv::SetEyePosition(camera, D3DXVECTOR3(0, 1.5f, 0));
    thv::SetTargetPosition(camera, D3DXVECTOR3(-20, 1.5f, 0));
    camera.SetBank(bank);
    camera.Update();
    const std::vector<DWORD> frame = fx.Draw(camera.GetCamera());
    ASSERT_EQ(frame.size(), 640u * 480u);

    // The edge's ends on screen: the inner edge of the coping (the nearer one, so the higher on
    // screen from below) at two places along the wall.
    float a[2], b[2];
    camera.GetCamera().WorldToScreen(a, D3DXVECTOR3(-12.0f, 3.0f, -5.0f), 640, 480);
    camera.GetCamera().WorldToScreen(b, D3DXVECTOR3(-12.0f, 3.0f, 5.0f), 640, 480);
    const float slope = (b[1] - a[1]) / (b[0] - a[0]);
    EXPECT_NEAR(std::atan(slope), bank, 0.01f) << "the edge turns with the bank";
    const DWORD sky = scene.GetMap()->GetBgColor();
    int checked = 0;
    for (int x = 80; x < 560; x += 40) {
        const float expected = a[1] + slope * (float(x) - a[0]);
        const int row = SkylineRow(frame, x, sky);
        EXPECT_NEAR(float(row), expected, 2.0f) << "column " << x;
        ++checked;
    }
    EXPECT_EQ(checked, 12);
    // Level, the edge is a row; the wall top stands 1.5 above the eye 12 away, and the vertical
    // angle is the field of view over the aspect.
    if (bank == 0.0f) {
        const float half = std::tan(55.0f * 0.017453292f / (640.0f / 480.0f) / 2.0f);
        EXPECT_NEAR(a[1], 240.0f - 240.0f * (1.5f / 12.0f) / half, 1.0f);
        EXPECT_NEAR(a[1], b[1], 0.01f);
    }
}

TEST(CameraPixelTest, TheLevelCameraSeesTheWallTopAsARow) { CheckSkyline(0.0f); }

TEST(CameraPixelTest, TheBankedCameraSeesTheWallTopTilted) { CheckSkyline(0.3f); }

TEST(CameraPixelTest, ThePlayerEntersTheTownAndTheCameraFollowsBehindIt)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    maptest::TownHero town;
    ASSERT_TRUE(town.Place(fx, scene, 0));
    thv::CPlayerChar* hero = &*town.hero;
    const D3DXVECTOR3 feet = scene.GetMap()->GetBeginPoint(0)->GetPosition();
    fx.Step(90);
    thv::CGameCamera& camera = hero->GetCamera();
    EXPECT_EQ(camera.GetFov(), 55.0f);
    const D3DXVECTOR3 eye = thv::GetNodeWorldPosition(*camera.GetEyeNode());
    const D3DXVECTOR3 target = thv::GetNodeWorldPosition(*camera.GetTargetNode());
    // Behind the player (who faces north), in front of the south wall's inner face (z -12).
    EXPECT_LT(eye.z, feet.z - 1.0f);
    // Pushed against the south wall the sweep slides it up over the coping (3 high).
    EXPECT_TRUE(eye.z >= -12.0f + 0.5f - 1e-3f || eye.y >= 3.0f + 0.5f - 1e-3f) << eye.y << " " << eye.z;
    EXPECT_NEAR(eye.x, feet.x, 1e-3f);
    EXPECT_NEAR(target.y, feet.y + 1.5f, 1e-2f);
    EXPECT_LT(camera.GetCurrentDistance(), camera.GetOptions().distance - 0.3f) << "the wall shortens the camera";

    // The frame without the shadow, then with it laid under the player. The scene's own pass
    // took it at the player's ground update: out of it for the bare frame.
    thv::ShadowNodeRef shadow = hero->GetVisual()->GetShadowNode();
    EXPECT_TRUE(scene.GetShadowPass().Release(shadow.get())) << "the scene's pass held the player's shadow";
    const std::vector<DWORD> bare = fx.Draw(camera.GetCamera());
    bren::ref_object<thv::CShadowPass> pass(new thv::CShadowPass(scene.GetRoot()));
    pass->Add(bren::RenderQueueItemRef(shadow));
    shadow->SetPlacement(feet, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1));
    const std::vector<DWORD> shaded =
        fx.Draw(camera.GetCamera(), [&](bren::CCamera& c) { EXPECT_EQ(pass->Draw(&c, nullptr), D3D_OK); });
    ASSERT_EQ(shaded.size(), 640u * 480u);

    // The player stands in the middle of the picture, below the centre.
    float body[2];
    camera.GetCamera().WorldToScreen(body, feet + D3DXVECTOR3(0, 0.8f, 0), 640, 480);
    EXPECT_NEAR(body[0], 320.0f, 2.0f);
    EXPECT_GT(body[1], 240.0f);
    // Left and right of its feet the flagstones are darker with the shadow.
    const D3DXVECTOR3 around[] = {{-0.45f, 0, 0}, {-0.4f, 0, 0}, {0.4f, 0, 0}, {0.45f, 0, 0}};
    for (const D3DXVECTOR3& offset : around) {
        float at[2];
        camera.GetCamera().WorldToScreen(at, feet + offset, 640, 480);
        const std::size_t i = std::size_t(int(at[1])) * 640 + std::size_t(int(at[0]));
        for (int c = 0; c < 3; ++c) {
            const int before = int((bare[i] >> (8 * c)) & 0xFF), after = int((shaded[i] >> (8 * c)) & 0xFF);
            EXPECT_LT(after, before * 8 / 10) << offset.x << "," << offset.z << " channel " << c;
        }
    }
    // Far from the player nothing changed.
    EXPECT_EQ(bare[10 * 640 + 10], shaded[10 * 640 + 10]);

    // A script's zoom, and back to the map's angle with -1.
    thv::SetFovTo(camera, 30.0f, 5);
    fx.Step(5);
    EXPECT_EQ(camera.GetFov(), 30.0f);
    thv::SetFovTo(camera, -1.0f, 5);
    fx.Step(5);
    EXPECT_EQ(camera.GetFov(), 55.0f);
    scene.RemoveEntity(thv::ActorRef(town.hero));
    EXPECT_EQ(fx.Log().find("Failed Load:"), std::string::npos) << fx.Log();
}

} // namespace
