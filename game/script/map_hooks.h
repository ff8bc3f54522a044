#pragma once
// The functions of the script library "map" that put enemies, pop points, breakables, map items
// and duel fighters into the running map, and those that hook into its characters by id.
#include <cstdint>
#include <string>

#include <lua.hpp>

#include "game/world/action/action.h"

namespace thv {

// Map item content kinds by the prefix of the item text: exactly "empty" 0, then "normal" 1, "weapon" 3,
// "ring" 4, "protector" 5, "skill" 6, "magic" 7, "money" 9, "tune" 2, "trap" 100; anything else
// money (9).
std::int32_t MapItemKindFromSpec(const std::string& spec);
// "null" 0, "cheap" 1, "red" 2, "blue" 4, "yellow" 8, "mobcore" 16, "exdungeon" 32,
// "shop_scenario" 64, "shop_free" 128; an unknown word 0.
std::uint8_t MapItemFlagFromName(const std::string& word);
// The flag words split at "|" (quotes ' and " group), or-ed.
std::uint8_t ParseMapItemFlags(const std::string& text);
// The money of a map item on a map of level L: R x c x (L + 5)^3 with R in 0.9 .. 1.1 and
// c = 0.15 for flags 2 or less, else 0.2; at least 1.
std::uint32_t MapItemMoney(std::uint8_t flags, std::uint32_t level);

inline constexpr std::int32_t kMapCallbackKind = 10000;

// A script run once when the character's hit points fall to a fraction of their maximum (0 or
// less: when they reach 0).
class CMapLifeCallback final : public CAction {
public:
    CMapLifeCallback(float threshold, const std::string& script);
    CAction* Clone() const override { return new CMapLifeCallback(threshold_, script_); }
    bool IsAlive() const override { return !script_.empty(); }
    void Step(CCharacter* owner, const CActionPosition* position) override;
    const std::string& GetScript() const { return script_; }

private:
    float threshold_;
    std::string script_;
    std::int32_t last_ = -1;
};

// A script run once when the character's combo count reaches the threshold.
class CMapComboCallback final : public CAction {
public:
    CMapComboCallback(std::int32_t threshold, const std::string& script);
    CAction* Clone() const override { return new CMapComboCallback(threshold_, script_); }
    bool IsAlive() const override { return !script_.empty(); }
    void Step(CCharacter* owner, const CActionPosition* position) override;

private:
    std::int32_t threshold_;
    std::string script_;
};

// Runs the script in a fresh state with the character's and the active player's globals, then
// empties the text.
void RunMapCallback(CCharacter& owner, std::string& script);

int MapAddEnemy(lua_State* L);
int MapAddPopPoint(lua_State* L);
int MapAddBreakable(lua_State* L);
int MapAddMapItem(lua_State* L);
int MapDeleteMapItem(lua_State* L);
int MapCountBox(lua_State* L);
int MapSetDeadAction(lua_State* L);
int MapSetDeadScript(lua_State* L);
int MapSetLifeCB(lua_State* L);
int MapSetComboCB(lua_State* L);
int MapKillAction(lua_State* L);
int MapSetLeader(lua_State* L);
int MapSetupDuel(lua_State* L);

} // namespace thv
