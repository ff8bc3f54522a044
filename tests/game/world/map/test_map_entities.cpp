// Map entities: their life in a scene, their script states and visuals, the triggers that let
// the player character visit them, the camera fade, and the scene's own attack hits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <lua.hpp>

#include "framework/core/random.h"
#include "game/data/attack_tables.h"
#include "game/data/enumerations.h"
#include "game/app/game_state.h"
#include "game/ui/hud/hud.h"
#include "game/ui/windows/modal_window.h"
#include "game/world/map/after_image.h"
#include "game/world/map/camera_fade.h"
#include "game/world/map/scene.h"
#include "game/world/map/script_entity.h"
#include "tests/game/world/characters/player_harness.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/rigged_visual.h"

namespace {

// ---------------------------------------------------------------- camera fade

struct FakeTarget : thv::CFadeTarget {
    D3DXVECTOR3 foot{0, 0, 0};
    // With these defaults neither the near nor the far limit can apply, so a test switches on just
    // the state it wants by changing one field. The limits are squared distances: a foot 10 away
    // from the eye is compared as 100.
    float interrupt = 1.0f;
    float far = FLT_MAX;
    float nearHide = -FLT_MAX;
    // The start values -1 and "unset" are ones no expected result uses, so a passing check proves
    // that the update wrote both.
    float alpha = -1.0f;
    // "own", "translucent" or "hidden": the parts' render orders.
    std::string look = "unset";

