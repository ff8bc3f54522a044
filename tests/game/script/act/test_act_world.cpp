// The act library's nodes that act in the world, performed on the recording performer in the
// fake scene: traps, warps, map items, extra states, the "etc" family, script calls, summons,
// sharing hit points, motions and quakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/script/act_nodes_world.h"
#include "game/world/combat/extra_state.h"
#include "game/world/map/scene_commands.h"
#include "game/world/map/treasure.h"
#include "game/world/combat/motion_state.h"
#include "tests/game/script/act/act_fixture.h"
#include "tests/game/world/characters/fighter_harness.h"

namespace {

using acttest::Action;
using acttest::Doc;
using thv::CAcml;

// A map item that records the operations applied to it.
class RecordingItem : public thv::CMapItem {
public:
    // Draws its number from the shared map item ids, so a test can put several items in one scene
    // without choosing ids itself.
    RecordingItem()
        : CMapItem(bren::ref_object<thv::uniqueid>(
              new thv::uniqueid(thv::GetMapItemIds(), false, thv::GetMapItemIds().Get())))
    {
    }
    // Both spheres sit on the item's own position with radius 0.5. The reach test depends on that
    // half unit, so changing a radius here moves its limit.
    D3DXVECTOR3& GetFirstSphereCentre(D3DXVECTOR3& out) override { return out = GetPosition(); }
    float GetFirstSphereRadius() override { return 0.5f; }
    D3DXVECTOR3& GetSecondSphereCentre(D3DXVECTOR3& out) override { return out = GetPosition(); }
    float GetSecondSphereRadius() override { return 0.5f; }
    void Step() override {}
    void EnterScene(thv::CScene* scene) override { SetScene(scene); }
    void LeaveScene(thv::CScene*) override { ClearScene(); }
    bool IsChest() const override { return false; }
    bool CanOpen() const override { return false; }
    const bren::ref_object<thv::CItem>& GetItem() const override { return item; }
    void Open(const bren::ref_entry<thv::CActor>&) override {}
    // Notes the operation and the actor without changing the item, so a test can tell how often it
    // was reached and by whom.
    void Transform(const std::string& name, thv::CCharacter* actor) override { applied.emplace_back(name, actor); }

    // Stays empty. It is a member because GetItem returns a reference and needs something that
    // lives as long as the item.
    bren::ref_object<thv::CItem> item;
    std::vector<std::pair<std::string, thv::CCharacter*>> applied;
};

class ActWorld : public acttest::ActTest {
protected:
    // Returns the slot by reference, so the same helper serves for setting hit points and for
    // reading them back.
    thv::CParamSlot& Hp(thv::CCharacter& c) { return c.GetParamBlock().GetSlot(thv::kStatHp); }
    // Writes the slot directly: the maximum goes into base and the present value into current.
    // Nothing here checks that current is within max.
    void SetHp(thv::CCharacter& c, std::int32_t current, std::int32_t max)
    {
        Hp(c).base = max;
        Hp(c).current = current;
    }
    // Parses a one-action document and keeps it in the fixture, so the returned reference, and
    // prototypes looked up through it, stay valid until the test ends.
    const CAcml& Load(const std::string& script, const std::string& attributes = "")
    {
        acml_.push_back(std::make_unique<CAcml>(Doc(Action(script, attributes))));
        return *acml_.back();
    }
    // Starts the action and advances one frame by default. Tests that count frames must include
    // this one.
    void Run(const std::string& script, const std::string& attributes = "", int frames = 1)
    {
        Perform(Load(script, attributes));
        Frames(frames);
    }
    // Keeps the order of spawning, so comparing with a literal list checks the sequence of effects
    // as well as their numbers.
    std::vector<std::uint32_t> SpawnedNumbers() const
    {
        std::vector<std::uint32_t> out;
        for (const acttest::SpawnCall& s : performer->spawns)
            out.push_back(s.number);
        return out;
    }
    // Enough frames for ended nodes and their action to leave the list.
    void Settle() { Frames(3); }
    // Counts the nodes that the script appended to the document's first act node. A call that
    // appends nothing leaves the count unchanged, which is how the tests detect ignored calls. The
    // document must have at least one act node, and the first must be a CActNode.
    std::size_t Sequence(const CAcml& acml)
    {
        return static_cast<thv::CActNode&>(*acml.GetActNodes().front()).GetSequence().size();
    }

