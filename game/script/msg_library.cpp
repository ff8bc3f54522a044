#include "game/script/msg_library.h"

#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/text.h"
#include "framework/io/stream.h"
#include "framework/io/xml_writer.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/player/xml_attributes.h"
#include "game/ui/hud/hud.h"
#include "game/ui/messages/message_window.h"

namespace thv {

namespace {

// The player's message window; null (the failure logged) without g_map, g_player or a display.
CMessageWindow* GetMapAndPlayerGlobals(lua_State* L, const char* name)
{
    if (!bren::GetScriptGlobal(L, "g_map", name))
        return nullptr;
    auto* player = static_cast<CPlayerBase*>(bren::GetScriptGlobal(L, "g_player", name));
    if (!player)
        return nullptr;
    const bren::ref_object<CHud> hud = player->GetHud();
    return hud.empty() ? nullptr : &hud->GetMessageWindow();
}

int Registered(lua_State* L, const bren::HandleEntry& handle)
{
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    if (!state)
        return 0;
    lua_pushnumber(L, state->RegisterObject(handle));
    return 1;
}

int SwitchIndexReserve(lua_State* L)
{
    static const char* const kName = "switch_index_reserve";
    CMessageWindow* window = GetMapAndPlayerGlobals(L, kName);
    if (!window)
        return 0;
    window->SetReservedIndex(bren::CheckIntArg(L, 1, kName));
    return 0;
}

int SwitchHeaderReserve(lua_State* L)
{
    static const char* const kName = "switch_header_reserve";
    CMessageWindow* window = GetMapAndPlayerGlobals(L, kName);
    if (!window)
        return 0;
    window->SetReservedHeader(bren::CheckStringArg(L, 1, kName));
    return 0;
}

int Say(lua_State* L)
{
    static const char* const kName = "say";
    CMessageWindow* window = GetMapAndPlayerGlobals(L, kName);
    if (!window)
        return 0;
    const std::string file = bren::CheckStringArg(L, 1, kName);
    std::string key;
    if (lua_type(L, 2) == LUA_TNUMBER)
        key = std::to_string(bren::TruncateToInt(lua_tonumber(L, 2)));
    else
        key = bren::CheckStringArg(L, 2, kName);
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    const bren::HandleEntry said = window->Say(state, file, key);
    // Nothing to wait for when nothing is said (the failure is logged).
    return said ? Registered(L, said) : 0;
}

int Switch(lua_State* L)
{
    static const char* const kName = "switch";
    CMessageWindow* window = GetMapAndPlayerGlobals(L, kName);
    if (!window)
        return 0;
    const bool cancelable = bren::CheckBoolArg(L, 1, kName);
    const std::string header = bren::CheckStringArg(L, 2, kName);
    std::vector<std::string> rows;
    if (lua_type(L, 3) == LUA_TTABLE)
        bren::CLuaState::ReadStringArray(L, 3, rows);
    if (lua_gettop(L) == 4)
        window->SetReservedIndex(bren::CheckIntArg(L, 4, kName));

    std::string document;
    if (!BuildSwitchDocument(cancelable, header, rows, document))
        return 0;
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    return Registered(L, window->Enqueue(state, document.data(), document.size()));
}

int Clear(lua_State* L)
{
    CMessageWindow* window = GetMapAndPlayerGlobals(L, "clear");
    if (!window)
        return 0;
    return Registered(L, window->Clear());
}

constexpr luaL_Reg kMsg[] = {
    {"switch_index_reserve", &SwitchIndexReserve},
    {"switch_header_reserve", &SwitchHeaderReserve},
    {"say", &Say},
    {"switch", &Switch},
    {"clear", &Clear},
    {nullptr, nullptr},
};

} // namespace

bool BuildSwitchDocument(bool cancelable, const std::string& header, const std::vector<std::string>& rows,
                         std::string& out)
{
    bren::CXmlElement element("switch");
    if (!header.empty())
        element.AddAttribute("header", header);
    element.AddAttribute("cancelable", BoolToString(cancelable ? 1 : 0));
    for (const std::string& row : rows) {
        bren::XmlNodeRef item(new bren::CXmlElement("case"));
        item->AddChild(bren::XmlNodeRef(new bren::CXmlText(row)));
        element.AddChild(item);
    }
    std::ostringstream body;
    if (!element.Write(body, std::string()))
        return false;
    const std::string text = body.str();
    bren::CMemoryStream document(static_cast<DWORD>(text.size() + 64), GENERIC_READ | GENERIC_WRITE,
                                 bren::GROWTH_DOUBLE);
    if (!bren::WriteXmlDocument(text.data(), text.size(), document) || document.GetSize() == 0)
        return false;
    out.assign(reinterpret_cast<const char*>(document.GetBuffer().get(0)), document.GetSize());
    return true;
}

bool OpenMsgLibrary(bren::CLuaState& state)
{
    state.Register<kMsg>("msg");
    return true;
}

} // namespace thv
