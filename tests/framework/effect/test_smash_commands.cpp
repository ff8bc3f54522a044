// Smashing: "Smash" breaks a model into polygon pieces between a lock and an unlock element,
// and the "Poly" commands move the pieces' triangles in the locked buffer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <tuple>

#include "framework/effect/effect_elements.h"
#include "framework/effect/smash_commands.h"
#include "framework/scene/maths.h"
#include "tests/framework/effect/effect_table_support.h"
#include "tests/framework/scene/model_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;
using namespace effecttest;
using modeltest::V;

// Each tuple is (frame, piece definition id, count), in the order the tests write their rows. The
// id goes into the int half of the key and the count into the short half, so {5, 40, 0} means: at
// frame 5, detach pieces of definition 40 with count 0, which takes every triangle that is left.
Bytes SmashColumn(const std::vector<std::tuple<std::uint16_t, std::int32_t, std::int16_t>>& keys)
{
    std::vector<std::pair<std::uint16_t, CIntShortKeyValue>> k;
    for (const auto& [frame, id, count] : keys) {
        CIntShortKeyValue v;
        v.i = id;
        v.s = count;
        k.push_back({frame, v});
    }
    return Column<CIntShortKeyTable>("Smash", k);
}

// A box of 8 corners and 12 triangles, two per side.
modeltest::ModelFileSource Box()
{
    modeltest::ModelFileSource s;
    s.name = "box";
    s.materials = {modeltest::Material("wood")};
    std::vector<ModelVertex> corners;
    // The bits of i choose the signs: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary 101)
    // becomes (1, -1, 1). The index list below relies on this numbering.
    for (int i = 0; i < 8; ++i)
        corners.push_back(V(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    s.frames = {corners};
    // Every corner is shared by several triangles, so the 36 indices refer to just 8 vertices.
    // Smashing has to give each triangle three vertices of its own, which is why the tests expect
    // the count to go from 8 to 36.
    s.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    // One material index per triangle; the 12 must stay equal to the number of indices divided by
    // 3.
    s.faceMaterials.assign(12, 0);
    return s;
}

// One triangle, as given.
modeltest::ModelFileSource Triangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    // The corner order given by the caller is kept in the indices, so it decides which way the
    // face normal points. Swapping b and c would turn it round.
    modeltest::ModelFileSource s;
    s.name = "tri";
    s.materials = {modeltest::Material("shard")};
    s.frames = {{V(a.x, a.y, a.z), V(b.x, b.y, b.z), V(c.x, c.y, c.z)}};
    s.indices = {0, 1, 2};
    s.faceMaterials = {0};
    return s;
}

const Bytes kBox = TypeInfo({"msh", "fx/box.msh"});

// A probe for polygon definitions: notes, at each frame it runs, whether the buffer is locked.
class LockProbe : public keyed_command<LockProbe, CKeyByte> {
public:
    // The vector belongs to the fixture and is reached through a pointer, so probes built from the
    // registered one can report to the same list.
    explicit LockProbe(std::vector<bool>* seen_) : seen(seen_) {}
    void Apply(CEffect& e, const CKeyByte&) override
    {
        auto* polygon = dynamic_cast<CEffectPolygon*>(&e);
        // vertexHolder points to the slot that holds the locked vertex pointer, not to the
        // vertices themselves. The buffer counts as locked when both the holder and the slot are
        // non-null. An effect that is not a polygon is noted as false.
        seen->push_back(polygon && polygon->vertexHolder && *polygon->vertexHolder);
    }
    std::vector<bool>* seen;
};

// ModelTest::SetUp has to run before the box file is put in place and the probe is registered.
// Tests load their tables after that, so that columns headed "Probe" and paths to the box can be
// resolved.
class SmashCommandTest : public modeltest::ModelTest, public TableFixture {
protected:
    void SetUp() override
    {
        modeltest::ModelTest::SetUp();
        Put("fx/box.msh", modeltest::Bytes(Box()));
        manager.registry->Register("Probe", EffectCommandRef(new LockProbe(&locked)));
    }

    // The smashed effect's children, split into lock, polygons and unlock.
    struct Children {
        std::vector<CEffect*> all;
        std::vector<CEffectPolygon*> polygons;
    };
    // Takes a snapshot in child order. The pointers are borrowed from the effect, and an update
    // can drop finished pieces, so take a new snapshot after each Step instead of using an old
    // one.
    static Children ChildrenOf(const EffectRef& e)
    {
        Children c;
        for (const auto& child : e->children.GetEntries()) {
            c.all.push_back(child.get());
            if (auto* p = dynamic_cast<CEffectPolygon*>(child.get()))
                c.polygons.push_back(p);
        }
        return c;
    }
    // Returns a reference to the command that belongs to this effect, so its state can be read
    // between steps. Throwing when there is none makes the test fail with a message instead of
    // using a null pointer.
    static CSmashCommand& SmashOf(const EffectRef& e)
    {
        for (CEffectCommand* c : e->commandTable)
            if (auto* s = dynamic_cast<CSmashCommand*>(c))
                return *s;
        throw std::runtime_error("no Smash");
    }

    // One entry for each run of a Probe command, so its size also tells how many pieces ran their
    // keyed frame.
    std::vector<bool> locked;
};

TEST_F(SmashCommandTest, CountZeroDetachesEveryTriangleAtOnce)
{
    ASSERT_TRUE(Load({{1, "crate", 30, {kBox, SmashColumn({{5, 40, 0}, {9, 40, 0}})}},
                      {40, "piece", 20, {ByteColumn("PolyMove", {{0, 1}})}}}));
    EffectRef e = Spawn(1);
    // Five steps run frames 0 to 4, so the key at frame 5 has not fired yet; the next single step
    // runs it. The 14 children are the 12 triangles plus the lock and unlock elements.
    Step(5);
    EXPECT_EQ(e->children.GetCount(), 0u);
    Step();
    Children c = ChildrenOf(e);
    ASSERT_EQ(c.polygons.size(), 12u);
    EXPECT_EQ(c.all.size(), 14u);
    for (CEffectPolygon* p : c.polygons)
        EXPECT_EQ(p->id, 40u);
    EXPECT_EQ(e->model->mesh->GetVertexCount(), 36) << "three vertices of its own per triangle";
    // Runs frames 6 to 10 and so passes the second key at frame 9. All triangles are already
    // detached, and that key must not add pieces or fail.
    Step(5);
    EXPECT_EQ(ChildrenOf(e).polygons.size(), 12u) << "nothing left to detach at frame 9";
    EXPECT_FALSE(e->IsPoolable());
}

// The smashed mesh has more vertices than the sheet's saved copy: the flip stays inside the copy.
TEST_F(SmashCommandTest, AFlipBookAfterASmashFlipsOnlyTheVerticesItSaved)
{
    const Bytes sheet = TypeInfo({"msh_ani", "fx/box.msh", "4", "4", "0"});
    ASSERT_TRUE(Load({{1, "crate", 30, {sheet, SmashColumn({{2, 40, 0}}), ShortColumn("UVAnimation", {{0, 1}})}},
                      {40, "piece", 20, {ByteColumn("PolyMove", {{0, 1}})}}}));
    EffectRef e = Spawn(1);
    // Frames 0 to 2 run, so the smash at frame 2 has just replaced the 8 shared vertices with 36.
    // The flip-book saved its texture coordinates for 8. From vertex 8 on there is no saved value,
    // and the later flips must leave u and v alone.
    Step(3);
    ASSERT_EQ(e->model->mesh->GetVertexCount(), 36);
    auto* v = reinterpret_cast<ModelVertex*>(e->model->mesh->GetVertices(0));
    std::vector<std::pair<float, float>> before;
    for (int i = 8; i < 36; ++i)
        before.push_back({v[i].u, v[i].v});
    Step(3);
    // The pointer is fetched again after the steps instead of trusting the one taken before them.
    v = reinterpret_cast<ModelVertex*>(e->model->mesh->GetVertices(0));
    for (int i = 8; i < 36; ++i) {
        EXPECT_EQ(v[i].u, before[i - 8].first) << i;
        EXPECT_EQ(v[i].v, before[i - 8].second) << i;
    }
}

TEST_F(SmashCommandTest, CountsSpreadTheBurstOverFramesInIndexOrderBetweenTheBrackets)
{
    ASSERT_TRUE(Load({{1, "crate", 30, {kBox, SmashColumn({{0, 40, 5}, {1, 40, 5}, {2, 40, 5}})}},
                      {40, "piece", 20, {ByteColumn("Probe", {{0, 1}})}}}));
    EffectRef e = Spawn(1);
    // Three keys of 5 ask for 15 triangles, but the box has 12: the totals are 5, 10 and then 12,
    // the last key taking the 2 that remain.
    const std::size_t expected[] = {5, 10, 12};
    for (std::size_t k = 0; k < 3; ++k) {
        Step();
        EXPECT_EQ(ChildrenOf(e).polygons.size(), expected[k]) << "frame " << k;
    }
    const Children c = ChildrenOf(e);
    ASSERT_EQ(c.all.size(), 14u);
    // Pieces detached at frames 1 and 2 must go in before the unlock element, not after it.
    // Children run in list order, so a piece behind the unlock would write to a buffer that is no
    // longer locked.
    EXPECT_NE(dynamic_cast<CEffectVertexLock*>(c.all.front()), nullptr);
    EXPECT_NE(dynamic_cast<CEffectVertexUnlock*>(c.all.back()), nullptr);
    for (std::size_t k = 0; k < c.polygons.size(); ++k) {
        // The lock sits at index 0, which shifts piece k to index k + 1. Piece k owns vertices 3k
        // to 3k + 2; piece 4, for example, has 12, 13 and 14.
        EXPECT_EQ(c.all[k + 1], c.polygons[k]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.polygons[k]->vertexIndices[std::size_t(i)], 3 * k + std::size_t(i)) << k;
    }
    // Every piece ran its first frame inside the lock, and each frame ended unlocked.
    EXPECT_EQ(locked, std::vector<bool>(12, true));
    CSmashCommand& smash = SmashOf(e);
    EXPECT_EQ(smash.lockedVertices, nullptr);
    EXPECT_EQ(smash.detached, 12);
    EXPECT_EQ(e->model->vertexAccess, 1) << "released";
    // The box's corners lie about 1.73 from its centre, and pieces may travel far beyond that. The
    // smash therefore swaps the bounding sphere for one of radius 100000 around the origin.
    EXPECT_EQ(e->model->sphereCentre, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(e->model->sphereRadius, 100000.0f);
    for (CEffectPolygon* p : c.polygons) {
        EXPECT_EQ(p->GetTriangleCount(), 1);
        EXPECT_FALSE(p->IsPoolable());
        EXPECT_FALSE(p->node);
    }
    // The definition's model stays whole.
    EXPECT_EQ(manager.FindDefinition(1).model.mesh->GetVertexCount(), 8);
}

TEST_F(SmashCommandTest, PieceDefinitionsOfOneAndNoFrames)
{
    // Definition 41 lasts one frame and 42 lasts none. The first runs its frame 0 commands and
    // finishes in that same update, yet stays in the child list until the next one. The second is
    // finished from the start and its Probe does not run, so the list of notes stays at one entry.
    ASSERT_TRUE(Load({{1, "crate", 30, {kBox, SmashColumn({{0, 41, 1}, {1, 42, 1}})}},
                      {41, "flash", 1, {ByteColumn("Probe", {{0, 1}})}},
                      {42, "nothing", 0, {ByteColumn("Probe", {{0, 1}})}}}));
    EffectRef e = Spawn(1);
    Step();
    Children c = ChildrenOf(e);
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_TRUE(c.polygons[0]->IsFinished()) << "ran frame 0 and finished in the same update";
    EXPECT_EQ(locked.size(), 1u);
    Step();
    c = ChildrenOf(e);
    ASSERT_EQ(c.polygons.size(), 1u) << "the finished one was dropped";
    EXPECT_EQ(c.polygons[0]->id, 42u);
    EXPECT_TRUE(c.polygons[0]->IsFinished());
    EXPECT_EQ(locked.size(), 1u) << "no commands with frame count 0";
}

TEST_F(SmashCommandTest, APolygonStartsWithItsFaceNormal)
{
    // With a = (0,0,0), b = (0,0,1) and c = (1,0,0), the cross product (b - a) x (c - a) is
    // (0,1,0). The piece definition has no columns, so both the axis and the velocity must come
    // from the detaching itself.
    Put("fx/tri.msh", modeltest::Bytes(Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0})));
    ASSERT_TRUE(Load({{1, "shard", 10, {TypeInfo({"msh", "fx/tri.msh"}), SmashColumn({{0, 40, 0}})}},
                      {40, "piece", 5, {}}}));
    EffectRef e = Spawn(1);
    Step();
    const Children c = ChildrenOf(e);
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_EQ(c.polygons[0]->axis, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(c.polygons[0]->velocity, D3DXVECTOR3(0, 1, 0));
}

TEST_F(SmashCommandTest, PolyPoseTurnsAboutTheSlightlyShortCentre)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kPolygonCentreWeight), 0x3EAAAA9Fu);
    Put("fx/tri.msh", modeltest::Bytes(Triangle({0, 0, 0}, {3, 0, 0}, {0, 3, 0})));
    // The axis and the angle are set in the columns before PolyPose, so that the pose of frame 0
    // already uses them.
    ASSERT_TRUE(Load({{1, "shard", 10, {TypeInfo({"msh", "fx/tri.msh"}), SmashColumn({{0, 40, 0}})}},
                      {40, "piece", 5,
                       {Vec3Row("SetAxis", {{0, {0, 0, 1}}}), FloatColumn("SetAngle", {{0, 180.0f}}),
                        ByteColumn("PolyPose", {{0, 1}})}}}));
    EffectRef e = Spawn(1);
    Step();
    const auto* v = reinterpret_cast<const ModelVertex*>(e->model->mesh->GetVertices(0));
    // Half a turn about the centre c maps p to 2c - p.
    const float c = 3.0f * 0.333333f;
    EXPECT_FLOAT_EQ(c, 0.999999f);
    // Here 2c is 1.999998, so the corner (3, 0, 0) lands at (-1.000002, 1.999998, 0).
    const D3DXVECTOR3 want[3] = {{2 * c, 2 * c, 0}, {2 * c - 3, 2 * c, 0}, {2 * c, 2 * c - 3, 0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(v[k].x, want[k].x, 2e-6f) << k;
        EXPECT_NEAR(v[k].y, want[k].y, 2e-6f) << k;
        EXPECT_NEAR(v[k].z, 0.0f, 2e-6f) << k;
    }
    // The tolerance of 2e-6 above is about as large as the difference between the two possible
    // centres. This strict comparison tells them apart: turning about (1, 1, 0) would give exactly
    // 2.
    EXPECT_LT(v[0].x, 2.0f) << "about (0.999999, 0.999999, 0), not (1, 1, 0)";
}