    // Held by pointer so that a later Load, which may grow the vector, does not move documents
    // that earlier references point into.
    std::vector<std::unique_ptr<CAcml>> acml_;
};

// ---- traps

TEST_F(ActWorld, ATrapFiresOnContactOrExpiresWhenItsHitRunsOut)
{
    struct Case {
        const char* script;
        bool touched;
        // Expected effect numbers in spawning order: 11 idle, 12 end, 13 fire. Two entries mean
        // that the trap ends without firing, and the loop uses the size to tell the cases apart.
        std::vector<std::uint32_t> effects;
        std::size_t hits;
    };
    const Case cases[] = {
        // Touched with fire on contact: end and fire effects, and the fire hit of set 1.
        {"act.trap(true, 11, 12, 13, 'snare')", true, {11, 12, 13}, 2},
        // Never touched: only the end effect once the hit has run out.
        {"act.trap(true, 11, 12, 13, 'snare')", false, {11, 12}, 1},
        // Without fire on contact a touch does not fire it.
        {"act.trap(false, 11, 12, 13, 'snare')", true, {11, 12}, 1},
        // Fire hit set 255: it fires without a second hit.
        {"act.trap(true, 11, 12, 13, 'snare', 0, 255)", true, {11, 12, 13}, 1},
    };
    // The same hit name is registered for set 0, which the waiting trap uses, and set 1, which it
    // uses when it fires. Without set 1 the first case could not reach two hits.
    performer->AddHit("snare", 0, false);
    performer->AddHit("snare", 1, false);
    for (const Case& c : cases) {
        // The performer is shared by the cases, so its records are emptied; otherwise the indexes
        // and counts below would include earlier traps.
        performer->spawns.clear();
        performer->hits.clear();
        Run(c.script);
        ASSERT_EQ(performer->hits.size(), 1u) << c.script;
        EXPECT_EQ(SpawnedNumbers(), std::vector<std::uint32_t>{11}) << "the idle effect";
        // Contact is simulated by adding a victim to the recorded hit. The trap notices it in a
        // following update, so frames must pass before the result is checked.
        if (c.touched)
            performer->hits[0]->victims.push_back({42, -1});
        Frames(2);
        // Covers the untouched trap and the touched one that does not fire on contact. Both must
        // still be waiting with just the idle effect, until the hit is finished by hand to let
        // them expire.
        if (!c.touched || c.effects.size() == 2) {
            EXPECT_EQ(Running(), 1u) << c.script << ": still waiting";
            EXPECT_EQ(SpawnedNumbers().size(), 1u);
            performer->hits[0]->Finish();
        }
        Settle();
        EXPECT_EQ(Running(), 0u) << c.script;
        EXPECT_EQ(SpawnedNumbers(), c.effects) << c.script;
        EXPECT_TRUE(performer->spawns[0].effect->IsFinished()) << "the idle effect stops";
        EXPECT_EQ(performer->hits.size(), c.hits) << c.script;
        EXPECT_TRUE(performer->hits[0]->IsFinished());
    }
}

TEST_F(ActWorld, AGroupKeepsItsLimitByCancellingTheOldestTrap)
{
    performer->AddHit("snare", 0, false);
    // The last four numbers are hit set 0, fire hit set 1, group 7 and a limit of 2 traps in that
    // group. The third performance therefore exceeds the limit by one.
    const CAcml& acml = Load("act.trap(true, 11, 12, 0, 'snare', 0, 1, 7, 2)");
    for (int i = 0; i < 3; ++i) {
        Perform(acml);
        Frames(1);
    }
    ASSERT_EQ(performer->hits.size(), 3u);
    // Cancelling finishes the oldest hit at once, while the trap node itself ends in a later
    // update. That is why the running count is checked after Settle and not here.
    EXPECT_TRUE(performer->hits[0]->IsFinished()) << "the first trap's hit disappears";
    EXPECT_FALSE(performer->hits[1]->IsFinished());
    Settle();
    EXPECT_EQ(Running(), 2u) << "the first trap expired in its next update";
    const std::vector<std::uint32_t> numbers = SpawnedNumbers();
    // One end effect for three traps: the cancelled trap showed it, and the two that remain have
    // not.
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 12u), 1);
}

