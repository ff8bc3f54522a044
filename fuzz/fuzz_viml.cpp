// libFuzzer harness: a visual definition read from an in-memory mount. The input up to its first
// zero byte is "a.viml"; the rest is "b.viml", which the first may name through `src`, and
// "m.vmod". Error boxes are answered at once, as in a headless run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/core/log.h"
#include "framework/io/mount_list.h"
#include "fuzz/fuzz_support.h"
#include "game/resource/media.h"
#include "game/world/visual/viml.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("viml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto [first, rest] = fuzzsupport::SplitAtZero(data, size);
    g_files->files["a.viml"] = first;
    g_files->files["b.viml"] = rest;
    g_files->files["m.vmod"] = rest;
    thv::CViml viml;
    viml.Load("a.viml", size ? std::uint8_t(data[0] & 3) : 0, 1);
    viml.GetMainAnimationName();
    viml.GetVoiceBoxTableName();
    return 0;
}
