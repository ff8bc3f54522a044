// Abnormal states on the combat harness: the ticking ailments and their carry-over, the held
// states and what breaks them, stop, stone, the countdown and the delayed death.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/effect/effect.h"
#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/world/action/simple_actions.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/combat/hit.h"
#include "game/world/visual/sphere.h"
#include "tests/framework/gfx/texture_fixture.h"
#include "tests/game/world/combat/damage/combat_fixture.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/se_recorder.h"

namespace {

using combattest::CombatTest;
using combattest::Striker;

// A handler whose character turns to stone in "stone00.bmp".
class StoneSkinHandler : public thv::CDamageHandler {
public:
    using CDamageHandler::CDamageHandler;
    std::string GetStoneTextureName() override { return "stone00.bmp"; }
};

// Combat fixture for states set straight on the victim's handler. Tests drive time by calling the
// handler's Update, one call a frame. False from Update means the state holds the character for
// that frame.
class AbnormalTest : public CombatTest {
protected:
    void SetUp() override
    {
        // The base set-up clears the attack tables, so the three system records can go in only
        // after it.
        CombatTest::SetUp();
        for (const char* name : {"abns_burn", "abns_freeze", "abns_shock"})
            thv::CAttackData::PutHit("sys", name, 0, Def(0, thv::kAttackMagical));
    }

    // Gives the state to the victim's handler and returns the one the handler then holds, cast to
    // T. The result is null when the handler holds nothing or another kind. The pointer owns
    // nothing, so it must not be used once the state has ended or been replaced.
    template <class T>
    T* Install(thv::AbnormalStateRef state)
    {
        Handler().SetAbnormalState(state);
        return dynamic_cast<T*>(Handler().GetAbnormalState().get());
    }
    bool Heard(std::int32_t sound) const
    {
        return std::find(combattest::Sounds().begin(), combattest::Sounds().end(), sound) !=
               combattest::Sounds().end();
    }
    // Marks the victim for the knell of `striker`, whose blow (js1340) is `blow`; the mark's hit.
    template <class S>
    thv::HitRef MarkForTheKnell(S& striker, const thv::CAttackDefinition& blow, std::int32_t frames)
    {
        // The hit table is global and outlives the test. Whoever calls this must erase "striker"
        // at the end, or the blow stays behind for later tests.
        thv::g_attackHits["striker"]["js1340"][1] = blow;
        striker.Visual().attackOwner = "striker";
        striker.Visual().motionList = "striker.mta";
        // The refresh comes last, after the owner and list names are set. The owner name has to
        // match the table key above.
        striker.RefreshVisualState();
        thv::CAttackDefinition& mark = Def();
        mark.SetSpecialEffect(2022);
        // The mark is made with the striker as its attacker. That is how the countdown knows whose
        // blow to strike with at its end.
        thv::HitRef cause = thv::CreateHit(mark, striker.GetWorldSelf(), 1.0f, worldtest::NewNode("a"), {});
        Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalCountdown, frames, cause));
        return cause;
    }
    std::size_t Removals()
    {
        std::size_t n = 0;
        // The comparison adds 1 for each running removal action and 0 for every other one, so a
        // removal queued twice counts as 2.
        for (const thv::ActionRef& a : victim->GetActionList().GetRunning())
            n += dynamic_cast<thv::CRemoveOwnerAction*>(a.get()) != nullptr;
        return n;
    }
    void Floor(bool on)
    {
        // Static, because the motion state keeps the bare pointer after this returns. A null face
        // stands for no floor.
        static const bren::CollisionFace face{};
        victim->GetMotionState(false).floorHit.face = on ? &face : nullptr;
    }
};

