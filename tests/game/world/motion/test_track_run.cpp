// The command registry and the run of a motion's tracks on a recording target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/motion/behavior_file.h"
#include "game/world/motion/behavior_track.h"
#include "tests/game/world/motion/motion_fixture.h"

namespace {

using motiontest::BehaviorFile;
using motiontest::Bytes;
using motiontest::ByteColumn;
using motiontest::CRecordingTarget;
using motiontest::FloatColumn;
using motiontest::TextColumn;
using Calls = std::vector<std::string>;

// Tests here encode a behavior file in memory and load it as a set, or take a command straight
// from the registry, and run it against a recording target. The target gets its motion, frame, run
// flags and answers from the test and notes the operations it receives as strings, so their order
// can be compared exactly.
class MotionRun : public ::testing::Test {
protected:
    // Runs before each test, so the commands may be registered many times in one process; that
    // works because a repeated registration leaves the existing entries in place.
    void SetUp() override { thv::RegisterBehaviorCommands(); }

    thv::BehaviorSetRef Load(const Bytes& bytes)
    {
        // The name given here turns up in the log, and the restart test searches for it as
        // Behavior:test.mta, so the two must change together.
        bren::StreamRef s = mtatest::MemoryStream(bytes);
        return thv::LoadBehaviorSet(*s, "test.mta");
    }
};

TEST_F(MotionRun, RegistryHoldsTheFiftyFiveCommandsAndKeepsFirstRegistrations)
{
    EXPECT_EQ(55u, thv::BehaviorCommandRegistry().size());
    const thv::BehaviorTrackRef clear = thv::FindBehaviorCommand("Clear");
    const thv::BehaviorTrackRef hit = thv::FindBehaviorCommand("Hit");
    ASSERT_TRUE(clear && hit);
    // A taken name is refused with false. Had the insert replaced the entry, the pointer
    // comparison for Clear below would fail.
    EXPECT_FALSE(thv::InsertBehaviorCommand("Clear", thv::FindBehaviorCommand("Shake")));
    thv::RegisterBehaviorCommands();
    EXPECT_EQ(clear.get(), thv::FindBehaviorCommand("Clear").get());
    EXPECT_EQ(hit.get(), thv::FindBehaviorCommand("Hit").get());
    // Names are matched by exact case, so clear does not find Clear.
    EXPECT_FALSE(thv::FindBehaviorCommand("clear"));
    EXPECT_FALSE(thv::FindBehaviorCommand("Translate"));
}

struct RunCase {
    const char* name;
    // The position of a row is its motion number: in the Goto case stand is 0 and run is 1.
    std::vector<std::pair<std::string, std::vector<Bytes>>> rows;
    std::uint16_t frame;
    // Handed out in turn: with {2, 0} the first answer resets the motion and the second lets it go
    // on.
    std::vector<std::int32_t> runFlags;
    // Maps an operation to the value the target returns for it. SetVictimMode is keyed together
    // with its first argument, so its two passes can answer differently.
    std::map<std::string, std::int32_t> answers;
    // The target is kept between the runs, so calls pile up: two runs at frame 10 leave
    // AddRotation(45) twice.
    int runs;
    std::int32_t result;
    Calls calls;
    std::int32_t motionAfter;
};

TEST_F(MotionRun, RunCases)
{
    // Tracks are visited in two passes, and one that answers 4 in the first is called again in the
    // second. In the Victim case SetVictimMode answers 4 in pass 1, then 1 in pass 0; that 1 ends
    // the run before Shake acts and becomes the result. In the Goto case the 2 resets stand, which
    // gives SetVisible(1) from Hidden, and the pending AddRotation(9) is never made; run then
    // starts at the same frame 0 and calls RiseUp(0.3).
    const std::vector<RunCase> cases = {
        {"a key fires only on its exact frame", {{"stand", {FloatColumn("AddRotation", {{10, 45.0f}})}}}, 9, {}, {}, 1, 0, {}, 0},
        {"a key fires twice in two runs at its frame",
         {{"stand", {FloatColumn("AddRotation", {{10, 45.0f}})}}}, 10, {}, {}, 2, 0, {"AddRotation(45)", "AddRotation(45)"}, 0},
        {"deferred keys act in the second pass in track order",
         {{"stand", {FloatColumn("AddRotation", {{0, 1.0f}}), TextColumn("AttackA", {{0, "swdA0_0"}}),
                     ByteColumn("Shake", {{0, 3}})}}},
         0, {}, {}, 1, 0, {"TryAttack(1,swdA0_0,1,0,0)", "AddRotation(1)", "Shake(3)"}, 0},
        {"an answer 2 resets the old motion, drops its deferred keys and runs the new one",
         {{"stand", {ByteColumn("Hidden", {{0, 0}}), TextColumn("Goto", {{0, "run"}}), FloatColumn("AddRotation", {{0, 9.0f}})}},
          {"run", {FloatColumn("RiseUp", {{0, 0.3f}})}}},
         0, {}, {{"ChangeMotionTo", 2}}, 1, 0,
         {"ChangeMotionTo(1,run,0,true)", "SetVisible(1)", "RiseUp(0.3)"}, 1},
        {"bit 1 ends the second pass",
         {{"stand", {TextColumn("Victim", {{0, "dodge0"}}), ByteColumn("Shake", {{0, 1}})}}}, 0, {},
         {{"SetVictimMode1", 4}, {"SetVictimMode0", 1}}, 1, 1, {"SetVictimMode(1,dodge0)", "SetVictimMode(0,dodge0)"}, 0},
        {"run flags with bit 2 reset the motion and run again",
         {{"stand", {ByteColumn("Invincible", {{5, 0}}), ByteColumn("Shake", {{0, 2}})}}}, 0, {2, 0}, {}, 1, 0,
         {"SetInvincible(0)", "SetInvincible(0)", "Shake(2)"}, 0},
        {"a motion without tracks answers the run flags", {{"stand", {}}}, 0, {5}, {}, 1, 5, {}, 0},
        {"a Clear key loads and runs and changes nothing", {{"stand", {ByteColumn("Clear", {{0, 7}})}}}, 0, {}, {}, 1, 0,
         {"ClearMotion"}, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (const auto& row : c.rows)
            names.push_back(row.first);
        thv::BehaviorSetRef set = Load(BehaviorFile(names, c.rows));
        CRecordingTarget target;
        target.frame = c.frame;
        target.runFlags.assign(c.runFlags.begin(), c.runFlags.end());
        target.answers = c.answers;
        // Lets the target turn the text of a Goto key into the motion number that motionAfter is
        // compared with.
        for (std::size_t i = 0; i < names.size(); ++i)
            target.motionByName[names[i]] = std::int32_t(i);
        // No case expects -1, so a row whose runs never happened could not pass by chance. Only
        // the last run's result is checked.
        std::int32_t result = -1;
        for (int r = 0; r < c.runs; ++r)
            result = set->Run(target);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.calls, target.calls);
        EXPECT_EQ(c.motionAfter, target.motion);
    }
}

TEST_F(MotionRun, DeferredKeyAnswersFourFirstAndActsSecond)
{
    thv::BehaviorSetRef set = Load(BehaviorFile({"stand"}, {{"stand", {FloatColumn("DecreaseHp", {{3, 0.5f}})}}}));
    // The first track of the first motion is driven by hand, because a run of the whole set does
    // not show what a single pass answers.
    thv::CBehaviorTrack& track = *set->motions[0][0];
    CRecordingTarget target;
    target.frame = 3;
    EXPECT_EQ(4, track.Run(1, target));
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(0, track.Run(0, target));
    EXPECT_EQ(Calls{"DecreaseHp(0.5)"}, target.calls);
}

TEST_F(MotionRun, SevenStateCommandsPutTheirNeutralValueBack)
{
    struct Neutral {
        const char* command;
        const char* call;
    };
    const std::vector<Neutral> neutral = {
        {"Orientation", "SetOrientation(0)"},       {"OrientationExm", "SetOrientationEx(0,255,0)"},
        {"GravityRate", "SetGravityRate(1)"},       {"CameraMove", "MoveCamera(0)"},
        {"EdgeAF", "SetEdgeAF(0)"},                 {"Hidden", "SetVisible(1)"},
        {"Invincible", "SetInvincible(0)"},
    };
    for (const Neutral& n : neutral) {
        SCOPED_TRACE(n.command);
        // The registered prototype is run directly, with no column loaded into it, so the frame of
        // the target does not matter.
        thv::BehaviorTrackRef prototype = thv::FindBehaviorCommand(n.command);
        ASSERT_TRUE(prototype);
        CRecordingTarget target;
        // No key at the frame: Idle defers, then makes the neutral call; Reset makes it at once.
        EXPECT_EQ(4, prototype->Run(1, target));
        EXPECT_TRUE(target.calls.empty());
        EXPECT_EQ(0, prototype->Run(0, target));
        prototype->Reset(target);
        // One of the two equal strings comes from pass 0 and the other from Reset; pass 1 adds
        // none.
        EXPECT_EQ((Calls{n.call, n.call}), target.calls);
    }
    // Every other command keeps the defaults: nothing on idle frames and on reset.
    for (const auto& [name, prototype] : thv::BehaviorCommandRegistry()) {
        // The table above splits the registry: a command that gains a neutral call must be added
        // there, or it fails the silent checks below.
        bool isState = false;
        for (const Neutral& n : neutral)
            isState = isState || name == n.command;
        if (isState)
            continue;
        CRecordingTarget target;
        EXPECT_EQ(0, prototype->Run(1, target)) << name;
        EXPECT_EQ(0, prototype->Run(0, target)) << name;
        prototype->Reset(target);
        EXPECT_TRUE(target.calls.empty()) << name;
    }
}

TEST_F(MotionRun, KeysCallTheirOperationWithTheirValues)
{
    // A column head names the type of each value and the number of keys; a key is a 16-bit frame
    // followed by its values in that order. The writes below show the codes: 2 is one byte, 5 a
    // float, 4 a 32-bit number and, for Liberation, 6 a string. A write out of order would shift
    // the values after it.
    Bytes blur = motiontest::ColumnHead("Blur", 0, {2, 5, 4, 5, 5}, 1);
    motiontest::Put16(blur, 0);
    blur.push_back(2);
    motiontest::PutFloat(blur, 1.5f);
    motiontest::Put32(blur, 0x80FF0000u);
    motiontest::PutFloat(blur, 0.25f);
    motiontest::PutFloat(blur, 0.75f);
    Bytes exm = motiontest::ColumnHead("OrientationExm", 0, {2, 2, 5}, 1);
    motiontest::Put16(exm, 0);
    exm.push_back(1);
    exm.push_back(200);
    // Given in degrees and handed on in radians: 180 arrives as 3.14159.
    motiontest::PutFloat(exm, 180.0f);
    Bytes hit = motiontest::ColumnHead("Hit", 1, {2}, 1);
    motiontest::Put16(hit, 0);
    // With 1 as the second argument of the head, a key holds a 16-bit count and then that many
    // bytes: here 3, for 0, 5 and 1.
    motiontest::Put16(hit, 3);
    hit.insert(hit.end(), {0, 5, 1});
    Bytes se = motiontest::ColumnHead("PlaySE", 1, {2}, 1);
    motiontest::Put16(se, 0);
    motiontest::Put16(se, 2);
    se.insert(se.end(), {2, 0});
    Bytes liberation = motiontest::ColumnHead("Liberation", 0, {5, 6}, 1);
    motiontest::Put16(liberation, 0);
    motiontest::PutFloat(liberation, 0.5f);
    motiontest::PutString(liberation, "SA_free");
    thv::BehaviorSetRef set = Load(BehaviorFile(
        {"stand"}, {{"stand",
                     {blur, exm, hit, se, liberation, ByteColumn("SkillSignal", {{0, 0}}), ByteColumn("PlayVoice", {{0, 4}}),
                      TextColumn("KeyToggleOnH", {{0, "guard"}}), TextColumn("AirChargeAB", {{0, "jumpAtk"}}),
                      ByteColumn("CursorSkillTick", {{0, 0}})}}}));
    CRecordingTarget target;
    target.current.name = "stand";
    // Definitions are set for hits 0 and 1 only. Hit 5 is still looked up, but no StartHit follows
    // it.
    target.hits[0].timingCount1 = 10;
    target.hits[1].timingCount1 = 11;
    EXPECT_EQ(0, set->Run(target));
    // The first four calls belong to tracks that act in the first pass, though their columns stand
    // after Blur; the other commands wait for the second pass and then act in column order.
    const Calls expected = {"TryLiberation(1,0.5,SA_free)",
                            "TryKeyToggle(1,guard,1,0x800)",
                            "TryAttack(1,jumpAtk,3,1,1)",
                            "CursorSkillTick(1,0)",
                            "Blur(2,1.5,80ff0000,0.25,0.75)",
                            "SetOrientationEx(1,200,3.14159)",
                            "FindHitDefinition(stand,0)",
                            "StartHit(10)",
                            "FindHitDefinition(stand,5)",
                            "FindHitDefinition(stand,1)",
                            "StartHit(11)",
                            "PlayMotionSound(stand,2)",
                            "PlayMotionSound(stand,0)",
                            "SkillSignalOff",
                            "PlayMotionVoice(4)"};
    EXPECT_EQ(expected, target.calls);
}

TEST_F(MotionRun, MotionIndexOutsideTheSetRunsNothing)
{
    thv::BehaviorSetRef set = Load(BehaviorFile({"stand"}, {{"stand", {ByteColumn("Shake", {{0, 1}})}}}));
    // The set holds one motion, so 1 is the first number past the end. The flags 6 contain bit 2,
    // yet they come back unchanged, with no reset and no restart.
    for (std::int32_t motion : {-1, 1, 99}) {
        CRecordingTarget target;
        target.motion = motion;
        target.runFlags = {6};
        EXPECT_EQ(6, set->Run(target));
        EXPECT_TRUE(target.calls.empty());
    }
}

TEST_F(MotionRun, ReplacingAMotionWithItselfStopsAfterEightRestartsLoggedOnce)
{
    mtatest::LogCapture log;
    const std::vector<std::pair<std::string, std::vector<Bytes>>> rows = {
        {"stand", {TextColumn("Goto", {{0, "stand"}})}},
        {"skill", {ByteColumn("CursorSkillTick", {{0, 1}})}},
    };
    thv::BehaviorSetRef set = Load(BehaviorFile({"stand", "skill"}, rows));
    for (std::int32_t motion : {0, 1}) {
        SCOPED_TRACE(motion);
        CRecordingTarget target;
        target.motion = motion;
        target.motionByName = {{"stand", 0}};
        // Two roads lead to the same loop: ChangeMotionTo sends stand to itself, while
        // CursorSkillTick answers 2 without changing the motion. Neither command makes a call on
        // reset, so the number of calls is the number of starts.
        target.answers = {{"ChangeMotionTo", 2}, {"CursorSkillTick", 2}};
        EXPECT_EQ(2, set->Run(target));
        // The first run and eight restarts.
        EXPECT_EQ(9u, target.calls.size());
        // Running the same motion again reaches the limit a second time, which must not write a
        // second log line.
        set->Run(target);
    }
    const std::string text = log.Text();
    for (int motion : {0, 1}) {
        const std::string line = "Behavior:test.mta motion " + std::to_string(motion) +
                                 " restarts without end; run stopped after 8\n";
        const std::size_t at = text.find(line);
        EXPECT_NE(std::string::npos, at) << line;
        // If the line was missing, at is npos and at + 1 wraps to 0; this search then finds
        // nothing either, so only the check above fails.
        EXPECT_EQ(std::string::npos, text.find(line, at + 1)) << "logged twice: " << line;
    }
}

} // namespace
