// The game's effects: the start-up of the effect system, effects of a scene with their ground
// probe, bindings and kept hits, and the "Se" and "AddHit" commands.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/effect/effect_random.h"
#include "framework/gfx/texture_cache.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/world/combat/hit.h"
#include "game/world/combat/world_object.h"
#include "game/world/effects.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"
#include "tests/framework/effect/effect_table_support.h"
#include "tests/game/world/geography/geo_fixture.h"

namespace {

using namespace bren;
using namespace effecttest;
using mtatest::Row;
using mtatest::StringColumn;
using thv::CEffectInstance;
using thv::HitRef;

// The sound player is set as a plain function pointer that carries no state, so the numbers land
// in a global, which SetUp empties before each test.
std::vector<std::int32_t> g_played;
void RecordSound(std::int32_t number) { g_played.push_back(number); }

// A game object that makes hits from records (as characters will) and counts them.
class HitMaker final : public thv::CGameObject {
public:
    D3DXVECTOR3& GetFirstSphereCentre(D3DXVECTOR3& out) override { return out = D3DXVECTOR3(0, 0, 0); }
    float GetFirstSphereRadius() override { return 0.0f; }
    D3DXVECTOR3& GetSecondSphereCentre(D3DXVECTOR3& out) override { return out = D3DXVECTOR3(0, 0, 0); }
    float GetSecondSphereRadius() override { return 0.0f; }
    // Keeps a reference to the hit in made, so a test can still look at it after the effect that
    // asked for it has finished. The scale is 1.0f here whatever the effect has; a test that
    // expects 1.5 on the hit thereby shows that the effect sets its own scale afterwards.
    HitRef CreateHit(const thv::CAttackHitRecord& record) override
    {
        HitRef hit = thv::CreateHit(record, thv::WorldObjectEntry(), 1.0f, TransformNodeRef(), TransformNodeRef());
        made.push_back(hit);
        return hit;
    }
    std::vector<HitRef> made;
};

// Moves its effect down by one unit every frame, as a motion command would.
class SinkCommand final : public keyed_command<SinkCommand, CKeyByte> {
public:
    // Answers true for any frame, so Execute runs on each step although the table holds a single
    // key at frame 0. Apply stays empty because the move does not depend on a key's value.
    bool HasKeyAt(std::uint16_t) const override { return true; }
    void Execute(CEffect& effect) override { effect.node->OffsetPosition(0.0f, -1.0f, 0.0f); }
    void Apply(CEffect&, const CKeyByte&) override {}
};

// Records the flags of the textures created while it is on top.
class FlagsSeen final : public CTextureHook {
public:
    // The arguments are references that a hook may change; this one leaves them as they are, so it
    // has no influence on the texture.
    void Adjust(DWORD& flags, D3DPOOL&, UINT&, DWORD&) override { seen.push_back(flags); }
    std::vector<DWORD> seen;
};

// Gives each test its own manager, scene and flat floor, and resets the global state that effects
// share: the random numbers, the pool, the stagger counter, the sound player, the attack data and
// the texture flags. Tests fill the global tables first, then cache them, then load an effect
// table, then spawn and step.
class GameEffectsTest : public geotest::GeoTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use its root_ and its in-memory files.
        GeoTest::SetUp();
        ReseedEffectRandom();
        GetEffectPool().Clear();
        thv::ResetStagger();
        thv::ResetTextureLoadedFlags(false);
        thv::SetEffectSoundPlayer(&RecordSound);
        g_played.clear();
        thv::CAttackData::Clear();
        // The cache has to be made again whenever the attack data changes. Here it follows the
        // Clear, so nothing from an earlier test stays in it; tests that add sounds or hits call
        // it once more.
        thv::CacheEffectEventTables();
        thv::GetEffectDataTable().Clear();
        // Has to come before any LoadTable, since loading turns the columns of a record into
        // commands through this registry.
        thv::RegisterGameEffectCommands(*manager.registry);
        manager.rootNode = root_.get();
        PutModel("fx/quad.msh", modeltest::Quad(false, 0));
        // The floor lies at height 0 and runs from -20 to 20 in x and z, so the y of an effect
        // above it is also its distance to the ground.
        PutModel("0_floor.msh", geotest::Model({geotest::Floor(-20, -20, 20, 20, 0)}));
        geography = ref_object<thv::CGeographySet>(new thv::CGeographySet(root_, "map", thv::GEO_ALL));
        geography->Add(Collision("floor", thv::GEO_STATIC), nullptr, nullptr, 1);
        scene.SetGeography(geography);
    }
    void TearDown() override
    {
        // Effects finish before their definitions are dropped, and the global tables are emptied
        // and cached again so that the next test finds none of this one's entries. The base is
        // torn down last, as the geography was built on its root_.
        manager.FinishAll();
        manager.definitions.clear();
        thv::ReleaseEffectManager();
        thv::SetEffectSoundPlayer(nullptr);
        thv::CAttackData::Clear();
        thv::CacheEffectEventTables();
        thv::GetEffectDataTable().Clear();
        thv::ResetTextureLoadedFlags(false);
        thv::CGameState::GetInstance().textureDelayLoad = false;
        geography.release();
        GeoTest::TearDown();
    }

    void LoadTable(const std::vector<Row>& rows)
    {
        // Held in a member so the bytes outlive the stream that reads them.
        bytes_ = mtatest::BuildMta(rows);
        auto s = mtatest::MemoryStream(bytes_);
        // A failing ASSERT leaves this helper and not the test that called it, so the test goes on
        // and may report further failures.
        ASSERT_TRUE(manager.LoadTable(*s));
    }
    // "efd.tbl" from tbltool rows "id<TAB>unused<TAB>flags<TAB>radius<TAB>contact", then opened.
    void LoadEfd(const std::string& rows)
    {
        thvtest::TempDir dir;
        const std::string src = (dir.path() / "efd.txt").string();
        const std::string out = (dir.path() / "efd.tbl").string();
        // The stream is a temporary that closes at the end of this statement, so the text is fully
        // written before the tool reads it.
        std::ofstream(src) << "key u32\nrecord u8 u8 f32 u32\nsort\ndata\n" << rows;
        const std::string cmd = (thvtest::ToolsDir() / "tbltool").string() + " build " + src + " " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(out, std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The bytes are copied into the in-memory files, so the table can be loaded from there and
        // does not depend on the temporary directory, which belongs to this call.
        files_->files["efd.tbl"].assign(b.begin(), b.end());
        thv::LoadEffectDataTable();
    }
    // Adds the effect to the manager and also keeps a reference in held, so the returned C++
    // reference stays valid even if the manager lets go of a finished effect. The cast relies on
    // SpawnEffectAt making a CEffectInstance.
    CEffectInstance& Spawn(std::uint32_t id, const D3DXVECTOR3& at, float scale = 1.0f,
                           const D3DXVECTOR3& facing = D3DXVECTOR3(0, 0, 1))
    {
        EffectRef e = thv::SpawnEffectAt(id, {}, nullptr, at, facing, scale, &scene);
        manager.Add(e);
        held.push_back(e);
        return static_cast<CEffectInstance&>(*e);
    }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            manager.Update(view);
    }
    static D3DXVECTOR3 At(const CEffect& e)
    {
        // Direct3D matrices keep the translation in the fourth row. This is the local matrix, so
        // the position is relative to the parent node.
        const D3DXMATRIX& m = e.node->GetLocalMatrix();
        return D3DXVECTOR3(m._41, m._42, m._43);
    }
    static thv::CAttackHitRecord HitRecord(std::uint8_t attachKind, std::int32_t effectNumber)
    {
        thv::CAttackHitRecord r;
        // The record stores a signed byte, so the high kinds become negative: 250 turns into -6,
        // 249 into -7 and 248 into -8.
        r.hitAttachNode = static_cast<std::int8_t>(attachKind);
        r.hitEffect = effectNumber;
        r.timingCount2 = 100;
        r.volumeEnd = D3DXVECTOR3(0, 1, 0);
        r.rangeLow = r.rangeHigh = 0.5f;
        return r;
    }

    // "fx/t.bmp", a small image the start-up's model texture names.
    void PutImage()
    {
        // A row of two 24-bit pixels takes 6 bytes and is padded to 8, as BMP rows end on a
        // multiple of four, so two rows need 16 bytes.
        const gfxtest::Bytes bmp = gfxtest::MakeBmp(2, 2, 24, gfxtest::Bytes(16, 0x80));
        files_->files["fx/t.bmp"].assign(bmp.begin(), bmp.end());
    }

    Bytes bytes_;
    CEffectManager manager;
    CNullEffectView view;
    thv::CScene scene;
    ref_object<thv::CGeographySet> geography;
    std::vector<EffectRef> held;
};

