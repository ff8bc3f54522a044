#pragma once
// What the player's own files share: the play clock and the program's save version.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/app/version.h"
#include "game/player/player.h"
#include "platform/win32/clock.h"

namespace thv::player_internal {

// Both counters as 64-bit values with a zero high half, as the tick counter gives them.
inline std::int64_t Now() { return static_cast<std::int64_t>(static_cast<std::uint32_t>(timeGetTime())); }

inline bren::ref_object<CSaveVersion> ProgramVersion()
{
    bren::ref_object<CSaveVersion> v(new CSaveVersion());
    v->major = GetVersionMajor();
    v->minor = GetVersionMinor();
    return v;
}

} // namespace thv::player_internal
