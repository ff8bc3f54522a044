// The character base on the harness: construction, the death script, motion changes, the
// ground-checked step, scene entry and exit, nodes, directions, effects at anchors and the
// state taken from the visual.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/effect/effect_manager.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/data/attack_tables.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_char.h"
#include "tests/game/app/boot_fixture.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/game/world/world_fixture.h"
#include "tests/support/hero_passives.h"

namespace {

using charharness::FakeScene;
using charharness::TestCharacter;
using worldtest::ExpectNear;

bren::TransformNodeRef NewNode(const char* name) { return worldtest::NewNode(name); }

TEST(CharacterBase, ConstructionSetsTheStartValuesAndMakesTheHandlerLast)
{
    TestCharacter c(-2);
    EXPECT_EQ(c.GetSide(), -2);
    EXPECT_EQ(c.GetGroup(), -2);
    EXPECT_EQ(c.GetPushWeight(), 128);
    EXPECT_EQ(c.GetDamageHandler().savedPushWeight, 128) << "made after the push weight was set";
    EXPECT_EQ(c.GetDamageHandler().GetOwner(), &c);
    EXPECT_EQ(c.GetCommandFlag(), 1);
    EXPECT_TRUE(c.GetSelfReference().empty());
    EXPECT_EQ(c.GetScene(), nullptr);
    EXPECT_EQ(c.GetAttackHits(), nullptr);
    // FromInput leads from a character's input part back to the character itself, and a null input
    // gives null.
    EXPECT_EQ(thv::CCharacter::FromInput(&c.GetInput()), &c);
    EXPECT_EQ(thv::CCharacter::FromInput(nullptr), nullptr);
    EXPECT_FALSE(c.IsAlive()) << "0 hit points";
    c.SetHp(1);
    EXPECT_TRUE(c.IsAlive());
    EXPECT_NE(c.GetId(), 0u);
}

TEST(CharacterBase, AnUnknownIdKindThrowsInvalidType)
{
    // The exception is caught by hand because its text is checked, not just its type.
    try {
        TestCharacter c(1, 3);
        FAIL() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("InvalidType"), std::string::npos) << e.what();
    }
}

TEST(CharacterBase, TheDeathScriptDecidesWhetherTheCharacterStaysActive)
{
    struct Case {
        const char* script;
        bool active;
        std::vector<std::uint32_t> voices;
    };
    // Only a script that answers false keeps the character active; no answer, true or an error
    // lets it go inactive. Voice 70 sounds whenever there is a script, even a failing one, and an
    // empty script gives none. The line with the globals answers true only if g_char and g_visitor
    // are the same and g_map is absent, so a wrong global would leave the character active.
    const Case cases[] = {
        {"", false, {}},
        {"return false", true, {70}},
        {"local x = 1", false, {70}},
        {"return true", false, {70}},
        {"return g_char ~= nil and g_visitor == g_char and g_map == nil", false, {70}},
        // A broken script is logged and counts as one that answers nothing: the character is
        // not left to die again on every frame.
        {"error('a broken death script')", false, {70}},
        {"char.getpos('not a character')", false, {70}},
    };
    for (const Case& c : cases) {
        TestCharacter character;
        character.deathScript = c.script;
        character.Deactivate();
        EXPECT_EQ(character.IsActive(), c.active) << c.script;
        EXPECT_EQ(character.voices, c.voices) << c.script;
    }
}

TEST(CharacterBase, InASceneTheDeathScriptSeesTheMap)
{
    FakeScene scene;
    TestCharacter* c = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 0));
    // The answer carries the finding out of the script: with g_map set the comparison is false,
    // and false keeps the character active.
    c->deathScript = "return g_map == nil";
    c->Deactivate();
    EXPECT_TRUE(c->IsActive()) << "g_map is set in a scene";
    c->deathScript = "return true";
    c->Deactivate();
    EXPECT_FALSE(c->IsActive());
    c->Deactivate();
    EXPECT_EQ(c->voices.size(), 2u) << "an inactive character runs no script";
    // A library call that fails (a map item asked for outside an entity's script) is logged and
    // the death goes on: the character is not left to die again on every frame.
    TestCharacter* d = charharness::AddCharacter(scene, D3DXVECTOR3(1, 0, 0));
    // The script ends in an answer of false, which would keep the character active. Its being
    // inactive afterwards shows that the failed call ended the script before that answer.
    d->deathScript = "map.addMapItem('normal:1', 'null', -1, 0, 0, 0, 0, 0, 1, {seed = '12'}) return false";
    EXPECT_NO_THROW(d->Deactivate());
    EXPECT_FALSE(d->IsActive());
}