TEST_F(GameEffectsTest, StartUpRegistersTheGameCommandsBeforeTheLoadAndPushesTheTextureFlags)
{
    PutImage();
    const struct {
        bool delay;
        DWORD flags;
    } cases[] = {{false, 0x82}, {true, 0xC2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        thv::CGameState::GetInstance().textureDelayLoad = c.delay;
        // The texture of the first round has to be gone before the second, or the lookup by name
        // could find the old record with 0x82 still in it.
        CollectTextures(1);
        files_->files["korvas2.mta"] =
            mtatest::BuildMta({{1, "strike", 10,
                                {StringColumn("TypeInfo", {{0, "msh"}, {1, "fx/quad.msh"}, {2, "fx/t.bmp"}}),
                                 ByteColumn("AddHit", {{2, 0}}), ByteColumn("Se", {{3, 0}})}}});
        ref_object<FlagsSeen> below(new FlagsSeen());
        // Lies under whatever the start-up pushes. If InitEffects left a hook behind, or popped
        // one too many, the pop below would not return this one.
        PushTextureHook(below);
        thv::InitEffects();
        EXPECT_EQ(PopTextureHook().get(), below.get()) << "the start-up popped its own flags";
        CEffectManager& global = thv::GetEffectManager();
        const CEffectDefinition& d = global.FindDefinition(1);
        // TypeInfo describes the model and gives no command, so two commands remain, in the order
        // of their columns. They can have the game's types only if those were registered before
        // the table was read.
        ASSERT_EQ(d.commands.size(), 2u);
        EXPECT_NE(dynamic_cast<thv::CAddHitCommand*>(d.commands[0].get()), nullptr);
        EXPECT_NE(dynamic_cast<thv::CSeCommand*>(d.commands[1].get()), nullptr);
        TextureRecordRef texture = FindTexture("fx/t.bmp");
        ASSERT_FALSE(texture.empty());
        EXPECT_EQ(texture->flags, c.flags);
        EXPECT_EQ(thv::AreTextureLoadedFlagsOn(), c.delay);
        // Drops the global manager so the next round starts with a new one.
        thv::ReleaseEffectManager();
    }
}

// The table missing (a mod deleted it): start-up goes on with no effect definitions, said in the
// log; the game plays without effects rather than not at all.
TEST_F(GameEffectsTest, StartUpWithoutTheTableGoesOnWithoutEffects)
{
    // Remembers where the log stands, so the check sees only what this start-up writes.
    const std::size_t mark = Mark();
    ASSERT_NO_THROW(thv::InitEffects());
    EXPECT_NE(LogSince(mark).find("NotFound:korvas2.mta\nFailed Load:korvas2.mta\n"), std::string::npos)
        << LogSince(mark);
    EXPECT_TRUE(thv::GetEffectManager().definitions.empty());
    thv::ReleaseEffectManager();
}

TEST_F(GameEffectsTest, StartUpLogsADamagedRecordByIdAndKeepsTheEarlierDefinitions)
{
    Bytes broken = ByteColumn("Se", {{0, 1}});
    broken[8] = 0xFF; // the key count promises more keys than there are
    files_->files["korvas2.mta"] = mtatest::BuildMta({{10, "a", 3, {ByteColumn("Se", {{0, 1}})}},
                                                      {11, "b", 3, {}},
                                                      {12, "c", 3, {broken}},
                                                      {13, "d", 3, {}}});
    const std::size_t mark = Mark();
    ASSERT_NO_THROW(thv::InitEffects());
    EXPECT_NE(LogSince(mark).find("Failed Load:korvas2.mta id:12\n"), std::string::npos) << LogSince(mark);
    CEffectManager& global = thv::GetEffectManager();
    // Id 13 is not found, so the three entries are 10, 11 and the damaged 12. Loading stops at the
    // damaged record and does not go on to the ones after it.
    EXPECT_EQ(global.definitions.size(), 3u);
    EXPECT_EQ(global.FindDefinition(10).commands.size(), 1u);
    EXPECT_THROW(global.FindDefinition(13), Common::CNullPointerException);
}

TEST_F(GameEffectsTest, FollowingTheGroundAndReachingDown)
{
    // Registered before LoadTable so that the "Sink" column finds its command.
    manager.registry->Register("Sink", EffectCommandRef(new SinkCommand()));
    LoadTable({{1, "follow", 30, {ByteColumn("Sink", {{0, 0}})}}, {2, "reach", 30, {}}});
    // The two rows differ in the bit 0x08, and with it the second effect drops from height 3 to
    // the floor in its first step.
    LoadEfd("1\t0\t0x10\t5\t0\n2\t0\t0x18\t5\t0\n");
    CEffectInstance& follow = Spawn(1, {0, 3, 0});
    CEffectInstance& reach = Spawn(2, {4, 3, 0});
    ASSERT_NE(follow.efdRecord, nullptr);
    Step();
    EXPECT_NEAR(At(follow).y, 2.0f, 1e-4f) << "the probe of the first frame does not move it";
    EXPECT_NEAR(At(reach).y, 0.0f, 1e-3f) << "the probe reached 10 further down and found the floor";
    std::vector<float> heights;
    // The effect stands at 2 and sinks by 1 per step: 1, then 0. After that the command takes it
    // to -1 and the probe lifts it back to 0 within the same step.
    for (int i = 0; i < 5; ++i) {
        Step();
        // Rounded to thousandths so the list can be compared exactly; a result of -0 still equals
        // 0.
        heights.push_back(std::round(At(follow).y * 1000.0f) / 1000.0f);
    }
    EXPECT_EQ(heights, (std::vector<float>{1, 0, 0, 0, 0})) << "sinks with its command, then rests on the floor";
    EXPECT_FALSE(follow.IsFinished());
}

TEST_F(GameEffectsTest, AContactEndsTheEffectAndStartsTheContactEffectThere)
{
    LoadTable({{1, "ember", 30, {}}, {7, "ring", 30, {}}});
    LoadEfd("1\t0\t0x09\t0.5\t7\n");
    HitMaker owner;
    // Tilted upwards on purpose. The contact effect drops the y part, which leaves (1, 0, 0), and
    // the scale 2 makes its forward axis (2, 0, 0).
    D3DXVECTOR3 facing(1, 1, 0);
    CEffectInstance& ember = Spawn(1, {2, 3, 5}, 2.0f, facing);
    ember.BindTo(owner);
    Step();
    EXPECT_TRUE(ember.IsFinished());
    // The finished ember is still in the list after this step, and the ring was added behind it,
    // which is why back() gives the ring.
    ASSERT_EQ(manager.effects.GetCount(), 2u);
    auto& ring = static_cast<CEffectInstance&>(*manager.effects.GetEntries().back());
    EXPECT_EQ(ring.id, 7u);
    EXPECT_EQ(ring.scene, &scene);
    EXPECT_EQ(ring.GetBoundObject(), &owner);
    EXPECT_EQ(ring.scale, 2.0f);
    const D3DXVECTOR3 p = At(ring);
    EXPECT_NEAR(p.x, 2.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 5.0f, 1e-3f);
    D3DXVECTOR3 forward;
    ring.node->GetWorldAxis(&forward, 2);
    EXPECT_NEAR(forward.x, 2.0f, 1e-3f) << "horizontal forward, times the scale";
    EXPECT_NEAR(forward.y, 0.0f, 1e-3f);
}

// The contact effect's id comes from the data table: one the effect table lacks is logged.
TEST_F(GameEffectsTest, AContactEffectMissingFromTheTableEndsTheProbeAndIsLogged)
{
    LoadTable({{1, "ember", 30, {}}});
    LoadEfd("1\t0\t0x09\t0.5\t7\n");
    CEffectInstance& ember = Spawn(1, {2, 3, 5});
    // A second effect with the same missing contact id, to show that the log names the id once and
    // not once per contact.
    CEffectInstance& second = Spawn(1, {2, 3, 6});
    Step();
    EXPECT_TRUE(ember.IsFinished());
    EXPECT_TRUE(second.IsFinished());
    // Just the two embers: the failed contact adds nothing to the manager, yet both still finish.
    EXPECT_EQ(manager.effects.GetCount(), 2u);
    const std::string log = Log();
    const auto first = log.find("NotFound:effect 7");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:effect 7", first + 1), std::string::npos) << log;
}

TEST_F(GameEffectsTest, AProbeWithoutASceneIsNotStepped)
{
    LoadTable({{1, "probe", 30, {}}});
    LoadEfd("1\t0\t0x10\t1\t0\n");
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // The last argument is the scene, null here, while the data table does list a record for id 1.
    EffectRef e = thv::SpawnEffect(1, {}, nullptr, m, 1.0f, nullptr);
    manager.Add(e);
    Step(3);
    // After three updates the frame is still 0, so without a scene the whole step is left out and
    // not merely the probe.
    EXPECT_EQ(e->frame, 0);
}

TEST_F(GameEffectsTest, ABoundEffectEndsAfterItsObjectAndItsChildrenShareTheBinding)
{
    LoadTable({{1, "aura", 30, {IdsColumn("AddEffect", {{0, {2}}})}}, {2, "spark", 30, {}}});
    // Held by pointer so that the object can be destroyed in the middle of the test while the
    // effects bound to it live on.
    auto owner = std::make_unique<HitMaker>();
    CEffectInstance& aura = Spawn(1, {0, 1, 0});
    aura.BindTo(*owner);
    // The key at frame 0 starts effect 2 in this step, and as the newest entry it is at the back
    // of the list.
    Step();
    auto& spark = static_cast<CEffectInstance&>(*manager.effects.GetEntries().back());
    EXPECT_EQ(spark.GetBoundObject(), owner.get());
    EXPECT_EQ(spark.scene, &scene);
    EXPECT_FALSE(spark.sceneHits);
    owner.reset();
    // Destroying the object does not finish the effect at once; the effect finds its object gone
    // in its next update.
    EXPECT_FALSE(aura.IsFinished());
    Step();
    EXPECT_TRUE(aura.IsFinished());
    EXPECT_TRUE(spark.IsFinished());
}

TEST_F(GameEffectsTest, StaggerStepsZeroSixTwoFourAndAgain)
{
    LoadTable({{1, "torch", 60, {}}});
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        CEffectInstance& e = Spawn(1, {0, 0, 0});
        // The counter lives outside the effects, as each call gets a new one. The list can start
        // at 0 because SetUp resets the counter, and the fifth call begins the cycle again.
        thv::StaggerEffect(e);
        frames.push_back(e.frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 6, 2, 4, 0}));
}

