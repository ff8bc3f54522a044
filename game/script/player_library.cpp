/*
 * Binds the "player" script library to the user, hero, item, timer and saving code of the game. A
 * typical binding checks argument 1 with PlayerArg, reads its further arguments, then acts either
 * on the user or, through SeatHeroArg, on the hero of the seat that was passed, which can be a
 * further seat's own. The C++ return value is the number of Lua results, so 0 means the script
 * receives nothing. Missing heroes mostly end a call quietly, while a missing character, map or
 * HUD raises "null" where the binding cannot work without it. OpenPlayerLibrary registers this
 * table and then the library's other groups.
 */
#include "game/script/player_library.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_log.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/data/enumerations.h"
#include "game/item/equipment_item.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/item/itml_reader.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/data/rpt_tables.h"
#include "game/mission/scml.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/sub_player.h"
#include "game/script/char_commands.h"
#include "game/script/library_args.h"
#include "game/script/window_opener.h"
#include "game/script/player_script_args.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/characters/character.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

using bren::ThrowArgumentError;

// The current hero of the player argument, for functions with no further arguments; null (the
// function then returns nothing) for a wrong player or a player without a current hero.
CHero* PlayerHero(lua_State* L, const char* name)
{
    // PlayerArg has to come first: it checks argument 1 and reports a wrong one under the given
    // name, and only then is the hero of that seat looked up.
    CPlayer* player = PlayerArg(L, name);
    return player ? SeatHeroArg(L) : nullptr;
}

// The character of the argument's seat's hero.
CCharacter& HeroCharacter(lua_State* L)
{
    // A missing hero and a missing character end the same way, by raising "null", so callers can
    // use the reference without a test of their own.
    CHero* hero = SeatHeroArg(L);
    CCharacter* character = hero ? hero->GetCharacter() : nullptr;
    if (!character)
        ThrowNull();
    return *character;
}

std::vector<std::string> ReadTexts(lua_State* L, int position) { return TableTexts(L, position); }

// The result keeps one entry for each text, in table order. ParseInt's answer is not looked at, so
// a text that is no integer still holds its place in the list, which starts out filled with 0.
std::vector<std::int32_t> ReadInts(lua_State* L, int position)
{
    const std::vector<std::string> texts = ReadTexts(L, position);
    std::vector<std::int32_t> out(texts.size(), 0);
    for (std::size_t i = 0; i < texts.size(); ++i)
        bren::ParseInt(texts[i].c_str(), out[i]);
    return out;
}

// Shows a plain notice of kind 0, without asking the queue to drop duplicates. A player without a
// HUD raises "null".
void Notice(CPlayer& player, const std::string& text)
{
    bren::ref_object<CHud> hud = player.GetHud();
    if (hud.empty())
        ThrowNull();
    hud->GetNotices().Add(text, 0, 0);
}

// Six numbers with two decimals, position first and direction after: feet at (1.5, 0, -2.25)
// facing (0, 0, 1) give "1.50:0.00:-2.25:0.00:0.00:1.00". Saved resume points use this text too,
// so its order and separators are part of the saved state.
std::string BindState(CCharacter& character)
{
    const D3DXVECTOR3 feet = GetScriptPosition(character);
    D3DXVECTOR3 facing;
    character.GetDirection(facing);
    // The negated forward axis has negative zeros; the text shows them as 0.00.
    facing += D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return bren::FormatString("%.2f:%.2f:%.2f:%.2f:%.2f:%.2f", feet.x, feet.y, feet.z, facing.x, facing.y,
                              facing.z);
}

// The name comes from the map of the scene the character is in; a character outside a scene, or in
// a scene without a map, raises "null".
std::string BindMpmlName(CCharacter& character)
{
    CScene* scene = character.GetScene();
    if (!scene || scene->GetMap().empty())
        ThrowNull();
    return scene->GetMap()->GetName();
}

// The hero's resume point: the map and state given, or where its character stands now (the
// getBindState text), stored by the hero under its mode's scope.
void SetResumePoint(CHero& hero, const std::string& map, const std::string& state)
{
    // Map and state are filled in separately, so a caller may give one and leave the other empty.
    // The character is needed only when at least one is empty; with both given, a hero that has no
    // character can still store a point.
    std::string mpml = map;
    std::string where = state;
    if (mpml.empty() || where.empty()) {
        CCharacter* character = hero.GetCharacter();
        if (!character)
            ThrowNull();
        if (mpml.empty())
            mpml = BindMpmlName(*character);
        if (where.empty())
            where = BindState(*character);
    }
    hero.SaveStartPoint(mpml, where);
}

// ---- user and game state

int IsOnlineRegistered(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "isOnlineRegistered");
    if (!player)
        return 0;
    lua_pushboolean(L, player->IsOnlineRegistered());
    return 1;
}

int IsOnline(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "isOnline");
    if (!player)
        return 0;
    lua_pushboolean(L, player->IsOnline());
    return 1;
}

