/*
 * Turns an INI file and the enumerated display modes into present parameters and behaviour flags,
 * then creates the Direct3D 8 device from them. CreateDevice fixes the order: settings, display
 * mode, depth format, multisampling, behaviour flags, then creation with weaker retries. The order
 * matters because the depth and multisample choices ask CD3D8 for the display format of the chosen
 * mode. The steps share presentParameters and behaviorFlags, and the outcome is a set of bits that
 * Report turns into messages. CheckDeviceCaps reads the capabilities and creation parameters
 * stored in CD3D8, so those must be filled in first.
 */
#include "framework/gfx/device_builder.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/d3d_names.h"
#include "framework/io/ini.h"

namespace bren {

namespace {

// Stands in for a null reporter, so CreateDevice and Report can write messages without testing the
// pointer each time.
CDeviceReporter& Silent()
{
    static CDeviceReporter silent;
    return silent;
}

// The width of 10 includes the 0x prefix, so a failure code prints with eight hex digits, such as
// 0x8876086c.
std::string Code(HRESULT hr) { return FormatString("%#010x", static_cast<unsigned>(hr)); }

// Matches by family: the two 32-bit formats fit each other, and R8G8B8 and the 16-bit requests fit
// the two 16-bit display formats. Fullscreen stops there. A windowed request must also equal the
// display format, except R8G8B8: X8R8G8B8 on an A8R8G8B8 display fits fullscreen but not windowed.
bool FormatFits(D3DFORMAT requested, D3DFORMAT display, bool windowed)
{
    const bool fits = ((requested == D3DFMT_A8R8G8B8 || requested == D3DFMT_X8R8G8B8) &&
                       (display == D3DFMT_A8R8G8B8 || display == D3DFMT_X8R8G8B8)) ||
                      ((requested == D3DFMT_R8G8B8 || requested == D3DFMT_R5G6B5 || requested == D3DFMT_X1R5G5B5) &&
                       (display == D3DFMT_R5G6B5 || display == D3DFMT_X1R5G5B5));
    if (!fits)
        return false;
    return !windowed || requested == D3DFMT_R8G8B8 || requested == display;
}

} // namespace

DeviceBuilder::DeviceBuilder(HWND deviceWindow, bool windowed)
{
    presentParameters.hDeviceWindow = deviceWindow;
    presentParameters.Windowed = windowed ? TRUE : FALSE;
}

CSettingDeviceBuilder::CSettingDeviceBuilder(HWND deviceWindow, const std::string& file)
    : DeviceBuilder(deviceWindow, false), settingsFile(file)
{
    // Starting values that LoadSetting passes into its INI reads. BackBufferFormat and SwapEffect
    // are replaced whenever the file loads.
    D3DPRESENT_PARAMETERS& p = presentParameters;
    p.BackBufferWidth = 640;
    p.BackBufferHeight = 480;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
}

// ---------------------------------------------------------------- settings

bool CSettingDeviceBuilder::LoadSetting()
{
    // Held by pointer because the CIni must outlive the inner scope, which ends the
    // CScopedDirectory as soon as the file is read.
    std::unique_ptr<CIni> ini;
    {
        CScopedDirectory folder(GetModuleDirectory());
        ini = std::make_unique<CIni>(folder.MakePath(settingsFile));
        if (!ini->Load())
            return false;
    }
    D3DPRESENT_PARAMETERS& p = presentParameters;
    const std::string current = "CurrentSetting";

    ini->GetUInt(current, "ScreenWidth", p.BackBufferWidth);
    ini->GetUInt(current, "ScreenHeight", p.BackBufferHeight);
    ini->GetUInt(current, "LowestScreenWidth", LowestScreenWidth);
    ini->GetUInt(current, "LowestScreenHeight", LowestScreenHeight);
    // The configured size is raised to the lowest allowed one, each side by itself: 320x480 with a
    // minimum of 640x400 becomes 640x480.
    p.BackBufferWidth = std::max(p.BackBufferWidth, LowestScreenWidth);
    p.BackBufferHeight = std::max(p.BackBufferHeight, LowestScreenHeight);
    UINT bitDepth = 0;
    ini->GetUInt(current, "BitDepth", bitDepth);
    // Only a depth of exactly 32 selects the 32-bit format; 0, 16 or 24 all give R5G6B5. In
    // windowed mode FindDisplayMode replaces this with the desktop's format.
    p.BackBufferFormat = bitDepth == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    bool windowed = false;
    // The Windowed key wins; ScreenMode is consulted only when Windowed cannot be read.
    if (!ini->GetBool(current, "Windowed", windowed)) {
        std::string mode;
        windowed = ini->GetString(current, "ScreenMode", mode) && IsWindowModeWord(mode.c_str());
    }
    p.Windowed = windowed ? TRUE : FALSE;
    bool multiSample = false;
    // Two samples is a first request. ChooseMultiSampleType swaps it for the first supported
    // preference, or leaves it alone when no preferences are listed.
    if (ini->GetBool(current, "MultiSample", multiSample) && multiSample)
        p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
    std::string text;
    minFilter = ini->GetString(current, "MinFilter", text) ? TextureFilterFromName(text) : D3DTEXF_POINT;
    magFilter = ini->GetString(current, "MagFilter", text) ? TextureFilterFromName(text) : D3DTEXF_POINT;
    mipFilter = ini->GetString(current, "MipFilter", text) ? TextureFilterFromName(text) : D3DTEXF_NONE;

    // The key number is the rank: Type00 is tried before Type01, and missing numbers are skipped.
    // The depth formats below follow the same scheme.
    for (int i = 0; i <= 15; ++i)
        if (ini->GetString("MultiSampleType", FormatString("Type%02d", i), text))
            multiSamplePreferences.push_back(MultiSampleFromName(text));
    for (int i = 0; i <= 42; ++i)
        if (ini->GetString("DepthStencilFormat", FormatString("Format%02d", i), text))
            depthStencilPreferences.push_back(FormatFromName(text));

    const std::string behaviour = "DeviceBehavior";
    ini->GetUInt(behaviour, "BackBufferCount", p.BackBufferCount);
    p.BackBufferCount = std::clamp<UINT>(p.BackBufferCount, 1, 3);
    ini->GetUInt(behaviour, "BackBufferCountLower", BackBufferCountLower);
    // The count is clamped first because it is the upper bound here. A count of 5 becomes 3, and a
    // lower limit of 4 then becomes 3 too.
    BackBufferCountLower = std::clamp<UINT>(BackBufferCountLower, 1, p.BackBufferCount);
    bool flag = false;
    if (ini->GetBool(behaviour, "BackBufferLockEnable", flag) && flag)
        p.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    if (ini->GetBool(behaviour, "FpuPreserve", flag) && flag)
        behaviorFlags |= D3DCREATE_FPU_PRESERVE;
    if (ini->GetBool(behaviour, "MultiThreaded", flag) && flag)
        behaviorFlags |= D3DCREATE_MULTITHREADED;
    // Only a request: CreateDevice drops the flag again unless ChooseBehaviorFlags picks a pure
    // device as well.
    if (ini->GetBool(behaviour, "PureDevice", flag) && flag)
        behaviorFlags |= D3DCREATE_PUREDEVICE;

    if (!ini->GetString(current, "SwapEffect", text)) {
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    } else {
        p.SwapEffect = SwapEffectFromName(text);
        if (p.SwapEffect == D3DSWAPEFFECT_DISCARD)
            p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        else {
            // Direct3D 8 allows multisampling only with the discard swap effect, so any other
            // effect switches it off, whatever the MultiSample key said.
            p.MultiSampleType = D3DMULTISAMPLE_NONE;
            if (p.SwapEffect == D3DSWAPEFFECT_COPY)
                p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        }
    }
    // Must come after the swap effect choice, since Direct3D 8 accepts only the default interval,
    // 0, for a windowed device.
    if (p.Windowed)
        p.FullScreen_PresentationInterval = 0;
    if (!ini->GetUInt(current, "TextureLessenBorder", textureLessenBorder))
        textureLessenBorder = 0xFFFFFFFFu;
    ini->GetString("QueryCaps", "VertexShaderVersion", text, "0.0");
    unsigned major = 0, minor = 0;
    // Packs the version as Direct3D does, major in the second byte and minor in the lowest: "1.1"
    // becomes 0xFFFE0101, directly comparable with D3DCAPS8::VertexShaderVersion. Text that does
    // not parse leaves the earlier value.
    if (std::sscanf(text.c_str(), "%u.%u", &major, &minor) == 2)
        vertexShaderVersion = 0xFFFE0000u | (major << 8) | minor;
    return true;
}

// ---------------------------------------------------------------- creation

D3DFORMAT CSettingDeviceBuilder::ChosenDisplayFormat()
{
    return CD3D8::GetInstance().GetDisplayModeEntry().DisplayFormat;
}

// Searches twice among the combos whose windowed state matches. The first pass wants the
// configured size with a fitting format, the second settles for a mode of the desktop's size.
// Success stores the mode's format and both indexes; false leaves the indexes untouched, and
// CreateDevice treats it as fatal.
bool CSettingDeviceBuilder::FindDisplayMode()
{
    CD3D8& d3d = CD3D8::GetInstance();
    D3DPRESENT_PARAMETERS& p = presentParameters;
    const bool windowed = p.Windowed != 0;
    if (windowed) {
        D3DDISPLAYMODE desktop;
        const HRESULT hr = d3d.GetDirect3D()->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
        if (FAILED(hr)) {
            ReportDxError(hr);
            return false;
        }
        // A Direct3D 8 windowed back buffer has to go with the desktop's format, so the configured
        // bit depth does not count here.
        p.BackBufferFormat = desktop.Format;
    }
    CD3DEnumeration& e = d3d.GetEnumeration();
    for (std::size_t c = 0; c < e.GetDeviceComboCount(); ++c) {
        CDeviceCombo& combo = e.GetDeviceCombo(c);
        if ((combo.Windowed != 0) != windowed)
            continue;
        for (std::size_t m = 0; m < combo.GetDisplayModeCount(); ++m) {
            const CDisplayModeEntry& mode = combo.GetDisplayMode(m);
            if (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight &&
                FormatFits(p.BackBufferFormat, mode.DisplayFormat, windowed)) {
                // Takes the mode's own format, which may differ from the requested one within the
                // same family.
                p.BackBufferFormat = mode.DisplayFormat;
                deviceComboIndex = int(c);
                displayModeIndex = int(m);
                return true;
            }
        }
    }
    D3DDISPLAYMODE desktop;
    const HRESULT hr = d3d.GetDirect3D()->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return false;
    }
    // The second pass also drops the configured colour depth and matches against the desktop's
    // format. If the lowest allowed size is larger than the desktop, no mode passes and the search
    // fails.
    p.BackBufferFormat = desktop.Format;
    for (std::size_t c = 0; c < e.GetDeviceComboCount(); ++c) {
        CDeviceCombo& combo = e.GetDeviceCombo(c);
        if ((combo.Windowed != 0) != windowed)
            continue;
        UINT lowW = std::max(LowestScreenWidth, desktop.Width);
        UINT lowH = std::max(LowestScreenHeight, desktop.Height);
        int best = -1;
        for (std::size_t m = 0; m < combo.GetDisplayModeCount(); ++m) {
            const CDisplayModeEntry& mode = combo.GetDisplayMode(m);
            if (lowW <= mode.Width && mode.Width <= desktop.Width && lowH <= mode.Height &&
                mode.Height <= desktop.Height && FormatFits(p.BackBufferFormat, mode.DisplayFormat, windowed)) {
                // The bounds include equality, so among matching modes of the same size the last
                // one listed wins.
                best = int(m);
                lowW = mode.Width;
                lowH = mode.Height;
            }
        }
        if (best >= 0) {
            const CDisplayModeEntry& mode = combo.GetDisplayMode(std::size_t(best));
            p.BackBufferWidth = mode.Width;
            p.BackBufferHeight = mode.Height;
            p.BackBufferFormat = mode.DisplayFormat;
            deviceComboIndex = int(c);
            displayModeIndex = best;
            return true;
        }
    }
    return false;
}

