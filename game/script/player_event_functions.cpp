// The "player" library's event presentation (notices, blur, waiting for a button, input, gauges
// and minimap, gathering, the killer, online requests) and the extra dungeon.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/script/handle_object.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_log.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/data/enumerations.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/script/char_commands.h"
#include "game/script/library_args.h"
#include "game/script/player_library.h"
#include "game/script/player_script_args.h"
#include "game/script/window_opener.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/menus/side_menu.h"
#include "game/world/blur_request.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/map/blur_list.h"

namespace thv {

namespace {

using bren::ThrowArgumentError;

CHud& HudOf(CPlayerBase& player)
{
    bren::ref_object<CHud> hud = player.GetHud();
    if (hud.empty())
        ThrowNull();
    return *hud;
}

// The current hero's character; "null" without one.
CCharacter& HeroCharacterOf(CPlayerBase& player)
{
    CHero* hero = CurrentHeroOf(player);
    CCharacter* character = hero ? hero->GetCharacter() : nullptr;
    if (!character)
        ThrowNull();
    return *character;
}

CPlayerChar& PlayerCharOf(CPlayerBase& player)
{
    auto* character = dynamic_cast<CPlayerChar*>(&HeroCharacterOf(player));
    if (!character)
        ThrowNull();
    return *character;
}

// The seat at argument 1 (a further seat stages its own events: its display, its hero); "null"
// for a player object without a seat of its own.
CPlayerCore* SeatCoreArg(lua_State* L, const char* name)
{
    CPlayerBase* seat = SeatArg(L, name);
    if (!seat)
        return nullptr;
    auto* core = dynamic_cast<CPlayerCore*>(seat);
    if (!core)
        ThrowNull();
    return core;
}

// Hands the object to the calling script state and pushes its wait id.
int PushWait(lua_State* L, bren::CHandleObject* made)
{
    bren::ref_object<bren::CHandleObject> object(made);
    bren::CScriptState& state = StateOf(L);
    state.AddWaiting(object);
    lua_pushnumber(L, state.RegisterObject(object->GetHandle()));
    return 1;
}

// Done once the player's notices are all gone.
class CNoticeWait final : public bren::CHandleObject {
public:
    explicit CNoticeWait(CPlayerBase& player) : player_(player) {}
    void Tick() override
    {
        bren::ref_object<CHud> hud = player_.GetHud();
        if (hud.empty() || hud->GetNotices().IsEmpty())
            ReleaseHandle();
    }

private:
    CPlayerBase& player_;
};

// Holds the blur, then fades it out; the request lives exactly as long as this object.
class CPlayerBlurWait final : public bren::CHandleObject {
public:
    CPlayerBlurWait(const BlurRequestRef& request, std::int32_t frames) : fade_(request, frames) {}
    void Tick() override
    {
        if (!IsReleased() && fade_.Step())
            ReleaseHandle();
    }

private:
    CBlurFade fade_;
};

// Waits for one of the mask's buttons to go down on a copy of the player's device. Every button
// counts as held at the start, so a button held at the call must go up first.
class CKeyWait final : public bren::CHandleObject {
public:
    CKeyWait(const bren::CInputDevice& source, std::uint16_t mask) : device_(10), mask_(mask)
    {
        device_.Assign(source);
        device_.SetState(7);
        device_.Fill(128, 128, 0xFFFF);
    }
    void Tick() override
    {
        if (IsReleased())
            return;
        PollMenuInput(device_);
        if (device_.GetButtonEdges(true) & mask_)
            ReleaseHandle();
    }

private:
    bren::CInputDevice device_;
    std::uint16_t mask_;
};

// "u" "d" "l" "r" the directions, "A" to "L" the buttons; other characters count for nothing.
std::uint16_t ButtonMask(const std::string& letters)
{
    std::uint16_t mask = 0;
    for (char c : letters) {
        int bit = -1;
        switch (c) {
        case 'u': bit = 0; break;
        case 'd': bit = 1; break;
        case 'l': bit = 2; break;
        case 'r': bit = 3; break;
        default:
            if (c >= 'A' && c <= 'L')
                bit = 4 + (c - 'A');
        }
        if (bit >= 0)
            mask = static_cast<std::uint16_t>(mask | (1u << bit));
    }
    return mask;
}

// ---- notices

int Notice(lua_State* L)
{
    CPlayerBase* player = SeatArg(L, "notice");
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    const std::string text = bren::CheckStringArg(L, 2, "notice");
    const bool once = count >= 3 ? bren::CheckBoolArg(L, 3, "notice") : false;
    const std::int32_t kind = count >= 4 ? bren::CheckIntArg(L, 4, "notice") : 0;
    HudOf(*player).GetNotices().Add(text, kind, once ? CNoticeQueue::kDropDuplicate : 0);
    return 0;
}

int WaitNotice(lua_State* L)
{
    CPlayerBase* player = SeatArg(L, "waitnotice");
    if (!player)
        return 0;
    HudOf(*player);
    return PushWait(L, new CNoticeWait(*player));
}

int ClearNotice(lua_State* L)
{
    if (CPlayerBase* player = SeatArg(L, "clearnotice"))
        HudOf(*player).GetNotices().Clear(-1);
    return 0;
}

// ---- blur and keys

int Blur(lua_State* L)
{
    static const char* const kName = "blur";
    CPlayer* player = PlayerArg(L, kName);
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    const std::int32_t frames = bren::CheckIntArg(L, 2, kName);
    const float scale = count >= 3 ? bren::CheckFloatArg(L, 3, kName) : kBlurDefaultScale;
    const std::uint32_t colour =
        count >= 4 ? static_cast<std::uint32_t>(static_cast<std::int64_t>(bren::CheckNumberArg(L, 4, kName)))
                   : kBlurDefaultColour;
    // The centre only with both of its values.
    float centre[2] = {kBlurDefaultCentre, kBlurDefaultCentre};
    if (count >= 6) {
        centre[0] = bren::CheckFloatArg(L, 5, kName);
        centre[1] = bren::CheckFloatArg(L, 6, kName);
    }
    BlurRequestRef request(new CBlurRequest(scale, colour, centre));
    // The hero's view draws it; without a character the fade still runs its steps.
    if (CHero* hero = SeatHeroArg(L))
        if (auto* character = dynamic_cast<CPlayerChar*>(hero->GetCharacter()))
            if (!character->GetBlurList().empty())
                character->GetBlurList()->Add(request);
    return PushWait(L, new CPlayerBlurWait(request, frames));
}

int ToggleKey(lua_State* L)
{
    CPlayerBase* player = SeatArg(L, "togglekey");
    if (!player)
        return 0;
    const std::uint16_t mask = ButtonMask(bren::CheckStringArg(L, 2, "togglekey"));
    return PushWait(L, new CKeyWait(player->GetInputDevice(), mask));
}

// ---- input, gauges and minimap

// The optional animate flag, read only with exactly `count` arguments; true by default.
bool AnimateArg(lua_State* L, int count, const char* name)
{
    return lua_gettop(L) == count ? bren::CheckBoolArg(L, count, name) : true;
}

int ToggleInput(lua_State* L)
{
    CPlayerBase* player = SeatArg(L, "toggle_input");
    if (!player)
        return 0;
    const bool enabled = bren::CheckBoolArg(L, 2, "toggle_input");
    PlayerCharOf(*player).SetInputEnabled(enabled);
    return 0;
}

int ShowGauge(lua_State* L)
{
    CPlayerBase* player = SeatArg(L, "show_gauge");
    if (!player)
        return 0;
    const bool visible = bren::CheckBoolArg(L, 2, "show_gauge");
    HudOf(*player).ShowGauges(visible, AnimateArg(L, 3, "show_gauge"));
    return 0;
}

int ShowMinimap(lua_State* L)
{
    CPlayerCore* player = SeatCoreArg(L, "show_minimap");
    if (!player)
        return 0;
    player->ShowMinimap(bren::CheckBoolArg(L, 2, "show_minimap"));
    return 0;
}

// enterevent and leaveevent: input, gauges and minimap off or on together.
int EventStage(lua_State* L, bool entering)
{
    const char* name = entering ? "enterevent" : "leaveevent";
    CPlayerCore* player = SeatCoreArg(L, name);
    if (!player)
        return 0;
    const bool animate = AnimateArg(L, 2, name);
    CPlayerChar& character = PlayerCharOf(*player);
    if (entering && character.GetCurrentMotionName() != "stand")
        character.SetMotion("stand", 0);
    character.SetInputEnabled(!entering);
    HudOf(*player).ShowGauges(!entering, animate);
    player->ShowMinimap(!entering);
    return 0;
}

int EnterEvent(lua_State* L) { return EventStage(L, true); }
int LeaveEvent(lua_State* L) { return EventStage(L, false); }

// ---- players together, the killer, requests

int IsGathers(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "isGathers");
    if (!player)
        return 0;
    const float radius = lua_gettop(L) == 2 ? bren::CheckFloatArg(L, 2, "isGathers") : 3.0f;
    const bren::ref_object<CPlayerList>& list = CGameState::GetInstance().currentPlayers;
    bool together = true;
    // The reference is the first player's hero, whoever asks.
    CCharacter* reference = nullptr;
    if (!list.empty() && list->CountPlaying() >= 2 && !list->GetAt(0).empty())
        if (CHero* hero = CurrentHeroOf(*list->GetAt(0)))
            reference = hero->GetCharacter();
    if (reference && reference->GetScene()) {
        const D3DXVECTOR3 origin = GetScriptPosition(*reference);
        // Every playing person, further seats of a user among them.
        for (const bren::ref_object<CPlayerBase>& other : list->ListPlaying()) {
            if (!together)
                break;
            const bren::ref_object<CHero> hero = other.empty() ? bren::ref_object<CHero>() : other->GetActiveHeroRef();
            CCharacter* character = hero ? hero->GetCharacter() : nullptr;
            if (!character || character->GetScene() != reference->GetScene())
                continue;
            const D3DXVECTOR3 d = GetScriptPosition(*character) - origin;
            together = D3DXVec3LengthSq(&d) <= radius * radius;
        }
    }
    lua_pushboolean(L, together);
    return 1;
}

int GetKiller(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getkiller");
    if (!player)
        return 0;
    CHero* hero = SeatHeroArg(L);
    CCharacter* character = hero ? hero->GetCharacter() : nullptr;
    if (!character)
        return 0;
    const std::string& name = character->GetDamageHandler().GetKillerName();
    if (name.empty())
        return 0;
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int AddRequest(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "addrequest");
    if (!player)
        return 0;
    if (lua_type(L, 2) != LUA_TTABLE)
        ThrowArgumentError("addrequest", 2);
    std::map<std::string, std::string> fields;
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
        // Keys and values as texts; lua_tolstring on a copy keeps the traversal's key intact.
        lua_pushvalue(L, -2);
        const char* key = lua_tostring(L, -1);
        const char* value = lua_tostring(L, -2);
        if (key && value)
            fields[key] = value;
        lua_pop(L, 2);
    }
    const bool now = lua_gettop(L) >= 3 && lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    // The player sends nothing unless logged in, and takes its address from the board server.
    if (!fields.empty())
        player->PostRequest(fields, now);
    return 0;
}