TEST_F(ActWorld, AGroupEntryOfATrapThatIsGoneIsNeverTouched)
{
    performer->AddHit("snare", 0, false);
    // The limit of 1 makes the second performance look for an older trap to cancel. The id
    // attribute gives the action the kind 77 by which it is killed below.
    const CAcml& acml = Load("act.trap(true, 11, 12, 0, 'snare', 0, 1, 7, 1)", "id=\"77\"");
    Perform(acml);
    Frames(1);
    // The performance goes without ending its nodes: the trap node is destroyed while the
    // group still lists it.
    EXPECT_EQ(performer->GetActionList().KillByKind(77), 1);
    Perform(acml);
    Frames(1);
    // Both performances made a hit. Had the destroyed trap still counted against the limit of 1,
    // making the second could have reached a node that no longer exists.
    EXPECT_EQ(performer->hits.size(), 2u);
    EXPECT_FALSE(performer->hits[1]->IsFinished()) << "the new trap is not cancelled for the gone one";
}

TEST_F(ActWorld, TrapArgumentsComeInTheirGroups)
{
    const auto& eight = Prototype<thv::CActTrap>(Load("act.trap(true, 1, 2, 3, 'h', 4, 5, 6)"));
    EXPECT_EQ(eight.group, -1) << "an eighth argument alone is ignored";
    EXPECT_EQ(eight.hitSet, 4);
    EXPECT_EQ(eight.fireHitSet, 5);
    // With ten arguments group, limit and scale are all read. The hit set 260 is 0x104, whose low
    // 8 bits are 4.
    const auto& ten = Prototype<thv::CActTrap>(Load("act.trap(false, 1, 2, 3, 'h', 260, 1, 6, 3, 2.5)"));
    EXPECT_EQ(ten.hitSet, 4) << "sets keep their low 8 bits";
    EXPECT_EQ(ten.group, 6);
    EXPECT_EQ(ten.groupLimit, 3);
    EXPECT_EQ(ten.scale, 2.5f);
    // With five arguments the defaults apply: fire hit set 1, and the largest signed 32-bit value
    // as the limit, so a group is in practice unlimited.
    const auto& five = Prototype<thv::CActTrap>(Load("act.trap(false, 1, 2, 3, 'h')"));
    EXPECT_EQ(five.fireHitSet, 1);
    EXPECT_EQ(five.groupLimit, 2147483647);
}

TEST_F(ActWorld, ATrapWhoseHitCannotBeMadeExpiresInItsFirstUpdate)
{
    // No hit named nohit was registered, so the trap has nothing to wait for. It still shows its
    // idle and end effects, and the log names the hit and its set 0.
    Run("act.trap(true, 11, 12, 13, 'nohit')");
    Settle();
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(SpawnedNumbers(), (std::vector<std::uint32_t>{11, 12}));
    EXPECT_NE(Log().find("Failed Trap:nohit 0\n"), std::string::npos);
}

// ---- moves and map items

TEST_F(ActWorld, WarpMovesThePerformerToThePlacement)
{
    // The placement lies 3 units up, and the result is read as the performer's move, not as a
    // position.
    Run("act.warp()", "ref=\"-2\" pos=\"0,3,0\"");
    D3DXVECTOR3 move;
    performer->GetMove(move);
    EXPECT_NEAR(move.y, 3.0f, 1e-4f);
    EXPECT_NEAR(move.x, 0.0f, 1e-4f);
    Settle();
    EXPECT_EQ(Running(), 0u);
}

