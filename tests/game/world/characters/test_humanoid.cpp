// The humanoid on the harness: motion rules, landing and gravity, attack hits, the target
// search, motion effects and sounds, the held cursor and the motion-event table.
#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <string>
#include <vector>

#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/scene/animation_list.h"
#include "game/world/map/after_image.h"
#include "game/resource/media.h"
#include "game/world/motion/behavior_file.h"
#include "game/world/action/acml.h"
#include "game/world/action/simple_actions.h"
#include "game/world/map/after_image.h"
#include "game/world/map/scene_commands.h"
#include "game/world/characters/skill_cursor.h"
#include "game/world/effects.h"
#include "game/world/map/map.h"
#include "game/world/motion/behavior_key.h"
#include "tests/game/world/characters/humanoid_harness.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace {

using humanoidtest::AddExtraState;
using humanoidtest::HumanoidTest;
using humanoidtest::TestHumanoid;

// The list holds the names the table below asks for and also the two they are swapped for, walkF
// and run2, so a replaced motion can be played as well.
const std::vector<std::string> kMoves = {"stand", "run",  "run2",  "runX", "walkF",  "dodge0", "dodge2",
                                         "jump0", "jump1", "jump2", "land", "stand_jump", "dead"};

// Asks for a motion by name with no condition attached. The default flag 1 lets the change
// through; the tests pass 0 to see that a clear flag leaves the motion alone.
std::int32_t Change(TestHumanoid& h, const std::string& name, std::uint8_t flags = 1)
{
    return h.ChangeMotionTo(flags, thv::NameListEntry{name, 0}, 0, nullptr);
}

// Runs a callback by its name, as a behaviour track would, with no condition. Its result follows
// the same scale as Change: 2 where a new motion was started, 0 otherwise, even when the callback
// did some other work.
std::int32_t Callback(TestHumanoid& h, const std::string& name, std::uint8_t flags = 1)
{
    return h.InvokeMotionCallback(flags, thv::NameListEntry{name, -1}, nullptr);
}

TEST_F(HumanoidTest, StartUpFillsTheLocalTableWithItsEightCallbacks)
{
    // The table is shared by all humanoids, so it is emptied first. Otherwise entries from an
    // earlier registration would hide a name the start-up call no longer adds. The call also
    // refills the table for the tests that run after this one.
    thv::CHumanoid::GetMotionCallbacks().Clear();
    thv::InitHumanoidMotionHandlers();
    const auto& table = thv::CHumanoid::GetMotionCallbacks();
    EXPECT_EQ("cb_local", table.GetKind());
    EXPECT_EQ((std::vector<std::string>{"ChargeReset", "DeadCheck", "DownRecover", "LostLand", "MSWait", "MSWait2",
                                        "SlamLand", "VictimLand"}),
              table.GetNames());
    // A battleOnly callback is skipped on a map of type 0. The LostLand and ChargeReset tests
    // below check that from the outside.
    EXPECT_TRUE(table.Find("ChargeReset")->battleOnly);
    EXPECT_TRUE(table.Find("LostLand")->battleOnly);
    EXPECT_FALSE(table.Find("DeadCheck")->battleOnly);
    // A name the table lacks does nothing.
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(0, Callback(*h, "NoSuchCallback"));
}

// Each row gives a humanoid up to two extra states, asks for one motion and checks the answer and
// what the visual was told to play. Result 0 means the motion stayed, 2 that one was started,
// though not necessarily the one asked for.
TEST_F(HumanoidTest, MotionChangesFollowTheExtraStates)
{
    struct Case {
        bool dnFast;
        bool run2;
        const char* asked;
        std::int32_t result;
        const char* plays; // null: the motion stays
    };
    // With kExtraDnFast the dodges, jump0 and stand_jump are refused and a run becomes walkF,
    // while jump1, the airborne part, still plays. With kExtraRun2 alone, run becomes run2, and
    // run2 and runX stay as asked. When both states are on, the slowing one wins: run2 ends as
    // walkF.
    const Case cases[] = {
        {true, false, "dodge2", 0, nullptr},     {true, false, "dodge0", 0, nullptr},
        {true, false, "jump0", 0, nullptr},      {true, false, "stand_jump", 0, nullptr},
        {true, false, "run", 2, "walkF"},        {true, true, "run2", 2, "walkF"},
        {true, false, "jump1", 2, "jump1"},      {false, true, "run", 2, "run2"},
        {false, true, "run2", 2, "run2"},        {false, true, "runX", 2, "runX"},
        {false, false, "run", 2, "run"},         {false, false, "dodge2", 2, "dodge2"},
    };
    for (const Case& c : cases) {
        TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0), 1, kMoves);
        if (c.dnFast)
            AddExtraState(*h, thv::kExtraDnFast);
        if (c.run2)
            AddExtraState(*h, thv::kExtraRun2);
        // Drops what the visual recorded during set-up, so that the list compared below holds this
        // one change and nothing else.
        h->Visual().motions.clear();
        EXPECT_EQ(c.result, Change(*h, c.asked)) << c.asked;
        // The visual records a motion as its name, an @ and the start frame, so walkF@0 is walkF
        // from its beginning.
        if (c.plays)
            EXPECT_EQ(std::vector<std::string>{std::string(c.plays) + "@0"}, h->Visual().motions) << c.asked;
        else
            EXPECT_TRUE(h->Visual().motions.empty()) << c.asked;
    }
    // A clear flag or a failing condition changes nothing.
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0), 1, kMoves);
    EXPECT_EQ(0, Change(*h, "run", 0));
    thv::CConstantCondition no(false);
    EXPECT_EQ(0, h->ChangeMotionTo(1, thv::NameListEntry{"run", 0}, 0, &no));
}

