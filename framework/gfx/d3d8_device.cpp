/*
 * Owns the Direct3D 8 device from start-up to shut-down and gives the rest of the program its
 * buffers, textures and format choices. Initialize runs logged steps in a fixed order, each
 * needing what the earlier ones stored; a failing step throws, and the handler calls Terminate to
 * undo the work. The caps, creation parameters and format lists read at start-up steer later
 * creation calls. RecoverDevice brings a lost device back by releasing resources, resetting and
 * restoring them. Other modules join in through the optional hooks of Extensions.
 */
#include "framework/gfx/d3d8_device.h"

#include <algorithm>

#include "framework/app/initializer.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/d3d_names.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/io/file_stream.h"
#include "platform/win32/clock.h"
#include "platform/win32/fpu.h"
#include "platform/win32/msgbox.h"

namespace bren {

namespace {

// The result code as ten characters, zero padded: E_FAIL prints as 0x80004005.
std::string Code(HRESULT hr) { return FormatString("%#010x", static_cast<unsigned>(hr)); }

// Unwinds to the handler in Initialize, which logs the exception, runs Terminate and returns
// false.
[[noreturn]] void FailInitialize() { throw Common::CException("Failed CD3D8::Initialize"); }

// A start-up call that failed ends the start-up, its section logging the result code first.
void RequireSucceeded(CLogSection& s, HRESULT hr)
{
    if (FAILED(hr)) {
        s.Error(Code(hr));
        FailInitialize();
    }
}

// A start-up step that made nothing ends the start-up, its section logging "failure" first.
void RequireMade(CLogSection& s, bool made)
{
    if (!made) {
        s.Error("failure");
        FailInitialize();
    }
}

// The vertex format of the dynamic vertex buffer.
constexpr DWORD kDynamicFvf = 0x142;

// Used by the constructor and again by ResetInnerState, so a source set through SetFileSource
// lasts until a full Terminate.
ProviderRef DefaultFileSource() { return ProviderRef(new CFolderProvider('\\')); }

bool IsDesktop32(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }
bool IsDesktop16(D3DFORMAT f) { return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5; }

// Keeps the candidates' order, which is the order of preference, not that of usable. A null usable
// list adds nothing, and EnumTextureFormats then fails on the empty lists.
void AppendSupported(std::vector<D3DFORMAT>& list, const std::vector<D3DFORMAT>* usable,
                     std::initializer_list<D3DFORMAT> candidates)
{
    if (!usable)
        return;
    for (D3DFORMAT f : candidates)
        if (std::find(usable->begin(), usable->end(), f) != usable->end())
            list.push_back(f);
}

// The reduced-format entry of one list.
void FitQualityPair(std::vector<D3DFORMAT>& list, bool desktop32)
{
    // The list must not be empty. A single format has to serve as both the normal and the reduced
    // entry.
    if (list.size() == 1) {
        list.push_back(list[0]);
        return;
    }
    // On a display that is not 32-bit the first choice is repeated, so asking for reduced quality
    // changes nothing there.
    if (!desktop32) {
        list.resize(1);
        list.push_back(list[0]);
        return;
    }
    const D3DFORMAT f = list[0];
    if (!IsDesktop32(f))
        return;
    // Looks for the first format that is not one of the two 32-bit ones: X8R8G8B8, A8R8G8B8,
    // R5G6B5 becomes X8R8G8B8, R5G6B5.
    for (D3DFORMAT other : list)
        if (!IsDesktop32(other)) {
            // Both values are copies, so replacing the list inside its own loop does not disturb
            // them, and the return ends the loop before its iterators are used again.
            list = {f, other};
            return;
        }
}

} // namespace

CD3D8::CD3D8() : fileSource(DefaultFileSource()) {}

CD3D8::~CD3D8()
{
    // Reports a missing Terminate but does not run it, so the ordered release below does not
    // happen from here.
    if (!direct3d.empty())
        WriteLog("CD3D8::Terminate is not called");
}

CD3D8& CD3D8::GetInstance()
{
    static CD3D8 instance;
    return instance;
}

// Hooks must be in place before Initialize to take part in start-up. Those left unset are skipped.
CD3D8Extensions& CD3D8::Extensions()
{
    static CD3D8Extensions extensions;
    return extensions;
}

// ---------------------------------------------------------------- start-up

bool CD3D8::Initialize(const ref_object<DeviceBuilder>& builderRef, UINT sdkVersion)
{
    // Everything from the builder check to the last manager is inside this try, so a caller sees
    // just true or false, with the reason in the log.
    try {
        CLogSection outer(FormatString("CD3D8::Initialize:%lu", static_cast<unsigned long>(sdkVersion)), 0, true);
        {
            CLogSection s("Regist DeviceBuilder", 1, false);
            // The builder is kept for the device's whole life: later calls read its presentation
            // parameters and its combo and mode indices.
            if (builder.deleter() != builderRef.deleter() || builder.get() != builderRef.get())
                builder = builderRef;
            if (builder.empty()) {
                s.Error("failure");
                FailInitialize();
            }
        }
        {
            CLogSection s("Direct3DCreate8", 1, false);
            IDirect3D8* d3d = Direct3DCreate8(sdkVersion);
            if (!d3d) {
                s.Error("failure");
                FailInitialize();
            }
            direct3d.reset_interface(d3d);
        }
        InitializeSteps(outer);
    } catch (...) {
        LogCaughtException();
        Terminate();
        return false;
    }
    return true;
}

// The order matters. Format listing needs the device and the enumeration, registered objects are
// restored on the device at once, and the dynamic buffers depend on the creation parameters for
// their pool.
void CD3D8::InitializeSteps(CLogSection& outer)
{
    (void)outer;
    CreateDeviceSteps();
    ReadDeviceSteps();
    LogTextureFormats();
    CD3D8Extensions& ext = Extensions();
    RegisterExtensionObjects(ext);
    CreateDynamicBuffers();
    InitializeManagers(ext);
    gdiSurfaceInFront = 1;
    // Set last, so message boxes raised by the steps above do not go through the hook.
    SetMessageBoxHook(&D3D8MessageBoxHook);
}

void CD3D8::CreateDeviceSteps()
{
    {
        CLogSection s("EnumMode", 1, false);
        // Built before the device because the builder's combo index refers to this enumeration.
        enumeration.reset(new CD3DEnumeration(direct3d.get()));
    }
    {
        CLogSection s("DeviceBuilder::CreateDevice", 1, true);
        IDirect3DDevice8* created = nullptr;
        const DWORD result = builder->CreateDevice(&created, &s);
        const bool reported = builder->Report(result, &s);
        // The builder's Report decides whether creation counts as a success. A device it rejects
        // is released by hand here, since the member has not taken it yet and the next line
        // throws.
        if (!reported && created)
            created->Release();
        RequireMade(s, reported);
        device.reset_interface(created);
    }
    {
        CLogSection s("ResetDevice", 1, true);
        // Up to ten tries with half a second after each failed one, so start-up gives up after
        // about five seconds.
        RequireSucceeded(s, WaitForDevice(10, 500));
        s.Info("Device is available.");
    }
}

void CD3D8::ReadDeviceSteps()
{
    {
        CLogSection s("FPUCW", 1, true);
        const WORD cw = GetFpuControlWord();
        // Logs the sixteen bits of the control word one by one, lowest first.
        for (int bit = 0; bit < 16; ++bit)
            s.Info(FormatString("%2d:%d", bit, (cw >> bit) & 1));
    }
    {
        CLogSection s("GetDeviceCaps", 1, false);
        // Texture size limits, mipmap support, the stream count used in recovery and the filter
        // fallback all come from these caps.
        RequireSucceeded(s, device->GetDeviceCaps(&caps));
    }
    {
        CLogSection s("GetCreationParameters", 1, false);
        // ApplyPoolRule reads the behaviour flags stored here, so this must come before the first
        // buffer is created.
        RequireSucceeded(s, device->GetCreationParameters(&creationParameters));
    }
    {
        CLogSection s("DeviceBuilder::CheckDeviceCaps", 1, true);
        builder->CheckDeviceCaps(&s);
    }
}

void CD3D8::LogTextureFormats()
{
    CLogSection s("EnumTextureFormats", 1, true);
    // The lists are printed after they are fitted, so the order in the log matches the indexes
    // GetTextureFormat uses.
    EnumTextureFormats();
    std::ostream& log = s.Stream();
    const std::pair<const char*, const std::vector<D3DFORMAT>*> lists[] = {
        {"Opaque", &opaqueFormats}, {"Alpha", &alphaFormats}, {"ColorKey", &colorKeyFormats}, {"Text", &textFormats}};
    for (const auto& [title, list] : lists) {
        log << s.InnerIndent() << title << " {\n";
        for (D3DFORMAT f : *list)
            log << '\t' << s.InnerIndent() << FormatName(f) << '\n';
        log << s.InnerIndent() << "}\n";
    }
    log.flush();
}

void CD3D8::RegisterExtensionObjects(CD3D8Extensions& ext)
{
    {
        CLogSection s("Regist StateBlocks", 1, true);
        if (ext.makeStateBlocks)
            for (const auto& holder : ext.makeStateBlocks()) {
                // Calls the object's OnRestore straight away, so the device must be ready by now.
                // The objects stay in managedObjects until Terminate.
                RegisterManagedObject(holder);
                s.InfoNumbered("ok", "\n");
            }
    }
    {
        CLogSection s("Regist VertexShaders", 1, true);
        if (ext.makeLightingObjects)
            for (const auto& holder : ext.makeLightingObjects()) {
                RegisterManagedObject(holder);
                s.InfoNumbered("ok", "\n");
            }
    }
}

// Returns the capacity in vertices really obtained, which may be less than asked for. Failing to
// get the minimum ends the start-up.
DWORD CD3D8::MakeDynamicVertexBuffer(CLogSection& s, UINT size, UINT minimum)
{
    const DWORD fvf = kDynamicFvf;
    const UINT stride = D3DFvfVertexSize(fvf);
    IDirect3DVertexBuffer8* vb = CreateShrinkingVertexBuffer(&size, fvf, D3DPOOL_DEFAULT, 0x208, minimum);
    RequireMade(s, vb != nullptr);
    // size was lowered by the creation call if memory was short, so the capacity comes from what
    // is left in it.
    const DWORD capacity = size / stride;
    dynamicVertexBuffer.reset(new CDynamicVertexBuffer(WrapVertexBuffer(vb), fvf, capacity, stride));
    return capacity;
}

void CD3D8::CreateDynamicBuffers()
{
    const UINT stride = D3DFvfVertexSize(kDynamicFvf);
    DWORD vertexCapacity = 0, indexCapacity = 0;
    {
        CLogSection s("Initialize:DynamicVB", 1, false);
        // Asks for 20000 vertices and accepts no fewer than 5000.
        vertexCapacity = MakeDynamicVertexBuffer(s, stride * 20000, stride * 5000);
    }
    {
        CLogSection s("Initialize:DynamicIB", 1, false);
        // Three 16-bit indices per vertex, 6 bytes: 20000 vertices ask for 120000 bytes, or 60000
        // indices. The minimum of 30000 bytes gives 15000 indices, enough for 5000 vertices.
        UINT size = vertexCapacity * 6;
        IDirect3DIndexBuffer8* ib = CreateShrinkingIndexBuffer(&size, D3DFMT_INDEX16, D3DPOOL_DEFAULT, 0x208, 30000);
        RequireMade(s, ib != nullptr);
        indexCapacity = size / 2;
        dynamicIndexBuffer.reset(new CDynamicIndexBuffer(WrapIndexBuffer(ib), D3DFMT_INDEX16, indexCapacity, 2));
    }
    // Keeps the rule of three indices per vertex when the index buffer came out smaller. With
    // 59700 indices the vertex buffer is rebuilt for 19900 vertices.
    if (indexCapacity < vertexCapacity * 3) {
        CLogSection s("resize DynamicVB", 1, false);
        s.Info(FormatString("VB:%lu", static_cast<unsigned long>(vertexCapacity)));
        s.Info(FormatString("IB:%lu", static_cast<unsigned long>(indexCapacity)));
        // Released first so that its memory is available to the smaller replacement.
        dynamicVertexBuffer.release();
        const UINT size = stride * (indexCapacity / 3);
        // The minimum equals the size, so the first failed try ends the start-up; a smaller buffer
        // would break the ratio again.
        vertexCapacity = MakeDynamicVertexBuffer(s, size, size);
    }
    {
        CLogSection s("DynamicBufferSize", 1, true);
        s.Info(FormatString("VB:%lu", static_cast<unsigned long>(vertexCapacity)));
        s.Info(FormatString("IB:%lu", static_cast<unsigned long>(indexCapacity)));
    }
}

// Runs after the format lists and dynamic buffers are ready, so the hooks can create textures and
// buffers through this class.
void CD3D8::InitializeManagers(CD3D8Extensions& ext)
{
    {
        CLogSection s("Initialize:RenderMgr", 1, false);
        if (ext.buildRenderPresets)
            ext.buildRenderPresets();
    }
    {
        CLogSection s("Initialize:TextureMgr", 1, false);
        if (ext.buildAlphaTables)
            ext.buildAlphaTables();
    }
    {
        CLogSection s("Initialize:SpriteMgr", 1, false);
        if (ext.initSpriteSystem)
            ext.initSpriteSystem();
    }
}

// ---------------------------------------------------------------- shut-down

void CD3D8::ResetInnerState()
{
    builder.release();
    gdiSurfaceInFront = 1;
    opaqueFormats.clear();
    alphaFormats.clear();
    colorKeyFormats.clear();
    textFormats.clear();
    caps = D3DCAPS8{};
    // The largest possible border turns the halving in ClampTextureSize off for real texture
    // sizes.
    textureLessenBorder = 0xFFFFFFFFu;
    vertexShaderUsage = 0;
    geometryPool = D3DPOOL_MANAGED;
    fileSource = DefaultFileSource();
    // A hook installed by someone else since start-up is left in place.
    if (GetMessageBoxHook() == &D3D8MessageBoxHook)
        SetMessageBoxHook(nullptr);
}

void CD3D8::Terminate()
{
    try {
        CLogSection outer("CD3D8::Terminate", 0, true);
        // Makes a repeated call harmless: it writes a line to the log and returns.
        if (direct3d.empty()) {
            std::ostream& log = outer.Stream();
            log << "CD3D8::Terminate already Terminated\n";
            log.flush();
            return;
        }
        CD3D8Extensions& ext = Extensions();
        try {
            // The device is missing when start-up failed before creating it; then just the
            // interfaces below remain to be released.
            if (!device.empty()) {
                {
                    CLogSection s("Clear:StateBlock", 1, false);
                    if (ext.restoreInitialState) {
                        // A failed restore is logged and marks the section, but shut-down goes on,
                        // since the resources still have to be released.
                        const HRESULT hr = ext.restoreInitialState();
                        if (FAILED(hr)) {
                            outer.MarkError();
                            std::ostream& log = outer.Stream();
                            log << outer.InnerIndent() << Code(hr) << '\n';
                            log.flush();
                        }
                    }
                }
                {
                    CLogSection s("Clear:DynamicVB", 1, false);
                    dynamicVertexBuffer.release();
                }
                {
                    CLogSection s("Clear:DynamicIB", 1, false);
                    dynamicIndexBuffer.release();
                }
                {
                    CLogSection s("Clear:Text", 1, false);
                    if (ext.clearFonts)
                        ext.clearFonts();
                }
                {
                    CLogSection s("Clear:RenderToSurface", 1, false);
                    if (ext.clearRenderToSurfaceCache)
                        ext.clearRenderToSurfaceCache();
                }
                {
                    CLogSection s("Clear:Sprite", 1, false);
                }
                {
                    CLogSection s("Clear:Texture", 1, true);
                    if (ext.collectTextures)
                        ext.collectTextures();
                }
                {
                    CLogSection s("Clear:RenderMgr", 1, false);
                    if (ext.clearRenderPresets)
                        ext.clearRenderPresets();
                }
                {
                    CLogSection s("Clear:ManagedObjects", 1, false);
                    // Registered objects go before the remaining resources, and both before the
                    // device they were made on.
                    managedObjects.clear();
                }
                {
                    CLogSection s("Clear:ManagedResources", 1, false);
                    DestroyAllResources();
                }
            }
            {
                CLogSection s("Clear:Interfaces", 1, false);
                // Released from the dependent object to its source: enumeration and device were
                // made from direct3d, so it goes last.
                enumeration.release();
                device.release();
                direct3d.release();
            }
        } catch (...) {
            // Caught here and not further out, so the inner state is reset even when a release
            // step throws.
            LogCaughtException();
        }
        {
            CLogSection s("Clear:InnerState", 1, false);
            ResetInnerState();
        }
    } catch (...) {
        // Stops exceptions raised outside the inner block, as Terminate is itself called from the
        // handler in Initialize.
        LogCaughtException();
    }
}

// ---------------------------------------------------------------- recovery

HRESULT CD3D8::RecoverDevice()
{
    IDirect3DDevice8* d = GetDevice();
    HRESULT hr = d->TestCooperativeLevel();
    // Leaves with success when the device works and with the error when it is lost but cannot be
    // reset yet. The steps below run just when a reset is possible.
    if (hr != D3DERR_DEVICENOTRESET)
        return hr;
    CLogSection section("DeviceNotReset", 0, true);
    // Logs an unbinding error without stopping; the reset itself decides whether recovery worked.
    auto fail = [&](const char* word, HRESULT code) {
        section.MarkError();
        std::ostream& log = section.Stream();
        log << section.InnerIndent() << "Reset " << word << Code(code) << '\n';
        log.flush();
    };
    // The device holds references to what is bound to it. Textures, streams and indices are
    // unbound first so that releasing the resources really frees them.
    for (DWORD stage = 0; stage < 8; ++stage) {
        const HRESULT r = d->SetTexture(stage, nullptr);
        if (FAILED(r))
            fail("Texture:", r);
    }
    for (DWORD stream = 0; stream < caps.MaxStreams; ++stream) {
        const HRESULT r = d->SetStreamSource(stream, nullptr, 0);
        if (FAILED(r))
            fail("StreamSource:", r);
    }
    {
        const HRESULT r = d->SetIndices(nullptr, 0);
        if (FAILED(r))
            fail("Indices:", r);
    }
    {
        CLogSection s("ResetAll", 1, false);
        // Direct3D 8 refuses to reset while resources in the default pool exist. If a later step
        // fails, the next try comes through here again, so resources must accept being invalidated
        // twice.
        InvalidateAllResources();
    }
    {
        CLogSection s("DeviceReset", 1, true);
        // Works on a copy, so a failed reset leaves the builder's parameters as they were.
        D3DPRESENT_PARAMETERS copy = builder->presentParameters;
        // A windowed back buffer has to match the desktop format, which the user may have changed
        // since the device was made.
        if (IsWindowed()) {
            D3DDISPLAYMODE mode;
            const HRESULT r = direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
            if (FAILED(r)) {
                s.Error("Failed GetAdapterDisplayMode:" + Code(r));
                return r;
            }
            copy.BackBufferFormat = mode.Format;
        }
        hr = d->Reset(&copy);
        if (FAILED(hr)) {
            s.Error("Failed Reset:" + Code(hr));
            // Returns before the restore, so resources stay released until a later call succeeds.
            return hr;
        }
        // Stored after success so that IsWindowed and the back buffer getters describe the device
        // as it now runs.
        builder->presentParameters = copy;
    }
    {
        CLogSection s("Restore", 1, false);
        RestoreAllResources();
    }
    return hr;
}

HRESULT CD3D8::WaitForDevice(DWORD count, DWORD milliseconds)
{
    // Zero tries is refused up front; the loop below would otherwise run once and wrap the
    // unsigned count round.
    if (count == 0)
        return D3DERR_INVALIDCALL;
    HRESULT result = D3DERR_INVALIDCALL;
    do {
        result = RecoverDevice();
        if (SUCCEEDED(result))
            return result;
        // The pause also follows the last failed try, so the total wait is count times
        // milliseconds plus the time of the tries.
        Sleep(milliseconds);
    } while (--count != 0);
    return result;
}

// ---------------------------------------------------------------- device access

HRESULT CD3D8::Clear(D3DCOLOR colour, DWORD flags, float z, DWORD stencil, DWORD count, const RECT* rects)
{
    return GetDevice()->Clear(count, rects, flags, colour, z, stencil);
}

HRESULT CD3D8::Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion)
{
    const HRESULT hr = GetDevice()->Present(source, dest, destWindow, dirtyRegion);
    // Each successful presentation swaps the surfaces, so the flag alternates 1, 0, 1. A failed
    // one swaps nothing and leaves it.
    if (SUCCEEDED(hr))
        gdiSurfaceInFront = gdiSurfaceInFront ? 0 : 1;
    // Done whatever the result, so the next frame fills the dynamic buffers from the start.
    RewindDynamicBuffers();
    return hr;
}

