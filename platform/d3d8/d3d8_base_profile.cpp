// What the adapter offers: the profiles and the IDirect3D8 queries over them.
#include "platform/d3d8/d3d8_base.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/d3d8_base_internal.h"

namespace platform::d3d {

// ---------------------------------------------------------------- profiles

AdapterProfile DefaultProfile()
{
    AdapterProfile p;
    const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    // Four sizes in two formats give eight modes, with the 32-bit ones first: index 0 is 640x480
    // X8R8G8B8 and index 4 is 640x480 R5G6B5. EnumAdapterModes exposes this order.
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto& s : sizes)
            p.modes.push_back({s[0], s[1], 60, f});
    // The desktop format also decides which display format CheckDeviceType accepts for a windowed
    // device.
    p.desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    // CheckDeviceFormat uses this list when the usage names neither a render target nor a depth
    // buffer. Compressed formats are absent here and come with the "dxt" profile.
    p.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                        D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
    p.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    p.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    // D3DMULTISAMPLE_NONE needs no entry, because CheckDeviceMultiSampleType accepts it before
    // searching the list.
    p.multiSampleTypes = {2, 4};
    D3DCAPS8& c = p.caps;
    c.DeviceType = D3DDEVTYPE_HAL;
    // CreateDevice tests this bit before it allows hardware or mixed vertex processing.
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_ALPHA;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = 0x1F;
    // Every D3DCMP_ function maps onto a fixed-function depth and alpha test.
    c.ZCmpCaps = c.AlphaCmpCaps = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                                  D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL |
                                  D3DPCMPCAPS_ALWAYS;
    c.MaxTextureWidth = 4096;
    c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxActiveLights = kMaxActiveLights;
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = 4;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    // SetStreamSource and GetStreamSource test against the same number written as a literal, so
    // the two must change together.
    c.MaxStreams = 16;
    c.MaxStreamStride = 256;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = 96;
    // Version 0.0 tells callers that there are no pixel shaders.
    c.PixelShaderVersion = D3DPS_VERSION(0, 0);
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

AdapterProfile NamedProfile(const std::string& name)
{
    // Each name is a small change to the default profile. An unknown name is not reported: it
    // returns the default unchanged.
    AdapterProfile p = DefaultProfile();
    if (name == "desktop16")
        p.desktop.Format = D3DFMT_R5G6B5;
    else if (name == "no-hwtnl") {
        // Without this bit CreateDevice accepts only software vertex processing.
        p.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        p.caps.VertexShaderVersion = 0;
    } else if (name == "pure")
        p.caps.DevCaps |= D3DDEVCAPS_PUREDEVICE;
    else if (name == "no-mipmap")
        p.caps.TextureCaps &= ~D3DPTEXTURECAPS_MIPMAP;
    else if (name == "dxt")
        for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
            p.textureFormats.push_back(f);
    return p;
}

// ---------------------------------------------------------------- Direct3D object

ProfileDirect3D::ProfileDirect3D(AdapterProfile profile, std::shared_ptr<CallScript> script)
    : profile_(std::move(profile)), script_(std::move(script))
{
}

bool ProfileDirect3D::TypeOk(UINT adapter, D3DDEVTYPE type) const
{
    // There is a single adapter, number 0. The reference device exists only when the profile turns
    // it on.
    return adapter == 0 && (type == D3DDEVTYPE_HAL || (type == D3DDEVTYPE_REF && profile_.referenceDevice));
}

bool ProfileDirect3D::DisplayFormatOk(D3DFORMAT f) const
{
    for (auto& m : profile_.modes)
        if (m.Format == f)
            return true;
    // The desktop is tested apart from the modes because a profile can set its format without
    // listing a mode for it.
    return profile_.desktop.Format == f;
}

UINT ProfileDirect3D::GetAdapterCount()
{
    script_->Record("GetAdapterCount()");
    return 1;
}

HRESULT ProfileDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id)
{
    // A scripted failure is returned before the arguments are looked at, so it wins over an
    // invalid call. The other queries that call Check follow the same order.
    HRESULT hr = script_->Check("GetAdapterIdentifier");
    if (FAILED(hr))
        return hr;
    if (adapter != 0 || !id)
        return D3DERR_INVALIDCALL;
    // Clearing the whole structure leaves the fields not written below at zero. snprintf then cuts
    // long strings to fit and terminates them.
    std::memset(id, 0, sizeof *id);
    std::snprintf(id->Driver, sizeof id->Driver, "%s", "thv");
    std::snprintf(id->Description, sizeof id->Description, "%s", profile_.description.c_str());
    return D3D_OK;
}

