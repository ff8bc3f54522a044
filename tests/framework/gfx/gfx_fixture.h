#pragma once
// A temporary installation folder (log and settings), the recording device backend and a fake
// clock, so that device start-up runs without a display and without waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "platform/win32/clock.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace gfxtest {

inline int QuietBox(HWND, const char*, const char*, UINT) { return IDOK; }

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot(dir_.str());
        setup_.script->recording = true;
    }
    void TearDown() override
    {
        bren::CD3D8::GetInstance().Terminate();
        bren::CD3D8::Extensions() = bren::CD3D8Extensions{};
        platform::d3d::UninstallRecordingBackend();
        bren::SetMessageBoxHook(nullptr);
        bren::detail::CloseLogStream();
        platform::SetInstallRoot("");
    }

    void WriteSettings(const std::string& text, const std::string& name = "setting.ini")
    {
        std::ofstream(dir_.path() / name) << text;
    }

    // Installs the recording backend and starts the device from setting.ini.
    bool Start(const std::string& settings = "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n")
    {
        WriteSettings(settings);
        platform::d3d::InstallRecordingBackend(setup_);
        builder_ = new bren::CSettingDeviceBuilder(nullptr, "setting.ini");
        return bren::CD3D8::GetInstance().Initialize(bren::ref_object<bren::DeviceBuilder>(builder_), D3D_SDK_VERSION);
    }

    // Starts the OpenGL backend (offscreen) at 640x480 with a readable back buffer; `current` adds
    // lines to [CurrentSetting].
    bool StartGl(const std::string& current = std::string())
    {
        WriteSettings("[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\nWindowed=1\n" + current +
                      "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat01=D3DFMT_D16\n"
                      "[DeviceBehavior]\nBackBufferLockEnable=1\n");
        builder_ = new bren::CSettingDeviceBuilder(nullptr, "setting.ini");
        return bren::CD3D8::GetInstance().Initialize(bren::ref_object<bren::DeviceBuilder>(builder_), D3D_SDK_VERSION);
    }

    // The log so far, line feeds only.
    std::string Log()
    {
        bren::GetLogStream().flush();
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        std::ifstream in(dir_.path() / "log" / (exe + ".log"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        std::string text = s.str(), out;
        for (char c : text)
            if (c != '\r')
                out += c;
        return out;
    }
    // The log written after this call.
    std::size_t Mark() { return Log().size(); }
    std::string LogSince(std::size_t mark) { return Log().substr(mark); }

    platform::d3d::RecordingDevice* Device() { return platform::d3d::LastRecordingDevice(); }
    platform::d3d::CallScript& Script() { return *setup_.script; }

    thvtest::TempDir dir_;
    platform::FakeClock clock_{0xFFFFF000u};
    platform::ScopedClock scopedClock_{&clock_};
    platform::d3d::RecordingSetup setup_;
    bren::CSettingDeviceBuilder* builder_ = nullptr;
};

// The recording device for tests on other fixtures (models and textures need one; the log lives
// in its temporary installation): Up in their SetUp, Down in their TearDown.
class RecordingDeviceFixture : public GfxTest {
public:
    void TestBody() override {}
    bool Up()
    {
        SetUp();
        bren::SetMessageBoxHook(QuietBox);
        return Start();
    }
    void Down() { TearDown(); }
    std::string Text() { return Log(); }
};

} // namespace gfxtest
