// The breakable object on the harness scene with the sample crates (box.viml from the map archive,
// its collision model read from the built sample): hit points, hit scripts, breaking, the trap
// attack, removal and the saved map state; and a crate as a sample map places it, struck on the
// map's own scenery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "game/resource/media.h"
#include "game/world/characters/trap.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/map_state.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/game/world/characters/humanoid_harness.h"
#include "tests/game/world/world_fixture.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/test_support.h"

namespace {

using RecordingDevice = gfxtest::RecordingDeviceFixture;

// Each test adjusts `record` and `definition` first and then calls Add and Hit, which build the
// crate and the blow from them. SetUp swaps the process-wide mount list and the device's file
// source for the sample media, and TearDown puts both back, so other tests in the process are not
// affected.
class TrapTest : public humanoidtest::HumanoidTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(log.Up());
        HumanoidTest::SetUp();
        // Kept for TearDown, because GetMountList answers a reference to the process-wide list
        // that is overwritten below.
        previous_ = thv::GetMountList();
        auto* mounts = new bren::CMountList();
        auto* folder = new bren::CFolderProvider('/');
        folder->AddFolder(thvtest::SampleMedia().string(), "*");
        mounts->Add(bren::ProviderRef(folder));
        // The crates' descriptions are packed with the map pieces.
        bren::ref_object<bren::CArchive> maps(new bren::CArchive());
        EXPECT_TRUE(maps->Load((thvtest::SampleMedia() / "cr" / "map.cr").string()));
        mounts->Add(bren::ProviderRef(maps));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        // Models come through the device's file source, as at start-up.
        previousSource_ = bren::CD3D8::GetInstance().fileSource;
        // This takes a reference to the list installed just above. Done before that assignment, it
        // would still point at the previous list and the crate's model would not be looked up in
        // the sample media.
        bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(thv::GetMountList());
        // A new set starts without pieces, so the tests can read the piece count as the number of
        // crates with registered collision.
        scene.SetGeography(bren::ref_object<thv::CGeographySet>(
            new thv::CGeographySet(scene.GetRoot(), "default", thv::GEO_ALL)));
        attacker = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, -2), 2);
        attacker->Rig();
        // The effect and sound numbers all differ, so a recorded number tells its source: effects
        // 12 and 13 come from breaking, 30 from the trap and 315 from a hit; sounds 7, 8 and 40
        // follow the same split.
        record.id = 1;
        record.name = "box.viml";
        record.hitPoints = 3;
        record.breakEffect1 = 12;
        record.breakEffect2 = 13;
        record.breakSound = 7;
        record.trapEffect = 30;
        record.trapSound = 8;
        definition.timingKind = 0;
        definition.timingCount2 = 100;
        definition.rangeLow = definition.rangeHigh = 0.1f;
        definition.attackKind = thv::kAttackPhysical;
        definition.hitSound = 40;
        definition.hitEffect = 315;
    }
    void TearDown() override
    {
        // Only the breaking test fills this entry, but the table outlives the fixture, so it is
        // cleared after every test.
        thv::g_attackHits.erase("trap");
        thv::GetMountList() = previous_;
        bren::CD3D8::GetInstance().fileSource = previousSource_;
        HumanoidTest::TearDown();
        log.Down();
    }

    // Changes to `record` have to come before this call to count for the new crate. The scene
    // holds the crate afterwards, so the returned pointer must not be used once the scene has let
    // it go.
    thv::CTrap* Add(const D3DXVECTOR3& feet = D3DXVECTOR3(2, 0, 3))
    {
        thv::TrapRef trap = thv::CreateTrap(thv::CloneBreakableRecord(record));
        trap->Place(feet, D3DXVECTOR3(1, 0, 0));
        scene.AddEntity(trap);
        return trap.get();
    }
    // A hit of the attacker (or of nobody) that covers the crate, with attack value a.
    thv::HitRef Hit(std::int32_t a = 10, bool withAttacker = true)
    {
        // An empty entry stands for a blow that no character dealt; the crate then ends up with no
        // killer.
        thv::WorldObjectEntry from = withAttacker ? attacker->GetWorldSelf() : thv::WorldObjectEntry();
        thv::HitRef h =
            thv::CreateHit(definition, from, 1.0f, worldtest::NewNode("attach"), bren::TransformNodeRef());
        // The box is centred half a unit above Add's default feet of (2, 0, 3). A crate placed
        // elsewhere, or a changed default, needs a box of its own.
        h->SetBoxShape(D3DXVECTOR3(2, 0.5f, 3), D3DXVECTOR3(3, 3, 3));
        h->attackValue = a;
        return h;
    }
    std::int32_t Hp(thv::CTrap* trap) { return trap->GetParamBlock().GetSlot(thv::kStatHp).current; }
    // Effect numbers in the order they were spawned, which the comparisons rely on.
    std::vector<std::uint32_t> Effects() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& e : scene.GetSpawnedEffects())
            out.push_back(e.number);
        return out;
    }

    RecordingDevice log;
    charharness::TestCharacter* attacker = nullptr;
    thv::CBreakableRecord record;
    // Hits refer to their attack record by address, so this is a member that lives as long as the
    // test and not a local of Hit.
    thv::CAttackHitRecord definition;
    bren::ref_object<bren::CMountList> previous_;
    bren::ProviderRef previousSource_;
};

