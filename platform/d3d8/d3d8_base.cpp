#include "platform/d3d8/d3d8_base.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>

namespace platform::d3d {

std::string Hex(DWORD v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%#010x", v);
    return buf;
}

static std::string Dec(unsigned long long v) { return std::to_string(v); }

UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT n)
{
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n * 2;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
    }
}

static bool IsCompressed(D3DFORMAT f)
{
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// ---------------------------------------------------------------- profiles

AdapterProfile DefaultProfile()
{
    AdapterProfile p;
    const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto& s : sizes)
            p.modes.push_back({s[0], s[1], 60, f});
    p.desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    p.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                        D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
    p.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    p.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    p.multiSampleTypes = {2, 4};
    D3DCAPS8& c = p.caps;
    c.DeviceType = D3DDEVTYPE_HAL;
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
    c.MaxStreams = 16;
    c.MaxStreamStride = 256;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = 96;
    c.PixelShaderVersion = D3DPS_VERSION(0, 0);
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

AdapterProfile NamedProfile(const std::string& name)
{
    AdapterProfile p = DefaultProfile();
    if (name == "desktop16")
        p.desktop.Format = D3DFMT_R5G6B5;
    else if (name == "no-hwtnl") {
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

// ---------------------------------------------------------------- call script

void CallScript::Fail(const std::string& name, HRESULT hr, int skip, int times)
{
    rules_.push_back({name, hr, skip, times});
}

HRESULT CallScript::Check(const std::string& name)
{
    ++counts_[name];
    for (auto& r : rules_) {
        if (r.name != name || r.times == 0)
            continue;
        if (r.skip > 0) {
            --r.skip;
            continue;
        }
        if (r.times > 0)
            --r.times;
        return r.hr;
    }
    return S_OK;
}

int CallScript::Count(const std::string& name) const
{
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

// ---------------------------------------------------------------- objects

DeviceChild::DeviceChild(BaseDevice* d, D3DPOOL p, bool counted) : device(d), pool(p), countsAsDefault(counted)
{
    if (device)
        device->Attach(this);
}

DeviceChild::~DeviceChild()
{
    if (device)
        device->Detach(this);
}

BufferData::BufferData(BaseDevice* d, UINT size, DWORD u, D3DPOOL p, DWORD f, bool v)
    : DeviceChild(d, p, p == D3DPOOL_DEFAULT), bytes(size), usage(u), fvfOrFormat(f), vertex(v)
{
}

BufferData::~BufferData()
{
    if (device)
        device->OnBufferDestroyed(this);
}

HRESULT BufferData::DoLock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    if (data)
        *data = nullptr;
    if (device && device->Script().Active()) {
        HRESULT hr = device->Script().Check(Name() + "::Lock");
        device->Script().Record(Name() + "::Lock(" + Dec(offset) + "," + Dec(size) + "," + Hex(flags) + ")");
        if (FAILED(hr))
            return hr;
    }
    if (!data || locked)
        return D3DERR_INVALIDCALL;
    if (size == 0 && offset == 0)
        size = UINT(bytes.size());
    if (offset > bytes.size() || size > bytes.size() - offset)
        return D3DERR_INVALIDCALL;
    locked = true;
    lockFlags = flags;
    lockOffset = offset;
    lockSize = size;
    *data = bytes.data() + offset;
    return D3D_OK;
}

HRESULT BufferData::DoUnlock()
{
    if (device && device->Script().Active()) {
        HRESULT hr = device->Script().Check(Name() + "::Unlock");
        if (FAILED(hr))
            return hr;
    }
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    if (device && !(lockFlags & D3DLOCK_READONLY))
        device->OnBufferUploaded(this, lockOffset, lockSize);
    return D3D_OK;
}

static HRESULT GiveDevice(BaseDevice* d, IDirect3DDevice8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = d;
    if (!d)
        return D3DERR_INVALIDCALL;
    d->AddRef();
    return D3D_OK;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }
HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (device) {
        HRESULT hr = device->Script().Check("VertexBuffer::GetDesc");
        if (FAILED(hr))
            return hr;
    }
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, UINT(bytes.size()), fvfOrFormat};
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (device) {
        HRESULT hr = device->Script().Check("IndexBuffer::GetDesc");
        if (FAILED(hr))
            return hr;
    }
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {fvfOrFormat, D3DRTYPE_INDEXBUFFER, usage, pool, UINT(bytes.size())};
    return D3D_OK;
}

static UINT RowBytes(D3DFORMAT f, UINT width)
{
    if (IsCompressed(f))
        return ((width + 3) / 4) * (f == D3DFMT_DXT1 ? 8 : 16);
    return width * D3DFormatBytes(f);
}

static UINT RowCount(D3DFORMAT f, UINT height) { return IsCompressed(f) ? (height + 3) / 4 : height; }

Surface::Surface(BaseDevice* d, UINT w, UINT h, D3DFORMAT f, DWORD u, D3DPOOL p, D3DMULTISAMPLE_TYPE ms,
                 bool counted, bool lock)
    : DeviceChild(d, p, counted), width(w), height(h), format(f), usage(u), multiSample(ms), lockable(lock)
{
    pitch = RowBytes(f, w) + (d ? d->LockPitchPadding() : 0);
    bytes.assign(size_t(pitch) * RowCount(f, h), 0);
}

Surface::~Surface()
{
    if (device)
        device->OnSurfaceDestroyed(this);
}

ULONG Surface::AddRef()
{
    if (container)
        return container->AddRef();
    return Counted<IDirect3DSurface8>::AddRef();
}

ULONG Surface::Release()
{
    if (container)
        return container->Release();
    return Counted<IDirect3DSurface8>::Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_SURFACE, usage, pool, UINT(bytes.size()), multiSample, width, height};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    if (device) {
        HRESULT hr = device->Script().Check("Surface::LockRect");
        if (FAILED(hr))
            return hr;
    }
    if (!out || locked || IsDepth() || (IsRenderTarget() && !lockable && !container))
        return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, LONG(width), LONG(height)};
    if (r.left < 0 || r.top < 0 || r.right > LONG(width) || r.bottom > LONG(height) || r.left >= r.right ||
        r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    if (device && IsRenderTarget())
        device->OnSurfaceReadBack(this);
    locked = true;
    lockFlags = flags;
    lockRect = r;
    UINT bpp = D3DFormatBytes(format);
    out->Pitch = INT(pitch);
    out->pBits = bytes.data() + size_t(RowCount(format, UINT(r.top))) * pitch +
                 (IsCompressed(format) ? RowBytes(format, UINT(r.left)) : UINT(r.left) * bpp);
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    if (device && !(lockFlags & D3DLOCK_READONLY))
        device->OnSurfaceUploaded(this);
    return D3D_OK;
}

