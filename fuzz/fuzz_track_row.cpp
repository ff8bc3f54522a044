// Track rows of effect records: arbitrary bytes read as one row by the value class the first
// byte picks, written back, and for the interpolated classes turned into a per-frame track; or
// read as the column of a command that reads its column its own way, then run on a bare effect.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/exception.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_command.h"
#include "framework/effect/effect_keys.h"
#include "framework/effect/frame_track.h"
#include "framework/io/stream.h"
#include "platform/win32/module.h"

namespace {

template <class V, class T = void>
void Run(const std::uint8_t* data, std::size_t size, std::uint16_t frames)
{
    bren::CMemoryStream in(data, static_cast<DWORD>(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    bren::typed_key_table<V> table;
    try {
        table.Read(in, std::string());
    } catch (const bren::Common::CException&) {
    }
    bren::CMemoryStream out(0, bren::STREAM_GENERIC_READ | bren::STREAM_GENERIC_WRITE, bren::GROWTH_DOUBLE);
    try {
        table.Write(out, std::string());
    } catch (const bren::Common::CException&) {
    }
    if constexpr (!std::is_void_v<T>) {
        bren::frame_track<T> track(table.GetName(), frames);
        table.ForEach([&](std::uint16_t frame, const V& key) {
            T value{};
            bren::ToTrackValue(key, value);
            track.SetKey(frame, value);
        });
        track.Fill();
        for (std::size_t f = 0; f < frames; ++f)
            if (track.IsSet(f))
                (void)track.Get(f);
    }
}

// The commands whose columns are read by the command itself.
const char* const kOwnReaders[] = {"UVAnimation", "RandVelocity", "RandVelocityL", "RandAxis", "AddRandVelocity",
                                   "RandAngle", "RandScale", "RandPose", "SetAlphaV", "SetRenderer"};

void RunCommand(const char* name, const std::uint8_t* data, std::size_t size, std::uint16_t frames)
{
    static const bren::CEffectCommandRegistry registry;
    bren::CMtaRow record;
    record.name = "fuzz";
    record.length = frames;
    bren::CMemoryStream in(data, static_cast<DWORD>(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    bren::EffectCommandRef command;
    try {
        command = registry.Create(record, in, 0, name);
        if (command && !command->IsShared())
            command = command->Clone();
    } catch (const bren::Common::CException&) {
        return;
    }
    if (!command)
        return;
    bren::CEffect effect;
    for (std::uint32_t f = 0; f < frames; ++f) {
        const auto frame = static_cast<std::uint16_t>(f);
        if (!command->HasKeyAt(frame))
            continue;
        effect.frame = frame;
        command->Execute(effect);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Dropped track keys are logged: into a folder of its own, not beside the harness.
    char folder[] = "/tmp/thv-fuzz-track-XXXXXX";
    if (mkdtemp(folder))
        platform::SetInstallRoot(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t pick = data[0];
    const std::uint16_t frames = data[1];
    data += 2;
    size -= 2;
    if (pick % 24 >= 14) {
        RunCommand(kOwnReaders[pick % 24 - 14], data, size, frames);
        return 0;
    }
    switch (pick % 24) {
    case 0: Run<bren::CKeyByte, std::uint8_t>(data, size, frames); break;
    case 1: Run<bren::CKeyShort>(data, size, frames); break;
    case 2: Run<bren::CKeyShort2>(data, size, frames); break;
    case 3: Run<bren::CKeyInt>(data, size, frames); break;
    case 4: Run<bren::CKeyIntShort>(data, size, frames); break;
    case 5: Run<bren::CKeyFloat, float>(data, size, frames); break;
    case 6: Run<bren::CKeyFloat2>(data, size, frames); break;
    case 7: Run<bren::CKeyVec3, D3DXVECTOR3>(data, size, frames); break;
    case 8: Run<bren::CKeyFloat4, D3DXVECTOR4>(data, size, frames); break;
    case 9: Run<bren::CKeyFloat4, D3DCOLORVALUE>(data, size, frames); break;
    case 10: Run<bren::CKeyFloat7>(data, size, frames); break;
    case 11: Run<bren::CKeyFloat10>(data, size, frames); break;
    case 12: Run<bren::CKeyIntList>(data, size, frames); break;
    default: Run<bren::CKeyString>(data, size, frames); break;
    }
    return 0;
}
