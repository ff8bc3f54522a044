/*
 * Serves "quest.tbl" in two ways: the resident CQuestList keeps the keys and parses a body when
 * Get asks for its id, while ReadQuestTable loads a table of its own whole and copies out what
 * parsed. Both rely on CQuestRecord::Parse, which takes the fields in stored order; the id is not
 * among them, as it comes from the key block. LoadQuestTable must run before FindQuestRecord can
 * find anything.
 */
#include "game/data/quest_table.h"

#include <algorithm>
#include <cfloat>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/io/stream_util.h"
#include "game/resource/media.h"
#include "game/data/record_fields.h"
#include "game/item/item.h"
#include "game/item/equipment_item.h"
#include "game/player/player.h"

namespace thv {

bool CQuestRecord::Parse(bren::CStream& stream)
{
    if (!fields::Read(stream, value1) || !fields::ReadText(stream, text1) || !conditionScript.ReadFrom(stream) ||
        !fields::Read(stream, level))
        return false;
    std::string rewards;
    if (!fields::ReadText(stream, rewards))
        return false;
    // Even an empty text makes a lottery, so the handle stays empty only in a record whose parse
    // never got this far.
    lottery = bren::ref_object<CLotteryTable>(new CLotteryTable(rewards));
    return fields::ReadText(stream, text2) && fields::ReadText(stream, killScript) && script2.ReadFrom(stream);
}

bool CQuestRecord::IsAvailable(CPlayer* player)
{
    if (conditionScript.IsEmpty())
        return true;
    return player->RunScript(conditionScript);
}

std::string& CQuestRecord::GetKillScript(std::string& out) const
{
    out = killScript.empty() ? std::string("_qst_kill.lua") : killScript;
    return out;
}

bren::ref_object<CItem>& CQuestRecord::DrawReward(bren::ref_object<CItem>& out, std::uint32_t seed) const
{
    out.release();
    if (!lottery.empty())
        out = lottery->Draw(seed, FLT_MAX);
    if (!out.empty())
        return out;
    // Level 5 gives x = 10 and d = 200; the factor of 0.9 to 1.1, times 3, makes that roughly 540
    // to 660. This roll uses the shared generator, not the seed, so equal seeds can yield
    // different sums.
    const float x = static_cast<float>(level) + 5.0f;
    const float d = x * x * x * 0.2f;
    const float r = static_cast<float>(bren::GetRandom().Next()) * (1.0f / 4294967296.0f);
    std::int32_t n = static_cast<std::int32_t>((r * 0.2f + 0.9f) * d * 3.0f);
    if (n == 0)
        n = 1;
    out = CreateMoneyItem(static_cast<std::uint32_t>(n));
    return out;
}

std::string& CQuestRecord::DescribeRewards(std::string& out, const std::vector<std::uint32_t>& obtained) const
{
    out = lottery[0].FormatList(obtained); // no lottery: "null"
    return out;
}

void CQuestList::Clear()
{
    // Qualified because the overridden Reset calls Clear, and a plain call would recurse without
    // end.
    bren::CTableFile::Reset();
    ids_.clear();
    cache_.clear();
}

void CQuestList::Resize(std::int32_t count)
{
    bren::CTableFile::Resize(count);
    // A negative count becomes 0; cast directly, it would wrap to a huge size.
    ids_.resize(static_cast<std::size_t>(std::max(count, 0)), 0u);
}

bool CQuestList::ReadKey(bren::CStream& stream, std::int32_t index)
{
    if (index < 0 || index >= Count())
        return false;
    return fields::Read(stream, ids_[static_cast<std::size_t>(index)]);
}

bool CQuestList::ParseRecord(bren::CStream& stream, std::int32_t index)
{
    if (index < 0 || index >= Count())
        return false;
    bren::ref_object<CQuestRecord> record(new CQuestRecord());
    record->id = ids_[static_cast<std::size_t>(index)];
    if (!record->Parse(stream))
        return false;
    // Room is made before the insert: with capacity 8 and eight held, the last one goes and the
    // new one makes eight again. Even with capacity 0 the new record stays, as Get returns it from
    // the front.
    while (!cache_.empty() && cache_.size() >= capacity_)
        cache_.pop_back();
    cache_.push_front(record);
    return true;
}

bren::ref_object<CQuestRecord> CQuestList::Get(std::uint32_t id)
{
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if ((*it)->id == id) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front();
        }
    // Binary search, so the keys must ascend in the file.
    auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (at == ids_.end() || *at != id || stream_.empty())
        return bren::ref_object<CQuestRecord>();
    const std::int32_t index = static_cast<std::int32_t>(at - ids_.begin());
    bren::ByteArray bytes = ReadRecord(index);
    if (!bytes)
        return bren::ref_object<CQuestRecord>();
    bren::CSpanStream stream(bytes.get(0), bytes.size());
    if (!ParseRecord(stream, index) || cache_.empty())
        return bren::ref_object<CQuestRecord>();
    return cache_.front();
}

CQuestList& GetQuestList()
{
    static CQuestList list(8);
    return list;
}

void LoadQuestTable()
{
    const std::string name = "quest.tbl";
    bren::StreamRef stream = OpenResource(name);
    // Throws before the list is touched, so a missing file leaves its earlier contents in place.
    bren::ThrowIfNotFound(stream, name);
    if (!GetQuestList().Load(stream)) {
        GetQuestList().Clear(); // no lookup reaches a key that was never read
        bren::WriteLog("Failed Load:" + name, "");
    }
}

std::vector<CQuestRecord> ReadQuestTable()
{
    CQuestTable table;
    table.Clear();
    {
        const std::string name = "quest.tbl";
        bren::StreamRef stream = OpenResource(name);
        bren::ThrowIfNotFound(stream, name);
        table.Open(stream);
    }
    if (!table.IsComplete())
        table.LoadAll();
    std::vector<CQuestRecord> records;
    // Entries that did not load are skipped, so a position in the result can differ from the table
    // index.
    for (std::int32_t i = 0; i < table.Count(); ++i)
        if (table.IsLoaded(i))
            records.push_back(table.Records()[static_cast<std::size_t>(i)]);
    return records;
}

bren::ref_object<CQuestRecord> FindQuestRecord(std::uint32_t id) { return GetQuestList().Get(id); }

} // namespace thv
