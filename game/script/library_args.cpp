#include "game/script/library_args.h"

#include "framework/core/exception.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"

namespace thv {

void ThrowGlobalError(const char* name, const char* global)
{
    throw bren::Common::CException(std::string("Failedg:") + name + " " + global, "na", 0);
}

void* RequireGlobal(lua_State* L, const char* global, const char* name)
{
    void* value = bren::PeekLightGlobal(L, global);
    if (!value)
        ThrowGlobalError(name, global);
    return value;
}

float FloatArgAt(lua_State* L, int position, const char* name, int errorPosition)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        bren::ThrowArgumentError(name, errorPosition);
    return static_cast<float>(lua_tonumber(L, position));
}

D3DXVECTOR3 VectorArgAt(lua_State* L, int first, const char* name, int errorPosition)
{
    const float x = FloatArgAt(L, first, name, errorPosition);
    const float y = FloatArgAt(L, first + 1, name, errorPosition);
    const float z = FloatArgAt(L, first + 2, name, errorPosition);
    return D3DXVECTOR3(x, y, z);
}

void PushVector(lua_State* L, const D3DXVECTOR3& v)
{
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
}

std::string StringArgAt(lua_State* L, int position, const char* name)
{
    bren::CheckArgType(L, position, LUA_TSTRING, name);
    size_t length = 0;
    const char* text = lua_tolstring(L, position, &length);
    return std::string(text, length);
}

std::string MapLocalName(const std::string& name, const CScene& scene)
{
    const CMapRecord* record = scene.GetMap() ? scene.GetMap()->GetRecord() : nullptr;
    const unsigned area = record ? record->area : 255u, floor = record ? record->floor : 255u,
                   inner = record ? record->inner : 255u;
    return name + "_" + std::to_string(area) + "_" + std::to_string(floor) + "_" + std::to_string(inner);
}

} // namespace thv
