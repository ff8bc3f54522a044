#pragma once
// The device (recording or OpenGL) over the sample media: the sample folder (model/...), the hero
// archive (the shadow model and texture) and the boot archive ("rrpl.tbl"), plus files served
// from memory, all behind one provider that counts what is opened. The visual caches and the
// name table are emptied around every test.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "game/resource/media.h"
#include "game/world/visual/name_replace_table.h"
#include "game/world/visual/visual.h"
#include "game/world/visual/visual_caches.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/memory_provider.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/test_support.h"

namespace visualtest {

// Passes every request on and counts the opens by name.
class CountingProvider final : public bren::CResourceProvider {
public:
    explicit CountingProvider(const bren::ProviderRef& inner) : inner_(inner) {}
    std::string Resolve(const std::string& name) override { return inner_->Resolve(name); }
    bren::StreamRef Open(const std::string& name) override
    {
        ++opens[name];
        return inner_->Open(name);
    }
    std::map<std::string, int> opens;

private:
    bren::ProviderRef inner_;
};

class VisualTest : public gfxtest::GfxTest {
protected:
    // Starts the device: the recording backend unless `gl`; then the presets and the media.
    bool StartDevice(bool gl, bool withBoot = true)
    {
        bren::SetMessageBoxHook(gfxtest::QuietBox);
        bren::CD3D8::Extensions().makeStateBlocks = bren::MakeFrameworkStateBlocks;
        const std::string settings = "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\nWindowed=1\n"
                                     "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat01=D3DFMT_D16\n"
                                     "[DeviceBehavior]\nBackBufferLockEnable=1\n";
        if (gl) {
            WriteSettings(settings);
            if (!bren::CD3D8::GetInstance().Initialize(
                    bren::ref_object<bren::DeviceBuilder>(new bren::CSettingDeviceBuilder(nullptr, "setting.ini")),
                    D3D_SDK_VERSION))
                return false;
        } else if (!Start(settings)) {
            return false;
        }
        bren::BuildRenderPresets();
        auto* inner = new bren::CMountList();
        inner->Add(bren::ProviderRef(memory_ = new thvtest::MemoryProvider()));
        auto* folder = new bren::CFolderProvider('/');
        folder->AddFolder(thvtest::SampleMedia().string(), "*");
        inner->Add(bren::ProviderRef(folder));
        std::vector<std::string> archives = {"hro", "map"};
        if (withBoot)
            archives.push_back("boot");
        for (const std::string& name : archives) {
            bren::ref_object<bren::CArchive> archive(new bren::CArchive());
            if (!archive->Load((thvtest::SampleMedia() / "cr" / (name + ".cr")).string()))
                return false;
            inner->Add(bren::ProviderRef(archive));
        }
        counter_ = new CountingProvider(bren::ProviderRef(inner));
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(counter_));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(thv::GetMountList());
        return true;
    }
    void TearDown() override
    {
        thv::ClearVisualCaches();
        thv::GetNameReplaceTable().Clear();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        bren::ClearRenderPresets();
        bren::CollectTextures(1);
        bren::CD3D8::GetInstance().fileSource.release();
        GfxTest::TearDown();
    }
    int Opens(const std::string& name) const
    {
        const auto it = counter_->opens.find(name);
        return it == counter_->opens.end() ? 0 : it->second;
    }
    void PutFile(const std::string& name, const std::string& bytes)
    {
        memory_->files[name].assign(bytes.begin(), bytes.end());
    }
    // The bytes of a sample file (under build/sample).
    static std::string SampleBytes(const std::string& relative);

    thvtest::MemoryProvider* memory_ = nullptr;
    CountingProvider* counter_ = nullptr;
};

inline std::string VisualTest::SampleBytes(const std::string& relative)
{
    std::string out;
    if (FILE* f = std::fopen((thvtest::SampleMedia() / relative).string().c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// One visual drawn alone on the OpenGL device over a plain background and read back.
class VisualPixelTest : public VisualTest {
protected:
    // Starts the device and the caches and looks from eye at the point.
    bool StartPixels(float fovY, const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
    {
        if (!StartDevice(true))
            return false;
        thv::InitVisualCaches();
        device_ = bren::CD3D8::GetInstance().GetDevice();
        camera_.SetPerspectiveFovY(1.0f, 100.0f, fovY, 640.0f / 480.0f);
        D3DXMATRIX view;
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        camera_.SetView(view);
        return true;
    }
    std::vector<std::uint32_t> DrawFrame(const thv::VisualRef& visual, std::uint32_t background)
    {
        EXPECT_EQ(bren::CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        bren::ClearAllPresetQueues();
        visual->GetNode()->QueueModels(&camera_);
        bren::RenderAllPresets(&camera_, nullptr);
        bren::ClearAllPresetQueues();
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        return thvtest::ReadBackBuffer(device_);
    }
    // The colour (0xRRGGBB) where the world point lands.
    std::uint32_t At(const std::vector<std::uint32_t>& frame, const D3DXVECTOR3& p)
    {
        float s[2];
        camera_.WorldToScreen(s, p, 640, 480);
        return frame[std::size_t(int(s[1])) * 640 + std::size_t(int(s[0]))] & 0xFFFFFFu;
    }
    // Channel 0 blue, 1 green, 2 red.
    static int Channel(std::uint32_t c, int i) { return int((c >> (8 * i)) & 0xFF); }

    IDirect3DDevice8* device_ = nullptr;
    bren::CCamera camera_;
};

} // namespace visualtest
