#pragma once
// The script library "msg": scripts reach the message window through it.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenMsgLibrary(bren::CLuaState& state);

} // namespace thv