// UpdateFall reads two things: the contacts in the motion state and the sign of the vertical
// velocity. The same floor contact therefore stops a fall but leaves a rise alone, and a ceiling
// contact counts just on the frame it begins.
TEST_F(HumanoidTest, LandingAndCeilingContacts)
{
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    thv::CMotionPhysics& body = *h->GetPhysics();
    EXPECT_FLOAT_EQ(-0.025f, body.GetBaseGravity());
    EXPECT_FLOAT_EQ(5.0f, body.GetMaxFallSpeed());
    EXPECT_FLOAT_EQ(0.6f, h->GetRadius());
    // A hit that points at a face or an edge counts as a contact; a default CollisionHit counts as
    // none. The contents of these two objects play no part in this test.
    bren::CollisionFace face;
    bren::CollisionEdge edge;

    // Landing while falling: the whole velocity goes and the default gravity is back.
    thv::CMotionState landed = h->GetMotionState(true);
    landed.floorHit.face = &face;
    h->SetMotionState(landed);
    // A gravity other than the default -0.025, so that the reset on landing can be seen.
    body.SetGravity(-0.1f);
    body.SetVelocity(D3DXVECTOR3(0.3f, -0.4f, 0.2f));
    h->UpdateFall();
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), body.GetVelocity());
    EXPECT_FLOAT_EQ(-0.025f, body.GetGravity());
    // Rising from the ground keeps the velocity.
    body.SetVelocity(D3DXVECTOR3(0, 0.3f, 0));
    h->UpdateFall();
    EXPECT_FLOAT_EQ(0.3f, body.GetVelocity().y);

    // The first frame of a ceiling contact stops a rise; a contact that goes on does not.
    thv::CMotionState free = h->GetMotionState(true);
    free.floorHit = bren::CollisionHit();
    free.ceilingHit = bren::CollisionHit();
    h->SetMotionState(free);
    thv::CMotionState ceiling = free;
    ceiling.ceilingHit.edge = &edge;
    h->SetMotionState(ceiling);
    h->UpdateFall();
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), body.GetVelocity());
    body.SetVelocity(D3DXVECTOR3(0, 0.3f, 0));
    // Setting the same state again puts the ceiling contact in both the previous and the current
    // state. The contact is then no longer new, and the rise of 0.3 survives.
    h->SetMotionState(ceiling);
    h->UpdateFall();
    EXPECT_FLOAT_EQ(0.3f, body.GetVelocity().y);
}

// The kind chooses when the vertical velocity is replaced, and by what. Kind 1 replaces it
// whatever it was, kind 2 unless the body is rising, kind 3 when it is practically still, and an
// unknown kind such as 7 leaves it. The horizontal part stays in each case.
TEST_F(HumanoidTest, GravityResetKinds)
{
    struct Case {
        std::uint8_t kind;
        float vy;
        float expected;
    };
    // The float machine epsilon, used to probe the thresholds: for kind 2 a velocity of eps
    // already counts as rising and is kept, while for kind 3 half of it downwards counts as
    // standing still and becomes exactly 0.
    const float eps = 1.1920929e-07f;
    const Case cases[] = {
        {1, -2.0f, 0.05f}, {1, 3.0f, 0.05f},       {2, 0.0f, 0.05f},   {2, eps, eps},
        {3, 0.0f, 0.0f},   {3, -eps * 0.5f, 0.0f}, {3, -0.5f, -0.5f}, {7, 1.0f, 1.0f},
    };
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    thv::CMotionPhysics& body = *h->GetPhysics();
    for (const Case& c : cases) {
        // Kinds 1 and 2 write the negated gravity, so -0.05 here gives the upward 0.05 the rows
        // expect. Both values are set anew for each row because the call before changed the
        // velocity.
        body.SetGravity(-0.05f);
        body.SetVelocity(D3DXVECTOR3(0.5f, c.vy, 0.25f));
        h->ResetGravity(c.kind);
        EXPECT_FLOAT_EQ(c.expected, body.GetVelocity().y) << int(c.kind) << " " << c.vy;
        EXPECT_FLOAT_EQ(0.5f, body.GetVelocity().x);
    }
    // The new velocity goes through the body's fall limit.
    body.SetGravity(-9.0f);
    // The limit of 5 holds back falling and not rising: gravity -9 turns into an upward velocity
    // of 9, and that passes unchanged.
    body.SetVelocity(D3DXVECTOR3(0, -7.0f, 0));
    h->ResetGravity(2);
    EXPECT_FLOAT_EQ(9.0f, body.GetVelocity().y);
    // RiseUp sets the upward speed and also brings back the default gravity, here in place of the
    // -9 set above.
    h->RiseUp(0.4f);
    EXPECT_FLOAT_EQ(0.4f, body.GetVelocity().y);
    EXPECT_FLOAT_EQ(-0.025f, body.GetGravity());
    // The rate multiplies the default gravity: 0.5 x -0.025 = -0.0125.
    h->SetGravityRate(0.5f);
    EXPECT_FLOAT_EQ(-0.0125f, body.GetGravity());
}

// A character with known stats and one attack record. Each test alters the record or the stats,
// calls Start and reads the hit that comes back.
class HumanoidHits : public HumanoidTest {
protected:
    void SetUp() override
    {
        HumanoidTest::SetUp();
        h = Add(D3DXVECTOR3(0, 0, 0));
        h->SetStat(thv::kStatLevel, 12);
        h->SetStat(thv::kStatHp, 50);
        h->SetStat(thv::kStatPhysicalAtk, 100);
        h->SetStat(thv::kStatMagicAtk, 60);
        h->SetStat(thv::kStatDex, 20);
        h->SetStat(thv::kStatCon, 20);
        // With both kinds set, the power is the mean of the two attack stats: (100 + 60) / 2 = 80.
        record.attackKind = thv::kAttackPhysical | thv::kAttackMagical;
        record.originNode = thv::kNodeSelf;
        record.hitAttachNode = thv::kNodeNone;
        record.powerFactor = 1.0f;
        record.timingCount2 = 10;
    }
    // Seeds the shared random generator before every hit, so two hits of equal power draw the same
    // spread. The hirisk comparison depends on this; without it the two spreads would differ by
    // chance.
    thv::HitRef Start()
    {
        bren::GetRandom().Seed(77);
        return h->StartHit(record);
    }

