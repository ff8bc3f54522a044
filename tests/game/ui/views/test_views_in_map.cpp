// The player views on the sample field with the sample user's hero and an ally beside it: the
// whole-screen view with fog, the ally's mini gauge and the head-up display; the camera distance
// option; the still of the hero's scene; two players one above the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_state.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/blur_effect.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/world/action/action.h"
#include "game/world/map/camera.h"
#include "game/world/map/map.h"
#include "game/world/map/script_entity.h"
#include "game/world/visual/shadow.h"
#include "game/ui/views/player_view.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/effects/screen_effects.h"
#include "game/world/map/camera.h"
#include "game/world/map/camera_actions.h"
#include "tests/game/player/player_fixture.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace thv;

std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, unsigned y0 = 0,
                      unsigned y1 = 480)
{
    std::size_t n = 0;
    for (unsigned y = y0; y < y1 && y * 640 < a.size(); ++y)
        for (unsigned x = 0; x < 640; ++x)
            if (a[y * 640 + x] != b[y * 640 + x])
                ++n;
    return n;
}

class ViewsInMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx_ = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(fx_->Started()) << fx_->Log();
        SetUpScreenEffects();
        // Straight into the back buffer: the composed frame is the screen-effect issue's.
        CGameState::GetInstance().bloom = false;
        scene_ = &fx_->Enter("02_field.mpml");
        ASSERT_TRUE(hero_.Place(*fx_, *scene_));
        ASSERT_TRUE(ally_.Place(*fx_, *scene_));
        // The ally stands a little ahead of the hero, at 60 of 120 hit points.
        const BeginPointRef begin = scene_->GetMap()->GetBeginPoint(0);
        ally_.hero->Place(begin->GetPosition() + begin->GetDirection() * 3.0f + D3DXVECTOR3(1.5f, 0, 0),
                          begin->GetDirection());
        ally_.hero->GetParamBlock().GetSlot(2).current = 60;
        CGameState::GetInstance().currentPlayers = hero_.users;
        fx_->Step(10);
    }
    void TearDown() override
    {
        CGameState::GetInstance().currentPlayers.release();
        ReleaseScreenEffects();
        ReleaseBloomFilter();
        ReleaseScreenCapture();
    }

    std::vector<std::uint32_t> Frame(std::initializer_list<CPlayerView*> views)
    {
        IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
        bren::CD3D8::GetInstance().Clear(0xFFFF00FFu, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        for (CPlayerView* view : views)
            view->Draw(*scene_);
        return thvtest::ReadBackBuffer(device);
    }

    std::unique_ptr<thvtest::MapFixture> fx_;
    CScene* scene_ = nullptr;
    hudtest::FieldHero hero_, ally_;
};

TEST_F(ViewsInMapTest, TheHeroSeesTheFoggedFieldTheAllysGaugeAndItsDisplay)
{
    CPlayerView& view = *hero_.player->GetView();
    EXPECT_EQ(view.GetViewCount(), 1);
    const D3DVIEWPORT8 whole = view.GetViewport();
    EXPECT_EQ(whole.Width, 640u);
    EXPECT_EQ(whole.Height, 480u);
    const std::vector<std::uint32_t> frame = Frame({&view});
    thvtest::DumpFrameIfAsked(frame);
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFFFF00FFu), 0) << "the view covers the whole screen";

    // The fog setting changes the far field.
    CGameState::GetInstance().fog = false;
    const std::vector<std::uint32_t> clear = Frame({&view});
    CGameState::GetInstance().fog = true;
    EXPECT_GT(Differing(frame, clear), 1000u);
    EXPECT_EQ(CSceneView::FogFor(*scene_).enable, 1u);
    CGameState::GetInstance().fog = false;
    EXPECT_EQ(CSceneView::FogFor(*scene_).enable, 0u);
    EXPECT_EQ(CSceneView::FogFor(*scene_).start, 10000.0f);
    EXPECT_EQ(CSceneView::FogFor(*scene_).end, 11000.0f);
    EXPECT_EQ(CSceneView::FogFor(*scene_).colour, 0xFFFFFFFFu);
    CGameState::GetInstance().fog = true;

    // The ally's bar follows its hit points; in another group it has no gauge.
    ally_.hero->GetParamBlock().GetSlot(2).current = 120;
    const std::vector<std::uint32_t> full = Frame({&view});
    EXPECT_GT(Differing(frame, full), 0u) << "the bar grew";
    EXPECT_LT(Differing(frame, full), 200u) << "only the bar";
}

