// The sample maps' script entities on the map fixture: the town's walk-in teleport, the
// townsfolk's visual with its replacement list and gender, a damaged visual file, the cache of
// plain visual sources and the collision bodies the props add to the scene's geography.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/io/mount_list.h"
#include "game/player/player.h"
#include "game/resource/media.h"
#include "game/world/characters/player_char.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/camera_fade.h"
#include "game/world/map/scene_commands.h"
#include "game/world/map/script_entity.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/viml.h"
#include "tests/game/world/map/town_hero.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

// Runs the sample maps in a started fixture and judges them by the log, the scene's posted
// commands, the entities' state and drawn pictures. A test starts the fixture, enters a map, which
// yields the scene, and then steps frames; damage to the sample files is set up in the options
// before the fixture is built, because the map loads from that copy. The last test needs no
// stepping: it drives the camera fades by hand through a view of its own and compares two pictures
// drawn from the same camera.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

thv::CScriptEntity& Entity(thv::CScene& scene, int id) { return *scene.GetMap()->GetEntities().at(id); }

TEST(SampleEntityTest, ThePlayerArrivingInTheTeleportFiresItOnce)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    maptest::TownHero town;
    ASSERT_TRUE(town.Place(fx, scene, 1));
    thv::CPlayerChar* hero = &*town.hero;
    ASSERT_EQ(Entity(scene, 1).GetDefinition()->name, "teleport");
    ASSERT_EQ(Entity(scene, 1).GetTrigger()->GetKind(), 2);
    fx.Step(30);
    // Thirty frames have run, so a trigger that fired again on a later frame would raise the count
    // above one.
    EXPECT_EQ(Count(fx.Log(), "teleport: to 02_field.mpml"), 1u) << fx.Log();
    scene.RemoveEntity(hero->GetId());
}

TEST(SampleEntityTest, TheWalkInExitsChangeMapsUnderTheirOwnTransitions)
{
    const struct {
        const char* map;
        int entity;
        const char* name;
        const char* to;
        const char* fade;
    } cases[] = {
        {"01_town.mpml", 1, "teleport", "02_field.mpml", "smash"},
        {"01_town.mpml", 12, "old well", "03_depths.mpml", "disolve"},
        {"02_field.mpml", 5, "town road", "01_town.mpml", "white(30)"},
    };
    for (const auto& c : cases) {
        thvtest::MapFixture fx;
        ASSERT_TRUE(fx.Started()) << fx.Log();
        thv::CScene& scene = fx.Enter(c.map);
        maptest::TownHero town;
        ASSERT_TRUE(town.Place(fx, scene, 0));
        thv::CScriptEntity& exit = Entity(scene, c.entity);
        ASSERT_EQ(exit.GetDefinition()->name, c.name) << c.map;
        ASSERT_EQ(exit.GetTrigger()->GetKind(), 2) << c.name;
        fx.Step(5);
        // Checked before the hero is moved, so that a change caught below can only come from
        // stepping into the exit.
        EXPECT_TRUE(scene.GetCommands().empty()) << c.name << ": not fired from the entry";
        town.hero->Place(exit.GetPosition(), D3DXVECTOR3(0, 0, 1));
        // The posted change, caught before the scene's next pass runs (and so spends) it.
        std::vector<std::string> changes;
        // Frames go one at a time because a posted command lasts only until the next pass; a
        // single Step(5) could post and spend it unseen.
        for (int frame = 0; frame < 5; ++frame) {
            fx.Step(1);
            for (const auto& command : scene.GetCommands())
                if (auto* change = dynamic_cast<thv::CMapChangeCommand*>(command.get());
                    change && !change->GetMapName().empty())
                    changes.push_back(change->GetMapName() + " " + change->GetFade());
            if (!changes.empty())
                break;
        }
        // Comparing whole lists also demands that exactly one change was posted, for the first
        // case "02_field.mpml smash". An exit that never fired leaves the list empty and fails
        // here as well.
        EXPECT_EQ(changes, std::vector<std::string>{std::string(c.to) + " " + c.fade}) << c.name << "\n" << fx.Log();
    }
}

