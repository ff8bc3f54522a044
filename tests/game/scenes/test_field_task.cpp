/*
 * Exercises entering a map through a field task, from the spawn text down to drawn frames. Spawn
 * parsing, placement and map access are checked without a fixture; the other tests run on
 * FlowTest, where Begin or BeginArena gives a task its scene, and Step followed by Update plays
 * one frame. Several tests change state shared by the whole process (the map table, the bloom
 * flag, the recorded message box, the sound manager), so the points where they reset or restore it
 * matter.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "framework/core/exception.h"
#include "framework/effect/effect.h"
#include "framework/script/handle_object.h"
#include "game/app/game_state.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"
#include "game/scenes/field_task.h"
#include "game/ui/views/scene_view.h"
#include "framework/gfx/d3d8_device.h"
#include "tests/support/pixel_readback.h"
#include "game/world/arena/arena_scene.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/scenes/flow_fixture.h"

namespace {

using thv::CFieldTask;

// A lone token selects a begin point by number, while comma or colon text is read in threes:
// position, direction, eye. "1,2" is too short for a position, so the origin stays.
// "1,2,3:0,0,-1:4,5,6" has exactly nine components and fills the eye; the rows with seven, ten or
// thirteen keep position and direction but leave the eye unset.
TEST(SpawnText, TokensGiveABeginPointOrAPlacement)
{
    // FLT_MAX in the three components stands for "no eye given", which keeps an eye at the origin
    // distinguishable from a missing one. The checks below compare floats exactly; that works
    // because values such as 1.5 have exact float forms.
    const D3DXVECTOR3 origin(0, 0, 0), ahead(0, 0, 1), none(FLT_MAX, FLT_MAX, FLT_MAX);
    const struct {
        const char* text;
        bool byNumber;
        std::int32_t number;
        D3DXVECTOR3 position, direction, eye;
    } cases[] = {
        {"3", true, 3, origin, ahead, none},
        {"0x10", true, 16, origin, ahead, none},
        {"gate", true, -1, origin, ahead, none}, // names no begin point: the origin
        {"", false, 0, origin, ahead, none},
        {"1,2", false, 0, origin, ahead, none},
        {"1.5,0,2", false, 0, {1.5f, 0, 2}, ahead, none},
        {"'1.5',\"0\",,2", false, 0, {1.5f, 0, 2}, ahead, none}, // quotes and empty tokens
        {"1,x,3", false, 0, {1, 0, 3}, ahead, none},             // a bad component keeps its default
        {"1,2,3:0,0,-1:4,5,6", false, 0, {1, 2, 3}, {0, 0, -1}, {4, 5, 6}},
        {"1,2,3,0,0,-1,4,5,6,7", false, 0, {1, 2, 3}, {0, 0, -1}, none},
        {"1,2,3,1,0,0,9", false, 0, {1, 2, 3}, {1, 0, 0}, none},
        {"1,2,3,0,1,0,7,8,9,10,11,12,13", false, 0, {1, 2, 3}, {0, 1, 0}, none},
    };
    for (const auto& c : cases) {
        const thv::SpawnSpec s = thv::ParseSpawnText(c.text);
        EXPECT_EQ(s.byNumber, c.byNumber) << c.text;
        EXPECT_EQ(s.number, c.number) << c.text;
        EXPECT_TRUE(s.position == c.position) << c.text;
        EXPECT_TRUE(s.direction == c.direction) << c.text;
        EXPECT_TRUE(s.eye == c.eye) << c.text;
    }
}

TEST(EntryPlacement, CharactersEnteringTogetherStandSideBySide)
{
    // Facing +x: its right is -z.
    thv::CEntryPlacement placement(thv::BeginPointRef(new thv::CBeginPoint(0, {1, 0, 2}, {1, 0, 0})));
    const D3DXVECTOR3 spots[] = {{1, 0, 2}, {1, 0, 0.5f}, {1, 0, 3.5f}, {1, 0, -1}};
    for (const D3DXVECTOR3& spot : spots) {
        const D3DXVECTOR3 next = placement.NextSpot();
        EXPECT_NEAR(next.x, spot.x, 1e-5f);
        EXPECT_NEAR(next.y, spot.y, 1e-5f);
        EXPECT_NEAR(next.z, spot.z, 1e-5f);
    }
}

class FieldTaskTest : public flowtest::FlowTest {
protected:
    // Turns the exception's text into a value the tests can compare. When nothing is thrown the
    // fallback text matches none of the expected endings, so the check fails and shows why; an
    // exception of an unrelated type passes through and fails the test by itself.
    static std::string Thrown(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const bren::Common::CException& e) {
            return e.what();
        }
        return "(nothing thrown)";
    }
};

// Two of the errors are provoked here and the access error in the next test. The first hands over
// a scene built for title01.mpml while asking for another map; the second passes 7 where an
// ordinary entry passes kOrdinaryMap.
TEST_F(FieldTaskTest, EnterMapReportsItsThreeErrors)
{
    CFieldTask other;
    other.Begin("title01.mpml", "0", "", false);
    CFieldTask task;
    EXPECT_TRUE(thvtest::EndsWith(Thrown([&] { task.EnterMap("nosuch.mpml", other.GetScene(), 0); }), "Failed Inheritance(nosuch.mpml)"));
    CFieldTask fresh;
    EXPECT_TRUE(thvtest::EndsWith(Thrown([&] { fresh.EnterMap("title01.mpml", {}, 7); }), "Failed Initialize(title01.mpml)"));
}

TEST_F(FieldTaskTest, AMapWithoutATableRecordIsNotEntered)
{
    // No record of its own and no "null.mpml" to stand in: nothing grants the entry.
    thv::GetMapTable().Clear();
    CFieldTask closed;
    // Thrown catches the exception, so the reload on the next line runs even though Begin fails.
    // The table is shared, and reloading it before the checks keeps a failed check from leaving it
    // empty for later tests.
    const std::string text = Thrown([&] { closed.Begin("01_town.mpml", "0", "", false); });
    thv::LoadMapTable();
    EXPECT_TRUE(thvtest::EndsWith(text, "Invalid Access.\n01_town.mpml(01_town.mpml)")) << text;
    EXPECT_NE(Log().find("Invalid Access.\n01_town.mpml(01_town.mpml)"), std::string::npos) << Log();
}

TEST(MapAccess, TheMapsTableRecordGrantsEntryAndNamesItself)
{
    thv::CMapRecord own;
    own.name = "01_town.mpml";
    thv::CMapRecord standIn;
    standIn.name = "null.mpml";
    const struct {
        thv::CMapRecord* record;
        bool open;
        const char* recordName;
    } cases[] = {
        {&own, true, "01_town.mpml"},
        {&standIn, true, "null.mpml"},
        {nullptr, false, ""}, // the map's own name (none here)
    };
    for (const auto& c : cases) {
        // The map is built inside the loop and the records outside it, so the record pointer it is
        // given stays valid for the map's whole life.
        thv::CMap map("");
        map.SetRecord(c.record);
        std::string name;
        EXPECT_EQ(thv::IsMapAccessible(map, name), c.open) << c.recordName;
        EXPECT_EQ(name, c.recordName);
    }
}

// The second player must exist before Begin, since that is when the views are made. Both runs use
// a fresh task: with localOnly false there are views for players 0 and 1, with true just the one
// for player 0, and the view set has to agree with the list in both.
TEST_F(FieldTaskTest, PlayersEnterAtTheBeginPointAndLocalOnlyLeavesTheSecondOut)
{
    TwoPlayers();
    for (bool localOnly : {false, true}) {
        CFieldTask task;
        task.Begin("title01.mpml", "0", "", localOnly);
        ASSERT_TRUE(task.GetScene());
        EXPECT_EQ(task.GetScene()->GetOwner(), &task);
        ASSERT_EQ(task.GetViews().size(), localOnly ? 1u : 2u) << localOnly;
        EXPECT_EQ(task.GetViews()[0].first, 0);
        if (!localOnly) {
            EXPECT_EQ(task.GetViews()[1].first, 1);
        }
        EXPECT_EQ(task.GetViewSet().Count(), task.GetViews().size());
    }
}

TEST_F(FieldTaskTest, ViewsDrawInPlayerOrderKeepingTheOrderOfEqualNumbers)
{
    CFieldTask task;
    task.Begin("title01.mpml", "0", "", false);
    const thv::CScene& scene = *task.GetScene();
    thv::CBeginPoint point(0, {0, 0, 0}, {0, 0, 1});
    // The system player's view has number 0 and was added first, so the new views sort behind it
    // and the offsets from this count hold. Added as 1, 0, 0, they must come out as zeroA, zeroB,
    // one.
    const std::size_t before = task.GetViews().size(); // the system player's
    thv::FieldViewRef one(new thv::CFieldView(scene, point)), zeroA(new thv::CFieldView(scene, point)),
        zeroB(new thv::CFieldView(scene, point));
    task.AddView(one, 1);
    task.AddView(zeroA, 0);
    task.AddView(zeroB, 0);
    const auto& views = task.GetViews();
    ASSERT_EQ(views.size(), before + 3);
    EXPECT_EQ(views[before + 0].second.get(), zeroA.get());
    EXPECT_EQ(views[before + 1].second.get(), zeroB.get());
    EXPECT_EQ(views[before + 2].second.get(), one.get());
    // An empty view has to be refused before the list or the set changes, hence the count check
    // afterwards. Another exception type is not caught here and would fail the test.
    try {
        task.AddView({}, 2);
        ADD_FAILURE() << "an empty view was taken";
    } catch (const bren::Common::CNullPointerException&) {
    }
    EXPECT_EQ(task.GetViewSet().Count(), before + 3);
}

TEST_F(FieldTaskTest, AnEffectIsSeenWhenItsSphereMeetsTheViewVolumeOfAViewsCameraNow)
{
    CFieldTask task;
    // EnterMap alone sets up the scene without adding views, which gives the empty set needed for
    // the next check.
    task.EnterMap("title01.mpml", {}, CFieldTask::kOrdinaryMap);
    EXPECT_FALSE(task.GetViewSet().IsVisible({0, 0, 0}, 100.0f)); // no view sees anything
    // The begin-point camera looks from (0, 3, -8) toward +z.
    thv::FieldViewRef view(new thv::CFieldView(*task.GetScene(), thv::CBeginPoint(0, {0, 0, 0}, {0, 0, 1})));
    task.AddView(view, 0);
    bren::CEffect effect;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    effect.node = bren::CreateTransformNode("fx", identity);
    effect.viewRadius = 1.0f;
    // Position and radius are both set on each call, so the probes do not depend on their order.
    // From the eye at z -8, the point at z -20 lies 12 behind: radius 1 stays out of view, while
    // radius 13 reaches 1 unit past the eye.
    auto seen = [&](const D3DXVECTOR3& at, float radius) {
        effect.node->SetPosition(at);
        effect.viewRadius = radius;
        return const_cast<thv::CViewSet&>(task.GetViewSet()).Accepts(effect);
    };
    EXPECT_TRUE(seen({0, 1, 6}, 1.0f));
    EXPECT_FALSE(seen({0, 3, -20}, 1.0f)); // behind the eye
    EXPECT_TRUE(seen({0, 3, -20}, 13.0f)); // its sphere reaches past the eye
    EXPECT_FALSE(seen({40, 1, 6}, 1.0f));  // far to the side
    // The tester reads the camera the view draws from at each test: turned round, the view sees
    // what lay behind it.
    D3DXMATRIX turned;
    // Same eye, opposite direction: z -20 is now 12 in front and z 6 is 14 behind, so the two
    // earlier answers swap without adding the view again.
    const D3DXVECTOR3 eye(0, 3, -8), at(0, 3, -20), up(0, 1, 0);
    D3DXMatrixLookAtLH(&turned, &eye, &at, &up);
    view->GetCamera().SetView(turned);
    EXPECT_TRUE(seen({0, 3, -20}, 1.0f));
    EXPECT_FALSE(seen({0, 1, 6}, 1.0f));
}

TEST_F(FieldTaskTest, TheEntryTransitionComesFromItsNameAndEndsItself)
{
    const struct {
        const char* name;
        bool made;
    } cases[] = {{"", true}, {"black", true}, {"white", true}, {"smash(1,2)", true}, {"nosuch", false}};
    for (const auto& c : cases) {
        CFieldTask task;
        task.Begin("title01.mpml", "0", c.name, false);
        EXPECT_EQ(bool(task.GetTransition()), c.made) << c.name;
    }
    CFieldTask task;
    // The number in brackets sets the length. With 3, the transition survives three Step and
    // Update pairs, and the fourth Step is the one that drops it, before that frame's Update.
    task.Begin("title01.mpml", "0", "black(3)", false);
    // Three frames drawn, the last in the end colour; dropped at the next update.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(task.Step(), DWORD(bren::kTaskStop));
        ASSERT_TRUE(task.GetTransition()) << i;
        EXPECT_TRUE(task.Update());
    }
    EXPECT_EQ(task.Step(), DWORD(bren::kTaskStop));
    EXPECT_FALSE(task.GetTransition());
    EXPECT_TRUE(task.Update());
}

TEST_F(FieldTaskTest, WithoutASceneTheTaskAnswersItsPassFlagsAndIgnoresTheMusicMessage)
{
    CFieldTask task;
    EXPECT_EQ(task.Step(), DWORD(bren::kTaskStop));
    LRESULT result = 0;
    // OnMessage answers false with and without a scene, so its return value cannot show whether
    // the message had an effect; the sound manager's state after its own Step does.
    EXPECT_FALSE(task.OnMessage(result, nullptr, 1025, 0, 0));
    EXPECT_TRUE(task.Update()); // cleared to black
    EXPECT_FALSE(task.GetMusicEntry());

    task.Begin("title01.mpml", "0", "", false);
    EXPECT_TRUE(task.GetMusicEntry()) << "title.ogg plays";
    EXPECT_FALSE(thv::GetSoundManager().IsBgmIdle());
    EXPECT_FALSE(task.OnMessage(result, nullptr, 1025, 0, 0));
    thv::GetSoundManager().Step();
    EXPECT_TRUE(thv::GetSoundManager().IsBgmIdle()) << "the message lets the map's music go at once";
}

TEST_F(FieldTaskTest, AnArenaComesFromAHandleOrAFileAndEntersItsMap)
{
    thv::ArmlRef made(new thv::CArml(""));
    // The registry gives a text handle for the definition, and BeginArena must resolve it to the
    // very same object, which is why the pointers are compared rather than the contents.
    const std::string handle = "arml:" + bren::CTextHandleRegistry::Instance().Add(made);
    CFieldTask byHandle;
    byHandle.BeginArena({handle, "p1"});
    EXPECT_EQ(byHandle.GetArenaDefinition().get(), made.get());
    EXPECT_EQ(flowtest::g_box.calls, 0) << flowtest::g_box.text;
    auto* arena = dynamic_cast<thv::CArenaScene*>(byHandle.GetScene().get());
    ASSERT_NE(arena, nullptr) << "an arena map plays in an arena scene";
    EXPECT_EQ(arena->GetMap()->GetName(), "arena00.mpml");
    EXPECT_EQ(arena->GetRoundState(), thv::CArenaScene::kRunning);
    EXPECT_FALSE(arena->IsHeadless());

    // The sample's arena file: a rank-1 definition of 2700 frames.
    CFieldTask byFile;
    byFile.BeginArena({"arena01.arml"});
    ASSERT_TRUE(byFile.GetArenaDefinition());
    EXPECT_EQ(byFile.GetArenaDefinition()->GetRank(), 1);
    EXPECT_EQ(byFile.GetArenaDefinition()->GetTimeLimit(), 2700);
    auto* cup = dynamic_cast<thv::CArenaScene*>(byFile.GetScene().get());
    ASSERT_NE(cup, nullptr);
    EXPECT_EQ(cup->GetFighters().size(), 2u) << "the first round's group of two";

    // The recorded box is shared by the tasks above, so it is cleared to count this call alone.
    // With no arguments the user gets one message, and the task stays without a scene yet can
    // still be stepped.
    flowtest::g_box = {};
    CFieldTask none;
    none.BeginArena({});
    EXPECT_EQ(flowtest::g_box.calls, 1);
    EXPECT_FALSE(none.GetArenaDefinition());
    EXPECT_FALSE(none.GetScene());
    EXPECT_EQ(none.Step(), DWORD(bren::kTaskStop));
}

TEST_F(FieldTaskTest, AShownArenasDisplayIsTheTopLayerAndGoesWithItsScene)
{
    // No scene target: the frame is read straight from the back buffer.
    bool& bloom = thv::CGameState::GetInstance().bloom;
    const bool wasBloom = bloom;
    bloom = false;
    CFieldTask task;
    task.BeginArena({"arena01.arml"});
    bloom = wasBloom;
    auto* arena = dynamic_cast<thv::CArenaScene*>(task.GetScene().get());
    ASSERT_NE(arena, nullptr);
    ASSERT_EQ(task.GetLayers().size(), 1u);
    EXPECT_EQ(task.GetLayers()[0].first, thv::CArenaScene::kDisplayLayerOrder);
    EXPECT_EQ(task.GetLayers()[0].second.get(), static_cast<thv::CViewLayer*>(arena->GetHud().get()));
    // The task's frames draw the arena through its display: past the intro's fade-in, the plates'
    // HP bars over the ring.
    for (int i = 0; i < 30; ++i) {
        task.Step();
        ASSERT_TRUE(task.Update());
    }
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(bren::CD3D8::GetInstance().GetDevice());
    thvtest::DumpFrameIfAsked(frame);
    // Counts warm yellow to orange pixels and clearly blue ones. For example (200, 160, 40) passes
    // the first half, whereas grey (128, 128, 128) passes neither: its blue is not below 90, nor
    // above red plus 40.
    const int bars = thvtest::CountPixels(frame, 0, 0, 640, 480, [](int r, int g, int b) {
        return (r > 120 && g > 60 && b < 90) || (b > 120 && b > r + 40);
    });
    EXPECT_GT(bars, 600);
    // A new map leaves the arena, and its display with it.
    task.Begin("title01.mpml", "0", "", false);
    EXPECT_TRUE(task.GetLayers().empty());
    EXPECT_TRUE(task.Update());
}

} // namespace
