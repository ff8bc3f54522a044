#pragma once
// The recording backend: no drawing, a transcript of calls, scripted failures, adapter and
// capability profiles, CPU textures with an optionally padded lock pitch. Tests install it in
// place of the OpenGL backend.
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8_base.h"

namespace platform::d3d {

class RecordingDirect3D final : public ProfileDirect3D {
public:
    using ProfileDirect3D::ProfileDirect3D;

protected:
    BaseDevice* MakeDevice(D3DDEVTYPE type, HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params,
                           HRESULT* hr) override;
};

class RecordingDevice final : public BaseDevice {
public:
    using BaseDevice::BaseDevice;
    ~RecordingDevice() override;
    // Draw calls and clears in order (besides the transcript).
    int draws = 0;
    int clears = 0;
    int presents = 0;
    // The vertex bytes of the last draw from memory (DrawPrimitiveUP), from vertex 0.
    std::vector<BYTE> lastUserVertices;

protected:
    HRESULT OnDraw(const DrawCall&) override;
    HRESULT OnClear(DWORD, const RECT*, DWORD, D3DCOLOR, float, DWORD) override;
    HRESULT OnPresent() override;
};

// What the next Direct3DCreate8 gives while the recording backend is installed.
struct RecordingSetup {
    AdapterProfile profile = DefaultProfile();
    std::shared_ptr<CallScript> script = std::make_shared<CallScript>();
    bool createFails = false; // Direct3DCreate8 returns null
    UINT maxBackBufferCount = 3;
};

// Installs the recording backend with this set-up (until UninstallRecordingBackend).
void InstallRecordingBackend(const RecordingSetup& setup);
void UninstallRecordingBackend();
// The last Direct3D object and device made by the recording backend (not referenced; null
// once destroyed).
RecordingDirect3D* LastRecordingDirect3D();
RecordingDevice* LastRecordingDevice();

} // namespace platform::d3d
