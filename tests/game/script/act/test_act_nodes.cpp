// The act library's nodes performed on a recording performer in a fake scene: effects, hits and
// sounds; values and positions; the input trigger; turning and the charge hold; and the anchors a
// performer lacks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/world/action/action_position.h"
#include "tests/game/script/act/act_fixture.h"

namespace {

using acttest::Action;
using acttest::Doc;
using acttest::kBrokenAnchor;
using acttest::kMissingAnchor;
using thv::CAcml;

// Action scripts are written as text, wrapped into an acml document, performed on the fixture's
// performer and advanced frame by frame. The tests then read what the performer recorded: spawns,
// hits, sounds, stored variables and its direction. The performer stands at (3, 0, 4) facing +z,
// and the expected world points are worked out from there unless a test places it anew. The
// running count shows when nodes and their actions have left the list, which happens some frames
// after their last update. A few tests drive a node directly, without the list, to reach states a
// script does not produce.
class ActNodes : public acttest::ActTest {
protected:
    void SetUp() override
    {
        // The base comes first because the placement below needs performer to exist.
        ActTest::SetUp();
        performer->Place(D3DXVECTOR3(3, 0, 4), D3DXVECTOR3(0, 0, 1));
    }

    // The position value stored under the name; false when there is none.
    static bool StoredPoint(const thv::ActionVariablesRef& vars, const std::string& name, D3DXVECTOR3* point,
                            D3DXMATRIX* matrix = nullptr)
    {
        // A lookup by find adds no entry, so later checks that a name is absent or the variables
        // are empty still hold.
        auto it = vars->find(name);
        return it != vars->end() && thv::ReadPositionValue(it->second, point, matrix);
    }
    // False means absent, of another type, or stored as false; a caller cannot tell these apart by
    // the result.
    static bool StoredBool(const thv::ActionVariablesRef& vars, const std::string& name)
    {
        auto it = vars->find(name);
        // The type is checked before the cast because GetData gives untyped memory.
        return it != vars->end() && it->second.GetType() == bren::TYPE_BOOL &&
               *static_cast<const bool*>(it->second.GetData());
    }
};

// The three axes are checked separately and without stopping the test. A failure is reported at
// these lines, so the text in what is needed to find the check that called.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(ActNodes, AnEffectOfDefaultFramesIsLeftToPlayOut)
{
    // The offset raises the placement by one, from (3, 0, 4) to (3, 1, 4).
    CAcml acml(Doc(Action("act.effect(31, 1.5)", "ref=\"-2\" pos=\"0,1,0\"")));
    Perform(acml);
    Frames(1);
    ASSERT_EQ(performer->spawns.size(), 1u);
    const acttest::SpawnCall& spawn = performer->spawns[0];
    EXPECT_EQ(spawn.number, 31u);
    ExpectNear(spawn.position, D3DXVECTOR3(3, 1, 4), "at the placement");
    ExpectNear(spawn.direction, performer->GetDirection(), "facing the performer's way");
    EXPECT_EQ(spawn.scale, 1.5f);
    EXPECT_EQ(spawn.node, nullptr);
    EXPECT_EQ(spawn.owner, nullptr);
    Frames(2);
    // After three frames the node and its action are gone while the effect still plays: with
    // default frames, ending the node does not stop what it spawned.
    EXPECT_EQ(Running(), 0u);
    EXPECT_FALSE(spawn.effect->IsFinished());
}

TEST_F(ActNodes, AnEffectOfFramesIsStoppedInItsLastUpdate)
{
    struct Case {
        int frames;
        // Updates made in all by the second check. It must be at least 2, since two less than this
        // is passed to Frames; for one frame that gives Frames(0).
        int finishedAfter;
    };
    for (const Case c : {Case{1, 2}, Case{4, 4}}) {
        // The performer outlives the cases, so the earlier case's spawn is dropped to keep index 0
        // and the count of one true.
        performer->spawns.clear();
        CAcml acml(Doc(Action("act.effect(31, 1, " + std::to_string(c.frames) + ", true)", "ref=\"-2\"")));
        Perform(acml);
        Frames(1);
        ASSERT_EQ(performer->spawns.size(), 1u);
        EXPECT_EQ(performer->spawns[0].owner, performer) << "attached: the performer owns it";
        Frames(c.finishedAfter - 2);
        // With 1 frame, one update has run and the effect is already stopped. With 4 frames, 1 + 2
        // = 3 updates have run and it still plays; the fourth, below, stops it.
        EXPECT_EQ(performer->spawns[0].effect->IsFinished(), c.frames == 1) << c.frames;
        Frames(1);
        EXPECT_TRUE(performer->spawns[0].effect->IsFinished()) << c.frames;
        Frames(2);
        EXPECT_EQ(Running(), 0u);
        EXPECT_EQ(performer->spawns.size(), 1u);
    }
}

TEST_F(ActNodes, ASceneChangeStopsAHeldEffect)
{
    CAcml acml(Doc(Action("act.effect(31, 1, 100)", "ref=\"-2\"")));
    Perform(acml);
    Frames(10);
    ASSERT_EQ(performer->spawns.size(), 1u);
    EXPECT_FALSE(performer->spawns[0].effect->IsFinished());
    performer->GetActionList().OnEnterScene();
    // The effect is stopped inside the scene change itself, before another frame runs. The node
    // leaves the list in the next frame, and unlike a managed hit it does not spawn again.
    EXPECT_TRUE(performer->spawns[0].effect->IsFinished());
    Frames(1);
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(performer->spawns.size(), 1u);
}

TEST_F(ActNodes, ASpreadTurnsTheEffectWithinItsDegrees)
{
    const D3DXVECTOR3 facing = performer->GetDirection();
    CAcml spread(Doc(Action("act.effect(5, 1, -1, false, 30)", "ref=\"-2\"")));
    // Performing one document repeatedly adds fresh clones, so a single frame starts all 200 and
    // gives 200 separate draws.
    for (int i = 0; i < 200; ++i)
        Perform(spread);
    Frames(1);
    ASSERT_EQ(performer->spawns.size(), 200u);
    float low = 0.0f, high = 0.0f;
    for (const acttest::SpawnCall& s : performer->spawns) {
        EXPECT_NEAR(s.direction.y, 0.0f, 1e-5f);
        // The cross term and the dot product give a signed angle about the vertical axis. Facing
        // (0, 0, 1) with a direction of (0.5, 0, 0.866) gives atan2(0.5, 0.866), which is 30
        // degrees; an x of -0.5 gives -30.
        const float cross = facing.z * s.direction.x - facing.x * s.direction.z;
        const float degrees = std::atan2(cross, D3DXVec3Dot(&facing, &s.direction)) * 57.29578f;
        EXPECT_LE(std::fabs(degrees), 30.0f + 1e-3f);
        low = std::min(low, degrees);
        high = std::max(high, degrees);
    }
    // Both sides must be reached, so a spread that turns one way fails. If the draws are even over
    // -30 to 30, the chance that 200 of them all miss one of these ends is about (5/6)^200, or
    // 1e-16.
    EXPECT_LT(low, -20.0f);
    EXPECT_GT(high, 20.0f);

    performer->spawns.clear();
    // Zero and negative degrees both leave the direction unturned.
    CAcml straight(Doc(Action("act.effect(5, 1, -1, false, 0) act.effect(5, 1, -1, false, -8)", "ref=\"-2\"")));
    Perform(straight);
    Frames(1);
    ASSERT_EQ(performer->spawns.size(), 2u);
    for (const acttest::SpawnCall& s : performer->spawns)
        ExpectNear(s.direction, facing, "no spread: the facing");
}

TEST_F(ActNodes, HitsByNameAndSet)
{
    performer->AddHit("slash", 0, false);
    performer->AddHit("bolt", 1, true);
    // Without a set, 'slash' is found in set 0, where it was added. The last two ask for an
    // unknown name and for a set that 'slash' is not in.
    CAcml acml(Doc(Action("act.hit('slash') act.hit('bolt', 1) act.hit('missing') act.hit('slash', 3)",
                          "ref=\"-2\" pos=\"0,1,2\"")));
    Perform(acml);
    Frames(1);
    ASSERT_EQ(performer->hits.size(), 2u) << "unknown names and sets make nothing";
    EXPECT_EQ(performer->hits[0]->attachNode.get(), performer->GetNode().get()) << "placed by the performer";
    // The creator places a hit of kind 0xFD by the action's placement.
    D3DXVECTOR3 placed;
    performer->hits[1]->attachNode->GetWorldPosition(&placed);
    // The performer faces +z, so its node's +z points along world -z: the offset's 2 is taken from
    // 4, giving z = 2.
    ExpectNear(placed, D3DXVECTOR3(3, 1, 2), "the placement's transform (a character faces its node's -z)");
    EXPECT_TRUE(performer->hits[1]->referenceNode.empty());
    Frames(2);
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(Log(), "");

    // A performer that makes no hit must not leave the nodes waiting: the count stays at the
    // earlier two and the list still empties.
    performer->makesHits = false;
    Perform(acml);
    Frames(3);
    EXPECT_EQ(performer->hits.size(), 2u);
    EXPECT_EQ(Running(), 0u);
}

TEST_F(ActNodes, SoundsByNumberAndByName)
{
    // A number and a name go to different records, seIds and namedSounds. The -1 and the empty
    // name must appear in neither, which the exact sizes below prove.
    CAcml acml(Doc(Action("act.se(-1) act.se('') act.se(7) act.se('swing', 2)")));
    Perform(acml);
    Frames(3);
    EXPECT_EQ(seIds, std::vector<std::int32_t>{7});
    ASSERT_EQ(performer->namedSounds.size(), 1u);
    EXPECT_EQ(performer->namedSounds[0].first, "swing");
    EXPECT_EQ(performer->namedSounds[0].second, 2);
    EXPECT_EQ(Running(), 0u);
}

TEST_F(ActNodes, AManagedEffectLivesItsFramesAtItsAnchor)
{
    CAcml acml(Doc(Action("act.managed_effect(744, -2, 60)")));
    Perform(acml);
    Frames(60);
    ASSERT_EQ(performer->spawns.size(), 1u);
    const acttest::SpawnCall& spawn = performer->spawns[0];
    EXPECT_EQ(spawn.number, 744u);
    EXPECT_EQ(spawn.node, performer->GetNode().get());
    // The position is relative to the node given with the spawn, so an effect at the anchor has a
    // zero offset rather than (3, 0, 4).
    ExpectNear(spawn.position, D3DXVECTOR3(0, 0, 0), "at the anchor");
    ExpectNear(spawn.direction, D3DXVECTOR3(0, 0, 1), "along the anchor");
    EXPECT_EQ(spawn.owner, performer);
    EXPECT_FALSE(spawn.effect->IsFinished());
    // The effect still plays after 60 updates and is stopped in the 61st, one later than a plain
    // effect of the same frames. The node leaves the list in the 62nd.
    Frames(1);
    EXPECT_TRUE(spawn.effect->IsFinished());
    Frames(1);
    EXPECT_EQ(Running(), 0u);
}

TEST_F(ActNodes, AManagedEffectEndsEarlyWhenItsPerformerGoes)
{
    thv::CActManagedEffect node(744, -2, 60);
    auto* other = charharness::AddCharacter<acttest::RecordingPerformer>(scene, D3DXVECTOR3(1, 0, 1));
    node.Start(other);
    ASSERT_EQ(other->spawns.size(), 1u);
    // The reference is copied out because other must not be used once the scene has removed it.
    const thv::EffectRef effect = other->spawns[0].effect;
    node.Step(other, nullptr);
    EXPECT_TRUE(node.IsAlive());
    scene.RemoveEntity(other->GetId());
    // The performer passed here is still in the scene, yet the node ends: it goes by the character
    // it was started on.
    node.Step(performer, nullptr);
    EXPECT_FALSE(node.IsAlive());
    node.End(performer);
    EXPECT_TRUE(effect->IsFinished());
}

TEST_F(ActNodes, AManagedHitIsMadeAgainInANewScene)
{
    performer->AddHit("aura", 1, false);
    CAcml acml(Doc(Action("act.managed_hit('aura', 1, 30)")));
    Perform(acml);
    Frames(5);
    ASSERT_EQ(performer->hits.size(), 1u);
    EXPECT_FALSE(performer->hits[0]->IsFinished());
    performer->GetActionList().OnEnterScene();
    ASSERT_EQ(performer->hits.size(), 2u);
    EXPECT_TRUE(performer->hits[0]->IsFinished());
    EXPECT_FALSE(performer->hits[1]->IsFinished());
    // The new hit does not get its 30 frames afresh: 5 + 25 = 30 updates have run since the start
    // and it still lives, and the next one finishes it.
    Frames(25);
    EXPECT_FALSE(performer->hits[1]->IsFinished());
    Frames(1);
    EXPECT_TRUE(performer->hits[1]->IsFinished());
    Frames(1);
    EXPECT_EQ(Running(), 0u);
}

TEST_F(ActNodes, SetBoolFeedsADelayedActionsCondition)
{
    struct Case {
        const char* first;
        bool starts;
    };
    // The last case sets no value at all, and the missing name counts as false.
    for (const Case c : {Case{"act.setbool('go', true)", true}, Case{"act.setbool('go', false)", false},
                         Case{"act.se(-1)", false}}) {
        // The journal is shared by the cases, so entries of the earlier one would spoil the
        // comparison.
        actiontest::ProbeJournal().clear();
        actiontest::ProbeAcml acml(Doc(Action(c.first) + Action("act.probe('late', 1)", "delay=\"3\" signal=\"go\"")));
        Perform(acml);
        Frames(6);
        const actiontest::Journal expected =
            c.starts ? actiontest::Journal{"late Start", "late Step@", "late End"} : actiontest::Journal{};
        EXPECT_EQ(actiontest::ProbeJournal(), expected) << c.first;
        EXPECT_EQ(Running(), 0u);
    }
}

TEST_F(ActNodes, SetPosForms)
{
    // At height 2 the anchor and the ground give different results for the same offset of 1: 2 + 1
    // = 3 from the anchor, 0 + 1 = 1 from the ground.
    performer->Place(D3DXVECTOR3(3, 2, 4), D3DXVECTOR3(0, 0, 1));
    // The order matters: 'copy' reads the value that 'six' stored earlier in the same action.
    CAcml acml(Doc(Action("act.setpos('four', -2, 1, 2)\n"
                          "act.setpos('six', -2, 0, 1, 0, 1)\n"
                          "act.setpos('grounded', -2, 0, 1, 0, true)\n"
                          "act.setpos('copy', -2, 'six')\n"
                          "act.setpos('none', -2, 'absent')\n")));
    thv::ActionVariablesRef vars = Perform(acml);
    Frames(1);
    D3DXVECTOR3 p;
    D3DXMATRIX m;
    ASSERT_TRUE(StoredPoint(vars, "four", &p, &m));
    ExpectNear(p, D3DXVECTOR3(3, 2, 4), "four arguments: the anchor's own point");
    // Row-vector matrices keep their translation in the fourth row.
    ExpectNear(D3DXVECTOR3(m._41, m._42, m._43), p, "the transform holds the point");
    ASSERT_TRUE(StoredPoint(vars, "six", &p));
    ExpectNear(p, D3DXVECTOR3(3, 3, 4), "a number sixth: no ground");
    ASSERT_TRUE(StoredPoint(vars, "grounded", &p));
    ExpectNear(p, D3DXVECTOR3(3, 1, 4), "on the ground, raised by the offset");
    ASSERT_TRUE(StoredPoint(vars, "copy", &p));
    ExpectNear(p, D3DXVECTOR3(3, 3, 4), "the named position");
    EXPECT_EQ(vars->count("none"), 0u) << "a missing source stores nothing";
    EXPECT_EQ(Log(), "");
}

TEST_F(ActNodes, ValueNodesWithoutVariablesStoreNothing)
{
    // The nodes are started without Setup, so they have no variables to write to; Start must cope
    // with that and log nothing.
    thv::CActSetBool node("go", true);
    node.Start(performer);
    thv::CActSetPos pos("p", -2, D3DXVECTOR3(0, 0, 0), false);
    pos.Start(performer);
    EXPECT_EQ(Log(), "");
}

TEST_F(ActNodes, ATriggerFiresOnButtonBWithinItsFrames)
{
    struct Case {
        const char* key;
        int pressAfter;
        bool fires;
        // Updates the node gets before it is done, the firing one included.
        int runs;
    };
    // The press index counts from 0, so 3 is the fourth update and 9 the tenth and last; 10 comes
    // one too late. A key of "Bslash" answers to the same button as "B", while "A" and the empty
    // key run out unfired.
    const Case cases[] = {
        {"B", 3, true, 4},
        {"Bslash", 9, true, 10},
        {"B", 10, false, 10},
        {"A", 3, false, 10},
        {"", 3, false, 10},
    };
    for (const Case& c : cases) {
        CAcml acml(Doc(Action(std::string("act.trigger('") + c.key + "', 'pressed', 10)")));
        thv::ActionVariablesRef vars = Perform(acml);
        int frames = 0;
        performer->HoldPad(0);
        // The bound of 20 keeps a trigger that does not end from hanging the test; the longest
        // expected run is 10 + 2 = 12 frames.
        while (Running() != 0 && frames < 20) {
            if (frames == c.pressAfter)
                performer->PressPad(0x20);
            else
                performer->HoldPad(0);
            Frames(1);
            ++frames;
        }
        EXPECT_EQ(StoredBool(vars, "pressed"), c.fires) << c.key << " " << c.pressAfter;
        // The node is ended the frame after its last update, its action the frame after that.
        EXPECT_EQ(frames, c.runs + 2) << c.key << " " << c.pressAfter;
    }
    // Another pad button does not fire.
    CAcml acml(Doc(Action("act.trigger('B', 'pressed', 10)")));
    thv::ActionVariablesRef vars = Perform(acml);
    performer->PressPad(0x10);
    Frames(1);
    EXPECT_FALSE(StoredBool(vars, "pressed"));
}

TEST_F(ActNodes, LookTurnsTowardAnAnchorAndLookAtkAsksTheCharacter)
{
    // A node standing apart, so turning the performer does not move it.
    bren::TransformNodeRef side = bren::CreateTransformNode("side", [] {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 8, 0, 4);
        return m;
    }());
    // Anchor 1 is index 1 of the visual's nodes, so the list needs two entries.
    performer->Visual().nodes.resize(2);
    performer->Visual().nodes[1] = side;
    CAcml acml(Doc(Action("act.look(1) act.lookatk(1) act.extension_wait(12)")));
    Perform(acml);
    Frames(1);
    // From (3, 0, 4) to (8, 0, 4) is (5, 0, 0), of length one (1, 0, 0).
    ExpectNear(performer->GetDirection(), D3DXVECTOR3(1, 0, 0), "facing the anchor");
    EXPECT_EQ(performer->lookModes, std::vector<std::uint8_t>{1});
    EXPECT_EQ(performer->waits, std::vector<std::int32_t>{12});
}

