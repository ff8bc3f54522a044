/*
 * Supplies model tests with small models built in memory and a fixture that serves them by name.
 * Quad describes a model, Bytes serialises it with the model writer, and the fixture either stores
 * the bytes with Put for loading through the device's file source or reads them directly with
 * ReadInto. SetUp installs the in-memory provider on the shared device object, and TearDown
 * removes it together with presets and textures, so that state does not leak into the next test.
 */
#pragma once
// Model files built in memory and served through the device's file source, on the recording
// device.
#include <cstring>
#include <string>
#include <vector>

#include "framework/gfx/render_preset.h"
#include "framework/scene/model.h"
#include "framework/scene/model_writer.h"
#include "tests/framework/gfx/texture_fixture.h"

namespace modeltest {

using namespace bren;

// What model tests leave behind: the presets, the cached textures and the file source.
inline void ReleaseSceneResources()
{
    ClearRenderPresets();
    CollectTextures(1);
    CollectTextures(2);
    CD3D8::GetInstance().fileSource.release();
}

inline ModelVertex V(float x, float y, float z, D3DCOLOR c = 0xFFFFFFFFu, float u = 0, float v = 0)
{
    return ModelVertex{x, y, z, c, u, v};
}

inline ModelFileMaterial Material(const std::string& name, float r = 1, float g = 1, float b = 1, float a = 1,
                                  const std::string& texture = "")
{
    ModelFileMaterial m;
    m.name = name;
    m.texture = texture;
    m.material.Emissive = {r, g, b, a};
    return m;
}

// A unit quad (four vertices, two faces), one frame per offset along x.
inline ModelFileSource Quad(bool tob, BYTE version, const std::vector<float>& offsets = {0})
{
    ModelFileSource s;
    s.tob = tob;
    s.version = version;
    s.name = "quad";
    s.materials = {Material("plate")};
    for (std::size_t f = 0; f < offsets.size(); ++f) {
        const float o = offsets[f];
        // The frame number goes into the low byte of the first vertex's colour, so a test can tell
        // which frame it got. With offsets {0, 2}, frame 1 spans x from 2 to 3 and its first
        // colour is 0xFF000001.
        s.frames.push_back({V(o, 0, 0, 0xFF000000u | DWORD(f), 0, 0), V(o + 1, 0, 0, 0xFF00FF00u, 1, 0),
                            V(o + 1, 1, 0, 0xFFFF0000u, 1, 1), V(o, 1, 0, 0xFF0000FFu, 0, 1)});
        if (tob)
            s.frameNames.push_back("pose" + std::to_string(f));
    }
    // The two triangles share the diagonal from vertex 0 to vertex 2; faceMaterials then holds one
    // material index per face, both naming "plate".
    s.indices = {0, 1, 2, 0, 2, 3};
    s.faceMaterials = {0, 0};
    return s;
}

inline std::vector<BYTE> Bytes(const ModelFileSource& s)
{
    std::vector<BYTE> out;
    std::string error;
    // ADD_FAILURE is used because the fatal ASSERT macros only work in functions returning void.
    // The test is marked failed but runs on with whatever was written.
    if (!WriteModelFile(s, out, error))
        ADD_FAILURE() << error;
    return out;
}

// Records what presets are offered.
class ProbePreset final : public CRenderPreset {
public:
    void Enqueue(CTransformNode*, float depth, int material, CModel* model) override
    {
        calls.push_back({depth, material, model});
    }
    struct Call {
        float depth;
        int material;
        CModel* model;
    };
    // Calls pile up in the order they arrive, and the model pointers are only recorded, not owned.
    std::vector<Call> calls;
};

class ModelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        gfxtest::GfxTest::SetUp();
        bren::SetMessageBoxHook(&gfxtest::QuietBox);
        // A fatal failure leaves SetUp at this point, so provider_ is still null if the device did
        // not start.
        ASSERT_TRUE(Start());
        provider_ = new gfxtest::MemoryProvider();
        bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(provider_);
        ClearRenderPresets();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the scene's resources go first, then the base fixture is torn
        // down.
        ReleaseSceneResources();
        gfxtest::GfxTest::TearDown();
    }

    // A plain pointer to the provider handed to the device's fileSource in SetUp; use it only
    // while that reference is in place, so not after ReleaseSceneResources.
    gfxtest::MemoryProvider* provider_ = nullptr;

    void Put(const std::string& name, const std::vector<BYTE>& bytes)
    {
        provider_->files[name] = gfxtest::Bytes(bytes.begin(), bytes.end());
    }

    // Reads a model from bytes (header present).
    void ReadInto(CModel& m, const std::vector<BYTE>& bytes, const ref_object<CAnimationList>& list = {},
                  bool compact = false)
    {
        CMemoryStream s(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
        m.Read(s, std::string(), list, compact, false, D3DPOOL_MANAGED);
    }

    static std::vector<ModelVertex> Frame(CModel& m, DWORD frame)
    {
        const BYTE* p = m.GetVertices(frame);
        // The vertices are copied out before ReleaseVertices, so the result does not depend on the
        // lifetime of the model's buffer. If no data comes back, the vector keeps its default
        // vertices. The copy counts 24 bytes per vertex: five floats and one 32-bit colour.
        std::vector<ModelVertex> out(m.mesh->GetVertexCount());
        if (p)
            std::memcpy(out.data(), p, out.size() * 24);
        m.ReleaseVertices(frame, false);
        return out;
    }

    // One animation of the given keys.
    static ref_object<CAnimationList> List(const std::vector<AnimationFrame>& keys)
    {
        auto* list = new CAnimationList();
        CAnimationEntry e;
        e.name = "act";
        // With no keys the animation "act" still exists as number 0, but has no frames.
        if (!keys.empty()) {
            e.frames.reset(new AnimationFrame[keys.size()], true, DWORD(keys.size()), true);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                e.frames.get()[i] = keys[i];
                // Both ends of a blend count as used. Keys blending 4 to 7 and 7 to 2 give the
                // poses 2, 4 and 7.
                list->posesInUse.insert(keys[i].poseFrom);
                list->posesInUse.insert(keys[i].poseTo);
            }
        }
        list->entries.push_back(e);
        list->numbersByName["act"] = 0;
        return ref_object<CAnimationList>(list);
    }
};

// Compares exactly, which suits vertices that were stored and read back; where tells the caller's
// vertices apart in the output.
inline void ExpectVertex(const ModelVertex& got, const ModelVertex& want, const std::string& where)
{
    EXPECT_EQ(got.x, want.x) << where;
    EXPECT_EQ(got.y, want.y) << where;
    EXPECT_EQ(got.z, want.z) << where;
    EXPECT_EQ(got.diffuse, want.diffuse) << where;
    EXPECT_EQ(got.u, want.u) << where;
    EXPECT_EQ(got.v, want.v) << where;
}

} // namespace modeltest
