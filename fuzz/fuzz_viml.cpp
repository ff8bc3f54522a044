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
#include "game/app/media.h"
#include "game/world/visual/viml.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("viml");
    bren::SetMessageBoxHook(&fuzzsupport::QuietBox);
    g_files = new fuzzsupport::MemoryFiles();
    thv::GetMountList()->Add(bren::ProviderRef(g_files));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const std::size_t first = zero ? std::size_t(static_cast<const char*>(zero) - bytes) : size;
    const std::size_t rest = first < size ? first + 1 : size;
    g_files->files["a.viml"].assign(bytes, first);
    g_files->files["b.viml"].assign(bytes + rest, size - rest);
    g_files->files["m.vmod"].assign(bytes + rest, size - rest);
    thv::CViml viml;
    viml.Load("a.viml", size ? std::uint8_t(data[0] & 3) : 0, 1);
    viml.GetMainAnimationName();
    viml.GetVoiceBoxTableName();
    return 0;
}