// A wrong adapter number gives zero modes instead of an error, so a loop over the count simply
// does nothing.
UINT ProfileDirect3D::GetAdapterModeCount(UINT adapter) { return adapter == 0 ? UINT(profile_.modes.size()) : 0; }

HRESULT ProfileDirect3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out)
{
    HRESULT hr = script_->Check("EnumAdapterModes");
    if (FAILED(hr))
        return hr;
    if (adapter != 0 || !out || mode >= profile_.modes.size())
        return D3DERR_INVALIDCALL;
    *out = profile_.modes[mode];
    return D3D_OK;
}

HRESULT ProfileDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out)
{
    HRESULT hr = script_->Check("GetAdapterDisplayMode");
    // Recording comes before the failure test, so a call made to fail by the script still appears
    // in the transcript.
    script_->Record("GetAdapterDisplayMode()");
    if (FAILED(hr))
        return hr;
    if (adapter != 0 || !out)
        return D3DERR_INVALIDCALL;
    *out = profile_.desktop;
    return D3D_OK;
}

static bool Is32(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; }

HRESULT ProfileDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back,
                                         BOOL windowed)
{
    HRESULT hr = script_->Check("CheckDeviceType");
    if (FAILED(hr))
        return hr;
    if (!TypeOk(adapter, type) || !DisplayFormatOk(display))
        return D3DERR_NOTAVAILABLE;
    // A window shares the desktop's display mode, so no other display format can be used with it.
    if (windowed && display != profile_.desktop.Format)
        return D3DERR_NOTAVAILABLE;
    // Display and back buffer must have the same colour layout, while alpha in the back buffer is
    // allowed for the 32-bit and 1555 cases. X8R8G8B8 with A8R8G8B8 passes, and R5G6B5 with
    // X8R8G8B8 does not.
    bool ok = (Is32(display) && Is32(back)) || (display == D3DFMT_R5G6B5 && back == D3DFMT_R5G6B5) ||
              (display == D3DFMT_X1R5G5B5 && (back == D3DFMT_X1R5G5B5 || back == D3DFMT_A1R5G5B5));
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT ProfileDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, DWORD usage,
                                           D3DRESOURCETYPE rtype, D3DFORMAT f)
{
    HRESULT hr = script_->Check("CheckDeviceFormat");
    script_->Record("CheckDeviceFormat(" + std::to_string(usage) + "," + std::to_string(rtype) + "," +
                    std::to_string(f) + ")");
    if (FAILED(hr))
        return hr;
    if (!TypeOk(adapter, type) || !DisplayFormatOk(display))
        return D3DERR_NOTAVAILABLE;
    // The usage bits pick the list, and depth-stencil wins if both bits are set. The resource type
    // is only recorded and has no effect on the answer.
    const std::vector<D3DFORMAT>* list = &profile_.textureFormats;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        list = &profile_.depthFormats;
    else if (usage & D3DUSAGE_RENDERTARGET)
        list = &profile_.renderTargetFormats;
    return HasFormat(*list, f) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT ProfileDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                                    D3DMULTISAMPLE_TYPE ms)
{
    HRESULT hr = script_->Check("CheckDeviceMultiSampleType");
    if (FAILED(hr))
        return hr;
    // The surface format and windowed flag are ignored: support depends on the sample type alone.
    if (!TypeOk(adapter, type))
        return D3DERR_NOTAVAILABLE;
    if (ms == D3DMULTISAMPLE_NONE)
        return D3D_OK;
    return std::find(profile_.multiSampleTypes.begin(), profile_.multiSampleTypes.end(), ms) !=
                   profile_.multiSampleTypes.end()
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT ProfileDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                                D3DFORMAT depth)
{
    HRESULT hr = script_->Check("CheckDepthStencilMatch");
    if (FAILED(hr))
        return hr;
    if (!TypeOk(adapter, type))
        return D3DERR_NOTAVAILABLE;
    // The display and render target formats are not considered, so any depth format in the profile
    // matches every target.
    return HasFormat(profile_.depthFormats, depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT ProfileDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps)
{
    HRESULT hr = script_->Check("GetDeviceCaps");
    if (FAILED(hr))
        return hr;
    if (!caps || !TypeOk(adapter, type))
        return D3DERR_INVALIDCALL;
    *caps = profile_.caps;
    // The profile's caps say HAL, so the type is overwritten to make a reference device describe
    // itself correctly.
    caps->DeviceType = type;
    return D3D_OK;
}

HRESULT ProfileDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                                      D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out)
{
    // The text is built and recorded before any check, so it shows the parameters as the caller
    // passed them, before the back-buffer count is lowered.
    std::string args = params ? std::to_string(params->BackBufferWidth) + "x" + std::to_string(params->BackBufferHeight) +
                                    "," + std::to_string(params->BackBufferFormat) + ",bb" +
                                    std::to_string(params->BackBufferCount) + ",ms" +
                                    std::to_string(params->MultiSampleType) + "," + Hex(behaviour)
                              : "null";
    script_->Record("CreateDevice(" + args + ")");
    // Clearing the output first means that every failure below leaves the caller with a null
    // device.
    if (out)
        *out = nullptr;
    if (!out || !params || !TypeOk(adapter, type))
        return D3DERR_INVALIDCALL;
    // Lowering the back-buffer count happens before a failure is reported, as drivers do.
    if (params->BackBufferCount > maxBackBufferCount) {
        // The caller's structure is changed but the call still fails. If the limit is 3, a request
        // for 5 comes back as 3, and the caller can try again with the same structure. The script
        // is consulted on this path too, so that a scripted error takes precedence.
        params->BackBufferCount = maxBackBufferCount;
        HRESULT hr = script_->Check("CreateDevice");
        return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    }
    HRESULT hr = script_->Check("CreateDevice");
    if (FAILED(hr))
        return hr;
    DWORD vp = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                            D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of the three vertex processing flags must be set. None at all, or two together,
    // matches no single flag and is refused.
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Mixed processing needs the hardware bit as well; only software processing does without it.
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(profile_.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return D3DERR_INVALIDCALL;
    if ((behaviour & D3DCREATE_PUREDEVICE) && !(profile_.caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    // Multisampling requires the discard swap effect. Support is asked through the public query,
    // so a failure scripted for CheckDeviceMultiSampleType also makes device creation fail.
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE &&
        (params->SwapEffect != D3DSWAPEFFECT_DISCARD ||
         FAILED(CheckDeviceMultiSampleType(adapter, type, params->BackBufferFormat, params->Windowed,
                                           params->MultiSampleType))))
        return D3DERR_INVALIDCALL;
    if (params->EnableAutoDepthStencil && !HasFormat(profile_.depthFormats, params->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    BaseDevice* device = MakeDevice(type, focus, behaviour, *params, &hr);
    // hr is still a success code on entry to MakeDevice, so a null device with no error set is
    // reported as D3DERR_NOTAVAILABLE.
    if (!device)
        return FAILED(hr) ? hr : D3DERR_NOTAVAILABLE;
    *params = device->PresentParameters();
    *out = device;
    // By now the caller's parameters have been replaced with those the device reports, so values
    // the device settled itself are visible to the caller.
    return D3D_OK;
}

} // namespace platform::d3d
