// The device's lifetime, its loss and reset, resource creation, targets, scenes and clears.
#include "platform/d3d8/d3d8_base.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/d3d8_base_internal.h"

namespace platform::d3d {

// ---------------------------------------------------------------- device

BaseDevice::BaseDevice(IDirect3D8* owner, std::shared_ptr<CallScript> script, const AdapterProfile& profile,
                       D3DDEVTYPE type, HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params)
    : owner_(owner), script_(std::move(script)), profile_(profile), params_(params)
{
    // The device keeps its owner alive for its whole lifetime; the matching Release is the
    // destructor's last step.
    owner_->AddRef();
    creation_ = {D3DADAPTER_DEFAULT, type, focus, behaviour};
}

// Drops the references the device itself took: bound state, objects held by finished and still
// recording state blocks, then the current target and depth surface. Children that outlive the
// device get a null device pointer, so later code on them must be ready for that.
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

// Records the call before asking the script for its result, so a call the script makes fail still
// shows up in the record. The check looks at the call name only; the arguments matter just for the
// recorded text.
HRESULT BaseDevice::Enter(const std::string& call, const std::string& args)
{
    script_->Record(call + "(" + args + ")");
    return script_->Check(call);
}

// Counts children flagged as default-pool objects. Reset refuses to run while this is above zero.
size_t BaseDevice::LiveDefaultObjects() const
{
    size_t n = 0;
    for (DeviceChild* c : children_)
        if (c->countsAsDefault)
            ++n;
    return n;
}

// Builds everything that depends on params_: fills in defaults, creates the surfaces, lets the
// backend make its swap chain, binds the targets and loads the default state. Reset runs it again
// with new parameters. If the swap chain fails, the new surfaces stay in backBuffer_ and
// autoDepth_, where the next Reset releases them, and nothing is bound.
HRESULT BaseDevice::Start()
{
    if (params_.BackBufferCount == 0)
        params_.BackBufferCount = 1;
    // Only a windowed device gets size and format defaults: a 0 by 0 request becomes 640 by 480,
    // and an unknown format becomes the desktop's. Full-screen values are used as given.
    if (params_.Windowed) {
        if (params_.BackBufferWidth == 0)
            params_.BackBufferWidth = 640;
        if (params_.BackBufferHeight == 0)
            params_.BackBufferHeight = 480;
        if (params_.BackBufferFormat == D3DFMT_UNKNOWN)
            params_.BackBufferFormat = profile_.desktop.Format;
    }
    // The surfaces must exist before OnCreateSwapChain, which takes no arguments and can find them
    // only through the device's members.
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
    // target_ owns a reference separate from the one backBuffer_ holds, so SetRenderTarget can
    // release the old target without destroying the back buffer. depth_ and autoDepth_ follow the
    // same rule.
    target_->AddRef();
    depth_ = autoDepth_;
    if (depth_)
        depth_->AddRef();
    // Must come after target_ and depth_ are set, because it ends by calling OnTargetChanged.
    ResetState();
    return D3D_OK;
}

// Render states are stored as DWORDs, so float states keep the float's bit pattern, not a
// converted number: 1.0f is stored as 0x3F800000, not as 1. memcpy does this without breaking
// aliasing rules.
static DWORD F2D(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Releases what the state has bound and nulls each pointer, so a second call on the same state
// does nothing. Both Reset and the ResetState it reaches through Start rely on this.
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

// Builds a complete default state in a local, installs it in one assignment, then pushes it to the
// backend.
void BaseDevice::ResetState()
{
    // The assignment to state_ further down overwrites the bound pointers, so their references
    // have to be dropped first or they would leak.
    ReleaseState(state_);
    DeviceState s;
    auto& rs = s.renderStates;
    // Depth testing starts enabled only when the device made its own depth surface; otherwise
    // there is nothing to test against.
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
    // Only stage 0 starts active, modulating texture with the current colour and taking alpha from
    // the texture. The later stages are disabled, and stage i reads texture coordinate set i.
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
    // Covers the full back buffer, which Start has just bound as the target, with the whole 0 to 1
    // depth range.
    s.viewport = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    state_ = s;
    // Sends every render state slot, including those without an explicit default above, so the
    // backend cannot keep values from before a reset.
    for (DWORD i = 0; i < kRenderStateCount; ++i)
        OnRenderState(i, rs[i]);
    OnTargetChanged();
}

// Reports and advances the loss state. Scripted results are used up first, one per call; after
// that the answer comes from loss_. After SimulateLoss, the first unscripted call returns
// D3DERR_DEVICELOST, and the following ones return D3DERR_DEVICENOTRESET until a Reset succeeds.
HRESULT BaseDevice::TestCooperativeLevel()
{
    if (!cooperativeScript.empty()) {
        HRESULT hr = cooperativeScript.front();
        cooperativeScript.erase(cooperativeScript.begin());
        if (script_->recording)
            script_->Record("TestCooperativeLevel() = " + Hex(DWORD(hr)));
        // A scripted loss code also moves loss_, so Present and Reset behave in line with what the
        // caller was told. Any other scripted result leaves loss_ as it was.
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

// Takes effect at the next Present, Reset or TestCooperativeLevel; resources and bindings are not
// touched here.
void BaseDevice::SimulateLoss()
{
    script_->Record("SimulateLoss()");
    loss_ = Loss::Lost;
}

// Copies the back buffer into the caller's memory row by row. out is the address of the top row;
// with a negative pitch the later rows go to lower addresses, which gives a bottom-up image.
HRESULT BaseDevice::ReadBackBuffer(void* out, INT pitch)
{
    if (!out || !backBuffer_)
        return D3DERR_INVALIDCALL;
    // The loop below reads the surface's bytes directly, so the CPU copy has to exist and the
    // backend has to have had its chance to fill it before any row is copied.
    EnsureCpuCopy(*backBuffer_);
    OnSurfaceReadBack(backBuffer_);
    const UINT row = backBuffer_->width * D3DFormatBytes(backBuffer_->format);
    // The size of the pitch must hold a full row: 640 pixels of 4 bytes need at least 2560. A row
    // of 0 means the format has no per-pixel byte size and cannot be copied this way.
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
    // The caller receives its own reference and must release it, as with the other getters here
    // that return an interface.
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
    // The profile's caps are shared by whatever device type was asked for, so the type is patched
    // in from the creation parameters.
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
    // A windowed device runs on the desktop's mode; full screen, the back buffer's size, format
    // and refresh rate are the display mode.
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

// Tears down everything tied to the old parameters and starts again with the new ones. A device in
// the Lost state is refused; TestCooperativeLevel must first move it to NotReset.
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
    // Bindings are released before this count, because an object the application has already let
    // go of may be alive only through the device's own reference. The back buffer and automatic
    // depth surface are still alive here, so they must not be flagged as default objects, or no
    // reset could pass.
    if (LiveDefaultObjects() != 0)
        return D3DERR_INVALIDCALL;
    // State blocks own references to the objects they captured. Clearing the map alone would drop
    // the pointers without releasing them.
    for (auto& [token, block] : blocks_)
        for (auto* o : block.held)
            o->Release();
    blocks_.clear();
    if (target_)
        target_->Release();
    if (depth_)
        depth_->Release();
    target_ = depth_ = nullptr;
    // The backend lets go of its swap chain while the back buffer and automatic depth surface
    // still exist; their last device references go just after.
    OnDestroySwapChain();
    if (backBuffer_)
        backBuffer_->Release();
    if (autoDepth_)
        autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    // Start fills defaults into params_, which is why the result is copied back to the caller only
    // after it succeeds.
    params_ = *p;
    hr = Start();
    if (FAILED(hr))
        return hr;
    *p = params_;
    // Cleared only on full success. After a failed Start the loss state stays as it was, so a
    // device waiting for a reset still refuses to present.
    loss_ = Loss::None;
    return D3D_OK;
}

HRESULT BaseDevice::Present(const RECT*, const RECT*, HWND, const void*)
{
    HRESULT hr = ENTER("Present");
    if (FAILED(hr))
        return hr;
    // Both Lost and NotReset give the same answer here. Only TestCooperativeLevel tells the caller
    // which of the two it is.
    if (loss_ != Loss::None)
        return D3DERR_DEVICELOST;
    return OnPresent();
}

// One surface stands for the whole chain, so any index below BackBufferCount yields the same
// object.
HRESULT BaseDevice::GetBackBuffer(UINT index, DWORD, IDirect3DSurface8** out)
{
    if (!out || index >= params_.BackBufferCount || !backBuffer_)
        return D3DERR_INVALIDCALL;
    *out = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

HRESULT BaseDevice::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** out)
{
    HRESULT hr = ENTER("CreateTexture", Dec(w) + "," + Dec(h) + "," + Dec(levels) + "," + Hex(usage) + "," +
                                            Dec(format) + "," + Dec(pool));
    // Cleared before the scripted failure is returned, so a caller that passed a valid pointer
    // finds null after any failure. The other create methods do the same.
    if (out)
        *out = nullptr;
    if (FAILED(hr))
        return hr;
    // The pools are numbered in order, default, managed, system memory, so this comparison rejects
    // the scratch pool and anything beyond it.
    if (!out || w == 0 || h == 0 || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // Render target textures must live in the default pool and are checked against the target
    // format list instead of the texture list.
    bool rt = (usage & D3DUSAGE_RENDERTARGET) != 0;
    if (rt && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if (!HasFormat(rt ? profile_.renderTargetFormats : profile_.textureFormats, format))
        return D3DERR_INVALIDCALL;
    if (w > profile_.caps.MaxTextureWidth || h > profile_.caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    // Without mipmap support the requested count is ignored, and even a request for 0, meaning a
    // full chain, gives one level.
    if (!(profile_.caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP))
        levels = 1;
    auto* t = new Texture(this, w, h, levels, usage, format, pool);
    // The backend hook runs on the finished object before the caller sees it. The reference the
    // object was created with passes to the caller.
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
    // Only 16-bit and 32-bit indices exist, so unlike a vertex buffer's FVF, the format is
    // validated.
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
    // Render targets made here are always in the default pool, so the application has to release
    // them before Reset can succeed.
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
    // Compressed formats have no per-pixel size, so a zero from D3DFormatBytes is accepted only
    // for them.
    if (!out || w == 0 || h == 0 || (D3DFormatBytes(format) == 0 && !IsCompressed(format)))
        return D3DERR_INVALIDCALL;
    // This is a system-memory surface. No creation hook is called for it, so the backend is not
    // told that it exists.
    auto* s = new Surface(this, w, h, format, 0, D3DPOOL_SYSTEMMEM, D3DMULTISAMPLE_NONE, false, true);
    *out = s;
    return D3D_OK;
}

// Copies rectangles between the CPU copies of two surfaces, then reports the destination as
// uploaded. Formats are assumed to match, since one pixel size serves both sides; CopyRects and
// UpdateTexture check that first.
HRESULT BaseDevice::OnCopyRects(Surface* src, const RECT* rects, UINT count, Surface* dst, const POINT* points)
{
    EnsureCpuCopy(*src);
    EnsureCpuCopy(*dst);
    // A render target may have been drawn to by the backend, so its CPU copy is refreshed before
    // it is read.
    if (src->IsRenderTarget())
        OnSurfaceReadBack(src);
    UINT bpp = D3DFormatBytes(src->format);
    RECT whole{0, 0, LONG(src->width), LONG(src->height)};
    // No rectangle list means the whole source, whatever count says. The destination must then be
    // at least as large as the source.
    if (!rects) {
        rects = &whole;
        count = 1;
    }
    for (UINT i = 0; i < count; ++i) {
        RECT r = rects[i];
        // Without points, a rectangle lands at its own source position.
        POINT p = points ? points[i] : POINT{r.left, r.top};
        if (r.left < 0 || r.top < 0 || r.right > LONG(src->width) || r.bottom > LONG(src->height) ||
            r.left >= r.right || r.top >= r.bottom || p.x < 0 || p.y < 0 ||
            p.x + (r.right - r.left) > LONG(dst->width) || p.y + (r.bottom - r.top) > LONG(dst->height))
            return D3DERR_INVALIDCALL;
        // Rows are copied one at a time because the two pitches may differ. For the rectangle
        // 10,20 to 42,36 sent to point 0,0 at 4 bytes per pixel, source row 20 from byte 40 goes
        // to the start of destination row 0, 128 bytes per row for 16 rows.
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
    // Copying a surface onto itself is refused, which also keeps memcpy away from overlapping
    // memory. Compressed formats are out because the copy addresses single pixels, and a locked
    // surface is still in the caller's hands.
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
    // Moves data from system memory to the default pool only. The source may have more levels than
    // the destination; the surplus at the small end is ignored.
    if (!s || !d || s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT || s->format != d->format ||
        s->levels.size() < d->levels.size())
        return D3DERR_INVALIDCALL;
    for (size_t i = 0; i < d->levels.size(); ++i) {
        // Levels are paired by index from the top, so both chains must start at the same size.
        // Sizes are checked as the loop goes.
        if (s->levels[i]->width != d->levels[i]->width || s->levels[i]->height != d->levels[i]->height)
            return D3DERR_INVALIDCALL;
        hr = OnCopyRects(s->levels[i], nullptr, 0, d->levels[i], nullptr);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

// The two arguments treat null differently: a null target keeps the current one, while a null
// depth unbinds the depth surface.
HRESULT BaseDevice::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth)
{
    HRESULT hr = ENTER("SetRenderTarget");
    if (FAILED(hr))
        return hr;
    auto* t = static_cast<Surface*>(target);
    auto* d = static_cast<Surface*>(depth);
    if (t && !t->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    // The depth surface must cover the target that will be in force after the call, which is the
    // current one if none is passed. A 640 by 480 depth surface with an 800 by 600 target is
    // refused, before any binding changes.
    if (d && (!d->IsDepth() || d->width < (t ? t->width : target_->width) ||
              d->height < (t ? t->height : target_->height)))
        return D3DERR_INVALIDCALL;
    if (t) {
        // The new reference is taken before the old one is dropped, since both may be the same
        // surface and releasing first could destroy it. The depth surface below follows the same
        // order.
        t->AddRef();
        target_->Release();
        target_ = t;
    }
    if (d)
        d->AddRef();
    if (depth_)
        depth_->Release();
    depth_ = d;
    // Changing targets discards the caller's viewport, so a custom one has to be set again after
    // this call. It is updated before the backend hook so that the hook sees matching values.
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
    // Having no depth surface is a normal state, reported with its own code; the output has
    // already been set to null.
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
    // Scenes do not nest: a second begin fails and leaves the open scene as it was, and EndScene
    // fails if none is open.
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

// Default for backends that have nothing to clear: it reports success and draws nothing.
HRESULT BaseDevice::OnClear(DWORD, const RECT*, DWORD, D3DCOLOR, float, DWORD) { return D3D_OK; }

HRESULT BaseDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    HRESULT hr = ENTER("Clear", Dec(count) + "," + Hex(flags) + "," + Hex(colour));
    if (FAILED(hr))
        return hr;
    // Clearing depth or stencil needs a bound depth surface, and the whole call is refused without
    // one, even if it also asks for colour.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_)
        return D3DERR_INVALIDCALL;
    // A count without rectangles is an error, while a count of 0 is passed on to the backend as it
    // is.
    if (count && !rects)
        return D3DERR_INVALIDCALL;
    return OnClear(count, rects, flags, colour, z, stencil);
}

} // namespace platform::d3d
