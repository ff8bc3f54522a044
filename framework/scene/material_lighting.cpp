/*
 * Turns a material's colour into fixed-function lighting states and builds the set of lighting
 * objects. Apply passes the colour of material n to ApplyLightingMode together with the mode of
 * the derived class, so the kinds differ through GetMode and GetFlags rather than through device
 * code of their own. MakeLightingObjects creates the objects and hands each to a
 * CLightingResource, which owns it from then on.
 */
#include "framework/scene/material_lighting.h"

#include <memory>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_resource.h"
#include "framework/scene/maths.h"
#include "framework/scene/model.h"

namespace bren {

namespace {

// The low byte of the truncated value, as the stored files expect; out-of-range values saturate first.
BYTE ColourByte(float c) { return static_cast<BYTE>(TruncToInt32(c * 255.0f)); }

} // namespace

// The chained calls stop at the first failure and return its code, leaving the states set before
// it in place. An unknown mode touches nothing and reports success.
HRESULT ApplyLightingMode(IDirect3DDevice8* device, int mode, float r, float g, float b, float a)
{
    HRESULT hr = D3D_OK;
    switch (mode) {
    case 0:
        return device->SetRenderState(D3DRS_LIGHTING, FALSE);
    case 1: {
        D3DMATERIAL8 m{};
        // With lighting on, the output alpha comes from the diffuse colour, so only its alpha is
        // filled in; the visible colour comes from the emissive term.
        m.Diffuse = {0, 0, 0, a};
        m.Emissive = {r, g, b, 0};
        if (FAILED(hr = device->SetMaterial(&m)) || FAILED(hr = device->SetRenderState(D3DRS_LIGHTING, TRUE)) ||
            FAILED(hr = device->SetRenderState(D3DRS_AMBIENT, 0)) ||
            FAILED(hr = device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL)) ||
            FAILED(hr = device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL)))
            return hr;
        return device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    }
    // The two modes differ only in the diffuse source: mode 2 takes it from the vertex colour,
    // mode 3 from the material.
    case 2:
    case 3: {
        D3DMATERIAL8 m{};
        m.Diffuse = {0, 0, 0, a};
        // For r = 1, g = 0.5, b = 0 the bytes are 255, 127 and 0, which gives 0xFFFF7F00.
        const DWORD ambient = 0xFF000000u | (DWORD(ColourByte(r)) << 16) | (DWORD(ColourByte(g)) << 8) |
                              DWORD(ColourByte(b));
        if (FAILED(hr = device->SetMaterial(&m)) || FAILED(hr = device->SetRenderState(D3DRS_LIGHTING, TRUE)) ||
            FAILED(hr = device->SetRenderState(D3DRS_AMBIENT, ambient)) ||
            FAILED(hr = device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE,
                                               mode == 2 ? D3DMCS_COLOR1 : D3DMCS_MATERIAL)) ||
            FAILED(hr = device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL)))
            return hr;
        return device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    }
    default:
        return D3D_OK;
    }
}

HRESULT CMaterialLighting::Apply(DWORD n, const CModel& model)
{
    // A material index the model does not have is refused rather than read past the vector.
    if (n >= model.materials.size())
        return D3DERR_INVALIDCALL;
    const D3DCOLORVALUE& c = model.materials[n].Colour();
    return ApplyLightingMode(CD3D8::GetInstance().GetDevice(), GetMode(), c.r, c.g, c.b, c.a);
}

// Takes ownership, so lighting must come from new and must not be deleted elsewhere.
CLightingResource::CLightingResource(CMaterialLighting* lighting)
    : CD3DResource(kRestorableResourceKey), lighting_(lighting)
{
}

CLightingResource::~CLightingResource() = default;

std::vector<ref_object<CD3DResource>> MakeLightingObjects()
{
    std::vector<CMaterialLighting*> objects = {new CUnlitLighting, new CEmissiveLighting, new CAmbientLighting(false)};
    // The pair {false, false} still carries 0x80000000, so it stays distinct from the plain
    // object, whose flags are 0.
    const bool pairs[4][2] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& p : pairs)
        objects.push_back(new CFlaggedUnlitLighting(p[0], p[1]));
    for (const auto& p : pairs)
        objects.push_back(new CFlaggedEmissiveLighting(p[0], p[1]));
    for (const auto& p : pairs)
        objects.push_back(new CFlaggedAmbientLighting(p[0], p[1], false));
    std::vector<ref_object<CD3DResource>> holders;
    for (CMaterialLighting* o : objects)
        holders.push_back(ref_object<CD3DResource>(new CLightingResource(o)));
    return holders;
}

} // namespace bren