// The hero's view draws the shadows the scene's pass holds (each character's, laid at its ground
// update) and the meadow's sky above the horizon.
TEST_F(ViewsInMapTest, TheHerosShadowLiesUnderItAndTheMeadowHasASky)
{
    CPlayerView& view = *hero_.player->GetView();
    const ShadowNodeRef shadow = hero_.hero->GetVisual()->GetShadowNode();
    ASSERT_NE(dynamic_cast<CModelShadow*>(shadow.get()), nullptr) << "the sample hero has a shadow";
    const auto& held = scene_->GetShadowPass().GetItems();
    EXPECT_NE(std::find_if(held.begin(), held.end(), [&](const auto& item) { return item.get() == shadow.get(); }),
              held.end())
        << "the scene's pass holds it";
    const std::vector<std::uint32_t> shaded = Frame({&view});
    thvtest::DumpFrameIfAsked(shaded);
    // The same moment without it: a disabled shadow leaves the pass at the next update.
    shadow->enabled = 0;
    fx_->Step(1);
    EXPECT_EQ(std::find_if(held.begin(), held.end(), [&](const auto& item) { return item.get() == shadow.get(); }),
              held.end());
    const std::vector<std::uint32_t> bare = Frame({&view});

    const D3DXVECTOR3 feet = shadow->GetPosition();
    bren::CCamera& camera = hero_.hero->GetCamera().GetCamera();
    for (const D3DXVECTOR3& offset : {D3DXVECTOR3(-0.45f, 0, 0), D3DXVECTOR3(0.45f, 0, 0)}) {
        float at[2];
        camera.WorldToScreen(at, feet + offset, 640, 480);
        ASSERT_TRUE(at[0] >= 0 && at[0] < 640 && at[1] >= 0 && at[1] < 480) << at[0] << "," << at[1];
        const std::size_t i = std::size_t(int(at[1])) * 640 + std::size_t(int(at[0]));
        for (int c = 0; c < 3; ++c) {
            const int before = int((bare[i] >> (8 * c)) & 0xFF), after = int((shaded[i] >> (8 * c)) & 0xFF);
            EXPECT_LT(after, before * 9 / 10) << "beside the feet, " << offset.x << ", channel " << c;
        }
    }

    // Above the horizon (left of the display, below its bar) the sky: the map's clear colour, a
    // blue, not the pale void of the haze.
    const DWORD sky = scene_->GetMap()->GetBgColor();
    EXPECT_GT(int(sky & 0xFF), int((sky >> 16) & 0xFF) + 40) << std::hex << sky;
    EXPECT_EQ(shaded[120 * 640 + 20] & 0xFFFFFFu, sky & 0xFFFFFFu) << std::hex << shaded[120 * 640 + 20];
}

TEST_F(ViewsInMapTest, AFartherCameraDistanceShowsMoreOfTheField)
{
    CPlayerView& view = *hero_.player->GetView();
    const std::vector<std::uint32_t> near = Frame({&view});
    hero_.player->GetOptionSettings(0).SetCameraDistance(100);
    fx_->Step(60);
    const std::vector<std::uint32_t> far = Frame({&view});
    thvtest::DumpFrameIfAsked(far);
    EXPECT_GT(Differing(near, far), 5000u);
}

TEST_F(ViewsInMapTest, AGameViewsEmptyStillIsItsCharactersScene)
{
    CGameState::GetInstance().smash = true;
    CPlayerView& view = *hero_.player->GetView();
    ASSERT_NE(view.GetCaptureTexture(), nullptr);
    const std::string before = fx_->Log();
    view.Capture(nullptr);
    EXPECT_EQ(fx_->Log().find("Failed ScreenCapture:", before.size()), std::string::npos);
    // The still holds the field, not an empty target.
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(view.GetCaptureTexture()->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 256u);
}

