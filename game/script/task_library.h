#pragma once
// The script library "task": the scripts of a script scene steer their own scene (g_task).
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenTaskLibrary(bren::CLuaState& state);

} // namespace thv
