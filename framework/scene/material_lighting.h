#pragma once
// How the fixed-function lighting treats a model's materials: unlit, the material colour as
// emissive light, or as ambient light (optionally times the vertex colours). Each kind also
// exists flagged, carrying the blend options of frame-animated models.
#include <memory>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CModel;

class CMaterialLighting {
public:
    virtual ~CMaterialLighting() = default;
    virtual DWORD GetFlags() const { return 0; }
    virtual DWORD Reserved(DWORD, DWORD) { return 0; }
    // Sets the device's lighting states for material n of the model.
    virtual HRESULT Apply(DWORD n, const CModel& model);
    virtual void Begin() {}
    virtual void End() {}
    virtual void Reset() {}
    virtual int GetMode() const = 0;
};

class CUnlitLighting : public CMaterialLighting {
public:
    int GetMode() const override { return 0; }
};

class CEmissiveLighting : public CMaterialLighting {
public:
    int GetMode() const override { return 1; }
};

class CAmbientLighting : public CMaterialLighting {
public:
    explicit CAmbientLighting(bool useVertexColour) : useVertexColour(useVertexColour) {}
    int GetMode() const override { return useVertexColour ? 2 : 3; }
    BYTE useVertexColour;
};

// 0x80000000, plus 1 for colour blending, plus 2 for texture-coordinate blending.
inline DWORD LightingFlags(bool option1, bool option2)
{
    return 0x80000000u | (option1 ? 1u : 0u) | (option2 ? 2u : 0u);
}

class CFlaggedUnlitLighting : public CMaterialLighting {
public:
    CFlaggedUnlitLighting(bool option1, bool option2) : flags(LightingFlags(option1, option2)) {}
    DWORD GetFlags() const override { return flags; }
    int GetMode() const override { return 0; }
    DWORD flags;
};

class CFlaggedEmissiveLighting : public CMaterialLighting {
public:
    CFlaggedEmissiveLighting(bool option1, bool option2) : flags(LightingFlags(option1, option2)) {}
    DWORD GetFlags() const override { return flags; }
    int GetMode() const override { return 1; }
    DWORD flags;
};

class CFlaggedAmbientLighting : public CMaterialLighting {
public:
    CFlaggedAmbientLighting(bool option1, bool option2, bool useVertexColour)
        : flags(LightingFlags(option1, option2)), useVertexColour(useVertexColour)
    {
    }
    DWORD GetFlags() const override { return flags; }
    int GetMode() const override { return useVertexColour ? 2 : 3; }
    DWORD flags;
    BYTE useVertexColour;
};

// A lighting object in the device's list of restorable objects; the three device events go
// to the object's three event operations.
class CLightingResource final : public CD3DResource {
public:
    explicit CLightingResource(CMaterialLighting* lighting);
    ~CLightingResource() override;
    void OnDestroy() override { lighting_->Begin(); }
    void OnInvalidate() override { lighting_->End(); }
    void OnRestore() override { lighting_->Reset(); }
    const CMaterialLighting& Lighting() const { return *lighting_; }

private:
    std::unique_ptr<CMaterialLighting> lighting_;
};

// The fifteen lighting objects the device registers at start-up: unlit, emissive,
// ambient (no vertex colour), then the flagged unlit, emissive and ambient kinds, each with the
// option pairs (1,1), (1,0), (0,1), (0,0).
std::vector<ref_object<CD3DResource>> MakeLightingObjects();

// The sequence Apply performs for a mode with material colour (r, g, b) and alpha a.
HRESULT ApplyLightingMode(IDirect3DDevice8* device, int mode, float r, float g, float b, float a);

} // namespace bren
