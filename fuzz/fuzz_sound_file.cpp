// libFuzzer harness: arbitrary bytes as a sound file, probed (WAVE and Ogg Vorbis), loaded into
// a static sound on the virtual device, played a little and released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/sound_file_info.h"
#include "framework/sound/static_sound.h"
#include "platform/win32/module.h"
#include "platform/sound/virtual_device.h"

namespace {

class OneFile final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return name == "f.wav" ? name : std::string(); }
    bren::StreamRef Open(const std::string& name) override
    {
        if (name != "f.wav" || bytes.empty())
            return bren::StreamRef();
        return bren::StreamRef(new bren::CMemoryStream(bytes.data(), DWORD(bytes.size()), bren::STREAM_GENERIC_READ,
                                                       bren::GROWTH_FIXED));
    }
    std::string bytes;
};

struct Setup {
    Setup()
    {
        // The log goes to a scratch installation, not beside the harness.
        const auto root = std::filesystem::temp_directory_path() / ("thv-fuzz-sound-" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        platform::SetInstallRoot(root.string());
        static platform::sound::VirtualSoundDevice device;
        bren::CDSound8::GetInstance().Initialize(nullptr, 0x8000);
        file = new OneFile();
        bren::CDSound8::GetInstance().SetResourceProvider(bren::ProviderRef(file));
        out = &device;
    }
    OneFile* file;
    platform::sound::VirtualSoundDevice* out;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    setup.file->bytes.assign(reinterpret_cast<const char*>(data), size);
    bren::CSoundFileInfo info("f.wav", false);
    if (info.kind == bren::SoundFileKind::Wave || info.kind == bren::SoundFileKind::Ogg) {
        bren::CStaticSound8 sound(info);
        if (sound.HasBuffer()) {
            sound.SetVolume(-500);
            sound.SetPan(1000);
            sound.Play();
            setup.out->Advance(256);
            setup.out->ClearOutput();
        }
    }
    // Straight into the WAVE reader too, whatever the probe said.
    bren::CMemoryStream raw(data, DWORD(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    bren::CSoundFileInfo none;
    bren::CStaticSound8 direct(none);
    try {
        direct.LoadWave(raw);
    } catch (...) {
    }
    return 0;
}
