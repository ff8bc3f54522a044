// libFuzzer harness: BMP files as colour and as alpha image, the planes expanded to RGB and
// written as a TGA image that the CPU texture code decodes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/mount_list.h"
#include "fuzz/fuzz_support.h"
#include "platform/d3dx/d3dx_tex.h"

namespace {

// Feeds one input to the BMP loader through a provider that serves the same bytes under two names,
// so colour and alpha images share identical data. Initialisation installs the provider once as
// the device's file source, and each run repoints it before loading. An image that loads goes on
// to the TGA round trip.
class OneFile final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return name; }
    bren::StreamRef Open(const std::string& name) override
    {
        if (name != "f.bmp" && name != "g.bmp")
            return bren::StreamRef();
        return bren::StreamRef(new bren::CMemoryStream(data, DWORD(size), GENERIC_READ, 0));
    }
    // Borrowed from the fuzzer's buffer, not owned, so it must be set anew before each load.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

OneFile* g_file = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("bmp");
    g_file = new OneFile();
    bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Only the flag byte is required; a one-byte input serves a zero-length file.
    if (size < 1)
        return 0;
    g_file->data = data + 1;
    g_file->size = size - 1;
    const bool withAlpha = (data[0] & 1) != 0;
    // A first byte of 3 names g.bmp as alpha and sets the last argument; 2 sets only the latter.
    bren::ImagePlanesRef image = bren::LoadImagePlanes("f.bmp", false, withAlpha ? "g.bmp" : "", data[0] & 2);
    if (image.empty())
        return 0;
    bren::ByteArray rgb = image->ExpandToRgb();
    const std::vector<BYTE> tga =
        bren::BuildTgaImage(image->header, image->GetColorPlane(), image->colorPlane.size(),
                            image->GetBitCount() == 8, image->GetAlphaPlane(), image->alphaPlane.size(),
                            image->alphaKind);
    platform::d3dx::ArgbImage decoded;
    // An empty result is tolerated; only a TGA that was built has to decode.
    if (!tga.empty() && !platform::d3dx::DecodeTga(tga.data(), UINT(tga.size()), decoded))
        std::abort(); // our own image must read back
    return 0;
}
