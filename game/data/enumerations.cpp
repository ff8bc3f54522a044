/*
 * Translates between the names used in game data and the numeric codes used in the program, and
 * holds small formulas for elements, levels, ranks and references. Most translations scan a
 * constant list through ValueOf or NameOf, and each caller picks its own answer for an unknown
 * entry, so 0, 255, -1 or a fallback name can all mean "not found". Elements are bit flags, and a
 * compound element is the sum of two basic bits, which the element functions take apart or build
 * up. The lists never change after construction, so the functions need no order of calls.
 */
#include "game/data/enumerations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/saturate.h"
#include "framework/core/text.h"
#include "game/app/game_data.h"

namespace thv {

namespace {

// One row of a translation list. Both searches below run from the first row, so an earlier row
// wins if a name or value appears twice.
template <typename Value>
struct Named {
    // NameOf hands out this very pointer, so it must refer to a string literal or other text that
    // lasts for the whole run.
    const char* name;
    Value value;
};

// The value of the name in the list, or the default.
template <typename Value, std::size_t N>
Value ValueOf(const Named<Value> (&list)[N], std::string_view name, Value fallback)
{
    // The string_view comparison checks the characters, exactly and with case, not the pointers.
    for (const auto& entry : list)
        if (name == entry.name)
            return entry.value;
    return fallback;
}

// The name of the value in the list, or the default.
template <typename Value, std::size_t N>
const char* NameOf(const Named<Value> (&list)[N], Value value, const char* fallback)
{
    for (const auto& entry : list)
        if (entry.value == value)
            return entry.name;
    return fallback;
}

const Named<std::uint8_t> kGameModes[] = {{"scenario", 1}, {"free", 2},     {"mission", 3}, {"multi", 4},
                                          {"network", 5},  {"practice", 6}, {"regist", 10}};

// Compound elements join two basic bits: bomb 0x500 is fire with wind, ice 0xA00 water with soil,
// thunder 0x600 water with wind, sand 0x900 fire with soil. Each r_ value is its element shifted
// left by 12, which ResistanceFlagOf relies on.
const Named<std::uint32_t> kStats[] = {
    {"lv", 0x1},          {"hp", 0x2},          {"str", 0x4},         {"dex", 0x8},
    {"vit", 0x10},        {"int", 0x20},        {"con", 0x40},        {"men", 0x80},
    {"fire", 0x100},      {"water", 0x200},     {"wind", 0x400},      {"soil", 0x800},
    {"light", 0x1000},    {"dark", 0x2000},     {"bomb", 0x500},      {"ice", 0xA00},
    {"thunder", 0x600},   {"sand", 0x900},      {"r_fire", 0x100000}, {"r_water", 0x200000},
    {"r_wind", 0x400000}, {"r_soil", 0x800000}, {"r_light", 0x1000000}, {"r_dark", 0x2000000},
    {"r_bomb", 0x500000}, {"r_ice", 0xA00000},  {"r_thunder", 0x600000}, {"r_sand", 0x900000},
    {"physical_atk", kStatPhysicalAtk}, {"physical_dex_atk", kStatPhysicalDexAtk},
    {"physical_int_atk", kStatPhysicalIntAtk}, {"physical_def", kStatPhysicalDef},
    {"magic_atk", kStatMagicAtk}, {"magic_def", kStatMagicDef},
    {"mob1", 0x4000},     {"mob2", 0x8000},     {"mob3", 0x10000},    {"mob4", 0x20000},
    {"mob5", 0x40000},    {"mob6", 0x80000}};

// Index = element code.
const std::uint32_t kElementCodes[17] = {0,       0x100,  0x200,   0x400,   0x800,   0x1000,
                                         0x2000,  0x500,  0xA00,   0x600,   0x900,   0x4000,
                                         0x8000,  0x10000, 0x20000, 0x40000, 0x80000};

// Index = ElementIndex.
const Named<std::uint32_t> kElements[] = {{"fire", 0x100},  {"water", 0x200}, {"wind", 0x400}, {"soil", 0x800},
                                          {"light", 0x1000}, {"dark", 0x2000}, {"bomb", 0x500}, {"ice", 0xA00},
                                          {"thunder", 0x600}, {"sand", 0x900}};

// The same bits CEnemyRecord::Parse makes from a kind byte: kind 1 gives 1 << 14, which is 0x4000.
const Named<std::uint32_t> kMobKinds[] = {{"mob1", 0x4000},  {"mob2", 0x8000},  {"mob3", 0x10000},
                                          {"mob4", 0x20000}, {"mob5", 0x40000}, {"mob6", 0x80000}};

// In bit order.
const char* const kAilments[] = {"faint", "burn", "freeze", "shock", "stop", "stone", "poison"};

const Named<std::int32_t> kItemKinds[] = {{"normal", 1}, {"important", 2}, {"tune", 4},    {"skill", 5},   {"magic", 6},
                                          {"equip", 7},  {"mobcore", 8},   {"rgcombo", 9}, {"money", 100}};

// Apart from "null", each name is one bit, so flags can be combined.
const Named<std::uint32_t> kShopFlags[] = {{"null", 0},      {"cheap", 0x01},     {"red", 0x02},
                                           {"blue", 0x04},   {"yellow", 0x08},    {"mobcore", 0x10},
                                           {"exdungeon", 0x20}, {"shop_scenario", 0x40}, {"shop_free", 0x80}};

// Tested in this order, as prefixes.
const Named<std::int32_t> kSlotKinds[] = {{"empty", 0}, {"normal", 1}, {"weapon", 3}, {"ring", 4},  {"protector", 5},
                                          {"skill", 6}, {"magic", 7},  {"money", 9},  {"tune", 2},  {"trap", 100}};

// The numbers are grouped and have gaps; WeaponClassCode depends on the order of the lowest ones.
const Named<std::int32_t> kWeaponKinds[] = {
    {"knife", 0},   {"rapier", 1},  {"sword", 2},   {"simitar", 3}, {"katana", 4},  {"axe", 5},    {"hammer", 6},
    {"rod", 7},     {"club", 8},    {"ring", 10},   {"armor0", 20}, {"armor1", 21}, {"armor2", 22}, {"glove0", 30},
    {"glove1", 31}, {"glove2", 32}, {"shoes0", 40}, {"shoes1", 41}, {"shoes2", 42}};

const Named<std::uint32_t> kSkillKinds[] = {
    {"attack", 0x01}, {"magic", 0x02}, {"support", 0x04}, {"regene", 0x08}, {"raise", 0x10}};

const Named<std::int32_t> kUnitSides[] = {{"player", 1}, {"partner", 1}, {"npc", 2}, {"enemy", -2}};

const Named<std::uint8_t> kGenders[] = {{"common", 0}, {"male", 1}, {"famale", 2}};
const Named<std::uint8_t> kModelTypes[] = {{"fixed", 0}, {"static", 1}, {"dynamic", 2}};
const Named<std::uint8_t> kFillTrodModes[] = {{"visible", 1}, {"trod", 2}};

// The position is the job number. Raising kJobCount without adding codes would leave null pointers
// at the end, which JobFromCode would then compare against.
const char* const kJobCodes[kJobCount] = {"SOL", "HRD", "BRV", "SVR", "AVR", "APL", "THF", "NIN", "WAR", "BRK",
                                          "KNT", "GRL", "CLC", "SNT", "MAG", "WIZ", "ENC", "DRU", "ALC", "HMT",
                                          "FNC", "SDM", "GLD", "SAM", "CRD", "PLD", "WLK", "SAG", "SMN", "NCR"};

// Accepts the ten listed values only: a mix such as 0x300, fire with water, is no element, and
// neither is a mob kind bit.
bool IsElementFlag(std::uint32_t flag)
{
    for (const auto& e : kElements)
        if (e.value == flag)
            return true;
    return false;
}

// Starting rfind at position 0 tests the beginning alone, without searching the rest of the text.
bool HasPrefix(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

const char* GameModeName(std::uint8_t mode) { return NameOf(kGameModes, mode, "unknown"); }
std::uint8_t GameModeFromName(const std::string& name) { return ValueOf(kGameModes, name, std::uint8_t{0}); }

const char* ScopePrefix(std::uint8_t mode)
{
    // Modes other than 1 and 2, unknown ones included, share the "rg" prefix.
    return mode == 1 ? "sc" : mode == 2 ? "fr" : "rg";
}

std::string MakeScopedVariableName(std::uint8_t mode, const std::string& name)
{
    // The prefix is joined without a separator: mode 2 and "door" give "frdoor".
    return ScopePrefix(mode) + name;
}

std::uint32_t StatFromName(const std::string& name) { return ValueOf(kStats, name, 0u); }

std::uint32_t ElementFlagFromCode(std::uint32_t code)
{
    // The limit is the length of kElementCodes and must change with it.
    if (code < 17)
        return kElementCodes[code];
    // A data error: such a code reads as no element.
    bren::WriteLog(bren::FormatString("Bad Element:%u", code), "");
    return 0;
}

const char* ElementName(std::uint32_t flag) { return NameOf(kElements, flag, "null"); }

std::int32_t ElementIndex(std::uint32_t flag)
{
    // 10 is the length of kElements, and returned below it means "no element"; an array indexed
    // with the result needs an eleventh place or a check.
    for (std::int32_t i = 0; i < 10; ++i)
        if (kElements[i].value == flag)
            return i;
    return 10;
}

const char* MobKindName(std::uint32_t flag) { return NameOf(kMobKinds, flag, "null"); }

std::uint32_t FirstElementOf(std::uint32_t flag)
{
    // Subtracting one flips the lowest set bit and all below it, so the AND is zero exactly when
    // at most one bit is set.
    if ((flag & (flag - 1)) == 0)
        return flag; // no bit or one bit
    // A value ANDed with its two's complement keeps the lowest set bit: bomb 0x500 gives fire
    // 0x100.
    return flag & (~flag + 1);
}

std::uint32_t SecondElementOf(std::uint32_t flag)
{
    // A single element is returned unchanged, so both halves of a basic element are the same flag.
    if ((flag & (flag - 1)) == 0)
        return flag;
    // Removes the lowest bit, and the next line isolates the lowest of what remains: 0x500 leaves
    // 0x400, wind.
    const std::uint32_t rest = flag & (flag - 1);
    return rest & (~rest + 1);
}

std::uint32_t ResistanceFlagOf(std::uint32_t flag)
{
    // Fire 0x100 becomes 0x100000 and bomb 0x500 becomes 0x500000. The check matters because a
    // shifted mob bit would land on a bit that is not a resistance.
    return IsElementFlag(flag) ? flag << 12 : 0;
}

// Takes the six values in the order fire, water, wind, soil, light, dark and gathers those close
// to the highest. Fire 100 and wind 95 with the rest 0 give 0x500, bomb; fire 100 and water 95
// give 0x300, which is no element, so the answer is 0.
std::uint32_t DominantElement(const std::int32_t values[6])
{
    // 64 bits keep the differences and the absolute value from overflowing at the ends of the
    // 32-bit range.
    std::int64_t maximum = values[0];
    std::uint32_t set = kElementFire;
    std::int64_t tenth = std::llabs(maximum) / 10;
    for (int i = 1; i < 6; ++i) {
        const std::int64_t v = values[i];
        const std::uint32_t element = kElementFire << i;
        if (v > maximum) {
            // A new maximum more than a tenth of the old one ahead discards what was gathered; a
            // narrower lead joins it. From fire 100, wind 105 gives fire with wind, while 111
            // gives wind alone.
            set = v - maximum > tenth ? element : set | element;
            maximum = v;
            tenth = std::llabs(maximum) / 10;
        } else if (std::llabs(maximum - v) <= tenth) {
            set |= element;
        }
    }
    // Six zeros also end here as 0, because all of them tie and the six bits together match no
    // element.
    return IsElementFlag(set) ? set : 0;
}

std::uint32_t AilmentMaskFromText(const std::string& text)
{
    if (text == "all")
        return 0x7F;
    std::uint32_t mask = 0;
    // Names are found anywhere in the text, so the separator does not matter: "burn|stone" sets
    // bits 1 and 5, 0x22.
    for (std::uint32_t i = 0; i < 7; ++i)
        if (text.find(kAilments[i]) != std::string::npos)
            mask |= 1u << i;
    return mask;
}

std::string AilmentText(std::uint32_t mask)
{
    // Bits above the seven ailments are ignored. The result reads back through AilmentMaskFromText
    // to the same seven bits, with empty text for none.
    if ((mask & 0x7F) == 0x7F)
        return "all";
    std::string text;
    for (std::uint32_t i = 0; i < 7; ++i) {
        if ((mask & (1u << i)) == 0)
            continue;
        if (!text.empty())
            text += "|";
        text += kAilments[i];
    }
    return text;
}

const char* ItemKindName(std::int32_t kind) { return NameOf(kItemKinds, kind, "unknown"); }
std::int32_t ItemKindFromName(std::string_view name) { return ValueOf(kItemKinds, name, 0); }

// The first matching range decides, with both bounds included, so the order of the tests matters
// where ranges overlap.
std::int32_t ItemKindOfId(std::uint32_t id)
{
    auto in = [id](std::uint32_t low, std::uint32_t high) { return id >= low && id <= high; };
    if (in(1, 999))
        return 1;
    if (in(9001, 9999))
        return 2;
    if (in(1011, 1186))
        return 4;
    if (in(6000, 6999))
        return 5;
    if (in(7000, 7999))
        return 6;
    // The registered combo's id lies inside the equipment range and must win over it.
    if (id == kRegisteredComboItemId)
        return 9;
    if (in(3000, 5999) || in(15000, 17999) || in(100000, 999999))
        return 7;
    // Everything outside the ranges counts as a mob core, including 0, gaps such as 1000 to 1010,
    // and the drop id -1 once converted to unsigned.
    return 8;
}

std::uint32_t ShopFlagFromName(const std::string& name) { return ValueOf(kShopFlags, name, 0u); }

std::int32_t SlotKindFromText(const std::string& text)
{
    // Text after the kind name is allowed, so "weapon2" gives 3. Text that matches nothing gets 9,
    // the same as "money".
    for (const auto& kind : kSlotKinds)
        if (HasPrefix(text, kind.name))
            return kind.value;
    return 9;
}

// An unknown name gives 0, which is also the knife.
std::int32_t WeaponKindFromName(const std::string& name) { return ValueOf(kWeaponKinds, name, 0); }
const char* WeaponKindName(std::int32_t kind) { return NameOf(kWeaponKinds, kind, "unknown"); }

const char* WeaponClassCode(std::uint8_t kind)
{
    if (kind <= 1)
        return "knf";
    if (kind <= 4)
        return "swd";
    if (kind <= 6)
        return "axe";
    // Every kind from 7 up ends here, the armour, glove and shoe numbers included.
    return "rod";
}

std::string WeaponMotionName(std::uint8_t kind, bool alternate)
{
    // Kind 3 with alternate set gives "swdA0_0".
    return std::string(WeaponClassCode(kind)) + (alternate ? "A" : "B") + "0_0";
}

std::uint8_t EquipPartFromName(const std::string& name)
{
    // Built once, on the first call. Several names lead to the same part, such as "shoes" and
    // "foot" to 50.
    static const std::map<std::string, std::uint8_t> parts = {
        {"hair", 10},      {"face", 20},        {"armor", 30},  {"glove", 40},       {"shoes", 50},
        {"foot", 50},      {"accessory", 60},   {"acs", 60},    {"accessory_a", 60}, {"acs_a", 60},
        {"accessory_b", 70}, {"acs_b", 70},     {"weapon", 80}, {"ring", 90},        {"leg", 100},
        {"base", 110}};
    auto it = parts.find(name);
    return it != parts.end() ? it->second : 255;
}

std::uint32_t SkillKindMask(const std::string& text)
{
    std::vector<std::string> parts;
    bren::TokenizeString(text, parts, {"|"}, {"'", "\""}, false);
    std::uint32_t mask = 0;
    // Each part must match a whole name, and an unknown one adds no bit: "attack|magic" gives
    // 0x03.
    for (const std::string& part : parts)
        mask |= ValueOf(kSkillKinds, part, 0u);
    return mask;
}

// The -1 for an unknown name is distinct from the enemy side, -2.
std::int32_t UnitSideFromName(const std::string& name) { return ValueOf(kUnitSides, name, -1); }

const char* BattleStateName(std::int32_t state)
{
    return state == 0 ? "normal" : state == 1 ? "battle" : "unknown";
}

std::uint8_t BattleStateFromName(const std::string& name)
{
    if (name.empty())
        return 255;
    // Only the first letter counts, in lower case.
    return name[0] == 'n' ? 0 : name[0] == 'b' ? 1 : 255;
}

std::uint8_t CollisionTypeFromName(const std::string& name)
{
    return name == "fixed" ? 0 : name == "static" ? 1 : name == "dynamic" ? 2 : 255;
}

// An unknown gender gives 255, while the two functions below answer 0, which for the model type is
// also "fixed".
std::uint8_t GenderFromName(const std::string& name) { return ValueOf(kGenders, name, std::uint8_t{255}); }
std::uint8_t ModelTypeFromName(const std::string& name) { return ValueOf(kModelTypes, name, std::uint8_t{0}); }
std::uint8_t FillTrodModeFromName(const std::string& name) { return ValueOf(kFillTrodModes, name, std::uint8_t{0}); }

const char* JobCode(std::uint8_t job)
{
    return job < kJobCount ? kJobCodes[job] : "";
}

std::uint8_t JobFromCode(const std::string& code)
{
    for (std::int32_t i = 0; i < kJobCount; ++i)
        if (code == kJobCodes[i])
            return static_cast<std::uint8_t>(i);
    return 255;
}

std::string JobName(std::uint8_t job)
{
    // Checked before the code is used as the key of the text lookup, since the array has no entry
    // there.
    if (job >= kJobCount)
        return std::string();
    return LookupText(kJobCodes[job]);
}

std::int32_t ParseHeroRef(const std::string& text)
{
    if (text == "self")
        return -2;
    std::int32_t value = 0;
    // Text that is neither "self" nor a number gives kNoHeroRef.
    return bren::ParseInt(text.c_str(), value) ? value : kNoHeroRef;
}

// Seen as unsigned, -16 to -1 are the highest values, so one comparison covers them all, including
// the -2 of "self".
bool IsSpecialRef(std::int32_t ref) { return static_cast<std::uint32_t>(ref) >= 0xFFFFFFF0u; }
bool IsNoneRef(std::int32_t ref) { return ref == -1; }

// The top two bits tell the source apart and the lower 30 hold the id: 5 becomes 0x80000005 for an
// enemy and 0x40000005 for an item. Higher id bits are cut off.
std::uint32_t MakeEnemySourceRef(std::uint32_t id) { return (id & 0x3FFFFFFFu) | 0x80000000u; }
std::uint32_t MakeItemSourceRef(std::uint32_t id) { return (id & 0x3FFFFFFFu) | 0x40000000u; }

std::int32_t LevelScaledValue(float coefficient, std::uint8_t level)
{
    const float x = static_cast<float>(level) + 10.0f;
    const float value = x + x * x * (coefficient * 0.001f);
    // Level 10 with coefficient 500 gives x = 20 and 20 + 400 * 0.5 = 220. The cast drops the
    // fraction and does not saturate, so callers must keep the result within 32 bits, as
    // ApplyEnemyStats does by limiting its hit-point coefficient.
    return static_cast<std::int32_t>(value);
}

std::int32_t LevelScaledValueTimesTen(float coefficient, std::uint8_t level)
{
    // The fraction is dropped before multiplying, so the result is a multiple of ten.
    return LevelScaledValue(coefficient, level) * 10;
}

std::int32_t SaturateToInt(float value) { return bren::SaturateToInt32(value); }

std::int32_t ExpCurveValue(std::int32_t x)
{
    // For x from 0 up, the step to x adds 1 + x / 10, summed here without a loop. For 25, q is 2
    // and r is 5: 25 + 10 + 6 * 2 = 47. The 64-bit type holds the square term of a large x until
    // the result is capped at 999.
    const std::int64_t q = x / 10;
    const std::int64_t r = x - 10 * q;
    std::int64_t value = x;
    if (q >= 2)
        value += 10 * (q - 1) * q / 2; // 10 + 20 + ... + 10(q - 1)
    if (r >= 0)
        value += (r + 1) * q;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, 999));
}

const char* RankLetter(std::int32_t score, bool valid)
{
    if (!valid)
        return "?";
    // The limits are tested from the top down, so each needs only its lower bound: 85 fails 90 and
    // gets "S".
    if (score >= 90)
        return "SS";
    if (score >= 80)
        return "S";
    if (score >= 70)
        return "A";
    if (score >= 60)
        return "B";
    if (score >= 50)
        return "C";
    if (score >= 40)
        return "D";
    return "E";
}

std::uint32_t RankColour(const std::string& letter)
{
    // Only the first letter matters, so "S" and "SS" share a colour; "?" and empty text get the
    // last one.
    const char first = letter.empty() ? '\0' : letter[0];
    if (first == 'S')
        return 0xFFFFE080u;
    if (first == 'A' || first == 'B')
        return 0xFFFF8080u;
    if (first == 'C' || first == 'D' || first == 'E')
        return 0xFF8080FFu;
    return 0xFFFFFFFFu;
}

float PushShareFactor(std::uint8_t a, std::uint8_t b)
{
    // Must come before the 255 test, so that two values of 255 share equally.
    if (a == b)
        return 0.5f;
    if (b == 255)
        return 1.0f;
    // The difference is limited to 10 either way, which keeps the share between 0 and 1. With a =
    // 3 and b = 8 it is 15 * 0.05 = 0.75, and swapping them gives 0.25.
    const int difference = std::clamp(static_cast<int>(b) - static_cast<int>(a), -10, 10);
    return static_cast<float>(difference + 10) * 0.05f;
}

std::string FormatUInt(std::uint32_t value) { return bren::FormatString("%u", value); }

} // namespace thv