TEST(SampleEntityTest, TheTownsfolkLoadsWithItsReplacementListAndGender)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    // The log is copied before any frame is stepped, so these two checks cover loading alone.
    const std::string log = fx.Log();
    EXPECT_EQ(log.find("Failed CViml::Parse"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
    thv::CScriptEntity& townsfolk = Entity(scene, 6);
    EXPECT_EQ(townsfolk.GetDefinition()->name, "!!villager");
    ASSERT_TRUE(townsfolk.HasVisual());
    // The cast gives null for any other kind of visual, so the assertion below also proves that
    // the townsfolk got a character visual.
    auto* visual = dynamic_cast<thv::CCharVisual*>(townsfolk.GetVisual().get());
    ASSERT_NE(visual, nullptr);
    EXPECT_FALSE(visual->GetParts().empty()) << "the male build's parts";
    fx.Step(10);
}

TEST(SampleEntityTest, PlainSourcesAreCachedAndCollisionBodiesComeAndGo)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    // The cache is reached through free functions and belongs to no fixture, so entries from
    // earlier tests in the process would spoil the exact count of 3 below.
    thv::ClearEntityCaches(true, true);
    thv::CScene& scene = fx.Enter("01_town.mpml");
    // heavy_crate, storehouse_door, watchtower: plain; the townsfolk's source names a list.
    EXPECT_EQ(thv::GetEntityVisualCacheSize(), 3u);
    thv::CScriptEntity& crate = Entity(scene, 5);
    ASSERT_FALSE(crate.GetGeographyBody().empty());
    // The id is kept as a plain number because the body is looked up again after its entity has
    // been removed.
    const std::int32_t bodyId = crate.GetGeographyBody()->GetId();
    EXPECT_GE(bodyId, 0x3fffffff) << "a fresh id of the geography set";
    EXPECT_EQ(scene.GetGeography().Find(bodyId).get(), crate.GetGeographyBody().get());
    EXPECT_TRUE(Entity(scene, 6).GetGeographyBody().empty()) << "the townsfolk names no collision";
    scene.RemoveMapEntity(5);
    EXPECT_TRUE(scene.GetGeography().Find(bodyId).empty());
    // A second crate of the same source clones the cached prototype.
    const D3DXVECTOR3 at(6, 0, -5);
    thv::ScriptEntityRef again = scene.GetMap()->AddEntity(-1, scene.GetMap()->FindEntityDef("props.etml", 5),
                                                          "props.etml", at, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 1, 1));
    ASSERT_TRUE(again);
    again->EnterScene(scene);
    EXPECT_TRUE(again->HasVisual());
    // Still 3: the second crate's source already had its entry, so nothing was added.
    EXPECT_EQ(thv::GetEntityVisualCacheSize(), 3u);
    fx.Step(5);
}

TEST(SampleEntityTest, ADamagedVisualFileIsReportedAndTheMapRunsOn)
{
    thvtest::MapFixture::Options options;
    options.prepare = [](thvtest::SampleCopy& copy) { copy.RepackDamaged("map", {"townsfolk.viml"}); };
    thvtest::MapFixture fx(options);
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    fx.Step(30);
    const std::string log = fx.Log();
    EXPECT_NE(log.find("Failed CViml::Parse"), std::string::npos) << log;
    EXPECT_NE(log.find("exception CatchHandler"), std::string::npos) << log;
    // All thirty steps were counted, so the failed parse neither stopped the scene nor cost it a
    // frame.
    EXPECT_EQ(scene.GetFrameCount(), 30u);
    EXPECT_TRUE(Entity(scene, 4).HasVisual()) << "the other props are there";
}

TEST(SampleEntityTest, ADamagedDressIsReportedAndTheTownsfolkWearTheirOwn)
{
    thvtest::MapFixture::Options options;
    options.prepare = [](thvtest::SampleCopy& copy) {
        // Its texture entry loses the value it replaces the key with.
        copy.RepackDamaged("map", {"townsfolk_market.vmod"}, [](std::string bytes) {
            const std::string value = " value=\"model\\box_gold.bmp\"";
            const std::size_t at = bytes.find(value);
            // ASSERT_NE cannot stand here, as it returns without a value and this lambda must
            // return a string. The test therefore runs on after a miss, and the next line has to
            // handle npos itself, since erase would throw on it.
            EXPECT_NE(at, std::string::npos);
            return at == std::string::npos ? bytes : bytes.erase(at, value.size());
        });
    };
    thvtest::MapFixture fx(options);
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    fx.Step(30);
    const std::string log = fx.Log();
    EXPECT_NE(log.find("error:NotFound:value(4)\n"), std::string::npos) << log;
    EXPECT_EQ(scene.GetFrameCount(), 30u);
    ASSERT_EQ(Entity(scene, 6).GetDefinition()->name, "!!villager");
    EXPECT_TRUE(Entity(scene, 6).HasVisual()) << "dressed without the market-day cloth";
}

} // namespace