TEST_F(AbnormalTest, BurnStrikesEveryThirtyFramesAndGlowsEveryTen)
{
    auto* burn = Install<thv::CBurnState>(thv::MakeAbnormalState(thv::kAbnormalBurn, 150, Hit(Def())));
    ASSERT_NE(burn, nullptr);
    std::vector<std::int32_t> struckAt;
    int frames = 0;
    // The burn ends itself, which ends the loop. A frame counts as a strike when the scene holds
    // more hits after the update than before it.
    while (Handler().GetAbnormalKind() == thv::kAbnormalBurn) {
        const std::size_t before = scene.GetHits().size();
        ASSERT_TRUE(Handler().Update()) << "a burn holds nothing";
        ++frames;
        if (scene.GetHits().size() != before)
            struckAt.push_back(150 - frames);
    }
    EXPECT_EQ(frames, 150);
    // No strike at 0 left, since the state ends there.
    EXPECT_EQ(struckAt, (std::vector<std::int32_t>{120, 90, 60, 30}));
    // A glow every ten frames, at 140 left down to 10 left, makes 14. The frame that ends the burn
    // has none.
    EXPECT_EQ(CountEffect(390), 14u);
    const thv::HitRef& first = scene.GetHits().front();
    EXPECT_EQ(first->attacker.get(), static_cast<thv::CWorldObject*>(attacker)) << "the burn strikes for its cause";
    EXPECT_EQ(first->attachNode.get(), scene.GetRoot().get());
}

TEST_F(AbnormalTest, PoisonTicksNineTimesWithoutKilling)
{
    Install<thv::CPoisonState>(thv::MakeAbnormalState(thv::kAbnormalPoison, 1200, Hit(Def())));
    // Nine ticks in 1200 frames fit one at each multiple of 120 left, from 1080 down to 120, and
    // none at 0.
    for (int i = 0; i < 1200; ++i)
        Handler().Update();
    EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
    // Level 10: trunc((20 + 0.05 x 400) x 0.3) = 12 a tick.
    EXPECT_EQ(Hp(), 1000 - 9 * 12);
    ASSERT_EQ(scene.GetDamageNumbers().size(), 9u);
    EXPECT_EQ(scene.GetDamageNumbers().front().amount, 12);

    victim->SetHp(5);
    // Ten updates bring 130 down to 120 frames left, where a tick is due. Its 12 points would take
    // 5 HP below zero, but the tick stops at 1.
    auto* poison = Install<thv::CPoisonState>(thv::MakeAbnormalState(thv::kAbnormalPoison, 130, Hit(Def())));
    for (int i = 0; i < 10; ++i)
        Handler().Update();
    EXPECT_EQ(Hp(), 1) << "never lethal";
    victim->SetHp(0);
    // Called directly, so the check at 0 HP doesn't depend on the timer. The poison still has 120
    // frames left, so the pointer is valid.
    poison->TickDamage(Handler());
    EXPECT_EQ(Hp(), 0);
    // Nine from the first poison and one from the second; the direct call added none.
    EXPECT_EQ(scene.GetDamageNumbers().size(), 10u) << "no tick at 0 HP";
}

TEST_F(AbnormalTest, TickingStatesEndAtOnceOnANormalMap)
{
    // Set-up chose map type 1, on which these states run. On type 0 the first update ends them.
    scene.SetMapType(0);
    for (std::uint32_t kind : {thv::kAbnormalBurn, thv::kAbnormalPoison}) {
        Handler().SetAbnormalState(thv::MakeAbnormalState(kind, 150, Hit(Def())));
        Handler().Update();
        EXPECT_EQ(Handler().GetAbnormalKind(), 0u) << kind;
    }
    scene.SetMapType(255);
    Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalBurn, 150, Hit(Def())));
    Handler().Update();
    EXPECT_EQ(Handler().GetAbnormalKind(), thv::kAbnormalBurn) << "a map of no known type lets it run";
}

TEST_F(AbnormalTest, CarriedOverBurnWaitsThirtyFrames)
{
    Install<thv::CBurnState>(thv::MakeAbnormalState(thv::kAbnormalBurn, 150, Hit(Def())));
    for (int i = 0; i < 20; ++i)
        Handler().Update();
    // A second handler for the same victim, which takes its state from the one still installed.
    // The updates below go to this one.
    thv::DamageHandlerRef next(new thv::CDamageHandler(victim));
    next->TakeOver(Handler());
    auto* copy = dynamic_cast<thv::CBurnState*>(next->GetAbnormalState().get());
    ASSERT_NE(copy, nullptr);
    // After 20 updates the burn has 130 frames left, and the take-over adds the 30 frames of
    // delay: 130 + 30 = 160.
    EXPECT_EQ(copy->duration, 160);
    EXPECT_EQ(copy->delay, 30);
    const std::size_t before = scene.GetHits().size();
    // These take 160 down to 121. The strike due at 150 left falls on the 10th update, while the
    // delay is still running, so it is skipped. The 40th update reaches 120 with the delay over.
    for (int i = 0; i < 39; ++i)
        next->Update();
    EXPECT_EQ(scene.GetHits().size(), before) << "not at 150 frames left, still waiting";
    next->Update();
    EXPECT_EQ(scene.GetHits().size(), before + 1) << "at 120 frames left";
}