    TestHumanoid* h = nullptr;
    // Set up once for each test and then edited in place, so a change made for one Start call is
    // still there for the next unless it is undone.
    thv::CAttackHitRecord record;
};

TEST_F(HumanoidHits, PowerFloorAndSpreadFromStats)
{
    thv::HitRef hit = Start();
    ASSERT_TRUE(hit);
    EXPECT_EQ(80, hit->attackValue);
    // For these stats the draw lies in the half-open range from 0.375 to 1. The upper end is
    // excluded, which keeps a drawn spread apart from the exact 1 of a hit with no power.
    EXPECT_GE(hit->randomFactor, 0.375f);
    EXPECT_LT(hit->randomFactor, 1.0f);
    EXPECT_EQ(12, hit->attackerLevel);
    EXPECT_EQ(h->GetGroup(), hit->attackerSide);
    // Kept by the scene and by the handler as an own hit; AdjustHit saw it last.
    ASSERT_EQ(1u, scene.GetHits().size());
    EXPECT_EQ(hit.get(), scene.GetHits()[0].get());
    EXPECT_EQ(1u, h->GetDamageHandler().GetAttachedHits().size());
    EXPECT_EQ(std::vector<thv::CHit*>{hit.get()}, h->adjusted);

    // The spread is drawn from the undoubled power: "hirisk" doubles afterwards.
    const float spread = hit->randomFactor;
    AddExtraState(*h, thv::kExtraHirisk);
    thv::HitRef risky = Start();
    // 80 doubled. The spread matches the first hit since the seed and the power before doubling
    // are the same.
    EXPECT_EQ(160, risky->attackValue);
    EXPECT_FLOAT_EQ(spread, risky->randomFactor);

    struct Case {
        std::uint32_t kind;
        std::uint32_t flags;
        std::int32_t power;
    };
    // A record without the physical bit counts as magic, hence the rows with kind 0. The flags
    // then choose which stat supplies the power, and a single kind takes its stat whole instead of
    // a mean.
    const Case cases[] = {
        {thv::kAttackPhysical, 0, 100},              // physical_atk
        {thv::kAttackPhysical, 0x10000000, 20 + 100}, // physical_dex_atk: its own slot, set below
        {0, 0, 60},                                   // magic
        {0, 0x30000000, 100},                         // magic from physical_atk
    };
    // The doubling state has to end here, or each power in the table would come out twice as
    // large.
    h->GetActionList().KillByKind(thv::kExtraHirisk);
    h->SetStat(thv::kStatPhysicalDexAtk, 120);
    for (const Case& c : cases) {
        record.attackKind = c.kind;
        record.hitFlags = c.flags;
        EXPECT_EQ(c.power, Start()->attackValue) << c.kind << " " << c.flags;
    }
    // No power: no draw, the spread stays 1.
    h->SetStat(thv::kStatMagicAtk, 0);
    record.attackKind = 0;
    record.hitFlags = 0;
    EXPECT_FLOAT_EQ(1.0f, Start()->randomFactor);
}

// Each condition is switched on by itself and the factor is compared with its value once the
// condition changes. The record is cleaned up in between, because the factors would otherwise act
// together.
TEST_F(HumanoidHits, ChargeLowHpAndExtraStateFlags)
{
    record.attackKind |= thv::kAttackChargeScaled;
    // The charge is still empty, which gives half damage. The 90 updates that follow are enough to
    // fill it, and the factor reaches 1.
    EXPECT_FLOAT_EQ(0.5f, Start()->damageFactor);
    for (int i = 0; i < 90; ++i)
        h->GetActionList().Update();
    EXPECT_FLOAT_EQ(1.0f, Start()->damageFactor);

    record.attackKind &= ~thv::kAttackChargeScaled;
    record.hitFlags = 0x1000000;
    // With this flag the factor rises as HP is lost: 0.4 while all 50 points are there, and 1 when
    // none are left.
    EXPECT_FLOAT_EQ(0.4f, Start()->damageFactor);
    // Writes the current value alone. The total stays at 50, so there is still something to
    // measure the loss against.
    h->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    EXPECT_FLOAT_EQ(1.0f, Start()->damageFactor);

    record.hitFlags = 0;
    AddExtraState(*h, thv::kExtraCritical);
    AddExtraState(*h, thv::kExtraDrain);
    AddExtraState(*h, thv::kExtraCharm);
    // The three running states put their bits into the hit together. The record's own flags were
    // cleared above, so nothing else can contribute to this value.
    EXPECT_EQ(0x40000000u | 0x800u | 0x2000000u, Start()->extraAttributes);
}

TEST_F(HumanoidHits, ActionDrivenRecordsAnswerNoHit)
{
    // Records in this mode leave the hit to an action, so StartHit returns an empty reference,
    // files nothing with the scene and never reaches AdjustHit.
    record.hitMode = thv::kHitModeByAction;
    EXPECT_FALSE(Start());
    EXPECT_TRUE(scene.GetHits().empty());
    EXPECT_TRUE(h->adjusted.empty());
}