bool CSettingDeviceBuilder::ChooseDepthStencilFormat()
{
    D3DPRESENT_PARAMETERS& p = presentParameters;
    // No preferences means the device runs without an automatic depth buffer, which counts as
    // success. Preferences that the device cannot meet return false instead, and CreateDevice then
    // gives up.
    if (depthStencilPreferences.empty()) {
        p.EnableAutoDepthStencil = FALSE;
        return true;
    }
    const D3DFORMAT d = ChosenDisplayFormat();
    const auto* list = CD3D8::GetInstance().GetDeviceCombo().GetDepthStencilFormats(d, d);
    if (!list)
        return false;
    // Walks the preferences rather than the device's list, so the INI order decides. With D24S8
    // before D16 and only D16 supported, D16 is taken.
    for (D3DFORMAT f : depthStencilPreferences)
        if (std::find(list->begin(), list->end(), f) != list->end()) {
            p.EnableAutoDepthStencil = TRUE;
            p.AutoDepthStencilFormat = f;
            return true;
        }
    return false;
}

// True also covers the cases with nothing to choose. False does not stop creation: CreateDevice
// records a defect and goes on.
bool CSettingDeviceBuilder::ChooseMultiSampleType()
{
    D3DPRESENT_PARAMETERS& p = presentParameters;
    if (p.MultiSampleType == D3DMULTISAMPLE_NONE || multiSamplePreferences.empty())
        return true;
    const D3DFORMAT d = ChosenDisplayFormat();
    const auto* list = CD3D8::GetInstance().GetDeviceCombo().GetMultiSampleTypes(d, d);
    if (!list)
        return false;
    for (D3DMULTISAMPLE_TYPE m : multiSamplePreferences)
        if (std::find(list->begin(), list->end(), m) != list->end()) {
            p.MultiSampleType = m;
            return true;
        }
    return false;
}

