/*
 * Tests the life of an effect: created from an id, attached through a manager, stepped frame by
 * frame, finished, and sometimes pooled and reused. Definitions are built by hand and filled with
 * probe commands that write their name and frame to a log, so a test reads from the log what ran
 * and in which order. A definition with commands needs BuildFrameLists after its last command and
 * before an effect is spawned from it. The manager's Update drives everything; an effect that
 * finishes stays listed until the following Update removes it.
 */
#include "framework/effect/effect.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "framework/effect/effect_manager.h"
#include "framework/effect/effect_random.h"
#include "framework/scene/maths.h"
#include "tests/framework/effect/effect_test_support.h"

namespace {

using namespace bren;

using Log = std::vector<std::string>;

// Logs "<name>@<frame>" when it runs; acts at the given frames.
class Probe : public CEffectCommand {
public:
    // A shared probe is used by all effects of its definition; with shared_ false each effect gets
    // a clone. The optional act runs after the log entry.
    Probe(Log* log_, std::string name_, std::set<std::uint16_t> frames_, bool shared_ = true,
          std::function<void(CEffect&)> act_ = {})
        : log(log_), name(std::move(name_)), frames(std::move(frames_)), shared(shared_), act(std::move(act_))
    {
    }
    // Probes are added to definitions directly and not read from a table row, so there is nothing
    // to create here.
    EffectCommandRef Create(const CMtaRow&, CStream&) const override { return EffectCommandRef(); }
    // The copy keeps the same log pointer, so clones and their original write to one log and their
    // order can be compared.
    EffectCommandRef Clone() const override { return EffectCommandRef(new Probe(*this)); }
    void Execute(CEffect& e) override
    {
        // The frame is logged before act runs. A probe that moves the frame is thus logged at the
        // old frame, and the probes after it at the new one.
        log->push_back(name + "@" + std::to_string(e.frame));
        if (act)
            act(e);
    }
    bool HasKeyAt(std::uint16_t f) const override { return frames.count(f) != 0; }
    bool IsShared() const override { return shared; }
    // Logged so that a test can see when a reused effect resets its own commands.
    void Reset() override { log->push_back(name + " reset"); }

    // Not owned: the log must outlive the probe and its clones, including clones held by pooled
    // effects.
    Log* log;
    std::string name;
    std::set<std::uint16_t> frames;
    bool shared;
    std::function<void(CEffect&)> act;
};

// The row length scales the three axes but not the translation, which lets a test hand in a
// placement that is not normalised.
D3DXMATRIX Placement(float x, float y, float z, float rowLength = 1.0f)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = m._22 = m._33 = rowLength;
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

float RowLength(const D3DXMATRIX& m, int r)
{
    D3DXVECTOR3 v(m.m[r][0], m.m[r][1], m.m[r][2]);
    return Vec3Length(&v);
}

class EffectTest : public ::testing::Test {
protected:
    // The random generator and the effect pool outlive a single test. Reseeding makes random
    // choices repeatable, and clearing the pool keeps an effect of an earlier test from being
    // handed out. The manager gets a plain pointer to the root, which the fixture keeps alive.
    void SetUp() override
    {
        ReseedEffectRandom();
        GetEffectPool().Clear();
        manager.rootNode = root.get();
    }
    // Pooled effects may hold probes that point to this fixture's log, so they must go before the
    // log does.
    void TearDown() override { GetEffectPool().Clear(); }

    // The manager's map owns the definition, and the returned reference is for filling it in.
    // Defining an id again replaces the entry, as the sheet test does in its loop.
    CEffectDefinition& Define(std::uint32_t id, std::uint16_t frames, float scale = 1.0f)
    {
        auto* d = new CEffectDefinition();
        d->id = id;
        d->frameCount = frames;
        d->scale = scale;
        manager.definitions[id] = ref_object<CEffectDefinition>(d);
        return *d;
    }
    // The definition owns the probe. The plain pointer is returned for identity checks and stays
    // valid as long as the definition holds the command.
    Probe* AddProbe(CEffectDefinition& d, const std::string& name, std::set<std::uint16_t> frames, bool shared = true,
                    std::function<void(CEffect&)> act = {})
    {
        auto* p = new Probe(&log, name, std::move(frames), shared, std::move(act));
        d.AddCommand(EffectCommandRef(p));
        return p;
    }
    // Two materials let a test tell a change of all materials from a change of the first one.
    static void GiveModel(CEffectDefinition& d, std::uint32_t kind, WORD vertices)
    {
        d.modelKind = kind;
        d.model.mesh = MeshRef(new CMshMesh(0, kModelFvf, vertices));
        d.model.materials.resize(2);
    }
    // Adding to the manager is what looks up the definition and attaches the effect; creating it
    // does neither. Without a node to follow, the effect hangs under the manager's root.
    EffectRef Spawn(std::uint32_t id, const D3DXMATRIX& placement = Placement(0, 0, 0), float scale = 1.0f,
                    const TransformNodeRef& follow = {})
    {
        EffectRef e = CreateEffect(id, follow, nullptr, placement, scale);
        manager.Add(e);
        return e;
    }

