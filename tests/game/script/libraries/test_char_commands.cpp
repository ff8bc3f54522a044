// The char commands on a scene: turns, walks, yielding walks, motions, knock-backs and the
// scripted walk of ex.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/scene/maths.h"
#include "game/script/char_commands.h"
#include "tests/game/script/libraries/char_lib_test.h"

namespace {

using charlibtest::Character;
using charlibtest::CharLibTest;

// The angle from the character's facing to the level direction of the point.
float AngleTo(Character& c, const D3DXVECTOR3& point) { return std::fabs(thv::SignedTurnAngle(c, point)); }

// Frames until the script's wait ends (the cap when it does not).
int FramesUntilIdle(CharLibTest& t, int cap = 200)
{
    // Answers 0 when nothing is waiting. The cap keeps a command that never ends from hanging the
    // test; the caller's check of the count fails instead.
    int frames = 0;
    while (t.state.GetRunState() != bren::CScriptState::Idle && frames < cap) {
        t.Frame();
        ++frames;
    }
    return frames;
}

// A walk step: the character moves its own length along its facing, as a walk motion would.
void Walk(Character& c, float step)
{
    // The test motions do not move a character by themselves, so the tests do it after a frame.
    // The facing is handed back unchanged, so only the position differs.
    D3DXVECTOR3 f;
    c.GetDirection(f);
    c.Place(thv::GetScriptPosition(c) + f * step, f);
    c.SetDirection(f);
}

// A point at the distance, the angle in degrees from the facing -Z toward +X.
D3DXVECTOR3 Bearing(float degrees, float distance)
{
    // The angle is converted to radians. Bearing(0, 10) is (0, 0, -10), straight ahead of a newly
    // added character, and Bearing(90, 10) is (10, 0, 0).
    const float a = degrees * 0.017453292f;
    return D3DXVECTOR3(std::sin(a) * distance, 0.0f, -std::cos(a) * distance);
}

// Writes the point as three script arguments, ready to be put into a call; each has six decimals,
// which is well within the tolerances used here.
std::string Point(const D3DXVECTOR3& p)
{
    return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
}

TEST_F(CharLibTest, ALookWithinTheTurnSpeedEndsInItsFirstStep)
{
    Character* c = Add({0, 0, 0});
    const D3DXVECTOR3 near = Bearing(5, 10);
    ASSERT_EQ(Run("sys.wait(char.look(" + Id(c) + ", " + Point(near) + "))"), 1);
    EXPECT_EQ(FramesUntilIdle(*this), 1);
    EXPECT_LT(AngleTo(*c, near), 1e-3f);

    // Forty more degrees at ten a step: four whole steps, the fifth ends it.
    const D3DXVECTOR3 far = Bearing(50, 10);
    // The character already faces 5 degrees, so 45 remain: four steps of 10 and a last one of 5.
    ASSERT_EQ(Run("sys.wait(char.look(" + Id(c) + ", " + Point(far) + "))"), 1);
    EXPECT_EQ(FramesUntilIdle(*this), 5);
    EXPECT_LT(AngleTo(*c, far), 1e-3f);
    // Four degrees a step when asked.
    const D3DXVECTOR3 slow = Bearing(58.5f, 10);
    // From 50 to 58.5 degrees are 8.5: steps of 4, 4 and 0.5. As 8.5 is no multiple of 4, rounding
    // cannot change the count.
    ASSERT_EQ(Run("sys.wait(char.look(" + Id(c) + ", " + Point(slow) + ", 4))"), 1);
    EXPECT_EQ(FramesUntilIdle(*this), 3);
}

TEST_F(CharLibTest, ALookAtTheCharactersOwnPlaceEndsAtOnce)
{
    Character* c = Add({3, 0, 4});
    // The point lies straight above the character, so its level direction has no length and gives
    // no angle to turn to. The command must end in its first step and leave the facing at -Z.
    ASSERT_EQ(Run("sys.wait(char.look(" + Id(c) + ", 3, 9, 4))"), 1);
    EXPECT_EQ(FramesUntilIdle(*this), 1);
    D3DXVECTOR3 f;
    c->GetDirection(f);
    EXPECT_NEAR(f.z, -1.0f, 1e-6f);
}

TEST_F(CharLibTest, ATimedTurnOfOneStepTurnsAllInTheFirstAndEndsInTheSecond)
{
    Character* c = Add({0, 0, 0});
    ASSERT_EQ(Run("sys.wait(char.lookF(" + Id(c) + ", 10, 0, 0, 0.5))"), 1);
    // The whole 90 degrees are turned in this frame, yet the command lasts one more; a plain look
    // ends in the very step that completes the turn.
    Frame();
    EXPECT_LT(AngleTo(*c, {10, 0, 0}), 1e-3f);
    EXPECT_NE(state.GetRunState(), bren::CScriptState::Idle);
    Frame();
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
}

TEST_F(CharLibTest, AMoveBehindTurnsFirstAndStopsOnlyOnceTheTurnIsDone)
{
    Character* c = Add({0, 0, 0});
    // Within 0.5 of the start but 95 degrees aside.
    ASSERT_EQ(Run("sys.wait(char.moveto(" + Id(c) + ", " + Point(Bearing(95, 0.3f)) + ", 'run', 'bow'))"), 1);
    // The walk motion starts with the call, before any frame has run.
    EXPECT_EQ(c->GetCurrentMotionName(), "run");
    int frames = FramesUntilIdle(*this);
    // Being within 0.5 of the goal does not end the move while it still has to turn: 95 degrees at
    // ten a step are nine whole steps and one of 5.
    EXPECT_EQ(frames, 11) << "ten turning steps; the scene drops the command a pass later";
    EXPECT_EQ(c->GetCurrentMotionName(), "bow");
    EXPECT_TRUE(scene.GetSceneObjects().empty());
}

TEST_F(CharLibTest, AMoveStopsWhereTheWalkMotionBringsItNear)
{
    Character* c = Add({0, 0, 0});
    ASSERT_EQ(Run("sys.wait(char.moveto(" + Id(c) + ", 0, 0, -3))"), 1);
    EXPECT_EQ(c->GetCurrentMotionName(), "walkF");
    int frames = 0;
    for (; frames < 50 && state.GetRunState() != bren::CScriptState::Idle; ++frames) {
        Frame();
        // Walks only while the walk motion lasts; a step after the stop would spoil the final
        // place. The distance left is 3 - 0.2 * n: 0.6 after 12 steps, 0.4 after 13, which is the
        // first within 0.5 and gives z = -2.6.
        if (c->GetCurrentMotionName() == "walkF")
            Walk(*c, 0.2f);
    }
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    EXPECT_NEAR(thv::GetScriptPosition(*c).z, -2.6f, 1e-4f) << "stopped at the first place within 0.5";
}

// One row of the yielding test: where the other character stands, the mover's team, and whether
// the mover is expected to be held up.
struct YieldCase {
    const char* name;
    D3DXVECTOR3 other; // feet of a team-1 character (x = 99: none besides the mover)
    bool moverOnTeam1;
    bool blocked;
};

class YieldingMoveTest : public CharLibTest, public ::testing::WithParamInterface<YieldCase> {};

TEST_P(YieldingMoveTest, ATeamOneCharacterCloseAheadBlocks)
{
    const YieldCase& k = GetParam();
    Character* mover = Add({0, 0, 0}, k.moverOnTeam1 ? 1 : 2);
    mover->SetRadius(0.4f);
    if (k.other.x != 99) {
        Character* other = Add(k.other, 1);
        other->SetRadius(0.4f);
    }
    // The script does not wait here, so Run answers 0 and the command goes on in the scene by
    // itself.
    ASSERT_EQ(Run("id = char.movetoB(" + Id(mover) + ", 0, 0, -10)"), 0);
    Frame();
    EXPECT_EQ(mover->GetCurrentMotionName(), k.blocked ? "stand" : "walkF");
    // The newest scene object is the command just made; the cast gives null for an object of
    // another type, which the assertion catches before it is used.
    auto* command = dynamic_cast<thv::CCharMoveCommand*>(scene.GetSceneObjects().back().get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->IsBlocked(), k.blocked);
}

// Both radii are 0.4, so they add up to 0.8: a character at 0.8 ahead blocks and one at 1.0 does
// not. One behind does not block even at 0.3, and a mover on team 1 must not be blocked by itself.
INSTANTIATE_TEST_SUITE_P(Cases, YieldingMoveTest,
                         ::testing::Values(YieldCase{"InFront", {0, 0, -0.8f}, false, true},
                                           YieldCase{"FarInFront", {0, 0, -1.0f}, false, false},
                                           YieldCase{"Behind", {0, 0, 0.3f}, false, false},
                                           YieldCase{"OnlyItself", {99, 0, 0}, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharLibTest, AYieldingMoveWalksOnWhenTheWayClears)
{
    Character* mover = Add({0, 0, 0});
    Character* other = Add({0, 0, -0.5f}, 1);
    mover->SetRadius(0.4f);
    other->SetRadius(0.4f);
    ASSERT_EQ(Run("char.movetoB(" + Id(mover) + ", 0, 0, -10)"), 0);
    Frame();
    EXPECT_EQ(mover->GetCurrentMotionName(), "stand");
    // The same command has to notice the cleared way by itself; no new script call is made.
    other->Place({5, 0, 0}, {0, 0, 1});
    Frame();
    EXPECT_EQ(mover->GetCurrentMotionName(), "walkF");
}

TEST_F(CharLibTest, AMotionEndsWithItsEndNameOrWithTheMotionForBang)
{
    Character* c = Add({0, 0, 0});
    ASSERT_EQ(Run("sys.wait(char.animation(" + Id(c) + ", 'bow', 3, '!end'))"), 1);
    EXPECT_EQ(c->GetCurrentMotionName(), "bow");
    // The third argument is the frame at which the motion starts.
    EXPECT_EQ(c->visual->frame, 3);
    Frame(3);
    EXPECT_NE(state.GetRunState(), bren::CScriptState::Idle);
    // The flag plays the end of the motion by hand. With '!end' the wait depends on it and not on
    // the name of the current motion.
    c->ending->finished = true;
    Frame();
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);

    // The default end name: until the character stands again.
    c->ending->finished = false;
    ASSERT_EQ(Run("sys.wait(char.animation(" + Id(c) + ", 'bow'))"), 1);
    Frame(5);
    EXPECT_NE(state.GetRunState(), bren::CScriptState::Idle) << "never ends while the motion lasts";
    c->SetMotion("stand", 0);
    Frame();
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
}

TEST_F(CharLibTest, ACommandWhoseCharacterGoesEndsInItsNextStep)
{
    Character* c = Add({0, 0, 0});
    // The wait covers two commands, so it ends only if both notice that their character has left
    // the scene.
    ASSERT_EQ(Run("sys.wait(char.animation(" + Id(c) + ", 'bow'), char.moveto(" + Id(c) + ", 0, 0, -9))"), 1);
    scene.RemoveEntity(c->GetId());
    Frame(2);
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
}

TEST_F(CharLibTest, AKnockBackFacesTheBlowLiftsAndEndsBelowTheThreshold)
{
    Character* c = Add({0, 0, 0});
    // The direction (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8); the character faces against
    // it. The next numbers are the starting speed, the factor applied to it after each step, and
    // the upward velocity.
    ASSERT_EQ(Run("sys.wait(char.blowoff(" + Id(c) + ", 3, 0, 4, 0.2, 0.5, 0.3))"), 1);
    D3DXVECTOR3 f;
    c->GetDirection(f);
    EXPECT_NEAR(f.x, -0.6f, 1e-5f);
    EXPECT_NEAR(f.z, -0.8f, 1e-5f);
    EXPECT_FLOAT_EQ(c->GetPhysics()->GetGravity(), -0.0125f);
    EXPECT_NEAR(c->GetPhysics()->GetVelocity().y, 0.3f, 1e-6f);
    // Speeds 0.2 and 0.1 move; 0.05 squared is below 0.005.
    int frames = FramesUntilIdle(*this);
    // 0.1 squared is 0.01, still above the threshold of 0.005, while 0.05 squared is 0.0025. Two
    // frames move the character by 0.2 + 0.1 = 0.3 in all, and the third ends the command.
    EXPECT_EQ(frames, 3);
    D3DXVECTOR3 moved;
    c->GetMove(moved);
    EXPECT_NEAR(moved.x, 0.3f * 0.6f, 1e-5f);
    EXPECT_NEAR(moved.z, 0.3f * 0.8f, 1e-5f);
}

// ---- ex

struct WalkCase {
    const char* name;
    const char* text;
    const char* expect; // one letter per statement command: m(ove) or l(ook), with the walk
};

// Calls the parser directly, without a script, and checks which commands a text becomes and in
// which order.
class WalkParseTest : public CharLibTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkParseTest, StatementsBecomeCommands)
{
    Character* c = Add({0, 0, 0});
    std::string got;
    // The type of each command gives its letter, so the text built here shows kind and order at
    // once.
    for (const thv::CharCommandRef& command : thv::ParseCharWalk(*c, GetParam().text)) {
        if (dynamic_cast<thv::CCharMoveCommand*>(command.get()))
            got += "m";
        else if (dynamic_cast<thv::CCharLookCommand*>(command.get()))
            got += "l";
    }
    EXPECT_EQ(got, GetParam().expect);
}

// A slash separates statements. One that is empty, has an unknown verb or a leading blank, lacks
// an argument or holds a bad number is dropped on its own, and the later ones still count:
// "lk(a,0,2)/lk(1,0,2)" leaves one look. A move needs a motion name after its three numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkParseTest,
    ::testing::Values(WalkCase{"MoveThenLook", "mv(1,0,2,walkF)/lk(3,0,4)", "ml"},
                      WalkCase{"EmptyStatementDropped", "lk(1,0,2)//lk(3,0,4)", "ll"},
                      WalkCase{"OtherVerb", "jump(1,2,3)", ""}, WalkCase{"BlankBeforeVerb", " lk(1,0,2)", ""},
                      WalkCase{"ShortMove", "mv(1,0,2)/lk(1,0)", ""}, WalkCase{"NotANumber", "lk(a,0,2)/lk(1,0,2)", "l"},
                      WalkCase{"OnlySeparators", "/,()/", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharLibTest, AWalkRunsItsStatementsInTurnAndKeepsQuotedNames)
{
    Character* c = Add({0, 0, 0});
    // The name with a blank must exist as a motion, or the quoted name could not be seen to arrive
    // whole.
    c->visual->SetMotions({"stand", "walk F"});
    ASSERT_EQ(Run("sys.wait(char.ex(" + Id(c) + ", \"mv(0,0,-1,'walk F')/lk(3,0,0)\"))"), 1);
    EXPECT_EQ(c->GetCurrentMotionName(), "walk F");
    int frames = 0;
    for (; frames < 50 && state.GetRunState() != bren::CScriptState::Idle; ++frames) {
        Frame();
        if (c->GetCurrentMotionName() == "walk F")
            Walk(*c, 0.25f);
    }
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    // The angle is measured from where the walk stopped, and the walk itself faces -Z, so this
    // holds only if the look came last.
    EXPECT_LT(AngleTo(*c, {3, 0, 0}), 1e-3f) << "the turn ran after the walk";
    EXPECT_TRUE(scene.GetSceneObjects().empty());
}

TEST_F(CharLibTest, AWalkWithoutStatementsEndsInTheNextPassAndExWantsAText)
{
    Character* c = Add({0, 0, 0});
    // Nothing is left of this text after parsing, but the script still gets something to wait for,
    // and the next frame ends it.
    ASSERT_EQ(Run("sys.wait(char.ex(" + Id(c) + ", 'jump(1,2,3)'))"), 1);
    Frame();
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
    // Lua would readily turn 5 into a text; the binding insists on a real string.
    EXPECT_EQ(Error("char.ex(" + Id(c) + ", 5)"), "Failedl:ex 2");
}

} // namespace
