// Skill cursors on the harness: effects, steering and the leash, the AI's aiming rules and the
// player's buttons.
#include <gtest/gtest.h>

#include "tests/support/hero_passives.h"

#include <cmath>
#include <memory>
#include <string>

#include "game/player/player.h"
#include "game/world/action/acml.h"
#include "game/world/characters/skill_cursor.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/game/world/world_fixture.h"

namespace {

using charharness::FakeScene;
using charharness::TestCharacter;
using worldtest::ExpectNear;

// Builds the definition as markup text in memory and hands it to the parser, so the numbers pass
// through the same reading as a real definition. std::to_string writes a float with six decimals,
// so 0.5 arrives as "0.500000" and anything finer is lost. The motion names are fixed here, and
// ReadsTheDefinition compares against them.
std::unique_ptr<thv::CAcml> Definition(int cast, float speed, float range, float area, int giveup = 300)
{
    const std::string text = "<acml><cursor cast=\"" + std::to_string(cast) + "\" speed=\"" + std::to_string(speed) +
                             "\" range=\"" + std::to_string(range) + "\" area=\"" + std::to_string(area) +
                             "\"/><animation name=\"skl\" invoke=\"skl_go\" cancel=\"skl_no\"/><giveup time=\"" +
                             std::to_string(giveup) + "\"/></acml>";
    return std::make_unique<thv::CAcml>(text);
}

// Puts a settable vector in place of pad or AI input, so a test can drive the stepping and the
// leash directly. The vector starts at zero, which leaves the cursor standing until a test sets
// it.
class SteeredCursor : public thv::CSkillCursor {
public:
    using CSkillCursor::CSkillCursor;
    D3DXVECTOR3 GetSteering() override { return steering; }
    D3DXVECTOR3 steering{0, 0, 0};
};

class SkillCursors : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 0));
        owner->Rig();
    }
    // Hands a newly allocated cursor to the scene and returns it with its concrete type, so a test
    // can still reach members such as steering. The caller must not delete it.
    template <class T>
    T* Enter(T* cursor)
    {
        scene.AddEntity(bren::ref_object<thv::CActor>(cursor));
        return cursor;
    }
    // Leaves the height out, because the cursor's lift above the ground would otherwise add to the
    // distance and blur the comparison with the reach.
    float HorizontalDistance(thv::CCursorActor& cursor, const D3DXVECTOR3& from)
    {
        const D3DXVECTOR3 p = cursor.GetBasePosition();
        return std::sqrt((p.x - from.x) * (p.x - from.x) + (p.z - from.z) * (p.z - from.z));
    }

    FakeScene scene;
    TestCharacter* owner = nullptr;
};

TEST_F(SkillCursors, EnteringStartsRingAreaAndAuraEffects)
{
    struct Case {
        std::int32_t side;
        bool player;
        std::uint32_t ring;
        std::uint32_t area;
    };
    // The area number is 8 above the ring number in each row: 752 and 760, 753 and 761, 756 and
    // 764.
    const Case cases[] = {{1, true, 752, 760}, {1, false, 753, 761}, {-2, false, 756, 764}};
    for (const Case& c : cases) {
        // A fresh scene per case keeps the effect list empty at the start, so indices 0 to 2 below
        // belong to this case's cursor.
        FakeScene here;
        auto* o = charharness::AddCharacter(here, D3DXVECTOR3(1, 0, 2), c.side);
        // A scale other than 1 makes the owner's factor visible: the area effect must come out at
        // 2 x 1.5 x 2 = 6, while the ring stays at 1.
        o->Rig().scale = D3DXVECTOR3(2, 2, 2);
        auto def = Definition(10, 0.5f, 4, 1.5f);
        thv::CursorRef cursor;
        if (c.player) {
            cursor = thv::CreatePlayerSkillCursor(o, def.get(), 0x20, 0x10, true, 0);
        } else {
            std::uint32_t ring = 0, area = 0;
            thv::ChooseNpcCursorEffects(o->GetSide(), ring, area);
            cursor = thv::CreateAiSkillCursor(o, def.get(), ring, area, true, 0);
        }
        here.AddEntity(bren::ref_object<thv::CActor>(cursor));
        const auto& effects = here.GetSpawnedEffects();
        ASSERT_EQ(effects.size(), 3u);
        EXPECT_EQ(effects[0].number, c.ring);
        EXPECT_FLOAT_EQ(effects[0].scale, 1.0f);
        EXPECT_EQ(effects[0].node, cursor->GetBaseNode());
        EXPECT_EQ(effects[0].owner, o);
        EXPECT_EQ(effects[1].number, c.area);
        EXPECT_FLOAT_EQ(effects[1].scale, 6.0f) << "2 x area x the owner's scale";
        EXPECT_EQ(effects[2].number, 744u);
        EXPECT_EQ(effects[2].node, o->GetNode().get()) << "the aura sits on the owner's foot anchor";
        EXPECT_TRUE(cursor->IsActive());
        ExpectNear(cursor->GetBasePosition(), 1, 0.05f, 2);

        // The local reference keeps the cursor alive past this call, so its state can still be
        // read: leaving must turn it inactive and empty both effect handles.
        cursor->LeaveScene(&here);
        EXPECT_FALSE(cursor->IsActive());
        EXPECT_TRUE(cursor->GetRingEffectHandle().empty());
        EXPECT_TRUE(static_cast<thv::CSkillCursor&>(*cursor).GetAuraEffectHandle().empty());
    }
}