// Presents once more when the wanted surface is not in front. It calls the device directly,
// because Present would toggle the flag again and rewind the dynamic buffers. Returns 0 when
// nothing needs to change.
HRESULT CD3D8::SetGdiSurfaceInFront(bool want)
{
    if ((gdiSurfaceInFront != 0) == want)
        return 0;
    gdiSurfaceInFront = want ? 1 : 0;
    return GetDevice()->Present(nullptr, nullptr, nullptr, nullptr);
}

// This and the next three getters read the builder without a null check, so they are valid just
// between a successful builder registration and Terminate.
bool CD3D8::IsWindowed() const { return builder->presentParameters.Windowed != 0; }
UINT CD3D8::GetBackBufferWidth() const { return builder->presentParameters.BackBufferWidth; }
UINT CD3D8::GetBackBufferHeight() const { return builder->presentParameters.BackBufferHeight; }
HWND CD3D8::GetDeviceWindow() const { return builder->presentParameters.hDeviceWindow; }
CD3DEnumeration& CD3D8::GetEnumeration() const { return *enumeration; }

CDeviceCombo& CD3D8::GetDeviceCombo() const
{
    return enumeration->GetDeviceCombo(std::size_t(builder->deviceComboIndex));
}

CDisplayModeEntry& CD3D8::GetDisplayModeEntry() const
{
    return GetDeviceCombo().GetDisplayMode(std::size_t(builder->displayModeIndex));
}