TEST_F(AbnormalTest, HeldStatesBreakOnAReactionChangeOrALanding)
{
    // One way out of a hold: `code` is the reaction that belongs to the state, `landing` picks
    // which of the two breaks is tried, and `effect` and `sound` are what the break must give.
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint8_t code;
        bool landing;
        std::uint32_t effect;
        std::int32_t sound;
    } cases[] = {
        {"freeze, new reaction", thv::kAbnormalFreeze, thv::kReactFreeze, false, 296, 108},
        {"freeze, landing", thv::kAbnormalFreeze, thv::kReactFreeze, true, 296, 108},
        {"shock, new reaction", thv::kAbnormalShock, thv::kReactShock, false, 1485, 658},
        {"shock, landing", thv::kAbnormalShock, thv::kReactShock, true, 1485, 658},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        combattest::Sounds().clear();
        // A landing case leaves the floor set, which would break the next hold before its first
        // check.
        Floor(false);
        const std::size_t hits = scene.GetHits().size();
        // Read before the state is set, as the hold adds 7 to it and the break must give back
        // exactly this value.
        const std::uint8_t weight = victim->GetPushWeight();
        Handler().SetAbnormalState(thv::MakeAbnormalState(c.kind, 300, Hit(Def())));
        // The reaction is set after the state, so that the state sees the one from before, here 0.
        Handler().reactionState = c.code;
        EXPECT_EQ(victim->GetPushWeight(), weight + 7);
        EXPECT_FALSE(Handler().Update()) << "held";
        if (c.landing)
            Floor(true);
        else
            Handler().reactionState = thv::kReactLaunched;
        Handler().Update();
        EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
        // A landing leaves no reaction, while a new reaction survives the break that it caused.
        EXPECT_EQ(Handler().reactionState, c.landing ? 0 : thv::kReactLaunched);
        EXPECT_EQ(victim->GetPushWeight(), weight);
        // At least one, not exactly one: the scene's effects add up over the cases, and two cases
        // share each number.
        EXPECT_GE(CountEffect(c.effect), 1u);
        EXPECT_TRUE(Heard(c.sound));
        ASSERT_EQ(scene.GetHits().size(), hits + 1) << "the break hit";
        const D3DXVECTOR3 feet = victim->GetNextFeet();
        // The break hit lies at the height of the feet.
        EXPECT_FLOAT_EQ(scene.GetHits().back()->GetPosition().y, feet.y);
        // Without this the next case would start from the launched reaction.
        Handler().reactionState = 0;
    }
}

TEST_F(AbnormalTest, FreezeNeverStacksInOneReaction)
{
    thv::CAttackDefinition& icy = Def(8);
    icy.hitFlags = thv::kAbnormalFreeze;
    // A certain chance, so that the random numbers can't decide the result.
    icy.SetEffectChance(100.0f);
    Handler().effectMask = thv::kAbnormalFreeze;
    // Both hits carry the freeze and land in the same pass, yet one state results.
    Pass({Hit(icy), Hit(icy)});
    EXPECT_EQ(Handler().GetAbnormalKind(), thv::kAbnormalFreeze);
    const thv::CAbnormalState* first = Handler().GetAbnormalState().get();
    // A later pass, but still the same reaction. The pointer stays the same because the state is
    // neither replaced nor renewed.
    Pass({Hit(icy)});
    EXPECT_EQ(Handler().GetAbnormalState().get(), first) << "once per reaction";
    EXPECT_EQ(Handler().appliedFreeze, 1);
}

