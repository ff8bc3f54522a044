#pragma once
// What the benchmarks over the sample yard share: the recording device started in a temporary
// installation, and the yard's scenery pieces (sample/cr/map.cr) added to a geography set.
#include <fstream>

#include "framework/gfx/d3d8_device.h"
#include "game/world/geography/geography_set.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace benchyard {

inline bool StartRecordingDevice(const thvtest::TempDir& dir)
{
    platform::d3d::InstallRecordingBackend(platform::d3d::RecordingSetup{});
    platform::SetInstallRoot(dir.str());
    std::ofstream(dir.path() / "setting.ini") << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n";
    return bren::CD3D8::GetInstance().Initialize(
        bren::ref_object<bren::DeviceBuilder>(new bren::CSettingDeviceBuilder(nullptr, "setting.ini")), D3D_SDK_VERSION);
}

inline void AddPiece(thv::CGeographySet& set, std::int32_t id, const char* src, std::uint8_t collision,
                     const D3DXVECTOR3& pos)
{
    thv::CGeographyDef d;
    d.src = src;
    d.collision = true;
    d.collisionType = collision;
    d.pos = pos;
    set.Add(d, nullptr, nullptr, id);
}

} // namespace benchyard