// With two users and one further seat, indices 0 and 1 are the users, 2 is GetSeatAt(0), and 3
// gives nil. Without a player list both counts are 0, so any index gives nil.
int GetPlayerAt(lua_State* L)
{
    // Argument 1 is the index here, not a player, so PlayerArg is not used.
    const std::int32_t index = bren::CheckIntArg(L, 1, "getPlayer");
    const bren::ref_object<CPlayerList>& list = CGameState::GetInstance().currentPlayers;
    // The users in list order, then the further seats in theirs; a negative index names no
    // player, as one past the end does.
    const std::size_t users = list.empty() ? 0 : list->Count();
    const std::size_t seats = list.empty() ? 0 : list->CountSeats();
    if (index < 0 || static_cast<std::size_t>(index) >= users + seats) {
        lua_pushnil(L);
        return 1;
    }
    const std::size_t i = static_cast<std::size_t>(index);
    bren::ref_object<CPlayerBase> player;
    if (i < users)
        player = list->GetAt(i);
    else
        player = list->GetSeatAt(i - users);
    // An empty entry inside the range is an error, unlike an index outside it, which is answered
    // with nil above.
    if (player.empty())
        ThrowNull();
    // Scripts hold players as the seat they are (see PlayerArg).
    lua_pushlightuserdata(L, static_cast<CPlayerBase*>(player.get()));
    return 1;
}

// The name is the user's, whichever seat was passed. Pushing it with its length keeps bytes after
// an embedded zero.
int GetUserName(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getUserName");
    if (!player)
        return 0;
    const std::string name = player->GetName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

// The script gets a bare pointer: light userdata is not owned or tracked by Lua, so it does not
// keep the character alive. A seat without a character raises "null" instead of returning nothing.
int GetCharacter(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getCharacter");
    if (!player)
        return 0;
    lua_pushlightuserdata(L, &HeroCharacter(L));
    return 1;
}

int GetCharacterIndex(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getCharacterIndex");
    if (!player)
        return 0;
    lua_pushnumber(L, HeroCharacter(L).GetId());
    return 1;
}

// Gives the chapter list text of the current hero's record, the same text endChapter runs on.
// Without a hero or a record the script receives nothing.
int GetScml(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getScml");
    if (!player)
        return 0;
    CHero* hero = SeatHeroArg(L);
    if (!hero || !hero->GetRecord())
        return 0;
    lua_pushstring(L, hero->GetRecord()->chapterList.c_str());
    return 1;
}

int GetGameMode(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getGameMode");
    if (!player)
        return 0;
    lua_pushstring(L, GameModeName(player->GetGameMode()));
    return 1;
}

int GetBindMpmlName(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getBindMpmlName");
    if (!player)
        return 0;
    const std::string name = BindMpmlName(HeroCharacter(L));
    lua_pushstring(L, name.c_str());
    return 1;
}

int GetBindState(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getBindState");
    if (!player)
        return 0;
    lua_pushstring(L, BindState(HeroCharacter(L)).c_str());
    return 1;
}

int GetDefaultRptId(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getDefaultRPTid");
    if (!player)
        return 0;
    CHero* hero = SeatHeroArg(L);
    if (!hero || !hero->GetRecord())
        return 0;
    lua_pushnumber(L, hero->GetRecord()->defaultRptId);
    return 1;
}

// ---- heroes

int DefinedHero(lua_State* L)
{
    if (!PlayerArg(L, "definedHero"))
        return 0;
    // Looks only in the hero table, so it tells whether the id is defined at all, not whether the
    // player has that hero; findHero answers that.
    lua_pushboolean(L, GetHeroTable().Find(bren::CheckIntArg(L, 2, "definedHero")) != nullptr);
    return 1;
}

// With an id the record comes from the hero table; without one it is the current hero's. A miss
// pushes a null light userdata, not nil, and Lua treats that as true in a condition, so scripts
// cannot test the result the way they can with findHero.
int GetHero(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getHero");
    if (!player)
        return 0;
    if (lua_gettop(L) >= 2) {
        lua_pushlightuserdata(L, GetHeroTable().Find(bren::CheckIntArg(L, 2, "getHero")));
        return 1;
    }
    CHero* hero = SeatHeroArg(L);
    lua_pushlightuserdata(L, hero ? const_cast<CHeroRecord*>(hero->GetRecord()) : nullptr);
    return 1;
}

// Searches the player's own heroes, so an id that exists only in the hero table returns nothing.
int FindHero(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "findHero");
    if (!player)
        return 0;
    bren::ref_object<CHero> hero = player->FindHero(bren::CheckIntArg(L, 2, "findHero"));
    if (hero.empty() || !hero->GetRecord())
        return 0;
    lua_pushlightuserdata(L, const_cast<CHeroRecord*>(hero->GetRecord()));
    return 1;
}

int GetHeroName(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getHeroName");
    if (!player)
        return 0;
    CHeroRecord* record = HeroRecordArg(L, 2, "getHeroName");
    std::string name;
    // This is the three-argument function that builds a record's name for a player, not a call
    // back into this binding.
    GetHeroName(*record, name, player);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

// Exactly two arguments ask for the id of the given record; any other count asks for the current
// hero. Without a hero the answer is kNoHeroId, so a script with a valid player still receives a
// number.
int GetHeroId(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getHeroID");
    if (!player)
        return 0;
    if (lua_gettop(L) == 2) {
        lua_pushnumber(L, HeroRecordArg(L, 2, "getHeroID")->id);
        return 1;
    }
    CHero* hero = SeatHeroArg(L);
    lua_pushnumber(L, hero ? hero->GetId() : CHero::kNoHeroId);
    return 1;
}

int CheckFppc(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "checkFPPC");
    if (!player)
        return 0;
    lua_pushboolean(L, CheckHeroRecordScript(*player, bren::CheckIntArg(L, 2, "checkFPPC")));
    return 1;
}