void CD3D8::RegisterManagedObject(const ref_object<CD3DResource>& object)
{
    if (object.empty())
        return;
    // Restored before it is stored, so an object whose OnRestore throws does not end up in the
    // list.
    object->OnRestore();
    managedObjects.push_back(object);
}

bool CD3D8::SetFileSource(const ProviderRef& source)
{
    // An empty source is refused and the present one kept.
    if (source.empty())
        return false;
    if (source.deleter() != fileSource.deleter())
        fileSource = source;
    return true;
}

// Asks the current file source first and falls back to opening the name directly on disk. The
// result is empty when neither has it, so callers must test it.
StreamRef CD3D8::OpenFile(const std::string& name)
{
    if (!fileSource.empty()) {
        StreamRef s = fileSource->Open(name);
        if (!s.empty())
            return s;
    }
    auto* file = new CFileStream(name);
    // The reference takes the stream before Open is tried, so a failed open frees it on return.
    StreamRef result(file);
    if (!file->Open(true, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE))
        return StreamRef();
    return result;
}

int D3D8MessageBoxHook(HWND window, const char* text, const char* caption, UINT style)
{
    CD3D8& d3d = CD3D8::GetInstance();
    // Testing direct3d first protects IsWindowed, which needs the builder: the builder is set
    // before direct3d and dropped after it. In full screen the GDI surface is brought forward so
    // that the box can be seen.
    if (!d3d.direct3d.empty() && !d3d.IsWindowed()) {
        d3d.SetGdiSurfaceInFront(true);
        style |= MB_TOPMOST;
    }
    return MessageBoxA(window, text, caption, style);
}