    D3DXVECTOR3 GetFadeFoot() const override { return foot; }
    float GetInterruptFadeSquared() const override { return interrupt; }
    float GetFarHideSquared() const override { return far; }
    float GetNearHideSquared() const override { return nearHide; }
    // The sphere follows the foot, but FakeView answers its sphere test without looking at it, so
    // centre and radius decide nothing here.
    void GetWorldSphere(D3DXVECTOR3& centre, float& radius) const override
    {
        centre = foot;
        radius = 0.5f;
    }
    void SetFadeAlpha(float a) override { alpha = a; }
    void UseTranslucentOrders() override { look = "translucent"; }
    void RestoreOrders() override { look = "own"; }
    void HideParts() override { look = "hidden"; }
};

// Looks along +Z from (0, 0, -10) at (0, 0, 10).
struct FakeView : thv::CFadeView {
    // Stands in for the sphere test: a test sets it to false to put the target out of view without
    // moving it.
    bool inView = true;
    std::uint8_t mode = 1;
    D3DXVECTOR3 GetEye() const override { return D3DXVECTOR3(0, 0, -10); }
    D3DXVECTOR3 GetViewDirection() const override { return D3DXVECTOR3(0, 0, 1); }
    D3DXVECTOR3 GetTarget() const override { return D3DXVECTOR3(0, 0, 10); }
    bool TestSphere(const D3DXVECTOR3&, float) const override { return inView; }
    std::uint8_t GetViewMode() const override { return mode; }
    float GetFadeScale() const override { return 10.0f; }
};

// The foot is 10 in front of the eye, a squared distance of 100, and 0 off the line of sight,
// which is inside the default interrupt limit of 1.
const D3DXVECTOR3 kOnLine(0, 0, 0);  // between eye and target: obstructing
// The squared distance from the eye is 100 + 25 = 125, and the one from the line is 25, well past
// the interrupt limit of 1.
const D3DXVECTOR3 kAside(5, 0, 0);   // 5 off the line: visible

// The record carries state from one Update to the next, so the ramps tested here depend on how
// many updates came before. GoogleTest makes a new fixture object for each test, so no ramp runs
// over into the next one.
class CameraFadeTest : public ::testing::Test {
protected:
    void SetUp() override { thv::BuildFadeTable(); }
    FakeTarget target;
    FakeView view;
    thv::CCameraFade record;
};

// One target goes through the states in turn, and what an earlier step set stays in force. The
// order therefore also shows which state wins when two conditions hold at once.
TEST_F(CameraFadeTest, ClassifiesEachState)
{
    target.foot = kOnLine;
    EXPECT_EQ(thv::ClassifyView(target, view), thv::kFadeObstructing);
    target.foot = kAside;
    EXPECT_EQ(thv::ClassifyView(target, view), thv::kFadeVisible);
    // The foot is still on the axis, but 5 behind the eye at z = -10. Lying on the line is not
    // enough; it has to lie between eye and target.
    target.foot = D3DXVECTOR3(0, 0, -15);
    EXPECT_EQ(thv::ClassifyView(target, view), thv::kFadeVisible) << "behind the camera";
    target.foot = D3DXVECTOR3(0, 0, 15);
    EXPECT_EQ(thv::ClassifyView(target, view), thv::kFadeVisible) << "beyond the target";
    target.foot = kOnLine;
    // The squared distance 100 is below 200. The foot is also on the line, so near wins over
    // obstructing.
    target.nearHide = 200.0f;
    EXPECT_EQ(thv::ClassifyView(target, view), thv::kFadeNear);
    // Taken back first, because 100 would otherwise satisfy the near limit as well as the far
    // limit of 50 set next.
    target.nearHide = -FLT_MAX;
    target.far = 50.0f;
    EXPECT_EQ(thv::ClassifyView(target, view), thv::kFadeFar);
    // The far limit of 50 still holds at this point, so the result also shows that outside wins
    // over far.
    view.inView = false;
    EXPECT_EQ(thv::ClassifyView(target, view), thv::kFadeOutside);
}

TEST_F(CameraFadeTest, WithoutInterruptFadeNeverNearOrObstructing)
{
    target.interrupt = FLT_MAX; // what a .viml without interruptfade (or >= 100000) gives
    // The three feet are at squared distances 100, 125 and 1 from the eye, all below this limit.
    // The near state would apply to each of them if the interrupt limit did not switch it off.
    target.nearHide = 1e6f;
    for (const D3DXVECTOR3& foot : {kOnLine, kAside, D3DXVECTOR3(0, 0, -9)}) {
        target.foot = foot;
        const std::int8_t s = thv::ClassifyView(target, view);
        EXPECT_NE(s, thv::kFadeNear);
        EXPECT_NE(s, thv::kFadeObstructing);
    }
}

// A new record has no earlier state to ramp from, so its first update goes straight to the final
// alpha and look. Without that, a prop would fade in or out when it is first seen.
TEST_F(CameraFadeTest, FirstUpdateSnaps)
{
    struct Case {
        D3DXVECTOR3 foot;
        bool inView;
        float alpha;
        const char* look;
    } cases[] = {
        {kAside, true, 1.0f, "own"},
        {kOnLine, true, 0.0f, "translucent"},
        {kAside, false, 0.0f, "hidden"},
    };
    for (const Case& c : cases) {
        // Target and record are both made anew in each pass. A record kept from the case before
        // would ramp towards the new state instead of snapping to it.
        FakeTarget t;
        t.foot = c.foot;
        view.inView = c.inView;
        thv::CCameraFade fresh;
        fresh.Update(t, view);
        EXPECT_EQ(t.alpha, c.alpha);
        EXPECT_EQ(t.look, c.look);
    }
}

// The fade out is linear, 1/8 a frame: 0.875 after the first frame, 0.5 after the fourth, 0 after
// the eighth. The translucent orders are in use from the first step.
TEST_F(CameraFadeTest, VisibleToObstructingRampsToZeroOverEightFrames)
{
    target.foot = kAside;
    // The first update snaps to visible and gives the ramp its start at 1.
    record.Update(target, view);
    ASSERT_EQ(target.alpha, 1.0f);
    target.foot = kOnLine;
    for (int frame = 1; frame <= 8; ++frame) {
        record.Update(target, view);
        EXPECT_FLOAT_EQ(target.alpha, 1.0f - frame / 8.0f) << frame;
        EXPECT_EQ(target.look, "translucent");
    }
    // A ninth update neither goes below 0 nor hides the parts: a fully faded obstructing prop
    // stays translucent, unlike one that is far or outside.
    record.Update(target, view);
    EXPECT_EQ(target.alpha, 0.0f);
    EXPECT_EQ(target.look, "translucent");
}

// The way back is half as fast as the fade out, 1/16 a frame: 0.0625 after the first frame and
// 0.9375 after the fifteenth.
TEST_F(CameraFadeTest, FarToVisibleRampsToOneOverSixteenAndRestoresOwnOrders)
{
    target.foot = kAside;
    // The squared distance of kAside is 125, past this limit, so the first update snaps to hidden.
    target.far = 10.0f;
    record.Update(target, view);
    ASSERT_EQ(record.state, thv::kFadeFar);
    ASSERT_EQ(target.look, "hidden");
    target.far = FLT_MAX;
    // Stops at the fifteenth frame, because the sixteenth reaches 1 and switches from the
    // translucent to the own orders in the same update. It is checked separately below.
    for (int frame = 1; frame < 16; ++frame) {
        record.Update(target, view);
        EXPECT_FLOAT_EQ(target.alpha, frame / 16.0f);
        EXPECT_EQ(target.look, "translucent") << frame;
    }
    record.Update(target, view);
    EXPECT_EQ(target.alpha, 1.0f);
    EXPECT_EQ(target.look, "own");
}

// In view mode 2 the alpha does not follow the linear ramp. Each update covers a quarter of what
// is left to the goal, so the value comes ever closer without a fixed number of frames.
TEST_F(CameraFadeTest, CloseViewKeepsObstructingPropsFaint)
{
    view.mode = 2;
    target.interrupt = 10.0f;
    // Far from the eye (D = 100): towards min(0.4, (100 - 4) / 10).
    target.foot = kOnLine;
    // Target and record are both given 1, so the first step has a known start instead of a snap.
    target.alpha = 1.0f;
    record.alpha = 1.0f;
    record.Update(target, view);
    // (100 - 4) / 10 = 9.6 is cut to 0.4, and one step from 1 gives 1 - 0.6 / 4 = 0.85.
    EXPECT_FLOAT_EQ(target.alpha, 1.0f + (0.4f - 1.0f) / 4.0f);
    EXPECT_EQ(target.look, "translucent");
    // What is left shrinks to three quarters with each update. After 41 of them the 0.6 has become
    // about 0.000005, far inside the tolerance.
    for (int i = 0; i < 40; ++i)
        record.Update(target, view);
    EXPECT_NEAR(target.alpha, 0.4f, 1e-4f);
    // Within 2 of the eye: towards 0.
    target.foot = D3DXVECTOR3(0, 0, -9);
    // The goal would be (1 - 4) / 10, below zero, and is held at 0. Forty steps bring 0.4 down to
    // about 0.000004.
    for (int i = 0; i < 40; ++i)
        record.Update(target, view);
    EXPECT_NEAR(target.alpha, 0.0f, 1e-4f);
}

// ---------------------------------------------------------------- scene attacks

TEST(SceneAttackTest, LevelZeroStats)
{
    thv::CScene scene;
    thv::CParamBlock& s = scene.GetSceneStats();
    // The scene's own level is 0, yet its attributes and attack values are not, so a hit made by
    // the scene still has an attack value with no character behind it.
    EXPECT_EQ(s.GetEffective(thv::kStatLevel), 0);
    for (std::uint32_t flag : {thv::kStatStr, thv::kStatDex, thv::kStatVit, thv::kStatInt, thv::kStatCon,
                               thv::kStatMen})
        EXPECT_EQ(s.GetEffective(flag), 16) << flag;
    EXPECT_EQ(s.GetEffective(thv::kStatPhysicalAtk), 24);
    EXPECT_EQ(s.GetEffective(thv::kStatPhysicalDexAtk), 24);
    EXPECT_EQ(s.GetEffective(thv::kStatPhysicalDef), 12);
    EXPECT_EQ(s.GetEffective(thv::kStatMagicAtk), 24);
    EXPECT_EQ(s.GetEffective(thv::kStatMagicDef), 12);
}

TEST(SceneAttackTest, AttackValueAndBlendByKind)
{
    thv::CScene scene;
    // This is a reference into the scene, not a copy: CreateAttackHit works with the bases written
    // below.
    thv::CParamBlock& s = scene.GetSceneStats();
    s.GetSlot(thv::kStatPhysicalAtk).base = 100;
    s.GetSlot(thv::kStatMagicAtk).base = 51;
    thv::CAttackHitRecord attack;
    // The factor does not show up in attackValue: the checks below expect the plain 100, 75 and
    // 51.
    attack.powerFactor = 1.25f;
    struct Case {
        std::uint32_t kind;
        std::int32_t d;
        std::int32_t f;
    } cases[] = {
        {thv::kAttackPhysical, 100, 24},                         // P, dex
        {thv::kAttackPhysical | thv::kAttackMagical, 75, 24},    // (100 + 51) / 2, (dex + con) / 2
        {thv::kAttackMagical, 51, 24},                           // magic_atk, con, whatever the flags
    };
    for (const Case& c : cases) {
        attack.attackKind = c.kind;
        // The copy is taken just before the hit is made, so its next number is the one the hit
        // will draw. It has to be renewed in each pass, because the hit moves the shared generator
        // on while the copy stays behind.
        bren::CMersenneTwister copy = bren::GetRandom();
        const float t = float(c.f) / float(c.d);
        // The factor lies between t and 1. For the physical case t = 24 / 100 = 0.24, and the
        // draw, scaled down by about 1 / 2^32, picks a place in the remaining 0.76.
        const float expected = t + float(copy.Next()) * 2.3283064e-10f * (1.0f - t);
        thv::HitRef hit = scene.CreateAttackHit(attack, D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 0, 1), false);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->attackValue, c.d);
        EXPECT_FLOAT_EQ(hit->randomFactor, expected);
        EXPECT_EQ(hit->extraFactor, 0.5f);
        EXPECT_EQ(hit->attackerLevel, 0);
        // A hit of the scene names no attacker, so code that handles hits has to cope with an
        // empty one. Its node is the scene's root instead of a character's.
        EXPECT_TRUE(hit->attacker.empty());
        EXPECT_EQ(hit->attachNode.get(), scene.GetRoot().get());
    }
    EXPECT_EQ(scene.GetHits().size(), 3u);
}