TEST_F(SkillCursors, ReadsTheDefinition)
{
    auto def = Definition(10, 0.5f, 4, 1.5f);
    // The cursor never enters a scene here, so these values have to be ready from construction.
    // The owner has no hero, so the reach equals the plain range.
    thv::CursorRef cursor = thv::CreatePlayerSkillCursor(owner, def.get(), 0, 0, false, 0);
    EXPECT_EQ(cursor->GetLifetime(), 10);
    EXPECT_EQ(cursor->GetInvokeMotion(), "skl_go");
    EXPECT_EQ(cursor->GetCancelMotion(), "skl_no");
    EXPECT_FLOAT_EQ(cursor->GetSpeed(), 0.5f);
    EXPECT_FLOAT_EQ(cursor->GetRange(), 4.0f);
    EXPECT_FLOAT_EQ(cursor->GetReach(4.0f), 4.0f);
    EXPECT_FLOAT_EQ(cursor->GetRadius(), 0.5f) << "half the owner's scale";
}

TEST_F(SkillCursors, ASteeringOfLengthBelowTheThresholdStandsStill)
{
    auto def = Definition(10, 1.0f, 5, 1);
    auto* cursor = Enter(new SteeredCursor(owner, def.get(), 1, 2, false, 0));
    // 0.07 and 0.071 bracket the threshold. The first step leaves the cursor in place yet still
    // uses up a frame of the cast; the second moves it by exactly 0.071 at speed 1, so the
    // steering is not normalised.
    cursor->steering = D3DXVECTOR3(0.07f, 0, 0);
    cursor->Step();
    ExpectNear(cursor->GetBasePosition(), 0, 0.05f, 0);
    EXPECT_EQ(cursor->GetLifetime(), 9);
    cursor->steering = D3DXVECTOR3(0.071f, 0, 0);
    cursor->Step();
    // Settled on the ground with its lift.
    ExpectNear(cursor->GetBasePosition(), 0.071f, 0.025f, 0);
}

TEST_F(SkillCursors, ASteeredCursorStopsOnTheCircleOfItsReach)
{
    auto def = Definition(10, 1.0f, 2, 1);
    auto* cursor = Enter(new SteeredCursor(owner, def.get(), 1, 2, false, 0));
    // A steering of length 1 at speed 1 would carry the cursor 10 units in ten steps, but the
    // range is 2. It must end at (1.2, 1.6), whose ratio of 0.75 shows that the leash shortens the
    // offset along its direction and does not clamp each axis.
    cursor->steering = D3DXVECTOR3(0.6f, 0, 0.8f);
    for (int i = 0; i < 10; ++i)
        cursor->Step();
    EXPECT_NEAR(HorizontalDistance(*cursor, D3DXVECTOR3(0, 0, 0)), 2.0f, 1e-3f);
    const D3DXVECTOR3 p = cursor->GetBasePosition();
    EXPECT_NEAR(p.x / p.z, 0.75f, 1e-4f);
    // It faces away from its owner.
    const D3DXVECTOR3 facing = cursor->GetDirection();
    EXPECT_NEAR(facing.x, 0.6f, 1e-4f);
    EXPECT_NEAR(facing.z, 0.8f, 1e-4f);
}

