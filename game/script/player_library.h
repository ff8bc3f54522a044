#pragma once
// The script library "player": scripts reach the active user's game state through it. Argument 1
// of every function but getPlayer is the player (light userdata); a wrong one is only logged.
#include <cstdint>

namespace bren {
class CLuaState;
}

namespace thv {

class CPlayer;

bool OpenPlayerLibrary(bren::CLuaState& state);
// The shop openers of the library (OpenPlayerLibrary adds them).
void OpenPlayerShopFunctions(bren::CLuaState& state);
// The depot, mob-core editor and investment openers and the storage checks.
void OpenPlayerStorageFunctions(bren::CLuaState& state);
// The job change, job skill, passive and attribute shift openers.
void OpenPlayerJobWindowFunctions(bren::CLuaState& state);
// The dictionary, quest board and waypoint openers.
void OpenPlayerInfoWindowFunctions(bren::CLuaState& state);
// The caution, field editor, mob-core selection, arena list and combo library openers.
void OpenPlayerEventWindowFunctions(bren::CLuaState& state);
// The login, mission result, ranking, user information and wait-response openers.
void OpenPlayerOnlineWindowFunctions(bren::CLuaState& state);
// Partners, quests and enemies, the item checks, the map state reset, the hero reload, the
// sprite monitor and the combo save.
void OpenPlayerProgressFunctions(bren::CLuaState& state);
// Event presentation and the extra dungeon.
void OpenPlayerEventFunctions(bren::CLuaState& state);

// The condition script of the hero record of the id run for the player: true without one,
// false for an id the hero table does not hold.
bool CheckHeroRecordScript(CPlayer& player, std::int32_t heroId);

} // namespace thv
