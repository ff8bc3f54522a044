// The openers of the online windows of the "player" library: login, mission result, ranking,
// user information and the wait for a script's own request.
#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/script/library_args.h"
#include "game/script/player_library.h"
#include "game/script/window_opener.h"
#include "game/ui/online/login_window.h"
#include "game/ui/online/server_list_window.h"
#include "game/ui/online/wait_response_window.h"
#include "game/ui/windows/mission_result_window.h"

namespace thv {

namespace {

// The function's return value is the number of results left for Lua, so a wrong player yields
// nothing, and otherwise PushOpenedWindow supplies the count for the window it is handed.
int OpenLogin(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "openlogin");
    if (!player)
        return 0;
    return PushOpenedWindow(L, *player, WindowRef(CLoginWindow::Create(*player, false)));
}

// openmissionresult(player, mission number, rank, {label, points, ...}, result variable)
int OpenMissionResult(lua_State* L)
{
    const char* name = "openmissionresult";
    CPlayer* player = PlayerArg(L, name);
    if (!player)
        return 0;
    const std::int32_t number = bren::CheckIntArg(L, 2, name);
    const std::string rank = StringArgAt(L, 3, name);
    bren::CheckTableArg(L, 4, name);
    const std::string variable = StringArgAt(L, 5, name);
    std::vector<std::string> texts;
    // The entries arrive as texts, points included, which is why the loop below has to parse each
    // second one.
    bren::CLuaState::ReadStringArray(L, 4, texts);
    // Pairs of label and points; a pair whose points are no integer is left out, as is a lone
    // trailing label.
    std::vector<CScoreDetail> points;
    // With {"time", "120", "bonus", "x", "rest"} the first pair gives {"time", 120}, the second is
    // dropped because "x" does not parse, and i = 4 ends the loop. Testing i + 1 against the size,
    // not i against size - 1, keeps an empty table from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
        std::int32_t value = 0;
        if (bren::ParseInt(texts[i + 1].c_str(), value))
            points.push_back({texts[i], value});
    }
    return PushOpenedWindow(L, *player,
                            WindowRef(CMissionResultWindow::Create(*player, number, rank, points, variable)));
}

int OpenRanking(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "openranking");
    if (!player)
        return 0;
    const std::string type = StringArgAt(L, 2, "openranking");
    return PushOpenedWindow(L, *player, WindowRef(CRankingWindow::Create(*player, type)));
}

int OpenUserInfo(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "openuserinfo");
    if (!player)
        return 0;
    return PushOpenedWindow(L, *player, WindowRef(CUserInfoWindow::Create(*player)));
}

// openwaitresponse(player, request object id, response variable, result variable)
int OpenWaitResponse(lua_State* L)
{
    const char* name = "openwaitresponse";
    CPlayer* player = PlayerArg(L, name);
    if (!player)
        return 0;
    const std::int32_t id = bren::CheckIntArg(L, 2, name);
    const std::string response = StringArgAt(L, 3, name);
    const std::string result = StringArgAt(L, 4, name);
    // The window is given the calling script's state along with the request id and both variable
    // names, so a Lua state that belongs to no script state raises the exception before a window
    // is made.
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    if (state == nullptr)
        throw bren::Common::CNullPointerException("null");
    return PushOpenedWindow(L, *player,
                            WindowRef(CWaitResponseWindow::Create(*player, *state, id, response, result)));
}

// The names are what scripts call. The closing null pair marks the end of the list, as Lua's
// registration arrays require, so new openers go above it.
constexpr luaL_Reg kOnlineOpeners[] = {{"openlogin", &OpenLogin},
                                   {"openmissionresult", &OpenMissionResult},
                                   {"openranking", &OpenRanking},
                                   {"openuserinfo", &OpenUserInfo},
                                   {"openwaitresponse", &OpenWaitResponse},
                                   {nullptr, nullptr}};

} // namespace

// Adds the openers to the same "player" library that OpenPlayerLibrary fills with its own
// functions first.
void OpenPlayerOnlineWindowFunctions(bren::CLuaState& state) { state.Register<kOnlineOpeners>("player"); }

} // namespace thv