TEST_F(TrapTest, EnteringReadsTheCrateAndRegistersItsCollision)
{
    thv::CTrap* trap = Add();
    EXPECT_TRUE(trap->HasLoadedVisual()) << log.Text();
    EXPECT_EQ(3, Hp(trap));
    EXPECT_EQ(0, trap->GetPushWeight());
    EXPECT_EQ(-2, trap->GetSide());
    EXPECT_EQ("box.viml", trap->GetName());
    EXPECT_FALSE(trap->HasAttackHits());
    EXPECT_EQ(scene.GetRoot().get(), trap->GetNode()->GetParent());
    ASSERT_FALSE(trap->GetGeometry().empty());
    EXPECT_EQ(1u, scene.GetGeography().GetPieces().size());
    // The same object, not a second reading of the model: the handler has to recognise the crate's
    // own geometry.
    EXPECT_EQ(trap->GetGeometry().get(), trap->GetDamageHandler().GetOwnerGeometry());
    EXPECT_FALSE(trap->GetDamageHandler().AcceptsFacing());
    EXPECT_FALSE(trap->GetDamageHandler().InRecoveryMotion());
    EXPECT_EQ(std::string::npos, log.Text().find("Failed")) << log.Text();

    // A description that is not there: no visual, no geometry.
    record.name = "trap_plate";
    thv::CTrap* plate = Add(D3DXVECTOR3(6, 0, 0));
    EXPECT_FALSE(plate->HasLoadedVisual());
    EXPECT_TRUE(plate->GetGeometry().empty());
    // Still the one piece of the first crate; the plate has added none.
    EXPECT_EQ(1u, scene.GetGeography().GetPieces().size());
}

