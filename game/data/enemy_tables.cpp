/*
 * Turns the enemy and breakable tables into records and answers questions about single records.
 * LoadEnemyTable has to run before a lookup can succeed: it fills the keys, after which Find looks
 * in the cache, then in the keys, and has ParseRecord read the one record it needs.
 * ReadEnemyDictionary reads the same file through a table of its own, so the resident keys and
 * cache stay as they were. The remaining functions work on a record handed to them, and the trap
 * test and drop choice draw from the shared random generator.
 */
#include "game/data/enemy_tables.h"

#include <algorithm>
#include <cstring>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/io/stream_util.h"
#include "framework/scene/weight_table.h"
#include "game/data/record_fields.h"
#include "game/resource/media.h"

namespace thv {

void CEnemyTable::Reset()
{
    bren::CTableFile::Reset();
    keys_.clear();
    // clear() alone keeps the allocated memory; this asks for it to be given back.
    keys_.shrink_to_fit();
    cache_.clear();
}

// A negative count is taken as zero, since casting it to size_t would ask for a huge array. Keys
// added by growing start at 0 until ReadKey fills them.
void CEnemyTable::Resize(std::int32_t count) { keys_.resize(count > 0 ? static_cast<std::size_t>(count) : 0u, 0u); }

bool CEnemyTable::ReadKey(bren::CStream& stream, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= keys_.size())
        return false;
    DWORD key = 0;
    if (!stream.ReadU32(key))
        return false;
    keys_[static_cast<std::size_t>(index)] = key;
    return true;
}

bool CEnemyTable::ParseRecord(bren::CStream& stream, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= keys_.size())
        return false;
    bren::ref_object<CEnemyRecord> record(new CEnemyRecord());
    // The id must be set before Parse, which builds the default AI file name from it.
    record->id = keys_[static_cast<std::size_t>(index)];
    if (!record->Parse(stream))
        return false;
    // Room is made only after the record has parsed, so a damaged record pushes nothing out. With
    // a capacity of 8 and 8 records cached, one is dropped and the new one makes 8 again.
    while (!cache_.empty() && static_cast<std::int32_t>(cache_.size()) >= capacity_)
        cache_.pop_back();
    cache_.push_front(record);
    return true;
}

bren::ref_object<CEnemyRecord> CEnemyTable::Find(std::uint32_t id)
{
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if ((*it)->id == id) {
            // splice relinks the list node without copying the record, which keeps the cache
            // ordered by last use.
            if (it != cache_.begin())
                cache_.splice(cache_.begin(), cache_, it);
            return cache_.front();
        }
    // The binary search needs the keys in ascending order. The position found is also the record's
    // index in the file, so keys_ must not be reordered on its own.
    auto key = std::lower_bound(keys_.begin(), keys_.end(), id);
    if (key == keys_.end() || *key != id || stream_.empty())
        return bren::ref_object<CEnemyRecord>();
    const std::int32_t index = static_cast<std::int32_t>(key - keys_.begin());
    bren::ByteArray bytes = ReadRecord(index);
    if (!bytes)
        return bren::ref_object<CEnemyRecord>();
    bren::CSpanStream stream(bytes.get(0), bytes.size());
    if (!ParseRecord(stream, index))
        return bren::ref_object<CEnemyRecord>();
    // A successful ParseRecord has just put the new record at the front.
    return cache_.front();
}

// The reads follow the file's field order, and the || chain stops at the first failure, so moving
// one read shifts every field after it.
bool CEnemyRecord::Parse(bren::CStream& stream)
{
    // These fields are not read from the file. They are set again here so that parsing into a used
    // record starts from the same defaults as a new one.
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
    // Set on every parsed record, whatever the file's flag word says.
    flags2 |= kEnemy2Drops;
    // An empty second name overrides a flag set in the file; a name that is present leaves the
    // file's bit as it was.
    if (secondName.empty())
        flags2 &= ~kEnemy2SecondName;
    // All six slots are stored in the file, so empty ones must be read too.
    for (CEnemyDrop& drop : drops)
        if (!fields::Read(stream, drop.itemId) || !fields::Read(stream, drop.chance) ||
            !fields::Read(stream, drop.restricted))
            return false;
    // This clears a bit of the second flag word; kEnemyBossPreset has the same value but belongs
    // to flags and is not touched.
    flags2 &= ~0x40000u;
    return true;
}

