#pragma once
// CD3D8: the one object through which the framework reaches the device. It brings Direct3D up
// in a fixed, logged sequence, takes it down again, recovers a lost device, and creates the
// device objects with the device's pool and size rules.
#include <functional>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_enumeration.h"
#include "framework/gfx/d3d_resource.h"
#include "framework/gfx/device_builder.h"
#include "framework/gfx/log_section.h"
#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CDynamicVertexBuffer;
class CDynamicIndexBuffer;
class IInitializer;

// Start-up and shut-down steps whose objects other parts of the graphics layer build. Each is
// optional; Initialize and Terminate call them at their place in the sequence.
struct CD3D8Extensions {
    // The six framework state-block holders, in registration order.
    std::function<std::vector<ref_object<CD3DResource>>()> makeStateBlocks;
    // The fifteen lighting-mode holders.
    std::function<std::vector<ref_object<CD3DResource>>()> makeLightingObjects;
    std::function<void()> buildRenderPresets;
    std::function<void()> buildAlphaTables;
    std::function<void()> initSpriteSystem;
    // Applies the state block recorded at start-up; its failure is logged by Terminate.
    std::function<HRESULT()> restoreInitialState;
    std::function<void()> clearFonts;
    std::function<void()> clearRenderToSurfaceCache;
    std::function<void()> collectTextures;
    std::function<void()> clearRenderPresets;
};

class CD3D8 {
public:
    static CD3D8& GetInstance();
    static CD3D8Extensions& Extensions();

    bool Initialize(const ref_object<DeviceBuilder>& builder, UINT sdkVersion);
    void Terminate();
    bool IsInitialized() const { return !direct3d.empty(); }
    HRESULT RecoverDevice();
    HRESULT WaitForDevice(DWORD count, DWORD milliseconds);

    // The device; throws CNullPointerException when there is none.
    IDirect3DDevice8* GetDevice() const { return device.operator->(); }
    IDirect3D8* GetDirect3D() const { return direct3d.operator->(); }

    HRESULT Clear(D3DCOLOR colour, DWORD flags, float z, DWORD stencil, DWORD count, const RECT* rects);
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion);
    HRESULT SetGdiSurfaceInFront(bool want);

    bool IsWindowed() const;
    UINT GetBackBufferWidth() const;
    UINT GetBackBufferHeight() const;
    HWND GetDeviceWindow() const;
    CD3DEnumeration& GetEnumeration() const;
    CDeviceCombo& GetDeviceCombo() const;
    CDisplayModeEntry& GetDisplayModeEntry() const;

    void RegisterManagedObject(const ref_object<CD3DResource>& object);
    bool SetFileSource(const ProviderRef& source);
    StreamRef OpenFile(const std::string& name);

    // Texture formats and sizes.
    void EnumTextureFormats();
    D3DFORMAT GetTextureFormat(DWORD kind, DWORD flags) const;
    UINT ClampTextureWidth(UINT width) const;
    UINT ClampTextureHeight(UINT height) const;
    D3DFORMAT FindSupportedFormat(D3DRESOURCETYPE type, DWORD usage, const std::vector<D3DFORMAT>& candidates);

    // Creation with the device's pool rules; null (and a "dxerr:" line) on failure.
    IDirect3DVertexBuffer8* CreateVertexBuffer(UINT length, DWORD fvf, D3DPOOL pool, DWORD usage);
    IDirect3DIndexBuffer8* CreateIndexBuffer(UINT length, D3DFORMAT format, D3DPOOL pool, DWORD usage);
    IDirect3DTexture8* CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, UINT levels,
                                     DWORD usage);
    IDirect3DVertexBuffer8* CreateShrinkingVertexBuffer(UINT* length, DWORD fvf, D3DPOOL pool, DWORD usage,
                                                        UINT minimum);
    IDirect3DIndexBuffer8* CreateShrinkingIndexBuffer(UINT* length, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                                      UINT minimum);
    IDirect3DTexture8* CreateFittedTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, UINT levels,
                                           DWORD usage);

    ref_object<IDirect3D8> direct3d;
    ref_object<IDirect3DDevice8> device;
    ref_object<CD3DEnumeration> enumeration;
    ref_object<DeviceBuilder> builder;
    BYTE gdiSurfaceInFront = 1;
    BYTE compressedFormatsAllowed = 1;
    std::vector<D3DFORMAT> opaqueFormats, alphaFormats, colorKeyFormats, textFormats;
    D3DCAPS8 caps{};
    D3DDEVICE_CREATION_PARAMETERS creationParameters{};
    DWORD textureLessenBorder = 0xFFFFFFFFu;
    DWORD vertexShaderUsage = 0;
    D3DPOOL geometryPool = D3DPOOL_MANAGED;
    std::vector<ref_object<CD3DResource>> managedObjects;
    ProviderRef fileSource;
    ref_object<CDynamicVertexBuffer> dynamicVertexBuffer;
    ref_object<CDynamicIndexBuffer> dynamicIndexBuffer;

    ~CD3D8();

private:
    CD3D8();
    CD3D8(const CD3D8&) = delete;
    CD3D8& operator=(const CD3D8&) = delete;
    void InitializeSteps(CLogSection& outer);
    // The steps of InitializeSteps, each in its log sections.
    void CreateDeviceSteps();
    void ReadDeviceSteps();
    void LogTextureFormats();
    void RegisterExtensionObjects(CD3D8Extensions& ext);
    void CreateDynamicBuffers();
    // A dynamic vertex buffer of at most `size` bytes and at least `minimum`; its vertex capacity.
    DWORD MakeDynamicVertexBuffer(CLogSection& s, UINT size, UINT minimum);
    void InitializeManagers(CD3D8Extensions& ext);
    void ResetInnerState();
    D3DPOOL ApplyPoolRule(D3DPOOL pool) const;
};

// MessageBoxA with the full-screen rule: the GDI surface comes to the front first.
int D3D8MessageBoxHook(HWND window, const char* text, const char* caption, UINT style);

// Halves sizes at or above the border after clamping to the maximum (logged).
UINT ClampTextureSize(UINT value, UINT maximum, UINT border, const char* name);
// The fallback chain of render-target and depth formats.
D3DFORMAT FindUsableFormat(D3DFORMAT format, D3DRESOURCETYPE type, DWORD usage);
// Fits a magnification (16), minification (17) or mip (18) filter to the caps (null: CD3D8's).
D3DTEXTUREFILTERTYPE FitTextureFilter(DWORD stageState, D3DTEXTUREFILTERTYPE filter, const D3DCAPS8* caps);

// The start-up step "D3D8Initializer" over CD3D8 (takes over the builder).
ref_object<IInitializer> CreateD3D8Initializer(DeviceBuilder* builder, UINT sdkVersion);

} // namespace bren