TEST_F(ActWorld, ExtraMapItemReachesItemsWithinHalfAUnitPastItsRadius)
{
    std::vector<RecordingItem*> items;
    // The default radius 5 plus the item's own 0.5 reaches 5.5, so 5.4 is inside and 5.6 is
    // outside. The item at -2 shows that the side does not matter.
    for (float x : {5.4f, 5.6f, -2.0f}) {
        auto* item = new RecordingItem();
        item->Place(D3DXVECTOR3(x, 0, 0), D3DXVECTOR3(0, 0, 1));
        // The scene is handed a reference to the item, while the raw pointer is kept only to read
        // the record afterwards.
        scene.AddTreasure(thv::ActorRef(item));
        items.push_back(item);
    }
    const CAcml& acml = Load("act.extramapitem('alchemy')", "ref=\"-2\"");
    EXPECT_EQ(Prototype<thv::CActExtraMapItem>(acml).radius, 5.0f);
    Perform(acml);
    Frames(2);
    ASSERT_EQ(items[0]->applied.size(), 1u);
    EXPECT_EQ(items[0]->applied[0].first, "alchemy");
    EXPECT_EQ(items[0]->applied[0].second, performer);
    EXPECT_TRUE(items[1]->applied.empty());
    EXPECT_EQ(items[2]->applied.size(), 1u);
    EXPECT_EQ(Prototype<thv::CActExtraMapItem>(Load("act.extramapitem('gold', 1.5)")).radius, 1.5f);
}

// ---- extra states

TEST_F(ActWorld, ExtraStatesByName)
{
    const CAcml& hok = Load("act.extrastate('hok', 'ignored', {})");
    EXPECT_EQ(Prototype<thv::CHokState>(hok).GetId(), 307);
    // Both names give the same type of state with the same kind, so they are checked together.
    for (const char* name : {"charm", "marionette"}) {
        const auto& bind = Prototype<thv::CAllegianceState>(Load(std::string("act.extrastate('") + name + "', 30)"));
        EXPECT_EQ(bind.GetKind(), 100000) << name;
    }
    // The third argument does not become the level here: it stays at -1 although 1 was passed.
    const auto& blind = Prototype<thv::CExtraState>(Load("act.extrastate('blind', 300, 1)"));
    EXPECT_EQ(blind.GetId(), 303);
    EXPECT_EQ(blind.GetLevel(), -1);
    EXPECT_EQ(blind.GetTime(), 300);
    // An unknown name still yields a state node, with id 0, so a script's misspelling does not
    // make the lookup of the prototype fail.
    EXPECT_EQ(Prototype<thv::CExtraState>(Load("act.extrastate('nosuch', 30)")).GetId(), 0);

    Run("act.extrastate('blind', 300)");
    // Run already used one frame, so this makes 299 of the 300 and the state must still hold. Two
    // more frames pass the end.
    Frames(298);
    EXPECT_TRUE(performer->HasExtraState(303));
    Frames(2);
    EXPECT_FALSE(performer->HasExtraState(303));
}

// ---- etc

