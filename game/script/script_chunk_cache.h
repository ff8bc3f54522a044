#pragma once
// The chunks that sys.loadfile and sys.dofile load, by file name, kept compiled so that a name
// is read and compiled once while it stays cached.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/script/script_chunk.h"
#include "game/world/visual/resource_cache.h"

namespace thv {

// A chunk of a script named by a file name or given as text from outside (saves, downloads,
// exports): a ".lua" name is a file of the game's data (source or compiled); any other text is
// compiled as source only, never decoded as "G0x1" bytecode.
bren::CScriptChunk MakeNamedChunk(const std::string& name);

// The process-wide cache of those chunks: unnamed, 30 entries, a miss makes a new chunk of the
// name (compiled on its first load).
class CScriptChunkCache : public CResourceCache<std::string, bren::ref_object<bren::CScriptChunk>> {
public:
    static constexpr std::uint32_t kCapacity = 30;

    CScriptChunkCache();
    static CScriptChunkCache& Instance();
};

} // namespace thv
