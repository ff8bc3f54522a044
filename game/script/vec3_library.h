#pragma once
// The script library "vec3": normalize and rotate 3D vectors. Opened by the sys registrar.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenVec3Library(bren::CLuaState& state);

} // namespace thv