TEST_F(ActWorld, EtcMovePushesAwayFromTheNodesPointOrWaits)
{
    // The push is read back as a velocity, so the performer needs motion physics before the node
    // steps.
    performer->SetPhysics(bren::ref_object<thv::CMotionPhysics>(new thv::CMotionPhysics(0.0f, 1.0f)));
    const D3DXVECTOR3 base = thv::GetBasePosition(*performer);
    struct Case {
        D3DXVECTOR3 point;
        // The second point is 3 below and 4 in front, 5 units away in all. The full direction (0,
        // 3, -4) / 5 times speed 5 is (0, 3, -4), and then the height is dropped. The result is -4
        // and not -5, since the direction is not normalised again after levelling.
        D3DXVECTOR3 velocity;
    };
    // On the point: backwards; beside it: away, level.
    for (const Case c : {Case{base, -5.0f * performer->GetDirection()},
                         Case{base + D3DXVECTOR3(0, -3, 4), D3DXVECTOR3(0, 0, -4)}}) {
        // Clears the velocity left by the previous case, so each result comes from one push.
        performer->GetPhysics()->SetVelocity(D3DXVECTOR3(0, 0, 0));
        thv::CActEtcMove node(5.0f);
        node.SetPosition(c.point);
        node.Step(performer, nullptr);
        EXPECT_FALSE(node.IsAlive());
        const D3DXVECTOR3 v = performer->GetPhysics()->GetVelocity();
        EXPECT_NEAR(v.x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(v.y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(v.z, c.velocity.z, 1e-4f);
    }
    // A push weight of 255 marks a character that cannot be pushed. The node then stays alive over
    // several steps, unlike the cases above, which end in one.
    performer->SetPushWeight(255);
    thv::CActEtcMove node(5.0f);
    for (int i = 0; i < 3; ++i)
        node.Step(performer, nullptr);
    EXPECT_TRUE(node.IsAlive()) << "a character that cannot be pushed keeps the node waiting";
}

TEST_F(ActWorld, EtcRaiseBringsBackATenth)
{
    struct Case {
        std::int32_t max;
        std::int32_t before;
        std::int32_t after;
        bool sound;
    };
    // A tenth of 25 is 2.5, cut to 2. A tenth of 5 would be cut to 0, so at least 1 is given. A
    // character that still has hit points is left as it is, without the sound.
    for (const Case c : {Case{25, 0, 2, true}, Case{5, 0, 1, true}, Case{25, 3, 3, false}}) {
        seIds.clear();
        SetHp(*performer, c.before, c.max);
        Run("act.etc('raise')");
        EXPECT_EQ(Hp(*performer).current, c.after) << c.max;
        EXPECT_EQ(seIds, c.sound ? std::vector<std::int32_t>{100} : std::vector<std::int32_t>{}) << c.max;
    }
}

TEST_F(ActWorld, EtcInvinHoldsTheTokenForOneFrame)
{
    Run("act.etc('invin')");
    // Run has advanced one frame and the token is held. It goes with the node, which Settle lets
    // leave the list.
    EXPECT_TRUE(performer->GetDamageHandler().IsInvincible());
    Settle();
    EXPECT_FALSE(performer->GetDamageHandler().IsInvincible());
}

TEST_F(ActWorld, EtcDemiseIsGatedAndCreditsTheTarget)
{
    auto* killer = charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(2, 0, 0));
    thv::CDamageHandler& h = performer->GetDamageHandler();
    // Adds the clones directly with the killer as the target, because the demise credits its
    // target with the kill.
    auto perform = [&](const std::string& script) {
        performer->GetActionList().AddClones(Load(script).GetActNodes(), killer->GetWorldSelf(),
                                             thv::ActionVariablesRef(new thv::CActionVariables()), {});
        Frames(2);
    };
    struct Gate {
        const char* script;
        // The behaviour flags to set; the next field is the effect mask. In these rows 0x80 in the
        // mask is the permission, and 0x400 in the flags blocks the demise even when permission is
        // given.
        std::uint32_t first;
        std::uint32_t second;
    };
    // Needing a finishing blow on a plain character; no permission; blocked.
    for (const Gate g : {Gate{"act.etc('demise', true)", 0, 0x80}, Gate{"act.etc('demise')", 0, 0},
                         Gate{"act.etc('demise')", 0x400, 0x80}}) {
        h.SetBehaviorFlags(g.first);
        h.effectMask = g.second;
        perform(g.script);
        EXPECT_TRUE(performer->IsActive()) << g.script;
        EXPECT_TRUE(h.GetKiller().empty());
    }
    h.SetBehaviorFlags(0);
    h.effectMask = 0x80;
    perform("act.etc('demise', false, true)");
    EXPECT_FALSE(performer->IsActive());
    EXPECT_EQ(h.GetKiller().get(), static_cast<thv::CWorldObject*>(killer));
    // The permission bit stays and 0x400000 is added. The finishing blow in the next test adds
    // 0x40000 instead, so the two outcomes can be told apart.
    EXPECT_EQ(h.effectMask, 0x80u | 0x400000u);
    EXPECT_EQ(Hp(*performer).current, 0);
}

// A handler whose owner carries a mob core or not (an enemy's answer from its drops).
class CoreHandler : public thv::CDamageHandler {
public:
    CoreHandler(thv::CCharacter* owner, bool core) : CDamageHandler(owner), core_(core) {}
    // Gives a fixed answer, so a plain test character can stand in for an enemy with or without
    // the drop.
    bool HasMobCoreDrop() override { return core_; }

private:
    bool core_;
};

// The finishing blow takes only a character that carries a mob core.
TEST_F(ActWorld, EtcDemiseWithAFinishingBlowTakesOnlyACharacterWithAMobCore)
{
    for (const bool core : {false, true}) {
        SCOPED_TRACE(core);
        auto* c = charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(2, 0, 0));
        // The effect mask belongs to the handler, so the handler must be replaced before the
        // permission bit is set on it.
        c->SetDamageHandler(thv::DamageHandlerRef(new CoreHandler(c, core)));
        c->GetDamageHandler().effectMask = 0x80;
        c->GetActionList().AddClones(Load("act.etc('demise', true)").GetActNodes(), performer->GetWorldSelf(),
                                     thv::ActionVariablesRef(new thv::CActionVariables()), {});
        // Updates this character's own action list, since the action was added there and not to
        // the performer.
        for (int i = 0; i < 2; ++i)
            c->GetActionList().Update();
        EXPECT_EQ(c->IsActive(), !core);
        EXPECT_EQ(c->GetDamageHandler().effectMask, core ? 0x80u | 0x40000u : 0x80u);
        scene.RemoveEntity(c->GetId());
    }
}

