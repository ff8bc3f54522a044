// The openers of the "player" library for the hero's job windows and the attribute shift page.
#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "game/player/player.h"
#include "game/script/player_library.h"
#include "game/script/window_opener.h"
#include "game/ui/jobs/job_windows.h"
#include "game/ui/jobs/shift_window.h"

namespace thv {

namespace {

// Windows without arguments log a wrong player under the shared name "open".
template <class Window>
int OpenWindow(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "open");
    if (!player)
        return 0;
    return PushOpenedWindow(L, *player, WindowRef(Window::Create(*player)));
}

int OpenJobChange(lua_State* L) { return OpenWindow<CJobChangeWindow>(L); }
int OpenJobSkill(lua_State* L) { return OpenWindow<CJobSkillWindow>(L); }
int OpenPassive(lua_State* L) { return OpenWindow<CPassiveWindow>(L); }
int OpenShiftInfo(lua_State* L) { return OpenWindow<CShiftInfoWindow>(L); }

constexpr luaL_Reg kJobWindowOpeners[] = {
    {"openjobchange", &OpenJobChange},
    {"openjobskill", &OpenJobSkill},
    {"openpassive", &OpenPassive},
    {"openshiftinfo", &OpenShiftInfo},
    {nullptr, nullptr},
};

} // namespace

void OpenPlayerJobWindowFunctions(bren::CLuaState& state) { state.Register<kJobWindowOpeners>("player"); }

} // namespace thv
