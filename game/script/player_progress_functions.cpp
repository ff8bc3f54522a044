// The "player" library's partner, quest and enemy functions, the remaining item checks, the map
// state reset and the hero reload, the sprite monitor and the combo save.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_log.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/quest_table.h"
#include "game/item/equipment_item.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/library_args.h"
#include "game/script/player_library.h"
#include "game/script/player_script_args.h"
#include "game/script/window_opener.h"
#include "game/ui/hud/hud.h"
#include "game/ui/widgets/item_rows.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

using bren::ThrowArgumentError;

// The player argument, logged like every opener's.

// ---- user and heroes

int GetSpriteMonitor(lua_State* L)
{
    // Every function here starts this way: a bad player argument has already been logged by
    // PlayerArg, and returning 0 gives the script no value, which reads as nil in an assignment,
    // instead of an error.
    CPlayer* player = PlayerArg(L, "player_getSpriteMonitor");
    if (!player)
        return 0;
    bren::ref_object<CHud> hud = player->GetHud();
    if (hud.empty())
        ThrowNull();
    // Light userdata carries no ownership, and the local HUD reference ends with this call, so the
    // script's pointer is good only while the HUD itself lives.
    lua_pushlightuserdata(L, &hud->GetSpriteMonitor());
    return 1;
}

// Answers true once the reload has been handed to the player and false when the hero is in use. An
// id that FindHero does not know skips the in-use check and still goes on to CPlayer::ReloadHero.
int ReloadHero(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "reloadHero");
    if (!player)
        return 0;
    const std::int32_t id = bren::CheckIntArg(L, 2, "reloadHero");
    // The text is read only with exactly three arguments; with any other count the source stays
    // empty.
    const std::string source = lua_gettop(L) == 3 ? bren::CheckStringArg(L, 3, "reloadHero") : "";
    // A character in a scene plays its hero through a plain pointer and was built from it: that
    // hero is not rebuilt under it.
    if (const bren::ref_object<CHero> hero = player->FindHero(id); !hero.empty()) {
        // Both conditions are needed to refuse: a character that exists but is in no scene does
        // not block the reload.
        if (CCharacter* character = hero->GetCharacter(); character && character->GetScene()) {
            bren::ScriptWriteLog(bren::FormatString("Failed ReloadHero:%d", id));
            lua_pushboolean(L, false);
            return 1;
        }
    }
    player->ReloadHero(id, source);
    lua_pushboolean(L, true);
    return 1;
}

int SaveRgc(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "saveRGC");
    if (!player)
        return 0;
    lua_pushboolean(L, player->Save());
    return 1;
}

int ClearMapState(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "clearMapState");
    if (!player)
        return 0;
    if (CHero* hero = SeatHeroArg(L))
        hero->ClearMapStates();
    return 0;
}

// ---- partners

// A source argument: a number as "%d", a text as it stands, none as the empty text.
std::string PartnerSourceAt(lua_State* L, int position)
{
    // Absence is judged by the argument count, so an explicit nil is not "none": with position 3,
    // f(p, "a") gives the empty text, while f(p, "a", nil) reaches the error at the end.
    if (lua_gettop(L) < position)
        return std::string();
    // lua_type is asked rather than lua_isnumber, which also accepts numeric strings: the text
    // "007" has to stay "007" and not become "7". A real number loses its fraction, so 12.7 gives
    // "12".
    if (lua_type(L, position) == LUA_TNUMBER)
        return bren::FormatString("%d", static_cast<std::int32_t>(lua_tonumber(L, position)));
    if (lua_type(L, position) == LUA_TSTRING)
        return lua_tostring(L, position);
    ThrowArgumentError("_partner_src", position);
}