// A negotiator's handler that notes what it is handed.
class NegotiatorHandler : public thv::CDamageHandler {
public:
    using CDamageHandler::CDamageHandler;
    // Only notes the call, so the test can check the victim, the item number and the negotiated
    // value exactly as they were passed.
    void ReceiveStolen(thv::CCharacter& victim, std::uint32_t item, std::int32_t negotiated) override
    {
        received.push_back({&victim, item, negotiated});
    }
    struct Received {
        thv::CCharacter* from;
        std::uint32_t item;
        std::int32_t negotiated;
    };
    std::vector<Received> received;
};

TEST_F(ActWorld, EtcNegotiationSucceedsWithAnEnemyOnce)
{
    // The performer's reference holds the handler; this pointer is for reading the record and is
    // valid while that handler stays set.
    auto* negotiator = new NegotiatorHandler(performer);
    performer->SetDamageHandler(thv::DamageHandlerRef(negotiator));
    thv::EnemySpecRef record = fightertest::MakeRecord();
    record->drops[0] = {3, 100.0f, 0};
    auto* enemy = new thv::CEnemy(record, 5);
    fightertest::Rig(*enemy, {"stand"});
    enemy->Place(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(0, 0, 1));
    scene.AddEntity(thv::ActorRef(enemy));
    // This bit allows the negotiation. Success clears it, so the second of the two runs below
    // finds nothing left to take.
    enemy->GetDamageHandler().effectMask |= 0x80000000u;
    const CAcml& acml = Load("act.etc('negotiation', 3)");
    for (int i = 0; i < 2; ++i) {
        enemy->GetActionList().AddClones(acml.GetActNodes(), performer->GetWorldSelf(),
                                         thv::ActionVariablesRef(new thv::CActionVariables()), {});
        enemy->GetActionList().Update();
    }
    EXPECT_EQ(seIds, std::vector<std::int32_t>{5920});
    EXPECT_EQ(enemy->GetDamageHandler().effectMask & 0x80000000u, 0u);
    ASSERT_EQ(negotiator->received.size(), 1u) << "the negotiator is handed the item once";
    EXPECT_EQ(negotiator->received[0].from, static_cast<thv::CCharacter*>(enemy));
    EXPECT_EQ(negotiator->received[0].item, 3u);
    EXPECT_EQ(negotiator->received[0].negotiated, 1);

    // An enemy with nothing to drop keeps its flag and hands nothing; a plain character neither.
    seIds.clear();
    // The enemy was built on this same record, so emptying the drop here changes what it has to
    // offer.
    record->drops[0] = {};
    // The bit is set again on the enemy, and on the performer too, so that a refusal cannot be due
    // to a missing bit.
    enemy->GetDamageHandler().effectMask |= 0x80000000u;
    performer->GetDamageHandler().effectMask |= 0x80000000u;
    enemy->GetActionList().AddClones(acml.GetActNodes(), performer->GetWorldSelf(),
                                     thv::ActionVariablesRef(new thv::CActionVariables()), {});
    // Roles are swapped: now the plain character is the one negotiated with. Frames updates its
    // list, while the enemy's list is updated by hand.
    performer->GetActionList().AddClones(acml.GetActNodes(), enemy->GetWorldSelf(),
                                         thv::ActionVariablesRef(new thv::CActionVariables()), {});
    enemy->GetActionList().Update();
    Frames(1);
    EXPECT_TRUE(seIds.empty());
    EXPECT_NE(enemy->GetDamageHandler().effectMask & 0x80000000u, 0u);
    EXPECT_EQ(negotiator->received.size(), 1u);
    scene.RemoveEntity(enemy->GetId());
}

