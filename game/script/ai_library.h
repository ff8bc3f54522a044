#pragma once
// The script library "ai": the functions a scheme's build script calls to add conditions and
// commands to the scheme under construction (g_aiml, g_scheme), and suspend/resume of a
// character's brain.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenAiLibrary(bren::CLuaState& state);

} // namespace thv