TEST_F(HumanoidTest, TargetSearchScoresDistanceAndAngle)
{
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0), 1);
    // Gives the new character a hit sphere half a unit above its feet. The search reports that
    // centre, which is why the expected answer has y 0.5 although the target stands at y 0.
    auto target = [this](const D3DXVECTOR3& feet, std::int32_t side) {
        TestHumanoid* t = Add(feet, side);
        t->Visual().hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 0.5f, 0));
        return t;
    };
    // A marker value: a failed search must leave the caller's vector as it was.
    D3DXVECTOR3 out(7, 7, 7);
    EXPECT_FALSE(h->FindAttackTarget(2.0f, 0.5f, out));
    EXPECT_EQ(D3DXVECTOR3(7, 7, 7), out);

    // The character faces +z; behind it, beside it and of its own side nothing counts.
    target(D3DXVECTOR3(0, 0, -3), 2);
    target(D3DXVECTOR3(3, 0, 0), 2);
    target(D3DXVECTOR3(0, 0, 1.5f), 1);
    EXPECT_FALSE(h->FindAttackTarget(2.0f, 0.5f, out));
    // In front: the nearer wins; beyond range x 3 nothing does.
    target(D3DXVECTOR3(0.5f, 0, 4), 2);
    target(D3DXVECTOR3(0, 0, 2), 2);
    EXPECT_TRUE(h->FindAttackTarget(2.0f, 0.5f, out));
    EXPECT_EQ(D3DXVECTOR3(0, 0.5f, 2), out);
    D3DXVECTOR3 none(7, 7, 7);
    // Range 0.1 gives a limit of 0.3, and the nearest target in front is 2 away.
    EXPECT_FALSE(h->FindAttackTarget(0.1f, 0.5f, none));
    EXPECT_EQ(D3DXVECTOR3(7, 7, 7), none);
}

// Puts the character on a map read from memory whose description gives ground kind 2 its own
// footstep effect and sound offset. The tests then vary the contact with the ground and its kind
// separately.
class FootstepTest : public HumanoidTest {
protected:
    void SetUp() override
    {
        HumanoidTest::SetUp();
        // The mount list is global. It is kept here and put back in TearDown, so that later tests
        // do not look for their files in this fixture's memory.
        previous_ = thv::GetMountList();
        auto* files = new thvtest::MemoryProvider();
        // Says that ground of kind 2 replaces the footstep effect by 1170 and raises footstep
        // sounds by 5.
        const std::string text = "<mpml><type type=\"battle\"/><footef index=\"2\" effect=\"1170\" se=\"5\"/></mpml>";
        files->files["steps.mpml"] = std::vector<unsigned char>(text.begin(), text.end());
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(files));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        ASSERT_TRUE(scene.SetMap(thv::MapRef(new thv::CMap("steps.mpml"))));
        h = Add(D3DXVECTOR3(0, 0, 0), 1, {"stand", "walk"});
        // The kind sits above the low eight bits of the attribute, so kind 2 is stored as 512. It
        // has to match the index in the map text.
        face.attribute = 2 << 8; // ground kind 2
    }
    void TearDown() override
    {
        thv::GetMountList() = previous_;
        // The tests file effects and sounds in global tables, which would otherwise carry over
        // into the next test.
        thv::CAttackData::Clear();
        HumanoidTest::TearDown();
    }
    // Ground under the feet with the face's kind (or none).
    void Ground(bool withKind)
    {
        thv::CMotionState& ground = h->GetGroundRecord();
        ground.ground = bren::CollisionHit();
        if (withKind)
            ground.ground.face = &face;
        thv::CMotionState state = h->GetMotionState(true);
        state.floorHit.face = &face;
        // Set twice, so that the previous state has the floor contact too: the footstep effect
        // looks at that one.
        h->SetMotionState(state);
        h->SetMotionState(state);
    }

    TestHumanoid* h = nullptr;
    bren::CollisionFace face;
    bren::ref_object<bren::CMountList> previous_;
};

// Sounds 1000 and 1100 are footsteps: they are silent while the ground has no kind and raised by 5
// when it has one. The neighbours 999 and 1200, and 7, are played with their own number.
TEST_F(FootstepTest, FootstepsTakeTheGroundOffset)
{
    Ground(false);
    h->PlaySound(1000);
    h->PlaySound(1100);
    EXPECT_TRUE(sounds.empty());
    Ground(true);
    for (std::uint32_t n : {1000u, 1100u, 999u, 1200u, 7u})
        h->PlaySound(n);
    EXPECT_EQ((std::vector<std::int32_t>{1005, 1105, 999, 1200, 7}), sounds);
}