TEST(CharacterBase, ReturningToABasicMotionCallsTheHookFirst)
{
    struct Case {
        const char* from;
        const char* to;
        bool hook;
    };
    // The hook belongs to the change from an action motion to a basic one. Swing to stand and cast
    // to run2 call it; run to stand stays among basic motions, and swing to cast among actions, so
    // neither does.
    const Case cases[] = {
        {"swing", "stand", true}, {"cast", "run2", true},    {"run", "stand", false},
        {"stand", "stand", false}, {"swing", "cast", false}, {"swing", "swing", false},
    };
    for (const Case& c : cases) {
        TestCharacter character;
        character.Rig().SetMotions({"stand", "run", "run2", "swing", "cast"});
        // The starting motion is set on the visual directly, past SetMotion, so that preparing the
        // case cannot itself call the hook.
        character.Visual().SetAnimationByName(c.from, 0);
        character.SetMotion(c.to, 3);
        EXPECT_EQ(character.returns.size(), c.hook ? 1u : 0u) << c.from << " -> " << c.to;
        // Together with the hook the brain is told state 0, once; without the hook it hears
        // nothing.
        EXPECT_EQ(character.brain->states, c.hook ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{})
            << c.from << " -> " << c.to;
        EXPECT_EQ(character.GetCurrentMotionName(), c.to);
        // The frame is applied in every case, also when the motion asked for is already the
        // current one.
        EXPECT_EQ(character.Visual().frame, 3);
    }
}

TEST(CharacterBase, TheStepTestsTheGroundOnlyWhenMoving)
{
    FakeScene scene;
    TestCharacter* c = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 0));
    // Taken after the character has entered, so that only the queries made by ApplyMove are
    // counted.
    const int before = scene.groundQueries;
    // Each component is the float epsilon in size, one of them negative, so the limit is on the
    // absolute value and still counts as standing. The 2.4e-07 further down is about twice that,
    // and one such component is enough for a query.
    c->AddMove(D3DXVECTOR3(1.1920929e-07f, -1.1920929e-07f, 1.1920929e-07f));
    c->ApplyMove();
    EXPECT_EQ(scene.groundQueries, before) << "every component at most epsilon";
    c->AddMove(D3DXVECTOR3(0, 0, 2.4e-07f));
    c->ApplyMove();
    EXPECT_EQ(scene.groundQueries, before + 1);
    c->AddMove(D3DXVECTOR3(1, 0, 0));
    c->ApplyMove();
    ExpectNear(c->GetNextFeet(), 1, 0, 2.4e-07f);
}

TEST(CharacterBase, AMoveOntoAPlaceWithoutGroundIsUndoneAndTheFallCleared)
{
    FakeScene scene;
    // At this z the ground ends somewhere between x 9.5 and 10.5: the step to 10.5 is refused and
    // the feet go back to 9.5.
    TestCharacter* c = charharness::AddCharacter(scene, D3DXVECTOR3(9.5f, 0, 11));
    c->SetDirection(D3DXVECTOR3(1, 0, 0));
    // A falling speed is set first so that its clearing can be seen; the direction must survive
    // the undone move.
    c->GetPhysics()->SetVelocity(D3DXVECTOR3(0, -0.5f, 0));
    c->AddMove(D3DXVECTOR3(1, 0, 0));
    c->ApplyMove();
    ExpectNear(c->GetNextFeet(), 9.5f, 0, 11);
    ExpectNear(c->GetPhysics()->GetVelocity(), 0, 0, 0);
    ExpectNear(c->GetDirection(), 1, 0, 0);
    // Shows that the refused move is not kept pending: had it been, the two would cancel out and
    // the feet would stay at 9.5 instead of reaching 8.5.
    c->AddMove(D3DXVECTOR3(-1, 0, 0));
    c->ApplyMove();
    ExpectNear(c->GetNextFeet(), 8.5f, 0, 11);
}