TEST_F(SkillCursors, ThePlayersReachGrowsWithTheHerosPassives)
{
    thv::CPlayer player;
    thv::CHero hero(player, 1);
    // The first two values add up: 2 x (1 + 0.25 + 0.25) = 3. Multiplying them would give 3.125,
    // and the large value under 1502 would show at once if it were counted.
    thvtest::SetPassives(hero, {{1500, 0.25f}, {1501, 0.25f}, {1502, 5.0f}});
    owner->hero = &hero;
    auto def = Definition(10, 1.0f, 2, 1);
    thv::CursorRef cursor = thv::CreatePlayerSkillCursor(owner, def.get(), 0, 0, false, 0);
    scene.AddEntity(bren::ref_object<thv::CActor>(cursor));
    EXPECT_FLOAT_EQ(cursor->GetReach(2.0f), 3.0f);
    owner->HoldPad(0x1);
    for (int i = 0; i < 10; ++i)
        cursor->Step();
    EXPECT_NEAR(HorizontalDistance(*cursor, D3DXVECTOR3(0, 0, 0)), 3.0f, 1e-3f) << "1.5 x the range";
}

TEST_F(SkillCursors, ThePlayerConfirmsAfterTheCastAndCancelsAtAnyTime)
{
    auto def = Definition(3, 1.0f, 2, 1);
    thv::CursorRef cursor = thv::CreatePlayerSkillCursor(owner, def.get(), 0x50, 0x20, false, 0);
    scene.AddEntity(bren::ref_object<thv::CActor>(cursor));
    cursor->Step();
    owner->PressPad(0x10);
    EXPECT_FALSE(cursor->IsFinished()) << "still casting";
    EXPECT_FALSE(cursor->IsCancelled());
    owner->PressPad(0x40);
    EXPECT_TRUE(cursor->IsCancelled()) << "cancel at once";
    // Clears the pressed button before stepping on. The cancel is not remembered: IsCancelled
    // answers from the current pad state, which is why it can be false again at the end of the
    // test.
    owner->PressPad(0);
    // Together with the step above, these two bring the cast of 3 down to 0.
    cursor->Step();
    cursor->Step();
    EXPECT_EQ(cursor->GetLifetime(), 0);
    owner->HoldPad(0x10);
    EXPECT_FALSE(cursor->IsFinished()) << "held, not pressed this frame";
    owner->PressPad(0x80);
    EXPECT_FALSE(cursor->IsFinished()) << "not a confirm button";
    owner->PressPad(0x20);
    EXPECT_TRUE(cursor->IsFinished());
    EXPECT_FALSE(cursor->IsCancelled());
}

TEST_F(SkillCursors, TheAiCursorFollowsItsRules)
{
    struct Case {
        const char* name;
        int giveup;
        bool target;
        bool wall;
        int finishFrame; // -1: still aiming after 80 frames
        bool arrived;
    };
    // Cast 3 frames, hold 2; the target stands in reach but outside the target circle, and
    // speed 0 keeps the cursor where it is.
    const Case cases[] = {
        {"no target: arrive after the cast, finish after the hold", 300, false, false, 5, true},
        {"patience -1 keeps aiming", -1, true, false, -1, false},
        {"patience 0 arrives at the first check", 0, true, false, 5, true},
        {"a blocked line ends the aim at the 31st check", -1, true, true, 3 + 30, false},
    };
    for (const Case& c : cases) {
        FakeScene here;
        here.hasWall = c.wall;
        // The wall stands between the cursor at 0 and the target at 3, so it blocks the line in
        // the last case.
        here.wallX = 1.5f;
        auto* o = charharness::AddCharacter(here, D3DXVECTOR3(0, 0, 0));
        o->Rig();
        // Set before the cursor is created, which takes its hold time from the brain.
        o->brain->holdCount = 2;
        if (c.target) {
            auto* target = charharness::AddCharacter(here, D3DXVECTOR3(3, 0, 0), 2);
            target->Rig();
            o->brain->SetTarget(target->GetWorldSelf());
        }
        auto def = Definition(3, 0.0f, 4, 1, c.giveup);
        thv::CursorRef cursor = thv::CreateAiSkillCursor(o, def.get(), 753, 761, true, 0);
        here.AddEntity(bren::ref_object<thv::CActor>(cursor));
        auto& ai = static_cast<thv::CAiSkillCursor&>(*cursor);
        EXPECT_EQ(ai.GetHoldTime(), 2) << c.name;
        // The lower bound lies above the 80 frames of the loop below, so the aim time cannot run
        // out and end the case that should keep aiming.
        EXPECT_GE(ai.GetAimTime(), 90) << c.name;
        EXPECT_LE(ai.GetAimTime(), 150) << c.name;
        int finished = -1;
        for (int frame = 1; frame <= 80 && finished < 0; ++frame) {
            cursor->Step();
            if (cursor->IsFinished())
                finished = frame;
        }
        EXPECT_EQ(finished, c.finishFrame) << c.name;
        EXPECT_EQ(ai.HasArrived(), c.arrived) << c.name;
    }
}

