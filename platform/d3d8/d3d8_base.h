#pragma once
// What both device backends share: the adapter profile behind the IDirect3D8 queries, the
// call transcript with scripted failures, CPU-side buffers, surfaces and textures, device
// state with state blocks, and the lost / not-reset cycle. A backend adds the drawing.
#include <array>
#include <bitset>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/call_script.h"

namespace platform::d3d {

// What one adapter offers. The recording backend's tests build these freely; the OpenGL
// backend fills one from SDL's display modes.
struct AdapterProfile {
    std::string description = "Generic Adapter";
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{};
    std::vector<D3DFORMAT> textureFormats;      // usage 0, D3DRTYPE_TEXTURE
    std::vector<D3DFORMAT> renderTargetFormats; // D3DUSAGE_RENDERTARGET
    std::vector<D3DFORMAT> depthFormats;
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes; // besides NONE
    D3DCAPS8 caps{};
    bool referenceDevice = false; // D3DDEVTYPE_REF accepted
    UINT lockPitchPadding = 0;    // extra bytes after each locked surface row
};

// The profile of a usual 32-bit desktop with hardware T&L (HAL only).
AdapterProfile DefaultProfile();
// Named variants: "desktop32", "desktop16", "no-hwtnl", "pure", "no-mipmap", "dxt".
AdapterProfile NamedProfile(const std::string& name);

// Shared by a Direct3D object and its devices: scripted failures and the transcript.
class CallScript : public platform::CallScript {
public:
    void Record(const std::string& line)
    {
        if (recording)
            transcript.push_back(line);
    }
    // False when nothing is recorded or scripted: the calls then skip the bookkeeping.
    bool Active() const { return recording || Scripted(); }

    bool recording = false;
    // Render-state, stage-state and ValidateDevice calls join the transcript and the scripted
    // failures only when asked: they are many, and most transcripts are about other calls.
    bool stateCalls = false;
    std::vector<std::string> transcript;
};

class BaseDevice;

// Reference counting for the objects below.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    ULONG refs_ = 1;
};

// Objects that belong to a device: the device lists them while they live.
class DeviceChild {
public:
    explicit DeviceChild(BaseDevice* device, D3DPOOL pool, bool counted);
    virtual ~DeviceChild();
    BaseDevice* device = nullptr; // null once the device is gone
    D3DPOOL pool;
    bool countsAsDefault; // keeps Reset from succeeding while alive
    unsigned backendId = 0;     // the backend's own object name (GL buffer, texture...)
    unsigned backendExtra = 0;  // second backend name (framebuffer)
};