TEST_F(FootstepTest, MotionEffectsSnapKeepAndUseTheFootstepEffect)
{
    thv::CAttackEffectRecord snapped;
    snapped.effectNumber = 601;
    snapped.snapToGround = 1;
    snapped.attachNode = thv::kNodeNone;
    snapped.scaleNode = thv::kNodeSelf;
    snapped.directionNode = thv::kNodeSelf;
    // Scaled by the visual's 2, this becomes (2, 6, 0). Mirroring turns x into -2, and the node at
    // x 4 brings it to 2. The height of 6 is lost when the effect drops to the ground at 0.
    snapped.offset = D3DXVECTOR3(1, 3, 0);
    snapped.direction = D3DXVECTOR3(0, 0, 1);
    snapped.scale = 0.5f;
    snapped.keepRunning = 1;
    thv::CAttackEffectRecord step = snapped;
    // 10000 is the number that stands for the footstep effect. It is spawned as it is when the
    // ground has no kind and replaced by the map's effect when it has one.
    step.effectNumber = 10000;
    step.snapToGround = 0;
    step.keepRunning = 0;
    // Effects are filed by owner, motion and number. PlayMotionEffect gets just the number; the
    // owner comes from the visual and the motion is the one being played, here stand.
    thv::g_attackEffects["walker"]["stand"][0] = snapped;
    thv::g_attackEffects["walker"]["stand"][1] = step;
    h->Visual().attackOwner = "walker";
    h->Visual().motionList = "walker.mta";
    h->Visual().scale = D3DXVECTOR3(2, 2, 2);
    h->RefreshVisualState();
    h->GetNode()->SetPosition(4, 0, 0);

    h->PlayMotionEffect(0);
    ASSERT_EQ(1u, scene.GetSpawnedEffects().size());
    const auto& e = scene.GetSpawnedEffects()[0];
    EXPECT_EQ(601u, e.number);
    // The offset x the visual's scale through the own node (turned to face +z: x mirrored),
    // then down onto the ground.
    EXPECT_FLOAT_EQ(2.0f, e.position.x);
    EXPECT_FLOAT_EQ(0.0f, e.position.y);
    EXPECT_FLOAT_EQ(1.0f, e.scale); // 0.5 x the visual's scale
    EXPECT_EQ(static_cast<thv::CWorldObject*>(h), e.owner);
    // Kept running past its motion.
    auto* kept = dynamic_cast<thv::CEffectInstance*>(h->lastEffect.get());
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(1, kept->keep);

    // The footstep effect needs ground contact in the previous state and takes the ground's
    // effect when the ground has a kind.
    Ground(false);
    // GetMotionState(false) gives access to the stored previous state, so this removes its floor
    // contact in place. The current state still has its contact, and that is not enough for the
    // effect to appear.
    h->GetMotionState(false).floorHit = bren::CollisionHit();
    h->PlayMotionEffect(1);
    EXPECT_EQ(1u, scene.GetSpawnedEffects().size());
    Ground(false);
    h->PlayMotionEffect(1);
    ASSERT_EQ(2u, scene.GetSpawnedEffects().size());
    EXPECT_EQ(10000u, scene.GetSpawnedEffects()[1].number);
    EXPECT_EQ(0, dynamic_cast<thv::CEffectInstance*>(h->lastEffect.get())->keep);
    Ground(true);
    h->PlayMotionEffect(1);
    ASSERT_EQ(3u, scene.GetSpawnedEffects().size());
    EXPECT_EQ(1170u, scene.GetSpawnedEffects()[2].number);
    // Nothing filed: nothing.
    h->PlayMotionEffect(9);
    EXPECT_EQ(3u, scene.GetSpawnedEffects().size());
}

TEST_F(FootstepTest, FloorEffectAndFootstepKeysTakeTheGroundsMaterial)
{
    // The map is read; the behaviour file comes from a folder mounted over it.
    charharness::BehaviorFiles files;
    // The track belongs to walk: at frame 1 it plays effect 0, and at frame 2 sounds 0 and 1.
    // These numbers are looked up in the tables filled below, which turn them into 10000, 1000 and
    // 1100.
    ASSERT_TRUE(files.Write("steps.mta", {"stand", "walk"},
                            "row 1 walk 10\ncommand Effect\nkey 1 0\ncommand PlaySE\nkey 2 0 1\n"));
    thv::CAttackEffectRecord floor;
    floor.effectNumber = 10000;
    floor.attachNode = thv::kNodeNone;
    floor.scaleNode = thv::kNodeNone;
    floor.directionNode = thv::kNodeNone;
    floor.scale = 1.0f;
    thv::g_attackEffects["walker"]["walk"][0] = floor;
    thv::g_attackSounds["walker"]["walk"][0] = 1000;
    thv::g_attackSounds["walker"]["walk"][1] = 1100;
    h->Visual().attackOwner = "walker";
    h->Visual().motionList = "steps.mta";
    // The names are set before the visual is handed over again; the tracks run below are those of
    // steps.mta.
    h->SetVisual(h->GetVisual());
    h->RefreshVisualState();
    // Starts walk, forces the frame and runs the tracks once. The frame is set after SetMotion,
    // which starts the motion at 0, and no full step is taken, so just the keys of that frame act.
    auto run = [&](std::int32_t frame) {
        h->SetMotion("walk", 0);
        h->Visual().frame = frame;
        h->GetBehaviorTracks()->Run(*h);
    };
    Ground(true);
    run(1);
    run(2);
    ASSERT_EQ(1u, scene.GetSpawnedEffects().size());
    EXPECT_EQ(1170u, scene.GetSpawnedEffects()[0].number) << "the ground's effect";
    EXPECT_EQ((std::vector<std::int32_t>{1005, 1105}), sounds) << "raised by the ground's offset";
    // In the air: no floor effect.
    h->GetMotionState(false).floorHit = bren::CollisionHit();
    run(1);
    EXPECT_EQ(1u, scene.GetSpawnedEffects().size());
}

// A cursor without player input. Its steering is zero, so it stays where it was placed, and it is
// cancelled when the test says so.
class HeldCursor : public thv::CSkillCursor {
public:
    HeldCursor(thv::CCharacter* owner, const thv::CAcml* definition) : CSkillCursor(owner, definition, 10, 11, false, 0) {}
    D3DXVECTOR3 GetSteering() override { return D3DXVECTOR3(0, 0, 0); }
    bool IsCancelled() override { return cancelled; }
    bool cancelled = false;
};

