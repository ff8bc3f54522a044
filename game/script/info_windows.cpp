// The openers of the information windows of the "player" library: the monster dictionary, the
// quest board and the waypoint window.
#include <lua.hpp>

#include "framework/app/task_manager.h"
#include "framework/script/lua_state.h"
#include "game/player/player.h"
#include "game/script/library_args.h"
#include "game/script/player_library.h"
#include "game/script/window_opener.h"
#include "game/ui/info_windows/dictionary_task.h"
#include "game/ui/info_windows/dictionary_window.h"
#include "game/ui/info_windows/quest_board_window.h"
#include "game/ui/info_windows/waypoint_window.h"

namespace thv {

namespace {

int OpenDictionary(lua_State* L)
{
    CPlayerBase* seat = SeatArg(L, "opendictionary");
    if (!seat)
        return 0;
    RequireGlobal(L, "g_map", "opendictionary");
    const WindowRef window(CDictionaryWindow::Create(*seat));
    // In front of the map, which stands still and undrawn until the window has finished.
    bren::GetTaskManager().Push(OpenDictionary(window));
    return PushOpenedWindow(L, *seat, window);
}

int OpenQuest(lua_State* L)
{
    CPlayerBase* seat = SeatArg(L, "open");
    if (!seat)
        return 0;
    return PushOpenedWindow(L, *seat, WindowRef(CQuestBoardWindow::Create(*seat)));
}

// openway(player, map variable, entry variable [, current waypoint id])
int OpenWay(lua_State* L)
{
    CPlayerBase* seat = SeatArg(L, "openway");
    if (!seat)
        return 0;
    // Names only: a number is not turned into a variable name.
    for (int position : {2, 3})
        if (lua_type(L, position) != LUA_TSTRING)
            bren::ThrowArgumentError("openway", position);
    const std::string mapVariable = StringArgAt(L, 2, "openway");
    const std::string entryVariable = StringArgAt(L, 3, "openway");
    std::int32_t current = -1;
    if (lua_gettop(L) == 4)
        current = bren::CheckIntArg(L, 4, "openway");
    return PushOpenedWindow(L, *seat, WindowRef(CWaypointWindow::Create(*seat, mapVariable, entryVariable, current)));
}

constexpr luaL_Reg kInfoOpeners[] = {
    {"opendictionary", &OpenDictionary}, {"openquest", &OpenQuest}, {"openway", &OpenWay}, {nullptr, nullptr}};

} // namespace

void OpenPlayerInfoWindowFunctions(bren::CLuaState& state) { state.Register<kInfoOpeners>("player"); }

} // namespace thv
