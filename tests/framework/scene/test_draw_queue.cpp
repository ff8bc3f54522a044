/*
 * Checks the path of a model through the render presets: a preset code is found by name, Enqueue
 * turns a node, a depth and a material into a CDrawItem in some preset's queue, the queue is
 * sorted, and Render sends it to the recording device. The presets and their queues are global, so
 * tests empty the queues between phases whose counts must not mix. Draw calls, index buffer
 * changes and the write position of the shared vertex buffer serve as evidence of what Render did.
 * Sorting is tested apart from this, on hand-made items.
 */
#include "framework/scene/draw_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "framework/gfx/dynamic_buffer.h"
#include "framework/scene/camera.h"
#include "framework/scene/transform_node.h"
#include "tests/framework/scene/model_test_support.h"

namespace {

using namespace bren;
using namespace modeltest;

// Gives null when the preset found is not a CQueuedPreset. Callers use the result unchecked, so
// they must pass codes of presets that own a queue.
CQueuedPreset* Queued(WORD code) { return dynamic_cast<CQueuedPreset*>(FindPreset(code)); }

// Lets SortProbe have a state block of its own, apart from those of the shared presets.
class TestBlock final : public CStateBlockKind<TestBlock, CPresetStateBlock> {
public:
    using CStateBlockKind::CStateBlockKind;
};

// Exposes the queue for sorting with hand-made items.
class SortProbe : public CQueuedPreset {
public:
    using CQueuedPreset::CQueuedPreset;
    void Add(WORD order, std::int32_t depth, std::uintptr_t texture, std::uintptr_t mesh, DWORD triangles, int tag)
    {
        auto* i = new CDrawItem();
        i->order = order;
        i->depthKey = depth;
        // The texture and mesh are made-up addresses: sorting may compare them but must not follow
        // them, and a probe with such items cannot be rendered.
        i->texture = reinterpret_cast<IDirect3DTexture8*>(texture);
        i->mesh = reinterpret_cast<CModelMesh*>(mesh);
        i->triangles = triangles;
        // The material field carries the tag, so that Tags can tell the order of the items after a
        // sort.
        i->material = DWORD(tag);
        queue_.push_back(i);
    }
    std::vector<int> Tags() const
    {
        std::vector<int> t;
        for (const CDrawItem* i : queue_)
            t.push_back(int(i->material));
        return t;
    }
    void SortAs(int kind)
    {
        if (kind == 0)
            SortOpaque();
        else if (kind == 1)
            SortAdditive();
        else
            SortTranslucent();
    }
};

class DrawQueueTest : public ModelTest {
protected:
    void SetUp() override
    {
        CD3D8Extensions& ext = CD3D8::Extensions();
        // Set before the base SetUp runs so that the framework's blocks are the ones in use from
        // the start; the presets are built after it because they take their blocks from there.
        ext.makeStateBlocks = MakeFrameworkStateBlocks;
        ModelTest::SetUp();
        BuildRenderPresets();
        // Callers bind the shared vertex stream before drawing.
        ASSERT_EQ(CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
        node_ = CreateTransformNode("n", Identity());
    }
    void TearDown() override
    {
        // Tests switch this global option off and on, so it is put back to on for the next one.
        SetAlphaTestEnabled(true);
        ModelTest::TearDown();
    }
    static D3DXMATRIX Identity()
    {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }

    TransformNodeRef node_;
};

TEST_F(DrawQueueTest, TableOfPresetsAndNames)
{
    // The size check together with the lookup of each code proves that the table holds exactly
    // these 17 presets.
    const WORD codes[] = {0, 1100, 1200, 1300, 1350, 1400, 2000, 2100, 2150, 2200, 2300, 2500, 2600, 2650, 3000, 4000, 4100};
    EXPECT_EQ(g_presetsByCode.size(), std::size(codes));
    for (WORD c : codes)
        EXPECT_NE(FindPreset(c), nullptr) << c;
    EXPECT_NE(dynamic_cast<CHiddenPreset*>(FindPreset(0)), nullptr);
    EXPECT_NE(dynamic_cast<CCharPreset*>(FindPreset(1400)), nullptr);
    EXPECT_NE(dynamic_cast<COpaquePreset*>(FindPreset(1300)), nullptr);
    EXPECT_NE(dynamic_cast<CTreePreset*>(FindPreset(2650)), nullptr);
    EXPECT_NE(dynamic_cast<CAdditivePreset*>(FindPreset(4100)), nullptr);
    EXPECT_EQ(GetDefaultPresetCode(), 2000);
    EXPECT_EQ(GetPresetNameMap().at("REND00"), 0);
    EXPECT_EQ(GetPresetNameMap().at("REND10"), 4100);
    EXPECT_EQ(Queued(1300)->GetCullMode(), D3DCULL_NONE);
    EXPECT_EQ(Queued(1200)->GetCullMode(), D3DCULL_CCW);
    // 2500 shares the device block of 2000.
    EXPECT_EQ(*Queued(2500)->GetStateBlock()->GetHandle(), *Queued(2000)->GetStateBlock()->GetHandle());
    EXPECT_NE(*Queued(2100)->GetStateBlock()->GetHandle(), *Queued(2000)->GetStateBlock()->GetHandle());

    // A name without a known keyword gets the default 2000. ZWNALPHANOTCULL contains ZWNALPHA and
    // both contain ALPHA, so the longer keyword has to win: 2300 and 2200 here. The number after
    // ORDER may be decimal or hexadecimal, so 0x10 reads as 16, and ORDER without digits counts as
    // 0.
    struct Case {
        const char* name;
        WORD code;
        WORD order;
    } cases[] = {
        {"stone", 2000, 0},
        {"wall_OPAQUENOTCULL_ORDER3", 1300, 3},
        {"glass_ALPHA_ZWNALPHA", 2200, 0},
        {"x_ZWNALPHANOTCULL", 2300, 0},
        {"fx_ADD_ORDER0x10", 4000, 16},
        {"fx_ORDER", 2000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresetCodeFromName(c.name), c.code) << c.name;
        EXPECT_EQ(DrawOrderFromName(c.name), c.order) << c.name;
    }
}

TEST_F(DrawQueueTest, CharAndTreeRouting)
{
    CModel m;
    ReadInto(m, Bytes(Quad(false, 0)));
    // Preset 1400 passes its items on to other queues by depth. The two calls lie on either side
    // of the switch between 20.0 and 20.5, so 2100 and 1300 gain one item each.
    FindPreset(1400)->Enqueue(node_.get(), 20.0f, 0, &m);
    FindPreset(1400)->Enqueue(node_.get(), 20.5f, 0, &m);
    EXPECT_EQ(Queued(2100)->GetQueue().size(), 1u);
    EXPECT_EQ(Queued(1300)->GetQueue().size(), 1u);

    // Emissive alpha decides for 2150: at 0.40 the item lands in 2100 instead, which grows from 1
    // to 2, while at 0.50 it stays in 2150. Preset 1350 keeps its item even at 0.40.
    m.materials[0].material.Emissive.a = 0.40f;
    FindPreset(2150)->Enqueue(node_.get(), 1.0f, 0, &m);
    FindPreset(1350)->Enqueue(node_.get(), 1.0f, 0, &m);
    EXPECT_EQ(Queued(2100)->GetQueue().size(), 2u);
    EXPECT_TRUE(Queued(2150)->IsEmpty());
    EXPECT_EQ(Queued(1350)->GetQueue().size(), 1u);
    m.materials[0].material.Emissive.a = 0.50f;
    FindPreset(2150)->Enqueue(node_.get(), 1.0f, 0, &m);
    EXPECT_EQ(Queued(2150)->GetQueue().size(), 1u);

    FindPreset(0)->Enqueue(node_.get(), 1.0f, 0, &m);
    ClearAllPresetQueues();
    for (WORD c : {1300, 1350, 2100, 2150})
        EXPECT_TRUE(Queued(c)->IsEmpty()) << c;
}

TEST_F(DrawQueueTest, ItemFields)
{
    CModel m;
    ReadInto(m, Bytes(Quad(false, 0)));
    m.materials[0].order = 7;
    Queued(2000)->Enqueue(node_.get(), 1.234567f, 0, &m);
    const CDrawItem& i = *Queued(2000)->GetQueue()[0];
    EXPECT_EQ(i.order, 7);
    // The key is the depth times 100000 with the fraction cut off: 1.234567 gives 123456.7 and
    // then 123456.
    EXPECT_EQ(i.depthKey, 123456);
    EXPECT_EQ(i.triangles, 2u);
    EXPECT_EQ(i.mesh, m.mesh.get());
    EXPECT_EQ(i.node, node_.get());
    // A material with code 1400 reports 10000 triangles in place of its real 2, which puts it far
    // above the batches of 50 and 60 that SortOrders expects among the large ones.
    m.materials[0].code = 1400;
    Queued(2000)->Enqueue(node_.get(), -0.5f, 0, &m);
    EXPECT_EQ(Queued(2000)->GetQueue()[1]->triangles, 10000u);
    EXPECT_EQ(Queued(2000)->GetQueue()[1]->depthKey, -50000);
    // Depths whose key leaves the int32 range, and NaN, give the range's ends and 0.
    Queued(2000)->Clear();
    // 30000 times 100000 is 3,000,000,000, above the int32 maximum of 2,147,483,647. Converting
    // such a float, or NaN, straight to an integer is undefined in C++, so the key has to be
    // limited first.
    for (float depth : {30000.0f, -30000.0f, std::nanf("")})
        Queued(2000)->Enqueue(node_.get(), depth, 0, &m);
    ASSERT_EQ(Queued(2000)->GetQueue().size(), 3u);
    EXPECT_EQ(Queued(2000)->GetQueue()[0]->depthKey, INT32_MAX);
    EXPECT_EQ(Queued(2000)->GetQueue()[1]->depthKey, INT32_MIN);
    EXPECT_EQ(Queued(2000)->GetQueue()[2]->depthKey, 0);
}

TEST_F(DrawQueueTest, SortOrders)
{
    struct Item {
        WORD order;
        std::int32_t depth;
        int texture, mesh; // which of two textures and meshes
        DWORD triangles;
    };
    // tag = index
    const std::vector<Item> items = {
        {0, 30, 0, 0, 2},  {0, 10, 1, 0, 2}, {1, 20, 1, 1, 2},
        {0, 5, 0, 0, 50},  {0, 40, 1, 1, 2}, {0, 15, 1, 1, 60},
    };
    // In the opaque sort, texture 0 is seen first, so its items 3 (depth 5) and 0 (depth 30) lead;
    // item 2 comes before item 4 despite its higher order, which plays no part. In the translucent
    // sort, items 3 and 5 with 50 and 60 triangles are the large ones and go last. Items 5 and 3
    // run far to near there, depths 15 and 5, and swap when the opaque flag is set.
    struct Case {
        int kind;
        bool opaque;
        std::vector<int> expected;
    } cases[] = {
        // texture, then mesh, then near to far
        {0, true, {3, 0, 1, 2, 4}},
        // small batches (order, then far to near by texture and mesh), then large ones by order, far to near
        {2, false, {0, 1, 4, 2, 5, 3}},
        {2, true, {0, 1, 4, 2, 3, 5}},
    };
    // Different textures and meshes keep the order of their first appearance wherever they sit
    // in memory, so that a run draws the same as the last.
    const std::uintptr_t textures[][2] = {{0x200, 0x100}, {0x100, 0x200}};
    // The second row reverses the address order of the first, so a sort that compared raw pointers
    // would fail in one of the two rounds.
    const std::uintptr_t meshes[][2] = {{0x20, 0x10}, {0x10, 0x20}};
    for (int at = 0; at < 2; ++at)
        for (const Case& c : cases) {
            SortProbe p(new TestBlock(1, 1, 0, D3DCULL_NONE, 0, D3DBLEND_ONE, D3DBLEND_ZERO), c.opaque);
            // The opaque case expects five tags, so item 5 is left out of it.
            const std::size_t n = c.kind == 0 ? 5 : items.size();
            for (std::size_t i = 0; i < n; ++i)
                p.Add(items[i].order, items[i].depth, textures[at][items[i].texture], meshes[at][items[i].mesh],
                      items[i].triangles, int(i));
            p.SortAs(c.kind);
            EXPECT_EQ(p.Tags(), c.expected) << c.kind << c.opaque << " addresses " << at;
        }
    // Additive: texture groups, mesh groups inside.
    SortProbe add(new TestBlock(1, 0, 1, D3DCULL_NONE, 0, D3DBLEND_ONE, D3DBLEND_ONE), false);
    // Texture 0x200 comes first because tag 0 has it, although its address is higher. Mesh 0x10
    // also appears first at tag 0, so tag 2 goes before tag 1 within texture 0x100.
    add.Add(0, 0, 0x200, 0x10, 2, 0);
    add.Add(0, 0, 0x100, 0x20, 2, 1);
    add.Add(0, 0, 0x100, 0x10, 2, 2);
    add.SortAs(1);
    EXPECT_EQ(add.Tags(), (std::vector<int>{0, 2, 1}));
    // No large batch: order first, then far to near.
    SortProbe small(new TestBlock(1, 0, 1, D3DCULL_NONE, 0, D3DBLEND_ONE, D3DBLEND_ONE), false);
    // Order 0 holds depths 1 and 9, giving tag 2 and then tag 1. Tag 0 is farther than tag 1 but
    // has order 1, so it ends last.
    small.Add(1, 5, 0x100, 0x10, 2, 0);
    small.Add(0, 1, 0x200, 0x20, 2, 1);
    small.Add(0, 9, 0x100, 0x10, 2, 2);
    small.SortAs(2);
    EXPECT_EQ(small.Tags(), (std::vector<int>{2, 1, 0}));
}

TEST_F(DrawQueueTest, StaticMeshReusesVerticesAnimatedRewrites)
{
    CCamera cam;
    CDynamicVertexBuffer& vb = *CD3D8::GetInstance().dynamicVertexBuffer;
    CModel still;
    ReadInto(still, Bytes(Quad(false, 0)));
    Queued(2000)->Enqueue(node_.get(), 1.0f, 0, &still);
    Queued(2000)->Enqueue(node_.get(), 2.0f, 0, &still);
    // Starting from 0 makes the final position equal to the number of vertices written. Two items
    // of the same still quad leave it at 4: the vertices and the index buffer are set once and
    // drawn twice.
    vb.position = 0;
    const int indicesBefore = Script().Count("SetIndices");
    const int drawsBefore = Device()->draws;
    Queued(2000)->Render(&cam);
    EXPECT_EQ(vb.position, 4u);
    EXPECT_EQ(Script().Count("SetIndices") - indicesBefore, 1);
    EXPECT_EQ(Device()->draws - drawsBefore, 2);
    ClearAllPresetQueues();

    CModel a, b;
    ReadInto(a, Bytes(Quad(true, 0, {0, 1})), List({{0, 0, 1}, {0, 1, 1}}));
    // The copy is set to another frame than the original, so the vertices written for one cannot
    // serve the other: 4 + 4 gives 8, with the indices set again for the second.
    b = a;
    b.SetFrame(1);
    Queued(2000)->Enqueue(node_.get(), 1.0f, 0, &a);
    Queued(2000)->Enqueue(node_.get(), 2.0f, 0, &b);
    vb.position = 0;
    const int before = Script().Count("SetIndices");
    Queued(2000)->Render(&cam);
    EXPECT_EQ(vb.position, 8u);
    EXPECT_EQ(Script().Count("SetIndices") - before, 2);
}

TEST_F(DrawQueueTest, MeshLargerThanBufferIsSkipped)
{
    CCamera cam;
    CDynamicVertexBuffer& vb = *CD3D8::GetInstance().dynamicVertexBuffer;
    CModel m;
    ReadInto(m, Bytes(Quad(false, 0)));
    Queued(2000)->Enqueue(node_.get(), 1.0f, 0, &m);
    const DWORD capacity = vb.capacity;
    // One less than the quad's 4 vertices, so the mesh cannot fit even in an empty buffer. The log
    // message gives the size asked for and the capacity, 4/3.
    vb.capacity = 3;
    const std::size_t mark = Mark();
    const int drawsBefore = Device()->draws;
    Queued(2000)->Render(&cam);
    // Put back before the checks so that nothing after Render works with the false size.
    vb.capacity = capacity;
    EXPECT_NE(LogSince(mark).find("Lock capacity over 4/3"), std::string::npos) << LogSince(mark);
    EXPECT_EQ(Device()->draws, drawsBefore);
}

// The states a tree preset leaves on the device.
struct TreeStates {
    DWORD ref = 0, func = 0, minFilter = 0, mipFilter = 0;
};

TreeStates DeviceTreeStates()
{
    IDirect3DDevice8* d = CD3D8::GetInstance().GetDevice();
    TreeStates s;
    d->GetRenderState(D3DRS_ALPHAREF, &s.ref);
    d->GetRenderState(D3DRS_ALPHAFUNC, &s.func);
    d->GetTextureStageState(0, D3DTSS_MINFILTER, &s.minFilter);
    d->GetTextureStageState(0, D3DTSS_MIPFILTER, &s.mipFilter);
    return s;
}

// Begin and End of both tree classes: with a function found, Begin cuts out below ALPHAREF 112
// and End puts back the geometry block's reference; without one, Begin draws point-filtered and
// End puts back the builder's filters.
void ExpectTreePresets(DWORD function, const std::string& what)
{
    const bool active = function != 0;
    DeviceBuilder* builder = CD3D8::GetInstance().builder.get();
    for (WORD code : {1350, 2150}) {
        SCOPED_TRACE(what + " " + std::to_string(code));
        auto* block = dynamic_cast<CTreeStateBlock*>(Queued(code)->GetStateBlock());
        ASSERT_NE(block, nullptr);
        IDirect3DDevice8* d = CD3D8::GetInstance().GetDevice();
        // These starting values differ from what the presets should write, so a state that is
        // merely left alone cannot pass for one that was set. With no function found, the
        // reference must still be 7 after both Begin and End.
        d->SetRenderState(D3DRS_ALPHAREF, 7);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        ASSERT_EQ(Queued(code)->Begin(), D3D_OK);
        // The rebuild happens inside Begin, so the stale mark has to be gone here and the active
        // flag up to date.
        EXPECT_FALSE(block->StaleFlag());
        EXPECT_EQ(block->IsAlphaTestActive(), active);
        TreeStates s = DeviceTreeStates();
        if (active) {
            EXPECT_EQ(s.ref, 112u);
            EXPECT_EQ(s.func, function);
        } else {
            EXPECT_EQ(s.ref, 7u);
            EXPECT_EQ(s.minFilter, D3DTEXF_POINT);
        }
        ASSERT_EQ(Queued(code)->End(), D3D_OK);
        s = DeviceTreeStates();
        if (active) {
            EXPECT_EQ(s.ref, 0u);
            EXPECT_EQ(s.func, D3DCMP_NOTEQUAL);
        } else {
            EXPECT_EQ(s.ref, 7u);
            EXPECT_EQ(s.minFilter, DWORD(builder->GetMinFilter()));
            EXPECT_EQ(s.mipFilter, DWORD(builder->GetMipFilter()));
        }
    }
}

TEST_F(DrawQueueTest, BothTreeBlocksRebuildAfterOptionChange)
{
    const DWORD allCaps = CD3D8::GetInstance().caps.AlphaCmpCaps;
    // GREATER is preferred when the device offers both comparisons, GREATEREQUAL is the fallback,
    // and with neither the alpha test stays off even though the option is on.
    struct Case {
        const char* what;
        bool option;
        DWORD caps;
        DWORD function; // found, or 0
    } cases[] = {
        {"option on", true, allCaps, D3DCMP_GREATER},
        {"option off", false, allCaps, 0},
        {"option on again", true, allCaps, D3DCMP_GREATER},
        {"GREATEREQUAL only", true, D3DPCMPCAPS_GREATEREQUAL, D3DCMP_GREATEREQUAL},
        {"neither GREATER nor GREATEREQUAL", true, D3DPCMPCAPS_LESS | D3DPCMPCAPS_ALWAYS, 0},
    };
    for (const Case& c : cases) {
        // The capabilities are changed before the option is toggled, so the rebuild that follows
        // sees the new ones.
        CD3D8::GetInstance().caps.AlphaCmpCaps = c.caps;
        // Changing the option marks both classes stale, so each rebuilds at its next Begin.
        SetAlphaTestEnabled(!c.option);
        // Going through the opposite value first guarantees a real change even when the option
        // already has the wanted value, as in the last two cases.
        SetAlphaTestEnabled(c.option);
        for (WORD code : {1350, 2150})
            EXPECT_TRUE(dynamic_cast<CTreeStateBlock*>(Queued(code)->GetStateBlock())->StaleFlag()) << c.what;
        ExpectTreePresets(c.function, c.what);
        EXPECT_EQ(IsAlphaTestActive(), c.function != 0) << c.what;
    }
    // A failed ASSERT inside ExpectTreePresets leaves just that helper, so this line still runs
    // and later tests see the full capabilities.
    CD3D8::GetInstance().caps.AlphaCmpCaps = allCaps;
}

TEST_F(DrawQueueTest, TreeBlocksKeepTheirAlphaTestAcrossAReset)
{
    ExpectTreePresets(D3DCMP_GREATER, "at start");
    const std::size_t mark = Mark();
    Device()->SimulateLoss();
    // The first attempt still finds the device lost and the second one resets it. Direct3D 8 state
    // blocks do not survive a reset, so they have to be recorded again, in an order that leaves
    // the blocks used by others ready first.
    EXPECT_EQ(CD3D8::GetInstance().RecoverDevice(), D3DERR_DEVICELOST);
    ASSERT_EQ(CD3D8::GetInstance().RecoverDevice(), D3D_OK) << Log();
    // Every block a tree block applies while probing is back before the tree blocks record.
    EXPECT_EQ(LogSince(mark).find("dxerr:"), std::string::npos) << LogSince(mark);
    ExpectTreePresets(D3DCMP_GREATER, "after the reset");
}

TEST_F(DrawQueueTest, RenderAllSkipsEmptyAndHidden)
{
    CCamera cam;
    cam.SetPerspectiveFovY(1, 100, 60, 1);
    CModel m;
    ReadInto(m, Bytes(Quad(false, 0)));
    FindPreset(0)->Enqueue(node_.get(), 1.0f, 0, &m);
    FindPreset(4000)->Enqueue(node_.get(), 1.0f, 0, &m);
    const int before = Device()->draws;
    const std::size_t mark = Mark();
    RenderAllPresets(&cam, nullptr);
    // Two items were queued, but the one given to the hidden preset 0 is not drawn.
    EXPECT_EQ(Device()->draws - before, 1) << LogSince(mark);
    ClearAllPresetQueues();
}

TEST_F(DrawQueueTest, NodeQueuesVisibleModelsWithScaledRadius)
{
    CCamera cam;
    cam.SetPerspectiveFovY(1, 100, 90, 1);
    CModel m;
    ReadInto(m, Bytes(Quad(false, 0)));
    m.sphereCentre = D3DXVECTOR3(0, 0, 0);
    m.sphereRadius = 1.0f;
    for (CModelMaterial& mat : m.materials)
        AssignPresetCode(mat, 2000);
    // Centre 2.5 behind the near plane: seen only with three times the radius.
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, 1, 3, 1);
    // Written after D3DXMatrixScaling, which fills the whole matrix. The node sits at z -1.5 and
    // the near plane at 1, so the sphere of radius 1 falls short by 1.5, while radius 3, from the
    // largest of the three scales, reaches across.
    s._43 = -1.5f;
    TransformNodeRef plain = CreateTransformNode("plain", Identity());
    plain->SetPosition(0, 0, -1.5f);
    TransformNodeRef scaled = CreateTransformNode("scaled", s);
    plain->AttachModel(m);
    // Each node is given the same model, so the returned pointer is what names this node's entry
    // when detaching. Once it is detached, the same pointer is no longer found and gives false.
    CModel* stored = scaled->AttachModel(m);
    TransformNodeRef root = CreateTransformNode("root", Identity());
    root->AddChild(plain);
    root->AddChild(scaled);
    root->QueueModels(&cam);
    ASSERT_EQ(Queued(2000)->GetQueue().size(), 1u);
    EXPECT_EQ(Queued(2000)->GetQueue()[0]->node, scaled.get());
    EXPECT_EQ(Queued(2000)->GetQueue()[0]->depthKey, -150000);
    EXPECT_TRUE(scaled->DetachModel(stored));
    EXPECT_FALSE(scaled->DetachModel(stored));
    ClearAllPresetQueues();
}

} // namespace
