// Any bytes as "setting.ini" (the first byte picks the back buffer's size and the output kind),
// read as the game reads its capture settings, then a capture with them on the virtual
// recording device: two frames grabbed, the sound fed, the output finished and removed. The
// output always goes to the harness's own folder, whatever "Path" says.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/log.h"
#include "framework/io/ini.h"
#include "fuzz/fuzz_support.h"
#include "game/ui/capture/capture_settings.h"
#include "game/ui/capture/movie_capture.h"
#include "platform/sound/virtual_capture.h"

namespace {

std::filesystem::path g_root;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = fuzzsupport::UseTemporaryInstallRoot("capture");
    bren::SetMessageBoxHook(&fuzzsupport::QuietBox);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::sound::VirtualCaptureDevice device;
    if (size == 0 || size > 4096)
        return 0;
    const std::filesystem::path ini = g_root / "setting.ini";
    std::ofstream(ini, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 1),
                                                                 static_cast<std::streamsize>(size - 1));
    bren::CIni file(ini.string());
    file.Load();
    thv::CCaptureSettings s;
    thv::LoadCaptureSettings(s, file);
    thv::ValidateCaptureSound(s);
    if (!s.capture)
        return 0;

    const std::filesystem::path out = g_root / "out";
    thv::MovieCaptureParams p;
    p.skip = s.skip;
    p.thread = s.thread;
    p.logo = s.logo;
    p.timeLimit = s.timeLimit;
    p.format = (data[0] & 0x80) ? "bmp" : s.format;
    p.path = out.string() + "/";
    p.highQuality = s.highQuality;
    if (s.sound)
        p.soundFormat = s.soundFormat;
    p.backWidth = 1 + (data[0] & 0x0F) * 5;
    p.backHeight = 1 + ((data[0] >> 4) & 0x07) * 7;
    p.width = s.width;
    p.height = s.height;
    {
        thv::CMovieCapture capture(p);
        if (capture.IsReady()) {
            capture.Grab(1);
            device.Produce(4096);
            capture.Step();
            capture.Grab(2);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    bren::detail::CloseLogStream();
    return 0;
}