// With an attack value of 0 the ratio used in the test above cannot be formed, so the factor is
// plainly 1.
TEST(SceneAttackTest, NoAttackValueBlendsOneWithoutADraw)
{
    thv::CScene scene;
    scene.GetSceneStats().GetSlot(thv::kStatMagicAtk).base = 0;
    thv::CAttackHitRecord attack;
    bren::CMersenneTwister copy = bren::GetRandom();
    thv::HitRef hit = scene.CreateAttackHit(attack, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), false);
    EXPECT_EQ(hit->randomFactor, 1.0f);
    // Had a number been drawn, the shared generator would be one ahead of the copy. A needless
    // draw would shift the random results that come after it.
    EXPECT_EQ(bren::GetRandom().Next(), copy.Next()) << "no number drawn";
}

TEST(SceneAttackTest, TrapHitsComeFromTheTrapGroupAndMissingOnesMakeNone)
{
    thv::CScene scene;
    thv::CAttackHitRecord spikes;
    spikes.attackKind = thv::kAttackPhysical;
    spikes.volumeStart = D3DXVECTOR3(0, 0, 0);
    spikes.volumeEnd = D3DXVECTOR3(0, 0, 2);
    // The table is global and outlives this test, so the entry added here is erased again at the
    // end.
    auto& group = thv::g_attackHits["trap"];
    group["spikes_test"][0] = spikes;
    thv::HitRef hit = scene.CreateTrapHit("spikes_test", D3DXVECTOR3(3, 0, 0), D3DXVECTOR3(1, 0, 0), true);
    ASSERT_TRUE(hit);
    // The hit points at the entry in the table itself, not at a copy of it.
    EXPECT_EQ(hit->definition, &group["spikes_test"][0]);
    EXPECT_TRUE(hit->shape) << "the volume was placed";
    // The volume runs 2 along +Z in its own space. Direction +X turns its end from (0,0,2) to
    // (2,0,0), and the position then moves that to (5,0,0).
    EXPECT_TRUE(hit->Test(D3DXVECTOR3(5, 0, 0), 0.1f)) << "B turned to +X: (3,0,0) + (2,0,0)";
    // The end would be at this point if the volume had been moved but not turned.
    EXPECT_FALSE(hit->Test(D3DXVECTOR3(3, 0, 2), 0.1f));
    const std::size_t before = scene.GetHits().size();
    EXPECT_FALSE(scene.CreateTrapHit("no_such_trap", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), true));
    EXPECT_EQ(scene.GetHits().size(), before) << "no hit from no definition";
    group.erase("spikes_test");
}

