// libFuzzer harness: a map definition read from an in-memory mount. The input up to its first
// zero byte is "a.mpml"; the rest is served as "b.mpml" (an import target), "b.etml" (an entity
// definition file) and "b.tml" (a replacement list), which the first may name. The outline
// reader reads the same file. Error boxes are answered at once, as in a headless run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "fuzz/fuzz_support.h"
#include "game/world/map/map.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("mpml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto [first, rest] = fuzzsupport::SplitAtZero(data, size);
    g_files->files["a.mpml"] = first;
    g_files->files["b.mpml"] = rest;
    g_files->files["b.etml"] = rest;
    g_files->files["b.tml"] = rest;
    try {
        thv::CMap map("a.mpml");
        for (std::uint32_t kind = 0; kind < 10; ++kind)
            map.GetFootEffect(static_cast<std::uint8_t>(kind));
        map.GetClipRange(0.75f);
        map.GetFogRange(0.75f);
        thv::CMap::EntityList made;
        map.LoadWithEntities("b.mpml", &made);
    } catch (const bren::Common::CException&) {
    }
    try {
        thv::CMapOutline outline("a.mpml");
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