TEST_F(ActNodes, LookAndLookAtkChangeNothingOnCharactersThatCannot)
{
    auto* plain = charharness::AddCharacter(scene, D3DXVECTOR3(6, 0, 6));
    plain->Rig();
    const D3DXVECTOR3 before = plain->GetDirection();
    // Its own node is where it stands: nothing to turn to. A plain character has no attack target.
    CAcml acml(Doc(Action("act.look(-2) act.lookatk(1) act.lookatk(0) act.extension_wait(5)")));
    // The clones are added by hand because Perform works on the fixture's performer, not on this
    // character.
    plain->GetActionList().AddClones(acml.GetActNodes(), {}, thv::ActionVariablesRef(new thv::CActionVariables()), {});
    plain->GetActionList().Update();
    plain->GetActionList().Update();
    ExpectNear(plain->GetDirection(), before, "unchanged");
    EXPECT_TRUE(plain->GetActionList().GetRunning().empty());
}

TEST_F(ActNodes, AnAnchorThePerformerLacksIsLoggedOnceAndEndsTheNode)
{
    const std::string missing = std::to_string(kMissingAnchor);
    const std::string broken = std::to_string(kBrokenAnchor);
    const D3DXVECTOR3 before = performer->GetDirection();
    CAcml acml(Doc(Action("act.managed_effect(744, " + missing + ", 60)\n"
                          "act.managed_effect(744, " + broken + ", 60)\n"
                          "act.look(" + missing + ")\n"
                          "act.rollpos('r', " + broken + ", 0, 0, 5)\n"
                          "act.setpos('s', " + missing + ", 1, 2, 3)\n")));
    thv::ActionVariablesRef vars = Perform(acml);
    Frames(1);
    // Entering a scene makes managed nodes spawn again, so this gives the failed ones a second
    // chance to spawn or to log; neither may happen.
    performer->GetActionList().OnEnterScene();
    Frames(1);
    EXPECT_TRUE(performer->spawns.empty());
    EXPECT_TRUE(vars->empty());
    ExpectNear(performer->GetDirection(), before, "no turn");
    EXPECT_EQ(Running(), 0u);
    // One line for each node, in script order.
    EXPECT_EQ(Log(), "Failed Anchor:managed_effect " + missing + "\n" + "Failed Anchor:managed_effect " + broken +
                         "\n" + "Failed Anchor:look " + missing + "\n" + "Failed Anchor:rollpos " + broken + "\n" +
                         "Failed Anchor:setpos " + missing + "\n");
}

} // namespace