// ---------------------------------------------------------------- after-images

struct AfterImageTest : ::testing::Test {
    // The flag lives in a game state shared beyond this fixture. TearDown also runs when an ASSERT
    // leaves a test early, so a test that switches the flag off cannot affect the next one. There
    // may be no state at this time, hence the check.
    void TearDown() override
    {
        if (thv::CGameState* state = thv::CGameState::GetInstanceIfAny())
            state->visualAF = true;
    }
    thv::CScene scene;
    // D3DXMatrixTranslation writes through a pointer, while a member initialiser needs a value, so
    // a lambda called on the spot builds the matrix. The position (2, 0, 3) is told apart from the
    // origin by the pose check.
    bren::TransformNodeRef source = bren::CreateTransformNode("source", [] {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 2, 0, 3);
        return m;
    }());
    thv::VisualRef visual{new thvtest::RiggedVisual()};
};

TEST_F(AfterImageTest, ColoursSplitFromArgbAndTheImageFadesOverItsFrames)
{
    scene.AddVisualAfterImage(*source, visual, 0xFF000000u, 0x00FFFFFFu, 4, D3DXVECTOR3(0, 0, 0),
                              D3DXVECTOR3(0, 0, 0));
    ASSERT_EQ(scene.GetSceneObjects().size(), 1u);
    // A plain pointer into an object the scene's list holds. It is good until the update that
    // removes the image, so nothing below uses it after that.
    auto* image = dynamic_cast<thv::CVisualAfterImage*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(image, nullptr);
    // The top byte of the number is the alpha and ends up in w: 0xFF000000 is opaque black, (0, 0,
    // 0, 1), and 0x00FFFFFF is white with alpha 0.
    EXPECT_EQ(image->GetColourFrom(), D3DXVECTOR4(0, 0, 0, 1));
    EXPECT_EQ(image->GetColourTo(), D3DXVECTOR4(1, 1, 1, 0));
    EXPECT_NE(image->GetVisual().get(), visual.get()) << "a copy of the source visual";
    EXPECT_EQ(image->GetNode()->GetName(), "visAF");
    EXPECT_EQ(image->GetNode()->GetParent(), scene.GetRoot().get());
    EXPECT_EQ(image->GetNode()->GetLocalMatrix()._41, 2.0f) << "at the source's pose";
    // Four updates for four frames finish the image, but it is still listed; the fifth update
    // takes it out. That is why its frame count can be read in between.
    for (int i = 0; i < 4; ++i)
        scene.UpdateCommands();
    EXPECT_EQ(image->GetFrame(), 4);
    EXPECT_FALSE(image->IsAlive());
    // The node is held by its own reference before the last update, so its parent can still be
    // checked once the image has left the list.
    const bren::TransformNodeRef node = image->GetNode();
    scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
    EXPECT_EQ(node->GetParent(), nullptr) << "finished: detached";
}