// ---- the extra dungeon

int ExdCtor(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "exdctor");
    if (!player)
        return 0;
    const auto level = static_cast<std::uint8_t>(bren::CheckIntArg(L, 2, "exdctor"));
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    const auto [nothingRemoved, passivesFit] = hero->BeginExdMode(level);
    lua_pushboolean(L, nothingRemoved);
    lua_pushboolean(L, passivesFit);
    return 2;
}

// The integer of a hero variable; "null" when the hero does not hold it.
std::int32_t HeroIntVariable(CHero& hero, const std::string& name)
{
    bren::CTypedValue* value = hero.FindVariable(name);
    if (!value)
        ThrowNull();
    return *static_cast<const std::int32_t*>(value->GetData());
}

int ExdInit(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "exdinit");
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    const std::int32_t floors = std::clamp(count >= 2 ? bren::CheckIntArg(L, 2, "exdinit") : 49, 1, 99);
    const std::int32_t cap = std::clamp(count == 3 ? bren::CheckIntArg(L, 3, "exdinit") : 10, 10, 99);
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    bren::CMersenneTwister& random = bren::GetRandom();
    // Two special floors per band of five floors (the last band holds four), in position order.
    std::vector<std::pair<std::int32_t, std::int32_t>> specials; // (code, position)
    for (std::int32_t band = 0; band < 20; ++band) {
        const std::int32_t first = band < 19 ? 5 * band + 1 : 96;
        const std::uint32_t width = band < 19 ? 5 : 4;
        hero->GetVariable(bren::FormatString("rgExdElx%d", band))
            .SetInt(first + static_cast<std::int32_t>(random.Next() % width));
        const bool minusOneFirst = (random.Next() & 1u) == 0;
        const std::int32_t a = first + static_cast<std::int32_t>(random.Next() % width);
        const std::int32_t b = first + static_cast<std::int32_t>(random.Next() % width);
        specials.emplace_back(minusOneFirst ? -1 : -2, std::min(a, b));
        specials.emplace_back(minusOneFirst ? -2 : -1, std::max(a, b));
    }
    std::vector<std::int32_t> order(99);
    for (std::int32_t i = 0; i < 99; ++i)
        order[static_cast<std::size_t>(i)] = i + 1;
    for (std::int32_t k = 0; k < floors; ++k)
        std::swap(order[static_cast<std::size_t>(k)],
                  order[random.Next() % static_cast<std::uint32_t>(floors)]);
    const std::int32_t stored = HeroIntVariable(*hero, std::string("rgExdJob_") + JobCode(hero->GetJob())) & 0xFF;
    order.resize(static_cast<std::size_t>(std::min(stored, cap)));

    std::vector<std::int32_t> sequence;
    std::size_t m = 0;
    std::int32_t position = 1;
    for (std::int32_t floor : order) {
        for (int check = 0; check < 2 && m < specials.size() && specials[m].second < position; ++check)
            sequence.push_back(specials[m++].first);
        sequence.push_back(floor);
        ++position;
    }
    sequence.push_back(-1);

    // The answer is the entry of the floor whose rank equals the hero's level.
    const std::int32_t level = hero->GetEffectiveJobLevel();
    std::int32_t answer = CHero::kNoHeroId;
    std::int32_t rank = 0;
    for (std::size_t e = 0; e < sequence.size(); ++e) {
        hero->GetVariable(bren::FormatString("rgExd%d", static_cast<int>(e))).SetInt(sequence[e]);
        if (sequence[e] > 0 && ++rank == level && answer == CHero::kNoHeroId)
            answer = static_cast<std::int32_t>(e);
    }
    lua_pushnumber(L, answer);
    return 1;
}

int ExdDtor(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "exddtor");
    if (!player)
        return 0;
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // Leaving without entering has nothing to give back; it must not end the game.
    if (!hero->IsInExdMode()) {
        bren::ScriptWriteLog("exddtor: not in the extra dungeon");
        return 0;
    }
    hero->EndExdMode();
    return 0;
}

constexpr luaL_Reg kEventFunctions[] = {
    {"notice", &Notice},
    {"waitnotice", &WaitNotice},
    {"clearnotice", &ClearNotice},
    {"blur", &Blur},
    {"isGathers", &IsGathers},
    {"togglekey", &ToggleKey},
    {"toggle_input", &ToggleInput},
    {"show_gauge", &ShowGauge},
    {"show_minimap", &ShowMinimap},
    {"enterevent", &EnterEvent},
    {"leaveevent", &LeaveEvent},
    {"exdctor", &ExdCtor},
    {"exdinit", &ExdInit},
    {"exddtor", &ExdDtor},
    {"getkiller", &GetKiller},
    {"addrequest", &AddRequest},
    {nullptr, nullptr},
};

} // namespace

void OpenPlayerEventFunctions(bren::CLuaState& state) { state.Register<kEventFunctions>("player"); }

} // namespace thv