TEST(CharacterBase, OutsideASceneThereIsNoGroundAndTheRecordStays)
{
    TestCharacter c;
    // Marker values, so that any write to the record would show.
    c.GetGroundRecord().groundPoint = D3DXVECTOR3(1, 2, 3);
    EXPECT_FALSE(c.UpdateGround());
    ExpectNear(c.GetGroundRecord().groundPoint, 1, 2, 3);
    thv::CMotionState probe;
    EXPECT_FALSE(c.ProbeGround(probe));

    FakeScene scene;
    TestCharacter* inside = charharness::AddCharacter(scene, D3DXVECTOR3(3, 0, 4));
    EXPECT_TRUE(inside->UpdateGround());
    ExpectNear(inside->GetGroundRecord().groundPoint, 3, 0, 4);
}

TEST(CharacterBase, LeavingTheSceneEmptiesEveryCopyOfTheSelfReference)
{
    FakeScene scene;
    auto* c = new TestCharacter();
    // This reference keeps the character alive after the scene has dropped it, so it can still be
    // asked below.
    bren::ref_object<thv::CActor> keep(c);
    scene.AddEntity(keep);
    EXPECT_EQ(c->GetScene(), &scene);
    ASSERT_EQ(c->GetSelfReference().get(), c);
    // One entry is copied from the character and one looked up by id. Both must empty on removal,
    // because a holder elsewhere has no other sign that the character left.
    thv::ActorEntry copy = c->GetSelfReference();
    thv::ActorEntry found = scene.FindEntityEntry(c->GetId());
    EXPECT_EQ(found.get(), c);
    EXPECT_EQ(scene.GetCharacters(), std::vector<thv::CCharacter*>{c});

    scene.RemoveEntity(c->GetId());
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(c->GetSelfReference().empty());
    EXPECT_EQ(c->GetScene(), nullptr);
    EXPECT_TRUE(scene.FindEntityEntry(c->GetId()).empty());

    // Entering a scene that does not hold the id gives an empty self reference.
    c->EnterScene(&scene);
    // Calling EnterScene directly skips AddEntity, so the lookup of the character's own id finds
    // nothing, even though the scene link is set.
    EXPECT_TRUE(c->GetSelfReference().empty());
    c->LeaveScene(&scene);
}

TEST(CharacterBase, EnteringPlaysStandAndRestartsTheTracks)
{
    FakeScene scene;
    auto* c = new TestCharacter();
    // Stand is listed second, so playing it shows that entry picks the motion by name and not the
    // first of the list.
    c->Rig().SetMotions({"swing", "stand"});
    scene.AddEntity(bren::ref_object<thv::CActor>(c));
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    EXPECT_EQ(c->returns, std::vector<std::string>{"stand"});
}

TEST(CharacterBase, NodeMinusFiveIsTheFirstAnchorsAndMinusTwoTheOwnNode)
{
    TestCharacter c;
    auto& v = c.Rig();
    // Eight entries make the indices 6 and 7 valid. Without a head sphere node -5 falls to node 6;
    // once a head sphere naming node 7 is set, the same request gives node 7.
    v.nodes.resize(8);
    v.nodes[6] = NewNode("n6");
    v.nodes[7] = NewNode("n7");
    EXPECT_EQ(c.GetAttachNode(-5).get(), v.nodes[6].get());
    EXPECT_EQ(c.GetAttachNode(-2).get(), c.GetNode().get());
    v.head = thv::SphereRef(new thv::CSphere(7, 0.5f, D3DXVECTOR3(0, 0, 0)));
    EXPECT_EQ(c.GetAttachNode(-5).get(), v.nodes[7].get());
}

TEST(CharacterBase, DirectionsAreTheWorldObjectsNegated)
{
    TestCharacter c;
    // A vector of length 2 comes back with length 1: the direction is normalized when set.
    c.SetDirection(D3DXVECTOR3(0, 0, 2));
    ExpectNear(c.GetDirection(), 0, 0, 1);
    D3DXVECTOR3 plain;
    // The qualified call goes past the character's own version and shows the stored, opposite
    // direction.
    c.CWorldObject::GetDirection(plain);
    ExpectNear(plain, 0, 0, -1);
    c.SetDirection(D3DXVECTOR3(1, 0, 0));
    ExpectNear(c.GetDirection(), 1, 0, 0);
    c.TurnToTarget(D3DXVECTOR3(-1, 0, 0));
    ExpectNear(c.GetDirection(), -1, 0, 0);
}

