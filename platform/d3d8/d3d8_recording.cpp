/*
 * Implements the Direct3D interface without drawing. Installing stores a set-up and registers a
 * factory; a create call then logs itself in the set-up's script and builds a Direct3D object,
 * which hands the same script and profile to its devices. Draw, clear and present hooks count
 * their calls. The set-up and last-made pointers are file-wide, shared by later creations.
 */
#include "platform/d3d8/d3d8_recording.h"

namespace platform::d3d {

namespace {
RecordingSetup g_setup;
RecordingDirect3D* g_lastD3D = nullptr;
RecordingDevice* g_lastDevice = nullptr;


IDirect3D8* CreateRecording(UINT)
{
    // Logged before the failure test, so a refused creation still appears in the transcript.
    g_setup.script->Record("Direct3DCreate8()");
    if (g_setup.createFails)
        return nullptr;
    auto* d = new RecordingDirect3D(g_setup.profile, g_setup.script);
    d->maxBackBufferCount = g_setup.maxBackBufferCount;
    g_lastD3D = d;
    return d;
}
} // namespace

BaseDevice* RecordingDirect3D::MakeDevice(D3DDEVTYPE type, HWND focus, DWORD behaviour,
                                          const D3DPRESENT_PARAMETERS& params, HRESULT* hr)
{
    auto* d = new RecordingDevice(this, script_, profile_, type, focus, behaviour, params);
    *hr = d->Start();
    // A failed start leaves g_lastDevice at its earlier value.
    if (FAILED(*hr)) {
        d->Release();
        return nullptr;
    }
    g_lastDevice = d;
    return d;
}

RecordingDevice::~RecordingDevice()
{
    // A newer device may already have taken this slot.
    if (g_lastDevice == this)
        g_lastDevice = nullptr;
    if (target_) {
        target_->Release();
        target_ = nullptr;
    }
    if (depth_) {
        depth_->Release();
        depth_ = nullptr;
    }
    if (backBuffer_)
        backBuffer_->Release();
    if (autoDepth_)
        autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
}

HRESULT RecordingDevice::OnDraw(const DrawCall& call)
{
    ++draws;
    // Copies from vertex 0: start 2, count 3, stride 16 gives 80 bytes.
    if (call.vertices && !call.vertexBuffer && !call.indices)
        lastUserVertices.assign(call.vertices, call.vertices + std::size_t(call.startVertex + call.vertexCount) * call.stride);
    return D3D_OK;
}

HRESULT RecordingDevice::OnClear(DWORD, const RECT*, DWORD, D3DCOLOR, float, DWORD)
{
    ++clears;
    return D3D_OK;
}

HRESULT RecordingDevice::OnPresent()
{
    ++presents;
    return D3D_OK;
}

void InstallRecordingBackend(const RecordingSetup& setup)
{
    g_setup = setup;
    SetDirect3DFactory(&CreateRecording);
}

void UninstallRecordingBackend()
{
    SetDirect3DFactory(nullptr);
    g_setup = RecordingSetup{};
}

RecordingDirect3D* LastRecordingDirect3D() { return g_lastD3D; }
RecordingDevice* LastRecordingDevice() { return g_lastDevice; }

} // namespace platform::d3d
