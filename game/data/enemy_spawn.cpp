/*
 * Builds the enemy to be spawned from a stored record and an optional set of text keys. SpawnEnemy
 * copies the record and runs a fixed table of keys over the copy, each key changing a field, a
 * flag or a whole preset. The presets work directly on the record and build on one another, and
 * keys later in the table can take back part of what they did. Apart from this,
 * FindMobAiDefinition keeps a cache of one AI definition per enemy id, which lasts until
 * ReleaseMobAiDefinitions.
 */
#include "game/data/enemy_spawn.h"

#include <iterator>

#include "framework/core/text.h"
#include "game/resource/media.h"

namespace thv {

namespace {

// How a spawn key's value is read (see the key table below).
const std::string* Value(const CSpawnSpec& spec, const char* key)
{
    // Null tells an absent key from one given with empty text; several keys treat the two
    // differently.
    auto it = spec.find(key);
    return it == spec.end() ? nullptr : &it->second;
}
bool IsTrue(const std::string* value) { return value != nullptr && bren::ParseBoolString(*value); }
// Not the opposite of IsTrue: an absent or empty value is not false, so it leaves the record as it
// was. Other text that does not parse as true counts as false.
bool IsFalse(const std::string* value) { return value != nullptr && !value->empty() && !bren::ParseBoolString(*value); }
bool IsSet(const std::string* value) { return value != nullptr && !value->empty(); }

float FloatOr(const std::string& text, float fallback)
{
    float value = 0.0f;
    return bren::ParseFloat(text.c_str(), value) ? value : fallback;
}

std::int32_t IntOr(const std::string& text, std::int32_t fallback)
{
    std::int32_t value = 0;
    return bren::ParseInt(text.c_str(), value) ? value : fallback;
}

// Can only raise the bit. A false value does not clear one that the record already has.
void SetFlag(std::uint32_t& flags, std::uint32_t bit, const std::string* value)
{
    if (IsTrue(value))
        flags |= bit;
}

// Works both ways, so these keys can also take back a bit set by the record or by an earlier
// preset.
void SetOrClearFlag(std::uint32_t& flags, std::uint32_t bit, const std::string* value)
{
    if (IsTrue(value))
        flags |= bit;
    else if (IsFalse(value))
        flags &= ~bit;
}

// Adds the parts to the stat block; a part that is no number repeats the amount before it, and
// the parts a short list lacks add nothing.
void AddStatus(CEnemyRecord& record, const std::string& text)
{
    // With "100,x,5" the first two stats gain 100 each and the third gains 5. A leading part that
    // is no number adds 0, and parts beyond the last stat are ignored.
    const std::vector<std::string> parts = bren::Tokenize(text, ",", "'\"");
    std::int32_t amount = 0;
    for (std::size_t i = 0; i < record.stats.size() && i < parts.size(); ++i) {
        std::int32_t value = 0;
        if (bren::ParseInt(parts[i].c_str(), value))
            amount = value;
        // 16-bit arithmetic: the sum is taken in 64 bits (an amount near the int limits must not
        // overflow) and wraps to the field.
        const std::int64_t sum = static_cast<std::int64_t>(record.stats[i]) + amount;
        // The narrowing keeps the low 16 bits: 32760 + 10 = 32770 is stored as -32766.
        record.stats[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(sum)));
    }
}

using KeyEffect = void (*)(CEnemyRecord&, const std::string*);

// One key and its effect. The effect is called even when the key is absent, with a null value, so
// it has to test for null itself. Table order matters: "status" amounts are added before
// "combotrial" multiplies the first stat, "aiml" replaces the file name set by "practice", and a
// false "boss" after a true "scboss" takes back kEnemyBoss but leaves the preset's other changes.
struct SpawnKey {
    const char* key;
    KeyEffect apply;
};

// Applied in this order: later keys override earlier ones.
const SpawnKey kSpawnKeys[] = {
    {"status", [](CEnemyRecord& r, const std::string* v) { if (v != nullptr) AddStatus(r, *v); }},
    {"leftv", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplyDeathActionPreset(r); }},
    {"scboss", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplyBossPreset(r); }},
    {"msboss", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplyBossPreset(r); }},
    {"practice", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplyPracticePreset(r); }},
    {"combotrial", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplyComboTrialPreset(r); }},
    {"arena", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplyArenaPreset(r); }},
    {"killguard", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplyGuardRemovalPreset(r); }},
    {"aiml", [](CEnemyRecord& r, const std::string* v) { if (IsSet(v)) r.aiFileName = *v; }},
    {"deadscript", [](CEnemyRecord& r, const std::string* v) { if (v != nullptr) r.deathScript = *v; }},
    {"bgm", [](CEnemyRecord& r, const std::string* v) { if (v != nullptr) r.music = *v; }},
    {"hprate", [](CEnemyRecord& r, const std::string* v) { if (IsSet(v)) r.hpRate = FloatOr(*v, 1.0f); }},
    {"drop", [](CEnemyRecord& r, const std::string* v) { if (IsFalse(v)) ApplyNoDropPreset(r); }},
    {"sence", [](CEnemyRecord& r, const std::string* v) { if (IsTrue(v)) ApplySensePreset(r); }},
    {"invin", [](CEnemyRecord& r, const std::string* v) { SetOrClearFlag(r.flags, kEnemyInvin, v); }},
    {"agr", [](CEnemyRecord& r, const std::string* v) { SetOrClearFlag(r.flags, kEnemyAgr, v); }},
    {"boss", [](CEnemyRecord& r, const std::string* v) { SetOrClearFlag(r.flags, kEnemyBoss, v); }},
    {"guard_physical", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyGuardPhysical, v); }},
    {"guard_magic", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyGuardMagic, v); }},
    {"guard_rate", [](CEnemyRecord& r, const std::string* v) { if (IsSet(v)) r.guardRate = FloatOr(*v, -1.0f); }},
    {"avoidc", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyAvoidCounter, v); }},
    {"avoidc_rate", [](CEnemyRecord& r, const std::string* v) { if (IsSet(v)) r.avoidCounterRate = FloatOr(*v, -1.0f); }},
    {"crag_min", [](CEnemyRecord& r, const std::string* v) { if (IsSet(v)) r.counterRangeMin = IntOr(*v, -1); }},
    {"crag_max", [](CEnemyRecord& r, const std::string* v) { if (IsSet(v)) r.counterRangeMax = IntOr(*v, -1); }},
    {"step", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyStep, v); }},
    {"gc", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyGc, v); }},
    {"comboheal", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyComboHeal, v); }},
    {"undead", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyUndead, v); }},
    {"visualaf", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags, kEnemyVisualAf, v); }},
    {"exp0", [](CEnemyRecord& r, const std::string* v) { SetFlag(r.flags2, kEnemy2Exp0, v); }},
    {"stray", [](CEnemyRecord& r, const std::string* v) { if (v != nullptr) r.strayRange = FloatOr(*v, r.strayRange); }},
};

