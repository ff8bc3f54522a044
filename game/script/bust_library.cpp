/*
 * Lua functions that direct the two talk portraits. in, out, animation, say and clear share one
 * path: the display is fetched through g_player, a portrait is chosen, and a new talk action is
 * queued on it and registered with the calling script state, whose id goes back to the script.
 * emotion and load change the portrait directly and return nothing. Without a display a function
 * returns no value, so a script that stores the id gets nil.
 */
#include "game/script/bust_library.h"

#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/script/library_args.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/talk.h"
#include "game/world/visual/visual_by_name.h"

namespace thv {

namespace {

// The calling player's display, or null when g_map or g_player is missing (logged under the
// binding's name).
CHud* HudOf(lua_State* L, const char* binding)
{
    // Only the presence of g_map matters here; its value is not used.
    if (!bren::GetScriptGlobal(L, "g_map", binding))
        return nullptr;
    auto* player = static_cast<CPlayerBase*>(bren::GetScriptGlobal(L, "g_player", binding));
    if (!player)
        return nullptr;
    // The local reference ends on return, so the raw pointer lasts only as long as something else
    // holds the display. The bindings use it within one call and do not keep it.
    bren::ref_object<CHud> hud = player->GetHud();
    return hud.empty() ? nullptr : hud.get();
}

// 'l' picks the left portrait, any other first character the right one.
CTalkPortrait& SideArg(lua_State* L, CHud& hud, const char* name)
{
    const std::string side = StringArgAt(L, 1, name);
    // Without this test an empty text would yield its terminating zero and pass for the right
    // portrait. Only the first character counts, so "l" and "left" choose the same side.
    if (side.empty())
        throw bren::Common::CIndexOutOfBoundsException("out of Index");
    return hud.GetPortrait(side[0]);
}

// Queues the action on the portrait and answers its id in the calling state.
int Queue(lua_State* L, CTalkPortrait& portrait, CBustAction* made)
{
    // Takes over the new object at once, so it is not lost if a later call throws. The state is
    // fetched before the action is queued, so a failure there leaves the portrait's queue as it
    // was.
    BustActionRef action(made);
    bren::CScriptState& state = StateOf(L);
    portrait.AddAction(action);
    lua_pushnumber(L, state.RegisterObject(action->GetHandle()));
    return 1;
}

int Slide(lua_State* L, bool inward)
{
    // A missing global is logged as "in" or "out", while errors in the side argument are reported
    // as "move".
    CHud* hud = HudOf(L, inward ? "in" : "out");
    if (!hud)
        return 0;
    CTalkPortrait& portrait = SideArg(L, *hud, "move");
    return Queue(L, portrait,
                 new CBustMoveAction(inward, inward ? CBustMoveAction::InPosition() : CBustMoveAction::OutPosition()));
}

int In(lua_State* L) { return Slide(L, true); }

int Out(lua_State* L) { return Slide(L, false); }

int Animation(lua_State* L)
{
    const char* name = "animation";
    CHud* hud = HudOf(L, name);
    if (!hud)
        return 0;
    const int count = lua_gettop(L);
    CTalkPortrait& portrait = SideArg(L, *hud, name);
    const std::string motion = StringArgAt(L, 2, name);
    const std::int32_t frame = count >= 3 ? bren::TruncateToInt(bren::CheckNumberArg(L, 3, name)) : 0;
    // The follow-up is read only with exactly four arguments. animation("l", "wave", 12) passes
    // frame 12 and "stand".
    const std::string followUp = count == 4 ? StringArgAt(L, 4, name) : std::string("stand");
    return Queue(L, portrait, new CBustAnimationAction(motion, frame, followUp));
}

int Say(lua_State* L)
{
    const char* name = "say";
    CHud* hud = HudOf(L, name);
    if (!hud)
        return 0;
    CTalkPortrait& portrait = SideArg(L, *hud, name);
    const std::int32_t id = bren::TruncateToInt(bren::CheckNumberArg(L, 2, name));
    // The id is looked up in the calling state, so it must have been issued there.
    const bren::HandleEntry followed = StateOf(L).FindObject(id);
    auto* player = static_cast<CPlayerBase*>(bren::PeekLightGlobal(L, "g_player"));
    return Queue(L, portrait, new CBustSayAction(player, followed));
}

int Clear(lua_State* L)
{
    CHud* hud = HudOf(L, "clear");
    if (!hud)
        return 0;
    // Three actions are queued: a slide out on each side, then a clear action behind the left
    // slide. The clear action carries the handles of both slides, and its id alone goes back to
    // the script, which thus has one thing to wait on for both sides.
    CTalkPortrait& left = hud->GetLeftPortrait();
    CTalkPortrait& right = hud->GetRightPortrait();
    BustActionRef leftOut(new CBustMoveAction(false, CBustMoveAction::OutPosition()));
    BustActionRef rightOut(new CBustMoveAction(false, CBustMoveAction::OutPosition()));
    left.AddAction(leftOut);
    right.AddAction(rightOut);
    return Queue(L, left, new CBustClearAction({leftOut->GetHandle(), rightOut->GetHandle()}));
}

int Emotion(lua_State* L)
{
    const char* name = "emotion";
    CHud* hud = HudOf(L, name);
    if (!hud)
        return 0;
    CTalkPortrait& portrait = SideArg(L, *hud, name);
    portrait.SetEmotion(StringArgAt(L, 2, name));
    return 0;
}

int Load(lua_State* L)
{
    const char* name = "load";
    CHud* hud = HudOf(L, name);
    if (!hud)
        return 0;
    const int count = lua_gettop(L);
    CTalkPortrait& portrait = SideArg(L, *hud, name);
    const std::string visualName = StringArgAt(L, 2, name);
    VmodRef vmod;
    // With any other number of arguments vmod stays empty and is passed on that way.
    if (count == 3) {
        const std::string vmodName = StringArgAt(L, 3, name);
        vmod = VmodRef(new CVmod());
        // A modification that does not load leaves the visual unmodified.
        if (!vmod->Load(vmodName))
            vmod.release();
    }
    portrait.Load(LoadVisualByName(visualName, vmod));
    return 0;
}

// "in" is a reserved word in Lua, so bust.in(...) does not compile. Scripts can write
// bust.in_(...) or bust["in"](...), and both names lead to the same function.
constexpr luaL_Reg kBust[] = {
    {"in", &In},         {"in_", &In},         {"out", &Out},   {"animation", &Animation}, {"say", &Say},
    {"clear", &Clear},   {"emotion", &Emotion}, {"load", &Load}, {nullptr, nullptr},
};

} // namespace

bool OpenBustLibrary(bren::CLuaState& state)
{
    state.Register<kBust>("bust");
    state.Pop(1);
    return true;
}

} // namespace thv