// CursorSkillTick takes an on flag and a replay flag. It counts the held cursor's cast down and
// answers 2 when it starts the invoke or cancel motion, or 0 while there is nothing to do.
TEST_F(HumanoidTest, CursorSkillTickCancelsOrInvokesTheHeldCursor)
{
    // A cast of 2 means two ticks until the skill goes off. The invoke and cancel names are the
    // motions to start at either end, so the character below must have both.
    thv::CAcml definition("<acml><cursor cast=\"2\" speed=\"0.1\" range=\"3\" area=\"1\"/>"
                          "<animation name=\"skl\" invoke=\"skl_go\" cancel=\"skl_no\"/></acml>");
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0), 1, {"stand", "skl", "skl_go", "skl_no"});
    EXPECT_EQ(0, h->CursorSkillTick(1, 0)); // nothing held

    auto hold = [&]() {
        // The slot keeps the reference, and the plain pointer returned here is for looking at the
        // cursor. Recorded motions are cleared so that each round starts with an empty list.
        auto* cursor = new HeldCursor(h, &definition);
        *h->GetHeldObject() = bren::ref_object<thv::CCursorActor>(cursor);
        cursor->EnterScene(&scene);
        h->Visual().motions.clear();
        return cursor;
    };
    HeldCursor* cursor = hold();
    // Node -4 stands for the held cursor while there is one and falls back to the character's own
    // node when there is none, as the end of the test shows.
    EXPECT_EQ(h->GetNode(-4), cursor->GetNode().get());
    // With the flag off the cast does not advance: two more ticks are still needed after this one.
    EXPECT_EQ(0, h->CursorSkillTick(0, 0));
    // Cast 2: one step leaves one frame, the next finishes it.
    EXPECT_EQ(0, h->CursorSkillTick(1, 0));
    EXPECT_EQ(2, h->CursorSkillTick(1, 0));
    EXPECT_EQ(std::vector<std::string>{"skl_go@0"}, h->Visual().motions);
    ASSERT_FALSE(scene.GetSpawnedEffects().empty());
    const auto& invoke = scene.GetSpawnedEffects().back();
    EXPECT_EQ(792u, invoke.number);
    EXPECT_EQ(cursor->GetBasePosition(), invoke.position);
    // Invoking takes the cursor out of the scene at once, yet the character goes on holding it.
    EXPECT_EQ(nullptr, cursor->GetScene());
    // The reference stays until released; a replay restarts the current motion.
    EXPECT_FALSE(h->GetHeldObject()->empty());
    EXPECT_EQ(2, h->CursorSkillTick(1, 1));
    EXPECT_EQ("skl_go@0", h->Visual().motions.back());
    h->ReleaseHeld();
    EXPECT_TRUE(h->GetHeldObject()->empty());
    EXPECT_EQ(1, h->released);

    cursor = hold();
    cursor->cancelled = true;
    EXPECT_EQ(2, h->CursorSkillTick(1, 0));
    EXPECT_EQ(std::vector<std::string>{"skl_no@0"}, h->Visual().motions);
    EXPECT_EQ(nullptr, cursor->GetScene());
    // The count rose from 1 without a call from the test: a cancelled cursor is released by the
    // tick itself, unlike an invoked one.
    EXPECT_EQ(2, h->released);
    // Nothing held: the character's own node.
    h->ReleaseHeld();
    EXPECT_EQ(h->GetNode(-4), h->GetNode().get());
}

// A character that walks off an edge switches to jump1 when the drop is deep enough and the map is
// a battle map. The vertical velocity is then zeroed, so the fall starts from rest, and the
// horizontal one is kept.
TEST_F(HumanoidTest, LostLandNeedsADropBeyondOneAndAHalfCentreHeights)
{
    struct Case {
        float feet;
        std::uint8_t mapType;
        std::int32_t result;
    };
    // The first two rows stand on either side of the limit: 0.9 is not deep enough and 0.95 is.
    // The third repeats the deep drop on map type 0, where the callback is not run.
    const Case cases[] = {{0.9f, 1, 0}, {0.95f, 1, 2}, {0.95f, 0, 0}, {0.2f, 1, 0}};
    for (const Case& c : cases) {
        scene.SetMapType(c.mapType);
        TestHumanoid* h = Add(D3DXVECTOR3(0, c.feet, 0), 1, {"stand", "jump1"});
        h->GetPhysics()->SetVelocity(D3DXVECTOR3(0.1f, -0.3f, 0));
        h->Visual().motions.clear();
        EXPECT_EQ(c.result, Callback(*h, "LostLand")) << c.feet;
        if (c.result == 2) {
            EXPECT_EQ(std::vector<std::string>{"jump1@0"}, h->Visual().motions);
            EXPECT_FLOAT_EQ(0.0f, h->GetPhysics()->GetVelocity().y);
            EXPECT_FLOAT_EQ(0.1f, h->GetPhysics()->GetVelocity().x);
        } else {
            EXPECT_TRUE(h->Visual().motions.empty()) << c.feet;
        }
    }
}

TEST_F(HumanoidTest, ChargeResetActsOnlyOnBattleMaps)
{
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    // Builds up some charge first; with an empty ramp a reset could not be told from no reset.
    for (int i = 0; i < 30; ++i)
        h->GetActionList().Update();
    scene.SetMapType(0);
    EXPECT_EQ(0, Callback(*h, "ChargeReset"));
    EXPECT_GT(h->GetActionList().GetRamp(), 0.0f);
    scene.SetMapType(1);
    // The right map but a clear flag: still no reset. The callback answers 0 when it does act as
    // well, so the ramp is what tells the cases apart.
    EXPECT_EQ(0, Callback(*h, "ChargeReset", 0));
    EXPECT_GT(h->GetActionList().GetRamp(), 0.0f);
    EXPECT_EQ(0, Callback(*h, "ChargeReset"));
    EXPECT_FLOAT_EQ(0.0f, h->GetActionList().GetRamp());
}