// Built at the first call and shared by the lookup and the release below. The key is the enemy id
// alone, so changes made by spawn keys do not affect which definition is found.
std::map<std::uint32_t, bren::ref_object<CAiml>>& AiDefinitions()
{
    static std::map<std::uint32_t, bren::ref_object<CAiml>> cache;
    return cache;
}

} // namespace

void ApplyDeathActionPreset(CEnemyRecord& record) { record.deathActions = {0, 0, 1}; }

void ApplySensePreset(CEnemyRecord& record)
{
    record.sightRange = 10000.0f;
    record.hearingRange = 10000.0f;
    record.strayRange = 10000.0f;
    record.viewAngle = 180.0f;
    record.flags |= kEnemySight | kEnemyHearing;
}

// Both the item ids and the flag are cleared, so neither the list nor the flag still announces a
// drop.
void ApplyNoDropPreset(CEnemyRecord& record)
{
    for (CEnemyDrop& drop : record.drops)
        drop.itemId = 0;
    record.flags2 &= ~kEnemy2Drops;
}

// Touches flags2 only. The guard bits that "guard_physical" and "guard_magic" raise are in flags
// and are not affected.
void ApplyGuardRemovalPreset(CEnemyRecord& record) { record.flags2 &= ~(0x20u | 0x80u | 0x100u | 0x40000u | 0x80000u); }

