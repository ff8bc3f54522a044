// What attackers do with the hits they landed (facing, element effects, action sets, hit
// scripts), the absorb orbs and the front effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/script/script_chunk.h"
#include "game/world/action/acml.h"
#include "game/world/combat/absorb_orbs.h"
#include "tests/game/world/combat/damage/combat_fixture.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using combattest::CombatTest;

// A visual without the node of index 1.
class NoHandVisual : public charharness::FakeVisual {
public:
    // Only index 1 comes back empty. The other nodes still resolve, so the skipped effect can be
    // put down to that one node.
    bren::TransformNodeRef GetAttachNode(std::int32_t index) override
    {
        return index == 1 ? bren::TransformNodeRef() : FakeVisual::GetAttachNode(index);
    }
};

// The tests below mostly drive the attacker's side directly through Land, without the victim's own
// pass. The last ones check the absorb orbs and the front effect on the same scene.
class LandedTest : public CombatTest {
protected:
    // The attacker's handler told that the hit landed on the victim, then the attacker's pass.
    void Land(const thv::HitRef& hit)
    {
        // Only the hit is filled in, the other fields keep their defaults. Recording must come
        // first, because the pass works through what was recorded and leaves the list empty.
        thv::PendingHit pending;
        pending.hit = hit;
        attacker->GetDamageHandler().RecordLandedHit(*victim, pending, 0);
        attacker->GetDamageHandler().ProcessLandedHits();
    }
    static std::string Doc(const std::string& body)
    {
        return "<?xml version=\"1.0\"?>\n<acml name=\"t\">\n" + body + "</acml>\n";
    }
};