TEST_F(AbnormalTest, RecoveryEndsHeldStatesAsIfTheyRanOut)
{
    // Set before the freeze, so that this is the reaction to go back to. Any value other than 0
    // and the freeze's own shows that it was remembered and not just cleared.
    Handler().reactionState = 9;
    Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalFreeze, 300, Hit(Def())));
    Handler().reactionState = thv::kReactFreeze;
    const std::size_t hits = scene.GetHits().size();
    Handler().RecoverAbnormal(-1);
    EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
    EXPECT_EQ(Handler().reactionState, 9) << "the reaction from before";
    EXPECT_EQ(CountEffect(296), 0u) << "no break";
    EXPECT_EQ(scene.GetHits().size(), hits);
}

TEST_F(AbnormalTest, StoneShattersWhenHitAndTakesTheCharacterOut)
{
    Handler().effectMask = thv::kAbnormalStone;
    Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalStone, 300, Hit(Def())));
    // The tests set the reaction by hand, because setting a state directly skips the hit that
    // would normally bring it.
    Handler().reactionState = thv::kReactStone;
    EXPECT_FALSE(Handler().Update());
    EXPECT_EQ(CountEffect(301), 1u);
    // The hit only moves the reaction on; the shatter itself waits for the next update.
    Pass({Hit(Def())});
    EXPECT_EQ(Handler().reactionState, 7) << "hit in stone";
    std::vector<std::int32_t> se;
    // A recorder of its own, in an optional so that it ends right after the one update. The list
    // then holds that update's sounds alone.
    std::optional<thvtest::SeRecorder> recording(std::in_place, se);
    Handler().Update();
    recording.reset();
    EXPECT_EQ(se, (std::vector<std::int32_t>{112})) << "the shatter";
    EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
    ASSERT_EQ(scene.GetSceneObjects().size(), 1u);
    EXPECT_NE(dynamic_cast<thv::CStoneShatter*>(scene.GetSceneObjects().front().get()), nullptr);
    EXPECT_EQ(Removals(), 1u);
    // The shatter queues the removal as an action. The character goes inactive when the action
    // list runs it.
    victim->GetActionList().Update();
    EXPECT_FALSE(victim->IsActive());
}

TEST_F(AbnormalTest, StoneWearsTheHandlersTextureUntilRecovered)
{
    gfxtest::RecordingDeviceFixture device;
    ASSERT_TRUE(device.Up());
    // The reference below takes ownership. This bare pointer stays good until the device's file
    // source is released at the end.
    auto* files = new gfxtest::MemoryProvider();
    bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(files);
    // 2 x 2 pixels at 24 bits are 4 x 3 = 12 bytes of colour. The name has to be the one
    // StoneSkinHandler returns.
    files->files["stone00.bmp"] = gfxtest::MakeBmp(2, 2, 24, gfxtest::Bytes(12, 0x80));
    files->files["skin.bmp"] = gfxtest::MakeBmp(2, 2, 24, gfxtest::Bytes(12, 0xC0));
    {
        // The block drops the model and its texture references before the textures are collected
        // and the device goes down.
        bren::ref_object<bren::CModel> model(new bren::CModel());
        model->materials.resize(2);
        for (bren::CModelMaterial& m : model->materials)
            m.SetTexture(bren::LoadTexture("skin.bmp", 1, static_cast<D3DPOOL>(1), 1, 0));
        victim->Visual().mainModel = model;
        auto name = [&model](std::size_t i) { return model->materials[i].texture.GetRecord()->name; };

        // Installed before the state is set: Handler() returns whichever handler the victim has at
        // that moment.
        victim->SetDamageHandler(thv::DamageHandlerRef(new StoneSkinHandler(victim)));
        Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalStone, 300, Hit(Def())));
        Handler().reactionState = thv::kReactStone;
        EXPECT_EQ(name(0), "stone00.bmp");
        EXPECT_EQ(name(1), "skin.bmp") << "only the first material";
        Handler().RecoverAbnormal(-1);
        EXPECT_EQ(name(0), "skin.bmp");
        EXPECT_EQ(Handler().reactionState, 0);
        EXPECT_TRUE(scene.GetSceneObjects().empty()) << "recovery is no shatter";
        // The visual holds a second reference to the model, which must go as well.
        victim->Visual().mainModel.release();
    }
    bren::CollectTextures(1);
    bren::CollectTextures(2);
    bren::CD3D8::GetInstance().fileSource.release();
    device.Down();
}

