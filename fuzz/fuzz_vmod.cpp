// libFuzzer harness: a visual modification read from an in-memory mount, then consulted and
// applied to a node. The input up to its first zero byte is "a.vmod"; the rest is a definition
// "d.viml" that delegates its `vmod` elements to a modification.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/io/mount_list.h"
#include "framework/scene/transform_node.h"
#include "fuzz/fuzz_support.h"
#include "game/resource/media.h"
#include "game/world/visual/viml.h"
#include "game/world/visual/vmod.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("vmod");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto [first, rest] = fuzzsupport::SplitAtZero(data, size);
    g_files->files["a.vmod"] = first;
    g_files->files["d.viml"] = rest;
    thv::VmodRef vmod(new thv::CVmod());
    try {
        vmod->Load("a.vmod");
    } catch (const bren::Common::CException&) {
    }
    std::uint32_t id = 3, sync = 5;
    vmod->ReplaceId(id);
    vmod->ReplaceSyncId(sync, id);
    std::string text = "a";
    vmod->ReplaceTexture(text);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    bren::CTransformNode node("visual", identity, nullptr);
    vmod->ApplyTransform(node);
    thv::CViml viml(vmod);
    viml.Load("d.viml", 1, 1);
    return 0;
}