// A partner entry argument: light userdata naming an entry of one of the current hero's partner
// sets (compared by address, so a removed entry is never read); null for a null pointer.
CRosterEntry* PartnerEntryAt(lua_State* L, CHero* hero, int position, const char* name)
{
    // The type test comes first because lua_touserdata answers null for other types too, and a
    // wrong type would then pass for the permitted null pointer.
    if (lua_type(L, position) != LUA_TLIGHTUSERDATA)
        ThrowArgumentError(name, position);
    const void* p = lua_touserdata(L, position);
    // Null is left to the caller: RemovePartner ignores it, PartnerText raises an error.
    if (!p)
        return nullptr;
    // Without a hero there is nothing to match against, so a non-null pointer then ends in the
    // argument error below. The returned pointer is borrowed; the set keeps the reference.
    if (hero)
        for (const auto& [mode, set] : hero->GetPartnerSets())
            for (const RosterRef& entry : set)
                if (!entry.empty() && entry.get() == p)
                    return entry.get();
    ThrowArgumentError(name, position);
}

int BindPartner(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "bindpartner");
    if (!player)
        return 0;
    const int count = lua_gettop(L);
    const std::string kinds = bren::CheckStringArg(L, 2, "bindpartner");
    const std::string source = PartnerSourceAt(L, 3);
    const std::string check = count >= 4 ? bren::CheckStringArg(L, 4, "bindpartner") : "";
    // Read only when it is the fifth and last argument, while the check text above is also read
    // when more follow.
    const std::string dead = count == 5 ? bren::CheckStringArg(L, 5, "bindpartner") : "";
    // The hero is fetched after the arguments are checked, so a malformed call is reported even
    // when there is no current hero.
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    RosterRef entry = hero->AddPartner(kinds, source, check, dead, ItemRef());
    // The script gets the bare address, which it can pass back to removepartner, partnersource or
    // partnername. PartnerEntryAt looks it up again there, so the reference held here may end with
    // the call.
    lua_pushlightuserdata(L, entry.get());
    return 1;
}

int RemovePartner(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "removepartner");
    if (!player)
        return 0;
    CHero* hero = SeatHeroArg(L);
    // Two call forms: light userdata removes that single entry, anything else is read as a kinds
    // text with an optional source. Without a hero the text form does nothing, but a non-null
    // entry pointer raises the argument error.
    if (lua_type(L, 2) == LUA_TLIGHTUSERDATA) {
        if (CRosterEntry* entry = PartnerEntryAt(L, hero, 2, "removepartner"))
            hero->RemovePartnerEntry(entry);
        return 0;
    }
    const std::string kinds = bren::CheckStringArg(L, 2, "removepartner");
    const std::string source = PartnerSourceAt(L, 3);
    if (hero)
        hero->RemovePartner(kinds, source);
    return 0;
}

// countpartner and enumpartner: the matching entries in list order.
std::vector<CRosterEntry*> MatchingPartners(lua_State* L, CHero*& hero, const char* name)
{
    std::vector<CRosterEntry*> found;
    CPlayer* player = PlayerArg(L, name);
    // The hero doubles as the success flag: null after the call means no player or no hero, which
    // the callers answer with no value. An empty list with a hero set means that nothing matched.
    hero = nullptr;
    if (!player)
        return found;
    const std::string kinds = bren::CheckStringArg(L, 2, name);
    const std::string source = PartnerSourceAt(L, 3);
    hero = SeatHeroArg(L);
    if (hero)
        hero->FindPartners(kinds, source, found);
    return found;
}

int CountPartner(lua_State* L)
{
    CHero* hero = nullptr;
    const std::vector<CRosterEntry*> found = MatchingPartners(L, hero, "countpartner");
    if (!hero)
        return 0;
    // No match gives the number 0, unlike a missing hero, which gives no value at all.
    lua_pushnumber(L, static_cast<double>(found.size()));
    return 1;
}

int EnumPartner(lua_State* L)
{
    CHero* hero = nullptr;
    const std::vector<CRosterEntry*> found = MatchingPartners(L, hero, "enumpartner");
    if (!hero)
        return 0;
    // A single nil stands for no match, so the script can test the first value it receives.
    if (found.empty()) {
        lua_pushnil(L);
        return 1;
    }
    // Each entry becomes a separate return value, not a table element. Lua guarantees a C function
    // only 20 free stack slots, so a longer list needs the stack grown before the pushes.
    lua_checkstack(L, static_cast<int>(found.size()) + 1);
    for (CRosterEntry* entry : found)
        lua_pushlightuserdata(L, entry);
    return static_cast<int>(found.size());
}

