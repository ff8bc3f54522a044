/*
 * Checks the functions that turn names, codes, ids and bit masks into one another, and a few
 * number formulas, mostly through tables of inputs and expected answers. The plain tests call the
 * functions directly and prepare nothing. The two fixture tests at the end need more: one reads
 * the log that bad element codes leave, the other loads texts into the global string table and
 * clears it again. The answer for an unknown input differs between functions, for example 0, 255,
 * 8 or 9, so the edge rows matter as much as the ordinary ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "tests/game/data/tables_fixture.h"

namespace {

using namespace thv;

TEST(Enumerations, NamesOfModesScopesAndStates)
{
    // Only modes 1 and 2 have a prefix of their own; the other codes here, unknown ones included,
    // share rg.
    const struct {
        std::uint8_t mode;
        const char* name;
        const char* prefix;
    } modes[] = {{1, "scenario", "sc"}, {2, "free", "fr"},      {3, "mission", "rg"}, {4, "multi", "rg"},
                 {5, "network", "rg"},  {6, "practice", "rg"},  {10, "regist", "rg"}, {7, "unknown", "rg"},
                 {9, "unknown", "rg"},  {0, "unknown", "rg"}};
    for (const auto& m : modes) {
        EXPECT_STREQ(GameModeName(m.mode), m.name) << int(m.mode);
        EXPECT_EQ(MakeScopedVariableName(m.mode, "x"), std::string(m.prefix) + "x") << int(m.mode);
        // Several codes share the name unknown, so it cannot lead back to one code and is kept out
        // of the round trip.
        if (std::string(m.name) != "unknown") {
            EXPECT_EQ(GameModeFromName(m.name), m.mode);
        }
    }
    EXPECT_EQ(GameModeFromName("Scenario"), 0); // case matters

    EXPECT_STREQ(BattleStateName(0), "normal");
    EXPECT_STREQ(BattleStateName(1), "battle");
    EXPECT_STREQ(BattleStateName(2), "unknown");
    // The first letter alone explains these rows: n gives 0, b gives 1, and a capital, another
    // letter or an empty text gives 255.
    const std::pair<const char*, int> states[] = {{"normal", 0}, {"nothing", 0}, {"battle", 1}, {"b", 1},
                                                  {"Battle", 255}, {"", 255}, {"x", 255}};
    for (const auto& [text, state] : states)
        EXPECT_EQ(BattleStateFromName(text), state) << text;

    const std::pair<const char*, int> small[] = {{"common", 0}, {"male", 1}, {"famale", 2}, {"female", 255}};
    for (const auto& [text, v] : small)
        EXPECT_EQ(GenderFromName(text), v) << text;
    // An unknown model type gives 0, the same as fixed, so a caller cannot tell the two apart. The
    // gender lookup above answers 255 instead.
    const std::pair<const char*, int> types[] = {{"fixed", 0}, {"static", 1}, {"dynamic", 2}, {"Dynamic", 0}, {"", 0}};
    for (const auto& [text, v] : types)
        EXPECT_EQ(ModelTypeFromName(text), v) << text;
    const std::pair<const char*, int> fills[] = {{"visible", 1}, {"trod", 2}, {"all", 0}};
    for (const auto& [text, v] : fills)
        EXPECT_EQ(FillTrodModeFromName(text), v) << text;
    // The sign separates the sides: player and partner share 1, npc is 2, while enemy and boss are
    // negative.
    const std::pair<const char*, int> sides[] = {{"player", 1}, {"partner", 1}, {"npc", 2}, {"enemy", -2}, {"boss", -1}};
    for (const auto& [text, v] : sides)
        EXPECT_EQ(UnitSideFromName(text), v) << text;
}

TEST(Enumerations, StatsAndElements)
{
    // Mixed elements are two basic bits together: bomb 0x500 is fire 0x100 with wind 0x400. The r_
    // names are the element flag shifted left by 12, so thunder 0x600 becomes 0x600000. Names are
    // case-sensitive, and an unknown one gives 0.
    const std::pair<const char*, std::uint32_t> stats[] = {
        {"lv", 0x1},          {"men", 0x80},          {"fire", 0x100},        {"dark", 0x2000},
        {"bomb", 0x500},      {"sand", 0x900},        {"r_fire", 0x100000},   {"r_thunder", 0x600000},
        {"mob1", 0x4000},     {"mob6", 0x80000},      {"physical_atk", 0x4000000}, {"physical_dex_atk", 0x4000008},
        {"physical_int_atk", 0x4000020}, {"magic_def", 0x20000000}, {"LV", 0}, {"", 0}};
    for (const auto& [name, flag] : stats)
        EXPECT_EQ(StatFromName(name), flag) << name;

    // Code -> flag -> name and index, for all 17 codes and one beyond.
    const struct {
        std::uint32_t code, flag;
        const char* name;
        std::int32_t index;
    } elements[] = {{0, 0, "null", 10},        {1, 0x100, "fire", 0},      {2, 0x200, "water", 1},
                    {3, 0x400, "wind", 2},     {4, 0x800, "soil", 3},      {5, 0x1000, "light", 4},
                    {6, 0x2000, "dark", 5},    {7, 0x500, "bomb", 6},      {8, 0xA00, "ice", 7},
                    {9, 0x600, "thunder", 8},  {10, 0x900, "sand", 9},     {11, 0x4000, "null", 10},
                    {16, 0x80000, "null", 10}};
    // Codes 7 to 10 are the mixed elements. Codes from 11 on are mob kinds, 0x4000 shifted left by
    // code - 11, so 16 gives 0x80000; as elements they have the name null and the index 10.
    for (const auto& e : elements) {
        EXPECT_EQ(ElementFlagFromCode(e.code), e.flag) << e.code;
        EXPECT_STREQ(ElementName(e.flag), e.name) << e.code;
        EXPECT_EQ(ElementIndex(e.flag), e.index) << e.code;
    }
    EXPECT_STREQ(MobKindName(0x4000), "mob1");
    EXPECT_STREQ(MobKindName(0x80000), "mob6");
    EXPECT_STREQ(MobKindName(0x100), "null");

    // For a pair the first element is the lower bit and the second the higher one. A single
    // element answers itself to both, and 0 stays 0.
    EXPECT_EQ(FirstElementOf(kElementBomb), kElementFire);
    EXPECT_EQ(SecondElementOf(kElementBomb), kElementWind);
    EXPECT_EQ(FirstElementOf(kElementWater), kElementWater);
    EXPECT_EQ(SecondElementOf(kElementWater), kElementWater);
    EXPECT_EQ(SecondElementOf(0), 0u);
    // Ice is 0xA00, shifted left by 12. Fire with light is 0x1100, which is no element, so the
    // answer is 0 and not the shifted bits.
    EXPECT_EQ(ResistanceFlagOf(kElementIce), 0xA00000u);
    EXPECT_EQ(ResistanceFlagOf(kElementFire | kElementLight), 0u);

    const struct {
        // Values stand in the order fire, water, wind, soil, light, dark. Values within a tenth of
        // the largest join it, and the joined bits must form a known element, otherwise the result
        // is 0. With 100 for fire the limit is 90: wind at 95 makes bomb, wind at 89 leaves fire
        // alone.
        std::int32_t v[6];
        std::uint32_t element;
    } dominant[] = {
        {{100, 95, 0, 0, 0, 0}, 0},                           // fire + water is no element
        {{100, 0, 95, 0, 0, 0}, kElementBomb},                // within a tenth: the pair
        {{100, 0, 89, 0, 0, 0}, kElementFire},                // beyond a tenth
        {{0, 0, 0, 0, 50, 0}, kElementLight},                 // a larger later value takes over
        {{10, 0, 0, 60, 55, 0}, 0},                           // soil + light
        {{10, 0, 0, 50, 0, 54}, 0},                           // dark within a tenth of soil joins it
        {{-5, -20, -30, -40, -50, -60}, kElementFire},        // negative values
        {{0, 0, 0, 0, 0, 0}, 0}};                             // all six tie
    for (const auto& d : dominant)
        EXPECT_EQ(DominantElement(d.v), d.element) << d.v[0] << "," << d.v[1] << "," << d.v[2] << "," << d.v[3];
}

TEST(Enumerations, Ailments)
{
    // Ailment words are found anywhere in the text, whatever separates them, so heartburn counts
    // as burn and a space or comma works like a bar. The word all counts only as the whole text:
    // in all|faint just faint is taken.
    const std::pair<const char*, std::uint32_t> masks[] = {{"all", 0x7F},           {"faint|burn", 0x03},
                                                           {"heartburn", 0x02},     {"all|faint", 0x01},
                                                           {"stone poison", 0x60},  {"", 0},
                                                           {"Burn", 0},             {"shock,stop,freeze", 0x1C}};
    for (const auto& [text, mask] : masks)
        EXPECT_EQ(AilmentMaskFromText(text), mask) << text;
    // Only the low seven bits count, so 0xFF reads as all and 0x80 alone gives an empty text. Set
    // bits are listed from the lowest up: 0x05 is faint, then freeze.
    const std::pair<std::uint32_t, const char*> texts[] = {
        {0x7F, "all"}, {0xFF, "all"}, {0x40, "poison"}, {0x05, "faint|freeze"}, {0, ""}, {0x80, ""}};
    for (const auto& [mask, text] : texts)
        EXPECT_EQ(AilmentText(mask), text) << mask;
}

TEST(Enumerations, ItemsShopsAndSlots)
{
    // The ids sit on the edges of the ranges, such as 1186 and 1187 or 17999 and 18000. Kind 8
    // also answers ids outside the other ranges, 0 and 1000000 among them. 500000 has kind 9
    // although 499999 and 999999 have kind 7.
    const std::pair<std::uint32_t, std::int32_t> ids[] = {
        {0, 8},      {1, 1},       {999, 1},     {1000, 8},    {1011, 4},     {1186, 4},     {1187, 8},
        {3000, 7},   {5999, 7},    {6000, 5},    {7999, 6},    {9001, 2},     {9999, 2},     {15000, 7},
        {17999, 7},  {18000, 8},   {100000, 7},  {500000, 9},  {499999, 7},   {999999, 7},   {1000000, 8}};
    for (const auto& [id, kind] : ids)
        EXPECT_EQ(ItemKindOfId(id), kind) << id;
    EXPECT_STREQ(ItemKindName(9), "rgcombo");
    EXPECT_STREQ(ItemKindName(100), "money");
    EXPECT_STREQ(ItemKindName(3), "unknown");
    EXPECT_EQ(ItemKindFromName("mobcore"), 8);
    EXPECT_EQ(ItemKindFromName("Money"), 0);

    EXPECT_EQ(ShopFlagFromName("shop_free"), 0x80u);
    EXPECT_EQ(ShopFlagFromName("mobcore"), 0x10u);
    EXPECT_EQ(ShopFlagFromName("green"), 0u);
    // 9 is the answer when nothing matches, the empty text included. A known word may be followed
    // by more text, as weapon_sword shows.
    const std::pair<const char*, std::int32_t> slots[] = {{"empty", 0},   {"weapon_sword", 3}, {"ring", 4},
                                                          {"tune", 2},    {"trap1", 100},      {"moneybag", 9},
                                                          {"armor", 9},   {"", 9},             {"normalize", 1}};
    for (const auto& [text, kind] : slots)
        EXPECT_EQ(SlotKindFromText(text), kind) << text;
}

TEST(Enumerations, WeaponsPartsAndSkills)
{
    // Checked in both directions. The kind numbers have gaps, and 9, lying in one, is named
    // unknown below.
    const struct {
        const char* name;
        std::int32_t kind;
    } weapons[] = {{"knife", 0}, {"katana", 4}, {"club", 8}, {"ring", 10}, {"armor2", 22}, {"shoes0", 40}};
    for (const auto& w : weapons) {
        EXPECT_EQ(WeaponKindFromName(w.name), w.kind);
        EXPECT_STREQ(WeaponKindName(w.kind), w.name);
    }
    // An unknown weapon name gives 0, which is also the knife.
    EXPECT_EQ(WeaponKindFromName("bow"), 0);
    EXPECT_STREQ(WeaponKindName(9), "unknown");
    // The rows mark where the motion set changes: 0 and 1 knife, 2 to 4 sword, 5 and 6 axe, and
    // from 7 up to 255 the rod.
    const std::pair<int, const char*> motions[] = {{0, "knfB0_0"}, {1, "knfB0_0"}, {2, "swdB0_0"}, {4, "swdB0_0"},
                                                   {5, "axeB0_0"}, {6, "axeB0_0"}, {7, "rodB0_0"}, {9, "rodB0_0"},
                                                   {255, "rodB0_0"}};
    for (const auto& [kind, name] : motions)
        EXPECT_EQ(WeaponMotionName(static_cast<std::uint8_t>(kind), false), name) << kind;
    EXPECT_EQ(WeaponMotionName(kUnarmedWeaponKind, true), "swdA0_0");

    // Part codes go in steps of ten, and 255 means no match; a capital letter is enough to miss.
    const std::pair<const char*, int> parts[] = {{"hair", 10},  {"foot", 50},  {"acs_a", 60}, {"accessory_b", 70},
                                                 {"weapon", 80}, {"ring", 90}, {"base", 110}, {"Weapon", 255}};
    for (const auto& [name, part] : parts)
        EXPECT_EQ(EquipPartFromName(name), part) << name;

    // Unlike the ailments, these words must match whole between the bars. The quotes stick to
    // 'regene and raise', so neither counts and the mask is 0. The empty piece in raise||attack is
    // skipped, leaving 0x10 | 0x01.
    const std::pair<const char*, std::uint32_t> skills[] = {
        {"attack", 0x01}, {"magic|support", 0x06}, {"'regene|raise'", 0}, {"raise||attack", 0x11}, {"heal", 0}};
    for (const auto& [text, mask] : skills)
        EXPECT_EQ(SkillKindMask(text), mask) << text;
}

TEST(Enumerations, HeroAndSourceReferences)
{
    // Numbers may be decimal, negative or hexadecimal with 0x. Text that is neither self nor a
    // number gives kNoHeroRef.
    const std::pair<const char*, std::int32_t> refs[] = {
        {"self", -2}, {"12", 12}, {"-1", -1}, {"0x10", 16}, {"hero", kNoHeroRef}, {"", kNoHeroRef}};
    for (const auto& [text, ref] : refs)
        EXPECT_EQ(ParseHeroRef(text), ref) << text;
    // Special references run from -1 down to -16, and both ends are tested with their neighbours.
    EXPECT_TRUE(IsSpecialRef(-1));
    EXPECT_TRUE(IsSpecialRef(-16));
    EXPECT_FALSE(IsSpecialRef(-17));
    EXPECT_FALSE(IsSpecialRef(0));
    EXPECT_TRUE(IsNoneRef(-1));
    EXPECT_FALSE(IsNoneRef(-2));
    // 42 is 0x2A. The top bit marks an enemy, the next one an item.
    EXPECT_EQ(MakeEnemySourceRef(42), 0x8000002Au);
    EXPECT_EQ(MakeItemSourceRef(42), 0x4000002Au);
    // Without the cut to 30 bits this id would also set the top bit and look like an enemy.
    EXPECT_EQ(MakeItemSourceRef(0xFFFFFFFFu), 0x7FFFFFFFu); // only 30 bits of id
    EXPECT_EQ(FormatUInt(4294967295u), "4294967295");
}

TEST(Enumerations, NumbersOfLevelsRanksAndPushes)
{
    // These rows fit n + k * n * n / 1000 with n = level + 10, truncated. Level 90 with k 5 gives
    // 100 + 50 = 150; level 0 with k -1 gives 9.9, so 9.
    const struct {
        float k;
        int level;
        std::int32_t value;
    } scaled[] = {{0.0f, 0, 10}, {0.0f, 255, 265}, {1.0f, 10, 20}, {5.0f, 90, 150}, {-1.0f, 0, 9}, {2.5f, 5, 15},
                  {16.4f, 190, 856}}; // in double precision the last would truncate to 855
    for (const auto& s : scaled) {
        EXPECT_EQ(LevelScaledValue(s.k, static_cast<std::uint8_t>(s.level)), s.value) << s.k << " " << s.level;
        // The factor ten applies after the truncation: level 5 with k 2.5 gives 15.56, then 15 and
        // 150, not 155.
        EXPECT_EQ(LevelScaledValueTimesTen(s.k, static_cast<std::uint8_t>(s.level)), s.value * 10);
    }

    // Small and negative inputs come back unchanged, 10 is the first row to gain, and the result
    // stops at 999. INT32_MAX must reach that cap as well, without overflowing on the way.
    const std::pair<std::int32_t, std::int32_t> curve[] = {{0, 0},   {9, 9},    {10, 11},  {25, 47},
                                                           {30, 63}, {-5, -5},  {200, 999}, {INT32_MAX, 999}};
    for (const auto& [x, v] : curve)
        EXPECT_EQ(ExpCurveValue(x), v) << x;

    // Each rank starts at a multiple of ten, from 90 for SS down to 40 for D; anything lower,
    // negative scores too, is E.
    const std::pair<std::int32_t, const char*> ranks[] = {{100, "SS"}, {90, "SS"}, {89, "S"}, {80, "S"}, {70, "A"},
                                                          {60, "B"},   {50, "C"},  {40, "D"}, {39, "E"}, {-1, "E"}};
    for (const auto& [score, letter] : ranks)
        EXPECT_STREQ(RankLetter(score, true), letter) << score;
    // With false as the second argument the score does not matter and the letter is a question
    // mark.
    EXPECT_STREQ(RankLetter(95, false), "?");
    const std::pair<const char*, std::uint32_t> colours[] = {{"SS", 0xFFFFE080u}, {"S", 0xFFFFE080u},
                                                             {"A", 0xFFFF8080u},  {"B", 0xFFFF8080u},
                                                             {"E", 0xFF8080FFu},  {"?", 0xFFFFFFFFu},
                                                             {"", 0xFFFFFFFFu}};
    for (const auto& [letter, colour] : colours)
        EXPECT_EQ(RankColour(letter), colour) << letter;

    // These rows fit 0.5 + 0.05 * (b - a), held between 0 and 1. The pair 3 and 5 gives 0.6, not
    // the ratio 5 / 8, and a difference of 10 already reaches the end. The difference must be
    // signed, as the inputs are bytes.
    const struct {
        int a, b;
        float share;
    } pushes[] = {{7, 7, 0.5f}, {255, 255, 0.5f}, {0, 255, 1.0f}, {10, 0, 0.0f}, {0, 10, 1.0f},
                  {100, 0, 0.0f}, {3, 5, 0.6f}, {5, 3, 0.4f}};
    for (const auto& p : pushes)
        EXPECT_FLOAT_EQ(PushShareFactor(static_cast<std::uint8_t>(p.a), static_cast<std::uint8_t>(p.b)), p.share)
            << p.a << " " << p.b;
}

// Adds nothing to the table fixture, which supplies Log() and Build() to the two tests below.
class LoggedEnumerations : public tablestest::TablesTest {};

TEST_F(LoggedEnumerations, ElementCodesBeyondTheTableAreNoElementAndLogged)
{
    EXPECT_EQ(ElementFlagFromCode(17), 0u);
    EXPECT_EQ(ElementFlagFromCode(0xFFFFFFFFu), 0u);
    EXPECT_EQ(ElementFlagFromCode(16), 0x80000u);
    // The whole log is compared, so code 16, the last valid one, must not write a line. The code
    // is printed unsigned.
    EXPECT_EQ(Log(), "Bad Element:17\nBad Element:4294967295\n");
}

using JobNames = LoggedEnumerations;

// JobNames is an alias of the fixture above, which gives this test a suite name of its own.
TEST_F(JobNames, CodesNumbersAndDisplayTexts)
{
    EXPECT_STREQ(JobCode(0), "SOL");
    EXPECT_STREQ(JobCode(14), "MAG");
    EXPECT_STREQ(JobCode(29), "NCR");
    EXPECT_STREQ(JobCode(30), "");
    EXPECT_EQ(JobFromCode("SAM"), 23);
    EXPECT_EQ(JobFromCode("sam"), 255);
    // Also proves the codes distinct: with a duplicate, one job would come back as another.
    for (std::uint8_t job = 0; job < kJobCount; ++job)
        EXPECT_EQ(JobFromCode(JobCode(job)), job);

    // Only MAG gets a text, so job 14 shows a translated name and job 0 the fallback.
    Build("string.tbl", "key str8\nrecord str32\nsort\ndata\nMAG\tMage\n");
    ASSERT_TRUE(thv::OpenTableResource("string.tbl", thv::GetStringTable()));
    EXPECT_EQ(JobName(14), "Mage");
    EXPECT_EQ(JobName(0), "SOL"); // no text: the key itself
    EXPECT_EQ(JobName(30), "");
    // The string table is global; without this, Mage would still be there for later tests.
    thv::GetStringTable().Clear();
}

} // namespace