Texture::Texture(BaseDevice* d, UINT w, UINT h, UINT count, DWORD u, D3DFORMAT f, D3DPOOL p)
    : DeviceChild(d, p, p == D3DPOOL_DEFAULT), format(f), usage(u)
{
    UINT full = 1;
    for (UINT x = std::max(w, h); x > 1; x >>= 1)
        ++full;
    if (count == 0 || count > full)
        count = full;
    for (UINT i = 0; i < count; ++i) {
        auto* s = new Surface(d, std::max(1u, w >> i), std::max(1u, h >> i), f, u, p, D3DMULTISAMPLE_NONE, false, true);
        s->container = this;
        s->level = i;
        levels.push_back(s);
    }
}

Texture::~Texture()
{
    if (device)
        device->OnTextureDestroyed(this);
    for (Surface* s : levels) {
        s->container = nullptr;
        s->Counted<IDirect3DSurface8>::Release();
    }
}

HRESULT Texture::GetDevice(IDirect3DDevice8** out) { return GiveDevice(device, out); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (device) {
        HRESULT hr = device->Script().Check("Texture::GetLevelDesc");
        if (FAILED(hr))
            return hr;
    }
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (device) {
        HRESULT hr = device->Script().Check("Texture::GetSurfaceLevel");
        if (FAILED(hr))
            return hr;
    }
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    *out = levels[level];
    AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    if (device && device->Script().Active())
        device->Script().Record("Texture::LockRect(" + Dec(level) + "," + Hex(flags) + ")");
    return levels[level]->LockRect(out, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// ---------------------------------------------------------------- device

// The transcript and scripted failures cost nothing unless a test asked for them.
#define ENTER(...) (script_->Active() ? Enter(__VA_ARGS__) : D3D_OK)

BaseDevice::BaseDevice(IDirect3D8* owner, std::shared_ptr<CallScript> script, const AdapterProfile& profile,
                       D3DDEVTYPE type, HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params)
    : owner_(owner), script_(std::move(script)), profile_(profile), params_(params)
{
    owner_->AddRef();
    creation_ = {D3DADAPTER_DEFAULT, type, focus, behaviour};
}

BaseDevice::~BaseDevice()
{
    ReleaseState(state_);
    for (auto& [token, block] : blocks_)
        for (auto* o : block.held)
            o->Release();
    for (auto* o : recordingBlock_.held)
        o->Release();
    if (target_)
        target_->Release();
    if (depth_)
        depth_->Release();
    // The derived backend has already torn down its own objects; what lives on is detached.
    for (DeviceChild* c : children_)
        c->device = nullptr;
    children_.clear();
    owner_->Release();
}

HRESULT BaseDevice::Enter(const std::string& call, const std::string& args)
{
    script_->Record(call + "(" + args + ")");
    return script_->Check(call);
}

size_t BaseDevice::LiveDefaultObjects() const
{
    size_t n = 0;
    for (DeviceChild* c : children_)
        if (c->countsAsDefault)
            ++n;
    return n;
}

HRESULT BaseDevice::Start()
{
    if (params_.BackBufferCount == 0)
        params_.BackBufferCount = 1;
    if (params_.Windowed) {
        if (params_.BackBufferWidth == 0)
            params_.BackBufferWidth = 640;
        if (params_.BackBufferHeight == 0)
            params_.BackBufferHeight = 480;
        if (params_.BackBufferFormat == D3DFMT_UNKNOWN)
            params_.BackBufferFormat = profile_.desktop.Format;
    }
    backBuffer_ = new Surface(this, params_.BackBufferWidth, params_.BackBufferHeight, params_.BackBufferFormat,
                              D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, params_.MultiSampleType, false,
                              (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    if (params_.EnableAutoDepthStencil)
        autoDepth_ = new Surface(this, params_.BackBufferWidth, params_.BackBufferHeight,
                                 params_.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                 params_.MultiSampleType, false, false);
    HRESULT hr = OnCreateSwapChain();
    if (FAILED(hr))
        return hr;
    target_ = backBuffer_;
    target_->AddRef();
    depth_ = autoDepth_;
    if (depth_)
        depth_->AddRef();
    ResetState();
    return D3D_OK;
}

static D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

static DWORD F2D(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

void BaseDevice::ReleaseState(DeviceState& s)
{
    for (auto*& t : s.textures)
        if (t) {
            t->Release();
            t = nullptr;
        }
    for (auto& st : s.streams)
        if (st.buffer) {
            st.buffer->Release();
            st.buffer = nullptr;
        }
    if (s.indices) {
        s.indices->Release();
        s.indices = nullptr;
    }
}

void BaseDevice::ResetState()
{
    ReleaseState(state_);
    DeviceState s;
    auto& rs = s.renderStates;
    rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = F2D(1.0f);
    rs[D3DRS_FOGDENSITY] = F2D(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = F2D(1.0f);
    rs[D3DRS_POINTSCALE_A] = F2D(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE_MAX] = F2D(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (DWORD i = 0; i < kTextureStageCount; ++i) {
        auto& t = s.stageStates[i];
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = i;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (DWORD t : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD})
        s.transforms[t] = Identity();
    for (DWORD i = 0; i < 8; ++i)
        s.transforms[D3DTS_TEXTURE0 + i] = Identity();
    s.viewport = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    state_ = s;
    for (DWORD i = 0; i < kRenderStateCount; ++i)
        OnRenderState(i, rs[i]);
    OnTargetChanged();
}

HRESULT BaseDevice::TestCooperativeLevel()
{
    if (!cooperativeScript.empty()) {
        HRESULT hr = cooperativeScript.front();
        cooperativeScript.erase(cooperativeScript.begin());
        if (script_->recording)
            script_->Record("TestCooperativeLevel() = " + Hex(DWORD(hr)));
        if (hr == D3DERR_DEVICENOTRESET || hr == D3DERR_DEVICELOST)
            loss_ = hr == D3DERR_DEVICELOST ? Loss::Lost : Loss::NotReset;
        return hr;
    }
    HRESULT hr = D3D_OK;
    if (loss_ == Loss::Lost) {
        hr = D3DERR_DEVICELOST;
        loss_ = Loss::NotReset; // the focus comes back at once
    } else if (loss_ == Loss::NotReset)
        hr = D3DERR_DEVICENOTRESET;
    if (script_->recording)
        script_->Record("TestCooperativeLevel() = " + Hex(DWORD(hr)));
    return hr;
}

void BaseDevice::SimulateLoss()
{
    script_->Record("SimulateLoss()");
    loss_ = Loss::Lost;
}

HRESULT BaseDevice::ReadBackBuffer(void* out, INT pitch)
{
    if (!out || !backBuffer_)
        return D3DERR_INVALIDCALL;
    OnSurfaceReadBack(backBuffer_);
    const UINT row = backBuffer_->width * D3DFormatBytes(backBuffer_->format);
    if (row == 0 || UINT(pitch < 0 ? -pitch : pitch) < row)
        return D3DERR_INVALIDCALL;
    for (UINT y = 0; y < backBuffer_->height; ++y)
        std::memcpy(static_cast<BYTE*>(out) + std::ptrdiff_t(y) * pitch,
                    backBuffer_->bytes.data() + size_t(y) * backBuffer_->pitch, row);
    return D3D_OK;
}

HRESULT BaseDevice::GetDirect3D(IDirect3D8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = owner_;
    owner_->AddRef();
    return D3D_OK;
}

HRESULT BaseDevice::GetDeviceCaps(D3DCAPS8* caps)
{
    HRESULT hr = ENTER("GetDeviceCaps");
    if (FAILED(hr))
        return hr;
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = profile_.caps;
    caps->DeviceType = creation_.DeviceType;
    return D3D_OK;
}

HRESULT BaseDevice::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    HRESULT hr = ENTER("GetDisplayMode");
    if (FAILED(hr))
        return hr;
    if (!mode)
        return D3DERR_INVALIDCALL;
    if (params_.Windowed)
        *mode = profile_.desktop;
    else
        *mode = {params_.BackBufferWidth, params_.BackBufferHeight, params_.FullScreen_RefreshRateInHz,
                 params_.BackBufferFormat};
    return D3D_OK;
}

HRESULT BaseDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p)
{
    HRESULT hr = ENTER("GetCreationParameters");
    if (FAILED(hr))
        return hr;
    if (!p)
        return D3DERR_INVALIDCALL;
    *p = creation_;
    return D3D_OK;
}

HRESULT BaseDevice::Reset(D3DPRESENT_PARAMETERS* p)
{
    HRESULT hr = ENTER("Reset", p ? Dec(p->BackBufferWidth) + "x" + Dec(p->BackBufferHeight) + "," +
                                        Dec(p->BackBufferFormat) : "null");
    if (FAILED(hr))
        return hr;
    if (!p)
        return D3DERR_INVALIDCALL;
    if (loss_ == Loss::Lost)
        return D3DERR_DEVICELOST;
    // Every default-pool object must be gone, and nothing may still be bound.
    ReleaseState(state_);
    if (LiveDefaultObjects() != 0)
        return D3DERR_INVALIDCALL;
    for (auto& [token, block] : blocks_)
        for (auto* o : block.held)
            o->Release();
    blocks_.clear();
    if (target_)
        target_->Release();
    if (depth_)
        depth_->Release();
    target_ = depth_ = nullptr;
    OnDestroySwapChain();
    if (backBuffer_)
        backBuffer_->Release();
    if (autoDepth_)
        autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    params_ = *p;
    hr = Start();
    if (FAILED(hr))
        return hr;
    *p = params_;
    loss_ = Loss::None;
    return D3D_OK;
}

HRESULT BaseDevice::Present(const RECT*, const RECT*, HWND, const void*)
{
    HRESULT hr = ENTER("Present");
    if (FAILED(hr))
        return hr;
    if (loss_ != Loss::None)
        return D3DERR_DEVICELOST;
    return OnPresent();
}

HRESULT BaseDevice::GetBackBuffer(UINT index, DWORD, IDirect3DSurface8** out)
{
    if (!out || index >= params_.BackBufferCount || !backBuffer_)
        return D3DERR_INVALIDCALL;
    *out = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

static bool HasFormat(const std::vector<D3DFORMAT>& v, D3DFORMAT f)
{
    return std::find(v.begin(), v.end(), f) != v.end();
}

HRESULT BaseDevice::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** out)
{
    HRESULT hr = ENTER("CreateTexture", Dec(w) + "," + Dec(h) + "," + Dec(levels) + "," + Hex(usage) + "," +
                                            Dec(format) + "," + Dec(pool));
    if (out)
        *out = nullptr;
    if (FAILED(hr))
        return hr;
    if (!out || w == 0 || h == 0 || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    bool rt = (usage & D3DUSAGE_RENDERTARGET) != 0;
    if (rt && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if (!HasFormat(rt ? profile_.renderTargetFormats : profile_.textureFormats, format))
        return D3DERR_INVALIDCALL;
    if (w > profile_.caps.MaxTextureWidth || h > profile_.caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (!(profile_.caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP))
        levels = 1;
    auto* t = new Texture(this, w, h, levels, usage, format, pool);
    OnTextureCreated(t);
    *out = t;
    return D3D_OK;
}

HRESULT BaseDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** out)
{
    HRESULT hr = ENTER("CreateVertexBuffer", Dec(length) + "," + Hex(usage) + "," + Hex(fvf) + "," + Dec(pool));
    if (out)
        *out = nullptr;
    if (FAILED(hr))
        return hr;
    if (!out || length == 0 || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    auto* b = new VertexBuffer(this, length, usage, pool, fvf, true);
    OnBufferCreated(b);
    *out = b;
    return D3D_OK;
}

HRESULT BaseDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** out)
{
    HRESULT hr = ENTER("CreateIndexBuffer", Dec(length) + "," + Hex(usage) + "," + Dec(format) + "," + Dec(pool));
    if (out)
        *out = nullptr;
    if (FAILED(hr))
        return hr;
    if (!out || length == 0 || pool > D3DPOOL_SYSTEMMEM || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    auto* b = new IndexBuffer(this, length, usage, pool, format, false);
    OnBufferCreated(b);
    *out = b;
    return D3D_OK;
}

HRESULT BaseDevice::CreateRenderTarget(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, BOOL lockable,
                                       IDirect3DSurface8** out)
{
    HRESULT hr = ENTER("CreateRenderTarget", Dec(w) + "," + Dec(h) + "," + Dec(format));
    if (out)
        *out = nullptr;
    if (FAILED(hr))
        return hr;
    if (!out || w == 0 || h == 0 || !HasFormat(profile_.renderTargetFormats, format))
        return D3DERR_INVALIDCALL;
    auto* s = new Surface(this, w, h, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, ms, true, lockable != 0);
    OnSurfaceCreated(s);
    *out = s;
    return D3D_OK;
}

HRESULT BaseDevice::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                              IDirect3DSurface8** out)
{
    HRESULT hr = ENTER("CreateDepthStencilSurface", Dec(w) + "," + Dec(h) + "," + Dec(format));
    if (out)
        *out = nullptr;
    if (FAILED(hr))
        return hr;
    if (!out || w == 0 || h == 0 || !HasFormat(profile_.depthFormats, format))
        return D3DERR_INVALIDCALL;
    auto* s = new Surface(this, w, h, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, ms, true, false);
    OnSurfaceCreated(s);
    *out = s;
    return D3D_OK;
}

HRESULT BaseDevice::CreateImageSurface(UINT w, UINT h, D3DFORMAT format, IDirect3DSurface8** out)
{
    HRESULT hr = ENTER("CreateImageSurface", Dec(w) + "," + Dec(h) + "," + Dec(format));
    if (out)
        *out = nullptr;
    if (FAILED(hr))
        return hr;
    if (!out || w == 0 || h == 0 || (D3DFormatBytes(format) == 0 && !IsCompressed(format)))
        return D3DERR_INVALIDCALL;
    auto* s = new Surface(this, w, h, format, 0, D3DPOOL_SYSTEMMEM, D3DMULTISAMPLE_NONE, false, true);
    *out = s;
    return D3D_OK;
}

HRESULT BaseDevice::OnCopyRects(Surface* src, const RECT* rects, UINT count, Surface* dst, const POINT* points)
{
    if (src->IsRenderTarget())
        OnSurfaceReadBack(src);
    UINT bpp = D3DFormatBytes(src->format);
    RECT whole{0, 0, LONG(src->width), LONG(src->height)};
    if (!rects) {
        rects = &whole;
        count = 1;
    }
    for (UINT i = 0; i < count; ++i) {
        RECT r = rects[i];
        POINT p = points ? points[i] : POINT{r.left, r.top};
        if (r.left < 0 || r.top < 0 || r.right > LONG(src->width) || r.bottom > LONG(src->height) ||
            r.left >= r.right || r.top >= r.bottom || p.x < 0 || p.y < 0 ||
            p.x + (r.right - r.left) > LONG(dst->width) || p.y + (r.bottom - r.top) > LONG(dst->height))
            return D3DERR_INVALIDCALL;
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(dst->bytes.data() + size_t(p.y + y - r.top) * dst->pitch + size_t(p.x) * bpp,
                        src->bytes.data() + size_t(y) * src->pitch + size_t(r.left) * bpp,
                        size_t(r.right - r.left) * bpp);
    }
    OnSurfaceUploaded(dst);
    return D3D_OK;
}

HRESULT BaseDevice::CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                              const POINT* points)
{
    HRESULT hr = ENTER("CopyRects", Dec(count));
    if (FAILED(hr))
        return hr;
    auto* src = static_cast<Surface*>(source);
    auto* dst = static_cast<Surface*>(dest);
    if (!src || !dst || src == dst || src->format != dst->format || D3DFormatBytes(src->format) == 0 ||
        src->locked || dst->locked)
        return D3DERR_INVALIDCALL;
    return OnCopyRects(src, rects, count, dst, points);
}

HRESULT BaseDevice::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest)
{
    HRESULT hr = ENTER("UpdateTexture");
    if (FAILED(hr))
        return hr;
    auto* s = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(source));
    auto* d = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(dest));
    if (!s || !d || s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT || s->format != d->format ||
        s->levels.size() < d->levels.size())
        return D3DERR_INVALIDCALL;
    for (size_t i = 0; i < d->levels.size(); ++i) {
        if (s->levels[i]->width != d->levels[i]->width || s->levels[i]->height != d->levels[i]->height)
            return D3DERR_INVALIDCALL;
        hr = OnCopyRects(s->levels[i], nullptr, 0, d->levels[i], nullptr);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

HRESULT BaseDevice::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth)
{
    HRESULT hr = ENTER("SetRenderTarget");
    if (FAILED(hr))
        return hr;
    auto* t = static_cast<Surface*>(target);
    auto* d = static_cast<Surface*>(depth);
    if (t && !t->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    if (d && (!d->IsDepth() || d->width < (t ? t->width : target_->width) ||
              d->height < (t ? t->height : target_->height)))
        return D3DERR_INVALIDCALL;
    if (t) {
        t->AddRef();
        target_->Release();
        target_ = t;
    }
    if (d)
        d->AddRef();
    if (depth_)
        depth_->Release();
    depth_ = d;
    state_.viewport = {0, 0, target_->width, target_->height, 0.0f, 1.0f};
    OnTargetChanged();
    return D3D_OK;
}

HRESULT BaseDevice::GetRenderTarget(IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = target_;
    if (target_)
        target_->AddRef();
    return target_ ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT BaseDevice::GetDepthStencilSurface(IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = depth_;
    if (!depth_)
        return D3DERR_NOTFOUND;
    depth_->AddRef();
    return D3D_OK;
}

HRESULT BaseDevice::BeginScene()
{
    HRESULT hr = ENTER("BeginScene");
    if (FAILED(hr))
        return hr;
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT BaseDevice::EndScene()
{
    HRESULT hr = ENTER("EndScene");
    if (FAILED(hr))
        return hr;
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT BaseDevice::OnClear(DWORD, const RECT*, DWORD, D3DCOLOR, float, DWORD) { return D3D_OK; }

HRESULT BaseDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    HRESULT hr = ENTER("Clear", Dec(count) + "," + Hex(flags) + "," + Hex(colour));
    if (FAILED(hr))
        return hr;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_)
        return D3DERR_INVALIDCALL;
    if (count && !rects)
        return D3DERR_INVALIDCALL;
    return OnClear(count, rects, flags, colour, z, stencil);
}

HRESULT BaseDevice::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.transforms.insert(t);
        b->values.transforms[t] = *m;
        return D3D_OK;
    }
    state_.transforms[t] = *m;
    return D3D_OK;
}

HRESULT BaseDevice::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    auto it = state_.transforms.find(t);
    *m = it == state_.transforms.end() ? Identity() : it->second;
    return D3D_OK;
}

HRESULT BaseDevice::SetViewport(const D3DVIEWPORT8* v)
{
    if (!v || !target_ || v->X + v->Width > target_->width || v->Y + v->Height > target_->height)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.viewport = true;
        b->values.viewport = *v;
        return D3D_OK;
    }
    state_.viewport = *v;
    return D3D_OK;
}

HRESULT BaseDevice::GetViewport(D3DVIEWPORT8* v)
{
    if (!v)
        return D3DERR_INVALIDCALL;
    *v = state_.viewport;
    return D3D_OK;
}

HRESULT BaseDevice::SetMaterial(const D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.material = true;
        b->values.material = *m;
        return D3D_OK;
    }
    state_.material = *m;
    return D3D_OK;
}

HRESULT BaseDevice::GetMaterial(D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = state_.material;
    return D3D_OK;
}

HRESULT BaseDevice::SetLight(DWORD i, const D3DLIGHT8* l)
{
    if (!l || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.lights.insert(i);
        b->values.lights[i] = *l;
        return D3D_OK;
    }
    state_.lights[i] = *l;
    return D3D_OK;
}

HRESULT BaseDevice::GetLight(DWORD i, D3DLIGHT8* l)
{
    auto it = state_.lights.find(i);
    if (!l || it == state_.lights.end())
        return D3DERR_INVALIDCALL;
    *l = it->second;
    return D3D_OK;
}

HRESULT BaseDevice::LightEnable(DWORD i, BOOL enable)
{
    if (auto* b = Recording()) {
        b->mask.lights.insert(i);
        b->values.lightEnabled[i] = enable ? TRUE : FALSE;
        if (!b->values.lights.count(i))
            b->values.lights[i] = state_.lights.count(i) ? state_.lights[i] : D3DLIGHT8{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
        return D3D_OK;
    }
    if (!state_.lights.count(i)) // enabling an unset light gives the default light
        state_.lights[i] = D3DLIGHT8{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
    state_.lightEnabled[i] = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT BaseDevice::GetLightEnable(DWORD i, BOOL* enable)
{
    auto it = state_.lightEnabled.find(i);
    if (!enable || !state_.lights.count(i))
        return D3DERR_INVALIDCALL;
    *enable = it == state_.lightEnabled.end() ? FALSE : it->second;
    return D3D_OK;
}

HRESULT BaseDevice::SetRenderState(D3DRENDERSTATETYPE s, DWORD v)
{
    if (s >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.renderStates.set(s);
        b->values.renderStates[s] = v;
        return D3D_OK;
    }
    state_.renderStates[s] = v;
    OnRenderState(s, v);
    return D3D_OK;
}

HRESULT BaseDevice::GetRenderState(D3DRENDERSTATETYPE s, DWORD* v)
{
    if (s >= kRenderStateCount || !v)
        return D3DERR_INVALIDCALL;
    *v = state_.renderStates[s];
    return D3D_OK;
}

// ---------------------------------------------------------------- state blocks

static const DWORD kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_LINEPATTERN, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_ALPHABLENDENABLE,
    D3DRS_EDGEANTIALIAS, D3DRS_ZBIAS, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR, 128, 129, 130, 131, 132, 133, 134, 135, D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP};
static const DWORD kVertexRenderStates[] = {
    D3DRS_SHADEMODE, D3DRS_SPECULARENABLE, D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_AMBIENT, D3DRS_COLORVERTEX,
    D3DRS_FOGVERTEXMODE, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_NORMALIZENORMALS, D3DRS_LOCALVIEWER,
    D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE, D3DRS_SOFTWAREVERTEXPROCESSING,
    D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE, D3DRS_PATCHSEGMENTS, D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_TWEENFACTOR};

void BaseDevice::HoldState(const DeviceState& s)
{
    (void)s;
}

void BaseDevice::CaptureInto(StateBlock& b)
{
    for (auto* o : b.held)
        o->Release();
    b.held.clear();
    const StateMask& m = b.mask;
    for (DWORD i = 0; i < kRenderStateCount; ++i)
        if (m.renderStates.test(i))
            b.values.renderStates[i] = state_.renderStates[i];
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        for (DWORD i = 0; i < kStageStateCount; ++i)
            if (m.stageStates[s].test(i))
                b.values.stageStates[s][i] = state_.stageStates[s][i];
    for (DWORD t : m.transforms)
        b.values.transforms[t] = state_.transforms.count(t) ? state_.transforms[t] : Identity();
    for (DWORD l : m.lights) {
        if (state_.lights.count(l))
            b.values.lights[l] = state_.lights[l];
        b.values.lightEnabled[l] = state_.lightEnabled.count(l) ? state_.lightEnabled[l] : FALSE;
    }
    if (m.viewport)
        b.values.viewport = state_.viewport;
    if (m.material)
        b.values.material = state_.material;
    if (m.vertexShader)
        b.values.vertexShader = state_.vertexShader;
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        if (m.textures.test(s)) {
            b.values.textures[s] = state_.textures[s];
            if (state_.textures[s]) {
                state_.textures[s]->AddRef();
                b.held.push_back(state_.textures[s]);
            }
        }
    for (DWORD s = 0; s < 16; ++s)
        if (m.streams.test(s)) {
            b.values.streams[s] = state_.streams[s];
            if (state_.streams[s].buffer) {
                state_.streams[s].buffer->AddRef();
                b.held.push_back(state_.streams[s].buffer);
            }
        }
    if (m.indices) {
        b.values.indices = state_.indices;
        b.values.baseVertex = state_.baseVertex;
        if (state_.indices) {
            state_.indices->AddRef();
            b.held.push_back(state_.indices);
        }
    }
}

HRESULT BaseDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token)
{
    HRESULT hr = ENTER("CreateStateBlock", Dec(type));
    if (FAILED(hr))
        return hr;
    if (!token || recording_ || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return D3DERR_INVALIDCALL;
    StateBlock b;
    StateMask& m = b.mask;
    if (type == D3DSBT_ALL) {
        m.renderStates.set();
        for (auto& s : m.stageStates)
            s.set();
        for (auto& [t, mat] : state_.transforms)
            m.transforms.insert(t);
        m.viewport = m.material = m.vertexShader = m.indices = true;
        m.textures.set();
        m.streams.set();
        for (auto& [l, light] : state_.lights)
            m.lights.insert(l);
    } else if (type == D3DSBT_PIXELSTATE) {
        for (DWORD s : kPixelRenderStates)
            m.renderStates.set(s);
        for (auto& s : m.stageStates) {
            s.set();
            s.reset(D3DTSS_TEXCOORDINDEX);
            s.reset(D3DTSS_TEXTURETRANSFORMFLAGS);
            s.reset(0);
        }
    } else {
        for (DWORD s : kVertexRenderStates)
            m.renderStates.set(s);
        for (auto& s : m.stageStates) {
            s.set(D3DTSS_TEXCOORDINDEX);
            s.set(D3DTSS_TEXTURETRANSFORMFLAGS);
        }
        m.vertexShader = true;
        for (auto& [l, light] : state_.lights)
            m.lights.insert(l);
    }
    CaptureInto(b);
    *token = nextBlock_++;
    blocks_[*token] = std::move(b);
    return D3D_OK;
}

HRESULT BaseDevice::BeginStateBlock()
{
    HRESULT hr = ENTER("BeginStateBlock");
    if (FAILED(hr))
        return hr;
    if (recording_)
        return D3DERR_INVALIDCALL;
    recording_ = true;
    recordingBlock_ = StateBlock{};
    return D3D_OK;
}

HRESULT BaseDevice::EndStateBlock(DWORD* token)
{
    HRESULT hr = ENTER("EndStateBlock");
    if (FAILED(hr))
        return hr;
    if (!recording_ || !token)
        return D3DERR_INVALIDCALL;
    recording_ = false;
    *token = nextBlock_++;
    blocks_[*token] = std::move(recordingBlock_);
    recordingBlock_ = StateBlock{};
    return D3D_OK;
}

HRESULT BaseDevice::ApplyStateBlock(DWORD token)
{
    HRESULT hr = ENTER("ApplyStateBlock", Dec(token));
    if (FAILED(hr))
        return hr;
    auto it = blocks_.find(token);
    if (it == blocks_.end() || recording_)
        return D3DERR_INVALIDCALL;
    const StateBlock& b = it->second;
    const StateMask& m = b.mask;
    for (DWORD i = 0; i < kRenderStateCount; ++i)
        if (m.renderStates.test(i))
            SetRenderState(i, b.values.renderStates[i]);
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        for (DWORD i = 0; i < kStageStateCount; ++i)
            if (m.stageStates[s].test(i))
                SetTextureStageState(s, i, b.values.stageStates[s][i]);
    for (DWORD t : m.transforms) {
        auto tv = b.values.transforms.find(t);
        if (tv != b.values.transforms.end())
            SetTransform(t, &tv->second);
    }
    for (DWORD l : m.lights) {
        auto lv = b.values.lights.find(l);
        if (lv != b.values.lights.end())
            SetLight(l, &lv->second);
        auto ev = b.values.lightEnabled.find(l);
        if (ev != b.values.lightEnabled.end())
            LightEnable(l, ev->second);
    }
    if (m.viewport)
        SetViewport(&b.values.viewport);
    if (m.material)
        SetMaterial(&b.values.material);
    if (m.vertexShader)
        SetVertexShader(b.values.vertexShader);
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        if (m.textures.test(s))
            SetTexture(s, b.values.textures[s]);
    for (DWORD s = 0; s < 16; ++s)
        if (m.streams.test(s))
            SetStreamSource(s, b.values.streams[s].buffer, b.values.streams[s].stride);
    if (m.indices)
        SetIndices(b.values.indices, b.values.baseVertex);
    return D3D_OK;
}

HRESULT BaseDevice::CaptureStateBlock(DWORD token)
{
    HRESULT hr = ENTER("CaptureStateBlock", Dec(token));
    if (FAILED(hr))
        return hr;
    auto it = blocks_.find(token);
    if (it == blocks_.end() || recording_)
        return D3DERR_INVALIDCALL;
    CaptureInto(it->second);
    return D3D_OK;
}

HRESULT BaseDevice::DeleteStateBlock(DWORD token)
{
    HRESULT hr = ENTER("DeleteStateBlock", Dec(token));
    if (FAILED(hr))
        return hr;
    auto it = blocks_.find(token);
    if (it == blocks_.end())
        return D3DERR_INVALIDCALL;
    for (auto* o : it->second.held)
        o->Release();
    blocks_.erase(it);
    return D3D_OK;
}

// ---------------------------------------------------------------- bindings

HRESULT BaseDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** out)
{
    if (!out || stage >= kTextureStageCount)
        return D3DERR_INVALIDCALL;
    *out = state_.textures[stage];
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

HRESULT BaseDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    HRESULT hr = ENTER("SetTexture", Dec(stage) + "," + (texture ? "tex" : "null"));
    if (FAILED(hr))
        return hr;
    if (stage >= kTextureStageCount)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.textures.set(stage);
        b->values.textures[stage] = texture;
        if (texture) {
            texture->AddRef();
            b->held.push_back(texture);
        }
        return D3D_OK;
    }
    if (texture)
        texture->AddRef();
    if (state_.textures[stage])
        state_.textures[stage]->Release();
    state_.textures[stage] = texture;
    return D3D_OK;
}

HRESULT BaseDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= kTextureStageCount || type >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT BaseDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= kTextureStageCount || type >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.stageStates[stage].set(type);
        b->values.stageStates[stage][type] = value;
        return D3D_OK;
    }
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT BaseDevice::ValidateDevice(DWORD* passes)
{
    if (passes)
        *passes = 1;
    return D3D_OK;
}