TEST_F(SmashCommandTest, PolyMoveActsOnlyAtFramesKeyedOne)
{
    Put("fx/tri.msh", modeltest::Bytes(Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0})));
    ASSERT_TRUE(Load({{1, "shard", 10, {TypeInfo({"msh", "fx/tri.msh"}), SmashColumn({{0, 40, 0}})}},
                      {40, "piece", 5, {ByteColumn("PolyMove", {{0, 1}, {1, 2}, {2, 1}})}}}));
    EffectRef e = Spawn(1);
    // Reads the y of the second vertex from the mesh at each call, so no vertex pointer is kept
    // across a step. No command changes the velocity, so each move adds the same (0, 1, 0).
    const auto Y = [&] { return reinterpret_cast<const ModelVertex*>(e->model->mesh->GetVertices(0))[1].y; };
    Step();
    EXPECT_EQ(Y(), 1.0f) << "moved by the face normal (0, 1, 0)";
    Step();
    EXPECT_EQ(Y(), 1.0f) << "a key of value 2 does nothing";
    Step();
    EXPECT_EQ(Y(), 2.0f);
}

TEST_F(SmashCommandTest, PolyAddVelocityTakesTheWorldVectorIntoTheModelSpace)
{
    Put("fx/tri.msh", modeltest::Bytes(Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0})));
    ASSERT_TRUE(Load({{1, "shard", 10, {TypeInfo({"msh", "fx/tri.msh"}), SmashColumn({{0, 40, 0}})}},
                      {40, "piece", 5, {Vec3Row("PolyAddVelocity", {{0, {0, -1, 0}}})}}}));
    // Half a turn about z makes the world vector (0, -1, 0) point along +y in the model's space.
    // Added to the starting velocity (0, 1, 0), that gives 2; without the conversion the sum would
    // be 0.
    D3DXMATRIX upsideDown;
    MatrixRotationZ(&upsideDown, 3.14159265f);
    EffectRef e = Spawn(1, 1.0f, &upsideDown);
    Step();
    const Children c = ChildrenOf(e);
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_NEAR(c.polygons[0]->velocity.y, 2.0f, 1e-5f) << "normal (0, 1, 0) plus +1 along the model's y";
    EXPECT_NEAR(c.polygons[0]->velocity.x, 0.0f, 1e-5f);
}