TEST_F(TrapTest, MovementCommandsDoNotMoveACrate)
{
    thv::CTrap* trap = Add();
    D3DXVECTOR3 before;
    trap->GetMove(before);
    // Both commands are called on purpose without any effect: position and the direction given by
    // Add, (1, 0, 0), must come out unchanged.
    trap->Translate(D3DXVECTOR3(0, 0, 1));
    trap->FlipDirection();
    D3DXVECTOR3 after;
    trap->GetMove(after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(D3DXVECTOR3(1, 0, 0), trap->GetDirection());
}

TEST_F(TrapTest, ThreeHitPointsBreakOnTheThirdHitWhateverThePower)
{
    thv::CTrap* trap = Add();
    // Attack value 10000 costs one hit point, just as attack value 1 does below: 3, 2, 1, and the
    // third hit brings 0.
    combattest::RunHitPass(scene, {Hit(10000)});
    EXPECT_EQ(2, Hp(trap));
    combattest::RunHitPass(scene, {Hit(1)});
    EXPECT_EQ(1, Hp(trap));
    EXPECT_TRUE(trap->IsActive());
    EXPECT_EQ((std::vector<std::int32_t>{40, 40}), sounds);
    EXPECT_EQ((std::vector<std::uint32_t>{315, 315}), Effects());
    // The same hit never strikes twice.
    thv::HitRef once = Hit();
    combattest::RunHitPass(scene, {once});
    EXPECT_FALSE(trap->IsActive());
    EXPECT_EQ(0, Hp(trap));
    // Passing the same hit object again must leave 0, not -1.
    combattest::RunHitPass(scene, {once});
    EXPECT_EQ(0, Hp(trap));
}

TEST_F(TrapTest, AHitScriptAnsweringFalseVetoesTheHit)
{
    // g_hit is set while the script runs, so this comparison answers false and the hit is refused
    // before it costs a hit point or plays its sound and effect. The opposite comparison further
    // down answers true and the count goes from 3 to 2.
    record.hitScript.SetText("return g_hit == nil");
    thv::CTrap* trap = Add();
    combattest::RunHitPass(scene, {Hit()});
    EXPECT_EQ(3, Hp(trap));
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(Effects().empty());
    record.hitScript.SetText("return g_hit ~= nil");
    // The first crate remains in the scene at the same feet with its refusing script; only the new
    // one is checked.
    thv::CTrap* allowed = Add(D3DXVECTOR3(2, 0, 3));
    combattest::RunHitPass(scene, {Hit()});
    EXPECT_EQ(2, Hp(allowed));
    // A hit of hitMode -1 never touches a breakable.
    definition.hitMode = 0xFFFFFFFFu;
    // The hit is offered to the handler directly because the answer of QueueHit is what counts
    // here. Hit() runs after the change to hitMode, so it is built from the changed record.
    EXPECT_FALSE(allowed->GetDamageHandler().QueueHit(Hit()));
}

TEST_F(TrapTest, SeveralHitsInOneFrameTheFirstIsLethalAndAllPlay)
{
    // With a single hit point the first of the three hits already kills. The other two were queued
    // in the same pass and still play, which gives three sounds and three effects.
    record.hitPoints = 1;
    thv::CTrap* trap = Add();
    auto* second = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 6), 3);
    second->Rig();
    thv::HitRef first = Hit();
    thv::HitRef other = thv::CreateHit(definition, second->GetWorldSelf(), 1.0f, worldtest::NewNode("attach"),
                                       bren::TransformNodeRef());
    other->SetBoxShape(D3DXVECTOR3(2, 0.5f, 3), D3DXVECTOR3(3, 3, 3));
    combattest::RunHitPass(scene, {first, other, Hit()});
    // The killing hit is fixed by the first lethal one; the later hits, one of them by another
    // character, must not replace it or the killer.
    EXPECT_EQ(first.get(), trap->GetDamageHandler().GetKillingHit().get());
    EXPECT_EQ(static_cast<thv::CWorldObject*>(attacker), trap->GetDamageHandler().GetKiller().get());
    EXPECT_EQ((std::vector<std::int32_t>{40, 40, 40}), sounds);
    EXPECT_EQ(3u, Effects().size());
    EXPECT_FALSE(trap->IsActive());
}

TEST_F(TrapTest, BreakingRunsTheScriptPlaysEffectsAndSpringsTheTrap)
{
    // The script writes what it sees into the log, so one line proves both that it ran and which
    // globals it had: scene, entity, parent id 9 and visitor give "true true 9 true".
    record.breakScript.SetText("sys.log('globals ' .. tostring(g_map ~= nil) .. ' ' .. tostring(g_entity ~= nil) "
                               ".. ' ' .. tostring(g_parentid) .. ' ' .. tostring(g_visitor ~= nil))");
    record.parentId = 9;
    record.trapChance = 100;
    // Indexing creates the entry, and the reference is kept because the end of the test compares
    // its address with the definition of the hit that the trap made.
    thv::CAttackHitRecord& trapAttack = thv::g_attackHits["trap"]["brk"][1];
    trapAttack = definition;
    record.hitPoints = 1;
    thv::CTrap* trap = Add();
    combattest::RunHitPass(scene, {Hit()});
    // Drops the hit sound 40, so that only break and trap sounds are left to compare. Hits and
    // effects are not cleared but counted from the marks taken next.
    sounds.clear();
    const std::size_t hitsBefore = scene.GetHits().size();
    const std::size_t effectsBefore = scene.GetSpawnedEffects().size();
    // Read now because the update below takes the crate out of the scene, after which `trap` may
    // no longer be valid.
    const std::uint32_t id = trap->GetId();
    scene.Update(nullptr); // the scene takes the broken crate out
    EXPECT_EQ(0u, scene.GetEntities().count(id));
    EXPECT_NE(std::string::npos, log.Text().find("globals true true 9 true")) << log.Text();

    // Break effects 12 and 13 and the trap effect 30 at the focus (0.5 above the feet), twice
    // the focus's 0.4; break sound 7, trap sound 8.
    const auto& effects = scene.GetSpawnedEffects();
    ASSERT_EQ(effectsBefore + 3, effects.size());
    for (std::size_t i = effectsBefore; i < effects.size(); ++i) {
        EXPECT_FLOAT_EQ(2.0f, effects[i].position.x);
        EXPECT_FLOAT_EQ(0.5f, effects[i].position.y);
        EXPECT_FLOAT_EQ(3.0f, effects[i].position.z);
        EXPECT_FLOAT_EQ(0.8f, effects[i].scale);
        EXPECT_EQ(nullptr, effects[i].owner);
    }
    EXPECT_EQ(12u, effects[effectsBefore].number);
    EXPECT_EQ(13u, effects[effectsBefore + 1].number);
    EXPECT_EQ(30u, effects[effectsBefore + 2].number);
    EXPECT_EQ((std::vector<std::int32_t>{7, 8}), sounds);
    ASSERT_EQ(hitsBefore + 1, scene.GetHits().size());
    // Address equality proves that the new hit was made from the table's entry, not from
    // `definition`, whose values are the same.
    EXPECT_EQ(&trapAttack, scene.GetHits().back()->definition);
    // The collision went with the crate.
    EXPECT_TRUE(scene.GetGeography().GetPieces().empty());
}