HRESULT BaseDevice::SetVertexShader(DWORD handle)
{
    if (auto* b = Recording()) {
        b->mask.vertexShader = true;
        b->values.vertexShader = handle;
        return D3D_OK;
    }
    state_.vertexShader = handle;
    return D3D_OK;
}

HRESULT BaseDevice::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = state_.vertexShader;
    return D3D_OK;
}

HRESULT BaseDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    HRESULT hr = ENTER("SetStreamSource", Dec(stream) + "," + (buffer ? "vb" : "null") + "," + Dec(stride));
    if (FAILED(hr))
        return hr;
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.streams.set(stream);
        b->values.streams[stream] = {buffer, stride};
        if (buffer) {
            buffer->AddRef();
            b->held.push_back(buffer);
        }
        return D3D_OK;
    }
    if (buffer)
        buffer->AddRef();
    if (state_.streams[stream].buffer)
        state_.streams[stream].buffer->Release();
    state_.streams[stream] = {buffer, stride};
    return D3D_OK;
}

HRESULT BaseDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** out, UINT* stride)
{
    if (!out || !stride || stream >= 16)
        return D3DERR_INVALIDCALL;
    *out = state_.streams[stream].buffer;
    *stride = state_.streams[stream].stride;
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

HRESULT BaseDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertex)
{
    HRESULT hr = ENTER("SetIndices", std::string(buffer ? "ib" : "null") + "," + Dec(baseVertex));
    if (FAILED(hr))
        return hr;
    if (auto* b = Recording()) {
        b->mask.indices = true;
        b->values.indices = buffer;
        b->values.baseVertex = baseVertex;
        if (buffer) {
            buffer->AddRef();
            b->held.push_back(buffer);
        }
        return D3D_OK;
    }
    if (buffer)
        buffer->AddRef();
    if (state_.indices)
        state_.indices->Release();
    state_.indices = buffer;
    state_.baseVertex = baseVertex;
    return D3D_OK;
}

