#include "game/script/hit_library.h"

#include <string>

#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "game/script/char_library.h"
#include "game/world/characters/character.h"
#include "game/world/combat/hit.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// The definition's free word: hit scripts read it as their parameter (20000 in it marks a hit
// that its action definition performs).
int Extra(lua_State* L)
{
    // Only the state's own hit is read through; any other pointer is refused.
    void* own = bren::PeekLightGlobal(L, "g_hit");
    if (lua_type(L, 1) != LUA_TLIGHTUSERDATA || !own || lua_touserdata(L, 1) != own)
        bren::ThrowArgumentError("extra", 1);
    const CHit& hit = *static_cast<const CHit*>(own);
    lua_pushnumber(L, hit.definition ? static_cast<double>(hit.definition->hitMode) : 0.0);
    return 1;
}

int Animation(lua_State* L)
{
    static const char* const kName = "animation";
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, kName);
    const char* name = bren::CheckStringArg(L, 2, kName);
    const std::int32_t flag = lua_gettop(L) == 3 ? bren::CheckIntArg(L, 3, kName) : 0;
    // A character counts only when the running scene holds it.
    auto* scene = static_cast<CScene*>(bren::PeekLightGlobal(L, "g_map"));
    CCharacter* character = scene ? ResolveCharArgument(L, *scene, 1) : nullptr;
    if (character)
        character->SetMotion(name, flag);
    return 0;
}

constexpr luaL_Reg kHit[] = {
    {"extra", &Extra},
    {"animation", &Animation},
    {nullptr, nullptr},
};

} // namespace

bool OpenHitLibrary(bren::CLuaState& state)
{
    state.Register<kHit>("hit");
    return true;
}

} // namespace thv
