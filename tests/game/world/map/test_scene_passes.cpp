// The scene's pair passes: hits offered and settled in order, root motion turned into the
// character's frame, and push-apart of the characters' push spheres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/world/map/scene.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/support/app_harness.h"

namespace {

using Journal = std::vector<std::string>;

// A visual with push spheres and a root motion of the frame set by the test.
class PassVisual : public charharness::FakeVisual {
public:
    std::vector<thv::CSphere>& GetPushSpheres() override { return push; }
    D3DXVECTOR3 GetRootMotion() override { return rootMotion; }

    std::vector<thv::CSphere> push;
    D3DXVECTOR3 rootMotion{0, 0, 0};
};

// Writes every offer and settle step of its owner into the journal.
class RecordingHandler : public thv::CDamageHandler {
public:
    RecordingHandler(thv::CCharacter* owner, Journal& journal, std::string name)
        : CDamageHandler(owner), journal_(journal), name_(std::move(name))
    {
    }
    bool QueueHit(const thv::HitRef& hit) override
    {
        journal_.push_back(name_ + ".offer" + std::to_string(hit->tag));
        return false;
    }
    void ProcessHits() override { journal_.push_back(name_ + ".first"); }
    void ProcessLandedHits() override { journal_.push_back(name_ + ".second"); }

private:
    Journal& journal_;
    std::string name_;
};

// Queues hits as every handler does and writes, at the settle step, each queued hit's tag and
// the radius of the volume it struck first.
class QueueingHandler : public thv::CDamageHandler {
public:
    QueueingHandler(thv::CCharacter* owner, Journal& journal, std::string name)
        : CDamageHandler(owner), journal_(journal), name_(std::move(name))
    {
    }
    void ProcessHits() override
    {
        for (const thv::PendingHit& p : TakePendingHits()) {
            char radius[16];
            std::snprintf(radius, sizeof radius, "%.1f", p.radius);
            journal_.push_back(name_ + ".hit" + std::to_string(p.hit->tag) + "@" + radius);
        }
    }
    void ProcessLandedHits() override {}

private:
    Journal& journal_;
    std::string name_;
};

class BattleScene : public thv::CScene {
public:
    std::uint8_t GetMapType() const override { return type; }
    std::uint8_t type = 1;
};

class ScenePassTest : public ::testing::Test {
protected:
    // A character at the feet position facing +z with one push sphere of the radius at its feet.
    charharness::TestCharacter* Add(const D3DXVECTOR3& feet, std::uint8_t pushType, float radius = 0.5f)
    {
        auto* c = new charharness::TestCharacter(1);
        auto* visual = new PassVisual();
        c->SetVisual(thv::VisualRef(visual));
        if (radius > 0.0f)
            visual->push.emplace_back(-2, radius, D3DXVECTOR3(0, 0, 0));
        c->SetPushWeight(pushType);
        c->Place(feet, D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(bren::ref_object<thv::CActor>(c));
        return c;
    }
    static PassVisual& VisualOf(thv::CCharacter& c) { return static_cast<PassVisual&>(*c.GetVisual()); }
    static D3DXVECTOR3 Move(thv::CCharacter& c)
    {
        D3DXVECTOR3 move;
        c.GetMove(move);
        return move;
    }
    thv::HitRef Hit(std::uint8_t level)
    {
        thv::HitRef hit = scene.CreateAttackHit(definition, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), false);
        hit->tag = level;
        return hit;
    }