TEST_F(ActWorld, EtcKindsAndCombinationAppendOnlyWhatTheyName)
{
    // An unknown kind, a combination and a summon without arguments all parse without appending a
    // node.
    EXPECT_EQ(Sequence(Load("act.etc('dance', 1, 2)")), 0u);
    EXPECT_EQ(Sequence(Load("act.combination('a', 1, {})")), 0u);
    EXPECT_EQ(Sequence(Load("act.summon()")), 0u);
    // Five known kinds in one script give exactly five nodes, so none of them is dropped or
    // doubled.
    EXPECT_EQ(Sequence(Load("act.etc('move', 2) act.etc('raise') act.etc('invin') act.etc('demise') "
                            "act.etc('negotiation', 1)")),
              5u);
}

// ---- calllua, summon, distributehp, animation, shake

TEST_F(ActWorld, CallLuaRunsItsScriptWithTheMapAndThePlacement)
{
    // The script logs its globals. The squared length of the direction is scaled by 1000 and
    // rounded, so a unit vector prints as 1000 despite small float errors.
    Run("act.calllua([[sys.log(type(g_map), type(g_visitor), px, py, pz, math.floor((dx * dx + dy * dy + dz * dz) * 1000 + 0.5))]])",
        "ref=\"-2\" pos=\"0,2,0\"");
    Frames(2);
    // Three frames have passed since the start, and the script must not have run again in the
    // later ones.
    EXPECT_EQ(performer->scriptGlobals, 1) << "one run";
    EXPECT_NE(Log().find("1 string=userdata\n2 string=userdata\n3 number=0\n4 number=2\n5 number=0\n6 number=1000\n"),
              std::string::npos)
        << Log();
}

TEST_F(ActWorld, CallLuaRunsOnTheLinkedCharacterWhenAsked)
{
    auto* fighter = new fightertest::TestFighter(1);
    fightertest::Rig(*fighter, {"stand"});
    fighter->Place(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1));
    scene.AddEntity(thv::ActorRef(fighter));
    // The leader is the linked character here. With true the script runs on it, and without the
    // argument on the fighter itself, so the performer counts one run out of two.
    fighter->SetLeader(performer->GetWorldSelf());
    for (const char* script : {"act.calllua('x = 1', true)", "act.calllua('x = 1')"}) {
        fighter->GetActionList().AddClones(Load(script).GetActNodes(), {},
                                           thv::ActionVariablesRef(new thv::CActionVariables()), {});
        fighter->GetActionList().Update();
    }
    EXPECT_EQ(performer->scriptGlobals, 1) << "only the linked run";
    scene.RemoveEntity(fighter->GetId());
}

TEST_F(ActWorld, CallLuaFromOutsideTextTakesNoBytecode)
{
    // The same text is parsed twice. As outside text the first call is refused and logged, while
    // plain source and a file name remain, giving 2. Parsed without that flag, all 3 are appended.
    const std::string doc = Doc(Action("act.calllua('G0x1AAAA') act.calllua('y = 2') act.calllua('s.lua')"));
    CAcml outside(doc, thv::kAcmlOutsideText);
    ASSERT_EQ(Sequence(outside), 2u);
    EXPECT_NE(Log().find("Refused Bytecode:calllua"), std::string::npos);
    CAcml media(doc);
    EXPECT_EQ(Sequence(media), 3u);
}

