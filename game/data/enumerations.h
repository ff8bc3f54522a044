#pragma once
// The game's enumerations and the converters between their numbers and the names that data
// files, save files and scripts use. Comparisons are exact and case-sensitive; unknown text
// gives the converter's default number and unknown numbers its default name ("unknown" or
// "null"). Every converter is pure except EquipPartFromName, whose map is built on first use.
#include <cstdint>
#include <string>
#include <string_view>

namespace thv {

// Game modes of a player: 1 "scenario", 2 "free", 3 "mission", 4 "multi", 5 "network",
// 6 "practice", 10 "regist".
const char* GameModeName(std::uint8_t mode);
std::uint8_t GameModeFromName(const std::string& name);

// Script variables scoped by mode: "sc" in scenario, "fr" in free play, "rg" otherwise.
const char* ScopePrefix(std::uint8_t mode);
std::string MakeScopedVariableName(std::uint8_t mode, const std::string& name);

// Stat flags selecting a slot of a parameter block.
enum : std::uint32_t {
    kStatLevel = 0x1,
    kStatHp = 0x2,
    kStatStr = 0x4,
    kStatDex = 0x8,
    kStatVit = 0x10,
    kStatInt = 0x20,
    kStatCon = 0x40,
    kStatMen = 0x80,
    kElementFire = 0x100,
    kElementWater = 0x200,
    kElementWind = 0x400,
    kElementSoil = 0x800,
    kElementLight = 0x1000,
    kElementDark = 0x2000,
    kElementBomb = kElementFire | kElementWind,
    kElementIce = kElementWater | kElementSoil,
    kElementThunder = kElementWater | kElementWind,
    kElementSand = kElementFire | kElementSoil,
    kMob1 = 0x4000,
    kMob6 = 0x80000,
    kStatPhysicalAtk = 0x4000000,
    kStatPhysicalDexAtk = kStatPhysicalAtk | kStatDex,
    kStatPhysicalIntAtk = kStatPhysicalAtk | kStatInt,
    kStatPhysicalDef = 0x8000000,
    kStatMagicAtk = 0x10000000,
    kStatMagicDef = 0x20000000,
};
std::uint32_t StatFromName(const std::string& name);
// The first resistance flag ("r_fire"); "r_water" to "r_dark" follow bit by bit.
constexpr std::uint32_t kResistFire = 0x100000;

// Element and mob codes of the attack tables and item records: 0 none, 1-6 the base
// elements, 7-10 bomb, ice, thunder, sand, 11-16 mob1-mob6; other codes 0, logged as a data
// error ("Bad Element:" + code).
std::uint32_t ElementFlagFromCode(std::uint32_t code);
// "fire" ... "sand" for the ten element flags, "null" otherwise.
const char* ElementName(std::uint32_t flag);
// fire 0 ... sand 9, anything else 10.
std::int32_t ElementIndex(std::uint32_t flag);
// "mob1" ... "mob6" for 0x4000 ... 0x80000, "null" otherwise.
const char* MobKindName(std::uint32_t flag);

// A flag of fewer than two bits answers itself; otherwise its lowest set bit and the next one.
std::uint32_t FirstElementOf(std::uint32_t flag);
std::uint32_t SecondElementOf(std::uint32_t flag);
// The resistance flag (element << 12) of one of the ten element flags, else 0.
std::uint32_t ResistanceFlagOf(std::uint32_t flag);
// The element of six values (fire, water, wind, soil, light, dark) whose largest values lie
// within a tenth of each other; 0 when they make no element.
std::uint32_t DominantElement(const std::int32_t values[6]);

// Ailment bits: 0x01 faint, 0x02 burn, 0x04 freeze, 0x08 shock, 0x10 stop, 0x20 stone,
// 0x40 poison; "all" is 0x7F.
std::uint32_t AilmentMaskFromText(const std::string& text);
std::string AilmentText(std::uint32_t mask);

// Item kinds: 1 "normal", 2 "important", 4 "tune", 5 "skill", 6 "magic", 7 "equip",
// 8 "mobcore", 9 "rgcombo", 100 "money".
const char* ItemKindName(std::int32_t kind);
std::int32_t ItemKindFromName(std::string_view name);
// The kind an item id falls in; the registered-combo id 500000 is kind 9.
std::int32_t ItemKindOfId(std::uint32_t id);
constexpr std::uint32_t kRegisteredComboItemId = 500000;

// Shop and map-item flags ("cheap" 0x01 ... "shop_free" 0x80, unknown 0).
std::uint32_t ShopFlagFromName(const std::string& name);
// Slot kind of a text by its prefix ("weapon..." 3); 9 when none matches.
std::int32_t SlotKindFromText(const std::string& text);

// Weapon and armour kinds ("knife" 0 ... "shoes2" 42).
std::int32_t WeaponKindFromName(const std::string& name);
const char* WeaponKindName(std::int32_t kind);
// "knf", "swd", "axe" or "rod" for a kind byte.
const char* WeaponClassCode(std::uint8_t kind);
// The class code, "A" (alternate) or "B", then "0_0": a plain sword gives "swdB0_0".
std::string WeaponMotionName(std::uint8_t kind, bool alternate);
constexpr std::uint8_t kUnarmedWeaponKind = 2;

// Equipment part of a name ("weapon" 80, "ring" 90, ...), 255 when unknown.
std::uint8_t EquipPartFromName(const std::string& name);

// Union of "attack" 0x01, "magic" 0x02, "support" 0x04, "regene" 0x08, "raise" 0x10 over the
// "|"-separated parts of the text.
std::uint32_t SkillKindMask(const std::string& text);

// "player"/"partner" 1, "npc" 2, "enemy" -2, other -1.
std::int32_t UnitSideFromName(const std::string& name);
// 0 "normal", 1 "battle"; by name only the first character counts ('n' 0, 'b' 1, else 255).
const char* BattleStateName(std::int32_t state);
std::uint8_t BattleStateFromName(const std::string& name);

// "common" 0, "male" 1, "famale" 2, other 255.
std::uint8_t GenderFromName(const std::string& name);
// Body region of a name: the equipment part table ("armor" 30, "weapon" 80, ...), 255 when unknown.
inline std::uint8_t RegionFromName(const std::string& name) { return EquipPartFromName(name); }
// Collision type of a geography piece: "fixed" 0, "static" 1, "dynamic" 2, other 255.
std::uint8_t CollisionTypeFromName(const std::string& name);
// "fixed" 0, "static" 1, "dynamic" 2; other text 0, so callers always store one of the three.
std::uint8_t ModelTypeFromName(const std::string& name);
// "visible" 1, "trod" 2, other 0.
std::uint8_t FillTrodModeFromName(const std::string& name);

// The 30 jobs by their three-letter codes ("SOL" 0 ... "NCR" 29).
constexpr std::int32_t kJobCount = 30;
const char* JobCode(std::uint8_t job);
std::uint8_t JobFromCode(const std::string& code);
// The job's display text: the string table's entry under its code; empty for other numbers.
std::string JobName(std::uint8_t job);

// "self" -2, an integer text that integer, anything else 0x80000000.
std::int32_t ParseHeroRef(const std::string& text);
constexpr std::int32_t kNoHeroRef = static_cast<std::int32_t>(0x80000000u);
bool IsSpecialRef(std::int32_t ref);
bool IsNoneRef(std::int32_t ref);

// Where something came from: bit 31 an enemy id, bit 30 an item reference, the id in the low
// 30 bits.
std::uint32_t MakeEnemySourceRef(std::uint32_t id);
std::uint32_t MakeItemSourceRef(std::uint32_t id);

// (level + 10) + (level + 10)^2 * k / 1000 in single precision, truncated toward zero.
std::int32_t LevelScaledValue(float coefficient, std::uint8_t level);
std::int32_t LevelScaledValueTimesTen(float coefficient, std::uint8_t level);
// Truncated toward zero and held within 32 bits (NaN gives 0): for stats computed from table
// and script values.
std::int32_t SaturateToInt(float value);
// Experience curve of a defeated enemy's value, capped at 999 (9 -> 9, 10 -> 11, 25 -> 47).
std::int32_t ExpCurveValue(std::int32_t x);

// "SS" (90 and above) ... "E"; "?" when the score is not valid.
const char* RankLetter(std::int32_t score, bool valid);
// ARGB colour of a rank letter text.
std::uint32_t RankColour(const std::string& letter);

// The share (0 to 1 in steps of 0.05) of an overlap that the second of two characters takes.
float PushShareFactor(std::uint8_t a, std::uint8_t b);

std::string FormatUInt(std::uint32_t value);

} // namespace thv