namespace {

// The fixture's view from eye towards at; everything counts as in view.
struct LineView final : thv::CFadeView {
    // Both stay writable so that a test can turn the same view object elsewhere; fades are looked
    // up by view, and a new object would not stand for the one updated before.
    D3DXVECTOR3 eye, at;
    LineView(const D3DXVECTOR3& e, const D3DXVECTOR3& a) : eye(e), at(a) {}
    D3DXVECTOR3 GetEye() const override { return eye; }
    D3DXVECTOR3 GetViewDirection() const override
    {
        D3DXVECTOR3 d = at - eye, n;
        D3DXVec3Normalize(&n, &d);
        return n;
    }
    D3DXVECTOR3 GetTarget() const override { return at; }
    bool TestSphere(const D3DXVECTOR3&, float) const override { return true; }
    std::uint8_t GetViewMode() const override { return 1; }
    float GetFadeScale() const override { return 1.0f; }
};

// Sums the three low colour bytes and ignores the top one, giving 0 for black up to 765 for white;
// 0x00102030 gives 16 + 32 + 48 = 96.
int Brightness(DWORD c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }

TEST(SampleEntityTest, TheWatchtowerFadesBetweenTheCameraAndItsTarget)
{
    thv::BuildFadeTable();
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    const D3DXVECTOR3 eye(10.5f, 2.0f, -12.0f), past(10.5f, 1.5f, 6.0f), aside(4.0f, 1.5f, 6.0f);
    // Looking past the tower's side, it stands plainly visible.
    const D3DXVECTOR3 tower = Entity(scene, 7).GetNextFeet() + D3DXVECTOR3(0, 1.0f, 0);
    LineView through(eye, aside);
    scene.UpdateCameraFades(through);
    ASSERT_NE(Entity(scene, 7).FindCameraFade(through), nullptr);
    EXPECT_EQ(Entity(scene, 7).FindCameraFade(through)->state, thv::kFadeVisible);
    through.at = past;
    // The view is already turned, but no fade update has run since, so the tower is still drawn
    // solid. Drawing it with the later picture's eye and target leaves the fade as the difference
    // between the two.
    const std::vector<DWORD> solid = fx.Draw(eye, past);
    // Half way down its ramp (8 frames to 0) it lets the yard behind show through.
    for (int i = 0; i < 4; ++i)
        scene.UpdateCameraFades(through);
    const thv::CCameraFade* fade = Entity(scene, 7).FindCameraFade(through);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->state, thv::kFadeObstructing);
    // Four of the ramp's eight steps are done: 1 - 4/8 = 0.5.
    EXPECT_FLOAT_EQ(fade->alpha, 0.5f);
    const std::vector<DWORD> faded = fx.Draw(eye, past);
    ASSERT_EQ(solid.size(), 640u * 480u);
    ASSERT_EQ(faded.size(), solid.size());
    int changed = 0;
    // 20 rows by 15 columns around the middle of the 640 by 480 picture make the 300 samples; a
    // sample counts as changed when its brightness moves by more than 30 of 765.
    for (int y = 200; y < 280; y += 4)
        for (int x = 290; x < 350; x += 4)
            if (std::abs(Brightness(solid[std::size_t(y) * 640 + std::size_t(x)]) -
                         Brightness(faded[std::size_t(y) * 640 + std::size_t(x)])) > 30)
                ++changed;
    EXPECT_GT(changed, 100) << "of 300 samples; tower at " << tower.x << "," << tower.z;
    // Translucent, the tower keeps its colours: the picture there stays nearly as light as with
    // the solid tower (faded props once drew black, lit by an ambient colour the device dropped).
    long solidLight = 0, fadedLight = 0;
    for (int y = 200; y < 280; y += 4)
        for (int x = 290; x < 350; x += 4) {
            solidLight += Brightness(solid[std::size_t(y) * 640 + std::size_t(x)]);
            fadedLight += Brightness(faded[std::size_t(y) * 640 + std::size_t(x)]);
        }
    // Whole-number form of "more than 70 percent": a solid sum of 60000 asks for a faded sum above
    // 42000.
    EXPECT_GT(fadedLight * 10, solidLight * 7) << solidLight << " " << fadedLight;
    // Six more updates make ten in all, two beyond the ramp's end, so alpha must also stop at
    // exactly 0 and not run below it.
    for (int i = 0; i < 6; ++i)
        scene.UpdateCameraFades(through);
    EXPECT_EQ(fade->alpha, 0.0f);
}

} // namespace
