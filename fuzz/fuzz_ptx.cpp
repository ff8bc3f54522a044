// libFuzzer harness: texture packs, searched for a few entry names and read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/image_plane.h"
#include "framework/io/mount_list.h"
#include "fuzz/fuzz_support.h"

namespace {

// Serves the current input as a single texture pack and loads three images out of it. The provider
// is installed once as the device's file source, and each run only repoints it at new bytes before
// loading. A loaded image must have a colour plane of exactly the size it reports, and is then
// expanded to RGB.
class OnePack final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return name; }
    bren::StreamRef Open(const std::string& name) override
    {
        if (name != "f.ptx")
            return bren::StreamRef();
        return bren::StreamRef(new bren::CMemoryStream(data, DWORD(size), GENERIC_READ, 0));
    }
    // Borrowed from the fuzzer, not copied, so valid only during the current run.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

OnePack* g_pack = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("ptx");
    g_pack = new OnePack();
    bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(g_pack);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_pack->data = data;
    g_pack->size = size;
    // The last name leaves the entry part after the slash empty.
    for (const char* name : {"f.ptx/a", "f.ptx/cursor.bmp", "f.ptx/"}) {
        bren::ImagePlanesRef image = bren::LoadImagePlanes(name, false, "", true);
        if (!image.empty() && image->colorPlane.size() != image->GetSizeImage())
            std::abort();
        if (!image.empty())
            image->ExpandToRgb();
    }
    return 0;
}