    // Members are destroyed in reverse order, so the manager with its effects and definitions goes
    // before the root node they hang on and the log they write to.
    Log log;
    TransformNodeRef root = CreateTransformNode("root", Placement(0, 0, 0));
    CEffectManager manager;
    CNullEffectView view;
};

TEST_F(EffectTest, OneFrameRunsFrameZeroAndFinishesInTheSameUpdate)
{
    CEffectDefinition& d = Define(1, 1);
    AddProbe(d, "a", {0});
    d.BuildFrameLists();
    CEffectDefinition& c = Define(2, 5);
    AddProbe(c, "child", {0, 1, 2});
    c.BuildFrameLists();

    EffectRef e = Spawn(1);
    // A child is not listed in the manager, so it has to be attached by hand before the parent
    // takes it in.
    EffectRef child = CreateEffect(2, {}, e.get(), Placement(0, 0, 0), 1.0f);
    child->Attach(&manager);
    e->AddChild(child);
    EXPECT_EQ(child->node->GetParent(), e->node.get());

    // The single update runs frame 0, reaches the frame count of 1 and finishes the effect. The
    // child finishes with it before its own first frame, so its probe is missing from the log. The
    // effect is still counted until the second update drops it.
    manager.Update(view);
    EXPECT_EQ(log, (Log{"a@0"}));
    EXPECT_TRUE(e->IsFinished());
    EXPECT_TRUE(child->IsFinished());
    EXPECT_EQ(manager.effects.GetCount(), 1u);
    manager.Update(view);
    EXPECT_EQ(manager.effects.GetCount(), 0u);
    EXPECT_EQ(log, (Log{"a@0"}));
}

TEST_F(EffectTest, NoFramesNoCommands)
{
    // With a frame count of 0 the key at frame 0 has no list to go into. The update still advances
    // the frame to 1 and finishes the effect.
    CEffectDefinition& d = Define(1, 0);
    AddProbe(d, "a", {0});
    d.BuildFrameLists();
    EXPECT_TRUE(d.frameLists.empty());
    EffectRef e = Spawn(1);
    manager.Update(view);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(e->IsFinished());
    EXPECT_EQ(e->frame, 1);
}

TEST_F(EffectTest, AttachNormalisesThePlacementAndAppliesTheFinalScale)
{
    Define(1, 10, 1.5f);
    // The final scale is the definition's 1.5 times the given 2, so 3. The scale vector also takes
    // in the placement's row length: 2 * 3 = 6. The node's rows are first brought to length 1 and
    // then scaled, which gives 3 and not 6.
    EffectRef e = Spawn(1, Placement(1, 2, 3, 2.0f), 2.0f);
    EXPECT_EQ(e->scale, 3.0f);
    EXPECT_EQ(e->scaleVector, D3DXVECTOR3(6, 6, 6));
    const D3DXMATRIX& m = e->node->GetLocalMatrix();
    for (int r = 0; r < 3; ++r)
        EXPECT_FLOAT_EQ(RowLength(m, r), 3.0f) << r;
    EXPECT_EQ(D3DXVECTOR3(m._41, m._42, m._43), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(m._44, 1.0f);
    EXPECT_EQ(e->node->GetParent(), root.get());
    EXPECT_EQ(e->manager, &manager);
    EXPECT_EQ(e->frameCount, 10);
}

TEST_F(EffectTest, AFollowingEffectKeepsItsOffset)
{
    Define(1, 10);
    TransformNodeRef hand = CreateTransformNode("hand", Placement(10, 0, 0));
    root->AddChild(hand);
    // The placement is relative to the followed node: the offset (0, 1, 0) is kept, and the origin
    // is the hand's (10, 0, 0) plus that offset.
    EffectRef e = Spawn(1, Placement(0, 1, 0), 1.0f, hand);
    EXPECT_EQ(e->offset, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(e->origin, D3DXVECTOR3(10, 1, 0));

    // The origin is worked out again on update, so the hand at (20, 0, 5) puts the effect at (20,
    // 1, 5).
    hand->SetPosition(20, 0, 5);
    manager.Update(view);
    EXPECT_EQ(e->origin, D3DXVECTOR3(20, 1, 5));
    D3DXVECTOR3 at;
    e->node->GetWorldPosition(&at);
    EXPECT_EQ(at, D3DXVECTOR3(20, 1, 5));
}

TEST_F(EffectTest, ACommandMovingTheFrameLetsItsListFinish)
{
    CEffectDefinition& d = Define(1, 30);
    AddProbe(d, "SetTime", {20}, true, [](CEffect& e) { e.frame = 5; });
    AddProbe(d, "b", {6, 20});
    d.BuildFrameLists();
    EffectRef e = Spawn(1);
    // Jumps straight to the frame under test. Its list holds both probes, and the first sets the
    // frame to 5.
    e->frame = 20;
    manager.Update(view);
    // The list of frame 20 is finished although the frame has moved, so b still runs and logs the
    // new frame 5. The step then adds one, and the next update runs frame 6.
    EXPECT_EQ(log, (Log{"SetTime@20", "b@5"}));
    EXPECT_EQ(e->frame, 6);
    manager.Update(view);
    EXPECT_EQ(log.back(), "b@6");
}

// The node an effect follows may belong to something that goes before the effect's next update
// (a visual replaced under it): the effect holds it until it finishes.
TEST_F(EffectTest, AnEffectHoldsTheNodeItFollowsUntilItFinishes)
{
    Define(1, 30);
    // The node owns its hook, so the hook's destructor tells when the node itself has gone.
    struct GoneHook : CTransformHook {
        explicit GoneHook(bool* gone) : gone(gone) {}
        ~GoneHook() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    TransformNodeRef body = CreateTransformNode("body", Placement(5, 0, 0));
    TransformNodeRef hand = CreateTransformNode("hand", Placement(2, 0, 0));
    hand->SetHook(ref_object<CTransformHook>(new GoneHook(&gone)));
    body->AddChild(hand);
    EffectRef e = Spawn(1, Placement(0, 1, 0), 1.0f, hand);
    manager.Update(view);
    D3DXVECTOR3 at;
    e->node->GetWorldPosition(&at);
    // The body's 5 and the hand's 2 add up to x = 7, and the effect's own offset gives y = 1.
    EXPECT_EQ(at, D3DXVECTOR3(7, 1, 0));
    // The owner lets both go: the hand stays, off the body, while the effect follows it.
    body.release();
    hand.release();
    EXPECT_FALSE(gone);
    // With the body gone the hand has no parent, so its local x of 2 is now its world position and
    // the effect follows it there.
    manager.Update(view);
    e->node->GetWorldPosition(&at);
    EXPECT_EQ(at, D3DXVECTOR3(2, 1, 0));
    e->Finish();
    EXPECT_TRUE(gone) << "the finished effect lets it go";
}

TEST_F(EffectTest, FinishTakesTheChildrenAlongAndCountsOnce)
{
    Define(1, 30);
    CEffectDefinition& c = Define(2, 30);
    AddProbe(c, "child", {0, 1, 2, 3});
    c.BuildFrameLists();
    TransformNodeRef hand = CreateTransformNode("hand", Placement(0, 0, 0));
    EffectRef e = Spawn(1, Placement(0, 0, 0), 1.0f, hand);
    EffectRef child = CreateEffect(2, {}, e.get(), Placement(0, 0, 0), 1.0f);
    child->Attach(&manager);
    e->AddChild(child);
    // One update runs the child's frame 0 through its parent, so the log has an entry to compare
    // with after Finish.
    manager.Update(view);
    EXPECT_EQ(log, (Log{"child@0"}));

    e->Finish();
    EXPECT_TRUE(e->IsFinished());
    EXPECT_TRUE(child->IsFinished());
    EXPECT_EQ(e->followNode, nullptr);
    // Finishing releases the followed node and takes the effect's node out of the tree, so nothing
    // remains under the root.
    EXPECT_EQ(e->node->GetParent(), nullptr);
    EXPECT_TRUE(root->GetChildren().empty());

    // A second call does nothing: the node put back stays where it is.
    root->AddChild(e->node);
    e->Finish();
    EXPECT_EQ(e->node->GetParent(), root.get());

    // Neither update may add to the log: the child finished along with its parent, although it had
    // keys left at frames 1 to 3.
    manager.Update(view);
    manager.Update(view);
    EXPECT_EQ(log, (Log{"child@0"}));
}

TEST_F(EffectTest, SmallModelsAreNeverPoolable)
{
    // The limit is 50 vertices: 49 is refused and 50 accepted. The vertex count doubles as the id
    // to keep the two definitions apart.
    for (WORD vertices : {49, 50}) {
        CEffectDefinition& d = Define(vertices, 5);
        GiveModel(d, EFFECT_MODEL_MSH, vertices);
        EffectRef e = CreateEffect(vertices, {}, nullptr, Placement(0, 0, 0), 1.0f);
        // Asked for before the model is known. Adding the effect attaches it, and a mesh below the
        // limit then cancels the request.
        e->SetPoolable(true);
        manager.Add(e);
        EXPECT_EQ(e->IsPoolable(), vertices >= 50) << vertices;
        ASSERT_NE(e->model, nullptr);
        // The effect draws a model of its own, held by its node, so changing it leaves the
        // definition's model alone.
        EXPECT_NE(e->model, &d.model);
        EXPECT_EQ(e->node->GetModels().size(), 1u);
        for (const CModelMaterial& m : e->model->materials)
            EXPECT_EQ(m.code, 2100);
    }
}

TEST_F(EffectTest, EffectsShareTheirRecordsMaterialsUntilACommandChangesThem)
{
    CEffectDefinition& d = Define(4, 5);
    GiveModel(d, EFFECT_MODEL_MSH, 10);
    CEffect* recoloured = nullptr;
    // Both effects share this probe, so it has to check which one it is running for. The pointer
    // is captured by reference because the effects are spawned later.
    AddProbe(d, "colour", {1}, true, [&recoloured](CEffect& e) {
        if (&e == recoloured)
            e.model->SetMaterialColor(1.0f, 0.0f, 0.0f, 1.0f, -1);
    });
    d.BuildFrameLists();
    EffectRef a = Spawn(4);
    EffectRef b = Spawn(4);
    recoloured = a.get();
    ASSERT_TRUE(a->model && b->model);
    EXPECT_TRUE(a->model->materials.SharesWith(d.model.materials));
    EXPECT_TRUE(b->model->materials.SharesWith(d.model.materials));
    // Two updates are needed, as the colour key is at frame 1.
    manager.Update(view);
    manager.Update(view);
    // The first change gave one effect its own copy of the materials. The other still shares the
    // definition's, so its colour must match them.
    EXPECT_FALSE(a->model->materials.SharesWith(d.model.materials));
    EXPECT_TRUE(b->model->materials.SharesWith(d.model.materials));
    for (const CModelMaterial& m : a->model->materials.Get()) {
        EXPECT_EQ(m.code, 2100);
        EXPECT_EQ(m.material.Emissive.r, 1.0f);
        EXPECT_EQ(m.material.Emissive.g, 0.0f);
    }
    for (const CModelMaterial& m : b->model->materials.Get()) {
        EXPECT_EQ(m.code, 2100);
        EXPECT_EQ(m.material.Emissive.g, d.model.materials.Get().front().material.Emissive.g);
        EXPECT_NE(m.material.Emissive.r, 1.0f);
    }
}

TEST_F(EffectTest, SheetEffectsStartAtTheirCellOrARandomOne)
{
    struct Case {
        std::uint16_t startCell;
        std::uint16_t cellCount;
        // The random case is predicted by a new generator with the same seed: the effect must use
        // the first draw, modulo the cell count. This holds because the seed is set again before
        // each spawn.
        std::uint16_t expected;
    } cases[] = {
        {3, 8, 3},
        {kRandomStartCell, 8, std::uint16_t(CMersenneTwister(kEffectRandomSeed).Next() % 8u)},
        {kRandomStartCell, 0, 0}, // no cells: no division by zero
    };
    for (const Case& c : cases) {
        ReseedEffectRandom();
        CEffectDefinition& d = Define(7, 5);
        GiveModel(d, EFFECT_MODEL_MSH_ANI, 4);
        d.sheetLayout = 0x0404;
        d.cellCount = c.cellCount;
        d.startCell = c.startCell;
        d.vertexCopy.resize(4);
        EffectRef e = Spawn(7);
        EXPECT_EQ(e->cell, c.expected) << c.startCell << " of " << c.cellCount;
        EXPECT_EQ(e->sheetLayout, 0x0404);
        EXPECT_EQ(e->cellCount, c.cellCount);
        // The effect points into the definition's vertices and does not copy them, so that vector
        // must not be resized while the effect is in use.
        EXPECT_EQ(e->baseVertices, d.vertexCopy.data());
    }
    // The last case left the definition with a random start and no cells. With eight cells, 64
    // spawns have to reach all of them and no number outside 0 to 7.
    manager.definitions[7]->cellCount = 8;
    std::set<std::uint16_t> seen;
    for (int i = 0; i < 64; ++i)
        seen.insert(Spawn(7)->cell);
    EXPECT_EQ(seen, (std::set<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(EffectTest, AnUnknownIdLeavesNothingBehind)
{
    // Creating with an unknown id succeeds; the lookup that fails is in Add. The failure must
    // leave the effect without a parent or manager and the list empty, so that no half-attached
    // effect is stepped later.
    EffectRef e = CreateEffect(99, {}, nullptr, Placement(0, 0, 0), 1.0f);
    EXPECT_THROW(manager.Add(e), Common::CNullPointerException);
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_EQ(e->node->GetParent(), nullptr);
    EXPECT_EQ(e->manager, nullptr);
    EXPECT_EQ(manager.effects.GetCount(), 0u);
}

TEST_F(EffectTest, EachEffectGetsItsOwnCopiesOfStatefulCommands)
{
    CEffectDefinition& d = Define(1, 5);
    Probe* shared = AddProbe(d, "shared", {0});
    Probe* own = AddProbe(d, "own", {0}, false);
    d.SetViewRadius(4.0f);
    d.BuildFrameLists();
    // Index 1 is the column of the probe that is not shared; this list tells an effect which
    // commands to clone.
    EXPECT_EQ(d.perEffectIndices, (std::vector<std::uint16_t>{1}));

    EffectRef a = Spawn(1);
    EffectRef b = Spawn(1);
    for (const EffectRef& e : {a, b}) {
        ASSERT_EQ(e->commandTable.size(), 2u);
        // The shared command is the definition's own object, while the other slot holds a clone
        // that the effect keeps in its clones. The frame lists are also the definition's, used
        // through a pointer.
        EXPECT_EQ(e->commandTable[0], shared);
        EXPECT_NE(e->commandTable[1], own);
        EXPECT_EQ(e->clones.size(), 1u);
        EXPECT_EQ(e->frameLists, &d.frameLists);
        // Follows from the view radius of 4 set on the definition.
        EXPECT_TRUE(e->IsViewCulled());
    }
    EXPECT_NE(a->commandTable[1], b->commandTable[1]);
}

TEST_F(EffectTest, ARecordOfManyColumnsKeepsEveryCommandInItsPlace)
{
    // Past the table's inline columns too: twelve commands, the last few the effect's own copies.
    CEffectDefinition& d = Define(2, 2);
    std::vector<Probe*> probes;
    for (int k = 0; k < 12; ++k)
        probes.push_back(AddProbe(d, "c" + std::to_string(k), {0}, k < 9));
    d.BuildFrameLists();
    EffectRef a = Spawn(2);
    EffectRef b = Spawn(2);
    ASSERT_EQ(a->commandTable.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) {
        if (k < 9)
            EXPECT_EQ(a->commandTable[k], probes[k]) << k;
        else
            EXPECT_NE(a->commandTable[k], b->commandTable[k]) << k;
    }
    EXPECT_THROW(a->commandTable.at(12), std::out_of_range);
    manager.Update(view);
    // Two effects with twelve commands log 24 entries. The first twelve must follow the column
    // order, clones included.
    ASSERT_EQ(log.size(), 24u);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(log[k], "c" + std::to_string(k) + "@0");
}

// The list links its entries through the effects: an effect is in one list at a time, and an
// entry's place stays usable after the entry has gone.
TEST_F(EffectTest, AListHoldsAnEffectOnceInItsOrder)
{
    CEffectDefinition& d = Define(1, 10);
    AddProbe(d, "a", {0, 1, 2});
    d.BuildFrameLists();
    EffectRef a = Spawn(1);
    // Spawn has already added the effect, so this is the second listing and must change nothing.
    manager.Add(a);
    CEffectList other;
    other.Append(a);
    EXPECT_EQ(manager.effects.GetCount(), 1u) << "a second listing is refused";
    EXPECT_EQ(other.GetCount(), 0u);
    manager.Update(view);
    EXPECT_EQ(log, (Log{"a@0"})) << "stepped once a frame";
    EXPECT_THROW(other.Append(EffectRef()), Common::CNullPointerException);

    // Children inserted before a kept place, then past it once it has left the list.
    auto child = [&](std::uint32_t id) {
        // Child 11 gets one frame so that it finishes early; the others get five and stay.
        Define(id, id == 11 ? 1 : 5).BuildFrameLists();
        EffectRef c = CreateEffect(id, {}, a.get(), Placement(0, 0, 0), 1.0f);
        c->Attach(&manager);
        return c;
    };
    // The place of child 11 is kept on purpose beyond that child's stay in the list, and is used
    // again after it has been dropped.
    const CEffectList::Position place = a->AddChild(child(11));
    a->children.InsertBefore(place, child(12));
    std::vector<std::uint32_t> ids;
    for (const EffectRef& c : a->children.GetEntries())
        ids.push_back(c->id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{12, 11}));
    // The first update runs the only frame of child 11 and the second removes it, while child 12
    // still has frames left.
    manager.Update(view);
    manager.Update(view);
    ASSERT_EQ(a->children.GetCount(), 1u) << "11 ran its one frame and was dropped";
    // The kept place now stands where 11 was, behind 12, so 13 goes to the end.
    a->children.InsertBefore(place, child(13));
    ids.clear();
    for (const EffectRef& c : a->children.GetEntries())
        ids.push_back(c->id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{12, 13}));

    // Clearing drops the list's references: an entry held by nothing else goes with them.
    struct Counted : CEffect {
        // Counts destructions, which shows whether the list held the last reference.
        explicit Counted(int* gone_) : gone(gone_) {}
        ~Counted() override { ++*gone; }
        int* gone;
    };
    int gone = 0;
    CEffectList list;
    list.Append(EffectRef(new Counted(&gone)));
    list.Append(EffectRef(new Counted(&gone)));
    list.Clear();
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(EffectTest, APoolableEffectComesBackRestarted)
{
    CEffectDefinition& d = Define(3, 2);
    GiveModel(d, EFFECT_MODEL_MSH, 60);
    AddProbe(d, "own", {0}, false);
    d.BuildFrameLists();
    // The mesh has 60 vertices, enough to be pooled, and the definition lasts two frames.
    EffectRef e = CreateEffect(3, {}, nullptr, Placement(0, 0, 0), 2.0f);
    e->SetPoolable(true);
    manager.Add(e);
    // Two updates run both frames and finish the effect. A third takes it off the list and puts it
    // in the pool.
    manager.Update(view);
    manager.Update(view);
    EXPECT_TRUE(e->IsFinished());
    manager.Update(view);
    EXPECT_EQ(GetEffectPool().GetCount(), 1u);

    // Emptied so that the log shows just what reuse does.
    log.clear();
    // The same object comes back for the same id, with the new placement and frame 0. Its cloned
    // command is reset at this point, before the effect is added again.
    EffectRef again = CreateEffect(3, {}, nullptr, Placement(5, 0, 0), 1.0f);
    EXPECT_EQ(again.get(), e.get());
    EXPECT_EQ(GetEffectPool().GetCount(), 0u);
    EXPECT_TRUE(again->restarted);
    EXPECT_FALSE(again->IsFinished());
    EXPECT_EQ(again->frame, 0);
    EXPECT_EQ(again->origin, D3DXVECTOR3(5, 0, 0));
    EXPECT_EQ(log, (Log{"own reset"}));

    // Adding the reused effect must put its node back under the root without giving it a second
    // model.
    manager.Add(again);
    EXPECT_EQ(again->node->GetParent(), root.get());
    EXPECT_EQ(again->node->GetModels().size(), 1u);
    EXPECT_EQ(again->model, &again->node->GetModels().front());
    // The effect starts over, so its command runs at frame 0 again.
    manager.Update(view);
    EXPECT_EQ(log.back(), "own@0");
}

} // namespace
