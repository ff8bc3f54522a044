/*
 * Turns the four attack files into nested maps looked up by owner, attack name and hit index.
 * LoadAttackTables opens each file as a record table whose rows are parsed by the CAttackRow
 * specialisations, and FileRows then files the rows that loaded. Hit rows are normalised while
 * they are read, so lookups see derived values and not the raw ones. The CAttackData lookups hand
 * out references into the maps, which Clear, and so a reload, leaves dangling.
 */
#include "game/data/attack_tables.h"

#include <cmath>
#include <cstring>
#include <set>
#include <type_traits>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/data/enumerations.h"
#include "game/data/record_fields.h"
#include "game/resource/media.h"
#include "game/world/action/acml.h"

namespace thv {

AttackMap<CAttackHitRecord> g_attackHits;
AttackMap<CAttackEffectRecord> g_attackEffects;
AttackMap<std::uint32_t> g_attackSounds;
AttackMap<std::uint32_t> g_attackVoices;
// Missing records already logged; emptied with the maps.
std::set<std::string> g_attackMissingTold;

namespace {

// Returned for unknown owners, so that a lookup can give a reference without inserting an empty
// entry.
const AttackInnerMap<CAttackHitRecord> g_noHits;
const AttackInnerMap<CAttackEffectRecord> g_noEffects;
const AttackInnerMap<std::uint32_t> g_noSounds;
const AttackInnerMap<std::uint32_t> g_noVoices;

template <typename T>
bool Get(bren::CStream& s, T& v)
{
    return fields::Read(s, v);
}

// Chosen over the template for vectors, which are stored as three floats in x, y, z order.
bool Get(bren::CStream& s, D3DXVECTOR3& v)
{
    return Get(s, v.x) && Get(s, v.y) && Get(s, v.z);
}

// The fold reads from left to right and stops at the first failure, so the argument order is the
// file layout. Fields before the failure have already been overwritten.
template <typename... Fields>
bool GetAll(bren::CStream& s, Fields&... fields)
{
    return (Get(s, fields) && ...);
}

// rfind with position 0 tests the start of the name only. The match is case-sensitive: "SA1"
// counts, "sa1" does not.
bool IsSkillAttack(const std::string& name)
{
    return name.rfind("ms", 0) == 0 || name.rfind("ws", 0) == 0 || name.rfind("SA", 0) == 0;
}

// Reads the common head of a row: the attack name and the hit index.
template <typename Value>
bool ReadHead(bren::CStream& stream, CAttackRow<Value>& row)
{
    return bren::CTableFile::ReadString(stream, row.attackName) && Get(stream, row.hitIndex);
}

// Opens one attack table; a missing file or a refused key block leaves by exception.
template <typename Table>
void OpenAttackTable(const std::string& name, Table& table)
{
    if (!OpenTableResource(name, table))
        throw bren::Common::CException("Failed Load:" + name);
    table.LoadAll(); // a damaged record is reported by the table; the rows read before it count
}

// Moves every parsed row into the map, later rows over earlier ones.
template <typename Table, typename Value>
void FileRows(Table& table, AttackMap<Value>& map)
{
    // Rows that did not load are skipped, so a damaged record leaves no half-read entry in the
    // map.
    for (std::int32_t i = 0; i < table.Count(); ++i) {
        if (!table.IsLoaded(i))
            continue;
        auto& row = table.Records()[static_cast<std::size_t>(i)];
        map[row.owner][row.attackName][row.hitIndex] = row.value;
    }
}

} // namespace

// Codes not listed, 0 among them, get 923. Hits with a mob element arrive here with code 0 and so
// take that default too.
std::int32_t DefaultHitEffect(std::uint32_t elementCode)
{
    switch (elementCode) {
    case kElementFire: return 315;
    case kElementWater: return 773;
    case kElementWind: return 320;
    case kElementSoil: return 323;
    case kElementLight: return 325;
    case kElementDark: return 327;
    case kElementBomb: return 877;
    case kElementIce: return 317;
    case kElementThunder: return 881;
    case kElementSand: return 874;
    default: return 923;
    }
}

bool CAttackHitRecord::Read(bren::CStream& s, const std::string& owner, const std::string& attackName,
                            std::uint8_t hitIndex)
{
    skillName = IsSkillAttack(attackName) ? attackName : std::string();
    std::uint8_t grade = 0, element = 0;
    std::string actionText;
    // The arguments stand in stream order and must not be regrouped. The action text has no fixed
    // size, so it is read by itself below, before the last two fields.
    if (!GetAll(s, originNode, hitAttachNode, timingKind, param3, grade, param4, timingCount1, param5, timingCount2,
                powerFactor, param7, reactionKind, attackKind, hitFlags, param9, param10, element, param11, param12,
                rate, param13, param14, param15, param16, param17, volumeStart, volumeEnd, rangeLow, rangeHigh,
                hitEffect, hitSound))
        return false;
    if (!bren::CTableFile::ReadString(s, actionText) || !GetAll(s, volumeShape, hitMode))
        return false;

    gradeValue = grade == 1 ? 80 : grade == 2 ? 90 : 0;
    if ((attackKind & (kAttackPhysical | kAttackMagical)) == 0)
        attackKind |= kAttackPhysical; // physical unless the file says otherwise
    if (element > 16) {
        // No element has that index: the hit lands as one without element.
        bren::WriteLog(bren::FormatString("Bad Element:%u ", element) + owner + "/" + attackName + "/" +
                           std::to_string(hitIndex),
                       "");
        element = 0;
    }
    // One index feeds two fields, and the one that does not apply is set to 0. Index 4 fills
    // elementCode and leaves mobCode 0; index 12 does the reverse.
    const std::uint32_t code = ElementFlagFromCode(element);
    elementCode = element <= 10 ? code : 0;
    mobCode = element > 10 ? code : 0;
    if (rate < 0.0f)
        rate = 0.0f;
    else if (rate > 1.0f)
        rate = 1.0f;
    // The volume counts as a point only when its ends agree on all three axes within the epsilon;
    // a difference on one axis is enough to make it extended.
    pointVolume = std::fabs(volumeStart.x - volumeEnd.x) <= kAttackEpsilon &&
                  std::fabs(volumeStart.y - volumeEnd.y) <= kAttackEpsilon &&
                  std::fabs(volumeStart.z - volumeEnd.z) <= kAttackEpsilon;
    // An end radius of zero or below means "same as the start": 50 and 0 become 50 and 50, a
    // constant radius.
    if (rangeHigh < kAttackEpsilon)
        rangeHigh = rangeLow;
    // The text is either the name of an action file or script text itself, so only one of action
    // and script is filled by a read.
    if (bren::HasSuffixNoCase(actionText, ".acml"))
        action = LoadActionFile(actionText, "ra_ht.tbl " + owner + "/" + attackName);
    else
        script.SetText(actionText);
    // Has to follow the element decoding above. A file value of -1 with the fire element becomes
    // 315; with index 12 elementCode is 0, which gives 923.
    if (hitEffect == -1)
        hitEffect = DefaultHitEffect(elementCode);
    return true;
}

// Bit 28 is tested first and wins when both bits are set.
std::uint32_t CAttackHitRecord::GetPhysicalAttackStat() const
{
    if (hitFlags & (1u << 28))
        return kStatPhysicalDexAtk;
    if (hitFlags & (1u << 29))
        return kStatPhysicalIntAtk;
    return kStatPhysicalAtk;
}

// The sizes add up to the row body: 4 for the number, 5 single bytes, 12 + 12 for the vectors and
// 4 for the scale, 37 in all.
bool CAttackEffectRecord::Read(bren::CStream& s)
{
    return GetAll(s, effectNumber, snapToGround, attachNode, keepRunning, scaleNode, directionNode, offset, direction,
                  scale);
}

bool ReadAttackNumber(bren::CStream& stream, std::uint32_t& number)
{
    return Get(stream, number);
}

template <>
bool CAttackRow<CAttackHitRecord>::Parse(bren::CStream& stream)
{
    // The head must be read first because the attack name decides skillName. The owner is not read
    // here, as it is the table's key; the record uses it only to name the row in messages.
    return ReadHead(stream, *this) && value.Read(stream, owner, attackName, hitIndex);
}

template <>
bool CAttackRow<CAttackEffectRecord>::Parse(bren::CStream& stream)
{
    return ReadHead(stream, *this) && value.Read(stream);
}

// Serves both the sound and the voice table, whose rows have the same type.
template <>
bool CAttackRow<std::uint32_t>::Parse(bren::CStream& stream)
{
    return ReadHead(stream, *this) && ReadAttackNumber(stream, value);
}

// The reference stays valid while other rows are added, since map nodes do not move, but not
// across Clear.
const AttackInnerMap<CAttackHitRecord>& CAttackData::HitsOf(const std::string& owner)
{
    auto it = g_attackHits.find(owner);
    return it != g_attackHits.end() ? it->second : g_noHits;
}

const AttackInnerMap<CAttackEffectRecord>& CAttackData::EffectsOf(const std::string& owner)
{
    auto it = g_attackEffects.find(owner);
    return it != g_attackEffects.end() ? it->second : g_noEffects;
}

const AttackInnerMap<std::uint32_t>& CAttackData::SoundsOf(const std::string& owner)
{
    auto it = g_attackSounds.find(owner);
    return it != g_attackSounds.end() ? it->second : g_noSounds;
}

const AttackInnerMap<std::uint32_t>& CAttackData::VoicesOf(const std::string& owner)
{
    auto it = g_attackVoices.find(owner);
    return it != g_attackVoices.end() ? it->second : g_noVoices;
}

void CAttackData::PutHit(const std::string& owner, const std::string& attackName, std::uint8_t hitIndex,
                         const CAttackHitRecord& record)
{
    g_attackHits[owner][attackName][hitIndex] = record;
}

void CAttackData::Clear()
{
    g_attackHits.clear();
    g_attackEffects.clear();
    g_attackSounds.clear();
    g_attackVoices.clear();
    g_attackMissingTold.clear();
}

// insert reports whether the key was new, so the test and the marking are one step.
bool CAttackData::FirstTellOfMissing(const std::string& key) { return g_attackMissingTold.insert(key).second; }

void LoadAttackTables()
{
    // Emptied first, so rows of an earlier load cannot survive. If a later file throws, the maps
    // filled before it stay filled and the rest stay empty.
    CAttackData::Clear();
    {
        // Each table lives in its own block, so its parsed rows are freed before the next file is
        // opened.
        CAttackHitTable table;
        OpenAttackTable("ra_ht.tbl", table);
        FileRows(table, g_attackHits);
    }
    {
        CAttackEffectTable table;
        OpenAttackTable("ra_ef.tbl", table);
        FileRows(table, g_attackEffects);
    }
    {
        CAttackSoundTable table;
        OpenAttackTable("ra_se.tbl", table);
        FileRows(table, g_attackSounds);
    }
    {
        CAttackVoiceTable table;
        OpenAttackTable("ra_vo.tbl", table);
        FileRows(table, g_attackVoices);
    }
}

} // namespace thv