// The target ends up as text: the number 7 becomes "7", a string is taken as it is, and a missing
// argument or one of another type leaves "focus". Targets other than "focus" are left to the
// player to interpret.
int RecoverHero(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "recoverHero");
    if (!player)
        return 0;
    std::string target = "focus";
    // The type is compared exactly because lua_isstring would also accept numbers, and
    // lua_tostring would turn the number on the stack into a string.
    if (lua_gettop(L) >= 2 && lua_type(L, 2) == LUA_TNUMBER)
        target = bren::FormatString("%d", static_cast<std::int32_t>(lua_tonumber(L, 2)));
    else if (lua_gettop(L) >= 2 && lua_type(L, 2) == LUA_TSTRING)
        target = lua_tostring(L, 2);
    // "focus" is the hero of the seat at argument 1: a further seat heals its own hero.
    if (target == "focus") {
        if (CHero* hero = SeatHeroArg(L))
            hero->Heal();
    } else {
        player->RecoverHeroes(target);
    }
    return 0;
}

int SetExpTable(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "setexptable");
    if (!player)
        return 0;
    const std::string name = StringArgAt(L, 2, "setexptable");
    if (CHero* hero = SeatHeroArg(L))
        hero->SetExpTable(name);
    return 0;
}

// ---- levels and jobs

int HeroLv(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "heroLv");
    if (!player)
        return 0;
    // The id counts only with exactly two arguments; with more, the current hero's own level is
    // returned.
    const bool withId = lua_gettop(L) == 2;
    const std::int32_t id = withId ? bren::CheckIntArg(L, 2, "heroLv") : 0;
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    std::int32_t level = hero->GetEffectiveJobLevel();
    if (withId) {
        // A hero is never reported above the current hero.
        bren::ref_object<CHero> other = player->FindHero(id);
        // The other level starts as the current hero's, so an id found nowhere changes nothing.
        // With the current hero at 40, an owned hero at 55 gives 40 and one at 12 gives 12; a hero
        // the player lacks counts with its record's level cap.
        std::int32_t otherLevel = level;
        if (!other.empty())
            otherLevel = other->GetEffectiveJobLevel();
        else if (const CHeroRecord* record = GetHeroTable().Find(id))
            otherLevel = record->levelCap;
        level = std::min(level, otherLevel);
    }
    lua_pushnumber(L, level);
    return 1;
}

int HeroJob(lua_State* L)
{
    CHero* hero = PlayerHero(L, "heroJob");
    if (!hero)
        return 0;
    // Job numbers from 30 up are answered with an empty string and are not passed to JobCode.
    const std::uint8_t job = hero->GetJob();
    lua_pushstring(L, job < 30 ? JobCode(job) : "");
    return 1;
}

int HeroJobNum(lua_State* L)
{
    CHero* hero = PlayerHero(L, "heroJobNum");
    if (!hero)
        return 0;
    lua_pushnumber(L, static_cast<double>(hero->GetJobs().size()));
    return 1;
}

// Asks the hero's record whether it lists the job, whereas getJobLv asks the hero itself for its
// level in it. A hero without a record answers false.
int HeroJobChk(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "heroJobChk");
    if (!player)
        return 0;
    const std::string code = StringArgAt(L, 2, "heroJobChk");
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    lua_pushboolean(L, hero->GetRecord() && hero->GetRecord()->HasJob(JobFromCode(code)));
    return 1;
}

int GetJobLv(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getJobLv");
    if (!player)
        return 0;
    const std::string code = StringArgAt(L, 2, "getJobLv");
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    lua_pushnumber(L, hero->GetJobLevel(JobFromCode(code)));
    return 1;
}

int UpdateEquip(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "updateequip");
    if (!player)
        return 0;
    // The flag is read only with exactly two arguments and is checked before the hero is looked
    // up, so a wrong type is an error even when there is no hero.
    const bool refresh = lua_gettop(L) == 2 ? bren::CheckBoolArg(L, 2, "updateequip") : false;
    CHero* hero = SeatHeroArg(L);
    // True when nothing was taken off.
    lua_pushboolean(L, hero ? !hero->ValidateEquipment(refresh) : true);
    return 1;
}

// ---- chapter end and saving

int EndChapter(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "endChapter");
    if (!player)
        return 0;
    CHero* hero = SeatHeroArg(L);
    if (!hero || !hero->GetRecord())
        return 0;
    // The script run is chosen by the chapter list of the seat's hero, but it runs for the player.
    RunChapterEndScript(*player, hero->GetRecord()->chapterList);
    return 0;
}