TEST_F(AfterImageTest, ZeroFramesIsFinishedByTheNextStep)
{
    scene.AddVisualAfterImage(*source, visual, 0xFFFFFFFFu, 0, 0, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
    ASSERT_EQ(scene.GetSceneObjects().size(), 1u);
    // An image of no frames is finished as soon as it is made, yet it is listed until the next
    // update, just like one that has run its course.
    EXPECT_FALSE(scene.GetSceneObjects().front()->IsAlive());
    scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
}

TEST_F(AfterImageTest, VisualAfOffMakesNothing)
{
    // The switch is part of the game state, so the fixture is started before the instance is asked
    // for.
    thvtest::MapFixture fx(thvtest::MapFixture::Options{{}, false});
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CGameState::GetInstance().visualAF = false;
    scene.AddVisualAfterImage(*source, visual, 0xFFFFFFFFu, 0, 5, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
    EXPECT_TRUE(scene.GetSceneObjects().empty());
    // An empty object list alone would not show a node left hanging in the scene, so the root is
    // checked too.
    EXPECT_TRUE(scene.GetRoot()->GetChildren().empty());
}

TEST(SceneEffectTest, ManagedNumbersAreNeverReusedAndDeletingTwiceDoesNothing)
{
    // Numbers start at 1 and go up even after a deletion. A script that still holds the number 1
    // can therefore not delete the effect that came later by mistake. An empty effect takes a
    // number as well.
    thv::CScene scene;
    const std::int32_t first = scene.AddManagedEffect(bren::EffectRef());
    scene.DeleteManagedEffect(first);
    scene.DeleteManagedEffect(first);
    const std::int32_t second = scene.AddManagedEffect(bren::EffectRef());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // A number that was not given out is ignored in the same way as one already deleted.
    scene.DeleteManagedEffect(99);
}

// ---------------------------------------------------------------- entities

TEST(DirectionOrRandomTest, ZeroGivesARandomHorizontalUnitVector)
{
    // The direction is random, so one draw could pass by luck; twenty are checked. The y part has
    // to be exactly 0, the length 1 within rounding.
    for (int i = 0; i < 20; ++i) {
        const D3DXVECTOR3 d = thv::DirectionOrRandom(D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(d.y, 0.0f);
        EXPECT_NEAR(d.x * d.x + d.z * d.z, 1.0f, 1e-5f);
    }
    // A direction that is not zero is brought to length 1, not replaced.
    const D3DXVECTOR3 d = thv::DirectionOrRandom(D3DXVECTOR3(0, 0, 2));
    EXPECT_EQ(d, D3DXVECTOR3(0, 0, 1));
}

// Builds a definition in memory, so a test needs no .etml file. Scripts not given are set to empty
// text.
thv::EntityDefRef Def(const std::string& name, int kind, const std::string& bind = "", const std::string& script = "",
                      const std::string& trigger = "")
{
    thv::EntityDefRef def(new thv::CEntityDef());
    def->name = name;
    def->triggerKind = kind;
    def->bindscript.SetText(bind);
    def->script.SetText(script);
    def->triggerScript.SetText(trigger);
    return def;
}

// A global of the state as a number (-1 when not a number).
double Global(bren::CScriptState& state, const char* name)
{
    // Pushes one value and pops it below, so a test can read globals without changing the stack
    // heights it compares.
    lua_getglobal(state.GetState(), name);
    const double v = lua_isnumber(state.GetState(), -1) ? lua_tonumber(state.GetState(), -1) : -1.0;
    lua_pop(state.GetState(), 1);
    return v;
}

std::string TypeOf(bren::CScriptState& state, const char* name)
{
    lua_getglobal(state.GetState(), name);
    const std::string type = lua_typename(state.GetState(), lua_type(state.GetState(), -1));
    lua_pop(state.GetState(), 1);
    return type;
}

class EntityTest : public playertest::PlayerTest {
protected:
    // By default the entity stands 1 in front of the origin and looks back at it.
    thv::ScriptEntityRef Make(const thv::EntityDefRef& def, const D3DXVECTOR3& at = D3DXVECTOR3(0, 0, 1),
                              const D3DXVECTOR3& dir = D3DXVECTOR3(0, 0, -1))
    {
        return thv::ScriptEntityRef(new thv::CScriptEntity(7, def, "test.etml", at, dir, D3DXVECTOR3(1, 1, 1)));
    }
};

TEST_F(EntityTest, PlainEntityStaysInWithAnEmptyVisual)
{
    thv::ScriptEntityRef e = Make(Def("plain", 0));
    e->EnterScene(scene);
    EXPECT_TRUE(e->IsActive());
    EXPECT_EQ(e->GetScene(), &scene);
    // An entity with no visual still gets a node under the scene's root, and it counts as active.
    EXPECT_FALSE(e->HasVisual());
    EXPECT_EQ(e->GetNode()->GetParent(), scene.GetRoot().get());
    EXPECT_TRUE(e->GetTrigger().empty()) << "kind 0 makes no trigger";
    e->LeaveScene(scene);
    EXPECT_EQ(e->GetScene(), nullptr);
    EXPECT_EQ(e->GetNode()->GetParent(), nullptr);
}

TEST_F(EntityTest, FalseBindscriptOrKindOneScriptKeepsItOut)
{
    // An entity can be refused in two ways: by its bindscript, or, for kind 1, by the script that
    // runs at entry. Both have to leave it without a scene and without a parent node, as if it had
    // not been entered.
    for (const thv::EntityDefRef& def : {Def("shy", 0, "return false"), Def("shy", 1, "", "return false")}) {
        thv::ScriptEntityRef e = Make(def);
        e->EnterScene(scene);
        EXPECT_FALSE(e->IsActive());
        EXPECT_EQ(e->GetScene(), nullptr);
        EXPECT_EQ(e->GetNode()->GetParent(), nullptr);
    }
}

TEST_F(EntityTest, KindOneRunsItsScriptAtEntryInTheSharedState)
{
    // The script adds to what it finds, so the value 1 shows that entry ran it exactly once,
    // without an Update.
    thv::ScriptEntityRef e = Make(Def("always", 1, "", "runs = (runs or 0) + 1"));
    e->EnterScene(scene);
    ASSERT_TRUE(e->IsActive());
    EXPECT_EQ(Global(e->GetScriptState(nullptr), "runs"), 1.0);
    EXPECT_TRUE(e->HasOwnState());
}

TEST_F(EntityTest, ScriptStatesOpenTheirLibrariesAndGlobals)
{
    thv::ScriptEntityRef e = Make(Def("lib", 0));
    e->EnterScene(scene);
    bren::CScriptState& state = e->GetScriptState(nullptr);
    EXPECT_EQ(TypeOf(state, "sys"), "table");
    EXPECT_EQ(TypeOf(state, "var"), "table");
    EXPECT_EQ(TypeOf(state, "sprite"), "table");
    EXPECT_EQ(TypeOf(state, "act"), "nil") << "not an entity library";
    EXPECT_EQ(TypeOf(state, "task"), "nil");
    // Two globals are pushed one after the other, so each is at the top when it is read; both are
    // popped together at the end. They are raw addresses of this very entity and scene.
    lua_getglobal(state.GetState(), "g_entity");
    EXPECT_EQ(lua_touserdata(state.GetState(), -1), static_cast<void*>(e.get()));
    lua_getglobal(state.GetState(), "g_map");
    EXPECT_EQ(lua_touserdata(state.GetState(), -1), static_cast<void*>(&scene));
    lua_pop(state.GetState(), 2);
}

TEST_F(EntityTest, DoubleBangGivesEachVisitorItsOwnState)
{
    // Neither entity enters the scene: the state is made when it is first asked for. The leading
    // "!!" in the name is what separates the visitors.
    thv::CPlayerChar& visitor = Enter(0);
    thv::ScriptEntityRef shared = Make(Def("npc", 0));
    thv::ScriptEntityRef own = Make(Def("!!npc", 0));
    EXPECT_EQ(&shared->GetScriptState(nullptr), &shared->GetScriptState(&visitor));
    EXPECT_NE(&own->GetScriptState(nullptr), &own->GetScriptState(&visitor));
    EXPECT_EQ(&own->GetScriptState(&visitor), &own->GetScriptState(&visitor));
    // The two states are the one for no visitor and the one for the player; the repeated call
    // added none.
    EXPECT_EQ(own->GetVisitorStateCount(), 2u);
    EXPECT_FALSE(own->HasOwnState());
}

TEST_F(EntityTest, GoneVisitorsLeaveNoStateBehind)
{
    thv::ScriptEntityRef own = Make(Def("!!npc", 0));
    thv::CPlayerChar& first = Enter(0);
    own->GetScriptState(&first);
    scene.RemoveEntity(first.GetId());
    // The harness keeps a plain pointer to the player character. After the removal it must not be
    // used, so it is cleared before the next Enter.
    pc = nullptr;
    thv::CPlayerChar& second = Enter(0);
    own->GetScriptState(&second);
    EXPECT_EQ(own->GetVisitorStateCount(), 1u) << "the gone visitor's state is dropped";
}

TEST_F(EntityTest, BoundCharacterCarriesTheEntity)
{
    thv::CPlayerChar& c = Enter(0);
    thv::ScriptEntityRef e = Make(Def("lamp", 0));
    e->EnterScene(scene);
    e->BindCharacter(&c);
    // The character is moved after binding, and the entity takes over place and direction in its
    // own Update, not at once.
    c.Place(D3DXVECTOR3(4, 0, 2), D3DXVECTOR3(1, 0, 0));
    e->Update();
    EXPECT_NEAR(e->GetNextFeet().x, c.GetNextFeet().x, 1e-5f);
    EXPECT_NEAR(e->GetNextFeet().z, c.GetNextFeet().z, 1e-5f);
    EXPECT_NEAR(e->GetDirection().x, 1.0f, 1e-5f);
    scene.RemoveEntity(c.GetId());
    pc = nullptr;
    EXPECT_EQ(e->GetBoundCharacter(), nullptr) << "a gone character unbinds itself";
    // There is nothing left to follow; the update has to get by without a character.
    e->Update();
}

// ---------------------------------------------------------------- triggers

class TriggerTest : public EntityTest {
protected:
    // The entity with a counting script at (0, 0, 1) facing the player; the player at the origin
    // facing +Z, standing.
    thv::ScriptEntityRef Place(int kind, const std::string& trigger = "")
    {
        // The player is in the scene before the entity enters it, so a test can start with the
        // first frame.
        Enter(0);
        pc->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        thv::ScriptEntityRef e = Make(Def("door", kind, "", "fired = (fired or 0) + 1", trigger));
        e->EnterScene(scene);
        return e;
    }
    // Global gives -1 while the script has not run at all. This is raised to 0 so that tests can
    // compare counts.
    double Fired(thv::CScriptEntity& e) { return std::max(0.0, Global(e.GetScriptState(nullptr), "fired")); }
    // One frame of the entity with the pad word pushed into the player's device.
    void Frame(thv::CScriptEntity& e, std::uint16_t pad = 0)
    {
        // The pad word has to be pushed before the update that reads it. Just the entity is
        // updated, so the player stays where Place put it from frame to frame.
        pc->GetInputDevice().PushPadWord(pad);
        e.Update();
    }
};

TEST_F(TriggerTest, EnterFiresOnceAndAgainAfterLeaving)
{
    for (int kind : {2, 5}) {
        thv::ScriptEntityRef e = Place(kind);
        pc->Place(D3DXVECTOR3(0, 0, 0.8f), D3DXVECTOR3(0, 0, 1));
        // The player stands 0.2 from the entity during three frames, but the visit counts once, on
        // entering.
        for (int i = 0; i < 3; ++i)
            Frame(*e);
        EXPECT_EQ(Fired(*e), 1.0) << kind;
        pc->Place(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 1));
        // A frame has to run while the player is away, or the trigger would not notice the leaving
        // and the return would not count as new.
        Frame(*e);
        pc->Place(D3DXVECTOR3(0, 0, 0.8f), D3DXVECTOR3(0, 0, 1));
        Frame(*e);
        EXPECT_EQ(Fired(*e), 2.0) << kind;
        // The next pass enters a player again, so this one has to go first.
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

TEST_F(TriggerTest, PressKindsFireOnNewEdgesOfTheirButtons)
{
    struct Case {
        int kind;
        std::uint16_t button;
        bool fires;
    } cases[] = {
        {3, 0x40, true}, {3, 0x10, false}, {8, 0x40, true}, {8, 0x10, false},
        {11, 0x10, true}, {11, 0x40, true}, {9, 0x40, false}, // back-to: the player faces it
    };
    for (const Case& c : cases) {
        thv::ScriptEntityRef e = Place(c.kind);
        pc->Place(D3DXVECTOR3(0, 0, 0.5f), D3DXVECTOR3(0, 0, 1));
        // A frame with no button comes first, so that the press in the next frame is a new edge.
        Frame(*e);
        Frame(*e, c.button);
        EXPECT_EQ(Fired(*e), c.fires ? 1.0 : 0.0) << c.kind << " " << c.button;
        Frame(*e, c.button);
        EXPECT_EQ(Fired(*e), c.fires ? 1.0 : 0.0) << "held: no new edge";
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

TEST_F(TriggerTest, PressNeedsTheStandMotion)
{
    thv::ScriptEntityRef e = Place(3);
    visual->SetMotions({"run"});
    // The same kind and button fire in the test above; the motion is what makes the difference
    // here.
    pc->SetMotion("run", 0);
    Frame(*e);
    Frame(*e, 0x40);
    EXPECT_EQ(Fired(*e), 0.0);
}

TEST_F(TriggerTest, PushFiresOnTheEleventhFrameAndRestartsAfterAGap)
{
    thv::ScriptEntityRef e = Place(4);
    // Pushing along the entity's facing (-Z): the pad's down bit through the camera node.
    const std::uint16_t down = 0x2;
    pc->Place(D3DXVECTOR3(0, 0, 0.5f), D3DXVECTOR3(0, 0, 1));
    // Ten frames of pushing are one too few. The empty frame after them sets the count back to
    // zero; without that, the first frame of the second run would already be the eleventh.
    for (int i = 0; i < 10; ++i)
        Frame(*e, down);
    EXPECT_EQ(Fired(*e), 0.0);
    Frame(*e);
    for (int i = 0; i < 10; ++i)
        Frame(*e, down);
    EXPECT_EQ(Fired(*e), 0.0) << "the gap restarted the count";
    Frame(*e, down);
    EXPECT_EQ(Fired(*e), 1.0);
    for (int i = 0; i < 15; ++i)
        Frame(*e, down);
    EXPECT_EQ(Fired(*e), 1.0) << "not again until the visitor leaves";
}

TEST_F(TriggerTest, FalseTriggerScriptVetoesAndNoKindMakesNoTrigger)
{
    // The script is false just when a visitor is set, so the veto also shows that g_visitor is in
    // place before the trigger script runs.
    thv::ScriptEntityRef e = Place(2, "return g_visitor == nil");
    pc->Place(D3DXVECTOR3(0, 0, 0.8f), D3DXVECTOR3(0, 0, 1));
    Frame(*e);
    EXPECT_EQ(Fired(*e), 0.0);
    for (int kind : {0, 12}) {
        // The entity already has a trigger of kind 2; changing to a kind that makes none takes it
        // away.
        e->SetTriggerKind(kind);
        EXPECT_TRUE(e->GetTrigger().empty()) << kind;
    }
}

TEST_F(TriggerTest, AVisitorAtAReusedIdStartsWithAFreshRecord)
{
    thv::ScriptEntityRef e = Place(2);
    pc->Place(D3DXVECTOR3(0, 0, 0.8f), D3DXVECTOR3(0, 0, 1));
    Frame(*e);
    ASSERT_EQ(Fired(*e), 1.0);
    // This record says that the visitor is inside. Carried over to the next character, it would
    // keep the newcomer's entry from firing.
    ASSERT_EQ(e->GetTrigger()->GetRecordCount(), 1u);
    scene.RemoveEntity(pc->GetId());
    pc = nullptr;
    Enter(0);
    pc->Place(D3DXVECTOR3(0, 0, 0.8f), D3DXVECTOR3(0, 0, 1));
    Frame(*e);
    EXPECT_EQ(Fired(*e), 2.0) << "the newcomer is not taken as already inside";
    EXPECT_EQ(e->GetTrigger()->GetRecordCount(), 1u) << "the gone visitor's record is dropped";
}

// A kind-1 entity fires on every check, also while the run its entry started still waits: that
// run is left alone (no visitor globals pushed into its suspended state, no second run) and
// goes on; once it has ended the next check starts a new one, for the visitor.
TEST_F(TriggerTest, AWaitingRunIsLeftAloneUntilItEnds)
{
    Enter(0);
    pc->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    thv::ScriptEntityRef e =
        Make(Def("clock", 1, "", "fired = (fired or 0) + 1 sys.wait(sys.timer_f(3)) seen = g_visitor ~= nil"));
    e->EnterScene(scene);
    bren::CScriptState& state = e->GetScriptState(nullptr);
    ASSERT_EQ(state.GetRunState(), bren::CScriptState::Yielded);
    // Measured while the run is suspended, with its values on the stack. Anything pushed by a
    // visit would show up as a greater height.
    const int top = state.GetTop();
    for (int i = 0; i < 3; ++i) {
        Frame(*e);
        EXPECT_EQ(Fired(*e), 1.0) << i;
        EXPECT_EQ(state.GetTop(), top) << i;
    }
    // Stops in the frame where the second run starts. That run then waits as well and has not yet
    // overwritten what the first one left in "seen". The limit of three frames keeps a failure
    // from looping on.
    for (int i = 0; i < 3 && Fired(*e) < 2.0; ++i)
        Frame(*e);
    EXPECT_EQ(Fired(*e), 2.0);
    // lua_toboolean gives false for a missing value too, so the type is checked first to prove
    // that the first run got to its end.
    EXPECT_EQ(TypeOf(state, "seen"), "boolean");
    lua_getglobal(state.GetState(), "seen");
    EXPECT_FALSE(lua_toboolean(state.GetState(), -1)) << "the entry's run saw no visitor";
    lua_pop(state.GetState(), 1);
    lua_getglobal(state.GetState(), "g_visitor");
    EXPECT_EQ(lua_touserdata(state.GetState(), -1), static_cast<void*>(pc)) << "the second run is the visitor's";
    lua_pop(state.GetState(), 1);
}

// While a window is open on the player's display the player visits nothing, so an entity that
// fires on every check (kind 1) or on a press waits until the window has finished.
TEST_F(TriggerTest, AnOpenWindowHoldsVisitsUntilItFinishes)
{
    for (int kind : {1, 3}) {
        thv::ScriptEntityRef e = Place(kind);
        pc->Place(D3DXVECTOR3(0, 0, 0.5f), D3DXVECTOR3(0, 0, 1));
        // Kind 1 has already fired at entry and starts from 1, kind 3 from 0, so the checks
        // compare with this count and not with a fixed number.
        const double before = Fired(*e);
        bren::ref_object<thv::CWindowTask> window(new thv::CWindowTask());
        player.GetHud()->OpenWindow(window);
        // Each pass releases and presses again, offering three new edges. One that got through the
        // open window would raise the count.
        for (int i = 0; i < 3; ++i) {
            Frame(*e);
            Frame(*e, 0x40);
        }
        EXPECT_EQ(Fired(*e), before) << kind;
        // The window is still the one set on the HUD; being finished is enough to let visits
        // through again.
        window->Finish();
        Frame(*e);
        Frame(*e, 0x40);
        // Greater, not one more, because kind 1 may fire in both frames.
        EXPECT_GT(Fired(*e), before) << kind << ": the finished window holds nothing";
        // The HUD is shared by both passes, so the window is taken off before the next one.
        player.GetHud()->OpenWindow(thv::WindowRef());
        scene.RemoveEntity(pc->GetId());
        pc = nullptr;
    }
}

// Each visit's globals leave the entity's state stack as they found it, however often it is visited.
TEST_F(TriggerTest, VisitsLeaveTheStateStackAsTheyFoundIt)
{
    thv::ScriptEntityRef e = Place(3);
    pc->Place(D3DXVECTOR3(0, 0, 0.5f), D3DXVECTOR3(0, 0, 1));
    bren::CScriptState& state = e->GetScriptState(nullptr);
    const int top = state.GetTop();
    for (int i = 1; i <= 4; ++i) {
        Frame(*e);
        Frame(*e, 0x40);
        // A visit that did not fire would trivially leave the stack alone, so the count is
        // asserted first.
        ASSERT_EQ(Fired(*e), double(i));
        EXPECT_EQ(state.GetTop(), top) << i;
    }
}

} // namespace
