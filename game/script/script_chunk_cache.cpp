#include "game/script/script_chunk_cache.h"

#include "framework/core/text.h"

namespace thv {

bren::CScriptChunk MakeNamedChunk(const std::string& name)
{
    bren::CScriptChunk chunk;
    if (bren::HasSuffixNoCase(name, ".lua"))
        chunk.SetText(name);
    else
        chunk.SetSourceText(name);
    return chunk;
}

CScriptChunkCache& CScriptChunkCache::Instance()
{
    static CScriptChunkCache cache;
    return cache;
}

bren::ref_object<bren::CScriptChunk> CScriptChunkCache::Get(const std::string& name)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == name) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
    }
    if (entries_.size() >= kCapacity)
        entries_.pop_back();
    entries_.emplace_front(name, bren::ref_object<bren::CScriptChunk>(new bren::CScriptChunk(MakeNamedChunk(name))));
    return entries_.front().second;
}

} // namespace thv