// Argument 2 decides the resume point: true stores where the hero stands, a table of two texts
// stores that map and state, and false, another type or a table of another size leaves the point
// alone. It is set first, so the hero already holds it when WriteSave runs. The save is written
// even when there is no current hero.
int Save(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "save");
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    CHero* hero = SeatHeroArg(L);
    if (count >= 2 && hero) {
        if (lua_type(L, 2) == LUA_TBOOLEAN) {
            if (lua_toboolean(L, 2))
                SetResumePoint(*hero, "", "");
        } else if (lua_type(L, 2) == LUA_TTABLE) {
            // An empty text in the pair is filled from the character, so {"", "some state"} keeps
            // the given state and takes the map the hero is on.
            const std::vector<std::string> texts = ReadTexts(L, 2);
            if (texts.size() == 2)
                SetResumePoint(*hero, texts[0], texts[1]);
        }
    }
    // The list is passed even when it is empty; it is filled only with exactly three arguments,
    // and then argument 3 must be a table.
    std::vector<std::int32_t> excluded;
    if (count == 3) {
        if (lua_type(L, 3) != LUA_TTABLE)
            ThrowArgumentError("save", 3);
        excluded = ReadInts(L, 3);
    }
    lua_pushboolean(L, player->WriteSave(true, &excluded));
    return 1;
}

// ---- jobs and passives

int LearnJobFn(lua_State* L)
{
    // Only the job code is required. Notify, level and exp are optional from the left and default
    // to false, 1 and 0, so giving exp means giving the two before it as well.
    CPlayer* player = PlayerArg(L, "learnjob");
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    const std::string code = StringArgAt(L, 2, "learnjob");
    const bool notify = count >= 3 ? bren::CheckBoolArg(L, 3, "learnjob") : false;
    const std::int32_t level = count >= 4 ? bren::CheckIntArg(L, 4, "learnjob") : 1;
    const std::int32_t exp = count >= 5 ? bren::CheckIntArg(L, 5, "learnjob") : 0;
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    lua_pushboolean(L, hero->LearnJob(JobFromCode(code), static_cast<std::uint8_t>(level), exp, notify));
    return 1;
}

int LearnJs(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "learnjs");
    if (!player)
        return 0;
    const std::int32_t id = bren::CheckIntArg(L, 2, "learnjs");
    if (CHero* hero = SeatHeroArg(L))
        hero->LearnJobSkill(static_cast<std::uint32_t>(id));
    return 0;
}

int LearnPassiveFn(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "learnpassive");
    if (!player)
        return 0;
    const auto id = static_cast<std::uint32_t>(bren::CheckIntArg(L, 2, "learnpassive"));
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // The record serves only to name the passive in the notice; LearnPassive is called below
    // whether or not the table knows the id.
    const CPassiveRecord* record = GetPassiveTable().Find(id);
    // An id the table lacks is named by its number.
    const std::string passiveName = record ? record->text1 : bren::FormatString("%u", id);
    // LearnPassive's answer picks the notice: true fills "_LearnPS" with the hero's and the
    // passive's names, false shows the fixed "learned" text. The script itself gets no result, so
    // it has to call findpassive to learn whether the hero holds the passive.
    const std::string text = hero->LearnPassive(id)
                                 ? FillTextFormatArgs(LookupText("_LearnPS"), {hero->GetName(), passiveName})
                                 : LookupText("learned");
    Notice(*player, text);
    return 0;
}

int FindPassiveFn(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "findpassive");
    if (!player)
        return 0;
    const auto id = static_cast<std::uint32_t>(bren::CheckIntArg(L, 2, "findpassive"));
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    lua_pushboolean(L, !hero->GetPassive(id).empty());
    return 1;
}

// More than a query: when the used cost exceeds the capacity it also calls UnequipPassive before
// answering false. Equal values pass, so 10 used of 10 is true and 11 of 10 is false.
int CheckPassive(lua_State* L)
{
    CHero* hero = PlayerHero(L, "checkpassive");
    if (!hero)
        return 0;
    if (hero->GetPassiveCostUsed() > hero->GetPassiveCapacity()) {
        hero->UnequipPassive(CHero::kNoPassive);
        lua_pushboolean(L, false);
        return 1;
    }
    lua_pushboolean(L, true);
    return 1;
}

// ---- timer and money

CHudTimer& TimerOf(CPlayer& player)
{
    // The local HUD reference ends with this function, so the returned timer relies on the player
    // still holding its HUD. Use it at once and do not store it.
    bren::ref_object<CHud> hud = player.GetHud();
    if (hud.empty())
        ThrowNull();
    return hud->GetTimer();
}

int GetTimerRest(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getTimerRest");
    if (!player)
        return 0;
    lua_pushnumber(L, TimerOf(*player).GetRest());
    return 1;
}

// Returns three numbers in the order minutes, seconds, hundredths; getTimerRest gives the same
// timer's rest as one number.
int GetTimerRestSep(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getTimerRestSep");
    if (!player)
        return 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t hundredths = 0;
    TimerOf(*player).GetRestSep(minutes, seconds, hundredths);
    lua_pushnumber(L, minutes);
    lua_pushnumber(L, seconds);
    lua_pushnumber(L, hundredths);
    return 3;
}

// Takes the length in frames and the script text for the timer. The paused flag is read only with
// exactly four arguments; otherwise the timer is created with false.
int CreateTimer(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "createTimer");
    if (!player)
        return 0;
    const std::int32_t frames = bren::CheckIntArg(L, 2, "createTimer");
    const std::string script = StringArgAt(L, 3, "createTimer");
    const bool paused = lua_gettop(L) == 4 ? bren::CheckBoolArg(L, 4, "createTimer") : false;
    TimerOf(*player).Create(frames, script, paused);
    return 0;
}