// partnersource and partnername: a text of a validated entry.
template <typename Text>
int PartnerText(lua_State* L, const char* name, Text text)
{
    CPlayer* player = PlayerArg(L, name);
    if (!player)
        return 0;
    CRosterEntry* entry = PartnerEntryAt(L, SeatHeroArg(L), 2, name);
    if (!entry)
        ThrowNull();
    // The text is held in a local so that data and size come from the same string, and pushing it
    // by length keeps any zero bytes.
    const std::string value = text(*entry);
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int PartnerSource(lua_State* L)
{
    return PartnerText(L, "partnersource", [](CRosterEntry& e) { return e.GetSource(); });
}

int PartnerName(lua_State* L)
{
    return PartnerText(L, "partnername", [](CRosterEntry& e) { return e.GetName(); });
}

int PartnerValid(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "partnervalid");
    if (!player)
        return 0;
    lua_pushboolean(L, HeroRecordArg(L, 2, "partnervalid")->IsPartnerValid(player));
    return 1;
}

int PartnerQueryLv(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "partnerquerylv");
    if (!player)
        return 0;
    // Argument 2 names the partner's hero record, not an entry from bindpartner. Its id picks the
    // level to read, and the answer is 0 when the current hero has no record.
    const CHeroRecord* other = HeroRecordArg(L, 2, "partnerquerylv");
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // The current hero's record keeps a level per partner hero id.
    lua_pushnumber(L, hero->GetRecord() ? hero->GetRecord()->GetColumnByte(other->id) : 0);
    return 1;
}

// ---- quests and enemies

int QuestCount(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "questcount");
    if (!player)
        return 0;
    // Quests without a condition script always count. The others have their script run on every
    // call, so the cost, and anything those scripts do, comes with each count.
    std::int32_t count = 0;
    for (CQuestRecord& quest : ReadQuestTable())
        if (quest.conditionScript.IsEmpty() || player->RunScript(quest.conditionScript))
            ++count;
    lua_pushnumber(L, count);
    return 1;
}

// The script can tell the outcomes apart: no value without a player or hero, nil for an unknown
// quest, -1 when the reward was not taken, and otherwise the code from GainItem.
int QuestFinish(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "questfinish");
    if (!player)
        return 0;
    const auto questId = static_cast<std::uint32_t>(bren::CheckIntArg(L, 2, "questfinish"));
    const auto index = static_cast<std::uint32_t>(bren::CheckIntArg(L, 3, "questfinish"));
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    bren::ref_object<CQuestRecord> quest = FindQuestRecord(questId);
    if (quest.empty()) {
        lua_pushnil(L);
        return 1;
    }
    ItemRef reward;
    quest->DrawReward(reward, index);
    // The reward is handed over before anything is recorded. With the order reversed, a refused
    // reward would leave the quest logged as rewarded and its closing script already run.
    const std::int32_t code = hero->GainItem(reward, true, kContainerBag | kContainerDepot);
    // A reward the hero cannot take leaves the quest open.
    if (code < 0) {
        lua_pushnumber(L, -1);
        return 1;
    }
    player->AddQuestReward(questId, reward);
    if (!quest->script2.IsEmpty()) {
        // The chunk that runs is a local copy, not the record's own member. What the script
        // returns does not change the answer.
        bren::CScriptChunk finish = quest->script2;
        player->RunScript(finish);
    }
    lua_pushnumber(L, code);
    return 1;
}