TEST_F(LandedTest, TheAttackerFacesItsVictimWhenBothFlagsAgree)
{
    // The two bits are compared with each other: neither or both turn the attacker, one alone does
    // not.
    const struct {
        std::uint32_t flags;
        bool turns;
    } cases[] = {{0, true}, {0x4, false}, {0x8000000, false}, {0x4 | 0x8000000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Set again for each case, since a turn made by the case before would otherwise still be
        // there and hide a wrong result.
        attacker->SetDirection(D3DXVECTOR3(1, 0, 0));
        Land(Hit(Def(8, thv::kAttackPhysical | c.flags)));
        const D3DXVECTOR3 dir = attacker->GetDirection();
        if (c.turns) {
            // Looking along +z at the origin means the attacker stands on the negative z side. The
            // y check keeps the facing level.
            EXPECT_NEAR(dir.z, 1.0f, 1e-5f) << "towards the victim at the origin";
            EXPECT_NEAR(dir.y, 0.0f, 1e-5f);
        } else {
            EXPECT_NEAR(dir.x, 1.0f, 1e-5f);
        }
        EXPECT_TRUE(attacker->GetDamageHandler().GetLandedHits().empty());
    }
}

TEST_F(LandedTest, ElementEffectsByTheHitsElement)
{
    // Pairs have effects of their own and must be matched before single bits: 0x500 is 0x100 with
    // 0x400 and gives 1333, neither 349 nor 356. No element at all and the unlisted 0x4000 both
    // fall back to 1344.
    const struct {
        std::uint32_t element;
        std::uint32_t effect;
    } cases[] = {{0x100, 349},  {0x200, 770},  {0x400, 356},  {0x800, 359}, {0x1000, 362}, {0x2000, 365},
                 {0x500, 1333}, {0xa00, 354},  {0x600, 1337}, {0x900, 1341}, {0, 1344},    {0x4000, 1344}};
    thv::CAttackDefinition& def = Def(8, thv::kAttackPhysical | 0x20000000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        thv::HitRef hit = Hit(def);
        // The element is written to the hit while the shared definition stays as it is, so the
        // effect has to be chosen from the hit.
        hit->element = c.element;
        Land(hit);
        ASSERT_FALSE(scene.GetSpawnedEffects().empty());
        // The scene keeps the effects of earlier cases, so the newest one is at the back.
        const auto& shown = scene.GetSpawnedEffects().back();
        EXPECT_EQ(shown.number, c.effect);
        EXPECT_EQ(shown.node, attacker->GetAttachNode(1).get());
    }
}

TEST_F(LandedTest, AnAttackerWithoutNodeOneSkipsTheElementEffect)
{
    auto* visual = new NoHandVisual();
    attacker->SetVisual(thv::VisualRef(visual));
    thv::CAttackDefinition& def = Def(8, thv::kAttackPhysical | 0x20000000);
    // The delayed action is still in the running list after Land, which gives the last check
    // something to count.
    def.action.reset(new thv::CAcml(Doc("<action id=\"1\" delay=\"5\"/>\n")), true);
    EXPECT_NO_THROW(Land(Hit(def)));
    EXPECT_TRUE(scene.GetSpawnedEffects().empty());
    EXPECT_TRUE(attacker->GetDamageHandler().GetLandedHits().empty());
    EXPECT_EQ(attacker->GetActionList().GetRunning().size(), 1u) << "the rest of the record still runs";
}

TEST_F(LandedTest, AnActionSetRunsInsteadOfTheScriptWithTheVictimsPosition)
{
    thv::CAttackDefinition& def = Def();
    // The definition carries both an action set and a script, so this settles which of them wins.
    def.action.reset(new thv::CAcml(Doc("<action id=\"1\" delay=\"5\"/>\n")), true);
    def.script.SetSourceText("error('the script must not run')");
    Land(Hit(def));
    const auto& running = attacker->GetActionList().GetRunning();
    ASSERT_EQ(running.size(), 1u);
    const thv::ActionRef& node = running.front();
    EXPECT_EQ(node->GetVictim().get(), static_cast<thv::CWorldObject*>(victim));
    // The position travels to the actions as a variable of the node. It is the centre of the
    // victim's second sphere, not the victim's own position.
    bren::CTypedValue* value = node->GetVariable("_victim");
    ASSERT_NE(value, nullptr);
    D3DXVECTOR3 at;
    D3DXMATRIX m;
    ASSERT_TRUE(thv::ReadPositionValue(*value, &at, &m));
    D3DXVECTOR3 centre;
    victim->GetSecondSphereCentre(centre);
    EXPECT_FLOAT_EQ(at.y, centre.y);
    EXPECT_FLOAT_EQ(at.z, centre.z);
}

TEST_F(LandedTest, TheHitScriptSeesItsFourGlobals)
{
    // The recorded device text is where the script's log line is read back, so the device has to
    // be up before the hit lands.
    gfxtest::RecordingDeviceFixture device;
    ASSERT_TRUE(device.Up());
    thv::CAttackDefinition& def = Def();
    // A global that was not set would give type nil in its place in the line, which shows which
    // one is absent. The id is joined by value, so it must be the attacker's.
    def.script.SetSourceText(
        "sys.log('landed ' .. type(g_hit) .. '/' .. type(g_map) .. '/' .. type(g_owner) .. '/' .. g_ownerid)");
    Land(Hit(def));
    const std::string expected = "landed userdata/userdata/userdata/" + std::to_string(attacker->GetId());
    EXPECT_NE(device.Text().find(expected), std::string::npos) << device.Text();
    device.Down();
}

TEST_F(LandedTest, OrbsAccelerateTowardsTheAttackerAndArriveOneByOne)
{
    D3DXVECTOR3 start;
    victim->GetSecondSphereCentre(start);
    scene.AddSceneObjectRaw(new thv::CAbsorbOrbs(*attacker, start));
    // The scene owns the object and drops it once the orbs are done, so this pointer must not be
    // used after the long loop below.
    auto* orbs = dynamic_cast<thv::CAbsorbOrbs*>(scene.GetSceneObjects().front().get());
    ASSERT_NE(orbs, nullptr);
    ASSERT_EQ(orbs->GetOrbs().size(), 5u);
    for (const bren::TransformNodeRef& orb : orbs->GetOrbs()) {
        EXPECT_EQ(orb->GetParent(), scene.GetRoot().get());
        EXPECT_EQ(orb->GetName(), "ptc");
        D3DXVECTOR3 at;
        orb->GetWorldPosition(&at);
        const D3DXVECTOR3 off = at - start;
        EXPECT_NEAR(D3DXVec3Length(&off), 1.0f, 1e-4f) << "a unit away from the hit point";
    }
    D3DXVECTOR3 target;
    attacker->GetAttachNode(7)->GetWorldPosition(&target);
    // A counted reference, so the node stays valid whatever the orbs do with it.
    const bren::TransformNodeRef first = orbs->GetOrbs().front();
    // The share grows before it is compared, so the first frame moves 0.1 * 1.2 = 0.12 of the way,
    // then 0.144, then 0.1728.
    float expected = 0.1f;
    for (int frame = 0; frame < 3; ++frame) {
        D3DXVECTOR3 before;
        first->GetWorldPosition(&before);
        scene.UpdateCommands();
        D3DXVECTOR3 after;
        first->GetWorldPosition(&after);
        expected *= 1.2f;
        // The share is taken of the distance still left, not of the whole way. With 10 units left
        // the first frame moves 1.2, and the second moves 0.144 of the remaining 8.8, about 1.27.
        const D3DXVECTOR3 moved = after - before, left = target - before;
        EXPECT_NEAR(D3DXVec3Length(&moved) / D3DXVec3Length(&left), expected, 1e-4f) << frame;
    }
    // The limit makes orbs that never arrive fail the test instead of hanging it. At this growth
    // the share passes 1 on the thirteenth update, 0.1 * 1.2^13 being about 1.07.
    for (int frame = 0; frame < 40 && !scene.GetSceneObjects().empty(); ++frame)
        scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
    const std::vector<std::uint32_t> effects = Effects();
    // One arrival effect for each of the five orbs. Counting by number ignores other effects.
    EXPECT_EQ(std::count(effects.begin(), effects.end(), thv::CAbsorbOrbs::kArrivalEffect), 5);
    // The orbs hang directly under the root, so a name left there would mean a node outlived its
    // owner.
    for (const bren::TransformNodeRef& n : scene.GetRoot()->GetChildren())
        EXPECT_NE(n->GetName(), "ptc");
}

TEST_F(LandedTest, OrbsEndWithTheirTarget)
{
    scene.AddSceneObjectRaw(new thv::CAbsorbOrbs(*attacker, D3DXVECTOR3(0, 1, 0)));
    auto* orbs = dynamic_cast<thv::CAbsorbOrbs*>(scene.GetSceneObjects().front().get());
    EXPECT_TRUE(orbs->IsAlive());
    // Removing the target ends the orbs at once, but they leave the scene's list only with the
    // next update.
    scene.RemoveEntity(attacker->GetId());
    EXPECT_FALSE(orbs->IsAlive());
    scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
    for (const bren::TransformNodeRef& n : scene.GetRoot()->GetChildren())
        EXPECT_NE(n->GetName(), "ptc");
}

TEST_F(LandedTest, AbsorbingAndDrainingHitsSendOrbs)
{
    for (std::uint32_t attribute : {0x400u, 0x800u}) {
        thv::CAttackDefinition& def = Def();
        // The same bit goes into the definition and into the handler's mask, one attribute per
        // round.
        def.hitFlags = attribute;
        Handler().effectMask = attribute;
        Pass({Hit(def)});
        ASSERT_EQ(scene.GetSceneObjects().size(), 1u) << attribute;
        EXPECT_NE(dynamic_cast<thv::CAbsorbOrbs*>(scene.GetSceneObjects().front().get()), nullptr);
        // Empties the scene's list, so that the next round again expects exactly one object.
        scene.ClearCommands();
    }
}

TEST_F(LandedTest, FrontEffectStandsOnTheBodySphere)
{
    const D3DXVECTOR3 dir(0, 0, -1);
    // The effect is placed at the centre plus the direction times the radius, and scaled to the
    // diameter: a radius of 0.5 would put it 0.5 towards -z at scale 1. Here 404 is the sound and
    // 810 the effect.
    thv::PlayFrontEffect(*victim, dir, 404, 810);
    ASSERT_EQ(scene.GetSpawnedEffects().size(), 1u);
    const auto& shown = scene.GetSpawnedEffects().front();
    const float r = victim->GetSecondSphereRadius();
    D3DXVECTOR3 centre;
    victim->GetSecondSphereCentre(centre);
    EXPECT_EQ(shown.number, 810u);
    EXPECT_FLOAT_EQ(shown.position.z, centre.z - r);
    EXPECT_FLOAT_EQ(shown.position.y, centre.y);
    EXPECT_FLOAT_EQ(shown.scale, 2.0f * r);
    EXPECT_FLOAT_EQ(shown.direction.z, -1.0f);
    EXPECT_EQ(combattest::Sounds(), std::vector<std::int32_t>{404});
}

TEST(OrbModel, TheFirstHandlerLoadsTheSampleOrbAndTheLastLetsItGo)
{
    gfxtest::RecordingDeviceFixture device;
    ASSERT_TRUE(device.Up());
    bren::ref_object<bren::CArchive> archive(new bren::CArchive());
    ASSERT_TRUE(archive->Load((thvtest::SampleMedia() / "cr" / "hro.cr").string()));
    auto* mounts = new bren::CMountList();
    mounts->Add(bren::ProviderRef(archive));
    auto* folder = new bren::CFolderProvider('/');
    folder->AddFolder(thvtest::SampleMedia().string(), "*");
    mounts->Add(bren::ProviderRef(folder));
    // The file source belongs to a shared instance, so the old one is kept and put back at the end
    // for later tests.
    const bren::ProviderRef previous = bren::CD3D8::GetInstance().fileSource;
    bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(mounts);
    {
        // The inner block bounds the characters' lives: the second one goes at its closing brace,
        // and only then may the model be gone.
        bren::ref_object<charharness::TestCharacter> first(new charharness::TestCharacter());
        const bren::CModel* model = thv::GetOrbModel();
        ASSERT_NE(model, nullptr) << device.Text();
        ASSERT_FALSE(model->materials.empty());
        EXPECT_EQ(model->materials.front().code, 4000);
        ASSERT_NE(model->materials.front().texture.GetRecord(), nullptr);
        EXPECT_EQ(model->materials.front().texture.GetRecord()->name, "effect/ef_orb.tml");
        // A 3 wide quad at a tenth is 0.3 wide, so its corners lie 0.15 * sqrt(2), about 0.212,
        // from the centre.
        EXPECT_NEAR(model->sphereRadius, 0.15f * std::sqrt(2.0f), 1e-3f) << "a tenth of the 3 wide quad";
        bren::ref_object<charharness::TestCharacter> second(new charharness::TestCharacter());
        // The second character already exists here, so the count of handlers never reaches zero
        // and the same model must remain.
        first.release();
        EXPECT_EQ(thv::GetOrbModel(), model) << "kept while a handler lives";
    }
    EXPECT_EQ(thv::GetOrbModel(), nullptr);
    bren::CollectTextures(2);
    bren::CD3D8::GetInstance().fileSource = previous;
    device.Down();
}

} // namespace