TEST_F(AbnormalTest, StopHoldsFromTheThirdFrameAfterEachBatch)
{
    auto* stop = Install<thv::CStopState>(thv::MakeAbnormalState(thv::kAbnormalStop, 300, {}));
    ASSERT_NE(stop, nullptr);
    std::vector<bool> ran;
    for (int i = 0; i < 4; ++i)
        ran.push_back(Handler().Update());
    // True is a frame that runs. The first two run and the hold begins on the third.
    EXPECT_EQ(ran, (std::vector<bool>{true, true, false, false}));
    EXPECT_FLOAT_EQ(victim->GetPhysics()->GetGravity(), 0.0f);
    // Stands in for a batch of hits, and starts the two free frames anew.
    stop->OnHit(Handler());
    ran.clear();
    for (int i = 0; i < 3; ++i)
        ran.push_back(Handler().Update());
    EXPECT_EQ(ran, (std::vector<bool>{true, true, false})) << "two free frames after a batch";

    // At 0 HP the hold is lifted for good, far beyond the two free frames, so that a dying
    // character can go on.
    victim->SetHp(0);
    stop->OnHit(Handler());
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(Handler().Update()) << "a dead character is never held";
    // Recovery shows the closing effect and gives back the gravity that the stop had set to 0.
    Handler().RecoverAbnormal(-1);
    EXPECT_EQ(CountEffect(2209), 1u);
    EXPECT_FLOAT_EQ(victim->GetPhysics()->GetGravity(), victim->GetPhysics()->GetBaseGravity());
}

TEST_F(AbnormalTest, CountdownShowsItsSecondsAndStrikesOnTheLastFrame)
{
    Striker* striker = Add<Striker>(D3DXVECTOR3(2, 0, 0), 2);
    // A countdown of 179 lasts 180 updates, as the frame at 0 counts too.
    const thv::HitRef cause = MarkForTheKnell(*striker, Def(), 179);
    std::vector<std::pair<int, std::uint32_t>> shown;
    for (int frame = 1; frame <= 180; ++frame) {
        // Effects() lists everything spawned so far, so the entries from this index on are the
        // ones of this frame.
        const std::size_t before = Effects().size();
        Handler().Update();
        for (std::size_t i = before; i < Effects().size(); ++i)
            shown.emplace_back(frame, Effects()[i]);
    }
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {30, 2026}, {60, 2025}, {90, 2024}, {120, 2023}, {150, 2022}, {180, 2029}};
    // One number every 30 frames, from 2026 down to 2022, then 2029 on the frame of the strike.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
    EXPECT_EQ(striker->started.size(), 1u) << "js1340 for effect 2022";

    // Without its attacker the countdown ends at once and strikes nothing.
    Handler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalCountdown, 179, cause));
    scene.RemoveEntity(striker->GetId());
    Handler().Update();
    EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
    thv::g_attackHits.erase("striker");
}

// A striker whose hits keep their record's own volume, carried by its node as in the game.
class VolumeStriker : public Striker {
public:
    using Striker::Striker;
    // Unlike Striker, this sets no box, so the hit keeps the volume made from the record's start,
    // end and shape.
    thv::HitRef StartHit(const thv::CAttackHitRecord& record) override
    {
        thv::HitRef hit = thv::CreateHit(record, GetWorldSelf(), 1.0f, GetNode(), bren::TransformNodeRef());
        started.push_back(record.skillName);
        hits.push_back(hit);
        return hit;
    }
};