// At zero HP the check takes one of two ways. With the reraise state it uses that state up and
// gives back part of the HP; without it the prepared dead action moves from the character to its
// running actions, which can happen once.
TEST_F(HumanoidTest, DeadCheckRevivesWithReraiseOrAddsTheDeadActionOnce)
{
    struct Case {
        std::int32_t total;
        std::int32_t restored;
    };
    // The restored share is cut to a whole number: a total of 10 gives 2, and a total of 3 gives
    // 0. Even then the reraise state is spent and the dead action stays unused for this call.
    for (const Case c : {Case{10, 2}, Case{3, 0}}) {
        TestHumanoid* h = Add(D3DXVECTOR3(1, 0, 2), 1, {"stand", "dead"});
        h->SetStat(thv::kStatHp, c.total);
        h->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
        humanoidtest::ExtraState* reraise = AddExtraState(*h, thv::kExtraReraise);
        EXPECT_EQ(0, Callback(*h, "DeadCheck"));
        EXPECT_EQ(c.restored, h->GetParamBlock().GetSlot(thv::kStatHp).current);
        EXPECT_FALSE(reraise->alive);
        const auto& e = scene.GetSpawnedEffects().back();
        EXPECT_EQ(290u, e.number);
        EXPECT_EQ(D3DXVECTOR3(1, 0, 2), e.position);
        EXPECT_FALSE(h->GetDeadAction().empty());
    }

    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0), 1, {"stand", "dead"});
    h->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    h->Visual().SetAnimationByName("dead", 5);
    const thv::CAction* dead = h->GetDeadAction().get();
    ASSERT_NE(nullptr, dead);
    EXPECT_EQ(0, Callback(*h, "DeadCheck"));
    // The motion was at frame 5 and is put back to 4.
    EXPECT_EQ("dead@4", h->Visual().motions.back());
    // An empty reference means the action has been handed over. A second call finds nothing to
    // add, so the number of running actions stays the same.
    EXPECT_TRUE(h->GetDeadAction().empty());
    EXPECT_EQ(1, h->GetDamageHandler().deathHandled);
    std::size_t running = h->GetActionList().GetRunning().size();
    EXPECT_EQ(0, Callback(*h, "DeadCheck"));
    EXPECT_EQ(running, h->GetActionList().GetRunning().size());

    // A living character, and a handler that forbids the dead action, add nothing.
    TestHumanoid* living = Add(D3DXVECTOR3(0, 0, 0), 1, {"stand", "dead"});
    living->SetStat(thv::kStatHp, 5);
    Callback(*living, "DeadCheck");
    EXPECT_FALSE(living->GetDeadAction().empty());
    TestHumanoid* kept = Add(D3DXVECTOR3(0, 0, 0), 1, {"stand", "dead"});
    kept->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    kept->GetDamageHandler().stateFlags = thv::kDmgStateNoDeadAction;
    Callback(*kept, "DeadCheck");
    EXPECT_FALSE(kept->GetDeadAction().empty());
}

// Three steps, each lifting one condition: nothing is pending, then recovery is pending but its
// counter has not run out, then the counter is 0. Just the last adds the effect command and makes
// the character invincible.
TEST_F(HumanoidTest, DownRecoverStartsTheRecoveryEffectWhenPending)
{
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    const std::size_t before = h->GetActionList().GetRunning().size();
    Callback(*h, "DownRecover");
    EXPECT_EQ(before, h->GetActionList().GetRunning().size());
    h->GetDamageHandler().stateFlags = thv::kDmgStateRecoverPending;
    h->GetDamageHandler().downRecovery = 1;
    Callback(*h, "DownRecover");
    EXPECT_EQ(before, h->GetActionList().GetRunning().size());
    h->GetDamageHandler().downRecovery = 0;
    h->GetDamageHandler().recoveryEffect = 281;
    Callback(*h, "DownRecover");
    ASSERT_EQ(before + 1, h->GetActionList().GetRunning().size());
    // New actions go to the end of the running list, so the command is the last one.
    auto* command = dynamic_cast<thv::CActEffectCommand*>(h->GetActionList().GetRunning().back().get());
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(281, command->effectNumber);
    EXPECT_TRUE(h->GetDamageHandler().IsInvincible());
}

TEST_F(HumanoidTest, VisualAfterImagesUseTwoPresetsAndIgnoreOtherBytes)
{
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    h->SetVisualAF(0);
    h->SetVisualAF(1);
    h->SetVisualAF(2);
    h->SetVisualAF(200);
    // Four calls leave two objects: bytes 0 and 1 pick a preset, while 2 and 200 are past the
    // presets and add nothing.
    ASSERT_EQ(2u, scene.GetSceneObjects().size());
    auto* first = dynamic_cast<thv::CVisualAfterImage*>(scene.GetSceneObjects().front().get());
    auto* second = dynamic_cast<thv::CVisualAfterImage*>(scene.GetSceneObjects().back().get());
    ASSERT_TRUE(first && second);
    // The first preset starts as opaque cyan and the second as half-transparent white, with alpha
    // 0x80.
    EXPECT_EQ(thv::SplitArgb(0xff00ffffu), first->GetColourFrom());
    EXPECT_EQ(D3DXVECTOR3(-1, 0, 0), first->GetScaleFrom());
    EXPECT_EQ(thv::SplitArgb(0x80ffffffu), second->GetColourFrom());
    EXPECT_EQ(D3DXVECTOR3(1.25f, 1.25f, 1.25f), second->GetScaleFrom());
    EXPECT_EQ(10, second->GetCount());
}