// ---------------------------------------------------------------- texture formats

void CD3D8::EnumTextureFormats()
{
    D3DDISPLAYMODE mode;
    const HRESULT hr = GetDevice()->GetDisplayMode(&mode);
    if (FAILED(hr))
        throw Common::CException("Failed GetDisplayMode:" + Code(hr));
    const D3DFORMAT d = mode.Format;
    // The formats usable for textures while the display runs in this mode.
    const std::vector<D3DFORMAT>* usable = GetDeviceCombo().GetTextureFormats(d, false);
    const bool is32 = IsDesktop32(d), is16 = IsDesktop16(d);
    // Both branches prefer formats of the display's own depth, the other depth coming later as a
    // fallback. A display format in neither group leaves the lists empty and fails the check
    // below.
    if (is32) {
        AppendSupported(opaqueFormats, usable,
                        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                         D3DFMT_X4R4G4B4, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2, D3DFMT_A8R3G3B2});
        AppendSupported(alphaFormats, usable, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_A1R5G5B5});
        AppendSupported(colorKeyFormats, usable,
                        {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2});
    } else if (is16) {
        AppendSupported(opaqueFormats, usable,
                        {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_X4R4G4B4, D3DFMT_A4R4G4B4,
                         D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R3G3B2, D3DFMT_A8R3G3B2});
        AppendSupported(alphaFormats, usable, {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2, D3DFMT_A1R5G5B5});
        AppendSupported(colorKeyFormats, usable,
                        {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2});
    }
    AppendSupported(textFormats, usable,
                    {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                     D3DFMT_A1R5G5B5});
    // Text has a single format and takes no part in the reduced or compressed choices.
    if (textFormats.size() > 1)
        textFormats.resize(1);
    // Must precede the fitting, which reads the first entry of each list without checking.
    if (opaqueFormats.empty() || alphaFormats.empty() || colorKeyFormats.empty() || textFormats.empty())
        throw Common::CException("The texture format doesn't come up to the demand.");
    FitQualityPair(opaqueFormats, is32);
    FitQualityPair(alphaFormats, is32);
    FitQualityPair(colorKeyFormats, is32);
    std::vector<D3DFORMAT> compressed;
    AppendSupported(compressed, usable, {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5});
    auto has = [&](D3DFORMAT f) { return std::find(compressed.begin(), compressed.end(), f) != compressed.end(); };
    // Adds the compressed choice, or repeats the last entry when the device has none. X8R8G8B8,
    // R5G6B5 with DXT1 available becomes X8R8G8B8, R5G6B5, DXT1, at indexes 0, 1 and 2.
    opaqueFormats.push_back(has(D3DFMT_DXT1) ? D3DFMT_DXT1 : has(D3DFMT_DXT3) ? D3DFMT_DXT3 : opaqueFormats.back());
    alphaFormats.push_back(has(D3DFMT_DXT5) ? D3DFMT_DXT5 : alphaFormats.back());
    colorKeyFormats.push_back(has(D3DFMT_DXT1) ? D3DFMT_DXT1 : colorKeyFormats.back());
}

