#include "game/data/enemy_tables.h"

#include <cstring>
#include <map>

#include "framework/core/random.h"
#include "framework/scene/weight_table.h"
#include "game/app/media.h"
#include "game/data/record_fields.h"

namespace thv {

namespace {

// Stand-in: the enemy record cache of the player records (issue 58), which keeps the 8 most
// recently used records parsed, replaces this plain table and its handles.
CEnemyTable& EnemyTable()
{
    static CEnemyTable table;
    return table;
}

std::map<std::uint32_t, bren::ref_object<CEnemyRecord>>& EnemyHandles()
{
    static std::map<std::uint32_t, bren::ref_object<CEnemyRecord>> handles;
    return handles;
}

} // namespace

bool CEnemyRecord::Parse(bren::CStream& stream)
{
    mobFlag = 0;
    sightRange = 5.0f;
    hearingRange = 6.0f;
    viewAngle = 60.0f;
    strayRange = 8.0f;
    music.clear();
    practiceTarget = 0;
    deathActions = {1, 1, 0};
    hpRate = 1.0f;
    guardRate = -1.0f;
    avoidCounterRate = -1.0f;
    counterRangeMin = -1;
    counterRangeMax = -1;
    deathScript.clear();

    std::uint8_t mobKind = 0;
    if (!fields::Read(stream, fileWord) || !stream.Read(name.data(), static_cast<DWORD>(name.size())) ||
        !fields::Read(stream, level) || !fields::Read(stream, requiredVersion) || !fields::Read(stream, mobKind) ||
        !fields::ReadText(stream, visualName) || !fields::ReadText(stream, secondName) ||
        !fields::Read(stream, centerHeight) || !stream.Read(value2.data(), static_cast<DWORD>(value2.size())) ||
        !fields::Read(stream, byte3) || !fields::Read(stream, shiftId) || !fields::Read(stream, flags) ||
        !fields::Read(stream, flags2) || !fields::ReadArray(stream, stats))
        return false;
    // Kinds 1-6 are mob1 (0x4000) to mob6 (0x80000); a damaged byte beyond names no mob.
    mobFlag = mobKind >= 1 && mobKind <= 6 ? 1u << (mobKind + 13) : 0u;
    if (aiFileName.empty())
        aiFileName = "mob" + std::to_string(id) + ".aiml";
    flags2 |= kEnemy2Drops;
    if (secondName.empty())
        flags2 &= ~kEnemy2SecondName;
    for (CEnemyDrop& drop : drops)
        if (!fields::Read(stream, drop.itemId) || !fields::Read(stream, drop.chance) ||
            !fields::Read(stream, drop.restricted))
            return false;
    flags2 &= ~0x40000u;
    return true;
}

bool CBreakableRecord::Parse(bren::CStream& stream)
{
    parentId = -1;
    return fields::ReadText(stream, name) && hitScript.ReadFrom(stream) && breakScript.ReadFrom(stream) &&
           fields::Read(stream, breakEffect1) && fields::Read(stream, breakEffect2) &&
           fields::Read(stream, breakSound) && fields::Read(stream, trapEffect) && fields::Read(stream, trapSound) &&
           fields::Read(stream, trapChance) && fields::Read(stream, hitPoints);
}

bool CBreakableRecord::TestTrapChance() const { return bren::GetRandom().Next() % 100 < trapChance; }

void LoadEnemyTable()
{
    EnemyHandles().clear();
    OpenTableResource("enm.tbl", EnemyTable());
}

void LoadBreakableTable() { OpenTableResource("brk.tbl", GetBreakableTable()); }

CBreakableTable& GetBreakableTable()
{
    static CBreakableTable table;
    return table;
}

bren::ref_object<CEnemyRecord> FindEnemyRecord(std::uint32_t id)
{
    auto it = EnemyHandles().find(id);
    if (it != EnemyHandles().end())
        return it->second;
    const CEnemyRecord* record = EnemyTable().Find(id);
    if (record == nullptr)
        return bren::ref_object<CEnemyRecord>();
    bren::ref_object<CEnemyRecord> handle(new CEnemyRecord(*record));
    EnemyHandles()[id] = handle;
    return handle;
}

std::string GetEnemyName(const CEnemyRecord& record)
{
    const void* zero = std::memchr(record.name.data(), 0, record.name.size());
    const std::size_t size =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - record.name.data()) : record.name.size();
    return std::string(record.name.data(), size);
}

float GetEnemyHpMultiplier(std::uint32_t flags)
{
    if ((flags & kEnemyBoss) != 0 && (flags & kEnemyRank1) != 0)
        return 4.0f;
    float multiplier = (flags & kEnemyRank1) != 0 ? 1.5f : 1.0f;
    if ((flags & kEnemyRank2) != 0)
        multiplier *= 2.0f;
    if ((flags & kEnemyBoss) != 0)
        multiplier *= 3.0f;
    return multiplier;
}

std::pair<std::int32_t, std::int32_t> PickEnemyDrop(const CEnemyRecord& record, float rate, bool includeRestricted)
{
    // Weights are percent x 100000: the whole is 10000000.
    std::int64_t remaining = 10000000;
    std::vector<std::pair<std::int32_t, std::int32_t>> candidates;
    bren::CWeightTable weights;
    for (std::size_t i = 0; i < record.drops.size(); ++i) {
        const CEnemyDrop& drop = record.drops[i];
        if (drop.itemId == 0 || !(drop.chance > 0.0f) || (drop.restricted != 0 && !includeRestricted))
            continue;
        float p = drop.chance * rate;
        if (p < 0.5f)
            p = 0.5f;
        const float scaled = p * 100000.0f;
        // A chance beyond all 32-bit weights is refused by the table like any weight it cannot hold.
        const std::uint32_t weight = scaled < 4294967296.0f ? static_cast<std::uint32_t>(scaled) : 0u;
        if (weights.Add(weight))
            candidates.emplace_back(static_cast<std::int32_t>(i), drop.itemId);
        remaining -= weight;
    }
    if (remaining >= 1 && weights.Add(static_cast<std::uint32_t>(remaining)))
        candidates.emplace_back(-1, 0);
    if (candidates.empty())
        return {-1, 0};
    return candidates[static_cast<std::size_t>(weights.Pick(bren::GetRandom().Next()))];
}

std::pair<std::int32_t, std::int32_t> FindMobCoreDropSlot(const CEnemyRecord& record)
{
    for (std::size_t i = 0; i < record.drops.size(); ++i)
        if (record.drops[i].itemId == -1)
            return {static_cast<std::int32_t>(i), -1};
    return {-1, -1};
}

bren::ref_object<CBreakableRecord> CloneBreakableRecord(const CBreakableRecord& record)
{
    return bren::ref_object<CBreakableRecord>(new CBreakableRecord(record));
}

} // namespace thv