// Picks one vertex-processing mode, strongest first, and returns 0 when the capabilities cannot be
// read or no mode is accepted. Zero can serve as failure because a usable choice has at least one
// bit set.
DWORD CSettingDeviceBuilder::ChooseBehaviorFlags(UINT adapter, D3DDEVTYPE type)
{
    D3DCAPS8 caps{};
    if (FAILED(CD3D8::GetInstance().GetDirect3D()->GetDeviceCaps(adapter, type, &caps)))
        return 0;
    // CheckBehaviorFlags is virtual, so a derived builder can veto a mode with a negative result
    // and push the choice to the next one.
    auto accepted = [&](DWORD v) { return CheckBehaviorFlags(&caps, v) >= 0; };
    DWORD choice = 0;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        std::vector<DWORD> tries;
        if (caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
            tries.push_back(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
        tries.push_back(D3DCREATE_HARDWARE_VERTEXPROCESSING);
        tries.push_back(D3DCREATE_MIXED_VERTEXPROCESSING);
        tries.push_back(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        for (DWORD v : tries)
            if (accepted(v)) {
                choice = v;
                break;
            }
    } else if (accepted(D3DCREATE_SOFTWARE_VERTEXPROCESSING))
        choice = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // Hardware that lacks the configured shader version is traded for mixed processing, which can
    // run vertex shaders in software. With 0xFFFE0101 in the caps and 0xFFFE0200 wanted, hardware
    // becomes mixed, or 0 if mixed is vetoed. The whole value is replaced, so the pure-device bit
    // goes too.
    if ((choice & D3DCREATE_HARDWARE_VERTEXPROCESSING) && caps.VertexShaderVersion < vertexShaderVersion)
        choice = accepted(D3DCREATE_MIXED_VERTEXPROCESSING) ? D3DCREATE_MIXED_VERTEXPROCESSING : 0;
    return choice;
}

// Last resort: no multisampling, discard, default interval, and only the FPU and threading flags
// kept. It tries hardware, mixed and software processing in turn, without consulting
// CheckBehaviorFlags. Size, formats and back buffer count stay as they were.
DWORD CSettingDeviceBuilder::CreateDeviceFallback(UINT adapter, D3DDEVTYPE type, IDirect3DDevice8** device)
{
    D3DPRESENT_PARAMETERS copy = presentParameters;
    copy.MultiSampleType = D3DMULTISAMPLE_NONE;
    copy.SwapEffect = D3DSWAPEFFECT_DISCARD;
    copy.FullScreen_PresentationInterval = 0;
    const DWORD kept = behaviorFlags & (D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED);
    for (DWORD v : {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                    D3DCREATE_SOFTWARE_VERTEXPROCESSING}) {
        *device = nullptr;
        // A fresh copy per attempt, because CreateDevice may write to the structure and a failed
        // try must not alter the next one.
        D3DPRESENT_PARAMETERS attempt = copy;
        if (SUCCEEDED(CD3D8::GetInstance().GetDirect3D()->CreateDevice(
                adapter, type, presentParameters.hDeviceWindow, kept | v, &attempt, device)) &&
            *device) {
            // Stores what actually worked, so the members describe the real device from here on.
            presentParameters = attempt;
            behaviorFlags = kept | v;
            return kFallback | kDefect;
        }
    }
    *device = nullptr;
    return kFatal;
}

// Setup failures return at once with kFatal and a bit naming the step, except for multisampling,
// which is only a defect. Creation then goes through the configured request, a lowered back buffer
// count, software processing, and finally CreateDeviceFallback.
DWORD CSettingDeviceBuilder::CreateDevice(IDirect3DDevice8** device, CDeviceReporter* reporter)
{
    *device = nullptr;
    CDeviceReporter& report = reporter ? *reporter : Silent();
    DWORD result = 0;
    if (!LoadSetting())
        return kFatal | kLoadSettingFailed;
    if (!FindDisplayMode())
        return kFatal | kNoDisplayMode;
    if (!ChooseDepthStencilFormat())
        return kFatal | kNoDepthStencil;
    if (!ChooseMultiSampleType())
        result = kNoMultiSample | kDefect;
    CD3D8& d3d = CD3D8::GetInstance();
    CDeviceCombo& combo = d3d.GetDeviceCombo();
    const DWORD chosen = ChooseBehaviorFlags(combo.AdapterOrdinal, combo.DeviceType);
    if (chosen == 0)
        return kFatal | kNoBehavior;
    DWORD choice = chosen;
    // A pure device needs both sides: the INI must ask for it and ChooseBehaviorFlags must pick
    // it. Otherwise the bit is cleared from both values, so the OR below cannot bring it back.
    if (!((choice & D3DCREATE_PUREDEVICE) && (behaviorFlags & D3DCREATE_PUREDEVICE))) {
        choice &= ~D3DCREATE_PUREDEVICE;
        behaviorFlags &= ~D3DCREATE_PUREDEVICE;
    }
    behaviorFlags |= choice;

    IDirect3D8* d3d8 = d3d.GetDirect3D();
    // On failure Direct3D may correct BackBufferCount to what it can provide, so the original is
    // kept for comparison. If 3 comes back as 2 and the lower limit is 1, the call is repeated
    // with 2; an unchanged 3 goes straight to the fallback.
    const UINT configured = presentParameters.BackBufferCount;
    HRESULT last = d3d8->CreateDevice(combo.AdapterOrdinal, combo.DeviceType, presentParameters.hDeviceWindow,
                                      behaviorFlags, &presentParameters, device);
    if (FAILED(last) || !*device) {
        if (*device) {
            (*device)->Release();
            *device = nullptr;
        }
        report.Error("Failed CreateDevice 1:" + Code(last));
        const UINT lowered = presentParameters.BackBufferCount;
        if (lowered < configured && lowered >= BackBufferCountLower) {
            *device = nullptr;
            last = d3d8->CreateDevice(combo.AdapterOrdinal, combo.DeviceType, presentParameters.hDeviceWindow,
                                      behaviorFlags, &presentParameters, device);
            if (SUCCEEDED(last) && *device)
                result |= kBackBufferDeclined | kDefect;
            else {
                *device = nullptr;
                report.Error("Failed CreateDevice 2:" + Code(last));
                // Direct3D wants exactly one vertex-processing mode, so the others are cleared
                // before software is set. A pure device goes as well, since it requires hardware
                // processing.
                behaviorFlags &= ~(D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                   D3DCREATE_MIXED_VERTEXPROCESSING);
                behaviorFlags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                last = d3d8->CreateDevice(combo.AdapterOrdinal, combo.DeviceType, presentParameters.hDeviceWindow,
                                          behaviorFlags, &presentParameters, device);
                if (FAILED(last) || !*device) {
                    *device = nullptr;
                    // Provisional: with the device null, the fallback below still runs and its
                    // result replaces this one.
                    result = kFatal | kCreateFailed;
                }
            }
        }
    }
    if (!*device) {
        // The assignment discards the bits gathered so far. The code logged on failure comes from
        // the last attempt above, as the fallback returns no HRESULT.
        result = CreateDeviceFallback(combo.AdapterOrdinal, combo.DeviceType, device);
        if (result & kFatal)
            report.Error("Failed CreateDevice 3:" + Code(last));
    }
    if (*device && !(result & kFatal))
        return result;
    if (*device) {
        (*device)->Release();
        *device = nullptr;
    }
    return kFatal | kCreateFailed;
}

// Fatal results list their causes and return before any defect is mentioned. Defects go out as
// information and still end in the success line. kFallback has no message of its own, so a plain
// fallback result shows only the general defect line.
bool CSettingDeviceBuilder::Report(DWORD r, CDeviceReporter* reporter)
{
    CDeviceReporter& report = reporter ? *reporter : Silent();
    if (r & kFatal) {
        report.Error("Detect Fatal Error CreateDevice");
        if (r & kNoDisplayMode)
            report.Error("NotFound DisplayMode");
        if (r & kNoDepthStencil)
            report.Error("NotFound DepthStencilFormat");
        if (r & kCreateFailed)
            report.Error("Failed CreateDevice");
        if (r & kLoadSettingFailed)
            report.Error("Failed LoadSetting");
        if (r & kNoBehavior)
            report.Error("Failed Invalid BehaviorFlag");
        return false;
    }
    if (r & kDefect) {
        report.Info("Detect Defect Error CreateDevice");
        if (r & kNoMultiSample)
            report.Info("NotFound MultiSampleType");
        if (r & kBackBufferDeclined)
            report.Info("Decline BackBufferCount");
    }
    report.Info("Device was correctly initialized.");
    return true;
}

// Fits the configured filters to the device and stores drawing limits, shader usage and geometry
// pool in CD3D8. The filter getters return the fitted values only after this has run.
void CSettingDeviceBuilder::CheckDeviceCaps(CDeviceReporter* reporter)
{
    CD3D8& d3d = CD3D8::GetInstance();
    magFilter = FitTextureFilter(D3DTSS_MAGFILTER, magFilter, &d3d.caps);
    minFilter = FitTextureFilter(D3DTSS_MINFILTER, minFilter, &d3d.caps);
    mipFilter = FitTextureFilter(D3DTSS_MIPFILTER, mipFilter, &d3d.caps);
    if (reporter) {
        reporter->Info(std::string("Mag:") + TextureFilterName(magFilter));
        reporter->Info(std::string("Min:") + TextureFilterName(minFilter));
        reporter->Info(std::string("Mip:") + TextureFilterName(mipFilter));
    }
    // Sets a floor of 32: a setting of 16 is stored as 32, while the 0xFFFFFFFF used for a missing
    // key stays as it is.
    d3d.textureLessenBorder = std::max<DWORD>(textureLessenBorder, 32);
    if (reporter)
        reporter->Info(FormatString("TextureLessenBorder:%lu", static_cast<unsigned long>(textureLessenBorder)));
    // Taken from the stored creation parameters, not from this builder's behaviorFlags.
    const DWORD flags = d3d.creationParameters.BehaviorFlags;
    // A version above 0xFFFE0000 means the settings asked for vertex shaders. On a mixed device,
    // resources used with software vertex processing must be created with the matching usage.
    if ((flags & D3DCREATE_MIXED_VERTEXPROCESSING) && vertexShaderVersion > 0xFFFE0000u) {
        d3d.vertexShaderUsage = D3DUSAGE_SOFTWAREPROCESSING;
        if (reporter)
            reporter->Info("VertexShaderUsage:Software");
    }
    // With software processing the CPU reads the vertices, which is faster from system memory than
    // from video memory.
    if (flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        d3d.geometryPool = D3DPOOL_SYSTEMMEM;
    if (reporter)
        reporter->Info(std::string("GeometryPool:") + PoolName(d3d.geometryPool));
}

} // namespace bren