int SuspendTimer(lua_State* L)
{
    if (CPlayer* player = PlayerArg(L, "suspendTimer"))
        TimerOf(*player).Suspend();
    return 0;
}

int ResumeTimer(lua_State* L)
{
    if (CPlayer* player = PlayerArg(L, "resumeTimer"))
        TimerOf(*player).Resume();
    return 0;
}

int DeleteTimer(lua_State* L)
{
    if (CPlayer* player = PlayerArg(L, "deleteTimer"))
        TimerOf(*player).Delete();
    return 0;
}

int GetMoney(lua_State* L)
{
    CHero* hero = PlayerHero(L, "getMoney");
    if (!hero)
        return 0;
    lua_pushnumber(L, hero->GetMoney());
    return 1;
}

int ModifyMoney(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "modifyMoney");
    if (!player)
        return 0;
    const std::int32_t amount = bren::CheckIntArg(L, 2, "modifyMoney");
    // Anything but the boolean true counts as no notice, without an argument error. The flag is
    // used only when money is added.
    const bool notify = lua_gettop(L) >= 3 && lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // A payment is all or nothing: -30 with 20 in hand changes nothing and answers false, while
    // -20 leaves 0 and answers true. An amount of 0 takes this branch too and succeeds with
    // nothing subtracted.
    if (amount <= 0) {
        // Widening to 64 bits before negating covers the smallest integer: -2147483648 becomes
        // 2147483648, which fits the unsigned debt but not a signed 32-bit value.
        const std::uint32_t debt = static_cast<std::uint32_t>(-static_cast<std::int64_t>(amount));
        if (debt > hero->GetMoney()) {
            lua_pushboolean(L, false);
            return 1;
        }
        hero->SubtractMoney(debt);
    } else {
        hero->AddMoney(amount, notify);
    }
    lua_pushboolean(L, true);
    return 1;
}

// ---- map progress, waypoints and return points

int FillTrod(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "filltrod");
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    const std::string word = StringArgAt(L, 2, "filltrod");
    // Up to three numbers follow the word, and those not given stay at 255. Four arguments in all
    // fill where[0] and where[1] and leave where[2] at 255.
    std::uint8_t where[3] = {255, 255, 255};
    for (int i = 0; i < 3 && 3 + i <= count; ++i)
        where[i] = static_cast<std::uint8_t>(bren::CheckIntArg(L, 3 + i, "filltrod"));
    // Whole words, case and all: anything else is level 0, which only makes missing records.
    const std::uint8_t level = FillTrodModeFromName(word);
    player->FillExplored(where[0], where[1], where[2], level);
    return 0;
}

// Returns three texts: the record's text1, the info text built for this player, and text2. An
// unknown id falls back to record 0, so the script cannot tell from the number of results that its
// id was missing.
int RptInfo(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "rptinfo");
    if (!player)
        return 0;
    const auto id = static_cast<std::uint32_t>(bren::CheckIntArg(L, 2, "rptinfo"));
    CRptRecord* record = GetRptTable().Find(id);
    if (!record)
        record = GetRptTable().Find(0);
    if (!record) {
        // Reached only when record 0 is missing too; the log names the id the script asked for,
        // not 0.
        bren::ScriptWriteLog(bren::FormatString("NotFound rpt:%u", id));
        return 0;
    }
    std::string info;
    record->GetInfoText(info, player);
    lua_pushlstring(L, record->text1.data(), record->text1.size());
    lua_pushlstring(L, info.data(), info.size());
    lua_pushlstring(L, record->text2.data(), record->text2.size());
    return 3;
}

// findwaypt and addwaypt share one body and one error name.
int WaypointBinding(lua_State* L, bool add)
{
    // A wrong player is reported under the function's own name, a wrong id under the shared
    // "waypt". Either way the result is the boolean of the player call that was chosen.
    CPlayer* player = PlayerArg(L, add ? "addwaypt" : "findwaypt");
    if (!player)
        return 0;
    const auto id = static_cast<std::uint32_t>(bren::CheckIntArg(L, 2, "waypt"));
    lua_pushboolean(L, add ? player->AddWaypoint(id) : player->HasWaypoint(id));
    return 1;
}

int FindWaypt(lua_State* L) { return WaypointBinding(L, false); }
int AddWaypt(lua_State* L) { return WaypointBinding(L, true); }

int TpValid(lua_State* L)
{
    CHero* hero = PlayerHero(L, "tpvalid");
    if (!hero)
        return 0;
    // The point is filled only because the call needs somewhere to put it; the script learns just
    // whether there is one.
    CHero::TeleportPoint point;
    lua_pushboolean(L, hero->GetTeleportPoint(point));
    return 1;
}

// A missing character, scene or map answers false here, where getBindMpmlName raises "null" for
// the same states, so scripts can ask at any time while the player has a hero.
int UseableTp(lua_State* L)
{
    CHero* hero = PlayerHero(L, "useabletp");
    if (!hero)
        return 0;
    CCharacter* character = hero->GetCharacter();
    CScene* scene = character ? character->GetScene() : nullptr;
    lua_pushboolean(L, scene && !scene->GetMap().empty() && scene->GetMap()->IsTeleportUsable());
    return 1;
}

int DeleteTp(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "deletetp");
    if (!player)
        return 0;
    if (CHero* hero = SeatHeroArg(L))
        hero->DeleteTeleportPoint();
    return 0;
}