TEST_F(GameEffectsTest, AnUnlistedIdRunsAsAPlainEffect)
{
    LoadTable({{3, "plain", 5, {}}});
    // The table has a row for another id, so this tests a failed lookup in a filled table and not
    // an empty one. With no record there is no probe, and the effect stays at height 3.
    LoadEfd("1\t0\t0x10\t1\t0\n");
    CEffectInstance& e = Spawn(3, {0, 3, 0});
    EXPECT_EQ(e.efdRecord, nullptr);
    Step(2);
    EXPECT_EQ(e.frame, 2);
    EXPECT_NEAR(At(e).y, 3.0f, 1e-5f);
}

TEST_F(GameEffectsTest, SeKeysPlayTheirSlotAndSkippedFramesNever)
{
    // Sounds are found by section, then by the effect id as text, then by the slot in the key. The
    // entry under "13" belongs to another id and must stay silent, and effect 14 has no entry at
    // all.
    thv::g_attackSounds["ef"]["12"][3] = 640;
    thv::g_attackSounds["ef"]["12"][4] = 641;
    thv::g_attackSounds["ef"]["12"][5] = 642;
    thv::g_attackSounds["ef"]["13"][1] = 650;
    thv::CacheEffectEventTables();
    LoadTable({{12, "strike", 20,
                {ByteColumn("Se", {{5, 3}, {7, 4}, {9, 5}, {11, 9}}), ShortColumn("SetTime", {{8, 9}})}},
               {14, "unlisted", 3, {ByteColumn("Se", {{0, 1}})}}});
    Spawn(12, {0, 0, 0});
    Spawn(14, {0, 0, 0});
    // Five steps run frames 0 to 4, so the key at frame 5 plays in the sixth step.
    Step(5);
    EXPECT_TRUE(g_played.empty());
    Step();
    EXPECT_EQ(g_played, (std::vector<std::int32_t>{640}));
    // Frame 7 plays slot 4, which is 641. The SetTime key at frame 8 then jumps past frame 9, so
    // 642 is not heard, and frame 11 asks for slot 9, which the table lacks.
    Step(10);
    EXPECT_EQ(g_played, (std::vector<std::int32_t>{640, 641})) << "frame 9 skipped, slot 9 has no sound";
}