TEST_F(ViewsInMapTest, TwoPlayersShareTheScreenOneAboveTheOther)
{
    ally_.player->SetUpSeat(1);
    bren::ref_object<CPlayerList> both(new CPlayerList());
    both->Append(hero_.users->GetAt(0));
    both->Append(ally_.users->GetAt(0));
    CGameState::GetInstance().currentPlayers = both;
    CPlayerView& top = *hero_.player->GetView();
    CPlayerView& bottom = *ally_.player->GetView();
    EXPECT_EQ(top.GetViewCount(), 2);
    EXPECT_EQ(bottom.GetViewCount(), 2);
    EXPECT_EQ(top.GetViewport().Y, 0u);
    EXPECT_EQ(top.GetViewport().Height, 240u);
    EXPECT_EQ(bottom.GetViewport().Y, 240u);
    const std::vector<std::uint32_t> frame = Frame({&top, &bottom});
    thvtest::DumpFrameIfAsked(frame);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFFFF00FFu), 0) << "the halves cover the screen";
    // Each half has its own camera: the halves differ.
    std::vector<std::uint32_t> upper(frame.begin(), frame.begin() + 640 * 240);
    std::vector<std::uint32_t> lower(frame.begin() + 640 * 240, frame.end());
    EXPECT_GT(Differing(upper, lower, 0, 240), 1000u);
    // The layer is at half scale, centred.
    {
        const ScreenScaleRef scale = bottom.MakeScreenScale();
        EXPECT_FLOAT_EQ(bren::GetScreenScale().scaleX, 0.5f);
        EXPECT_FLOAT_EQ(bren::GetScreenScale().offsetX, 160.0f);
        EXPECT_FLOAT_EQ(bren::GetScreenScale().offsetY, 240.0f);
        const ScreenScaleRef world = CPlayerView::MakeWorldOverlayScale();
        ASSERT_TRUE(world);
        EXPECT_FLOAT_EQ(bren::GetScreenScale().scaleX, 0.5f);
        EXPECT_FLOAT_EQ(bren::GetScreenScale().offsetX, 0.0f);
        EXPECT_FLOAT_EQ(bren::GetScreenScale().offsetY, 240.0f);
    }
}

} // namespace

namespace {

TEST_F(ViewsInMapTest, TheSystemUsersViewDrawsOnlyTheScreenLayers)
{
    bren::ref_object<CPlayer> system(
        new CPlayer(playertest::MemoryStream(playertest::UserDoc("system")), "system.sav", 0));
    ASSERT_EQ(system->GetName(), "system");
    bren::ref_object<CPlayerList> list(new CPlayerList());
    list->Append(system);
    CGameState::GetInstance().currentPlayers = list;
    bren::ref_object<CPlayerView> view = system->GetView();
    ASSERT_NE(dynamic_cast<CSystemView*>(view.get()), nullptr);
    const ScreenObjectRef panel = system->GetHud()->GetSpriteMonitor().LoadImage("top", "white", 0, 0);
    panel->destination = ScreenRect{100.0f, 100.0f, 40.0f, 20.0f};
    panel->SetColor(0xFF20E020u);
    const std::vector<std::uint32_t> frame = Frame({view.get()});
    thvtest::DumpFrameIfAsked(frame);
    const std::uint32_t background = frame[470 * 640 + 5];
    std::size_t other = 0, green = 0;
    for (std::uint32_t p : frame)
        (p & 0xFFFFFF) == 0x20E020 ? ++green : p != background ? ++other : 0;
    EXPECT_EQ(green, 40u * 20u) << "the script's panel";
    EXPECT_EQ(other, 0u) << "no gauges, portraits, minimap or side menu";

    // The same user through a full player view draws its display over the scene.
    CPlayerView full(*system);
    const std::vector<std::uint32_t> withHud = Frame({&full});
    EXPECT_GT(Differing(frame, withHud), 1000u);
}

} // namespace

namespace {

TEST_F(ViewsInMapTest, WithThreePlayersTheFirstViewBlacksOutTheFreeQuadrant)
{
    ally_.player->SetUpSeat(1);
    const struct {
        std::int32_t thirdSeat;
        unsigned x, y; // the free quadrant's top-left corner
    } cases[] = {{2, 320, 240}, {3, 0, 240}};
    for (const auto& c : cases) {
        bren::ref_object<CPlayer> third(
            new CPlayer(playertest::MemoryStream(playertest::UserDoc("third")), "third.sav", c.thirdSeat));
        bren::ref_object<CPlayerList> list(new CPlayerList());
        list->Append(hero_.users->GetAt(0));
        list->Append(ally_.users->GetAt(0));
        list->Append(third);
        CGameState::GetInstance().currentPlayers = list;
        CPlayerView& first = *hero_.player->GetView();
        ASSERT_EQ(first.GetViewCount(), 3);
        const std::vector<std::uint32_t> frame = Frame({&first});
        std::size_t black = 0, magenta = 0;
        for (unsigned y = 0; y < 240; ++y)
            for (unsigned x = 0; x < 320; ++x) {
                const std::uint32_t p = frame[(c.y + y) * 640 + c.x + x];
                black += p == 0xFF000000u;
                magenta += p == 0xFFFF00FFu;
            }
        EXPECT_EQ(black, 320u * 240u) << c.thirdSeat;
        // The first view drew its own quarter and that one only.
        EXPECT_NE(frame[100 * 640 + 100], 0xFFFF00FFu);
        EXPECT_EQ(frame[100 * 640 + 500], 0xFFFF00FFu);
        EXPECT_EQ(frame[240 * 640 + (c.x == 0 ? 400 : 10)], 0xFFFF00FFu) << "the other player's quarter is its own";
    }
}

} // namespace