// ---- items

constexpr std::uint8_t kBagAndDepot = kContainerBag | kContainerDepot;
// The order matters: deletions by several ids and the "_ex" functions go through the bags in this
// order, so it decides which item is found first. The depot is not among them and is handled
// separately.
constexpr std::uint8_t kBagKinds[4] = {kContainerItem, kContainerWeapon, kContainerRing, kContainerProtector};

// The places text at the position when it is a text; bag and depot otherwise.
std::uint8_t PlacesAt(lua_State* L, int position)
{
    // A number is not accepted as places text, since its type is compared exactly; any argument
    // that is not a string means bag and depot.
    return lua_type(L, position) == LUA_TSTRING ? ParseContainerFlags(lua_tostring(L, position)) : kBagAndDepot;
}

// Ids: a number, or a table of texts each read as an unsigned number (one that does not read is 0).
bool IdsAt(lua_State* L, int position, std::vector<std::uint32_t>& out)
{
    // Going through a 64-bit integer keeps negative numbers defined: -1 becomes 4294967295, while
    // converting a negative double straight to unsigned is undefined in C++. False is returned for
    // other types so each caller raises the argument error under its own name; an empty table is
    // accepted and adds no ids.
    if (lua_type(L, position) == LUA_TNUMBER) {
        out.push_back(static_cast<std::uint32_t>(static_cast<std::int64_t>(lua_tonumber(L, position))));
        return true;
    }
    if (lua_type(L, position) != LUA_TTABLE)
        return false;
    for (const std::string& text : ReadTexts(L, position)) {
        std::uint32_t id = 0;
        if (!bren::ParseUInt(text.c_str(), id))
            id = 0;
        out.push_back(id);
    }
    return true;
}

// The item of an id by its options text: none or empty at rate 0.5, "rate:%f", "rand:%d".
ItemRef MakeItemByOptions(std::uint32_t id, lua_State* L, int position)
{
    ItemRef item;
    const std::string options = lua_type(L, position) == LUA_TSTRING ? lua_tostring(L, position) : std::string();
    if (options.empty())
        return CreateItemWithRate(item, id, 0.5f);
    // "rate:0.8" creates the item at rate 0.8 and "rand:12" with seed 12. A prefix without a
    // readable number, or any other text, leaves the item empty, which additem answers with -1.
    if (options.compare(0, 5, "rate:") == 0) {
        float rate = 0.0f;
        if (std::sscanf(options.c_str(), "rate:%f", &rate) == 1)
            CreateItemWithRate(item, id, rate);
    } else if (options.compare(0, 5, "rand:") == 0) {
        int seed = 0;
        if (std::sscanf(options.c_str(), "rand:%d", &seed) == 1)
            CreateItem(item, id, static_cast<std::uint32_t>(seed));
    }
    return item;
}

// The item of an item list file at the index; -1 picks one at random. None past the end, for
// another negative index, or for an empty list.
ItemRef PickListItem(const std::string& name, std::int32_t index)
{
    CItemList list;
    if (!list.Load(name))
        return ItemRef();
    const std::int32_t count = list.GetCount();
    // Refusing an empty list here also keeps the modulo below from dividing by zero.
    if (count <= 0 || index < -1 || index >= count)
        return ItemRef();
    // The remainder stays within the list: with five entries a random value of 17 picks index 2.
    if (index == -1)
        index = static_cast<std::int32_t>(bren::GetRandom().Next() % static_cast<std::uint32_t>(count));
    return list.GetEntry(index);
}

// Argument 2 selects the form. A number is an item id with options at 3; a name ending in "itml"
// is a single item file when it stands alone, or an item list with an index at 3. The last two of
// these may be followed by places at 4 and the show flag at 5 in the id and list forms. Failing to
// get an item answers -1; otherwise GainItem's number is passed on.
int AddItem(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "additem");
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    ItemRef item;
    int next = 0; // the position of places, 0 for the single-item file form
    if (lua_type(L, 2) == LUA_TNUMBER) {
        item = MakeItemByOptions(static_cast<std::uint32_t>(static_cast<std::int64_t>(lua_tonumber(L, 2))), L, 3);
        next = 4;
    } else if (lua_type(L, 2) == LUA_TSTRING) {
        const std::string name = lua_tostring(L, 2);
        if (!bren::HasSuffixNoCase(name, "itml")) {
            lua_pushnumber(L, -1);
            return 1;
        }
        // The argument count alone tells the two file forms apart, so an item list needs its index
        // even for the first entry.
        if (count == 2) {
            item = CItmlReader().Read(name);
        } else {
            item = PickListItem(name, bren::CheckIntArg(L, 3, "additem"));
            next = 4;
        }
    }
    // Also catches an argument 2 that is neither number nor string. Places and show are not read
    // in that case, so wrong values there raise no error.
    if (item.empty()) {
        lua_pushnumber(L, -1);
        return 1;
    }
    std::uint8_t places = kBagAndDepot;
    bool show = true;
    if (next != 0 && count >= next)
        places = ParseContainerFlags(StringArgAt(L, next, "additem"));
    if (next != 0 && count >= next + 1)
        show = bren::CheckBoolArg(L, next + 1, "additem");
    lua_pushnumber(L, hero->GainItem(item, show, places));
    return 1;
}