    BattleScene scene;
    // A timed hit, live for 10 frames.
    thv::CAttackDefinition definition = [] {
        thv::CAttackDefinition d;
        d.timingCount2 = 10;
        return d;
    }();
};

TEST_F(ScenePassTest, OnANormalMapHitsAreFinishedAndDroppedBeforeAnyOffer)
{
    Journal journal;
    auto* a = Add(D3DXVECTOR3(0, 0, 0), 128);
    a->SetDamageHandler(thv::DamageHandlerRef(new RecordingHandler(a, journal, "a")));
    scene.type = 0;
    thv::HitRef hit = Hit(1);
    scene.ResolveHits();
    EXPECT_TRUE(hit->IsFinished());
    EXPECT_TRUE(scene.GetHits().empty());
    EXPECT_TRUE(journal.empty());
}

TEST_F(ScenePassTest, LiveHitsAreOfferedToCharactersThenBreakablesEachSettlingInTwoSteps)
{
    Journal journal;
    auto* a = Add(D3DXVECTOR3(0, 0, 0), 128);
    auto* b = Add(D3DXVECTOR3(5, 0, 0), 128);
    a->SetDamageHandler(thv::DamageHandlerRef(new RecordingHandler(a, journal, "a")));
    b->SetDamageHandler(thv::DamageHandlerRef(new RecordingHandler(b, journal, "b")));
    auto* crate = new charharness::TestCharacter(-1);
    crate->SetDamageHandler(thv::DamageHandlerRef(new RecordingHandler(crate, journal, "crate")));
    scene.AddBreakable(bren::ref_object<thv::CActor>(crate));
    ASSERT_LT(a->GetId(), b->GetId());

    Hit(1);
    thv::HitRef dead = Hit(2);
    dead->Finish();
    Hit(3);
    scene.ResolveHits();
    EXPECT_EQ((Journal{"a.offer1", "b.offer1", "a.offer3", "b.offer3", "a.first", "b.first", "a.second",
                       "b.second", "crate.offer1", "crate.offer3", "crate.first", "crate.second"}),
              journal);
    ASSERT_EQ(2u, scene.GetHits().size());
    EXPECT_EQ(1, scene.GetHits()[0]->tag);
    EXPECT_EQ(3, scene.GetHits()[1]->tag);
}

// Each character queues the hits that reach one of its volumes, in the hits' order, with the
// first volume reached; a character that moves between frames is found where it now stands.
TEST_F(ScenePassTest, EachCharacterQueuesTheHitsThatReachItsFirstTouchedVolume)
{
    Journal journal;
    auto character = [&](float x, const char* name, std::initializer_list<thv::CHitCollisionSphere> volumes) {
        auto* c = Add(D3DXVECTOR3(x, 0, 0), 128, 0.0f);
        c->SetDamageHandler(thv::DamageHandlerRef(new QueueingHandler(c, journal, name)));
        VisualOf(*c).hitCollisions = volumes;
        return c;
    };
    auto* a = character(0, "a", {{-2, 0.2f, D3DXVECTOR3(0, 9, 0)}, {-2, 0.3f, D3DXVECTOR3(0, 1, 0)},
                                 {-2, 0.4f, D3DXVECTOR3(0, 1.2f, 0)}});
    character(3, "b", {{-2, 0.5f, D3DXVECTOR3(0, 1, 0)}, {-2, 0.3f, D3DXVECTOR3(0, 1, 0)}});
    character(6, "c", {{-2, 0.3f, D3DXVECTOR3(0, 1, 0)}});
    const struct {
        float x, width;
    } boxes[] = {{0, 1}, {1.5f, 4}, {20, 1}, {6, 1}};
    for (std::size_t i = 0; i < std::size(boxes); ++i)
        Hit(std::uint8_t(i + 1))->SetBoxShape(D3DXVECTOR3(boxes[i].x, 1, 0), D3DXVECTOR3(boxes[i].width, 1, 1));

    scene.ResolveHits();
    EXPECT_EQ((Journal{"a.hit1@0.3", "a.hit2@0.3", "b.hit2@0.5", "c.hit4@0.3"}), journal);
    journal.clear();
    a->Place(D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(0, 0, 1));
    scene.ResolveHits();
    EXPECT_EQ((Journal{"a.hit3@0.3", "b.hit2@0.5", "c.hit4@0.3"}), journal);
}

// Writes the tags of the hits its owner queued, at the settle step.
class TagHandler : public thv::CDamageHandler {
public:
    TagHandler(thv::CCharacter* owner, Journal& journal, std::string name)
        : CDamageHandler(owner), journal_(journal), name_(std::move(name))
    {
    }
    void ProcessHits() override
    {
        for (const thv::PendingHit& p : TakePendingHits())
            journal_.push_back(name_ + ".hit" + std::to_string(p.hit->tag));
    }
    void ProcessLandedHits() override {}

private:
    Journal& journal_;
    std::string name_;
};

// A crowd spread over the ground is offered each hit only where the hit can reach: every
// character queues exactly the hits that touch one of its volumes, in the hits' order, as when
// every hit was offered to every character. Hits of every shape and size, some far off the crowd,
// one huge, and one that stands where a character's volumes reach across cells.
TEST_F(ScenePassTest, ACrowdIsOfferedOnlyTheHitsThatCanReachItAndQueuesThemAll)
{
    Journal journal;
    std::vector<charharness::TestCharacter*> crowd;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-12.0f, 12.0f), size(0.2f, 3.0f);
    for (int i = 0; i < 40; ++i) {
        auto* c = Add(D3DXVECTOR3(place(random), 0, place(random)), 128, 0.0f);
        c->SetDamageHandler(thv::DamageHandlerRef(new TagHandler(c, journal, "c" + std::to_string(i))));
        VisualOf(*c).hitCollisions = {{-2, 0.5f, D3DXVECTOR3(0, 1, 0)}, {-2, 0.3f, D3DXVECTOR3(0.4f, 1.6f, 0)}};
        crowd.push_back(c);
    }
    const std::uint8_t shapes[] = {0, 1, 2, 3, 4};
    std::vector<thv::CAttackDefinition> definitions(std::size(shapes));
    std::uint8_t tag = 1;
    for (std::size_t k = 0; k < std::size(shapes); ++k) {
        thv::CAttackDefinition& d = definitions[k];
        d.timingCount2 = 10;
        d.rangeLow = d.rangeHigh = 0.4f + 0.3f * float(k);
        d.volumeStart = D3DXVECTOR3(0, 1, 0);
        d.volumeEnd = shapes[k] == 4 ? d.volumeStart : D3DXVECTOR3(0.5f, 1, 1.5f);
        d.volumeShape = shapes[k];
        for (int n = 0; n < 8; ++n) {
            const D3DXVECTOR3 at(place(random) * 1.5f, 0, place(random) * 1.5f);
            thv::HitRef hit = scene.CreateAttackHit(d, at, D3DXVECTOR3(0, 0, 1), false);
            hit->tag = tag++;
        }
    }
    for (int n = 0; n < 12; ++n) {
        const float w = n == 11 ? 60.0f : size(random);
        const D3DXVECTOR3 at = n == 10 ? crowd[3]->GetPosition() : D3DXVECTOR3(place(random), 1, place(random));
        thv::HitRef hit = Hit(tag++);
        hit->SetBoxShape(D3DXVECTOR3(at.x, 1, at.z), D3DXVECTOR3(w, 1, w));
    }
    scene.ResolveHits();

