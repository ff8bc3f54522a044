#pragma once
// The script library "entity": scripts reach map entities through it.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenEntityLibrary(bren::CLuaState& state);

} // namespace thv