// Storage straight from calloc, its elements left as calloc gave them (zero): a big buffer's
// pages are touched only where written, where a vector's own zero fill writes every byte at
// creation. For buffers sized once (a resize within the capacity would keep old bytes).
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        void* p = std::calloc(n, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U; // default-initialised: the zero calloc left
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

// Vertex and index buffers: a CPU shadow, uploaded by the backend on Unlock.
class BufferData : public DeviceChild {
public:
    BufferData(BaseDevice* device, UINT size, DWORD usage, D3DPOOL pool, DWORD fvfOrFormat, bool vertex);
    ~BufferData() override;
    HRESULT DoLock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT DoUnlock();
    std::vector<BYTE, ZeroedAllocator<BYTE>> bytes;
    DWORD usage;
    DWORD fvfOrFormat;
    bool vertex;
    bool locked = false;
    DWORD lockFlags = 0;
    UINT lockOffset = 0, lockSize = 0;
    std::string Name() const { return vertex ? "VertexBuffer" : "IndexBuffer"; }
};

class VertexBuffer final : public Counted<IDirect3DVertexBuffer8>, public BufferData {
public:
    using BufferData::BufferData;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override { return DoLock(offset, size, data, flags); }
    HRESULT Unlock() override { return DoUnlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
};

class IndexBuffer final : public Counted<IDirect3DIndexBuffer8>, public BufferData {
public:
    using BufferData::BufferData;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override { return DoLock(offset, size, data, flags); }
    HRESULT Unlock() override { return DoUnlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
};

class Texture;

// A surface: a texture level, a render target, a depth buffer or an image surface.
class Surface final : public Counted<IDirect3DSurface8>, public DeviceChild {
public:
    Surface(BaseDevice* device, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
            D3DMULTISAMPLE_TYPE ms, bool counted, bool lockable);
    ~Surface() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    ULONG AddRef() override;
    ULONG Release() override;

    UINT width, height;
    D3DFORMAT format;
    DWORD usage;
    D3DMULTISAMPLE_TYPE multiSample;
    bool lockable;
    UINT pitch = 0;
    std::vector<BYTE> bytes; // CPU copy of the pixels (pitch x rows)
    Texture* container = nullptr; // owning texture of a level (its reference count is used)
    UINT level = 0;
    bool locked = false;
    DWORD lockFlags = 0;
    RECT lockRect{};
    bool IsRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepth() const { return (usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
};

class Texture final : public Counted<IDirect3DTexture8>, public DeviceChild {
public:
    Texture(BaseDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    std::vector<Surface*> levels; // owned
    D3DFORMAT format;
    DWORD usage;
};

// Which parts of the device state a state block holds.
struct StateMask {
    std::bitset<kRenderStateCount> renderStates;
    std::array<std::bitset<kStageStateCount>, kTextureStageCount> stageStates;
    std::set<DWORD> transforms;
    std::set<DWORD> lights;
    std::bitset<kTextureStageCount> textures;
    std::bitset<16> streams;
    bool viewport = false, material = false, vertexShader = false, indices = false;
};

struct StreamBinding {
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT stride = 0;
};

// The settable device state. Bound objects hold one reference each.
struct DeviceState {
    std::array<DWORD, kRenderStateCount> renderStates{};
    std::array<std::array<DWORD, kStageStateCount>, kTextureStageCount> stageStates{};
    std::map<DWORD, D3DMATRIX> transforms;
    D3DVIEWPORT8 viewport{};
    D3DMATERIAL8 material{};
    std::map<DWORD, D3DLIGHT8> lights;
    std::map<DWORD, BOOL> lightEnabled;
    std::array<IDirect3DBaseTexture8*, kTextureStageCount> textures{};
    std::array<StreamBinding, 16> streams{};
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT baseVertex = 0;
    DWORD vertexShader = 0;
};

struct StateBlock {
    StateMask mask;
    DeviceState values; // holds no references: bound objects are referenced by `held`
    std::vector<IUnknownD3D*> held;
};

// The device logic both backends share.
class BaseDevice : public Counted<IDirect3DDevice8> {
public:
    BaseDevice(IDirect3D8* owner, std::shared_ptr<CallScript> script, const AdapterProfile& profile,
               D3DDEVTYPE type, HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params);
    ~BaseDevice() override;

    // Finishes construction once the backend is ready (back buffer, default state).
    HRESULT Start();

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override { return 256u << 20; }
    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, DWORD type, IDirect3DSurface8** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, BOOL lockable,
                               IDirect3DSurface8** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                      const POINT* points) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* token) override;
    HRESULT ApplyStateBlock(DWORD token) override;
    HRESULT CaptureStateBlock(DWORD token) override;
    HRESULT DeleteStateBlock(DWORD token) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* data, UINT stride) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertex) override;
    void SimulateLoss() override;
    HRESULT ReadBackBuffer(void* out, INT pitch) override;

    // Children register here; objects that count as default-pool block Reset.
    void Attach(DeviceChild* child) { children_.insert(child); }
    void Detach(DeviceChild* child) { children_.erase(child); }
    size_t LiveDefaultObjects() const;
    CallScript& Script() { return *script_; }
    const DeviceState& State() const { return state_; }
    // What a state block holds; null for a token that names none.
    const StateBlock* FindStateBlock(DWORD token) const
    {
        const auto it = blocks_.find(token);
        return it == blocks_.end() ? nullptr : &it->second;
    }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }
    Surface* BackBuffer() const { return backBuffer_; }
    Surface* CurrentTarget() const { return target_; }
    Surface* CurrentDepth() const { return depth_; }
    UINT LockPitchPadding() const { return profile_.lockPitchPadding; }
    // Scripted cooperative levels, returned first-in first-out before the loss state decides.
    std::vector<HRESULT> cooperativeScript;

    // Backend hooks; the base versions only keep the CPU copies.
    virtual HRESULT OnCreateSwapChain() { return D3D_OK; }
    virtual void OnDestroySwapChain() {}
    virtual void OnBufferCreated(BufferData*) {}
    virtual void OnBufferUploaded(BufferData*, UINT /*offset*/, UINT /*size*/) {}
    virtual void OnBufferDestroyed(BufferData*) {}
    virtual void OnTextureCreated(Texture*) {}
    virtual void OnTextureDestroyed(Texture*) {}
    virtual void OnSurfaceCreated(Surface*) {}
    virtual void OnSurfaceDestroyed(Surface*) {}
    virtual void OnSurfaceUploaded(Surface*) {}
    virtual void OnSurfaceReadBack(Surface*) {}
    virtual HRESULT OnClear(DWORD, const RECT*, DWORD, D3DCOLOR, float, DWORD);
    virtual HRESULT OnCopyRects(Surface* source, const RECT* rects, UINT count, Surface* dest, const POINT* points);
    virtual HRESULT OnPresent() { return D3D_OK; }
    virtual void OnTargetChanged() {}
    // A draw with the current state; vertices come from stream 0 or `up`.
    struct DrawCall {
        D3DPRIMITIVETYPE type;
        UINT vertexCount; // vertices the primitive count spans
        UINT startVertex;
        const BYTE* vertices; // start of the vertex data (vertex 0)
        UINT stride;
        const void* indices; // null: not indexed
        D3DFORMAT indexFormat;
        UINT startIndex;
        UINT baseVertex;
        UINT minIndex, numVertices;
        BufferData* vertexBuffer; // null for user pointers
        BufferData* indexBuffer;
    };
    virtual HRESULT OnDraw(const DrawCall&) { return D3D_OK; }
    virtual void OnRenderState(DWORD, DWORD) {}

protected:
    HRESULT Enter(const std::string& call, const std::string& args = "");
    void ResetState();
    void ReleaseState(DeviceState& s);
    void HoldState(const DeviceState& s);
    void CaptureInto(StateBlock& block);
    StateBlock* Recording() { return recording_ ? &recordingBlock_ : nullptr; }
    HRESULT Draw(const std::string& name, DrawCall& call, UINT primitiveCount);

    IDirect3D8* owner_;
    std::shared_ptr<CallScript> script_;
    AdapterProfile profile_;
    D3DDEVICE_CREATION_PARAMETERS creation_{};
    D3DPRESENT_PARAMETERS params_{};
    DeviceState state_;
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* target_ = nullptr; // held
    Surface* depth_ = nullptr;  // held
    std::set<DeviceChild*> children_;
    std::map<DWORD, StateBlock> blocks_;
    DWORD nextBlock_ = 1;
    bool recording_ = false;
    StateBlock recordingBlock_;
    enum class Loss { None, Lost, NotReset } loss_ = Loss::None;
    bool inScene_ = false;
};

UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT primitives);
std::string Hex(DWORD v);

// The IDirect3D8 object over a profile; the backend makes the devices.
class ProfileDirect3D : public Counted<IDirect3D8> {
public:
    ProfileDirect3D(AdapterProfile profile, std::shared_ptr<CallScript> script);
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* id) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE ms) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

    AdapterProfile& Profile() { return profile_; }
    CallScript& Script() { return *script_; }
    std::shared_ptr<CallScript> SharedScript() { return script_; }
    // Back-buffer counts above this are lowered by CreateDevice (as a driver would).
    UINT maxBackBufferCount = 3;

protected:
    // The backend's device; null with hr set on failure.
    virtual BaseDevice* MakeDevice(D3DDEVTYPE type, HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params,
                                   HRESULT* hr) = 0;
    bool TypeOk(UINT adapter, D3DDEVTYPE type) const;
    bool DisplayFormatOk(D3DFORMAT f) const;

    AdapterProfile profile_;
    std::shared_ptr<CallScript> script_;
};

} // namespace platform::d3d