TEST(CharacterBase, OrientationCommandsTurnTheVisualOrTheCharacter)
{
    TestCharacter c;
    auto& v = c.Rig();
    bren::CTransformNode& root = *v.GetNode();
    D3DXVECTOR3 axis;

    // This call takes degrees while SetOrientationEx takes radians. Both set the angle rather than
    // add to it: after 90 degrees, half a turn gives -z, where adding up to 270 degrees would have
    // given -x.
    c.SetOrientation(90.0f);
    axis = root.GetLocalAxis(2);
    ExpectNear(axis, 1, 0, 0, 1e-5f);
    c.SetOrientationEx(1, 100, 3.14159265f);
    axis = root.GetLocalAxis(2);
    ExpectNear(axis, 0, 0, -1, 1e-5f);
    // The character itself did not turn: it faces its model's -z.
    ExpectNear(c.GetDirection(), 0, 0, -1);

    // With 200 in place of 100 the character itself turns: a quarter turn takes its direction from
    // -z to -x.
    c.SetOrientationEx(1, 200, 3.14159265f / 2);
    ExpectNear(c.GetDirection(), -1, 0, 0, 1e-5f);

    // A scale of 2 is put on first because 255 has to clear the rotation without resetting the
    // whole matrix. The angle of 1.0 passed with it has no effect on the result.
    root.SetScale(2, 2, 2);
    c.SetOrientationEx(0, 255, 1.0f);
    const D3DXMATRIX& m = root.GetLocalMatrix();
    EXPECT_NEAR(m._11, 2.0f, 1e-5f) << "the rotation goes, the scale stays";
    EXPECT_NEAR(m._13, 0.0f, 1e-5f);
    EXPECT_NEAR(m._33, 2.0f, 1e-5f);

    // A node index keeps that node in place while the root turns about it.
    v.nodes.resize(4);
    // The node sits off the z axis on purpose. At y 1 under a scale of 2, a turn of 1 radian about
    // z would carry it about 1.7 sideways if the root did not shift to make up for it.
    v.nodes[3] = NewNode("n3");
    v.nodes[3]->SetPosition(0, 1, 0);
    root.AddChild(v.nodes[3]);
    D3DXVECTOR3 before;
    v.nodes[3]->GetWorldPosition(&before);
    c.SetOrientationEx(2, 3, 1.0f);
    D3DXVECTOR3 after;
    v.nodes[3]->GetWorldPosition(&after);
    ExpectNear(after, before.x, before.y, before.z, 1e-4f);
    EXPECT_GT(std::fabs(root.GetLocalMatrix()._12), 0.1f) << "the root turned about z";

    // A quarter turn more, the same way as the 200 mode's.
    c.AddRotation(90.0f);
    // The quarter turn is added to the direction the character already has, so -x becomes +z.
    ExpectNear(c.GetDirection(), 0, 0, 1, 1e-5f);
}