HRESULT BaseDevice::GetIndices(IDirect3DIndexBuffer8** out, UINT* baseVertex)
{
    if (!out || !baseVertex)
        return D3DERR_INVALIDCALL;
    *out = state_.indices;
    *baseVertex = state_.baseVertex;
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

// ---------------------------------------------------------------- drawing

HRESULT BaseDevice::Draw(const std::string& name, DrawCall& call, UINT primitiveCount)
{
    HRESULT hr = ENTER(name, Dec(call.type) + "," + Dec(primitiveCount));
    if (FAILED(hr))
        return hr;
    if (primitiveCount == 0 || call.vertexCount == 0 || (state_.vertexShader & 0xFFFF0000u) || !call.stride)
        return D3DERR_INVALIDCALL;
    if (loss_ != Loss::None)
        return D3D_OK; // a lost device silently drops drawing
    return OnDraw(call);
}

static BufferData* DataOf(IDirect3DVertexBuffer8* b) { return b ? static_cast<VertexBuffer*>(b) : nullptr; }
static BufferData* DataOf(IDirect3DIndexBuffer8* b) { return b ? static_cast<IndexBuffer*>(b) : nullptr; }

HRESULT BaseDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
    BufferData* vb = DataOf(state_.streams[0].buffer);
    DrawCall c{type, PrimitiveVertexCount(type, count), start, vb ? vb->bytes.data() : nullptr,
               state_.streams[0].stride, nullptr, D3DFMT_INDEX16, 0, 0, 0, 0, vb, nullptr};
    if (!vb || size_t(start + c.vertexCount) * c.stride > vb->bytes.size() || vb->locked)
        return ENTER("DrawPrimitive"), D3DERR_INVALIDCALL;
    return Draw("DrawPrimitive", c, count);
}

