#pragma once
// Behaviour files: key-frame tables (".mta") whose "AnimationList" row names the motions and
// whose motion rows hold one command column each. Loaded sets are shared through the
// "Behavior" cache (30 sets, least recently used dropped first).
//
// A column: the command name (2-byte-length string), the flag byte (1 for a list), the field
// count n, n type codes, the key count (u16), then per key a u16 frame and the record.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/scene/mta_table.h"
#include "game/world/motion/behavior_track.h"
#include "game/world/visual/resource_cache.h"

namespace thv {

// Reads a whole behaviour file from the stream. Throws Common::CException "Failed Load
// AnimationList" when the stream is no table or the table has no readable "AnimationList". The
// rest is read with what can be read: a listed motion without a row gets no tracks, a column
// of an unknown command is skipped, a column whose declaration is not its command's is
// skipped with a log line, and a damaged record is logged by the record reader. fileName names
// the file in the log.
BehaviorSetRef LoadBehaviorSet(bren::CStream& stream, const std::string& fileName);
// The columns of one motion row, appended to out in column order.
void LoadMotionTracks(CBehaviorSet& set, bren::CStream& stream, std::int32_t motion, const bren::CMtaRow& row,
                      std::vector<BehaviorTrackRef>& out);
// Opens the file through the mount list ("NotFound:" + name logged and thrown when missing)
// and reads it.
BehaviorSetRef LoadBehaviorFile(const std::string& name);

class CBehaviorCache : public CResourceCache<std::string, BehaviorSetRef> {
public:
    static constexpr std::uint32_t kCapacity = 30;
    CBehaviorCache();
    EntryRef GetOrLoad(const std::string& name) { return FindOrLoad(name); }
};

// The process-wide cache.
CBehaviorCache& GetBehaviorCache();
// The set of a behaviour file, loaded on first use; loading exceptions pass through.
BehaviorSetRef GetBehaviorSet(const std::string& name);

} // namespace thv
