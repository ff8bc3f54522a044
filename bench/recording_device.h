#pragma once
// The recording device of the benchmarks that draw or load models: started in a temporary
// install root with a 640 x 480 windowed setting and the render presets, stopped with the
// visual caches, the mount list and the textures emptied.
#include <fstream>
#include <initializer_list>
#include <string>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/scene/draw_queue.h"
#include "game/resource/media.h"
#include "game/world/visual/visual_caches.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace benchsupport {

inline bool StartRecordingDevice(const thvtest::TempDir& dir)
{
    platform::d3d::InstallRecordingBackend(platform::d3d::RecordingSetup{});
    platform::SetInstallRoot(dir.str());
    std::ofstream(dir.path() / "setting.ini")
        << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\nWindowed=1\n";
    bren::CD3D8::Extensions().makeStateBlocks = bren::MakeFrameworkStateBlocks;
    if (!bren::CD3D8::GetInstance().Initialize(
            bren::ref_object<bren::DeviceBuilder>(new bren::CSettingDeviceBuilder(nullptr, "setting.ini")),
            D3D_SDK_VERSION))
        return false;
    bren::BuildRenderPresets();
    return true;
}

// The mount list the game and the device read through: the given provider (may be null), the
// sample folder when asked, then the named sample archives; the visual caches are set up.
inline bool MountSampleMedia(bren::CResourceProvider* first, bool folder, std::initializer_list<const char*> archives)
{
    auto* mounts = new bren::CMountList();
    if (first != nullptr)
        mounts->Add(bren::ProviderRef(first));
    if (folder) {
        auto* sample = new bren::CFolderProvider('/');
        sample->AddFolder(thvtest::SampleMedia().string(), "*");
        mounts->Add(bren::ProviderRef(sample));
    }
    thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
    for (const char* name : archives) {
        bren::ref_object<bren::CArchive> archive(new bren::CArchive());
        if (!archive->Load((thvtest::SampleMedia() / "cr" / (std::string(name) + ".cr")).string()))
            return false;
        mounts->Add(bren::ProviderRef(archive));
    }
    bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(thv::GetMountList());
    thv::InitVisualCaches();
    return true;
}

inline void StopRecordingDevice()
{
    thv::ClearVisualCaches();
    thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
    bren::ClearRenderPresets();
    bren::CollectTextures(1);
    bren::CD3D8::GetInstance().fileSource.release();
    bren::CD3D8::GetInstance().Terminate();
    bren::CD3D8::Extensions() = bren::CD3D8Extensions{};
    platform::d3d::UninstallRecordingBackend();
    platform::SetInstallRoot("");
}

} // namespace benchsupport