TEST(CharacterBase, EffectsStartAtTheVisualsAnchors)
{
    FakeScene scene;
    TestCharacter* c = charharness::AddCharacter(scene, D3DXVECTOR3(2, 0, 0));
    auto& v = c->Rig();
    v.nodes.resize(8);
    v.nodes[7] = NewNode("n7");
    v.nodes[6] = NewNode("n6");
    // Node 6 hangs under the character's node and so stands at its feet, x 2. Node 7 gets no
    // parent, as the attached effect is checked by its node and local position only.
    c->GetNode()->AddChild(v.nodes[6]);

    // With the last argument true the effect hangs on the node: it gets the node and the owner,
    // and its position is relative, hence zero.
    EXPECT_FALSE(thv::StartCharacterEffect(*c, 12, 1.0f, true).empty());
    const auto& attached = scene.GetSpawnedEffects().back();
    EXPECT_EQ(attached.number, 12u);
    EXPECT_FLOAT_EQ(attached.scale, 1.0f);
    EXPECT_EQ(attached.node, v.nodes[7].get());
    EXPECT_EQ(attached.owner, c);
    ExpectNear(attached.position, 0, 0, 0);

    // With false nothing is attached, so the effect has neither node nor owner and its position
    // must be the anchor's place in the world.
    thv::StartCharacterEffectAlt(*c, 13, 3.0f, false);
    const auto& loose = scene.GetSpawnedEffects().back();
    EXPECT_EQ(loose.node, nullptr);
    EXPECT_EQ(loose.owner, nullptr);
    EXPECT_FLOAT_EQ(loose.scale, 3.0f);
    // The head anchor's place: node 6 stands at the character's feet.
    ExpectNear(loose.position, 2, 0, 0);

    // The offset is relative to the node the effect hangs on, so it arrives as (0, 1, 0) and not
    // as the world position (2, 1, 0).
    thv::StartCharacterEffectOffset(*c, 14, 1.0f, true, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(scene.GetSpawnedEffects().back().node, c->GetNode().get()) << "the foot anchor is the own node";
    ExpectNear(scene.GetSpawnedEffects().back().position, 0, 1, 0);

    // The visual's scale multiplies the effect's: 2 times 1.5 gives the 3.0 below, and 2 times
    // 0.25 gives the 0.5 of AddScaledEffect.
    v.scale = D3DXVECTOR3(2, 2, 2);
    c->SetDirection(D3DXVECTOR3(1, 0, 0));
    thv::PlayEffectAt(*c, 15, D3DXVECTOR3(5, 0, 5), 0.5f, 1.5f);
    EXPECT_FLOAT_EQ(scene.GetSpawnedEffects().back().scale, 3.0f);
    ExpectNear(scene.GetSpawnedEffects().back().direction, 1, 0, 0);
    c->AddScaledEffect(16, {}, 0, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 0.25f, nullptr);
    EXPECT_FLOAT_EQ(scene.GetSpawnedEffects().back().scale, 0.5f);

    // The act library's rejected-target effect goes the same way.
    c->StartEffectAlt(730, 1.0f, 0);
    EXPECT_EQ(scene.GetSpawnedEffects().back().number, 730u);
}

TEST(CharacterBase, EffectsGoToTheScenesManagerElseTheGames)
{
    // Declared before the scene that points at it, so it is destroyed after that scene.
    bren::CEffectManager own;
    FakeScene scene;
    TestCharacter* c = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 0));
    scene.SetEffectManager(&own);
    EXPECT_EQ(c->GetEffectManager(), &own);
    scene.SetEffectManager(nullptr);
    EXPECT_EQ(c->GetEffectManager(), thv::GetEffectManagerIfAny()) << "a scene without one";
    TestCharacter outside;
    EXPECT_EQ(outside.GetEffectManager(), thv::GetEffectManagerIfAny());
}

// An impact effect that the effect table lacks shows nothing; the hit pass that asked goes on.
TEST(CharacterBase, AnEffectTheTableLacksShowsNothing)
{
    bren::CEffectManager own;
    // A plain scene and not the recording fake, so that the request really reaches the manager's
    // effect table.
    thv::CScene scene;
    scene.SetEffectManager(&own);
    bren::EffectRef effect;
    EXPECT_NO_THROW(effect = scene.AddEffect(999, {}, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 1.0f, nullptr));
    EXPECT_TRUE(effect.empty());
}

TEST(CharacterBase, EffectsOutsideASceneAnswerAnEmptyHandle)
{
    TestCharacter c;
    EXPECT_TRUE(thv::StartCharacterEffect(c, 12, 1.0f, true).empty());
    EXPECT_TRUE(thv::StartCharacterEffectAlt(c, 12, 1.0f, false).empty());
    EXPECT_TRUE(thv::StartCharacterEffectOffset(c, 12, 1.0f, true, D3DXVECTOR3(0, 1, 0)).empty());
    EXPECT_TRUE(thv::PlayEffectAt(c, 12, D3DXVECTOR3(0, 0, 0), 1, 1).empty());
    EXPECT_TRUE(c.AddScaledEffect(12, {}, 0, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 1, nullptr).empty());
}

class CharacterVisualState : public ::testing::Test {
protected:
    // The attack tables are global, so rows left behind would reach the tests that follow.
    void TearDown() override { thv::CAttackData::Clear(); }
    charharness::BehaviorFiles files;
};