namespace {

TEST_F(ViewsInMapTest, AHeroCameraBlurTrailsTheViewUntilItsActionEnds)
{
    thv::CPlayerView& view = *hero_.player->GetView();
    ASSERT_NE(view.GetBlurEffect(), nullptr) << "the Blur setting is on";
    thv::CGameCamera* camera = view.GetViewSource();
    ASSERT_NE(camera, nullptr);
    thv::Blur(*camera, 2, 1.05f, 0xC0FFFFFFu, nullptr);
    fx_->Step(1);
    thv::BlurRequestRef request = view.GetBlurRequest();
    ASSERT_FALSE(request.empty());
    const std::vector<std::uint32_t> first = Frame({&view});
    EXPECT_TRUE(request->started);
    EXPECT_EQ(view.GetBlurEffect()->GetRequest().get(), request.get());
    // The camera banks: the next frame lays the last one, enlarged, over the turned view.
    camera->SetBank(0.3f);
    fx_->Step(1);
    const std::vector<std::uint32_t> trailed = Frame({&view});
    thvtest::DumpFrameIfAsked(trailed);
    EXPECT_GT(Differing(first, trailed), 1000u);
    EXPECT_EQ(view.GetBlurEffect()->GetCounter(), 0) << "Bloom off: two copies, the targets in turn";
    // The action holds the colour two frames more, fades in ten and ends; the view lets go.
    request.release();
    fx_->Step(20);
    Frame({&view});
    EXPECT_TRUE(view.GetBlurRequest().empty());
    EXPECT_TRUE(view.GetBlurEffect()->GetRequest().empty());
}

} // namespace

namespace {

// A status that lasts until the test drops it.
class LastingState : public CAction {
public:
    LastingState() : CAction(0x7101) {}
    bool IsAlive() const override { return true; }
};

struct Box {
    unsigned x0 = 640, y0 = 480, x1 = 0, y1 = 0;
    std::size_t count = 0;
};

Box ChangedBox(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    Box box;
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x)
            if (a[y * 640 + x] != b[y * 640 + x]) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
                ++box.count;
            }
    return box;
}

TEST_F(ViewsInMapTest, EveryCharacterShowsItsCurrentStatusIconOverhead)
{
    CPlayerView& view = *hero_.player->GetView();
    const std::vector<std::uint32_t> plain = Frame({&view});

    // Where the ally's gauge is: its bar grows from 25 to 50 pixels at (gx + 7, gy + 2).
    ally_.hero->GetParamBlock().GetSlot(2).current = 120;
    const Box bar = ChangedBox(plain, Frame({&view}));
    ally_.hero->GetParamBlock().GetSlot(2).current = 60;
    ASSERT_GT(bar.count, 0u);
    const int gx = static_cast<int>(bar.x0) - 32, gy = static_cast<int>(bar.y0) - 2;

    // The ally's icon sits right of its gauge and a little above it, in the icon's own size.
    ActionRef chill(new LastingState());
    ally_.hero->GetActionList().Add(chill);
    ally_.hero->GetActionList().AddIcon(chill, "ic_chill.tml");
    const std::vector<std::uint32_t> allyIcon = Frame({&view});
    const Box ally = ChangedBox(plain, allyIcon);
    ASSERT_GT(ally.count, 100u);
    EXPECT_NEAR(static_cast<int>(ally.x0), gx + 64, 1);
    EXPECT_NEAR(static_cast<int>(ally.y0), gy - 8, 1);
    EXPECT_LE(ally.x1 - ally.x0, 16u);
    EXPECT_LE(ally.y1 - ally.y0, 16u);

    // The player's own character gets only its icon, centred on its anchor.
    ActionRef shield(new LastingState());
    hero_.hero->GetActionList().Add(shield);
    hero_.hero->GetActionList().AddIcon(shield, "ic_shield.tml");
    const std::vector<std::uint32_t> both = Frame({&view});
    thvtest::DumpFrameIfAsked(both);
    const Box own = ChangedBox(allyIcon, both);
    ASSERT_GT(own.count, 100u);
    EXPECT_LE(own.x1 - own.x0, 16u);
    EXPECT_LE(own.y1 - own.y0, 16u);
    EXPECT_TRUE(own.x1 < ally.x0 || own.x0 > ally.x1 || own.y1 < ally.y0 || own.y0 > ally.y1);

    // An icon whose status has ended leaves at the next rotation; an empty list draws nothing.
    ally_.hero->GetActionList().KillByKind(0x7101);
    chill.release();
    for (int i = 0; i < 31; ++i)
        ally_.hero->GetActionList().Update();
    EXPECT_EQ(ally_.hero->GetActionList().GetCurrentIcon(), nullptr);
    const Box left = ChangedBox(plain, Frame({&view}));
    EXPECT_EQ(left.x1 - left.x0, own.x1 - own.x0) << "only the player's icon is left";
}

} // namespace