HRESULT BaseDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                         UINT count)
{
    BufferData* vb = DataOf(state_.streams[0].buffer);
    BufferData* ib = DataOf(state_.indices);
    DrawCall c{type, PrimitiveVertexCount(type, count), 0, vb ? vb->bytes.data() : nullptr, state_.streams[0].stride,
               ib ? ib->bytes.data() : nullptr, ib ? ib->fvfOrFormat : D3DFMT_INDEX16, startIndex,
               state_.baseVertex, minIndex, numVertices, vb, ib};
    UINT isize = c.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    if (!vb || !ib || size_t(startIndex + c.vertexCount) * isize > ib->bytes.size() || vb->locked || ib->locked ||
        size_t(state_.baseVertex + minIndex + numVertices) * c.stride > vb->bytes.size())
        return ENTER("DrawIndexedPrimitive"), D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the buffer: the backend reads them unchecked.
    const size_t vertices = c.stride ? vb->bytes.size() / c.stride : 0;
    for (UINT i = 0; i < c.vertexCount; ++i) {
        const BYTE* p = ib->bytes.data() + size_t(startIndex + i) * isize;
        size_t index = 0;
        if (isize == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            index = v;
        } else {
            uint16_t v;
            std::memcpy(&v, p, 2);
            index = v;
        }
        if (state_.baseVertex + index >= vertices)
            return ENTER("DrawIndexedPrimitive"), D3DERR_INVALIDCALL;
    }
    return Draw("DrawIndexedPrimitive", c, count);
}

