#include "game/script/script_chunk_cache.h"

#include "framework/core/text.h"

namespace thv {

bren::CScriptChunk MakeNamedChunk(const std::string& name)
{
    bren::CScriptChunk chunk;
    // A "G0x1" text would be decoded as bytecode even with a ".lua" ending.
    if (bren::HasSuffixNoCase(name, ".lua") && name.compare(0, 4, "G0x1") != 0)
        chunk.SetText(name);
    else
        chunk.SetSourceText(name);
    return chunk;
}

CScriptChunkCache::CScriptChunkCache()
{
    SetCapacity(kCapacity);
    SetLoader([](const std::string& name) {
        return bren::ref_object<bren::CScriptChunk>(new bren::CScriptChunk(MakeNamedChunk(name)));
    });
}

CScriptChunkCache& CScriptChunkCache::Instance()
{
    static CScriptChunkCache cache;
    return cache;
}

} // namespace thv