// Sets the global to {names...} on the calling thread.
void SetGlobalTexts(lua_State* L, const char* global, const std::vector<std::string>& texts)
{
    // The stack is left as it was found. Each text is pushed above the table, so the table sits at
    // -2; lua_rawseti pops the text, and lua_setglobal pops the table. Lua arrays start at 1, so
    // texts[0] goes to index 1.
    lua_createtable(L, static_cast<int>(texts.size()), 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        lua_pushlstring(L, texts[i].data(), texts[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, global);
}

int GetEnemyNames(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getenemynames");
    if (!player)
        return 0;
    const auto kind = static_cast<std::uint8_t>(bren::CheckIntArg(L, 2, "getenemynames"));
    const std::string global = bren::CheckStringArg(L, 3, "getenemynames");
    std::vector<std::string> names;
    // Names handed in as a table come first and the enemies found are appended, so a script can
    // build one list over several kinds by passing the earlier result back in.
    if (lua_gettop(L) == 4 && lua_type(L, 4) == LUA_TTABLE)
        names = TableTexts(L, 4);
    // Remembered so that "nothing added" can be told from "nothing in the list". With two names
    // given, kind 1 and no enemy met, the size is still 2, the enemy of id 1 is appended, and the
    // answer is 3.
    const std::size_t given = names.size();
    // ofKind points into this vector, so it must stay alive and unchanged until the names are
    // built.
    const std::vector<CEnemyRecord> records = ReadEnemyDictionary();
    std::vector<const CEnemyRecord*> ofKind;
    for (const CEnemyRecord& record : records)
        if (record.byte3 == kind)
            ofKind.push_back(&record);
    // A stable sort keeps records with an equal fileWord in dictionary order, so the list comes
    // out the same on each call.
    std::stable_sort(ofKind.begin(), ofKind.end(),
                     [](const CEnemyRecord* a, const CEnemyRecord* b) { return a->fileWord < b->fileWord; });
    const CPlayerBase::EnemyLog& log = player->GetEnemyLog();
    for (const CEnemyRecord* record : ofKind)
        if (log.count(record->id) != 0)
            names.push_back(GetEnemyName(*record));
    // The first kind's list always shows its first enemy.
    if (names.size() == given && kind == 1)
        for (const CEnemyRecord& record : records)
            if (record.id == 1) {
                names.push_back(GetEnemyName(record));
                break;
            }
    SetGlobalTexts(L, global.c_str(), names);
    // The count covers the whole global list, including the names passed in.
    lua_pushnumber(L, static_cast<double>(names.size()));
    return 1;
}

// enemyid and enemylv: the first met enemy of that name by ascending id; 1 when none.
int MetEnemy(lua_State* L, const char* name, bool level)
{
    CPlayer* player = PlayerArg(L, name);
    if (!player)
        return 0;
    const std::string wanted = bren::CheckStringArg(L, 2, name);
    // The fallback is the same for id and level, so a script cannot tell "not met" from an enemy
    // whose id or level really is 1.
    double answer = 1;
    // Only enemies in the player's log are searched, and logged ids without a record are skipped.
    // Where several enemies share a name, the first one decides both answers, so enemyid and
    // enemylv describe the same enemy.
    for (const auto& [id, entry] : player->GetEnemyLog()) {
        bren::ref_object<CEnemyRecord> record = FindEnemyRecord(id);
        if (!record.empty() && GetEnemyName(*record) == wanted) {
            answer = level ? record->level : record->id;
            break;
        }
    }
    lua_pushnumber(L, answer);
    return 1;
}

int EnemyId(lua_State* L) { return MetEnemy(L, "enemyid", false); }
int EnemyLv(lua_State* L) { return MetEnemy(L, "enemylv", true); }

// ---- item checks

int CheckItem(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "checkitem");
    if (!player)
        return 0;
    const auto id = static_cast<std::uint32_t>(bren::CheckIntArg(L, 2, "checkitem"));
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    std::vector<CItemListBase*> places;
    // Declared outside the branch because places holds only plain pointers: this reference has to
    // keep the store alive until the search below is over.
    bren::ref_object<CItemListBase> important;
    if (ItemKindOfId(id) == ITEM_IMPORTANT) {
        important = player->GetItemStore("important", false);
        places.push_back(important.get());
    } else {
        for (std::uint8_t kind : {kContainerItem, kContainerWeapon, kContainerRing, kContainerProtector})
            places.push_back(&hero->GetBag(kind));
        // The shelf may be null, as may the store above; the loop skips such places.
        places.push_back(hero->GetDepot().ShelfOfBaseId(id));
    }
    const CBaseIdFilter filter(id);
    for (CItemListBase* place : places) {
        if (!place)
            continue;
        CItemList found;
        place->Select(found, filter);
        // Holding the item is not enough: the answer is true only if at least one of the matches
        // also passes CanUseItem for this player.
        for (const ItemRef& item : found.GetEntries())
            if (!item.empty() && CanUseItem(item, *player)) {
                lua_pushboolean(L, true);
                return 1;
            }
    }
    lua_pushboolean(L, false);
    return 1;
}

// Removes at most one item: the first unequipped piece of equipment whose set bonus has the given
// id, going through the bags in the order listed. The answer is the result of that removal, or
// false when nothing fits.
int DeleteItemMod(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "deleteitem_mod");
    if (!player)
        return 0;
    const auto setId = static_cast<std::uint32_t>(bren::CheckIntArg(L, 2, "deleteitem_mod"));
    const std::uint8_t places = ParseContainerFlags(bren::CheckStringArg(L, 3, "deleteitem_mod"));
    CHero* hero = SeatHeroArg(L);
    if (!hero)
        return 0;
    // The bag flag is the gate and the kind flags choose within it: a text that gives only a kind
    // flag without kContainerBag searches nothing and answers false.
    if (places & kContainerBag)
        for (std::uint8_t kind : {kContainerItem, kContainerWeapon, kContainerRing, kContainerProtector,
                                  kContainerCombo}) {
            if (!(places & kind))
                continue;
            CItemList& bag = hero->GetBag(kind);
            for (const ItemRef& item : bag.GetEntries()) {
                // The cast gives null for items that are not equipment, and these are passed over
                // like empty entries.
                const auto* equipment = item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get());
                if (equipment && !item->IsEquipped() && equipment->GetSetBonus() &&
                    equipment->GetSetBonus()->id == setId) {
                    // item refers to an entry inside the list that Remove is about to change, so a
                    // reference of its own keeps the object alive through the call. The loop must
                    // not go on after that, hence the return straight afterwards.
                    const ItemRef keep = item;
                    lua_pushboolean(L, bag.Remove(keep));
                    return 1;
                }
            }
        }
    lua_pushboolean(L, false);
    return 1;
}

