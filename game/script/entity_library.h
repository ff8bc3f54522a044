#pragma once
// The script library "entity": scripts of map entities make, find, move and turn entities,
// bind characters to them and add map points through it.
#include <cstdint>

namespace bren {
class CLuaState;
}

namespace thv {

// Map points that scripts add take ids from 90000 up; the counter starts again at 90000 before
// a batch would reach 100000.
inline constexpr std::int32_t kFirstAddedPointId = 90000;
inline constexpr std::int32_t kAddedPointIdEnd = 100000;
// The next id an added point takes (process-wide).
std::int32_t& AddedPointCounter();

bool OpenEntityLibrary(bren::CLuaState& state);

} // namespace thv