TEST_F(AbnormalTest, CountdownStrikesWhereTheMarkedOneStandsNotAtItsAttacker)
{
    struct Case {
        const char* what;
        D3DXVECTOR3 a, b;
        std::uint8_t shape;
    };
    const Case cases[] = {
        {"a column from his feet", {0, 0, 0}, {0, 2, 0}, 1},
        {"a point", {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Placed away from the victim, so that a strike which follows its attacker would miss the
        // expected point clearly.
        VolumeStriker* striker = Add<VolumeStriker>(D3DXVECTOR3(2, 0, 3), 2);
        thv::CAttackDefinition& blow = Def();
        blow.volumeStart = c.a;
        blow.volumeEnd = c.b;
        blow.volumeShape = c.shape;
        // With 0 frames the first update strikes. The blow's volume must be filled in before this
        // call, which puts it into the table.
        MarkForTheKnell(*striker, blow, 0);
        Handler().Update();
        ASSERT_EQ(striker->hits.size(), 1u);
        thv::CHit& strike = *striker->hits.front();
        // A frame on: the hit follows its attach space, which must not carry it to the striker.
        strike.shape->Update(strike);
        const D3DXVECTOR3 at = strike.shape->GetPosition();
        // The strike is expected at the victim's node 7, for the column as well as for the point.
        const D3DXVECTOR3 marked = thv::NodeWorldPosition(*victim, 7);
        EXPECT_NEAR(at.x, marked.x, 1e-4f);
        EXPECT_NEAR(at.y, marked.y, 1e-4f);
        EXPECT_NEAR(at.z, marked.z, 1e-4f);
        EXPECT_TRUE(strike.shape->Intersects(marked + D3DXVECTOR3(0, 0.5f, 0), 0.3f, 0.3f));
        // Each case adds its own striker, so the old one and its table entry go before the next.
        scene.RemoveEntity(striker->GetId());
        thv::g_attackHits.erase("striker");
    }
}

TEST_F(AbnormalTest, DelayedDeathWithoutEffectKillsOnItsFirstUpdateAndAddsOneRemoval)
{
    // Both attributes end up as the same kind of state. The second differs in the attribute found
    // on the killing hit.
    for (std::uint32_t attribute : {thv::kAbnormalDelayedDeath, thv::kAbnormalMobCoreDeath}) {
        SCOPED_TRACE(attribute);
        thv::HitRef cause = Hit(Def());
        Handler().SetAbnormalState(thv::MakeAbnormalState(attribute, 0, cause));
        EXPECT_EQ(Handler().GetAbnormalKind(), thv::kAbnormalDelayedDeath);
        EXPECT_EQ(victim->GetPushWeight(), 0);
        // Every frame is held, the first included. Five updates show that the kill and its removal
        // happen once.
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(Handler().Update());
        EXPECT_EQ(Handler().GetKillingHit().get(), cause.get());
        EXPECT_EQ(Removals(), 1u) << "one removal, not one a frame";
        EXPECT_EQ(cause->HasAttribute(thv::kAbnormalMobCoreDeath), attribute == thv::kAbnormalMobCoreDeath);
        victim = Add(D3DXVECTOR3(0, 0, 0), 1); // the next round on a fresh victim
    }
}

TEST_F(AbnormalTest, TheKindMakesItsOwnStateAndATakeOverCopiesIt)
{
    // An empty cause is allowed here: the burn is made and runs its first frame without one.
    thv::AbnormalStateRef burn = thv::MakeAbnormalState(thv::kAbnormalBurn, 100, thv::HitRef());
    EXPECT_NE(dynamic_cast<thv::CBurnState*>(burn.get()), nullptr);
    Handler().SetAbnormalState(burn);
    EXPECT_TRUE(Handler().Update());
    thv::DamageHandlerRef next(new thv::CDamageHandler(victim));
    next->TakeOver(Handler());
    EXPECT_NE(dynamic_cast<thv::CBurnState*>(next->GetAbnormalState().get()), nullptr) << "the copy is a burn";
    EXPECT_TRUE(thv::MakeAbnormalState(0x100000, 10, {}).empty()) << "no state of an unknown kind";
}

TEST_F(AbnormalTest, MissingSystemRecordsMakeNoHit)
{
    // Takes out the system records that this fixture's set-up put in.
    thv::CAttackData::Clear();
    // No attack records: all three lookups find nothing.
    Install<thv::CBurnState>(thv::MakeAbnormalState(thv::kAbnormalBurn, 31, Hit(Def())));
    // One update brings 31 down to 30 frames left, a frame on which the burn would strike.
    Handler().Update();
    for (std::uint32_t kind : {thv::kAbnormalFreeze, thv::kAbnormalShock}) {
        Handler().SetAbnormalState(thv::MakeAbnormalState(kind, 300, Hit(Def())));
        // Not the reaction of either state, so the update breaks the hold and looks for its break
        // hit.
        Handler().reactionState = thv::kReactLaunched;
        Handler().Update();
        EXPECT_EQ(Handler().GetAbnormalKind(), 0u);
    }
    EXPECT_TRUE(scene.GetHits().empty());
    EXPECT_EQ(CountEffect(296), 1u) << "the freeze still breaks visibly";
}

} // namespace