TEST_F(SmashCommandTest, WithoutModelOrMesh)
{
    // A damaged file leaves a model without mesh behind.
    std::vector<BYTE> damaged = modeltest::Bytes(Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    // Cutting the file to 24 bytes lets the load produce a model object whose mesh is empty. That
    // is a different case from "null", where the effect has no model at all.
    damaged.resize(24);
    Put("fx/empty.msh", damaged);
    ASSERT_TRUE(Load({{1, "ghost", 10, {TypeInfo({"null"}), SmashColumn({{0, 40, 0}})}},
                      {2, "hollow", 10, {TypeInfo({"msh", "fx/empty.msh"}), SmashColumn({{0, 40, 0}})}},
                      {40, "piece", 5, {ByteColumn("Probe", {{0, 1}})}}}));
    EffectRef ghost = Spawn(1);
    EffectRef hollow = Spawn(2);
    ASSERT_EQ(ghost->model, nullptr);
    Step(2);
    EXPECT_EQ(ghost->children.GetCount(), 0u) << "no model: Smash ignored";
    EXPECT_FALSE(SmashOf(ghost).started);

    ASSERT_NE(hollow->model, nullptr);
    EXPECT_TRUE(hollow->model->mesh.empty());
    const Children c = ChildrenOf(hollow);
    // Without a model the smash does not even start. With a model but no mesh it starts, makes
    // both brackets and widens the sphere, and there are simply no triangles to detach.
    EXPECT_EQ(c.all.size(), 2u) << "lock and unlock, no polygons";
    EXPECT_TRUE(c.polygons.empty());
    EXPECT_TRUE(SmashOf(hollow).started);
    EXPECT_EQ(SmashOf(hollow).lockedVertices, nullptr);
    EXPECT_EQ(hollow->model->sphereRadius, 100000.0f);
    EXPECT_FALSE(hollow->IsPoolable());
}

TEST_F(SmashCommandTest, UnknownPieceDefinitionsAndNodeCommandsLeaveTheBufferUnlocked)
{
    // Id 77 is not loaded, so the keys at frames 0 and 1 detach nothing and must leave the count
    // at 0. The key at frame 2 then still finds all triangles. The pieces have no node, so Move,
    // SetVelocityL, exParticle and AddChild have to be skipped without stopping the row.
    ASSERT_TRUE(Load({{1, "crate", 30, {kBox, SmashColumn({{0, 77, 4}, {1, 77, 4}, {2, 40, 4}})}},
                      {40, "piece", 20,
                       {ByteColumn("Move", {}), Vec3Row("SetVelocityL", {{0, {1, 0, 0}}}), ByteColumn("exParticle", {}),
                        IdsColumn("AddChild", {{0, {40}}}), ByteColumn("PolyMove", {{0, 1}}),
                        ByteColumn("Probe", {{0, 1}})}}}));
    EffectRef e = Spawn(1);
    EXPECT_NO_THROW(Step(2));
    EXPECT_EQ(ChildrenOf(e).polygons.size(), 0u) << "no pieces for an id that is not loaded";
    EXPECT_EQ(SmashOf(e).lockedVertices, nullptr);
    EXPECT_EQ(e->model->vertexAccess, 1);
    EXPECT_EQ(SmashOf(e).detached, 0);
    EXPECT_NO_THROW(Step(2));
    const Children c = ChildrenOf(e);
    ASSERT_EQ(c.polygons.size(), 4u);
    EXPECT_EQ(locked, std::vector<bool>(4, true)) << "the commands after the node commands still ran";
    for (CEffectPolygon* p : c.polygons) {
        EXPECT_EQ(p->children.GetCount(), 0u) << "AddChild skipped";
        // The pieces appeared at frame 2 and ran in that update and the next, while the parent has
        // run frames 0 to 3.
        EXPECT_EQ(p->frame, 2);
    }
    EXPECT_EQ(SmashOf(e).lockedVertices, nullptr);
    EXPECT_FALSE(e->IsFinished());
    EXPECT_EQ(e->frame, 4);
}

TEST_F(SmashCommandTest, AThrowingPieceReleasesTheLockOnItsWayOut)
{
    Put("fx/tri.msh", modeltest::Bytes(Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0})));
    manager.registry->Register("Boom", EffectCommandRef(new LogCommand(&log, true)));
    ASSERT_TRUE(Load({{1, "shard", 10, {TypeInfo({"msh", "fx/tri.msh"}), SmashColumn({{0, 40, 0}})}},
                      {40, "piece", 5, {ByteColumn("Boom", {{1, 1}})}}}));
    EffectRef e = Spawn(1);
    Step();
    CEffectPolygon* p = ChildrenOf(e).polygons.at(0);
    // A command that throws inside the lock.
    struct Thrower : CEffectCommand {
        EffectCommandRef Create(const CMtaRow&, CStream&) const override { return {}; }
        void Execute(CEffect&) override { throw Common::CException("boom"); }
        bool HasKeyAt(std::uint16_t) const override { return true; }
    } thrower;
    p->commandTable.at(0) = &thrower;
    // The exception leaves the update before the unlock element has its turn. The release checked
    // below therefore cannot depend on that element running.
    EXPECT_THROW(Step(), Common::CException);
    EXPECT_EQ(SmashOf(e).lockedVertices, nullptr);
    EXPECT_EQ(e->model->vertexAccess, 1);
}