D3DFORMAT CD3D8::GetTextureFormat(DWORD kind, DWORD flags) const
{
    std::size_t index = 0;
    // Flag 0x80 wins over 0x02 while compression is allowed; when it is not, 0x02 still takes
    // effect.
    if (compressedFormatsAllowed && (flags & 0x80))
        index = 2;
    else if (flags & 0x02)
        index = 1;
    switch (kind) {
    case 0: return opaqueFormats[index];
    case 1: return alphaFormats[index];
    case 2: return colorKeyFormats[index];
    case 3: return textFormats[0];
    default: return D3DFMT_UNKNOWN;
    }
}

// Limits the size to the maximum, with a log line, and then halves it once if it reaches the
// border. With a maximum of 1024 and a border of 512, 2048 becomes 1024 and then 512. A size of 1
// is not halved, as it would become 0.
UINT ClampTextureSize(UINT value, UINT maximum, UINT border, const char* name)
{
    if (value > maximum) {
        std::ostream& log = GetLogStream();
        log << "_clamp Texture" << name << ":" << value << " -> " << maximum << '\n';
        log.flush();
        value = maximum;
    }
    if (value > 1 && value >= border)
        value /= 2;
    return value;
}

UINT CD3D8::ClampTextureWidth(UINT width) const
{
    return ClampTextureSize(width, caps.MaxTextureWidth, textureLessenBorder, "Width");
}