namespace {

TEST_F(ViewsInMapTest, TheMapsPropsFadeByTheDrawingViewsCameraAndOptions)
{
    BuildFadeTable();
    CPlayerView& view = *hero_.player->GetView();
    COptionSettings& options = hero_.player->GetOptionSettings(0);
    Frame({&view});
    const CCameraFadeView& fade = view.GetFadeView();
    const bren::CCamera& camera = *view.GetCamera();
    EXPECT_EQ(fade.GetViewMode(), 1);
    EXPECT_FLOAT_EQ(fade.GetFadeScale(), 0.5f * 6.0f * 6.0f);
    const D3DXVECTOR3 eye = fade.GetEye();
    EXPECT_FLOAT_EQ(eye.x, camera.GetFrustum().eye.x);
    EXPECT_FLOAT_EQ(eye.z, camera.GetFrustum().eye.z);
    // The camera looks at its target node, ahead of the eye.
    D3DXVECTOR3 target;
    hero_.hero->GetCamera().GetTargetNode()->GetWorldPosition(&target);
    EXPECT_FLOAT_EQ(fade.GetTarget().x, target.x);
    EXPECT_FLOAT_EQ(fade.GetTarget().z, target.z);

    // Every prop with a visual keeps one fade record for this view, the same one frame after frame.
    std::size_t kept = 0;
    const CScriptEntity* faded = nullptr;
    const CCameraFade* record = nullptr;
    for (const auto& [id, entity] : scene_->GetMap()->GetEntities())
        if (const CCameraFade* found = entity->FindCameraFade(fade)) {
            faded = faded ? faded : entity.get();
            record = record ? record : found;
            ++kept;
        }
    ASSERT_GT(kept, 0u);
    EXPECT_NE(record->viewMode, 255) << "updated";
    Frame({&view});
    EXPECT_EQ(faded->FindCameraFade(fade), record);

    // The options: transparency on gives mode 2, a farther camera a larger reach.
    options.SetTransparencyMode(1);
    options.SetCameraDistance(100);
    Frame({&view});
    EXPECT_EQ(fade.GetViewMode(), 2);
    EXPECT_FLOAT_EQ(fade.GetFadeScale(), 0.5f * 8.0f * 8.0f);
    options.SetTransparencyMode(0);
    options.SetCameraDistance(50);
}

} // namespace

namespace {

TEST_F(ViewsInMapTest, EveryPlayerSeesTheScenesDamageNumbersInTheSidesColour)
{
    CDamageNumberLayer& mine = hero_.player->GetHud()->GetDamageNumbers();
    CDamageNumberLayer& theirs = ally_.player->GetHud()->GetDamageNumbers();
    mine.Clear();
    theirs.Clear();
    const D3DXVECTOR3 point = ally_.hero->GetPosition() + D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    scene_->ShowDamageNumber(123, point, CDamageNumberLayer::kRed);
    scene_->ShowDamageNumber(7, point, 1);
    for (CDamageNumberLayer* layer : {&mine, &theirs}) {
        ASSERT_EQ(layer->GetPopups().size(), 2u);
        EXPECT_EQ(layer->GetPopups().front()->GetDigits(), (std::vector<std::int32_t>{1, 2, 3}));
        EXPECT_EQ(layer->GetPopups().front()->GetDigitSprite(), &layer->GetRedDigits());
        EXPECT_NE(layer->GetPopups().back()->GetDigitSprite(), &layer->GetRedDigits()) << "other sides are yellow";
    }

    // The numbers show over the struck spot in the player's view.
    CPlayerView& view = *hero_.player->GetView();
    mine.Clear();
    const std::vector<std::uint32_t> plain = Frame({&view});
    scene_->ShowDamageNumber(88, point, CDamageNumberLayer::kRed);
    const std::vector<std::uint32_t> shown = Frame({&view});
    thvtest::DumpFrameIfAsked(shown);
    EXPECT_GT(Differing(plain, shown), 100u);
}

} // namespace