    // What offering every hit to every character queues: each hit that touches a volume.
    Journal expected;
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        const thv::CPlacedHitVolumes* places = crowd[i]->GetDamageHandler().PlaceHitVolumes();
        ASSERT_NE(places, nullptr);
        for (const thv::HitRef& hit : scene.GetHits())
            if (hit->shape->FirstTouched(*places, hit->GetRadius()) >= 0)
                expected.push_back("c" + std::to_string(i) + ".hit" + std::to_string(hit->tag));
    }
    EXPECT_EQ(expected, journal);
    EXPECT_GT(journal.size(), 10u) << "the hits reach part of the crowd";
}

TEST_F(ScenePassTest, RootMotionIsTurnedIntoTheCharactersFrame)
{
    auto* a = Add(D3DXVECTOR3(0, 0, 0), 128);
    // Facing +x: the model's forward (-z) turns to +x.
    a->SetDirection(D3DXVECTOR3(1, 0, 0));
    VisualOf(*a).rootMotion = D3DXVECTOR3(0, 0, -2);
    scene.ApplyRootMotion();
    const D3DXVECTOR3 move = Move(*a);
    const D3DXVECTOR3 facing = a->GetDirection();
    EXPECT_NEAR(2.0f * facing.x, move.x, 1e-5f);
    EXPECT_NEAR(0.0f, move.y, 1e-5f);
    EXPECT_NEAR(2.0f * facing.z, move.z, 1e-5f);
    EXPECT_NEAR(2.0f, std::sqrt(move.x * move.x + move.z * move.z), 1e-5f);
}

