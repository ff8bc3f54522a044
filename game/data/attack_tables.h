#pragma once
// The attack tables: what every attack does, hit by hit. Four files keyed by owner (a model
// name, or "sys", "trap", "ef"), attack name and hit index are read once at start-up into four
// process-wide maps; nothing writes the maps afterwards.
//
//   "ra_ht.tbl"  CAttackHitTable     -> g_attackHits     (CAttackHitRecord)
//   "ra_ef.tbl"  CAttackEffectTable  -> g_attackEffects  (CAttackEffectRecord)
//   "ra_se.tbl"  CAttackSoundTable   -> g_attackSounds   (sound-effect number)
//   "ra_vo.tbl"  CAttackVoiceTable   -> g_attackVoices   (voice number)
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CAcml;

// Node codes of a character for hits and effects.
constexpr std::int8_t kNodeNone = -3;
constexpr std::int8_t kNodeSelf = -2;
constexpr std::int8_t kNodeHeld = -4;

// attackKind bits.
constexpr std::uint32_t kAttackPhysical = 0x1;
constexpr std::uint32_t kAttackMagical = 0x2;
constexpr std::uint32_t kAttackChargeScaled = 0x100000;
// hitMode of a hit performed by its action definition instead of a hit volume.
constexpr std::uint32_t kHitModeByAction = 20000;
// The single-precision epsilon (2^-23) of the load-time rules.
constexpr float kAttackEpsilon = 1.1920929e-07f;

// One hit of an attack, as "ra_ht.tbl" gives it after the load-time rules.
struct CAttackHitRecord {
    std::int8_t originNode = 0;
    std::int8_t hitAttachNode = 0;
    std::uint8_t timingKind = 0;
    std::uint8_t param3 = 0;
    std::uint8_t gradeValue = 0; // grade code 1 -> 80, 2 -> 90, else 0
    std::uint16_t param4 = 0;
    std::int32_t timingCount1 = 0;
    std::uint32_t param5 = 0;
    std::int32_t timingCount2 = 0;
    float powerFactor = 0.0f;
    std::uint32_t param7 = 0;
    std::uint8_t reactionKind = 0;
    std::uint32_t attackKind = 0;
    std::uint32_t hitFlags = 0;
    std::uint32_t param9 = 0;
    std::uint32_t param10 = 0;
    std::uint32_t elementCode = 0; // element flag of index 1-10
    std::uint32_t mobCode = 0;     // mob flag of index 11-16
    std::uint32_t param11 = 0;
    std::uint32_t param12 = 0;
    float rate = 0.0f;
    std::uint32_t param13 = 0;
    std::uint32_t param14 = 0;
    std::uint32_t param15 = 0;
    std::uint32_t param16 = 0;
    std::uint32_t param17 = 0;
    D3DXVECTOR3 volumeStart{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 volumeEnd{0.0f, 0.0f, 0.0f};
    float rangeLow = 0.0f;
    float rangeHigh = 0.0f;
    std::int32_t hitEffect = 0; // 0 none; -1 in the file: the element's default
    std::uint32_t hitSound = 0;
    bren::CScriptChunk script;
    std::uint8_t volumeShape = 0;
    std::uint32_t hitMode = 0;
    bool pointVolume = false;
    bren::ref_object<CAcml> action; // shared by copies
    std::string skillName;          // the attack name of "ms", "ws" and "SA" attacks

    // Reads the body after the attack name and hit index and applies the load-time rules;
    // false at the first short read. An ".acml" action text loads its definition (which
    // throws when it cannot). Owner, attack name and index name the row in data-error logs.
    bool Read(bren::CStream& stream, const std::string& owner, const std::string& attackName, std::uint8_t hitIndex);

    // "physical_dex_atk" when hitFlags bit 28 is set, else "physical_int_atk" for bit 29,
    // else "physical_atk".
    std::uint32_t GetPhysicalAttackStat() const;
};

// The hit effect started where a hit of that element lands ("by element", -1 in the file).
std::int32_t DefaultHitEffect(std::uint32_t elementCode);

// One effect of an attack, as "ra_ef.tbl" stores it (37 bytes).
struct CAttackEffectRecord {
    std::uint32_t effectNumber = 0; // 10000: the footstep effect of the ground
    std::uint8_t snapToGround = 0;
    std::int8_t attachNode = 0;
    std::uint8_t keepRunning = 0;
    std::int8_t scaleNode = 0;
    std::int8_t directionNode = 0;
    D3DXVECTOR3 offset{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 direction{0.0f, 0.0f, 0.0f};
    float scale = 0.0f;

    bool Read(bren::CStream& stream);
};

// A row of an attack table: the owner (the key), the attack name, the hit index and the value.
template <typename Value>
struct CAttackRow {
    std::string owner;
    std::string attackName;
    std::uint8_t hitIndex = 0;
    Value value{};

