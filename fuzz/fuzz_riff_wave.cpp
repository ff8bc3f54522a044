// libFuzzer harness: arbitrary bytes as a WAVE file opened for reading, once as a file and once
// as a sound the media provide (the copy in memory), its data read to the end in uneven pieces;
// and the same bytes as an AVI movie read back with its chunks.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/ui/capture/avi_file.h"
#include "game/ui/capture/riff_wave.h"

namespace {

void ReadAll(thv::CRiffWave& wave)
{
    const WAVEFORMATEX* format = wave.GetFormat();
    if (format == nullptr || wave.GetFormatSize() < sizeof(WAVEFORMATEX) + (format->wFormatTag == 1 ? 0 : format->cbSize))
        __builtin_trap();
    std::vector<std::uint8_t> buffer(4099);
    DWORD read = 0, total = 0;
    while (SUCCEEDED(wave.Read(DWORD(buffer.size()), buffer.data(), &read)) && read > 0)
        total += read;
    if (total != wave.GetDataSize())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::MemoryFiles* files = fuzzsupport::MountMemoryFiles("riff_wave");
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("thv-fuzz-riff-wave-" + std::to_string(getpid()) + ".bin")).string();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    thv::CRiffWave file;
    if (SUCCEEDED(file.Open(path.c_str(), nullptr, thv::CRiffWave::kRead)))
        ReadAll(file);
    files->files["sound"] = bytes;
    thv::CRiffWave resource;
    if (SUCCEEDED(resource.Open("sound", nullptr, thv::CRiffWave::kRead)))
        ReadAll(resource);

    thv::CAviReader movie;
    if (movie.Open(path)) {
        std::vector<std::uint8_t> chunk;
        for (const thv::AviChunkRef& c : movie.Contents().chunks)
            if (!movie.ReadChunk(c, chunk) || chunk.size() != c.size)
                __builtin_trap();
    }
    return 0;
}
