#pragma once
// The script library "map": scripts reach the running map through it.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenMapLibrary(bren::CLuaState& state);

} // namespace thv