// A record whose visual is not there stands without one: a missing description is one log line
// (never an exception report), a name that is no description (the hidden plate) is quiet, and
// the scene goes on with it.
TEST_F(TrapTest, AMissingVisualIsLoggedAndTheBreakableStandsWithoutOne)
{
    // `logged` is the line expected for the name, or null when no NotFound line may appear. The
    // second case has a folder and an upper-case ending, so the ending must be recognised whatever
    // its case.
    const struct {
        const char* name;
        const char* logged;
    } cases[] = {
        {"gone.viml", "NotFound:gone.viml (breakable 1 shows nothing)"},
        {"model\\gone.VIML", "NotFound:model\\gone.VIML (breakable 1 shows nothing)"},
        {"trap_plate", nullptr},
    };
    for (const auto& c : cases) {
        // The log keeps growing through the loop; reading from this mark on limits the checks to
        // the output of the current case.
        const std::size_t mark = log.Text().size();
        record.name = c.name;
        thv::CTrap* trap = Add();
        EXPECT_FALSE(trap->HasLoadedVisual()) << c.name;
        EXPECT_TRUE(trap->GetGeometry().empty()) << c.name;
        // One update shows that the scene can step a breakable without a visual and does not take
        // it out.
        scene.Update(nullptr);
        EXPECT_TRUE(trap->IsActive()) << c.name;
        const std::string text = log.Text().substr(mark);
        EXPECT_EQ(std::string::npos, text.find("CatchHandler")) << c.name << "\n" << text;
        if (c.logged)
            EXPECT_NE(std::string::npos, text.find(c.logged)) << c.name << "\n" << text;
        else
            EXPECT_EQ(std::string::npos, text.find("NotFound")) << c.name << "\n" << text;
        scene.RemoveEntity(trap->GetId());
    }
}

TEST_F(TrapTest, AScenesOwnAttackBreaksWithoutAVisitor)
{
    // No parent id is set in this test and the hit has no attacker, so both globals must be nil,
    // against 9 and a visitor in the breaking test.
    record.breakScript.SetText("sys.log('globals ' .. tostring(g_parentid) .. ' ' .. tostring(g_visitor))");
    record.hitPoints = 1;
    thv::CTrap* trap = Add();
    combattest::RunHitPass(scene, {Hit(10, false)});
    EXPECT_TRUE(trap->GetDamageHandler().GetKiller().empty());
    // Removing an already broken crate by id runs the break script just as the scene's own update
    // does.
    scene.RemoveEntity(trap->GetId());
    EXPECT_NE(std::string::npos, log.Text().find("globals nil nil")) << log.Text();
}

TEST_F(TrapTest, RemovalWithoutBreakingRunsNoScriptButUnregistersTheCollision)
{
    // Script and trap chance are set so that the silence checked below comes from the crate being
    // unbroken, not from having nothing to run.
    record.breakScript.SetText("sys.log('broken')");
    record.trapChance = 100;
    thv::CTrap* trap = Add();
    ASSERT_EQ(1u, scene.GetGeography().GetPieces().size());
    scene.RemoveEntity(trap->GetId());
    EXPECT_TRUE(scene.GetGeography().GetPieces().empty());
    EXPECT_EQ(std::string::npos, log.Text().find("broken"));
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(Effects().empty());
}