// Combines four smaller presets' worth of changes with its own bits. A change to one of the
// presets called here therefore changes bosses as well.
void ApplyBossPreset(CEnemyRecord& record)
{
    ApplyDeathActionPreset(record);
    ApplySensePreset(record);
    ApplyNoDropPreset(record);
    record.flags |= kEnemyBoss | kEnemyBossPreset;
    // None of these nine bits is among the five that ApplyGuardRemovalPreset clears, so both masks
    // are needed.
    record.flags2 &= ~(0x2u | 0x200u | 0x1000u | 0x2000u | 0x4000u | 0x8000u | 0x10000u | 0x20000u | 0x100000u);
    ApplyGuardRemovalPreset(record);
}

// Clears kEnemyInvin, but the "invin" key comes later in the table and can set it again.
void ApplyPracticePreset(CEnemyRecord& record)
{
    record.aiFileName = std::string("practice") + ".aiml";
    ApplyNoDropPreset(record);
    ApplySensePreset(record);
    record.flags &= ~kEnemyInvin;
    record.flags |= kEnemyComboHeal | kEnemyUndead;
    record.flags2 &= ~kEnemy2Drops;
    record.practiceTarget = 1;
}

// Differs from the practice preset in that it sets neither kEnemyUndead nor practiceTarget, and it
// does not clear them if "practice" was applied before.
void ApplyComboTrialPreset(CEnemyRecord& record)
{
    record.aiFileName = std::string("practice") + ".aiml";
    // 1000 becomes 3000. The product has to fit 16 bits, which holds up to 10922 (32766); a larger
    // value wraps when stored.
    record.stats[0] = static_cast<std::int16_t>(record.stats[0] * 3);
    ApplyNoDropPreset(record);
    ApplySensePreset(record);
    record.flags &= ~kEnemyInvin;
    record.flags |= kEnemyComboHeal;
    record.flags2 &= ~0x80u;
}

void ApplyArenaPreset(CEnemyRecord& record)
{
    record.aiFileName.clear(); // the arena drives the enemy: no AI of its own
    ApplyNoDropPreset(record);
    ApplySensePreset(record);
    // As "arena" comes after the boss, practice and combo trial keys, this also removes kEnemyBoss
    // and kEnemyComboHeal that they set. kEnemyBossPreset is not in the mask.
    record.flags &= ~(kEnemyRank2 | kEnemyBoss | kEnemyComboHeal | 0x2000u | 0x4000u | kEnemyVisualAf);
    record.flags |= kEnemySight | kEnemyHearing | kEnemyAgr | kEnemyInvin;
    record.flags2 &= ~(kEnemy2Drops | 0x80u);
    record.flags2 |= kEnemy2Exp0;
}

// Works on a copy, so the record passed in can be spawned from again. A null spec gives a copy
// changed only in fileWord.
bren::ref_object<CEnemyRecord> SpawnEnemy(const CEnemyRecord& record, const CSpawnSpec* spec)
{
    bren::ref_object<CEnemyRecord> copy(new CEnemyRecord(record));
    // Walks the key table and not the spec, so the order of the spec has no effect and keys the
    // table does not know are ignored.
    if (spec != nullptr)
        for (const SpawnKey& key : kSpawnKeys)
            key.apply(*copy, Value(*spec, key.key));
    copy->fileWord = 0xFFFFFFFFu;
    return copy;
}

bren::ref_object<CAiml> FindMobAiDefinition(const CEnemyRecord& record)
{
    auto it = AiDefinitions().find(record.id);
    if (it != AiDefinitions().end())
        return it->second;
    std::string name = "_mob" + std::to_string(record.id) + ".aiml";
    // Enemy 12 uses "_mob12.aiml" when that resource opens, else the common "act_base.aiml". Each
    // id that falls back still gets a definition object of its own.
    if (!OpenResource(name))
        name = std::string("act_base") + ".aiml";
    bren::ref_object<CAiml> definition(new CAiml(name));
    // Stored only once the definition has been built, so a constructor that throws leaves no empty
    // entry and the next call tries again.
    AiDefinitions()[record.id] = definition;
    return definition;
}

// Drops only the cache's own references. The next lookup of an id builds its definition anew.
void ReleaseMobAiDefinitions() { AiDefinitions().clear(); }

} // namespace thv