// One item of any of the ids: the item, weapon, ring and protector bags, then the depot, which
// tries the ids in the order given (a set would try them sorted).
bool DeleteItems(CHero& hero, const std::vector<std::uint32_t>& ids, std::uint8_t places)
{
    // The bags are the outer loop, so bag order wins over id order: a match in the item bag goes
    // before a weapon whose id stands earlier in the list. The first removal ends the search,
    // leaving the depot untouched.
    if (places & kContainerBag)
        for (std::uint8_t kind : kBagKinds)
            if (hero.GetBag(kind).RemoveAnyOf(ids))
                return true;
    return (places & kContainerDepot) && hero.GetDepot().RemoveAnyOf(ids);
}

// countitem and deleteitem share one body and the error name "item": a single id alone, several
// ids together.
int ItemIdsBinding(lua_State* L, bool remove)
{
    CPlayer* player = PlayerArg(L, remove ? "deleteitem" : "countitem");
    if (!player)
        return 0;
    std::vector<std::uint32_t> ids;
    if (!IdsAt(L, 2, ids))
        ThrowArgumentError("item", 2);
    const std::uint8_t places = PlacesAt(L, 3);
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // An empty id table is not a single id, so it goes to the calls for several ids. Counting
    // returns a number, deleting a boolean that tells whether an item went.
    if (!remove)
        lua_pushnumber(L, ids.size() == 1 ? hero->CountItem(ids[0], places) : hero->CountItems(ids, places));
    else if (ids.size() == 1)
        lua_pushboolean(L, hero->DeleteItem(ids[0], places));
    else
        lua_pushboolean(L, DeleteItems(*hero, ids, places));
    return 1;
}

int CountItemFn(lua_State* L) { return ItemIdsBinding(L, false); }
int DeleteItemFn(lua_State* L) { return ItemIdsBinding(L, true); }

// The unequipped items of the ids in the item, weapon, ring and protector bags, in bag and slot
// order; at most `limit`.
std::vector<ItemRef> GatherUnequipped(CHero& hero, const std::vector<std::uint32_t>& ids, std::int32_t limit)
{
    // The limit is tested before each entry, so a limit of 0 or less gives an empty list and the
    // search ends as soon as enough are found. The list holds references, which lets the caller
    // remove items from the bags without disturbing a running loop over them.
    std::vector<ItemRef> found;
    for (std::uint8_t kind : kBagKinds) {
        for (const ItemRef& item : hero.GetBag(kind).GetEntries()) {
            if (static_cast<std::int32_t>(found.size()) >= limit)
                return found;
            if (!item.empty() && !item->IsEquipped() &&
                std::find(ids.begin(), ids.end(), item->GetBaseId()) != ids.end())
                found.push_back(item);
        }
    }
    return found;
}

int CountItemEx(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "countitem_ex");
    if (!player)
        return 0;
    std::vector<std::uint32_t> ids;
    if (!IdsAt(L, 2, ids))
        ThrowArgumentError("countitem_ex", 2);
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // The limit is the largest 32-bit integer, so in effect all matches count. Equipped items and
    // the depot are left out, which is why the result can be lower than countitem's.
    lua_pushnumber(L, static_cast<double>(GatherUnequipped(*hero, ids, 0x7FFFFFFF).size()));
    return 1;
}

int DeleteItemEx(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "deleteitem_ex");
    if (!player)
        return 0;
    std::vector<std::uint32_t> ids;
    if (!IdsAt(L, 2, ids))
        ThrowArgumentError("deleteitem_ex", 2);
    const std::int32_t wanted = bren::CheckIntArg(L, 3, "deleteitem_ex");
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // Asking for none or a negative count answers 0 before the bags are searched.
    if (wanted <= 0) {
        lua_pushnumber(L, 0);
        return 1;
    }
    // All or nothing: fewer than asked removes none.
    const std::vector<ItemRef> found = GatherUnequipped(*hero, ids, wanted);
    // The search stops at the wanted count, so an equal size means there were enough. Asking for 3
    // with 2 present removes none and returns 2, so a script must compare the result with what it
    // asked for. An item's bag is not recorded, so each bag is tried until one gives it up.
    if (static_cast<std::int32_t>(found.size()) == wanted)
        for (const ItemRef& item : found)
            for (std::uint8_t kind : kBagKinds)
                if (hero->GetBag(kind).Remove(item))
                    break;
    lua_pushnumber(L, static_cast<double>(found.size()));
    return 1;
}

int CheckWr(lua_State* L)
{
    CHero* hero = PlayerHero(L, "checkWR");
    if (!hero)
        return 0;
    // Both positions must be filled; one empty position is enough for false.
    lua_pushboolean(L, !hero->GetEquipped(80).empty() && !hero->GetEquipped(90).empty());
    return 1;
}

// Every equipment item of the weapon and ring bags, equipped or not.
template <typename Visit>
void ForWeaponsAndRings(CHero& hero, Visit visit)
{
    // Empty entries and items that are not equipment are skipped, so the visitor gets valid
    // references. It must not add or remove items in these bags while the loop runs over their
    // entries.
    for (std::uint8_t kind : {kContainerWeapon, kContainerRing})
        for (const ItemRef& item : hero.GetBag(kind).GetEntries())
            if (auto* equipment = item.empty() ? nullptr : dynamic_cast<CEquipmentItem*>(item.get()))
                visit(*equipment);
}