UINT CD3D8::ClampTextureHeight(UINT height) const
{
    return ClampTextureSize(height, caps.MaxTextureHeight, textureLessenBorder, "Height");
}

// Returns the first candidate the device accepts for this resource type and usage in the current
// display mode, so the caller's order is the order of preference.
D3DFORMAT CD3D8::FindSupportedFormat(D3DRESOURCETYPE type, DWORD usage, const std::vector<D3DFORMAT>& candidates)
{
    CDeviceCombo& combo = GetDeviceCombo();
    const D3DFORMAT display = GetDisplayModeEntry().DisplayFormat;
    for (D3DFORMAT f : candidates)
        if (SUCCEEDED(direct3d->CheckDeviceFormat(combo.AdapterOrdinal, combo.DeviceType, display, usage, type, f)))
            return f;
    return D3DFMT_UNKNOWN;
}

// Each list starts with the requested format, so a substitute is taken just when the device lacks
// it. If D24X8 is refused and D24S8 accepted, the result is D24S8. Formats without a case give
// D3DFMT_UNKNOWN.
D3DFORMAT FindUsableFormat(D3DFORMAT format, D3DRESOURCETYPE type, DWORD usage)
{
    std::vector<D3DFORMAT> candidates;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D24S8: candidates = {format}; break;
    case D3DFMT_X8R8G8B8: candidates = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}; break;
    case D3DFMT_R5G6B5:
        candidates = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                      D3DFMT_A4R4G4B4};
        break;
    case D3DFMT_X1R5G5B5:
        candidates = {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                      D3DFMT_A4R4G4B4};
        break;
    case D3DFMT_D15S1: candidates = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4}; break;
    case D3DFMT_D24X8: candidates = {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}; break;
    case D3DFMT_D24X4S4: candidates = {D3DFMT_D24X4S4, D3DFMT_D24S8}; break;
    case D3DFMT_D16:
        candidates = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32,
                      D3DFMT_D16_LOCKABLE};
        break;
    default: return D3DFMT_UNKNOWN;
    }
    return CD3D8::GetInstance().FindSupportedFormat(type, usage, candidates);
}