TEST_F(SkillCursors, TheAiCursorWalksToItsTargetAndArrivesInTheCircle)
{
    auto* target = charharness::AddCharacter(scene, D3DXVECTOR3(3, 0, 0), 2);
    target->Rig();
    owner->brain->SetTarget(target->GetWorldSelf());
    auto def = Definition(2, 0.5f, 4, 1);
    thv::CursorRef cursor = thv::CreateAiSkillCursor(owner, def.get(), 753, 761, false, 0);
    scene.AddEntity(bren::ref_object<thv::CActor>(cursor));
    auto& ai = static_cast<thv::CAiSkillCursor&>(*cursor);
    // Three units away, the steering is still a unit vector: it gives the direction to the target,
    // not the distance.
    ExpectNear(ai.GetSteering(), 1, 0, 0);
    int frame = 0;
    while (!ai.HasArrived() && frame < 20) {
        cursor->Step();
        // The answer is dropped on purpose: the call is needed because it runs the arrival check.
        // The limit of 20 frames keeps a cursor that never arrives from hanging the test.
        cursor->IsFinished();
        ++frame;
    }
    EXPECT_TRUE(ai.HasArrived());
    // In steps of 0.5 the distance falls from 3 through 1.0 to 0.5, the first value under 0.8.
    EXPECT_LT(HorizontalDistance(*cursor, D3DXVECTOR3(3, 0, 0)), 0.8f);
    ExpectNear(ai.GetSteering(), 0, 0, 0);
}

TEST_F(SkillCursors, TheAiSpeedFollowsTheOwnersKindRecord)
{
    struct Case {
        std::uint32_t flags;
        float speed;
    };
    // The factors on the base speed of 2 are 1, 1.25 and 1.5. With both bits set the result is
    // 2.5, so 0x200 takes precedence over 0x400 and the two do not add up.
    const Case cases[] = {{0, 2.0f}, {0x200, 2.5f}, {0x400, 3.0f}, {0x600, 2.5f}};
    auto def = Definition(3, 2.0f, 4, 1);
    for (const Case& c : cases) {
        thv::CEnemyRecord record;
        record.flags = c.flags;
        // The record is a local of the loop body, so the owner is given a new one before each
        // cursor is created.
        owner->kindRecord = &record;
        thv::CursorRef cursor = thv::CreateAiSkillCursor(owner, def.get(), 753, 761, false, 0);
        EXPECT_FLOAT_EQ(cursor->GetSpeed(), c.speed) << c.flags;
    }
}

TEST_F(SkillCursors, WhenTheOwnerLeavesTheCursorTurnsInactive)
{
    auto def = Definition(3, 1.0f, 4, 1);
    thv::CursorRef cursor = thv::CreateAiSkillCursor(owner, def.get(), 753, 761, false, 0);
    scene.AddEntity(bren::ref_object<thv::CActor>(cursor));
    EXPECT_TRUE(cursor->IsActive());
    EXPECT_EQ(cursor->GetOwner(), owner);
    // Only the owner is removed and the cursor stays in the scene. Its link must then read as null
    // instead of pointing at the departed character, and the calls below must work without an
    // owner.
    scene.RemoveEntity(owner->GetId());
    EXPECT_EQ(cursor->GetOwner(), nullptr);
    EXPECT_FALSE(cursor->IsActive());
    // Without owner the leash centre is the cursor's own place, and it stands.
    ExpectNear(cursor->GetLeashCentre(), cursor->GetBasePosition().x, cursor->GetBasePosition().y,
               cursor->GetBasePosition().z);
    ExpectNear(cursor->GetSteering(), 0, 0, 0);
}

} // namespace