TEST_F(GameEffectsTest, AMissingEfSectionMakesEveryKeyDoNothing)
{
    // The id and slot match those of the effect and just the section differs, so a lookup that
    // fell back to another section would show up as a sound or a hit.
    thv::g_attackSounds["sys"]["12"][0] = 1;
    thv::g_attackHits["sys"]["12"][0] = HitRecord(thv::EFFECT_HIT_KEEP, 0);
    thv::CacheEffectEventTables();
    EXPECT_TRUE(thv::GetEffectSoundSection().empty());
    LoadTable({{12, "strike", 5, {ByteColumn("Se", {{0, 0}}), ByteColumn("AddHit", {{0, 0}})}}});
    HitMaker owner;
    Spawn(12, {0, 0, 0}).BindTo(owner);
    Step(2);
    EXPECT_TRUE(g_played.empty());
    EXPECT_TRUE(owner.made.empty());
}

TEST_F(GameEffectsTest, AddHitGoesThroughTheSceneOrTheBoundObject)
{
    thv::g_attackHits["ef"]["12"][0] = HitRecord(0, 5);
    thv::CacheEffectEventTables();
    LoadTable({{12, "strike", 5, {ByteColumn("AddHit", {{1, 0}})}}});
    HitMaker owner;
    CEffectInstance& bound = Spawn(12, {0, 0, 0}, 1.5f);
    bound.BindTo(owner);
    CEffectInstance& sceneHit = Spawn(12, {0, 0, 0});
    sceneHit.BindTo(owner);
    // This effect is bound as well, so the flag takes precedence: its hit goes to the scene and
    // the owner gets none.
    sceneHit.sceneHits = true; // "addEffectTR"
    Spawn(12, {0, 0, 0}); // neither: no hit
    // The key is at frame 1, so it takes two steps to reach it.
    Step(2);
    ASSERT_EQ(owner.made.size(), 1u);
    EXPECT_EQ(owner.made[0]->scale, 1.5f);
    EXPECT_EQ(scene.GetHits().size(), 1u);
}

