#pragma once
// Argument helpers shared by the files of the "player" script library.
#include <string>
#include <vector>

#include <lua.hpp>

namespace thv {

class CHero;
class CPlayerBase;
struct CHeroRecord;

// The player's current hero; null when it has none.
CHero* CurrentHeroOf(CPlayerBase& player);
// The active hero of the player at argument 1: a further seat plays its own hero, not its
// user's. Null without a known player (GetPlayerArgument) or a hero.
CHero* SeatHeroArg(lua_State* L);
// A hero record argument: light userdata naming a record of the hero table (the argument error
// otherwise: scripts must not hand in an arbitrary address).
CHeroRecord* HeroRecordArg(lua_State* L, int position, const char* name);
// The texts (strings and numbers) of the table at the position, in traversal order. Read on the
// calling thread itself: the wrapper's readers work on the main thread's stack.
std::vector<std::string> TableTexts(lua_State* L, int position);

} // namespace thv
