#pragma once
// Geography tests: models built in memory, served by name through a provider that is both the
// device's file source and the game's mount list, and counted as they are opened; the recording
// device; an empty geography model cache before and after every test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/scene/collision.h"
#include "game/resource/media.h"
#include "game/world/geography/geography_model.h"
#include "game/world/geography/geography_set.h"
#include "tests/framework/scene/model_test_support.h"

namespace geotest {

using namespace bren;

class CountingProvider final : public CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return files.count(name) ? name : std::string(); }
    StreamRef Open(const std::string& name) override
    {
        ++opens[name];
        auto it = files.find(name);
        if (it == files.end())
            return StreamRef();
        return StreamRef(new CMemoryStream(it->second.data(), DWORD(it->second.size()), STREAM_GENERIC_READ,
                                           GROWTH_FIXED));
    }
    std::map<std::string, std::vector<BYTE>> files;
    std::map<std::string, int> opens;
};

// One face: corners clockwise seen from the side it faces.
struct Face {
    D3DXVECTOR3 a, b, c, d;
};

// Facing up at height y.
inline Face Floor(float x0, float z0, float x1, float z1, float y)
{
    return {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
}

// In the plane z = const, facing -z.
inline Face WallZ(float z, float x0, float x1, float y0, float y1)
{
    return {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
}

// A model of quads (two triangles each), all of one material unless materials says more.
inline ModelFileSource Model(const std::vector<Face>& faces, std::vector<std::string> materials = {"atrib0:1"})
{
    ModelFileSource s;
    s.name = "geo";
    for (const auto& m : materials)
        s.materials.push_back(modeltest::Material(m));
    for (const Face& f : faces) {
        const WORD base = WORD(s.frames.empty() ? 0 : s.frames[0].size());
        if (s.frames.empty())
            s.frames.emplace_back();
        for (const D3DXVECTOR3* p : {&f.a, &f.b, &f.c, &f.d})
            s.frames[0].push_back(modeltest::V(p->x, p->y, p->z));
        s.indices.insert(s.indices.end(), {base, WORD(base + 1), WORD(base + 2), base, WORD(base + 2), WORD(base + 3)});
        const DWORD material = DWORD(s.faceMaterials.size() / 2) % DWORD(materials.size());
        s.faceMaterials.insert(s.faceMaterials.end(), {material, material});
    }
    return s;
}

// A model of one triangle.
inline ModelFileSource Triangle()
{
    ModelFileSource s = Model({Floor(0, 0, 1, 1, 0)});
    s.indices.resize(3);
    s.faceMaterials.resize(1);
    return s;
}

class GeoTest : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        files_ = new CountingProvider();
        ProviderRef provider(files_);
        CD3D8::GetInstance().fileSource = provider;
        thv::GetMountList() = ref_object<CMountList>(new CMountList());
        thv::GetMountList()->Add(provider);
        thv::ClearGeographyModelCache();
        D3DXMatrixIdentity(&identity_);
        root_ = CreateTransformNode("root", identity_);
    }
    void TearDown() override
    {
        thv::ClearGeographyModelCache();
        thv::GetMountList() = ref_object<CMountList>(new CMountList());
        ModelTest::TearDown();
    }

    void PutModel(const std::string& name, const ModelFileSource& source) { files_->files[name] = modeltest::Bytes(source); }
    void PutText(const std::string& name, const std::string& text) { files_->files[name].assign(text.begin(), text.end()); }
    int Opens(const std::string& name) { return files_->opens[name]; }

    // Fixed, with collision, no visual, from src.
    static thv::CGeographyDef Collision(const std::string& src, std::uint8_t type = thv::GEO_FIXED)
    {
        thv::CGeographyDef d;
        d.src = src;
        d.collision = true;
        d.collisionType = type;
        return d;
    }

    CountingProvider* files_ = nullptr;
    D3DXMATRIX identity_;
    TransformNodeRef root_;
};

} // namespace geotest