TEST_F(CharacterVisualState, TheVisualGivesTracksAttackMapsAndHits)
{
    // The swing's track holds a rotation of 90 on key 0, which the first Step below runs.
    ASSERT_TRUE(files.Write("hero.mta", {"stand", "swing"}, "row 2 swing 20\ncommand AddRotation\nkey 0 90\n"));
    thv::CAttackHitRecord record;
    record.gradeValue = 80;
    // Rows are found by owner, then motion, then number. Only hits and effects get rows for this
    // owner; sounds and voices get none, so that the shared empty map can be checked too.
    thv::g_attackHits["hero"]["swing"][1] = record;
    thv::g_attackEffects["hero"]["swing"][0] = thv::CAttackEffectRecord();

    TestCharacter c;
    auto& v = c.Visual();
    v.SetMotions({"stand", "swing"});
    v.motionList = "hero.mta";
    v.attackOwner = "hero";
    // Attaching the visual is what makes the character take its tracks and maps, so the names and
    // the rows have to be in place before this call.
    c.Rig();
    ASSERT_FALSE(c.GetBehaviorTracks().empty());
    EXPECT_EQ(c.GetBehaviorTracks()->motions.size(), 2u);
    EXPECT_EQ(c.GetAttackHits(), &thv::g_attackHits["hero"]);
    EXPECT_EQ(c.GetAttackEffects(), &thv::g_attackEffects["hero"]);
    EXPECT_EQ(c.GetAttackSounds(), &thv::CAttackData::SoundsOf("hero"));
    EXPECT_TRUE(c.GetAttackSounds()->empty()) << "an owner without rows gets the shared empty map";
    // Every owner without rows is given the same empty map, which is why the voices of this owner
    // can be compared by address with those of another name.
    EXPECT_EQ(c.GetAttackVoices(), &thv::CAttackData::VoicesOf("nobody"));

    v.SetAnimationByName("swing", 0);
    const thv::CAttackHitRecord* hit = c.FindHitDefinition(c.GetMotionName(), 1);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->gradeValue, 80);
    // A number without a row answers null, so callers have to test the pointer.
    EXPECT_EQ(c.FindHitDefinition(c.GetMotionName(), 2), nullptr);

    // The step runs the swing's tracks on the character: a quarter turn on frame 0.
    c.SetDirection(D3DXVECTOR3(0, 0, 1));
    c.Step();
    const D3DXVECTOR3 d = c.GetDirection();
    // Only the size of x is compared: a quarter turn from z ends on the x axis, and which side it
    // ends on is left open here.
    EXPECT_NEAR(std::fabs(d.x), 1.0f, 1e-5f);
    EXPECT_EQ(c.brain->replans, 1) << "the rethink request is taken once";
    c.Step();
    EXPECT_EQ(c.brain->replans, 1);
}

TEST_F(CharacterVisualState, AnUnknownOwnerGetsTheSharedEmptyMapsAndQueriesDecide)
{
    ASSERT_TRUE(files.Write("x.mta", {"stand"}, ""));
    TestCharacter c;
    c.Visual().motionList = "x.mta";
    c.Visual().attackOwner = "nobody";
    // Makes the character's queries refuse the attack maps. The behavior tracks do not depend on
    // them and are still loaded.
    c.attackMaps = false;
    c.Rig();
    EXPECT_EQ(c.GetAttackHits(), nullptr) << "the queries answer false";
    EXPECT_FALSE(c.GetBehaviorTracks().empty());

    TestCharacter d;
    d.Visual().motionList = "x.mta";
    d.Visual().attackOwner = "nobody";
    d.Rig();
    EXPECT_EQ(d.GetAttackHits(), &thv::CAttackData::HitsOf("nobody"));
    EXPECT_TRUE(d.GetAttackHits()->empty());
    EXPECT_TRUE(d.GetVoiceBank().empty()) << "the visual names no voice set";

    TestCharacter e;
    // No motion list was named, so attaching the visual loads nothing and the hits stay null
    // instead of pointing at the shared empty map.
    e.Rig();
    EXPECT_EQ(e.GetAttackHits(), nullptr) << "an empty motion list leaves everything";
}

TEST_F(CharacterVisualState, AMotionWithoutTracksAnswersTheRethinkFlags)
{
    ASSERT_TRUE(files.Write("y.mta", {"stand"}, ""));
    TestCharacter c;
    c.Visual().SetMotions({"stand"});
    c.Visual().motionList = "y.mta";
    c.Rig();
    c.brain->replanAnswer = 1;
    // The motion has no track of its own, so what Run returns is the answer the brain was set to
    // give.
    EXPECT_EQ(c.GetBehaviorTracks()->Run(c), 1);
}

} // namespace

namespace {

using charharness::TestCharacter;

class CharacterWithSound : public boottest::BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        // The settings have to be written and the old game state dropped before the sound starts,
        // so that a state made by an earlier test cannot stand in for this file.
        Write("setting.ini", "[CurrentSetting]\nVoiceVolume=100\n");
        thv::CGameState::DiscardInstance();
        thv::InitSound();
    }
    void TearDown() override
    {
        // The sound manager goes first and the game state after it, the reverse of the set-up.
        thv::ReleaseSoundManager();
        thv::CGameState::DiscardInstance();
        BootTest::TearDown();
    }
    charharness::BehaviorFiles files;
};

