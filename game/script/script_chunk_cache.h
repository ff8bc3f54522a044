#pragma once
// The chunks that sys.loadfile and sys.dofile load, by file name, kept compiled so that a name
// is read and compiled once while it stays cached.
#include <cstddef>
#include <list>
#include <string>
#include <utility>

#include "framework/core/ref_object.h"
#include "framework/script/script_chunk.h"

namespace thv {

// A chunk of a script named by a file name: a ".lua" name is a file of the game's data (source
// or compiled); any other text is compiled as source only, never decoded as "G0x1" bytecode.
bren::CScriptChunk MakeNamedChunk(const std::string& name);

// Stand-in: the game's named resource cache (issue 30) replaces this least most-recently-used
// list; the behaviour is the same: a hit moves to the front, a miss at capacity drops the least
// recently used entry first.
class CScriptChunkCache {
public:
    static constexpr std::size_t kCapacity = 30;

    static CScriptChunkCache& Instance();

    // The chunk of that name; a new one (compiled on its first load) on a miss.
    bren::ref_object<bren::CScriptChunk> Get(const std::string& name);
    std::size_t Count() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::list<std::pair<std::string, bren::ref_object<bren::CScriptChunk>>> entries_;
};

} // namespace thv