TEST_F(ScenePassTest, PushSharesFollowThePushTypes)
{
    struct Case {
        std::uint8_t a, b;
        float shareA;
    };
    // Radii 0.5, 0.6 apart: the first visit (A against B) splits the overlap 0.4 by A's share;
    // the second (B against A) finds them 1.4 apart (a foot sphere reads the pending move twice)
    // and moves nothing.
    for (const Case& c : {Case{128, 135, 0.85f}, Case{135, 128, 0.15f}, Case{128, 128, 0.5f}, Case{255, 128, 0.0f},
                          Case{128, 255, 1.0f}, Case{100, 200, 1.0f}, Case{200, 100, 0.0f}, Case{130, 125, 0.25f}}) {
        SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
        scene.RemoveAllEntities();
        auto* a = Add(D3DXVECTOR3(0, 0, 0), c.a);
        auto* b = Add(D3DXVECTOR3(0.6f, 0, 0), c.b);
        scene.PushApart();
        EXPECT_NEAR(-0.4f * c.shareA, Move(*a).x, 1e-5f);
        EXPECT_NEAR(0.4f * (1.0f - c.shareA), Move(*b).x, 1e-5f);
        EXPECT_FLOAT_EQ(0.0f, Move(*a).y);
        EXPECT_FLOAT_EQ(0.0f, Move(*b).z);
    }
}

TEST_F(ScenePassTest, PushTypeZeroAndPassThroughFlagsAndVerticalOverlapsMoveNothing)
{
    {
        auto* a = Add(D3DXVECTOR3(0, 0, 0), 0);
        auto* b = Add(D3DXVECTOR3(0.3f, 0, 0), 128);
        scene.PushApart();
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*a));
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*b));
    }
    scene.RemoveAllEntities();
    {
        auto* a = Add(D3DXVECTOR3(0, 0, 0), 128);
        auto* b = Add(D3DXVECTOR3(0.3f, 0, 0), 135);
        a->GetDamageHandler().SetBehaviorFlags(a->GetDamageHandler().GetBehaviorFlags() | 0x8000000u);
        b->GetDamageHandler().SetBehaviorFlags(b->GetDamageHandler().GetBehaviorFlags() | 0x8000000u);
        scene.PushApart();
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*a));
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*b));
        // Only one carries it: they are separated.
        b->GetDamageHandler().SetBehaviorFlags(0);
        scene.PushApart();
        EXPECT_LT(Move(*a).x, 0.0f);
        EXPECT_GT(Move(*b).x, 0.0f);
        // A handler flagged before it is attached (as one made from a record) counts as well, and
        // an unflagged one put in its place does not.
        auto* flagged = new thv::CDamageHandler(b);
        flagged->SetBehaviorFlags(0x8000000u);
        b->SetDamageHandler(thv::DamageHandlerRef(flagged));
        a->AddMove(-Move(*a));
        b->AddMove(-Move(*b));
        scene.PushApart();
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*a));
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*b));
        b->SetDamageHandler(thv::DamageHandlerRef(new thv::CDamageHandler(b)));
        scene.PushApart();
        EXPECT_LT(Move(*a).x, 0.0f);
        EXPECT_GT(Move(*b).x, 0.0f);
    }
    scene.RemoveAllEntities();
    {
        auto* a = Add(D3DXVECTOR3(0, 0, 0), 128);
        auto* b = Add(D3DXVECTOR3(0, 0.4f, 0), 135);
        scene.PushApart();
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*a));
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), Move(*b));
    }
}

TEST_F(ScenePassTest, CoincidentCentresPushAlongTheBackwardVectorByTheWholeReach)
{
    auto* a = Add(D3DXVECTOR3(0, 0, 0), 128);
    auto* b = Add(D3DXVECTOR3(0, 0, 0), 128);
    a->SetDirection(D3DXVECTOR3(1, 0, 0));
    b->SetDirection(D3DXVECTOR3(1, 0, 0));
    scene.PushApart();
    const D3DXVECTOR3 ma = Move(*a);
    const D3DXVECTOR3 mb = Move(*b);
    for (const D3DXVECTOR3& m : {ma, mb}) {
        EXPECT_FALSE(std::isnan(m.x) || std::isnan(m.y) || std::isnan(m.z));
        EXPECT_FLOAT_EQ(0.0f, m.y);
    }
    // A backs off by half the reach (1.0) against its facing, B takes the other half forward.
    EXPECT_NEAR(-0.5f, ma.x, 1e-5f);
    EXPECT_NEAR(0.5f, mb.x, 1e-5f);
    EXPECT_NEAR(0.0f, ma.z, 1e-5f);
}