TEST_F(GameEffectsTest, AttachKinds)
{
    const struct {
        std::uint8_t kind;
        bool follows;
        bool kept;
        bool carrier;
    } cases[] = {{250, true, false, false}, {249, false, true, true}, {248, true, true, false}, {7, false, false, false}};
    // Each round runs one attach kind through a whole life: the hit is made in the first step,
    // checked for its links to the effect, and checked again after the effect has finished.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        thv::g_attackHits["ef"]["12"][0] = HitRecord(c.kind, 5);
        // The hit record has just changed, and without a new cache the round could still use the
        // kind of the round before.
        thv::CacheEffectEventTables();
        LoadTable({{12, "strike", 5, {ByteColumn("AddHit", {{0, 0}})}}});
        HitMaker owner;
        CEffectInstance& e = Spawn(12, {0, 0, 0});
        e.BindTo(owner);
        Step();
        ASSERT_EQ(owner.made.size(), 1u);
        // Refers to an element of owner.made, so no further hit may be added while it is in use.
        const HitRef& hit = owner.made[0];
        EXPECT_EQ(hit->attachNode.get() == e.node.get(), c.follows);
        EXPECT_EQ(e.hit.get() == hit.get(), c.kept);
        EXPECT_EQ(hit->carrier == &e, c.carrier);
        manager.FinishAll();
        EXPECT_EQ(hit->IsFinished(), c.kept) << "finishing the effect ends a kept hit";
        // The carrier is compared as a bare address, so it has to be null once the effect is
        // finished, even for kind 249, which had set it.
        EXPECT_EQ(hit->carrier, nullptr);
        // Drops the last round's effect; e may refer to freed memory from here on.
        held.clear();
    }
}

