// libFuzzer harness: a map's replacement list read from an in-memory mount, with the pass that
// points entries at identical description files. The input up to its first zero byte is the
// list; the rest is the file "f.dat", next to a description "d.tml" and its copy "c.dat".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "framework/core/exception.h"
#include "framework/io/mount_list.h"
#include "fuzz/fuzz_support.h"
#include "game/resource/media.h"
#include "game/world/visual/texture_replace.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("replace");
    g_files = new fuzzsupport::MemoryFiles();
    const std::string description = "<tml><name src=\"$\"/><color src=\"x.bmp\"/></tml>";
    g_files->files["d.tml"] = description;
    g_files->files["c.dat"] = description;
    thv::GetMountList()->Add(bren::ProviderRef(g_files));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const std::size_t listSize = zero ? std::size_t(static_cast<const char*>(zero) - bytes) : size;
    g_files->files["list.tml"].assign(bytes, listSize);
    g_files->files["f.dat"].assign(bytes + listSize, size - listSize);
    thv::CTextureReplaceSet set;
    try {
        set.LoadList("list.tml");
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