TEST_F(HumanoidTest, ShakeInvincibilityVisibilityAndMoves)
{
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    bren::ref_object<thv::CShakeRequest> none;
    h->ShakeEx(2, 8, 4.0f, none);
    ASSERT_EQ(1u, scene.GetSceneObjects().size());
    auto* quake = dynamic_cast<thv::CQuake*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(nullptr, quake);
    D3DXVECTOR3 centre;
    h->GetSecondSphereCentre(centre);
    EXPECT_EQ(centre, quake->GetCentre());
    // The quake keeps its radius squared: 4 x 4 = 16. The counter checked below is also 16, from 2
    // x 8.
    EXPECT_FLOAT_EQ(16.0f, quake->GetRadiusSquared());
    EXPECT_EQ(16, quake->GetShake()->GetCounter());

    h->SetInvincible(1);
    EXPECT_TRUE(h->GetDamageHandler().IsInvincible());
    h->SetInvincible(0);
    EXPECT_FALSE(h->GetDamageHandler().IsInvincible());

    h->SetVisible(0);
    // Hiding works by taking the visual's node off the character's node, and showing hangs it
    // back.
    EXPECT_EQ(nullptr, h->Visual().GetNode()->GetParent());
    h->SetVisible(1);
    EXPECT_EQ(h->GetNode().get(), h->Visual().GetNode()->GetParent());

    // "dn_move" stops translations.
    h->Translate(D3DXVECTOR3(0, 0, -1));
    D3DXVECTOR3 move;
    h->GetMove(move);
    // The sign depends on which way the character is turned, so just the length is compared.
    EXPECT_FLOAT_EQ(1.0f, std::fabs(move.z));
    // Uses up the pending move. The zero below then shows that the second translation was dropped,
    // not that an old one was cancelled.
    h->ApplyMove();
    AddExtraState(*h, thv::kExtraDnMove);
    h->Translate(D3DXVECTOR3(0, 0, -1));
    h->GetMove(move);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), move);
}

TEST_F(HumanoidTest, SceneEntryHangsTheNodeAndLeavingHidesOrKeepsTheBody)
{
    TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(scene.GetRoot().get(), h->GetNode()->GetParent());
    // Keeps the character alive after the scene lets go of it, so its nodes can still be examined.
    bren::ref_object<thv::CActor> hold(scene.GetEntities().at(h->GetId()));
    scene.RemoveEntity(h->GetId());
    EXPECT_EQ(nullptr, h->GetNode()->GetParent());
    EXPECT_EQ(nullptr, h->Visual().GetNode()->GetParent());
    EXPECT_TRUE(scene.GetSceneObjects().empty());

    // A held body stays in the scene with its visual after the character has gone.
    TestHumanoid* body = Add(D3DXVECTOR3(0, 0, 0));
    // Taken before the removal, because the test holds no reference to this character afterwards.
    // The remnant's reference keeps the visual itself alive.
    charharness::FakeVisual* look = body->visual.get();
    body->SetHold(true);
    scene.RemoveEntity(body->GetId());
    ASSERT_EQ(1u, scene.GetSceneObjects().size());
    auto* remnant = dynamic_cast<thv::CSceneRemnant*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(nullptr, remnant);
    EXPECT_EQ(scene.GetRoot().get(), remnant->GetNode()->GetParent());
    EXPECT_EQ(static_cast<thv::CVisual*>(look), remnant->GetVisual().get());
    // The visual's node moves from the character's node to the remnant's, which hangs under the
    // scene root.
    EXPECT_EQ(remnant->GetNode().get(), look->GetNode()->GetParent());
    // The map unloads: the body leaves the scene graph.
    const thv::DeferredCommandRef kept = scene.GetSceneObjects().front();
    scene.ClearCommands();
    EXPECT_EQ(nullptr, remnant->GetNode()->GetParent());
}

} // namespace

namespace {

// The sample hero's behaviour file (cr/hro.cr) on a humanoid wearing its motion list.
class SampleHumanoid : public HumanoidTest {
protected:
    void SetUp() override
    {
        HumanoidTest::SetUp();
        // The behaviour files must be there before Hero is called, since its refresh is where the
        // humanoid picks up the tracks.
        behaviors_.emplace();
        ASSERT_TRUE(behaviors_->IsLoaded());
    }
    void TearDown() override
    {
        behaviors_.reset();
        HumanoidTest::TearDown();
    }
    // Add alone does not name a motion list. The name is set first and then refreshed, and the
    // test checks that tracks were found before it steps.
    TestHumanoid* Hero()
    {
        TestHumanoid* h = Add(D3DXVECTOR3(0, 0, 0), 1, humanoidtest::SampleHeroMotions());
        h->Visual().motionList = "capsule_hero.mta";
        h->RefreshVisualState();
        return h;
    }

    // Optional, so that the files come after the base set-up and go before the base tear-down.
    std::optional<charharness::SampleBehaviors> behaviors_;
};

TEST_F(SampleHumanoid, TheHeroTakesOffAndDiesOnce)
{
    TestHumanoid* h = Hero();
    ASSERT_FALSE(h->GetBehaviorTracks().empty());
    h->Visual().SetAnimationByName("jump0", 0);
    for (int i = 0; i < 4; ++i)
        h->Step();
    // The take-off's rise, less the gravity of its frame.
    EXPECT_FLOAT_EQ(0.32f + h->GetPhysics()->GetBaseGravity(), h->GetPhysics()->GetVelocity().y);
    h->Step();
    h->Step();
    EXPECT_EQ("jump1@0", h->Visual().motions.back());

    h->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    h->Visual().SetAnimationByName("dead", 0);
    for (int i = 0; i < 21; ++i)
        h->Step();
    EXPECT_EQ("dead@19", h->Visual().motions.back());
    EXPECT_TRUE(h->GetDeadAction().empty());
    // Counts the dead actions that are running, so a check that fires on several frames would show
    // up as more than one.
    auto deadActions = [h]() {
        int n = 0;
        for (const thv::ActionRef& a : h->GetActionList().GetRunning())
            n += dynamic_cast<thv::CDeadAction*>(a.get()) != nullptr;
        return n;
    };
    EXPECT_EQ(1, deadActions());
    h->Step();
    h->Step();
    // At most one: the action may have finished during these two steps, but a second must not have
    // been added.
    EXPECT_LE(deadActions(), 1);
}

} // namespace
