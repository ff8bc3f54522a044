/*
 * Turns Lua stack values into hero pointers, hero records and string lists; a missing player or
 * hero yields null, while a bad record argument throws.
 */
#include "game/script/player_script_args.h"

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "game/data/hero_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/library_args.h"

namespace thv {

CHero* CurrentHeroOf(CPlayerBase& player)
{
    bren::ref_object<CHero> hero = player.GetActiveHeroRef();
    return hero.empty() ? nullptr : hero.get();
}

CHero* SeatHeroArg(lua_State* L)
{
    CPlayerBase* player = GetPlayerArgument(L, 1);
    return player ? CurrentHeroOf(*player) : nullptr;
}

CHeroRecord* HeroRecordArg(lua_State* L, int position, const char* name)
{
    if (lua_type(L, position) != LUA_TLIGHTUSERDATA)
        bren::ThrowArgumentError(name, position);
    const void* p = lua_touserdata(L, position);
    // The null record getHero answers for an unknown id.
    if (!p)
        throw bren::Common::CNullPointerException("null");
    // Compared by address only: nothing is read through the pointer before it is known.
    for (CHeroRecord& record : GetHeroTable().Records())
        if (&record == p && GetHeroTable().Find(record.id) == &record)
            return &record;
    // Also reached for a record whose id the table resolves to a different record.
    bren::ThrowArgumentError(name, position);
}

std::vector<std::string> TableTexts(lua_State* L, int position)
{
    std::vector<std::string> out;
    // The nil key starts the traversal and shifts the stack, so position must be the absolute
    // index of a table; -1 would name the nil.
    lua_pushnil(L);
    while (lua_next(L, position) != 0) {
        const int type = lua_type(L, -1);
        if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            // lua_tolstring turns a number into a string in place; here that changes the value
            // only, so the key lua_next needs stays intact.
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            out.emplace_back(text, length);
        }
        lua_pop(L, 1);
    }
    return out;
}

} // namespace thv
