#pragma once
// Device builders: the present parameters and choices that create the device. The settings
// builder reads them from an INI file and walks a ladder of weaker requests when creation fails.
#include <string>
#include <vector>

#include "framework/gfx/log_section.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class DeviceBuilder {
public:
    DeviceBuilder(HWND deviceWindow, bool windowed);
    virtual ~DeviceBuilder() = default;

    // Result bits: see the k* constants below. Sets *device to null first.
    virtual DWORD CreateDevice(IDirect3DDevice8** device, CDeviceReporter* reporter) = 0;
    // False exactly when the result has kFatal.
    virtual bool Report(DWORD result, CDeviceReporter* reporter) = 0;
    virtual D3DTEXTUREFILTERTYPE GetMagFilter() { return D3DTEXF_NONE; }
    virtual D3DTEXTUREFILTERTYPE GetMinFilter() { return D3DTEXF_NONE; }
    virtual D3DTEXTUREFILTERTYPE GetMipFilter() { return D3DTEXF_NONE; }
    virtual void CheckDeviceCaps(CDeviceReporter*) {}
    // May veto a vertex-processing choice (negative = veto).
    virtual HRESULT CheckBehaviorFlags(const D3DCAPS8*, DWORD) { return S_OK; }

    D3DPRESENT_PARAMETERS presentParameters{};
    int deviceComboIndex = -1;
    int displayModeIndex = -1;

    static constexpr DWORD kFatal = 0x1;
    static constexpr DWORD kDefect = 0x2;
    static constexpr DWORD kNoDisplayMode = 0x4;
    static constexpr DWORD kNoDepthStencil = 0x8;
    static constexpr DWORD kCreateFailed = 0x10;
    static constexpr DWORD kLoadSettingFailed = 0x40;
    static constexpr DWORD kNoBehavior = 0x80;
    static constexpr DWORD kNoMultiSample = 0x20000000;
    static constexpr DWORD kBackBufferDeclined = 0x40000000;
    static constexpr DWORD kFallback = 0x80000000;
};

class CSettingDeviceBuilder : public DeviceBuilder {
public:
    CSettingDeviceBuilder(HWND deviceWindow, const std::string& settingsFile);

    // Reads the whole file; false only when it cannot be loaded.
    bool LoadSetting();

    DWORD CreateDevice(IDirect3DDevice8** device, CDeviceReporter* reporter) override;
    bool Report(DWORD result, CDeviceReporter* reporter) override;
    D3DTEXTUREFILTERTYPE GetMagFilter() override { return magFilter; }
    D3DTEXTUREFILTERTYPE GetMinFilter() override { return minFilter; }
    D3DTEXTUREFILTERTYPE GetMipFilter() override { return mipFilter; }
    void CheckDeviceCaps(CDeviceReporter* reporter) override;

    bool FindDisplayMode();
    bool ChooseDepthStencilFormat();
    bool ChooseMultiSampleType();
    DWORD ChooseBehaviorFlags(UINT adapter, D3DDEVTYPE type);
    DWORD CreateDeviceFallback(UINT adapter, D3DDEVTYPE type, IDirect3DDevice8** device);

    std::string settingsFile;
    UINT LowestScreenWidth = 320;
    UINT LowestScreenHeight = 240;
    UINT BackBufferCountLower = 1;
    DWORD behaviorFlags = 0;
    DWORD vertexShaderVersion = 0xFFFE0000u;
    D3DTEXTUREFILTERTYPE magFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE minFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE mipFilter = D3DTEXF_NONE;
    DWORD textureLessenBorder = 0xFFFFFFFFu;
    std::vector<D3DMULTISAMPLE_TYPE> multiSamplePreferences;
    std::vector<D3DFORMAT> depthStencilPreferences;

private:
    // Display format of the chosen mode.
    D3DFORMAT ChosenDisplayFormat();
};

} // namespace bren