    bool Parse(bren::CStream& stream);
};

template <>
bool CAttackRow<CAttackHitRecord>::Parse(bren::CStream& stream);
template <>
bool CAttackRow<CAttackEffectRecord>::Parse(bren::CStream& stream);
template <>
bool CAttackRow<std::uint32_t>::Parse(bren::CStream& stream);

// The 4-byte sound or voice number of "ra_se.tbl" and "ra_vo.tbl".
bool ReadAttackNumber(bren::CStream& stream, std::uint32_t& number);

class CAttackHitTable : public CRecordTable<CAttackRow<CAttackHitRecord>, &CAttackRow<CAttackHitRecord>::owner> {};
class CAttackEffectTable
    : public CRecordTable<CAttackRow<CAttackEffectRecord>, &CAttackRow<CAttackEffectRecord>::owner> {};
class CAttackSoundTable : public CRecordTable<CAttackRow<std::uint32_t>, &CAttackRow<std::uint32_t>::owner> {};
class CAttackVoiceTable : public CRecordTable<CAttackRow<std::uint32_t>, &CAttackRow<std::uint32_t>::owner> {};

// attack name -> hit index -> value, and owner -> that.
template <typename Value>
using AttackInnerMap = std::map<std::string, std::map<std::uint8_t, Value>>;
template <typename Value>
using AttackMap = std::map<std::string, AttackInnerMap<Value>>;

extern AttackMap<CAttackHitRecord> g_attackHits;
extern AttackMap<CAttackEffectRecord> g_attackEffects;
extern AttackMap<std::uint32_t> g_attackSounds;
extern AttackMap<std::uint32_t> g_attackVoices;

// Owner lookups: an owner without rows gets the map's empty inner map.
class CAttackData {
public:
    static const AttackInnerMap<CAttackHitRecord>& HitsOf(const std::string& owner);
    static const AttackInnerMap<CAttackEffectRecord>& EffectsOf(const std::string& owner);
    static const AttackInnerMap<std::uint32_t>& SoundsOf(const std::string& owner);
    static const AttackInnerMap<std::uint32_t>& VoicesOf(const std::string& owner);

    // The value of an attack name and hit index in an inner map; null when absent.
    template <typename Value>
    static const Value* Find(const AttackInnerMap<Value>& inner, const std::string& attackName, std::uint8_t hitIndex)
    {
        auto attack = inner.find(attackName);
        if (attack == inner.end())
            return nullptr;
        auto hit = attack->second.find(hitIndex);
        return hit != attack->second.end() ? &hit->second : nullptr;
    }

    // Empties the four maps.
    static void Clear();
};

// Reads "ra_ht.tbl", "ra_ef.tbl", "ra_se.tbl" and "ra_vo.tbl" into the maps (emptied first).
// A missing file throws "NotFound:" + name, a refused header or key block "Failed Load:" +
// name; an action definition that cannot be loaded throws as its loader does.
void LoadAttackTables();

} // namespace thv