D3DTEXTUREFILTERTYPE FitTextureFilter(DWORD stageState, D3DTEXTUREFILTERTYPE filter, const D3DCAPS8* caps)
{
    struct Link {
        D3DTEXTUREFILTERTYPE filter;
        DWORD bit;
    };
    // Each chain runs from the preferred filter down to point sampling, and the order is the
    // fallback order.
    static const Link mag[] = {{D3DTEXF_FLATCUBIC, D3DPTFILTERCAPS_MAGFAFLATCUBIC},
                               {D3DTEXF_ANISOTROPIC, D3DPTFILTERCAPS_MAGFANISOTROPIC},
                               {D3DTEXF_GAUSSIANCUBIC, D3DPTFILTERCAPS_MAGFGAUSSIANCUBIC},
                               {D3DTEXF_LINEAR, D3DPTFILTERCAPS_MAGFLINEAR},
                               {D3DTEXF_POINT, D3DPTFILTERCAPS_MAGFPOINT}};
    static const Link min[] = {{D3DTEXF_ANISOTROPIC, D3DPTFILTERCAPS_MINFANISOTROPIC},
                               {D3DTEXF_LINEAR, D3DPTFILTERCAPS_MINFLINEAR},
                               {D3DTEXF_POINT, D3DPTFILTERCAPS_MINFPOINT}};
    static const Link mip[] = {{D3DTEXF_LINEAR, D3DPTFILTERCAPS_MIPFLINEAR}, {D3DTEXF_POINT, D3DPTFILTERCAPS_MIPFPOINT}};
    const Link* chain = nullptr;
    std::size_t length = 0;
    switch (stageState) {
    case D3DTSS_MAGFILTER: chain = mag, length = std::size(mag); break;
    case D3DTSS_MINFILTER: chain = min, length = std::size(min); break;
    case D3DTSS_MIPFILTER: chain = mip, length = std::size(mip); break;
    default: return D3DTEXF_NONE;
    }
    // Null caps mean those of the running device, which are filled in during start-up.
    const DWORD bits = (caps ? caps : &CD3D8::GetInstance().caps)->TextureFilterCaps;
    for (std::size_t i = 0; i < length; ++i) {
        if (chain[i].filter != filter)
            continue;
        if (bits & chain[i].bit)
            return filter;
        if (i + 1 == length)
            break;
        // Taking the next filter makes the following round match, so the search walks down the
        // chain. Anisotropic minification without its caps bit becomes linear, then point. A
        // filter that is not in the chain gives D3DTEXF_NONE.
        filter = chain[i + 1].filter;
    }
    return D3DTEXF_NONE;
}

// ---------------------------------------------------------------- creation

D3DPOOL CD3D8::ApplyPoolRule(D3DPOOL pool) const
{
    // Software vertex processing reads geometry on the processor, so its buffers go to system
    // memory whatever pool was asked for. This covers vertex and index buffers; textures keep the
    // caller's pool.
    if (creationParameters.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        return D3DPOOL_SYSTEMMEM;
    return pool == kPoolAsDevice ? geometryPool : pool;
}

// The caller owns the returned buffer. A failure is reported and gives null.
IDirect3DVertexBuffer8* CD3D8::CreateVertexBuffer(UINT length, DWORD fvf, D3DPOOL pool, DWORD usage)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    const HRESULT hr = GetDevice()->CreateVertexBuffer(length, usage, fvf, ApplyPoolRule(pool), &vb);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return nullptr;
    }
    return vb;
}

IDirect3DIndexBuffer8* CD3D8::CreateIndexBuffer(UINT length, D3DFORMAT format, D3DPOOL pool, DWORD usage)
{
    IDirect3DIndexBuffer8* ib = nullptr;
    const HRESULT hr = GetDevice()->CreateIndexBuffer(length, usage, format, ApplyPoolRule(pool), &ib);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return nullptr;
    }
    return ib;
}

IDirect3DTexture8* CD3D8::CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, UINT levels,
                                        DWORD usage)
{
    // Without mipmap support one level is forced, whatever the caller asked for.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP))
        levels = 1;
    IDirect3DTexture8* t = nullptr;
    const HRESULT hr = GetDevice()->CreateTexture(width, height, levels, usage, format, pool, &t);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return nullptr;
    }
    return t;
}