int RepairAllPrice(lua_State* L)
{
    CHero* hero = PlayerHero(L, "repairallprice");
    if (!hero)
        return 0;
    // Covers the same items that repairall works on, since both use ForWeaponsAndRings. Without
    // any equipment the price is 0.
    std::uint32_t sum = 0;
    ForWeaponsAndRings(*hero, [&sum](CEquipmentItem& e) { sum += static_cast<std::uint32_t>(e.GetRepairCost()); });
    lua_pushnumber(L, sum);
    return 1;
}

// Adds durability only and takes no money; charging the sum from repairallprice is a separate step
// for the script.
int RepairAll(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "repairall");
    if (!player)
        return 0;
    if (CHero* hero = SeatHeroArg(L))
        ForWeaponsAndRings(*hero, [](CEquipmentItem& e) { e.GetDurability().Add(65535); });
    return 0;
}

// ---- integrity checks: the stats, jobs and items are guarded where they change, so the
// checks scripts call find nothing to mend.

int IntegrityCheck(lua_State* L)
{
    // Reads no argument, not even the player, so it answers true for any call. Four names in the
    // table below share it.
    lua_pushboolean(L, true);
    return 1;
}

// Scripts depend on the exact spelling and case of these names, which differ from the C++ names in
// places. The null pair ends the list and must stay last.
constexpr luaL_Reg kPlayer[] = {
    {"isOnlineRegistered", &IsOnlineRegistered},
    {"isOnline", &IsOnline},
    {"getPlayer", &GetPlayerAt},
    {"getUserName", &GetUserName},
    {"getCharacter", &GetCharacter},
    {"getCharacterIndex", &GetCharacterIndex},
    {"getScml", &GetScml},
    {"getGameMode", &GetGameMode},
    {"getBindMpmlName", &GetBindMpmlName},
    {"getBindState", &GetBindState},
    {"getDefaultRPTid", &GetDefaultRptId},
    {"definedHero", &DefinedHero},
    {"getHero", &GetHero},
    {"findHero", &FindHero},
    {"getHeroName", &GetHeroName},
    {"getHeroID", &GetHeroId},
    {"checkFPPC", &CheckFppc},
    {"recoverHero", &RecoverHero},
    {"setexptable", &SetExpTable},
    {"heroLv", &HeroLv},
    {"heroJob", &HeroJob},
    {"heroJobNum", &HeroJobNum},
    {"heroJobChk", &HeroJobChk},
    {"getJobLv", &GetJobLv},
    {"updateequip", &UpdateEquip},
    {"endChapter", &EndChapter},
    {"save", &Save},
    {"learnjob", &LearnJobFn},
    {"learnjs", &LearnJs},
    {"learnpassive", &LearnPassiveFn},
    {"findpassive", &FindPassiveFn},
    {"checkpassive", &CheckPassive},
    {"getTimerRest", &GetTimerRest},
    {"getTimerRestSep", &GetTimerRestSep},
    {"createTimer", &CreateTimer},
    {"deleteTimer", &DeleteTimer},
    {"suspendTimer", &SuspendTimer},
    {"resumeTimer", &ResumeTimer},
    {"getMoney", &GetMoney},
    {"modifyMoney", &ModifyMoney},
    {"filltrod", &FillTrod},
    {"rptinfo", &RptInfo},
    {"findwaypt", &FindWaypt},
    {"addwaypt", &AddWaypt},
    {"tpvalid", &TpValid},
    {"useabletp", &UseableTp},
    {"deletetp", &DeleteTp},
    {"additem", &AddItem},
    {"countitem", &CountItemFn},
    {"deleteitem", &DeleteItemFn},
    {"countitem_ex", &CountItemEx},
    {"deleteitem_ex", &DeleteItemEx},
    {"checkWR", &CheckWr},
    {"repairallprice", &RepairAllPrice},
    {"repairall", &RepairAll},
    {"bind", &IntegrityCheck},
    {"remove", &IntegrityCheck},
    {"suspend", &IntegrityCheck},
    {"resume", &IntegrityCheck},
    {nullptr, nullptr},
};

} // namespace

// Also callable from outside this file, and the body behind checkFPPC. An unknown hero fails, a
// record without a check script passes, and otherwise the script run for this player decides.
bool CheckHeroRecordScript(CPlayer& player, std::int32_t heroId)
{
    CHeroRecord* record = GetHeroTable().Find(heroId);
    // An id the table does not hold has no condition to meet.
    if (!record)
        return false;
    if (record->checkScript.IsEmpty())
        return true;
    return player.RunScript(record->checkScript);
}

// All groups go into the one library named "player", so names must not clash between them. The
// result is true in every case; it does not report on the single registrations.
bool OpenPlayerLibrary(bren::CLuaState& state)
{
    state.Register<kPlayer>("player");
    OpenPlayerShopFunctions(state);
    OpenPlayerStorageFunctions(state);
    OpenPlayerJobWindowFunctions(state);
    OpenPlayerInfoWindowFunctions(state);
    OpenPlayerEventWindowFunctions(state);
    OpenPlayerOnlineWindowFunctions(state);
    OpenPlayerProgressFunctions(state);
    OpenPlayerEventFunctions(state);
    return true;
}

} // namespace thv
