/*
 * Lets map scripts put enemies, spawn points, breakables, items and duel members into the running
 * scene, and change characters already in it. A binding takes the scene from g_map, reads its
 * arguments from the Lua stack, fills missing places from g_entity, builds the object and hands it
 * to the scene; its return value is the number of results it pushed for the script. Other bindings
 * find a character by the id that addEnemy or setupduel returned and quietly do nothing for an
 * unknown one. Two of them attach actions that watch the character step by step and run a script
 * text once, through RunMapCallback, when their threshold is met.
 */
#include "game/script/map_hooks.h"

#include <map>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/item_set_table.h"
#include "game/data/map_table.h"
#include "game/data/quest_table.h"
#include "game/item/item.h"
#include "game/item/itml_reader.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/sub_player.h"
#include "game/script/library_args.h"
#include "game/script/script_hosts.h"
#include "game/world/action/simple_actions.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/arena/arena_duel.h"
#include "game/world/characters/character.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/trap.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"
#include "game/world/map/treasure.h"

namespace thv {

namespace {

using bren::CheckIntArg;

// Bit in the enemy record's flags: an enemy that has it is added without the fade and the effect
// of AddAppearance.
constexpr std::uint32_t kNoAppearanceFlag = 0x08000000u;
constexpr std::uint32_t kAppearEffect = 261;
constexpr std::int32_t kBrainStartWait = 60;
constexpr std::int32_t kNoLimit = 2147483647;

// An unknown record spawns nothing; the line says what was missing.
void LogNothingMade(const char* name, const std::string& what)
{
    std::string line(name);
    line += ": no ";
    line += what;
    bren::WriteLog(line, "");
}

std::map<std::string, std::string> ReadOptions(lua_State* L, int position)
{
    // The values stay text, so the users of the options parse the numbers themselves, as for
    // questid, rate and seed.
    std::map<std::string, std::string> options;
    bren::CLuaState::ReadStringMap(L, position, options);
    return options;
}

// Fades the new character in and plays its appearance effect.
void AddAppearance(CCharacter& character, std::int32_t commandFrames)
{
    character.GetActionList().Add(ActionRef(new CActEffectCommand(commandFrames)));
    character.GetActionList().Add(ActionRef(new CVisualFadeAction(0.0f, 1.0f, 10)));
    StartCharacterEffect(character, kAppearEffect, 0.8f, false);
}

// The character of the id in the scene; null for an unknown id.
CCharacter* CharacterById(CScene& scene, std::int32_t id)
{
    const bren::ref_entry<CActor> found = scene.FindEntityEntry(static_cast<std::uint32_t>(id));
    // An actor that is no character gives null too, so callers need only one test.
    return found.empty() ? nullptr : dynamic_cast<CCharacter*>(found.get());
}

// The enemy record of the kind, logged when the table holds none.
bren::ref_object<CEnemyRecord> EnemyRecordOf(std::int32_t enemy, const char* name)
{
    bren::ref_object<CEnemyRecord> record;
    // A failed lookup is logged and then treated like a missing record, so the exception does not
    // reach the calling script.
    try {
        record = FindEnemyRecord(static_cast<std::uint32_t>(enemy));
    } catch (...) {
        bren::LogCaughtException();
    }
    if (record.empty())
        LogNothingMade(name, "enemy " + std::to_string(enemy));
    return record;
}

std::uint32_t MapLevel(const CScene& scene)
{
    // Without a map or a record the level is 0, which MapItemMoney still turns into a usable
    // amount.
    const CMapRecord* record = scene.GetMap() ? scene.GetMap()->GetRecord() : nullptr;
    return record ? ResolveExdLevel(*record) : 0;
}

} // namespace

// The result steers MapAddMapItem: 100 makes a money item of 0, 9 skips naming and drawing so that
// the item becomes money worked out from the level, and other kinds name or draw an item.
std::int32_t MapItemKindFromSpec(const std::string& spec)
{
    // Only the word itself is empty: a longer text that begins with it is money, as any other.
    if (spec != "empty" && spec.rfind("empty", 0) == 0)
        return 9;
    return SlotKindFromText(spec);
}

std::uint8_t MapItemFlagFromName(const std::string& word)
{
    // Only the low eight bits are kept, since a map item holds its flags in one byte.
    return static_cast<std::uint8_t>(ShopFlagFromName(word));
}

std::uint8_t ParseMapItemFlags(const std::string& text)
{
    std::vector<std::string> words;
    bren::TokenizeString(text, words, {"|"}, {"'", "\""}, false);
    // The words' flags are joined by OR, so their order and repeats do not matter; a text without
    // words gives 0.
    std::uint8_t flags = 0;
    for (const std::string& word : words)
        flags = static_cast<std::uint8_t>(flags | MapItemFlagFromName(word));
    return flags;
}

std::uint32_t MapItemMoney(std::uint8_t flags, std::uint32_t level)
{
    // The flags are compared as one number, so 0, 1 and 2 take the lower factor and larger values
    // the higher one.
    const double c = flags <= 2 ? 0.15 : 0.2;
    const double r = bren::GetRandom().RangeFloat(0.9f, 1.1f);
    const double l = static_cast<double>(level) + 5.0;
    // The amount grows with the cube of level + 5. At level 10 the cube is 3375: flags 0 give
    // 506.25 before the random factor, so 455 to 556 after it, and flags 3 give 675, so 607 to
    // 742. The fraction is cut off.
    const auto amount = static_cast<std::uint32_t>(r * c * l * l * l);
    return amount == 0 ? 1 : amount;
}

// ---- callbacks

void RunMapCallback(CCharacter& owner, std::string& script)
{
    // The text is taken out and the caller's copy emptied before the run. Step tests for an empty
    // script, so the callback cannot fire a second time, even when the script fails or hurts its
    // owner again. The reference is not used after this, so the script may also end the action
    // that holds it.
    const std::string text = script;
    script.clear();
    try {
        // Each run gets a fresh state, so globals set by one callback are not seen by the next.
        // The libraries and the owner's globals go in before the script runs; the first player's
        // globals are added only when a game with such a player exists.
        bren::CScriptState state;
        OpenHostLibraries(state, ScriptHost::CharacterCallback);
        owner.SetScriptGlobals(state);
        const CGameState* game = CGameState::GetInstanceIfAny();
        const bren::ref_object<CPlayerList> players = game ? game->currentPlayers : bren::ref_object<CPlayerList>();
        if (players && players->Count() > 0 && players->GetAt(0))
            players->GetAt(0)->SetScriptGlobals(state);
        bren::CScriptChunk chunk(text);
        state.Run(chunk);
    } catch (...) {
        // A script error ends here in the log and does not break off the step of the character's
        // actions.
        bren::LogCaughtException();
    }
}

// Both callback types carry the same kind, so killAction cannot tell a life callback from a combo
// callback by its kind number.
CMapLifeCallback::CMapLifeCallback(float threshold, const std::string& script)
    : CAction(kMapCallbackKind), threshold_(threshold), script_(script)
{
}

void CMapLifeCallback::Step(CCharacter* owner, const CActionPosition*)
{
    if (!owner || script_.empty())
        return;
    CParamSlot& hp = owner->GetParamBlock().GetSlot(kStatHp);
    const std::int32_t current = hp.current;
    // A negative last_ means that no value has been seen. The first step only records the HP, so a
    // character that is already below the threshold does not fire until it loses more.
    if (last_ < 0) {
        last_ = current;
        return;
    }
    // last_ only ever goes down from here. After a fall from 100 to 40 and healing to 80, a hit
    // down to 60 is not looked at; only a value below 40 is.
    if (current >= last_)
        return;
    last_ = current;
    bool fire;
    // A positive threshold is a share of the effective maximum: with 0.5 and a maximum of 1000, a
    // fall to 500 fires and one to 501 does not. A maximum below 1 counts as ratio 0 and fires. A
    // threshold of 0 or less waits for the HP to reach 0.
    if (threshold_ > 0.0f) {
        const std::int32_t maximum = hp.GetEffective();
        const float ratio = maximum < 1 ? 0.0f : static_cast<float>(current) / static_cast<float>(maximum);
        fire = ratio <= threshold_;
    } else {
        fire = current <= 0;
    }
    if (fire)
        RunMapCallback(*owner, script_);
}

CMapComboCallback::CMapComboCallback(std::int32_t threshold, const std::string& script)
    : CAction(kMapCallbackKind), threshold_(threshold), script_(script)
{
}

void CMapComboCallback::Step(CCharacter* owner, const CActionPosition*)
{
    // Tested with at least, not equal, so a count that jumps past the threshold between two steps
    // still fires: with threshold 5, going from 4 to 7 fires at 7.
    if (owner && !script_.empty() && owner->GetDamageHandler().reactionHits >= threshold_)
        RunMapCallback(*owner, script_);
}

// ---- spawning

int MapAddEnemy(lua_State* L)
{
    // Arguments are kind, level, options, then position and direction as three numbers each. With
    // three arguments both places come from g_entity, with six only the direction does, and with
    // nine g_entity is not needed. The options slot must be filled to reach the numbers behind it,
    // but anything other than a table there is ignored.
    static const char* const kName = "addEnemy";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::int32_t kind = CheckIntArg(L, 1, kName);
    // The level is cut to one byte, so 300 becomes 44.
    const auto level = static_cast<std::uint8_t>(CheckIntArg(L, 2, kName));
    const int count = lua_gettop(L);
    std::map<std::string, std::string> options;
    if (lua_type(L, 3) == LUA_TTABLE)
        options = ReadOptions(L, 3);
    D3DXVECTOR3 position(0, 0, 0), direction(0, 0, 1);
    const bool placed = count >= 4;
    if (placed)
        position = VectorArgAt(L, 4, kName, 4);
    if (count == 9) {
        direction = VectorArgAt(L, 7, kName, 7);
    } else {
        CWorldObject& entity = RequireEntity(L, kName);
        if (!placed)
            position = entity.GetNextFeet();
        direction = entity.GetDirection();
    }
    bren::ref_object<CEnemyRecord> record = EnemyRecordOf(kind, kName);
    // No result is pushed, so the script receives nil in place of an id.
    if (record.empty())
        return 0;
    std::int32_t quest = CMapState::kNoQuest;
    if (auto it = options.find("questid"); it != options.end())
        bren::ParseInt(it->second.c_str(), quest);
    // Every enemy stands on its own copy of the kind's record; options adjust the copy.
    record = SpawnEnemy(*record, options.empty() ? nullptr : &options);
    EnemyRef enemy(new CEnemy(record, level));
    // The quest's kill script (or the default one) comes with the quest id.
    enemy->SetQuestId(quest);
    enemy->Place(position, direction);
    scene->AddEntity(ActorRef(enemy));
    if (!(record->flags & kNoAppearanceFlag))
        AddAppearance(*enemy, 60);
    // The brain waits also when the appearance was skipped above.
    enemy->GetBrain().Wait(kBrainStartWait);
    // The script can keep this id to reach the enemy through setDeadAction, setLifeCB, setLeader
    // and the other bindings that take one.
    lua_pushnumber(L, enemy->GetId());
    return 1;
}

int MapAddPopPoint(lua_State* L)
{
    static const char* const kName = "addPopPoint";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::int32_t kind = CheckIntArg(L, 1, kName);
    const auto level = static_cast<std::uint8_t>(CheckIntArg(L, 2, kName));
    const int count = lua_gettop(L);
    const bool withOptions = lua_type(L, 3) == LUA_TTABLE;
    std::map<std::string, std::string> options;
    if (withOptions)
        options = ReadOptions(L, 3);
    // Arguments are kind, level, options, delay, remaining count and position. A missing delay is
    // 30 and a missing count is the largest 32-bit value.
    const std::int32_t delay = count > 3 ? CheckIntArg(L, 4, kName) : 30;
    const std::int32_t remaining = count > 4 ? CheckIntArg(L, 5, kName) : kNoLimit;
    D3DXVECTOR3 position;
    // A position is read only with exactly eight arguments; any other count takes the place of
    // g_entity and raises the global error when there is none.
    if (count == 8)
        position = VectorArgAt(L, 6, kName, 6);
    else
        position = RequireEntity(L, kName).GetNextFeet();
    bren::ref_object<CEnemyRecord> record = EnemyRecordOf(kind, kName);
    if (record.empty())
        return 0;
    // The options are applied once, to a copy of the record, and the spawn point receives that
    // copy.
    record = SpawnEnemy(*record, withOptions ? &options : nullptr);
    scene->AddSceneObject(DeferredCommandRef(new CPopPoint(kind, level, delay, remaining, position, record)));
    return 0;
}

int MapAddBreakable(lua_State* L)
{
    static const char* const kName = "addBreakable";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const auto number = static_cast<std::uint8_t>(CheckIntArg(L, 1, kName));
    const int count = lua_gettop(L);
    if (lua_type(L, 2) == LUA_TTABLE)
        ReadOptions(L, 2); // an options slot with no effect on breakables
    // Only peeked at, because a call that gives all eight values works without an entity.
    auto* entity = static_cast<CWorldObject*>(bren::PeekLightGlobal(L, "g_entity"));
    D3DXVECTOR3 position(0, 0, 0), direction(0, 0, 1);
    // Numbers start at argument 3, behind the options slot. Five arguments give the position and
    // eight also the direction; with five to seven the direction still comes from the entity.
    if (count > 4)
        position = VectorArgAt(L, 3, kName, 3);
    if (count == 8)
        direction = VectorArgAt(L, 6, kName, 6);
    // Without an entity every value must be given.
    if (!entity && count != 8)
        ThrowGlobalError(kName, "g_entity");
    if (entity) {
        if (count <= 4)
            position = entity->GetNextFeet();
        if (count != 8)
            direction = entity->GetDirection();
    }
    const CBreakableRecord* found = GetBreakableTable().Find(number);
    if (!found) {
        LogNothingMade(kName, "breakable " + std::to_string(number));
        return 0;
    }
    // The parent id is written into a copy; written into the table's record, it would carry over
    // to later breakables of the same number.
    bren::ref_object<CBreakableRecord> record = CloneBreakableRecord(*found);
    // The entity's real type decides which id is taken. Without an entity both casts give null and
    // the copied parent id stays.
    if (auto* scripted = dynamic_cast<CScriptEntity*>(entity))
        record->parentId = scripted->GetId();
    else if (auto* actor = dynamic_cast<CActor*>(entity))
        record->parentId = static_cast<std::int32_t>(actor->GetId());
    TrapRef trap(new CTrap(record, -2, 0));
    trap->Place(position, direction);
    scene->AddBreakable(ActorRef(trap));
    return 0;
}

int MapAddMapItem(lua_State* L)
{
    // Arguments are spec, flag words and lifetime, then optionally position and direction, with an
    // optional options table last. So three, six or nine arguments come without a table and four,
    // seven or ten with one.
    static const char* const kName = "addMapItem";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::string spec = StringArgAt(L, 1, kName);
    const std::string flagText = StringArgAt(L, 2, kName);
    const std::int32_t lifetime = CheckIntArg(L, 3, kName);
    const int count = lua_gettop(L);
    D3DXVECTOR3 position(0, 0, 0), direction(0, 0, 1);
    const bool placed = count >= 6;
    if (placed)
        position = VectorArgAt(L, 4, kName, 4);
    if (count >= 9)
        direction = VectorArgAt(L, 7, kName, 7);
    // Read only for a drawn item: the seat's hero level, its user's draw.
    auto* seat = static_cast<CPlayerBase*>(RequireGlobal(L, "g_player", kName));
    if (count <= 8) {
        CWorldObject& entity = RequireEntity(L, kName);
        if (!placed) {
            position = entity.GetNextFeet();
            D3DXVECTOR3 contact;
            // Only a place taken from the entity is moved to the ground; a position given by the
            // script is used as it stands.
            if (scene->FindGround(position, contact))
                position = contact;
        }
        if (count < 9)
            direction = entity.GetDirection();
    }
    MapItemOptionsRef options;
    // Looked for at the last argument, so the table can follow any of the shorter forms.
    if (count > 0 && lua_type(L, count) == LUA_TTABLE)
        options = MapItemOptionsRef(new MapItemOptions(ReadOptions(L, count)));
    const std::uint8_t flags = ParseMapItemFlags(flagText);
    const std::uint32_t level = MapLevel(*scene);

    ItemRef content;
    // A spec with this ending is read by the reader, and neither the draw nor the money below
    // applies to it.
    if (bren::HasSuffixNoCase(spec, "itml")) {
        CItmlReader reader;
        content = reader.Read(spec);
    } else {
        const std::int32_t kind = MapItemKindFromSpec(spec);
        std::uint32_t id = 0;
        bool named = false;
        if (kind == 100) {
            content = CreateMoneyItem(0);
        } else if (kind != 9) {
            // A number behind the colon names the item, so a spec ending in :1203 asks for id
            // 1203. Without a colon or a readable number the id is drawn.
            const std::size_t colon = spec.find(':');
            named = colon != std::string::npos && bren::ParseUInt(spec.c_str() + colon + 1, id);
            if (!named) {
                // The draw uses the lower of the map's and the hero's level: map 60 and hero 45
                // draw at 45. Without a hero the map's level counts alone.
                std::uint32_t heroLevel = level;
                if (bren::ref_object<CHero> hero = seat ? seat->GetActiveHeroRef() : bren::ref_object<CHero>())
                    heroLevel = hero->GetEffectiveJobLevel();
                id = PickMapItem(UserOfSeat(seat), kind, flags, static_cast<std::uint8_t>(std::min(level, heroLevel)));
            }
        }
        if (content.empty() && id != 0) {
            if (options) {
                // A rate wins over a seed: when both are given, the seed is not looked at.
                if (auto it = options->find("rate"); it != options->end()) {
                    if (float rate = 0.0f; bren::ParseFloat(it->second.c_str(), rate))
                        CreateItemWithRate(content, id, rate);
                } else if (auto seedIt = options->find("seed"); seedIt != options->end()) {
                    if (std::uint32_t seed = 0; bren::ParseUInt(seedIt->second.c_str(), seed))
                        CreateItem(content, id, seed);
                }
            }
            // Reached without a rate or seed, when its text cannot be parsed, or when the attempt
            // left no item; the item then gets a random seed.
            if (content.empty())
                CreateItem(content, id, bren::GetRandom().Next());
        }
        // An id the tables do not hold (a mod's typo) puts nothing down, rather than coins.
        if (content.empty() && named) {
            LogNothingMade(kName, "item " + std::to_string(id));
            return 0;
        }
        // Money stands in for kind 9 and for a draw that gave no item. Kind 100 is left out
        // because it has its own money item from above.
        if (content.empty() && kind != 100)
            content = CreateMoneyItem(MapItemMoney(flags, level));
    }
    ActorRef item(new CTreasure(content, flags, lifetime, options));
    item->Place(position, direction);
    scene->AddTreasure(item);
    return 0;
}

int MapDeleteMapItem(lua_State* L)
{
    CScene* scene = MapOf(L, "deleteMapItem");
    if (!scene)
        return 0;
    // The loop itself takes nothing out of the list it walks, it only deactivates the entries.
    for (const auto& [id, item] : scene->GetTreasures())
        item->Deactivate();
    return 0;
}

int MapCountBox(lua_State* L)
{
    CScene* scene = MapOf(L, "countBox");
    if (!scene)
        return 0;
    std::int32_t count = 0;
    for (const auto& [id, actor] : scene->GetTreasures()) {
        // Deactivated chests can still be in the list, so each entry's state is tested along with
        // its type.
        const auto* item = dynamic_cast<const CMapItem*>(actor.get());
        if (item && item->IsActive() && item->IsChest())
            ++count;
    }
    lua_pushnumber(L, count);
    return 1;
}

// ---- characters by id

int MapSetDeadAction(lua_State* L)
{
    static const char* const kName = "setDeadAction";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    // Arguments are checked before the character is looked up, so a wrong type raises an error
    // even when the id is unknown.
    const std::int32_t id = CheckIntArg(L, 1, kName);
    const bool keep = bren::CheckBoolArg(L, 2, kName);
    const bool fade = bren::CheckBoolArg(L, 3, kName);
    const bool flag = bren::CheckBoolArg(L, 4, kName);
    if (CCharacter* character = CharacterById(*scene, id))
        character->SetDeadAction(ActionRef(new CDeadAction(keep, fade, flag)));
    return 0;
}

int MapSetDeadScript(lua_State* L)
{
    static const char* const kName = "setDeadScript";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::int32_t id = CheckIntArg(L, 1, kName);
    const std::string script = StringArgAt(L, 2, kName);
    if (CCharacter* character = CharacterById(*scene, id))
        character->SetDeathScript(script);
    return 0;
}

namespace {

// setLifeCB and setComboCB: (id, threshold, script) adds the callback to the character's actions.
template <class Callback, class Threshold>
int AddMapCallback(lua_State* L, const char* name, Threshold (*readThreshold)(lua_State*, const char*))
{
    CScene* scene = MapOf(L, name);
    if (!scene)
        return 0;
    // The reader function fixes the threshold's type: a fraction for life, a whole number for
    // combos. Each call makes a new action without looking for an earlier one.
    const std::int32_t id = CheckIntArg(L, 1, name);
    const Threshold threshold = readThreshold(L, name);
    const std::string script = StringArgAt(L, 3, name);
    if (CCharacter* character = CharacterById(*scene, id))
        character->GetActionList().Add(ActionRef(new Callback(threshold, script)));
    return 0;
}

float RatioAt2(lua_State* L, const char* name) { return FloatArgAt(L, 2, name, 2); }
std::int32_t CountAt2(lua_State* L, const char* name) { return CheckIntArg(L, 2, name); }

} // namespace

// The threshold is a fraction, not a percentage: 0.3 fires at 300 of 1000 HP.
int MapSetLifeCB(lua_State* L) { return AddMapCallback<CMapLifeCallback>(L, "setLifeCB", &RatioAt2); }
int MapSetComboCB(lua_State* L) { return AddMapCallback<CMapComboCallback>(L, "setComboCB", &CountAt2); }

int MapKillAction(lua_State* L)
{
    static const char* const kName = "killAction";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::int32_t id = CheckIntArg(L, 1, kName);
    const std::int32_t kind = CheckIntArg(L, 2, kName);
    if (CCharacter* character = CharacterById(*scene, id))
        character->GetActionList().KillByKind(kind);
    return 0;
}

int MapSetLeader(lua_State* L)
{
    static const char* const kName = "setLeader";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::int32_t id = CheckIntArg(L, 1, kName);
    const std::int32_t leaderId = CheckIntArg(L, 2, kName);
    CCharacter* character = CharacterById(*scene, id);
    CCharacter* leader = CharacterById(*scene, leaderId);
    // Both ids must be found; otherwise the character's present leader is left alone.
    if (character && leader)
        character->SetLeader(leader->GetWorldSelf());
    return 0;
}

// ---- duel

int MapSetupDuel(lua_State* L)
{
    static const char* const kName = "setupduel";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::string definition = StringArgAt(L, 1, kName);
    const std::int32_t entry = CheckIntArg(L, 2, kName);
    CSpawnSpec options;
    if (lua_gettop(L) == 3 && lua_type(L, 3) == LUA_TTABLE)
        options = ReadOptions(L, 3);
    // Set after the script's table is read, so an arena value given there is overwritten.
    options["arena"] = "1";
    std::vector<bren::ref_object<CCharacter>> members = BuildArenaDuel(definition, entry, options);
    if (members.empty()) {
        LogNothingMade(kName, "members in " + definition + " entry " + std::to_string(entry));
        return 0;
    }
    for (const bren::ref_object<CCharacter>& member : members) {
        scene->AddEntity(ActorRef(member));
        AddAppearance(*member, 60);
        // One id is pushed per member, in the order of the list, and the return value tells Lua
        // how many: two members give the script two results.
        lua_pushnumber(L, member->GetId());
    }
    return static_cast<int>(members.size());
}

} // namespace thv