namespace {

// Creates a buffer, giving up `step` bytes a try until it fits; below one step the device is out
// of memory, below `minimum` the caller asked for more than there is. The failure is reported.
template <class Buffer, class Create>
Buffer* CreateShrinking(UINT* length, UINT step, UINT minimum, Create create)
{
    HRESULT report;
    for (;;) {
        Buffer* buffer = nullptr;
        HRESULT hr;
        try {
            // A throwing creation call counts as a failed try, so the loop goes on with a smaller
            // size.
            hr = create(*length, &buffer);
        } catch (...) {
            hr = D3DERR_INVALIDCALL;
        }
        if (SUCCEEDED(hr) && buffer)
            return buffer;
        // Checked before the subtraction, because an unsigned length would wrap round to a huge
        // size.
        if (*length <= step) {
            report = D3DERR_OUTOFVIDEOMEMORY;
            break;
        }
        *length -= step;
        // The caller's length has already been lowered here, so after a failure it no longer holds
        // the requested size.
        if (*length < minimum) {
            report = D3DERR_MOREDATA;
            break;
        }
    }
    ReportDxError(report);
    return nullptr;
}

} // namespace

IDirect3DVertexBuffer8* CD3D8::CreateShrinkingVertexBuffer(UINT* length, DWORD fvf, D3DPOOL pool, DWORD usage,
                                                           UINT minimum)
{
    pool = ApplyPoolRule(pool);
    // A step is 100 vertices. The new size is left in *length, from which callers work out the
    // capacity.
    return CreateShrinking<IDirect3DVertexBuffer8>(length, D3DFvfVertexSize(fvf) * 100, minimum,
                                                   [&](UINT size, IDirect3DVertexBuffer8** vb) {
                                                       return GetDevice()->CreateVertexBuffer(size, usage, fvf, pool, vb);
                                                   });
}

IDirect3DIndexBuffer8* CD3D8::CreateShrinkingIndexBuffer(UINT* length, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                                         UINT minimum)
{
    pool = ApplyPoolRule(pool);
    // 600 bytes of 16-bit or 1200 of 32-bit indices are both 300 indices, matching a step of 100
    // vertices at three indices each.
    return CreateShrinking<IDirect3DIndexBuffer8>(length, format == D3DFMT_INDEX16 ? 600 : 1200, minimum,
                                                  [&](UINT size, IDirect3DIndexBuffer8** ib) {
                                                      return GetDevice()->CreateIndexBuffer(size, usage, format, pool, ib);
                                                  });
}

IDirect3DTexture8* CD3D8::CreateFittedTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, UINT levels,
                                              DWORD usage)
{
    UINT w = ClampTextureWidth(width);
    UINT h = ClampTextureHeight(height);
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP))
        levels = 1;
    // What the device accepts: powers of two when it asks for them, no more levels than the
    // size has.
    if (w == 0 || h == 0)
        return nullptr;
    // Rounds each side up to a power of two after the clamping above: 300 becomes 512, and 256
    // stays.
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        UINT p = 1;
        while (p < w)
            p <<= 1;
        w = p;
        p = 1;
        while (p < h)
            p <<= 1;
        h = p;
    }
    UINT full = 1;
    // Counts the levels from the longer side down to 1: 512 x 256 has 10. A request for 0 levels
    // or for more than that gets the full chain.
    for (UINT x = std::max(w, h); x > 1; x >>= 1)
        ++full;
    if (levels == 0 || levels > full)
        levels = full;
    return CreateTexture(w, h, format, pool, levels, usage);
}

// ---------------------------------------------------------------- initializer

namespace {

// Holds the builder from registration until start-up runs, so the caller need not keep it alive.
class D3D8Start final : public result_delegate<bool> {
public:
    D3D8Start(ref_object<DeviceBuilder> builder, UINT sdk) : builder_(std::move(builder)), sdk_(sdk) {}
    bool Call() override { return result_ = CD3D8::GetInstance().Initialize(builder_, sdk_); }

private:
    ref_object<DeviceBuilder> builder_;
    UINT sdk_;
};

class D3D8End final : public result_delegate<bool> {
public:
    bool Call() override
    {
        CD3D8::GetInstance().Terminate();
        // Shut-down counts as successful in every case, since Terminate logs its errors and
        // returns nothing.
        return result_ = true;
    }
};

class D3D8Ready final : public result_delegate<bool> {
public:
    bool Call() override { return result_ = CD3D8::GetInstance().IsInitialized(); }
};

} // namespace

ref_object<IInitializer> CreateD3D8Initializer(DeviceBuilder* builder, UINT sdkVersion)
{
    // Takes ownership of the raw pointer, so the caller must not delete the builder. Nothing
    // touches the device until the initializer calls its start delegate.
    ref_object<DeviceBuilder> owned(builder);
    return ref_object<IInitializer>(
        new CInitializer(false, "D3D8Initializer", new D3D8Start(owned, sdkVersion), new D3D8End(), new D3D8Ready()));
}

} // namespace bren
