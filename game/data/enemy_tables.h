#pragma once
// The enemy table "enm.tbl" (one record per enemy kind) and the breakable table "brk.tbl" (one
// record per breakable object), with the record operations enemies, traps, spawning and the
// script libraries share: display name, stats for a level, hit-point multiplier, drop choice.
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"

namespace thv {

class CParamBlock;

// Behaviour flags of an enemy record.
enum : std::uint32_t {
    kEnemySight = 0x20,
    kEnemyHearing = 0x40,
    kEnemyAgr = 0x80,
    kEnemyRank1 = 0x100,
    kEnemyRank2 = 0x200,
    kEnemyBoss = 0x400,
    kEnemyInvin = 0x800,
    kEnemyComboHeal = 0x1000,
    kEnemyVisualAf = 0x8000,
    kEnemyUndead = 0x20000,
    kEnemyBossPreset = 0x40000,
    kEnemyAvoidCounter = 0x80000,
    kEnemyGuardPhysical = 0x10000000,
    kEnemyGuardMagic = 0x20000000,
    kEnemyStep = 0x40000000,
    kEnemyGc = 0x80000000,
};
// Behaviour flags 2 of an enemy record.
enum : std::uint32_t {
    kEnemy2SecondName = 0x20,
    kEnemy2Exp0 = 0x400000,
    kEnemy2Drops = 0x80000000,
};

struct CEnemyDrop {
    std::int32_t itemId = 0; // 0 empty, -1 the enemy's mob core
    float chance = 0.0f;     // percent
    std::uint32_t restricted = 0;
};

struct CEnemyRecord {
    std::uint32_t id = 0; // key
    std::uint32_t fileWord = 0; // -1 on a spawned copy
    std::array<char, 20> name{}; // up to the first zero byte
    std::uint8_t level = 0;
    std::uint8_t requiredVersion = 0;
    std::uint32_t mobFlag = 0; // 0 or the stat flag mob1..mob6
    std::string visualName;
    std::string secondName;
    float centerHeight = 0.0f;
    std::array<std::uint8_t, 12> value2{};
    std::uint8_t byte3 = 0;
    std::uint8_t shiftId = 0;
    std::uint32_t flags = 0;
    std::uint32_t flags2 = 0;
    // [0] hp coefficient, [2..7] str..men coefficients, [8..13] resistances r_fire..r_dark
    std::array<std::int16_t, 14> stats{};
    std::array<CEnemyDrop, 6> drops{};
    float sightRange = 5.0f;
    float hearingRange = 6.0f;
    float viewAngle = 60.0f;
    float strayRange = 8.0f;
    std::string music;
    std::uint8_t practiceTarget = 0;
    std::array<std::uint8_t, 3> deathActions{1, 1, 0};
    float hpRate = 1.0f;
    float guardRate = -1.0f;
    float avoidCounterRate = -1.0f;
    std::int32_t counterRangeMin = -1;
    std::int32_t counterRangeMax = -1;
    std::string aiFileName; // "mob" + id + ".aiml" unless already set when parsed
    std::string deathScript;

    // False at the first short read (the record stays partly filled).
    bool Parse(bren::CStream& stream);
    const std::string& GetAiFileName() const { return aiFileName; }
};

struct CBreakableRecord {
    std::uint8_t id = 0; // key
    std::string name; // the ".viml" visual description, also the object's name
    bren::CScriptChunk hitScript;
    bren::CScriptChunk breakScript;
    std::uint32_t breakEffect1 = 0;
    std::uint32_t breakEffect2 = 0;
    std::uint32_t breakSound = 0;
    std::uint32_t trapEffect = 0;
    std::uint32_t trapSound = 0;
    std::uint8_t trapChance = 0; // percent
    std::uint8_t hitPoints = 0;
    std::int32_t parentId = -1; // the entity whose script placed the object

    bool Parse(bren::CStream& stream);
    // True when the next random number modulo 100 is below the trap chance.
    bool TestTrapChance() const;
};

// "enm.tbl": only the keys are read at load; records are parsed when first asked for and the
// most recently used ones kept, so the table costs one key per enemy plus a few records.
class CEnemyTable : public bren::CTableFile {
public:
    explicit CEnemyTable(std::int32_t capacity = 8) : capacity_(capacity) {}

    // The remembered stream, the keys and the cached records are dropped.
    void Reset() override;
    std::int32_t Count() const override { return static_cast<std::int32_t>(keys_.size()); }
    void Resize(std::int32_t count) override;
    bool ReadKey(bren::CStream& stream, std::int32_t index) override;
    // Parses record i into a new record at the front of the cache, dropping the least recently
    // used one when the cache is full.
    bool ParseRecord(bren::CStream& stream, std::int32_t index) override;

    // The record of the id, parsed now unless cached; empty when the id is not in the file or its
    // record does not read. A record stays valid for its holders after the cache drops it.
    bren::ref_object<CEnemyRecord> Find(std::uint32_t id);

    const std::vector<std::uint32_t>& GetKeys() const { return keys_; }
    // The cached records, most recently used first.
    const std::list<bren::ref_object<CEnemyRecord>>& GetCache() const { return cache_; }

private:
    std::int32_t capacity_;
    std::vector<std::uint32_t> keys_;
    std::list<bren::ref_object<CEnemyRecord>> cache_;
};

class CBreakableTable : public CRecordTable<CBreakableRecord, &CBreakableRecord::id> {};

// "enm.tbl" read whole into a short-lived table of its own (the monster dictionary and the enemy
// name query), apart from the resident table above.
class CEnemyDictionaryTable : public CRecordTable<CEnemyRecord, &CEnemyRecord::id> {};

// Every enemy record of "enm.tbl" that reads, copied in file order; "NotFound:enm.tbl" thrown
// when the file is missing. A damaged file gives what read (the table reader logs the rest).
std::vector<CEnemyRecord> ReadEnemyDictionary();

// Opens "enm.tbl" for FindEnemyRecord ("NotFound:" thrown when missing, "Failed Load:" logged
// when refused).
void LoadEnemyTable();
// Opens "brk.tbl" into the breakable table (the same reports).
void LoadBreakableTable();
CBreakableTable& GetBreakableTable();

CEnemyTable& GetEnemyTable();
// The enemy table's Find.
bren::ref_object<CEnemyRecord> FindEnemyRecord(std::uint32_t id);

// The name up to its first zero byte, at most 20 bytes.
std::string GetEnemyName(const CEnemyRecord& record);
float GetEnemyHpMultiplier(std::uint32_t flags);
// The enemy's stats for a level (0-255) written into the block.
void ApplyEnemyStats(const CEnemyRecord& record, CParamBlock& block, std::uint8_t level);
// (drop index, item id); (-1, 0) when nothing drops.
std::pair<std::int32_t, std::int32_t> PickEnemyDrop(const CEnemyRecord& record, float rate, bool includeRestricted);
// (index of the first mob-core drop, -1); (-1, -1) when none.
std::pair<std::int32_t, std::int32_t> FindMobCoreDropSlot(const CEnemyRecord& record);
// A copy the placed object owns, so its script may change it.
bren::ref_object<CBreakableRecord> CloneBreakableRecord(const CBreakableRecord& record);

} // namespace thv