// The same float bits, signed zeros included: saves hold the moves byte for byte.
bool SameBits(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Push-apart as a plain walk over every ordered pair: what the scene's pass must match exactly.
void AllPairsPushApart(thv::CScene& scene)
{
    std::vector<thv::CCharacter*> all;
    for (const auto& [id, actor] : scene.GetEntities())
        if (auto* c = dynamic_cast<thv::CCharacter*>(actor.get()))
            all.push_back(c);
    auto pushable = [](thv::CCharacter& c) {
        return c.GetPushWeight() != 0 && c.GetVisual() && !c.GetVisual()->GetPushSpheres().empty();
    };
    auto share = [](std::uint8_t a, std::uint8_t b) {
        if (a == b)
            return 0.5f;
        if (b == 255)
            return 1.0f;
        return float(std::clamp(int(b) - int(a), -10, 10) + 10) * 0.05f;
    };
    for (thv::CCharacter* pa : all) {
        thv::CCharacter& a = *pa;
        if (!pushable(a))
            continue;
        const bool flagA = (a.GetDamageHandler().GetBehaviorFlags() & 0x8000000u) != 0;
        for (thv::CCharacter* pb : all) {
            thv::CCharacter& b = *pb;
            if (&b == &a || !pushable(b) || (flagA && (b.GetDamageHandler().GetBehaviorFlags() & 0x8000000u) != 0))
                continue;
            const float w = share(a.GetPushWeight(), b.GetPushWeight());
            D3DXVECTOR3 origin(0, 0, 0), cur(0, 0, 0);
            for (const thv::CSphere& sa : a.GetVisual()->GetPushSpheres()) {
                const float rA = sa.GetRadius(&a);
                origin = sa.GetWorldPosition(a);
                cur = origin;
                for (const thv::CSphere& sb : b.GetVisual()->GetPushSpheres()) {
                    const D3DXVECTOR3 d = cur - sb.GetWorldPosition(b);
                    const float reach = rA + sb.GetRadius(&b);
                    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
                    if (squared > reach * reach)
                        continue;
                    const float dist = std::sqrt(squared);
                    const D3DXVECTOR3 n = dist < 1.1920929e-7f ? -a.GetDirection() : d / dist;
                    const D3DXVECTOR3 push((reach - dist) * n.x, 0.0f, (reach - dist) * n.z);
                    cur += w * push;
                    b.AddMove(-(1.0f - w) * push);
                }
            }
            a.AddMove(cur - origin);
        }
    }
}

// Random crowds, sparse to packed, with mixed weights, radii, raised spheres, pass-through
// flags, characters that take no part and spheres on nodes (whose reach the feet do not bound):
// three frames of the scene's pass move every character exactly as the all-pairs walk does.
TEST_F(ScenePassTest, PushApartMovesAsTheWalkOverAllPairs)
{
    struct Layout {
        unsigned seed;
        int count;
        float spread, size;
    };
    for (const Layout& layout :
         {Layout{1, 12, 2.0f, 1.0f}, Layout{2, 40, 4.0f, 1.0f}, Layout{3, 80, 6.0f, 1.0f}, Layout{4, 60, 30.0f, 1.0f},
          Layout{5, 90, 3.0f, 1.0f}, Layout{6, 30, 0.5f, 1.0f}, Layout{7, 90, 2.0f, 0.15f}, Layout{8, 60, 1.0f, 0.1f}}) {
        SCOPED_TRACE("seed " + std::to_string(layout.seed));
        BattleScene reference;
        std::vector<thv::CCharacter*> mine, theirs;
        std::mt19937 random(layout.seed);
        std::uniform_real_distribution<float> place(-layout.spread, layout.spread), unit(0.0f, 1.0f);
        const std::uint8_t weights[] = {0, 100, 128, 128, 135, 135, 255};
        for (int i = 0; i < layout.count; ++i) {
            const D3DXVECTOR3 feet(place(random), unit(random) < 0.2f ? 0.5f : 0.0f, place(random));
            const std::uint8_t weight = weights[random() % 7];
            const float radius = (0.2f + unit(random) * 0.6f) * layout.size;
            const bool raised = unit(random) < 0.5f, onNode = unit(random) < 0.05f;
            const bool passThrough = unit(random) < 0.2f, bare = unit(random) < 0.05f;
            for (thv::CScene* into : {static_cast<thv::CScene*>(&scene), static_cast<thv::CScene*>(&reference)}) {
                auto* c = new charharness::TestCharacter(1);
                auto* visual = new PassVisual();
                c->SetVisual(thv::VisualRef(visual));
                if (!bare)
                    visual->push.emplace_back(-2, radius, D3DXVECTOR3(0, 0, 0));
                if (raised)
                    visual->push.emplace_back(-2, radius * 0.7f, D3DXVECTOR3(0.1f, 1.0f, 0) * layout.size);
                if (onNode)
                    visual->push.emplace_back(0, 0.4f, D3DXVECTOR3(0, 0.5f, 0));
                c->SetPushWeight(weight);
                if (passThrough)
                    c->GetDamageHandler().SetBehaviorFlags(c->GetDamageHandler().GetBehaviorFlags() | 0x8000000u);
                c->Place(feet, D3DXVECTOR3(0, 0, 1));
                into->AddEntity(bren::ref_object<thv::CActor>(c));
                (into == &scene ? mine : theirs).push_back(c);
            }
        }
        for (int frame = 0; frame < 3; ++frame) {
            scene.PushApart();
            AllPairsPushApart(reference);
            for (std::size_t i = 0; i < mine.size(); ++i) {
                const D3DXVECTOR3 got = Move(*mine[i]), want = Move(*theirs[i]);
                ASSERT_TRUE(SameBits(got, want))
                    << "frame " << frame << " character " << i << ": " << got.x << "," << got.z << " against "
                    << want.x << "," << want.z;
            }
        }
        scene.RemoveAllEntities();
    }
}

// Two characters overlapping across the origin, each in its own cell of the pass's grid around
// it: the pair is pushed once, as the all-pairs walk pushes it. A's raised sphere touches
// nothing, so a second visit would push again.
TEST_F(ScenePassTest, APairAcrossTheOriginIsPushedOnce)
{
    const struct {
        float ax, az;
    } cases[] = {{0.1f, 0.1f}, {0.1f, -0.1f}, {-0.1f, 0.1f}, {-0.1f, -0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ax) + "," + std::to_string(c.az));
        BattleScene reference;
        std::vector<thv::CCharacter*> mine, theirs;
        for (thv::CScene* into : {static_cast<thv::CScene*>(&scene), static_cast<thv::CScene*>(&reference)}) {
            for (const float side : {1.0f, -1.0f}) {
                auto* character = new charharness::TestCharacter(1);
                auto* visual = new PassVisual();
                character->SetVisual(thv::VisualRef(visual));
                visual->push.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 0, 0));
                if (side > 0)
                    visual->push.emplace_back(-2, 0.1f, D3DXVECTOR3(0, 5, 0));
                character->SetPushWeight(side > 0 ? 128 : 135);
                character->Place(D3DXVECTOR3(side * c.ax, 0, side * c.az), D3DXVECTOR3(0, 0, 1));
                into->AddEntity(bren::ref_object<thv::CActor>(character));
                (into == &scene ? mine : theirs).push_back(character);
            }
        }
        scene.PushApart();
        AllPairsPushApart(reference);
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const D3DXVECTOR3 got = Move(*mine[i]), want = Move(*theirs[i]);
            EXPECT_TRUE(SameBits(got, want))
                << "character " << i << ": " << got.x << "," << got.z << " against " << want.x << "," << want.z;
        }
        scene.RemoveAllEntities();
    }
}

} // namespace

namespace {

// A trap the attack tables do not name makes no hit; each scene says so once, so a later session
// in the same process still hears of it.
TEST(SceneTrapHits, AMissingTrapIsLoggedOnceByEachScene)
{
    thvtest::ShellScope shell;
    const auto count = [&] {
        const std::string log = shell.LogText();
        std::size_t n = 0;
        for (std::size_t at = log.find("Trap hit not found"); at != std::string::npos;
             at = log.find("Trap hit not found", at + 1))
            ++n;
        return n;
    };
    const D3DXVECTOR3 at(0, 0, 0), ahead(0, 0, 1);
    {
        BattleScene first;
        EXPECT_TRUE(first.CreateTrapHit("no_such_trap", at, ahead, false).empty());
        EXPECT_TRUE(first.CreateTrapHit("no_such_trap", at, ahead, false).empty());
        EXPECT_EQ(count(), 1u);
    }
    BattleScene second;
    EXPECT_TRUE(second.CreateTrapHit("no_such_trap", at, ahead, false).empty());
    EXPECT_EQ(count(), 2u);
}

} // namespace