HRESULT BaseDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    DrawCall c{type, PrimitiveVertexCount(type, count), 0, static_cast<const BYTE*>(data), stride, nullptr,
               D3DFMT_INDEX16, 0, 0, 0, 0, nullptr, nullptr};
    HRESULT hr = Draw("DrawPrimitiveUP", c, count);
    // The user-pointer calls unbind stream 0, as Direct3D does.
    if (state_.streams[0].buffer) {
        state_.streams[0].buffer->Release();
        state_.streams[0] = {};
    }
    return hr;
}

HRESULT BaseDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                           const void* indices, D3DFORMAT indexFormat, const void* data, UINT stride)
{
    if (!data || !indices || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    DrawCall c{type, PrimitiveVertexCount(type, count), 0, static_cast<const BYTE*>(data), stride, indices,
               indexFormat, 0, 0, minIndex, numVertices, nullptr, nullptr};
    HRESULT hr = Draw("DrawIndexedPrimitiveUP", c, count);
    if (state_.streams[0].buffer) {
        state_.streams[0].buffer->Release();
        state_.streams[0] = {};
    }
    if (state_.indices) {
        state_.indices->Release();
        state_.indices = nullptr;
    }
    return hr;
}

// ---------------------------------------------------------------- Direct3D object

ProfileDirect3D::ProfileDirect3D(AdapterProfile profile, std::shared_ptr<CallScript> script)
    : profile_(std::move(profile)), script_(std::move(script))
{
}

bool ProfileDirect3D::TypeOk(UINT adapter, D3DDEVTYPE type) const
{
    return adapter == 0 && (type == D3DDEVTYPE_HAL || (type == D3DDEVTYPE_REF && profile_.referenceDevice));
}

bool ProfileDirect3D::DisplayFormatOk(D3DFORMAT f) const
{
    for (auto& m : profile_.modes)
        if (m.Format == f)
            return true;
    return profile_.desktop.Format == f;
}

UINT ProfileDirect3D::GetAdapterCount()
{
    script_->Record("GetAdapterCount()");
    return 1;
}

HRESULT ProfileDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id)
{
    HRESULT hr = script_->Check("GetAdapterIdentifier");
    if (FAILED(hr))
        return hr;
    if (adapter != 0 || !id)
        return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof *id);
    std::snprintf(id->Driver, sizeof id->Driver, "%s", "thv");
    std::snprintf(id->Description, sizeof id->Description, "%s", profile_.description.c_str());
    return D3D_OK;
}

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
    if (windowed && display != profile_.desktop.Format)
        return D3DERR_NOTAVAILABLE;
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
    caps->DeviceType = type;
    return D3D_OK;
}

