#include "game/script/vec3_library.h"

#include "framework/scene/maths.h"
#include "framework/script/lua_state.h"
#include "game/script/library_args.h"

namespace thv {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// One check covers x, y and z: any of them wrong reports the position of the first.
D3DXVECTOR3 ReadVector(lua_State* L, int first, const char* name)
{
    for (int i = first; i < first + 3; ++i)
        if (lua_type(L, i) != LUA_TNUMBER)
            bren::ThrowArgumentError(name, first);
    return D3DXVECTOR3(static_cast<float>(lua_tonumber(L, first)), static_cast<float>(lua_tonumber(L, first + 1)),
                       static_cast<float>(lua_tonumber(L, first + 2)));
}

int Normalize(lua_State* L)
{
    D3DXVECTOR3 v = ReadVector(L, 1, "vec3_normalize");
    D3DXVECTOR3 out;
    bren::Vec3Normalize(&out, &v);
    PushVector(L, out);
    return 3;
}

int Rotate(lua_State* L)
{
    const char* name = "vec3_rotate";
    D3DXVECTOR3 point = ReadVector(L, 1, name);
    float angle = bren::CheckFloatArg(L, 4, name);
    // Only a full set of seven arguments names the axis; five or six rotate about y.
    D3DXVECTOR3 axis(0.0f, 1.0f, 0.0f);
    if (lua_gettop(L) == 7)
        axis = ReadVector(L, 5, name);
    D3DXMATRIX m;
    bren::MatrixRotationAxis(&m, &axis, angle * kDegreesToRadians);
    D3DXVECTOR4 out;
    bren::Vec3Transform(&out, &point, &m);
    PushVector(L, D3DXVECTOR3(out.x, out.y, out.z));
    return 3;
}

constexpr luaL_Reg kVec3[] = {{"normalize", &Normalize}, {"rotate", &Rotate}, {nullptr, nullptr}};

} // namespace

bool OpenVec3Library(bren::CLuaState& state)
{
    state.Register<kVec3>("vec3");
    return true;
}

} // namespace thv
