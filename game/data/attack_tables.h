#pragma once
// The attack tables: what every attack does, hit by hit. Four files keyed by owner (a model
// name, or "sys", "trap", "ef"), attack name and hit index are read once at start-up into four
// process-wide maps; nothing writes the maps afterwards.
//
//   "ra_ht.tbl"  CAttackHitTable     -> g_attackHits     (CAttackHitRecord)
//   "ra_ef.tbl"  CAttackEffectTable  -> g_attackEffects  (CAttackEffectRecord)
//   "ra_se.tbl"  CAttackSoundTable   -> g_attackSounds   (sound-effect number)
//   "ra_vo.tbl"  CAttackVoiceTable   -> g_attackVoices   (voice number)
#include <bit>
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
// The hit's own position, not its attacker, is where it comes from (front and guard tests).
constexpr std::uint32_t kAttackFromHitPoint = 0x4;
constexpr std::uint32_t kAttackUnguardable = 0x8;
constexpr std::uint32_t kAttackChargeScaled = 0x100000;
constexpr std::uint32_t kAttackIgnoresDefence = 0x400000;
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

    // The record as hits and the damage routine read it. The file leaves the meaning of the
    // stored params to these readers; this is the one place that gives it, and the attack-table
    // source of tools/tbltool writes them by the same names:
    //   param5   re-hit delay (i32, frames)
    //   param7   combo growth (f32 bits)
    //   param9   effect chance (f32 bits, a percentage 0..100; not the 0..1 `rate`)
    //   param10  guard-gauge value (low 16 bits, signed) and special effect number (high 16
    //            bits, signed)
    //   param11  knockback speed on the ground (f32 bits)   param12  in the air
    //   param13  launch speed on the ground (f32 bits)      param14  in the air
    //   param15  knockback decay on the ground (f32 bits)   param16  in the air
    //   param17  stagger on the ground (low 16 bits, signed) and in the air (high 16 bits)
    //   gradeValue, param4  the landed-hit notice: its byte and count
    //   param3   cancel-on-hit byte: a hit tied to its attacker ends when the attacker is hit
    // `rate` has no reader here and stays as read.
    std::int8_t GetAttachMode() const { return originNode; }
    std::int8_t GetAttachIndex() const { return hitAttachNode; }
    std::uint8_t GetTimingKind() const { return timingKind; }
    std::int32_t GetHitCount() const { return timingCount1; }
    std::int32_t GetRehitDelay() const { return static_cast<std::int32_t>(param5); }
    std::int32_t GetDuration() const { return timingCount2; }
    float GetDamageFactor() const { return powerFactor; }
    float GetComboGrowth() const { return std::bit_cast<float>(param7); }
    std::uint8_t GetReactionLevel() const { return reactionKind; }
    std::uint32_t GetFlags() const { return attackKind; }
    std::uint32_t GetAttributes() const { return hitFlags; }
    std::uint32_t GetElement() const { return elementCode; }
    const D3DXVECTOR3& GetPointA() const { return volumeStart; }
    const D3DXVECTOR3& GetPointB() const { return volumeEnd; }
    float GetStartRadius() const { return rangeLow; }
    float GetEndRadius() const { return rangeHigh; }
    std::int32_t GetImpactEffect() const { return hitEffect; }
    std::int32_t GetImpactSound() const { return static_cast<std::int32_t>(hitSound); }
    std::uint8_t GetShapeKind() const { return volumeShape; }
    float GetEffectChance() const { return std::bit_cast<float>(param9); }
    std::int32_t GetGuardGaugeValue() const { return LowHalf(param10); }
    std::int32_t GetSpecialEffect() const { return HighHalf(param10); }
    float GetKnockbackSpeed(bool air) const { return std::bit_cast<float>(air ? param12 : param11); }
    float GetLaunchSpeed(bool air) const { return std::bit_cast<float>(air ? param14 : param13); }
    float GetKnockbackDecay(bool air) const { return std::bit_cast<float>(air ? param16 : param15); }
    std::int32_t GetStagger(bool air) const { return air ? HighHalf(param17) : LowHalf(param17); }
    std::uint8_t GetNotifyByte() const { return gradeValue; }
    std::uint16_t GetNotifyCount() const { return param4; }
    bool GetCancelOnHit() const { return param3 != 0; }

    void SetRehitDelay(std::int32_t frames) { param5 = static_cast<std::uint32_t>(frames); }
    void SetComboGrowth(float growth) { param7 = std::bit_cast<std::uint32_t>(growth); }
    void SetEffectChance(float percent) { param9 = std::bit_cast<std::uint32_t>(percent); }
    void SetGuardGaugeValue(std::int16_t value) { param10 = Halves(value, HighHalf(param10)); }
    void SetSpecialEffect(std::int16_t number) { param10 = Halves(LowHalf(param10), number); }
    void SetKnockbackSpeed(bool air, float speed) { (air ? param12 : param11) = std::bit_cast<std::uint32_t>(speed); }
    void SetLaunchSpeed(bool air, float speed) { (air ? param14 : param13) = std::bit_cast<std::uint32_t>(speed); }
    void SetKnockbackDecay(bool air, float decay) { (air ? param16 : param15) = std::bit_cast<std::uint32_t>(decay); }
    void SetStagger(bool air, std::int16_t value)
    {
        param17 = air ? Halves(LowHalf(param17), value) : Halves(value, HighHalf(param17));
    }

    static std::int32_t LowHalf(std::uint32_t word) { return static_cast<std::int16_t>(word & 0xFFFFu); }
    static std::int32_t HighHalf(std::uint32_t word) { return static_cast<std::int16_t>(word >> 16); }
    static std::uint32_t Halves(std::int32_t low, std::int32_t high)
    {
        return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(low))) |
               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
    }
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

    // Puts one hit record in as a row of ra_ht.tbl would (replacing one of the same owner, name
    // and index).
    static void PutHit(const std::string& owner, const std::string& attackName, std::uint8_t hitIndex,
                       const CAttackHitRecord& record);
    // Empties the four maps and forgets which missing records were told.
    static void Clear();
    // True the first time a missing record `key` is told since the tables were last loaded or
    // emptied: a data fault is logged once per installation of the tables.
    static bool FirstTellOfMissing(const std::string& key);
};

// Reads "ra_ht.tbl", "ra_ef.tbl", "ra_se.tbl" and "ra_vo.tbl" into the maps (emptied first).
// A missing file throws "NotFound:" + name, a refused header or key block "Failed Load:" +
// name; an action definition that cannot be loaded throws as its loader does.
void LoadAttackTables();

} // namespace thv
