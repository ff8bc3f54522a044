// libFuzzer harness: arbitrary bytes as a sound file, probed (WAVE and Ogg Vorbis), loaded into
// a static sound on the virtual device, played a little and released; loaded again through
// LoadSound as a stream (with and without an intro part) that plays a few segments; and read
// as a sound bank table whose records load and play.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/sound_bank.h"
#include "framework/sound/sound_file_info.h"
#include "framework/sound/static_sound.h"
#include "framework/sound/stream_sound.h"
#include "fuzz/fuzz_support.h"
#include "platform/sound/virtual_device.h"

namespace {

class Files final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return files.count(name) ? name : std::string(); }
    bren::StreamRef Open(const std::string& name) override
    {
        auto it = files.find(name);
        if (it == files.end() || it->second.empty())
            return bren::StreamRef();
        return bren::StreamRef(new bren::CMemoryStream(it->second.data(), DWORD(it->second.size()),
                                                       bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
    }
    std::map<std::string, std::string> files;
};

struct Setup {
    Setup()
    {
        fuzzsupport::UseTemporaryInstallRoot("sound");
        static platform::sound::VirtualSoundDevice device;
        bren::CDSound8::GetInstance().Initialize(nullptr, 0x8000);
        files = new Files();
        bren::CDSound8::GetInstance().SetResourceProvider(bren::ProviderRef(files));
        out = &device;
    }
    Files* files;
    platform::sound::VirtualSoundDevice* out;
};

// A few segments of the stream (in output frames of its format), each refill given a moment.
void PlaySegments(Setup& setup, bren::CStreamSound8& stream, const WAVEFORMATEX& format, int segments)
{
    const std::uint64_t align = format.nBlockAlign ? format.nBlockAlign : 1;
    const std::uint64_t rate = format.nSamplesPerSec ? format.nSamplesPerSec : 44100;
    const DWORD frames = static_cast<DWORD>(bren::CStreamSound8::kSegmentSize / align * 44100 / rate);
    stream.SetVolume(-300);
    stream.Play();
    for (int i = 0; i < segments; ++i) {
        const std::uint32_t before = stream.GetNotifyCount();
        setup.out->Advance(frames);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (stream.IsPlaying() && stream.GetNotifyCount() == before && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    }
    setup.out->ClearOutput();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    setup.files->files.clear();
    setup.files->files["f.wav"] = bytes;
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

    // Streamed (threshold 0), looping or not, without and then with the same bytes as intro.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            setup.files->files["_f.wav"] = bytes;
        bren::locked_ref_object<bren::CSound8> sound = bren::CDSound8::GetInstance().LoadSound("f.wav", pass == 1, 0);
        if (auto* stream = dynamic_cast<bren::CStreamSound8*>(sound.get())) {
            if (!stream->IsReleased()) {
                stream->SetLoop(size % 2 == 0);
                PlaySegments(setup, *stream, info.format, 3);
                stream->Stop(true);
            }
        }
    }

    // As a bank table whose names (with the prefix "f" or none) reach the same file.
    setup.files->files["t.tbl"] = bytes;
    for (bool variants : {false, true}) {
        bren::CSoundBank bank("t.tbl", "", false, true, variants, 524288);
        for (std::uint32_t id = 0; id < 4; ++id)
            bank.Play(id, id % 2 == 1, true);
        setup.out->Advance(64);
        setup.out->ClearOutput();
    }
    return 0;
}
