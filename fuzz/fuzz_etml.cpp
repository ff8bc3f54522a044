// libFuzzer harness: an entity definition file read with CEntityDefFile::Load. The input up to
// its first zero byte is the file; the rest is served as "b.etml", which it may include.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/stream.h"
#include "fuzz/fuzz_support.h"
#include "game/world/map/entity_def.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("etml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto [first, rest] = fuzzsupport::SplitAtZero(data, size);
    g_files->files["a.etml"] = first;
    g_files->files["b.etml"] = rest;
    thv::CEntityDefFile file;
    file.SetStream(g_files->Open("a.etml"));
    if (file.Load("a.etml"))
        for (std::int32_t id = -1; id < 4; ++id)
            file.FindDef(id);
    return 0;
}