TEST_F(SmashCommandTest, ResetAndCopiesStartAfresh)
{
    ASSERT_TRUE(Load({{1, "crate", 30, {kBox, SmashColumn({{0, 40, 3}})}}, {40, "piece", 20, {}}}));
    EffectRef e = Spawn(1);
    Step();
    CSmashCommand& smash = SmashOf(e);
    EXPECT_TRUE(smash.started);
    ASSERT_TRUE(smash.separatedModel);
    // A clone shares the key table, which is the same object for both, but none of the progress:
    // it has not started, has detached nothing and holds no model copy.
    EffectCommandRef copy = smash.Clone();
    auto& fresh = dynamic_cast<CSmashCommand&>(*copy);
    EXPECT_FALSE(fresh.started);
    EXPECT_EQ(fresh.detached, 0);
    EXPECT_FALSE(fresh.separatedModel);
    EXPECT_EQ(&fresh.GetKeyTable(), &smash.GetKeyTable());
    // Reset sets the count of detached triangles back to 0, so a new run begins at the first
    // triangle. The separated model survives, unlike in a clone.
    smash.Reset();
    EXPECT_FALSE(smash.started);
    EXPECT_EQ(smash.detached, 0);
    EXPECT_TRUE(smash.separatedModel) << "the copy made stays";
}

} // namespace