bool CBreakableRecord::Parse(bren::CStream& stream)
{
    // Not part of the file: -1 stands until a script's entity is recorded as the parent.
    parentId = -1;
    return fields::ReadText(stream, name) && hitScript.ReadFrom(stream) && breakScript.ReadFrom(stream) &&
           fields::Read(stream, breakEffect1) && fields::Read(stream, breakEffect2) &&
           fields::Read(stream, breakSound) && fields::Read(stream, trapEffect) && fields::Read(stream, trapSound) &&
           fields::Read(stream, trapChance) && fields::Read(stream, hitPoints);
}

// Each call uses up one random number. A chance of 25 passes on remainders 0 to 24, and 100 or
// more always passes.
bool CBreakableRecord::TestTrapChance() const { return bren::GetRandom().Next() % 100 < trapChance; }

CEnemyTable& GetEnemyTable()
{
    static CEnemyTable table(8);
    return table;
}

void LoadEnemyTable()
{
    bren::StreamRef stream = OpenResource("enm.tbl");
    // A missing file ends here with an exception; only a file that opens but is refused reaches
    // the log line below.
    bren::ThrowIfNotFound(stream, "enm.tbl");
    // A refused file leaves no keys: every lookup answers empty.
    if (!GetEnemyTable().Load(stream)) {
        GetEnemyTable().Reset();
        bren::WriteLog("Failed Load:enm.tbl", "");
    }
}

std::vector<CEnemyRecord> ReadEnemyDictionary()
{
    CEnemyDictionaryTable table;
    table.Clear();
    {
        bren::StreamRef stream = OpenResource("enm.tbl");
        bren::ThrowIfNotFound(stream, "enm.tbl");
        table.Open(stream);
    }
    // LoadAll runs only when Open has not already brought in every record.
    if (!table.IsComplete())
        table.LoadAll();
    std::vector<CEnemyRecord> records;
    records.reserve(static_cast<std::size_t>(table.GetLoadedCount()));
    // Records that did not load are skipped, so a position in the result can be lower than the
    // table index.
    for (std::int32_t i = 0; i < table.Count(); ++i)
        if (table.IsLoaded(i))
            records.push_back(table.Records()[static_cast<std::size_t>(i)]);
    return records;
}

void LoadBreakableTable() { OpenTableResource("brk.tbl", GetBreakableTable()); }

CBreakableTable& GetBreakableTable()
{
    static CBreakableTable table;
    return table;
}

bren::ref_object<CEnemyRecord> FindEnemyRecord(std::uint32_t id) { return GetEnemyTable().Find(id); }

std::string GetEnemyName(const CEnemyRecord& record)
{
    // A name may fill all 20 bytes without a terminator, so the search is bounded by the array
    // size.
    const void* zero = std::memchr(record.name.data(), 0, record.name.size());
    const std::size_t size =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - record.name.data()) : record.name.size();
    return std::string(record.name.data(), size);
}

float GetEnemyHpMultiplier(std::uint32_t flags)
{
    // A boss of rank 1 gets a fixed 4, not 1.5 * 3 = 4.5, and rank 2 adds nothing to it. Otherwise
    // the factors multiply: rank 2 with boss gives 6, rank 1 with rank 2 gives 3.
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
        // Written as a negated comparison so that a NaN chance is skipped as well.
        if (drop.itemId == 0 || !(drop.chance > 0.0f) || (drop.restricted != 0 && !includeRestricted))
            continue;
        float p = drop.chance * rate;
        // The floor applies after the rate, so an eligible drop keeps at least half a percent even
        // at rate 0. A chance of 0.1 at rate 1 becomes 0.5, a weight of 50000 in 10000000.
        if (p < 0.5f)
            p = 0.5f;
        const float scaled = p * 100000.0f;
        // A chance beyond all 32-bit weights is refused by the table like any weight it cannot hold.
        const std::uint32_t weight = scaled < 4294967296.0f ? static_cast<std::uint32_t>(scaled) : 0u;
        // A candidate is added only with its weight, because the index Pick returns is used
        // directly on candidates.
        if (weights.Add(weight))
            candidates.emplace_back(static_cast<std::int32_t>(i), drop.itemId);
        remaining -= weight;
    }
    // What the drops leave over is the weight of dropping nothing. Chances of 60 and 70 percent
    // bring remaining to -3000000, so that entry is left out and the two share the draw 6 to 7.
    if (remaining >= 1 && weights.Add(static_cast<std::uint32_t>(remaining)))
        candidates.emplace_back(-1, 0);
    if (candidates.empty())
        return {-1, 0};
    return candidates[static_cast<std::size_t>(weights.Pick(bren::GetRandom().Next()))];
}

std::pair<std::int32_t, std::int32_t> FindMobCoreDropSlot(const CEnemyRecord& record)
{
    // Neither chance nor restriction is looked at. The second value is -1 in both results, so
    // callers must test the index.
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
