/*
 * Exercises model loading, copying, editing, animation, merging and lighting state on a small quad
 * built in memory. Most tests describe a model as a ModelFileSource, turn it into file bytes, read
 * those into a CModel and inspect vertices through Frame. Two differences between formats recur
 * throughout: msh models have one frame where tob models can have several, and odd versions store
 * positions as 16-bit fixed point. Copies share meshes and materials until one is written, so many
 * checks compare pointers or ask SharesWith. Presets and names are registered by the tests that
 * need them, before the model is read.
 */
#include "framework/scene/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/maths.h"
#include "tests/framework/scene/model_test_support.h"

namespace {

using namespace bren;
using namespace modeltest;

// Odd tob versions give the packed mesh and even ones the plain one, while every msh version gives
// CMshMesh. Versions 2 and 3 bring their own bounding sphere; versions 0 and 1 leave it to be
// computed from the vertices.
TEST_F(ModelTest, EveryFormatVersionPicksItsMeshAndSphere)
{
    struct Case {
        bool tob;
        BYTE version;
        const char* kind;
        DWORD frames;
        bool stored;
    } cases[] = {{false, 0, "msh", 1, false}, {false, 1, "msh", 1, false}, {false, 2, "msh", 1, true},
                 {false, 3, "msh", 1, true},  {true, 0, "tob", 2, false},  {true, 1, "packed", 2, false},
                 {true, 2, "tob", 2, true},   {true, 3, "packed", 2, true}};
    for (const Case& c : cases) {
        const std::string where = std::string(c.tob ? "tob" : "msh") + " v" + std::to_string(c.version);
        ModelFileSource s = Quad(c.tob, c.version, c.tob ? std::vector<float>{0, 2} : std::vector<float>{0});
        s.sphereGiven = true;
        // No quad used here could produce this sphere, so a stored sphere cannot be confused with
        // a computed one.
        s.sphereCentre = D3DXVECTOR3(9, 8, 7);
        s.sphereRadius = 0.5f;
        CModel m;
        ReadInto(m, Bytes(s));
        ASSERT_TRUE(m.mesh) << where;
        EXPECT_EQ(m.name, "quad") << where;
        EXPECT_EQ(m.mesh->GetVertexCount(), 4) << where;
        EXPECT_EQ(m.mesh->GetFrameCount(), c.frames) << where;
        EXPECT_EQ(m.GetFVF(), kModelFvf) << where;
        const std::string kind = dynamic_cast<CMshMesh*>(m.mesh.get())         ? "msh"
                                 : dynamic_cast<CPackedTobMesh*>(m.mesh.get()) ? "packed"
                                 : dynamic_cast<CTobMesh*>(m.mesh.get())       ? "tob"
                                                                               : "?";
        EXPECT_EQ(kind, c.kind) << where;
        EXPECT_EQ(bool(m.frameNames), c.tob) << where;
        if (c.stored) {
            EXPECT_EQ(m.sphereCentre.x, 9) << where;
            EXPECT_EQ(m.sphereRadius, 0.5f) << where;
        } else {
            D3DXVECTOR3 centre;
            float radius;
            m.mesh->GetBoundingSphere(&centre, &radius);
            EXPECT_EQ(m.sphereCentre.x, centre.x) << where;
            EXPECT_EQ(m.sphereRadius, radius) << where;
            // The quad spans x from 0 to 1. The tob's second frame lies at 2 to 3, so the sphere
            // over both frames is centred at 1.5.
            EXPECT_FLOAT_EQ(centre.x, c.tob ? 1.5f : 0.5f) << where;
        }
        ExpectVertex(Frame(m, 0)[2], V(1, 1, 0, 0xFFFF0000u, 1, 1), where);
    }
}

TEST_F(ModelTest, HeaderlessStreamReadsAsPlainStaticModel)
{
    ModelFileSource s = Quad(false, 0);
    s.header = false;
    CModel m;
    const auto bytes = Bytes(s);
    CMemoryStream st(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    m.Read(st, "", {}, false, true, D3DPOOL_MANAGED);
    ASSERT_TRUE(m.mesh);
    ExpectVertex(Frame(m, 0)[1], V(1, 0, 0, 0xFF00FF00u, 1, 0), "headerless");
}

TEST_F(ModelTest, PackedPositionsDecodeExactly)
{
    struct Case {
        // Positions are stored in steps of 1/4096 = 0.000244140625 within a signed 16-bit range,
        // from -8 to 32767/4096 = 7.999755859375. An input of 100 saturates at the top. 0.0003 *
        // 4096 is 1.2288 and becomes one step, and the negative case becomes minus one step, so
        // the fraction is dropped toward zero.
        float in, out;
    } cases[] = {{7.999755859375f, 7.999755859375f}, {-8.0f, -8.0f}, {100.0f, 7.999755859375f},
                 {0.00048828125f, 0.00048828125f},   {0.0003f, 0.000244140625f}, {-0.0003f, -0.000244140625f}};
    for (BYTE version : {BYTE(1), BYTE(3)})
        for (bool tob : {false, true}) {
            ModelFileSource s = Quad(tob, version);
            for (std::size_t i = 0; i < 4; ++i)
                s.frames[0][i].y = cases[i].in;
            s.frames[0][0].z = cases[4].in;
            s.frames[0][1].z = cases[5].in;
            CModel m;
            ReadInto(m, Bytes(s));
            ASSERT_TRUE(m.mesh);
            const auto f = Frame(m, 0);
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(f[i].y, cases[i].out) << i;
            EXPECT_EQ(f[0].z, cases[4].out);
            EXPECT_EQ(f[1].z, cases[5].out);
        }
}

TEST_F(ModelTest, FrameNamesMapToTheirNumbersLaterRepeatWins)
{
    ModelFileSource s = Quad(true, 0, {0, 1, 2});
    // One name per frame in file order: "stand" is frame 0 and again frame 2, and the map keeps 2.
    s.frameNames = {"stand", "walk", "stand"};
    CModel m;
    ReadInto(m, Bytes(s));
    ASSERT_TRUE(m.frameNames);
    EXPECT_EQ(*m.frameNames, (FrameNameMap{{"stand", 2}, {"walk", 1}}));
}

TEST_F(ModelTest, CompactLoadKeepsOnlyListedFramesAndOthersFallBack)
{
    for (BYTE version : {BYTE(0), BYTE(1)}) {
        ModelFileSource s = Quad(true, version, {0, 1, 2, 3});
        CModel m;
        // The list entry blends frames 1 and 3, so with compact loading only those two of the four
        // are stored. They are still addressed by their numbers in the file.
        ReadInto(m, Bytes(s), List({{0.5f, 1, 3}}), true);
        ASSERT_TRUE(m.mesh);
        EXPECT_EQ(m.mesh->GetFrameCount(), 2u);
        EXPECT_EQ(Frame(m, 1)[0].x, 1.0f);
        EXPECT_EQ(Frame(m, 3)[0].x, 3.0f);
        // Frames without storage, and frames beyond the file, read the first stored frame.
        EXPECT_EQ(Frame(m, 0)[0].x, 1.0f);
        EXPECT_EQ(Frame(m, 99)[0].x, 1.0f);
    }
    CModel full;
    ReadInto(full, Bytes(Quad(true, 0, {0, 1})));
    EXPECT_EQ(Frame(full, 7)[0].x, 0.0f);
}

TEST_F(ModelTest, SubsetTableGroupsRunsOfFaces)
{
    ref_object<DWORD> faces;
    faces.reset(new DWORD[6]{0, 0, 2, 2, 0, 2}, true, 6, true);
    CSubsetTable t(faces, 3);
    using R = std::vector<std::pair<DWORD, DWORD>>;
    // Each pair is the first index of a run and its number of faces. Faces 0 and 1 form {0, 2};
    // face 4 starts at index 4 * 3 = 12 and gives {12, 1}.
    EXPECT_EQ(t.ranges[0], (R{{0, 2}, {12, 1}}));
    EXPECT_EQ(t.ranges[1], R{});
    EXPECT_EQ(t.ranges[2], (R{{6, 2}, {15, 1}}));
    EXPECT_EQ(t.totals, (std::vector<DWORD>{3, 0, 3}));
    // An empty reference is refused by exception instead of giving an empty table.
    EXPECT_THROW(CSubsetTable(ref_object<DWORD>(), 1), Common::CNullPointerException);
}

TEST_F(ModelTest, MaterialCodesAndOrdersComeFromNames)
{
    RegisterStandardPresetNames();
    struct Case {
        // The more specific tag decides: OPAQUENOTCULL gives 1300 although it contains OPAQUE,
        // which is 1200. The order is the number after ORDER, decimal or hexadecimal, and 0 when
        // no number follows; -1 is kept as the 16-bit value 0xFFFF.
        const char* name;
        WORD code, order;
    } cases[] = {{"plain", 2000, 0},
                 {"skinOPAQUENOTCULL_ORDER3", 1300, 3},
                 {"xZWNALPHANOTCULL", 2300, 0},
                 {"ALPHA+ZWNALPHA", 2200, 0},
                 {"glowADDORDER0x10", 4000, 16},
                 {"tailORDER", 2000, 0},
                 {"REND05", 2100, 0},
                 {"ORDER-1", 2000, 0xFFFF},
                 {"ORDERx", 2000, 0},
                 {"leafTREEALPHA", 2150, 0},
                 {"HIDE", 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PresetCodeFromName(c.name), c.code) << c.name;
        EXPECT_EQ(DrawOrderFromName(c.name), c.order) << c.name;
    }
    ModelFileSource s = Quad(false, 0);
    s.materials = {Material("bodyOPAQUENOTCULLORDER3"), Material("glowADD")};
    s.faceMaterials = {0, 1};
    CModel m;
    ReadInto(m, Bytes(s));
    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_EQ(m.materials[0].code, 1300);
    EXPECT_EQ(m.materials[0].order, 3);
    EXPECT_EQ(m.materials[1].code, 4000);
}

TEST_F(ModelTest, DefaultPresetCodeBeforeTheTableIsAlphaAndNotInserted)
{
    // Meant for a name map that has no DEFAULT entry yet, so these two checks must precede the
    // registration. The lookup falls back to 2000 without adding the missing key.
    EXPECT_EQ(PresetCodeFromName("anything"), 2000);
    EXPECT_EQ(GetPresetNameMap().count("DEFAULT"), 0u);
    RegisterStandardPresetNames();
    EXPECT_EQ(GetPresetNameMap().at("DEFAULT"), 2000);
}

TEST_F(ModelTest, UnregisteredCodeKeepsTheOldPreset)
{
    RegisterStandardPresetNames();
    auto* opaque = new ProbePreset();
    auto* alpha = new ProbePreset();
    RegisterPreset(1200, RenderPresetRef(opaque));
    RegisterPreset(2000, RenderPresetRef(alpha));
    ModelFileSource s = Quad(false, 0);
    s.materials = {Material("wallOPAQUE"), Material("glowADD")};
    s.faceMaterials = {0, 1};
    CModel m;
    ReadInto(m, Bytes(s));
    // ADD (4000) has no preset here: the material falls back to DEFAULT.
    EXPECT_EQ(m.materials[0].preset, opaque);
    EXPECT_EQ(m.materials[1].code, 2000);
    EXPECT_EQ(m.materials[1].preset, alpha);
    // 4100 has no preset either, but a change made after loading is dropped and the material stays
    // as it was, without the fallback to DEFAULT.
    m.SetMaterialCode(4100, 0);
    EXPECT_EQ(m.materials[0].code, 1200);
    EXPECT_EQ(m.materials[0].preset, opaque);
    // An index of -1 means all materials, so both now use alpha and both calls land there.
    m.SetMaterialCode(2000, -1);
    EXPECT_EQ(m.materials[0].preset, alpha);
    m.EnqueueMaterials(nullptr, 2.5f);
    ASSERT_EQ(alpha->calls.size(), 2u);
    EXPECT_EQ(alpha->calls[1].material, 1);
    EXPECT_EQ(alpha->calls[1].depth, 2.5f);
    EXPECT_EQ(alpha->calls[1].model, &m);
    EXPECT_TRUE(opaque->calls.empty());
}

TEST_F(ModelTest, EnqueueSkipsMaterialsWithoutFaces)
{
    auto* p = new ProbePreset();
    RegisterPreset(7, RenderPresetRef(p));
    ModelFileSource s = Quad(false, 0);
    s.materials = {Material("a"), Material("b"), Material("c")};
    // No face uses material 1, so it is not enqueued. The calls follow material order, 0 then 2,
    // not the order in which the faces name them.
    s.faceMaterials = {2, 0};
    CModel m;
    ReadInto(m, Bytes(s));
    m.SetMaterialCode(7, -1);
    m.EnqueueMaterials(nullptr, 1);
    ASSERT_EQ(p->calls.size(), 2u);
    EXPECT_EQ(p->calls[0].material, 0);
    EXPECT_EQ(p->calls[1].material, 2);
}

// A tob model starts with the top flag bit set and a static one with no flags; both have mode 0.
TEST_F(ModelTest, DefaultLightingDependsOnTheKind)
{
    CModel msh, tob;
    ReadInto(msh, Bytes(Quad(false, 0)));
    ReadInto(tob, Bytes(Quad(true, 0, {0, 1})));
    ASSERT_TRUE(msh.lighting && tob.lighting);
    EXPECT_EQ(msh.lighting->GetFlags(), 0u);
    EXPECT_EQ(msh.lighting->GetMode(), 0);
    EXPECT_EQ(tob.lighting->GetFlags(), 0x80000000u);
    EXPECT_EQ(tob.lighting->GetMode(), 0);
    ref_object<CMaterialLighting> shared(new CEmissiveLighting());
    msh.SetLightingMode(shared);
    EXPECT_EQ(msh.lighting.get(), shared.get());
}

TEST_F(ModelTest, MultiMaterialTobIsReportedAndLoads)
{
    ModelFileSource s = Quad(true, 0, {0, 1});
    s.materials = {Material("a"), Material("b")};
    // The mark limits the search to log text written by this load. More than one material in a tob
    // is reported but is no reason to reject it.
    const auto mark = Mark();
    CModel m;
    ReadInto(m, Bytes(s));
    EXPECT_TRUE(m.mesh);
    EXPECT_NE(LogSince(mark).find("Detect MultiMaterial Tob"), std::string::npos);
}

TEST_F(ModelTest, FrameSteppingStopsOrWraps)
{
    CModel m;
    // The model's frame counts list entries, not mesh frames: five entries over a two-frame mesh
    // give positions 0 to 4, and 1000 is clamped to 4.
    ReadInto(m, Bytes(Quad(true, 0, {0, 1})), List({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    m.SetFrame(1000);
    EXPECT_EQ(m.frame, 4);
    EXPECT_TRUE(m.IsLastFrame());
    struct Case {
        // A step from 3 would reach the last entry. With looping the frame returns to 0 at once,
        // without looping it stops at 4, and both report false. From 1 the step to 2 is an
        // ordinary one and reports true.
        int from;
        bool loop, result;
        int to;
    } cases[] = {{3, true, false, 0}, {3, false, false, 4}, {1, true, true, 2}, {4, false, false, 4}};
    for (const Case& c : cases) {
        m.frame = c.from;
        EXPECT_EQ(m.NextFrame(c.loop), c.result) << c.from << c.loop;
        EXPECT_EQ(m.frame, c.to) << c.from << c.loop;
    }
    // An empty list leaves the frame where it was, and the static model below, read without a
    // list, does not step even when looping.
    CModel empty;
    ReadInto(empty, Bytes(Quad(true, 0, {0, 1})), List({}));
    empty.frame = 3;
    empty.SetFrame(1);
    EXPECT_EQ(empty.frame, 3);
    CModel still;
    ReadInto(still, Bytes(Quad(false, 0)));
    EXPECT_FALSE(still.NextFrame(true));
}

TEST_F(ModelTest, WritingACopyMakesItsMeshUnique)
{
    for (BYTE version : {BYTE(0), BYTE(1)}) {
        CModel a;
        ReadInto(a, Bytes(Quad(true, version, {0, 1})));
        // The copy shares mesh and index buffer until vertices are requested for writing.
        CModel b(a);
        EXPECT_EQ(a.mesh.get(), b.mesh.get());
        EXPECT_EQ(a.indexBuffer.get(), b.indexBuffer.get());
        auto* v = reinterpret_cast<ModelVertex*>(b.GetVerticesForWrite(1));
        ASSERT_NE(v, nullptr);
        // Access is 6 while the vertices are handed out and 1 after the release. The sphere is
        // refreshed as well: moving a corner to x = 5 must raise b's radius above a's.
        EXPECT_EQ(b.vertexAccess, 6);
        v[0].x = 5;
        b.ReleaseVertices(1, true);
        EXPECT_EQ(b.vertexAccess, 1);
        EXPECT_NE(a.mesh.get(), b.mesh.get());
        EXPECT_EQ(Frame(a, 1)[0].x, 1.0f);
        EXPECT_EQ(Frame(b, 1)[0].x, 5.0f);
        EXPECT_GT(b.sphereRadius, a.sphereRadius);
    }
}

TEST_F(ModelTest, CopiesShareMaterialsUntilOneChangesThem)
{
    RegisterStandardPresetNames();
    auto* probe = new ProbePreset();
    RegisterPreset(2100, RenderPresetRef(probe));
    RegisterPreset(2000, RenderPresetRef(new ProbePreset()));
    ModelFileSource s = Quad(false, 0);
    s.materials = {Material("glowREND05"), Material("plate")};
    s.faceMaterials = {0, 1};
    CModel a;
    ReadInto(a, Bytes(s));
    // Each change shows in the copy it was made to and in no other.
    struct Case {
        const char* what;
        void (*change)(CModel&);
        // Takes a const model so that reading an element does not count as a write and detach the
        // list; the sharing of d and a is checked after these calls.
        bool (*shows)(const CModel&);
    } cases[] = {
        {"code", [](CModel& m) { m.SetMaterialCode(2000, 0); },
         [](const CModel& m) { return m.materials[0].code == 2000; }},
        {"order", [](CModel& m) { m.SetMaterialParam(9, -1); },
         [](const CModel& m) { return m.materials[1].order == 9; }},
        {"colour", [](CModel& m) { m.SetMaterialColor(0.5f, 0, 0, 1, 0); },
         [](const CModel& m) { return m.materials[0].material.Emissive.r == 0.5f; }},
        {"alpha", [](CModel& m) { m.SetMaterialAlpha(0.25f, -1); },
         [](const CModel& m) { return m.materials[1].material.Emissive.a == 0.25f; }},
        {"element", [](CModel& m) { m.materials[0].name = "other"; },
         [](const CModel& m) { return m.materials[0].name == "other"; }},
        {"append", [](CModel& m) { m.materials.push_back(CModelMaterial()); },
         [](const CModel& m) { return m.materials.size() == 3; }},
    };
    for (const Case& c : cases) {
        CModel b(a);
        CModel d;
        d = a;
        EXPECT_TRUE(b.materials.SharesWith(a.materials)) << c.what;
        EXPECT_TRUE(d.materials.SharesWith(a.materials)) << c.what;
        c.change(b);
        EXPECT_FALSE(b.materials.SharesWith(a.materials)) << c.what;
        EXPECT_TRUE(c.shows(b)) << c.what;
        EXPECT_FALSE(c.shows(a)) << c.what;
        EXPECT_FALSE(c.shows(d)) << c.what;
        EXPECT_TRUE(d.materials.SharesWith(a.materials)) << c.what;
    }
    // A code the materials already have changes nothing and keeps the list shared.
    CModel b(a);
    b.SetMaterialCode(2100, 0);
    EXPECT_TRUE(b.materials.SharesWith(a.materials));
    // Get reads the list without detaching it, which indexing the non-const b would do.
    EXPECT_EQ(b.materials.Get()[0].preset, probe);
    // Drawing a copy reads its materials without taking a copy of them.
    b.EnqueueMaterials(nullptr, 1.0f);
    EXPECT_TRUE(b.materials.SharesWith(a.materials));
    EXPECT_EQ(probe->calls.size(), 1u);
}

TEST_F(ModelTest, AMaterialHandedOutForWritingNeverWritesIntoALaterCopy)
{
    CModel a;
    ReadInto(a, Bytes(Quad(false, 0)));
    // This reference stays writable after the copies are made. Once it is out, a copy has to take
    // its own list, or the write of 7 through it would show up in the copy as well.
    CModelMaterial& kept = a.materials[0];
    CModel copy(a);
    CModel assigned;
    assigned = a;
    kept.order = 7;
    EXPECT_EQ(a.materials.Get()[0].order, 7);
    EXPECT_EQ(copy.materials.Get()[0].order, 0);
    EXPECT_EQ(assigned.materials.Get()[0].order, 0);
    // The copies themselves handed nothing out: theirs are shared again by their own copies.
    CModel second(copy);
    EXPECT_TRUE(second.materials.SharesWith(copy.materials));
}

TEST_F(ModelTest, ScaleAndTranslateIgnoreTinyChanges)
{
    CModel m;
    ReadInto(m, Bytes(Quad(false, 0)));
    const auto* before = m.mesh.get();
    // Sharing the mesh makes a real edit visible as a new mesh pointer in m. It also keeps the old
    // mesh alive, so a new one cannot reuse its address.
    CModel shared(m);
    m.Scale(D3DXVECTOR3(1, 1, 1.0000001f));
    // A shift of exactly the epsilon still counts as no change.
    m.Translate(D3DXVECTOR3(0, 0, DegenerateEpsilon));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m.Transform(identity);
    EXPECT_EQ(m.mesh.get(), before);
    m.Translate(D3DXVECTOR3(0, 0, 0.001f));
    EXPECT_NE(m.mesh.get(), before);
    EXPECT_FLOAT_EQ(m.sphereCentre.z, 0.001f);
    EXPECT_EQ(Frame(shared, 0)[0].z, 0.0f);
    m.Scale(D3DXVECTOR3(2, 3, 1));
    EXPECT_EQ(Frame(m, 0)[2].y, 3.0f);
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 1, 0, 0);
    m.Transform(t);
    EXPECT_EQ(Frame(m, 0)[2].x, 3.0f);
}

TEST_F(ModelTest, PackedEditsWorkOnSixteenBits)
{
    ModelFileSource s = Quad(true, 1, {0, 1});
    // The highest storable position, 32767 steps of 1/4096; one step more leaves the range.
    // Editing wraps around there, whereas reading a file saturates.
    s.frames[0][0].x = 7.999755859375f;
    CModel m;
    ReadInto(m, Bytes(s));
    m.Translate(D3DXVECTOR3(0.000244140625f, 0, 0));
    // 0x7FFF + 1 wraps in 16 bits.
    EXPECT_EQ(Frame(m, 0)[0].x, -8.0f);
    m.Scale(D3DXVECTOR3(1, 0.5f, 1));
    EXPECT_EQ(Frame(m, 1)[2].y, 0.5f);
    m.mesh->Mirror(1);
    EXPECT_EQ(Frame(m, 1)[1].x, -2.000244140625f);
}

TEST_F(ModelTest, SnapshotTakesOneKeyOrBlendsItsFrames)
{
    std::vector<float> offsets(8);
    for (int i = 0; i < 8; ++i)
        offsets[std::size_t(i)] = float(i);
    CModel m;
    // Entries hold a weight and two frame numbers, and frame i lies at x = i. Entry 0 blends to 3
    // + 0.25 * 4 = 4 and entry 1 to 3 + 0.5 * 4 = 5. Without interpolation a weight of 0.25 picks
    // frame 3, while 0.5 already picks frame 7.
    ReadInto(m, Bytes(Quad(true, 0, offsets)), List({{0.25f, 3, 7}, {0.5f, 3, 7}}));
    struct Case {
        int frame;
        bool interpolate;
        float x;
    } cases[] = {{0, true, 4.0f}, {0, false, 3.0f}, {1, false, 7.0f}, {1, true, 5.0f}};
    for (const Case& c : cases) {
        CModel snap;
        m.Snapshot(snap, false, false, 0, c.frame, c.interpolate);
        ASSERT_TRUE(snap.mesh);
        EXPECT_EQ(snap.mesh->GetFrameCount(), 1u);
        EXPECT_FALSE(snap.frameNames);
        EXPECT_EQ(snap.lighting->GetFlags(), 0u);
        EXPECT_EQ(Frame(snap, 0)[0].x, c.x) << c.frame << c.interpolate;
    }
    m.frame = 1;
    CModel current;
    // With -1 as the fourth argument the model's own frame, 1, is used instead of the 0 passed
    // after it, which would have given 3.
    m.Snapshot(current, false, false, -1, 0, false);
    EXPECT_EQ(Frame(current, 0)[0].x, 7.0f);
    EXPECT_THROW(m.Snapshot(current, false, false, 3, 0, false), Common::CIndexOutOfBoundsException);
}

TEST_F(ModelTest, ExpandFacesGivesEveryTriangleItsOwnVertices)
{
    for (BYTE version : {BYTE(0), BYTE(1)}) {
        CModel m, flat;
        ReadInto(m, Bytes(Quad(false, version)));
        m.ExpandFaces(flat);
        ASSERT_TRUE(flat.mesh);
        EXPECT_EQ(flat.mesh->GetVertexCount(), 6);
        const auto v = Frame(flat, 0);
        const auto src = Frame(m, 0);
        // Two faces of three corners give six vertices, so corners 0 and 2, which both faces use,
        // are doubled and the index buffer becomes a plain count.
        const WORD order[] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            ExpectVertex(v[std::size_t(i)], src[order[i]], "vertex " + std::to_string(i));
        const WORD* idx = flat.LockIndices();
        ASSERT_NE(idx, nullptr);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(idx[i], i);
        flat.UnlockIndices();
    }
    CModel packed, flat;
    ReadInto(packed, Bytes(Quad(true, 1, {0, 4})));
    packed.ExpandFaces(flat);
    ASSERT_TRUE(dynamic_cast<CPackedTobMesh*>(flat.mesh.get()));
    // The packed kind and both frames survive. Vertex 5 comes from corner 3 at x = 0, shifted by 4
    // in frame 1.
    EXPECT_EQ(Frame(flat, 1)[5].x, 4.0f);
}

TEST_F(ModelTest, MergeSharesEqualMaterials)
{
    ModelFileSource s1 = Quad(false, 0), s2 = Quad(false, 0);
    // The second model puts "plate" second and uses it for its first face. Merged, "plate" is
    // material 0 with three faces and "other" is material 1 with one.
    s2.materials = {Material("other", 1, 0, 0), Material("plate")};
    s2.faceMaterials = {1, 0};
    CModel a, b, merged;
    ReadInto(a, Bytes(s1));
    ReadInto(b, Bytes(s2));
    ASSERT_TRUE(CModel::Merge(merged, "both", {&a, &b}, 0, D3DPOOL_MANAGED));
    ASSERT_TRUE(merged.mesh);
    EXPECT_EQ(merged.name, "both");
    EXPECT_EQ(merged.mesh->GetVertexCount(), 8);
    ASSERT_EQ(merged.materials.size(), 2u);
    EXPECT_EQ(merged.materials[0].name, "plate");
    EXPECT_EQ(merged.subsets->totals, (std::vector<DWORD>{3, 1}));
    const WORD* idx = merged.LockIndices();
    ASSERT_NE(idx, nullptr);
    // The second model's indices are raised by 4, the number of vertices before them.
    EXPECT_EQ(std::vector<WORD>(idx, idx + 12), (std::vector<WORD>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    merged.UnlockIndices();
    // Sorting by attribute moves the second model's first face behind its second.
    CModel sorted;
    ASSERT_TRUE(CModel::Merge(sorted, "sorted", {&a, &b}, D3DXMESHOPT_ATTRSORT, D3DPOOL_MANAGED));
    EXPECT_EQ(sorted.subsets->ranges[0], (std::vector<std::pair<DWORD, DWORD>>{{0, 3}}));
    CModel none;
    EXPECT_TRUE(CModel::Merge(none, "none", {}, 0, D3DPOOL_MANAGED));
    EXPECT_FALSE(none.mesh);
}

// A plain merge holds every vertex of its models in their order and each face's material, as
// the models had them.
TEST_F(ModelTest, PlainMergeKeepsEveryVertexAndFaceMaterial)
{
    ModelFileSource s1 = Quad(false, 0), s2 = Quad(false, 0);
    s2.materials = {Material("other", 1, 0, 0), Material("plate")};
    s2.faceMaterials = {1, 0};
    CModel a, b, merged;
    ReadInto(a, Bytes(s1));
    ReadInto(b, Bytes(s2));
    // Moves the second quad away, so that swapped vertex blocks would be noticed.
    b.Translate(D3DXVECTOR3(10, 0, 0));
    ASSERT_TRUE(CModel::Merge(merged, "both", {&a, &b}, 0, D3DPOOL_MANAGED));
    ASSERT_TRUE(merged.mesh && merged.subsets);
    const BYTE* got = merged.mesh->GetVertices(0);
    const BYTE* first = a.mesh->GetVertices(0);
    const BYTE* second = b.mesh->GetVertices(0);
    ASSERT_TRUE(got && first && second);
    EXPECT_EQ(std::memcmp(got, first, 4 * 24), 0);
    EXPECT_EQ(std::memcmp(got + 4 * 24, second, 4 * 24), 0);
    const DWORD* faces = merged.subsets->faceMaterials.get();
    // The second model's own numbers {1, 0} become {0, 1} in the merged list.
    EXPECT_EQ(std::vector<DWORD>(faces, faces + 4), (std::vector<DWORD>{0, 0, 0, 1}));
}

TEST_F(ModelTest, MergeRefusesMoreVerticesThanSixteenBitIndicesReach)
{
    ModelFileSource s = Quad(false, 0);
    // The extra vertices are used by no face; they only raise the count. Two such models need
    // 80000 vertices, more than the 65536 a 16-bit index can reach, while one alone still loads.
    s.frames[0].resize(40000, V(0, 0, 0));
    CModel a;
    ReadInto(a, Bytes(s));
    ASSERT_TRUE(a.mesh);
    CModel merged;
    merged.name = "old";
    EXPECT_FALSE(CModel::Merge(merged, "big", {&a, &a}, 0, D3DPOOL_MANAGED));
    EXPECT_FALSE(merged.mesh);
    // A refused merge also clears what the target held before.
    EXPECT_EQ(merged.name, "");
}

TEST_F(ModelTest, TobVerticesBlendByKind)
{
    ModelFileSource s = Quad(true, 0, {0, 2});
    s.frames[0][0].diffuse = 0xFF000000u;
    s.frames[1][0].diffuse = 0x00FFFFFFu;
    s.frames[1][0].u = 1;
    CModel m;
    ReadInto(m, Bytes(s), List({{0.5f, 0, 1}}));
    struct Case {
        // Position is blended in each of these kinds: halfway from 0 to 2 is 1. The lowest bit
        // also blends colour, where half of 255 is cut to 127 = 0x7F, and the next bit blends
        // texture coordinates. A part that is not blended comes from the first frame.
        DWORD kind;
        D3DCOLOR colour;
        float u;
    } cases[] = {{0x80000000u, 0xFF000000u, 0}, {0x80000001u, 0x7F7F7F7Fu, 0}, {0x80000002u, 0xFF000000u, 0.5f},
                 {0x80000003u, 0x7F7F7F7Fu, 0.5f}};
    for (const Case& c : cases) {
        ModelVertex out[4] = {};
        m.mesh->WriteAnimatedVertices(out, c.kind, m);
        EXPECT_EQ(out[0].x, 1.0f) << std::hex << c.kind;
        EXPECT_EQ(out[0].diffuse, c.colour) << std::hex << c.kind;
        EXPECT_EQ(out[0].u, c.u) << std::hex << c.kind;
    }
    ModelVertex untouched[4] = {};
    // Kind 5 writes nothing; a blended vertex 1 would have x = 2.
    m.mesh->WriteAnimatedVertices(untouched, 5, m);
    EXPECT_EQ(untouched[1].x, 0.0f);
    CModel still;
    ReadInto(still, Bytes(Quad(false, 0)));
    EXPECT_THROW(still.mesh->WriteAnimatedVertices(untouched, 0, still), Common::CException);
}

TEST_F(ModelTest, PackedBlendAtFullWeightIsJustBelowTheTarget)
{
    ModelFileSource s = Quad(true, 1, {0, 2});
    CModel m;
    ReadInto(m, Bytes(s), List({{1.0f, 0, 1}}));
    ModelVertex out[4] = {};
    m.mesh->WriteAnimatedVertices(out, 0, m);
    float scale;
    // The exact bit pattern of a scale a little under 2^-24, which is 1 / (4096 * 4096).
    // Multiplying 2 * 4096 * 4096 by it ends just short of 2, and the mesh must return that very
    // value.
    const std::uint32_t bits = 0x337FFFF3u;
    std::memcpy(&scale, &bits, 4);
    EXPECT_EQ(out[0].x, float(2 * 4096 * 4096) * scale);
    EXPECT_LT(out[0].x, 2.0f);
    EXPECT_EQ(out[0].diffuse, 0xFF000000u);
}

TEST_F(ModelTest, PackedFrameIsStoredBackAfterItsLastRelease)
{
    CModel m;
    ReadInto(m, Bytes(Quad(true, 1, {0, 1})));
    auto* mesh = dynamic_cast<CPackedTobMesh*>(m.mesh.get());
    ASSERT_NE(mesh, nullptr);
    BYTE* first = mesh->GetVertices(1);
    // Both calls return the same unpacked copy, and each needs its own release. Edits stay in that
    // copy until the last release packs them, so after the first one the stored x is still 4096,
    // which is 1.0.
    BYTE* second = mesh->GetVertices(1);
    EXPECT_EQ(first, second);
    reinterpret_cast<ModelVertex*>(first)[0].x = 3.3f;
    mesh->ReleaseVertices(1);
    EXPECT_EQ(mesh->GetPackedFrame(1)[0], 4096);
    mesh->ReleaseVertices(1);
    EXPECT_EQ(mesh->GetPackedFrame(1)[0], 13516); // 3.3 * 4096 truncated
    EXPECT_EQ(mesh->CachedFrames(), 0u);
    mesh->ReleaseVertices(0); // nothing cached: nothing happens
}

TEST_F(ModelTest, ExtractAndBlendFramesMakeStaticMeshes)
{
    CModel plain, packed;
    ReadInto(plain, Bytes(Quad(true, 0, {0, 4})));
    ReadInto(packed, Bytes(Quad(true, 1, {0, 4})));
    for (CModel* m : {&plain, &packed}) {
        // Extracting from a packed mesh also gives a CMshMesh with float positions, so x can be
        // copied from the first four bytes.
        MeshRef one = m->mesh->ExtractFrame(1);
        ASSERT_TRUE(dynamic_cast<CMshMesh*>(one.get()));
        float x;
        std::memcpy(&x, one->GetVertices(0), 4);
        EXPECT_EQ(x, 4.0f);
        // Weight 0.25 between x = 0 and x = 4 gives 1.
        MeshRef mid = m->mesh->BlendFrames(0, 1, false, false, 0.25f);
        std::memcpy(&x, mid->GetVertices(0), 4);
        EXPECT_EQ(x, 1.0f);
    }
}

// Emissive (1, 0.5, 0) with alpha 0.25 through every mode.
TEST_F(ModelTest, LightingModesSetTheirDeviceStates)
{
    CModel m;
    ReadInto(m, Bytes(Quad(false, 0)));
    m.SetMaterialColor(1.0f, 0.5f, 0.0f, 0.25f, -1);
    IDirect3DDevice8* d = CD3D8::GetInstance().GetDevice();
    struct Case {
        const char* name;
        ref_object<CMaterialLighting> object;
        // The ambient colour 0xFFFF7F00 is red 255, green 0.5 * 255 cut to 127 and blue 0, with
        // full alpha. The material's alpha of 0.25 travels in Diffuse.a instead.
        DWORD lighting, ambient, diffuseSource, ambientSource;
        float emissiveR, diffuseA;
    } cases[] = {
        {"emissive", ref_object<CMaterialLighting>(new CEmissiveLighting()), TRUE, 0, D3DMCS_MATERIAL,
         D3DMCS_MATERIAL, 1.0f, 0.25f},
        {"ambient vertex", ref_object<CMaterialLighting>(new CAmbientLighting(true)), TRUE, 0xFFFF7F00u,
         D3DMCS_COLOR1, D3DMCS_COLOR1, 0.0f, 0.25f},
        {"ambient", ref_object<CMaterialLighting>(new CFlaggedAmbientLighting(true, false, false)), TRUE,
         0xFFFF7F00u, D3DMCS_MATERIAL, D3DMCS_COLOR1, 0.0f, 0.25f},
    };
    for (const Case& c : cases) {
        // A marker value shows whether Apply writes the ambient state. The emissive mode has to
        // reset it to 0, because its colour goes into the material; the ambient modes put the
        // colour in the state and leave the material's emissive colour black.
        d->SetRenderState(D3DRS_AMBIENT, 0x12345678u);
        EXPECT_EQ(c.object->Apply(0, m), D3D_OK) << c.name;
        DWORD v = 0;
        d->GetRenderState(D3DRS_LIGHTING, &v);
        EXPECT_EQ(v, c.lighting) << c.name;
        d->GetRenderState(D3DRS_AMBIENT, &v);
        EXPECT_EQ(v, c.ambient) << c.name;
        d->GetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, &v);
        EXPECT_EQ(v, c.diffuseSource) << c.name;
        d->GetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, &v);
        EXPECT_EQ(v, D3DMCS_MATERIAL) << c.name;
        d->GetRenderState(D3DRS_AMBIENTMATERIALSOURCE, &v);
        EXPECT_EQ(v, c.ambientSource) << c.name;
        D3DMATERIAL8 mat{};
        d->GetMaterial(&mat);
        EXPECT_EQ(mat.Emissive.r, c.emissiveR) << c.name;
        EXPECT_EQ(mat.Emissive.g, c.emissiveR / 2) << c.name;
        EXPECT_EQ(mat.Emissive.a, 0.0f) << c.name;
        EXPECT_EQ(mat.Diffuse.a, c.diffuseA) << c.name;
        EXPECT_EQ(mat.Diffuse.r, 0.0f) << c.name;
        EXPECT_EQ(mat.Ambient.r, 0.0f) << c.name;
    }
    // Unlit only turns lighting off.
    d->SetRenderState(D3DRS_AMBIENT, 0x12345678u);
    CFlaggedUnlitLighting unlit(true, false);
    EXPECT_EQ(unlit.GetFlags(), 0x80000001u);
    EXPECT_EQ(unlit.Apply(0, m), D3D_OK);
    DWORD v = 1;
    d->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, 0u);
    d->GetRenderState(D3DRS_AMBIENT, &v);
    EXPECT_EQ(v, 0x12345678u);
    D3DMATERIAL8 mat{};
    d->GetMaterial(&mat);
    EXPECT_EQ(mat.Diffuse.a, 0.25f);
    // The model has a single material, so index 5 is refused with an error code.
    EXPECT_EQ(unlit.Apply(5, m), D3DERR_INVALIDCALL);
    EXPECT_EQ(CFlaggedEmissiveLighting(false, true).GetFlags(), 0x80000002u);
    EXPECT_EQ(CAmbientLighting(false).GetFlags(), 0u);
}

TEST_F(ModelTest, AmbientColourBytesOfAnyFloat)
{
    // The low byte of the truncated value (1.5 gives 382, so 126); values beyond the int range
    // saturate first, NaN gives 0.
    IDirect3DDevice8* d = CD3D8::GetInstance().GetDevice();
    ASSERT_EQ(ApplyLightingMode(d, 2, 1.5f, std::nanf(""), 1.0e30f, 1.0f), D3D_OK);
    DWORD ambient = 0;
    d->GetRenderState(D3DRS_AMBIENT, &ambient);
    // Red 382 = 0x17E leaves 7E, green from NaN is 00, and blue saturates at 0x7FFFFFFF, whose low
    // byte is FF.
    EXPECT_EQ(ambient, 0xFF7E00FFu);
    ASSERT_EQ(ApplyLightingMode(d, 2, -1.0e30f, INFINITY, 0.5f, 1.0f), D3D_OK);
    d->GetRenderState(D3DRS_AMBIENT, &ambient);
    // The lowest int, 0x80000000, ends in 00, infinity saturates upwards to FF, and 127 is 7F.
    EXPECT_EQ(ambient, 0xFF00FF7Fu);
}

TEST_F(ModelTest, DamagedModelsLoadAsNoModel)
{
    struct Case {
        const char* name;
        // The quad's bytes end with six 16-bit indices and then two 32-bit face materials. Going
        // back 8 + 12 bytes reaches the indices and + 4 the third of them, set to 9 with only four
        // vertices. The last four bytes are the second face's material, set to 1 with only one
        // material. The long name has length bytes 0 and 1, which is 256.
        std::function<void(std::vector<BYTE>&)> damage;
    } cases[] = {
        {"index out of range", [](std::vector<BYTE>& b) { b[b.size() - 8 - 12 + 4] = 9; }},
        {"face material out of range", [](std::vector<BYTE>& b) { b[b.size() - 4] = 1; }},
        {"unknown tag", [](std::vector<BYTE>& b) { b[0] = 'x'; }},
        {"version 4", [](std::vector<BYTE>& b) { b[3] = 4; }},
        {"long name", [](std::vector<BYTE>& b) { b[8] = 0; b[9] = 1; }},
    };
    for (const Case& c : cases) {
        auto bytes = Bytes(Quad(false, 0));
        c.damage(bytes);
        const auto mark = Mark();
        CModel m;
        ReadInto(m, bytes);
        // Damage in the data is logged and leaves an empty model; no exception reaches the caller.
        EXPECT_FALSE(m.mesh) << c.name;
        EXPECT_FALSE(m.indexBuffer) << c.name;
        EXPECT_NE(LogSince(mark).find("Failed Load:"), std::string::npos) << c.name;
    }
    // Every truncation of every kind.
    for (BYTE version = 0; version < 4; ++version)
        for (bool tob : {false, true}) {
            const auto bytes = Bytes(Quad(tob, version, tob ? std::vector<float>{0, 1} : std::vector<float>{0}));
            // From one byte: a memory stream over no bytes has no buffer at all.
            for (std::size_t n = 1; n < bytes.size(); ++n) {
                CModel m;
                ReadInto(m, std::vector<BYTE>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)));
                EXPECT_FALSE(m.mesh) << int(version) << tob << " " << n;
            }
        }
}

TEST_F(ModelTest, StaticModelsOfAnotherVertexSizeAreRefused)
{
    // A well-formed msh whose vertices hold positions only (12 bytes): merging, drawing and
    // collision all read 24-byte vertices, so it must not load.
    for (DWORD fvf : {DWORD(D3DFVF_XYZ), DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2)}) {
        ModelFileSource s = Quad(false, 0);
        std::vector<BYTE> bytes = Bytes(s);
        std::memcpy(bytes.data() + 4, &fvf, 4); // the vertex format follows the tag
        const std::vector<ModelVertex>& frame = s.frames[0];
        const BYTE* first = reinterpret_cast<const BYTE*>(frame.data());
        // Version 0 stores vertices as they lie in memory, so the frame can be found by its raw
        // bytes.
        auto at = std::search(bytes.begin(), bytes.end(), first, first + frame.size() * 24);
        ASSERT_NE(at, bytes.end());
        const std::size_t size = D3DXGetFVFVertexSize(fvf);
        // Rebuilds the vertex block: each position is kept and the rest of the new vertex size is
        // zero. The block then agrees with the declared format, so the refusal comes from the
        // vertex size, 12 for positions alone and 12 + 4 + 16 = 32 for the second format.
        std::vector<BYTE> vertices;
        for (const ModelVertex& v : frame) {
            const BYTE* p = reinterpret_cast<const BYTE*>(&v);
            vertices.insert(vertices.end(), p, p + 12);
            vertices.resize(vertices.size() + size - 12, 0);
        }
        // Taken as an index because erasing and inserting invalidate iterators.
        const std::size_t offset = std::size_t(at - bytes.begin());
        bytes.erase(at, at + std::ptrdiff_t(frame.size() * 24));
        bytes.insert(bytes.begin() + std::ptrdiff_t(offset), vertices.begin(), vertices.end());

        const auto mark = Mark();
        CModel m;
        ReadInto(m, bytes);
        EXPECT_FALSE(m.mesh) << std::hex << fvf;
        EXPECT_NE(LogSince(mark).find("Failed Load:"), std::string::npos) << std::hex << fvf;
    }
}