int QuestCancel(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "questcancel");
    if (!player)
        return 0;
    bren::CheckNumberArg(L, 2, "questcancel");
    if (CHero* hero = SeatHeroArg(L))
        hero->CancelMapQuests();
    return 0;
}

// Maps script names to functions; the names are what scripts call, so renaming one breaks them.
// The null pair marks the end, so new entries go above it.
constexpr luaL_Reg kProgressFunctions[] = {
    {"getSpriteMonitor", &GetSpriteMonitor},
    {"reloadHero", &ReloadHero},
    {"saveRGC", &SaveRgc},
    {"clearMapState", &ClearMapState},
    {"bindpartner", &BindPartner},
    {"removepartner", &RemovePartner},
    {"countpartner", &CountPartner},
    {"enumpartner", &EnumPartner},
    {"partnersource", &PartnerSource},
    {"partnername", &PartnerName},
    {"partnervalid", &PartnerValid},
    {"partnerquerylv", &PartnerQueryLv},
    {"questcount", &QuestCount},
    {"questfinish", &QuestFinish},
    {"getenemynames", &GetEnemyNames},
    {"enemyid", &EnemyId},
    {"enemylv", &EnemyLv},
    {"checkitem", &CheckItem},
    {"deleteitem_mod", &DeleteItemMod},
    {"questcancel", &QuestCancel},
    {nullptr, nullptr},
};

} // namespace

// The table is passed as a template argument, which requires a constant with static storage; a
// local array would not do.
void OpenPlayerProgressFunctions(bren::CLuaState& state) { state.Register<kProgressFunctions>("player"); }

} // namespace thv