TEST_F(ActWorld, CallLuaOfAMissingFileLogsAndRunsNothing)
{
    // A missing file is reported in the log, and the node still finishes instead of keeping the
    // action running.
    Run("act.calllua('no_such_script.lua')");
    Settle();
    EXPECT_EQ(Running(), 0u);
    EXPECT_NE(Log().find("NotFound:no_such_script.lua\n"), std::string::npos) << Log();
}

TEST_F(ActWorld, SummonWithoutAMakerPlacesNothing)
{
    // Counted beforehand because the scene already holds entities, so only a difference would show
    // a summoned one.
    const std::size_t before = scene.GetEntities().size();
    Run("act.summon('a', 'b', 'c', 'd')");
    Settle();
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(scene.GetEntities().size(), before);
}

TEST_F(ActWorld, DistributeHpSharesAmongLivingTeamMates)
{
    std::vector<charharness::TestCharacter*> others;
    // Four characters on side 1 and one on side 2. The fourth is then set to 0 hit points, which
    // leaves three living team mates.
    for (std::int32_t side : {1, 1, 1, 1, 2}) {
        others.push_back(charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(1, 0, 0), side));
        SetHp(*others.back(), 10, 100);
    }
    SetHp(*others[3], 0, 100);
    SetHp(*performer, 101, 200);
    // Half of 101 is 50.5, of which 50 is taken, leaving 51. Shared by three that is 16 each, so
    // 10 becomes 26, and the remainder of 2 is lost.
    Run("act.distributehp(0.5)");
    EXPECT_EQ(Hp(*performer).current, 51);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Hp(*others[i]).current, 26) << i;
    EXPECT_EQ(Hp(*others[3]).current, 0) << "the fallen get nothing";
    EXPECT_EQ(Hp(*others[4]).current, 10) << "the other side gets nothing";
}

TEST_F(ActWorld, AnimationPlaysTheMotionFromItsFrame)
{
    // The motions the scripts name must exist on the visual, since the test reads the current
    // motion back by name.
    performer->Visual().SetMotions({"stand", "run", "cast"});
    for (const char* script : {"act.animation('run', 'x')", "act.animation('cast', 2)"}) {
        Run(script);
        const std::string motion = std::string(script).find("run") != std::string::npos ? "run" : "cast";
        EXPECT_EQ(performer->GetCurrentMotionName(), motion) << script;
    }
    // A frame that is not a number counts as 0, and a fraction is cut, so 7.9 starts at frame 7.
    EXPECT_EQ(Prototype<thv::CActAnimation>(Load("act.animation('run', 'x')")).frame, 0);
    EXPECT_EQ(Prototype<thv::CActAnimation>(Load("act.animation('run', 7.9)")).frame, 7);
}

TEST_F(ActWorld, ShakeAddsAQuakeAtThePlacement)
{
    // The third argument is the radius, which the quake keeps squared: 10 becomes 100. The
    // placement's height of 1 becomes the height of the quake's centre.
    Run("act.shake(2, 30, 10)", "ref=\"-2\" pos=\"0,1,0\"");
    ASSERT_EQ(scene.GetSceneObjects().size(), 1u);
    auto* quake = dynamic_cast<thv::CQuake*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(quake, nullptr);
    EXPECT_EQ(quake->GetRadiusSquared(), 100.0f);
    EXPECT_NEAR(quake->GetCentre().y, 1.0f, 1e-4f);
    EXPECT_EQ(quake->GetShake()->GetCounter(), 60);
    EXPECT_NEAR(quake->GetShake()->GetOffset().y, 0.1f, 1e-6f);

    Run("act.shake(0, 30, 10)");
    // The first quake is still in the scene, so a count of 1 means that nothing was added.
    EXPECT_EQ(scene.GetSceneObjects().size(), 1u) << "strength 0 does nothing";
}

} // namespace
