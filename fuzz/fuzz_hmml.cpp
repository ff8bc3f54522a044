// libFuzzer harness: a model description read from an in-memory mount. The input up to its first
// zero byte is "a.hmml"; the rest is "b.hmml", which the first may include through `src`, and
// "c.itml", which it may name through `itml`. The first byte also sets the placeholder switch
// (through the Ctrl key) and names a placeholder to map. Error boxes are answered at once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "fuzz/fuzz_support.h"
#include "game/world/visual/hmml.h"
#include "platform/window/keyboard.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("hmml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto [first, rest] = fuzzsupport::SplitAtZero(data, size);
    g_files->files["a.hmml"] = first;
    g_files->files["b.hmml"] = rest;
    g_files->files["c.itml"] = rest;
    platform::SetKeyDown(VK_CONTROL, 0, size != 0 && (data[0] & 1) != 0);
    thv::ReloadModelDescriptions();
    (void)thv::MapPlaceholderName("null" + first.substr(0, 16));
    try {
        const thv::CHmml hmml("a.hmml");
        (void)hmml.FindEquip(30);
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