HRESULT ProfileDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                                      D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out)
{
    std::string args = params ? std::to_string(params->BackBufferWidth) + "x" + std::to_string(params->BackBufferHeight) +
                                    "," + std::to_string(params->BackBufferFormat) + ",bb" +
                                    std::to_string(params->BackBufferCount) + ",ms" +
                                    std::to_string(params->MultiSampleType) + "," + Hex(behaviour)
                              : "null";
    script_->Record("CreateDevice(" + args + ")");
    if (out)
        *out = nullptr;
    if (!out || !params || !TypeOk(adapter, type))
        return D3DERR_INVALIDCALL;
    // Lowering the back-buffer count happens before a failure is reported, as drivers do.
    if (params->BackBufferCount > maxBackBufferCount) {
        params->BackBufferCount = maxBackBufferCount;
        HRESULT hr = script_->Check("CreateDevice");
        return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    }
    HRESULT hr = script_->Check("CreateDevice");
    if (FAILED(hr))
        return hr;
    DWORD vp = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                            D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(profile_.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return D3DERR_INVALIDCALL;
    if ((behaviour & D3DCREATE_PUREDEVICE) && !(profile_.caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE &&
        (params->SwapEffect != D3DSWAPEFFECT_DISCARD ||
         FAILED(CheckDeviceMultiSampleType(adapter, type, params->BackBufferFormat, params->Windowed,
                                           params->MultiSampleType))))
        return D3DERR_INVALIDCALL;
    if (params->EnableAutoDepthStencil && !HasFormat(profile_.depthFormats, params->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    BaseDevice* device = MakeDevice(type, focus, behaviour, *params, &hr);
    if (!device)
        return FAILED(hr) ? hr : D3DERR_NOTAVAILABLE;
    *params = device->PresentParameters();
    *out = device;
    return D3D_OK;
}

} // namespace platform::d3d

// ---------------------------------------------------------------- free functions

UINT D3DFormatBytes(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_W11V11U10:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_UYVY:
    case D3DFMT_YUY2: return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return 1;
    default: return 0;
    }
}

UINT D3DFvfVertexSize(DWORD fvf)
{
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    case 0x6: size = 16; break;
    case 0x8: size = 20; break;
    case 0xA: size = 24; break;
    case 0xC: size = 28; break;
    case 0xE: size = 32; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_PSIZE)
        size += 4;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < count; ++i) {
        switch ((fvf >> (16 + 2 * i)) & 3) {
        case 0: size += 8; break;
        case 1: size += 12; break;
        case 2: size += 16; break;
        case 3: size += 4; break;
        }
    }
    return size;
}