TEST_F(CharacterWithSound, TheVisualsVoiceNamesGiveTheVoiceBank)
{
    ASSERT_TRUE(files.Write("v.mta", {"stand"}, ""));
    TestCharacter with;
    with.Visual().motionList = "v.mta";
    with.Visual().voicebox = "vo001.tbl";
    with.Visual().voice = "vo001";
    with.Rig();
    EXPECT_FALSE(with.GetVoiceBank().empty());

    TestCharacter without;
    without.Visual().motionList = "v.mta";
    without.Rig();
    EXPECT_TRUE(without.GetVoiceBank().empty()) << "no voice set named";

    TestCharacter noVoices;
    noVoices.Visual().motionList = "v.mta";
    noVoices.Visual().voicebox = "vo001.tbl";
    noVoices.attackMaps = false;
    noVoices.Rig();
    EXPECT_TRUE(noVoices.GetVoiceBank().empty()) << "the voices query decides";
}

// The player's character takes its hero's voices from the hero's own voice archive
// (cr\vo001.cr for hero 1), which nothing mounts before the character asks for it; a hero
// without an archive stays silent, once logged.
TEST_F(CharacterWithSound, ThePlayersCharacterMountsItsHerosVoiceArchive)
{
    std::filesystem::create_directories(Path("cr"));
    // Only the archive of hero 1 is put into the test's folder, so hero 2 is the case without one.
    std::filesystem::copy_file(thvtest::SampleMedia() / "cr" / "vo001.cr", Path("cr/vo001.cr"));
    // Heroes point at records in this global table. Being declared before the player and the
    // heroes, this guard is destroyed after them and clears the table only when nothing uses it
    // any more.
    struct EmptyHeroTable {
        EmptyHeroTable() { thv::GetHeroTable().Clear(); }
        ~EmptyHeroTable() { thv::GetHeroTable().Clear(); }
    } emptyHeroTable;
    // Ids 0 to 2 are put at once, which covers both heroes of the loop before either takes its
    // record.
    thvtest::PutIdRange(thv::GetHeroTable(), 3);
    thv::CPlayer player;
    player.SetUpSeat(-1);
    for (const auto& [heroId, voiced] : {std::pair{1, true}, std::pair{2, false}}) {
        bren::ref_object<thv::CHero> hero(new thv::CHero(player, heroId));
        auto* pc = new thv::CPlayerChar(hero.get(), 0, 1);
        // Holds the character for this turn of the loop. Declared after the hero, it lets the
        // character go before the hero it was built on.
        thv::ActorRef held(pc);
        auto* visual = new charharness::FakeVisual();
        visual->SetMotions({"stand"});
        // The fake visual names no voice set of its own, so a filled bank can only have come from
        // the hero. It has to be there as soon as the visual is attached.
        pc->SetVisual(thv::VisualRef(visual));
        EXPECT_EQ(!pc->GetVoiceBank().empty(), voiced) << "hero " << heroId;
    }
    EXPECT_NE(Log().find("NotFound vo002"), std::string::npos) << Log();
}

// A scene kept by a static, made before any character existed, is destroyed during exit after
// everything its characters use on the way out (ids, motion names) was first made.
void KeepASceneUntilExit()
{
    static std::unique_ptr<FakeScene> kept(new FakeScene()); // made first, so destroyed last
    for (int i = 0; i < 4; ++i) {
        TestCharacter* c = charharness::AddCharacter(*kept, D3DXVECTOR3(float(i), 0, 0));
        c->Visual().SetMotions({"walk", "stand"});
        c->Rig();
    }
    // The death test below looks for this text on the error stream; it shows that the scene was
    // filled before the exit began.
    std::fprintf(stderr, "scene kept\n");
    // A normal exit runs the destructors of statics, and so that of the scene. A crash there would
    // end the process with something other than code 0.
    std::exit(0);
}

TEST(CharacterBase, ASceneKeptByAStaticLetsItsCharactersGoAtExit)
{
    // A fresh process, so that nothing of the characters' was made before the scene.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the test program is started anew for the child instead of continuing from a
    // fork, so statics made by earlier tests are absent there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(KeepASceneUntilExit(), testing::ExitedWithCode(0), "scene kept");
    // The flag is shared by the whole program, so the former style is put back for later tests.
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