TEST_F(GameEffectsTest, AKeptHitWithoutEffectNumberEndsItsEffect)
{
    // Both hits are of kind 249 and differ in the effect number, 0 here and 4 below.
    thv::g_attackHits["ef"]["12"][0] = HitRecord(249, 0);
    thv::g_attackHits["ef"]["13"][0] = HitRecord(249, 4);
    thv::CacheEffectEventTables();
    LoadTable({{12, "a", 30, {ByteColumn("AddHit", {{0, 0}})}}, {13, "b", 30, {ByteColumn("AddHit", {{0, 0}})}}});
    HitMaker owner;
    CEffectInstance& a = Spawn(12, {0, 0, 0});
    CEffectInstance& b = Spawn(13, {0, 0, 0});
    a.BindTo(owner);
    b.BindTo(owner);
    Step();
    ASSERT_EQ(owner.made.size(), 2u);
    // The hits are ended by hand. Both effects last 30 frames and have run one, so if one finishes
    // in the next step, the end of its hit is the cause and not its length.
    owner.made[0]->Finish();
    owner.made[1]->Finish();
    Step();
    EXPECT_TRUE(a.IsFinished());
    EXPECT_FALSE(b.IsFinished());
}

TEST_F(GameEffectsTest, TheDelayedTexturesLoadOnceAtTheFirstAttach)
{
    LoadTable({{1, "a", 5, {}}});
    // Reset while the table holds a single definition, so the id 1818 used below lies far outside
    // that count.
    thv::ResetTextureLoadedFlags(true);
    EXPECT_FALSE(thv::IsEffectTextureLoaded(1818));
    LoadTable({{1818, "big id", 5, {StringColumn("TypeInfo", {{0, "msh"}, {1, "fx/quad.msh"}})}}});
    // No update follows, so the texture is marked as loaded by spawning and adding the effect, not
    // by a step.
    Spawn(1818, {0, 0, 0});
    EXPECT_TRUE(thv::IsEffectTextureLoaded(1818)) << "ids beyond the definition count are kept safely";
}

} // namespace