TEST_F(ModelTest, VertexBufferCopiesCheckTheBufferSize)
{
    IDirect3DDevice8* d = CD3D8::GetInstance().GetDevice();
    for (BYTE version : {0, 1})
        for (bool tob : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (tob ? " tob" : " msh"));
            CModel m;
            ReadInto(m, Bytes(Quad(tob, version, tob ? std::vector<float>{0, 1} : std::vector<float>{0})));
            ASSERT_TRUE(m.mesh);
            // One vertex too few and one too many: the buffer must match the four vertices
            // exactly, in both directions.
            for (UINT size : {24u * 3, 24u * 5}) {
                IDirect3DVertexBuffer8* vb = nullptr;
                ASSERT_EQ(d->CreateVertexBuffer(size, 0, kModelFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
                EXPECT_EQ(m.mesh->CopyToVertexBuffer(vb, 0), D3DERR_INVALIDCALL) << size;
                EXPECT_EQ(m.mesh->CopyFromVertexBuffer(vb), D3DERR_INVALIDCALL) << size;
                vb->Release();
            }
            // The right size copies a frame out and back.
            IDirect3DVertexBuffer8* vb = nullptr;
            ASSERT_EQ(d->CreateVertexBuffer(24 * 4, 0, kModelFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
            const std::vector<ModelVertex> want = Frame(m, 0);
            EXPECT_EQ(m.mesh->CopyToVertexBuffer(vb, 0), D3D_OK);
            EXPECT_EQ(m.mesh->CopyFromVertexBuffer(vb), D3D_OK);
            const std::vector<ModelVertex> got = Frame(m, 0);
            for (std::size_t i = 0; i < want.size(); ++i)
                ExpectVertex(got[i], want[i], "vertex " + std::to_string(i));
            vb->Release();
        }
}

TEST_F(ModelTest, ModelWithoutFacesRaisesNull)
{
    ModelFileSource s = Quad(false, 0);
    // Without faces the load raises CNullPointerException, as CSubsetTable does for an empty
    // reference. Unlike damaged bytes, this reaches the caller.
    s.indices.clear();
    s.faceMaterials.clear();
    CModel m;
    EXPECT_THROW(ReadInto(m, Bytes(s)), Common::CNullPointerException);
}

TEST_F(ModelTest, LoadsThroughTheFileSource)
{
    Put("box.msh", Bytes(Quad(false, 2)));
    CModel m;
    m.Create("box.msh", "", true, D3DPOOL_MANAGED);
    EXPECT_TRUE(m.mesh);
    // Set after the first load, so that the text found below belongs to the missing file.
    const auto mark = Mark();
    CModel missing;
    EXPECT_THROW(missing.Create("none.msh", "", true, D3DPOOL_MANAGED), Common::CException);
    EXPECT_NE(LogSince(mark).find("NotFound:none.msh"), std::string::npos);
}

TEST_F(ModelTest, CopiesShareGeometryAndCountTextures)
{
    CModel a;
    ReadInto(a, Bytes(Quad(true, 0, {0, 1})), List({{0, 0, 1}, {0, 0, 1}}));
    a.frame = 1;
    CModel b(a);
    EXPECT_EQ(b.frame, 1);
    EXPECT_EQ(b.subsets.get(), a.subsets.get());
    EXPECT_EQ(b.lighting.get(), a.lighting.get());
    EXPECT_EQ(b.animationList.get(), a.animationList.get());
    CModel c;
    // Assignment leaves the target's access state alone, so 6 survives the copy.
    c.vertexAccess = 6;
    c = a;
    EXPECT_EQ(c.vertexAccess, 6);
    c = c;
    EXPECT_EQ(c.name, "quad");
}

TEST_F(ModelTest, ReplaceTextureFolderNeedsOneCommonFolder)
{
    ModelFileSource s = Quad(false, 0);
    s.materials = {Material("a", 1, 1, 1, 1, "tex/old/a.bmp"), Material("b", 1, 1, 1, 1, "tex/old/b.bmp")};
    s.faceMaterials = {0, 1};
    CModel m;
    ReadInto(m, Bytes(s));
    // With no old folder given, the folder common to all textures is replaced and returned.
    EXPECT_EQ(m.ReplaceTextureFolder("tex/new", ""), "tex/old");
    EXPECT_EQ(m.materials[1].textureName, "tex/new/b.bmp");
    // One texture without a folder breaks the common one: the result is empty and no name changes.
    // Naming the old folder changes just the textures inside it.
    s.materials[1].texture = "b.bmp";
    CModel mixed;
    ReadInto(mixed, Bytes(s));
    EXPECT_EQ(mixed.ReplaceTextureFolder("x", ""), "");
    EXPECT_EQ(mixed.materials[0].textureName, "tex/old/a.bmp");
    EXPECT_EQ(mixed.ReplaceTextureFolder("x", "tex/old"), "tex/old");
    EXPECT_EQ(mixed.materials[0].textureName, "x/a.bmp");
    EXPECT_EQ(mixed.materials[1].textureName, "b.bmp");
    EXPECT_EQ(CModel().ReplaceTextureFolder("x", "y"), "");
}

} // namespace

namespace {

TEST(ModelMeshHelpers, VertexSizesAndSpheres)
{
    struct Case {
        DWORD fvf;
        // 0x142 is position 12, colour 4 and one texture pair 8, together 24. The bits from 0x100
        // up count the texture sets: 2 add 16 bytes, 8 add 64, and a count above eight gives size
        // 0.
        UINT size;
    } cases[] = {{0x142, 24}, {D3DFVF_XYZ, 12}, {D3DFVF_XYZ | D3DFVF_NORMAL | 0x200, 40}, {0x800 | D3DFVF_XYZ, 76},
                 {0x900 | D3DFVF_XYZ, 0}, {0xF00 | D3DFVF_XYZ, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    // The centre is the mean of the points, (3/3, 3/3), and the radius the distance to the
    // farthest one, (1, 3), which is 2.
    const float points[] = {0, 0, 0, 2, 0, 0, 1, 3, 0};
    D3DXVECTOR3 centre;
    float radius = -1;
    ASSERT_EQ(D3DXComputeBoundingSphere(points, 3, D3DFVF_XYZ, &centre, &radius), D3D_OK);
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, 1.0f);
    EXPECT_FLOAT_EQ(radius, 2.0f);
    ASSERT_EQ(D3DXComputeBoundingSphere(points, 0, D3DFVF_XYZ, &centre, &radius), D3D_OK);
    EXPECT_EQ(radius, 0.0f);
    // Fifteen texture sets have no vertex size, so no mesh is created.
    EXPECT_FALSE(bren::CreateMeshByTag(bren::kModelTagMsh, 0xF02, 3, 1));
}

} // namespace