TEST_F(TrapTest, SaveMapStateWritesRecordPositionAndFacing)
{
    thv::CTrap* trap = Add(D3DXVECTOR3(2, 0, 3));
    thv::CMapState state;
    trap->SaveMapState(state);
    ASSERT_EQ(1u, state.GetBreakables().size());
    const auto& saved = state.GetBreakables()[0];
    // The state refers to the crate's own record object, not to a copy of it.
    EXPECT_EQ(trap->GetRecordRef().get(), saved.record.get());
    EXPECT_FLOAT_EQ(2.0f, saved.position.x);
    EXPECT_FLOAT_EQ(0.0f, saved.position.y);
    EXPECT_FLOAT_EQ(3.0f, saved.position.z);
    EXPECT_FLOAT_EQ(1.0f, saved.direction.x);
    // A small tolerance, since the facing need not come back as an exact zero.
    EXPECT_NEAR(0.0f, saved.direction.z, 1e-6f);
}

} // namespace

namespace {

// The Ember Hollow's crate as its map places it, on the map's own scenery: its walls stand between
// every attacker and its middle, yet a blow that reaches it counts; another crate in the way still
// shields it.
TEST(TrapInMap, ABlowOnTheHollowsCrateCountsThroughItsOwnWalls)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("ember_hollow.mpml");
    // Exactly one breakable is required, because the next line takes the first entry as the crate.
    ASSERT_EQ(scene.GetBreakables().size(), 1u) << fx.Log();
    auto& crate = dynamic_cast<thv::CTrap&>(*scene.GetBreakables().begin()->second);
    ASSERT_TRUE(crate.HasLoadedVisual()) << fx.Log();
    ASSERT_FALSE(crate.GetGeometry().empty());
    // Attackers, shield and blade are all placed relative to this point, so the test does not
    // depend on where the map puts the crate.
    const D3DXVECTOR3 feet = crate.GetNextFeet();

    thv::CAttackHitRecord definition;
    definition.timingKind = 0;
    definition.timingCount2 = 100;
    definition.attackKind = thv::kAttackPhysical;
    const struct {
        const char* where;
        D3DXVECTOR3 attacker;
        bool shielded; // another crate halfway
        bool lands;
    } cases[] = {
        {"behind another crate", D3DXVECTOR3(-3.0f, 0, 0), true, false},
        {"point-blank on its west side", D3DXVECTOR3(-0.9f, 0, 0), false, true},
        {"point-blank on its north side", D3DXVECTOR3(0, 0, -0.9f), false, true},
        {"a step away on its east side", D3DXVECTOR3(1.5f, 0, 0.5f), false, true},
    };
    // Starts from whatever the map gave the crate and goes down by one for each case that lands,
    // so the three landing cases build on each other.
    std::int32_t hp = crate.GetParamBlock().GetSlot(thv::kStatHp).current;
    for (const auto& c : cases) {
        auto* attacker = charharness::AddCharacter(scene, feet + c.attacker, 1);
        attacker->Rig();
        if (c.shielded) {
            // It stays, west of the crate, out of the later attackers' way.
            thv::TrapRef shield = thv::CreateTrap(thv::CloneBreakableRecord(crate.GetRecord()));
            // Half of the attacker's offset: from (-3, 0, 0) the shield lands at (-1.5, 0, 0),
            // between the attacker and the crate. The later attacker on the west side stands at
            // -0.9, already past it.
            shield->Place(feet + c.attacker * 0.5f, D3DXVECTOR3(0, 0, 1));
            scene.AddBreakable(thv::ActorRef(shield));
        }
        thv::HitRef hit = thv::CreateHit(definition, attacker->GetWorldSelf(), 1.0f, worldtest::NewNode("blade"),
                                         bren::TransformNodeRef());
        // The blade's sweep through the crate's middle.
        hit->SetBoxShape(feet + D3DXVECTOR3(0, 0.4f, 0), D3DXVECTOR3(0.6f, 0.6f, 0.6f));
        // QueueHit decides whether the way is clear and ProcessHits then takes the hit point. A
        // refused hit never enters the queue, so processing must leave the count alone.
        EXPECT_EQ(crate.GetDamageHandler().QueueHit(hit), c.lands) << c.where;
        crate.GetDamageHandler().ProcessHits();
        if (c.lands)
            --hp;
        EXPECT_EQ(crate.GetParamBlock().GetSlot(thv::kStatHp).current, hp) << c.where;
        // Each attacker leaves before the next case, so none of them stands in the way of a later
        // blow.
        scene.RemoveEntity(attacker->GetId());
    }
}

} // namespace
