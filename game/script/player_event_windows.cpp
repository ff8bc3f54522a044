// The openers of the "player" library for the caution, the field editor (which opens nothing),
// the mob-core selection, the arena list and the registered-combo library.
#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "game/player/player.h"
#include "game/script/library_args.h"
#include "game/script/player_library.h"
#include "game/script/window_opener.h"
#include "game/ui/online/arena_list_window.h"
#include "game/ui/online/select_mob_core_window.h"
#include "game/ui/rgcombo/combo_library_window.h"
#include "game/ui/windows/modal_window.h"

namespace thv {

namespace {

// A window the opener could not make (one still to come) opens nothing and returns nothing.
int PushIfMade(lua_State* L, CPlayer& player, const WindowRef& window)
{
    return window.empty() ? 0 : PushOpenedWindow(L, player, window);
}

// opencaution(player, text [, skin [, layer]])
int OpenCaution(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "opencaution");
    if (!player)
        return 0;
    const int top = lua_gettop(L);
    const std::string text = StringArgAt(L, 2, "opencaution");
    const std::string skin = top >= 3 ? StringArgAt(L, 3, "opencaution") : std::string("wnd00");
    const std::int32_t layer = top >= 4 ? bren::CheckIntArg(L, 4, "opencaution") : CWindowTask::kTopLayer;
    return PushOpenedWindow(L, *player, WindowRef(MakeCautionWindow(*player, text, skin, layer)));
}

int OpenEditField(lua_State* L)
{
    PlayerArg(L, "openeditfield");
    return 0;
}

// openselectmobcore(player, three numbers, two texts [, third text [, fourth text]])
int OpenSelectMobCore(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "openselectmobcore");
    if (!player)
        return 0;
    const int top = lua_gettop(L);
    std::int32_t numbers[3];
    for (int i = 0; i < 3; ++i)
        numbers[i] = bren::CheckIntArg(L, 2 + i, "openselectmobcore");
    std::vector<std::string> texts(4);
    for (int i = 0; i < 4; ++i)
        if (i < 2 || 5 + i <= top)
            texts[static_cast<std::size_t>(i)] = StringArgAt(L, 5 + i, "openselectmobcore");
    SelectMobCoreArgs args;
    args.rankRule = numbers[0];
    args.levelLimit = static_cast<std::uint8_t>(numbers[1]);
    args.lineUpSize = numbers[2];
    args.coresVariable = texts[0];
    args.commentVariable = texts[1];
    args.passVariable = texts[2];
    args.levelVariable = texts[3];
    return PushIfMade(L, *player, WindowRef(CSelectMobCoreWindow::Create(*player, args)));
}

// openarenalist(player, mode, kind, up to five variable names)
int OpenArenaList(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "openarenalist");
    if (!player)
        return 0;
    const std::string mode = StringArgAt(L, 2, "openarenalist");
    const std::string kind = StringArgAt(L, 3, "openarenalist");
    std::vector<std::string> variables;
    for (int i = 4; i <= lua_gettop(L); ++i) {
        // The window writes five variables at most; a sixth name would be left unset.
        if (variables.size() == CArenaListWindow::kMostVariables)
            bren::ThrowArgumentError("openarenalist", i);
        variables.push_back(StringArgAt(L, i, "openarenalist"));
    }
    return PushIfMade(L, *player, WindowRef(CArenaListWindow::Create(*player, mode, kind, variables)));
}

int OpenRgc(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "openrgc");
    if (!player)
        return 0;
    bren::CheckArgType(L, 2, LUA_TBOOLEAN, "openrgc");
    return PushIfMade(L, *player, WindowRef(CComboLibraryWindow::Create(*player, lua_toboolean(L, 2) != 0)));
}

constexpr luaL_Reg kEventWindowOpeners[] = {
    {"openselectmobcore", &OpenSelectMobCore},
    {"openarenalist", &OpenArenaList},
    {"openeditfield", &OpenEditField},
    {"openrgc", &OpenRgc},
    {"opencaution", &OpenCaution},
    {nullptr, nullptr},
};

} // namespace

void OpenPlayerEventWindowFunctions(bren::CLuaState& state) { state.Register<kEventWindowOpeners>("player"); }

} // namespace thv
