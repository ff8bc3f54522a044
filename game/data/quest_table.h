#pragma once
// The quest table "quest.tbl": the quests the quest board offers. CQuestList reads the keys at
// start-up and parses a record on lookup, keeping the most recently used ones; a quest record
// answers its availability, the script its enemies run when they die and its reward.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/table_file.h"
#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"
#include "game/mission/lottery.h"

namespace thv {

class CItem;
class CPlayer;

struct CQuestRecord {
    std::uint32_t id = 0; // key
    std::uint32_t value1 = 0;
    std::string text1; // the quest's title
    bren::CScriptChunk conditionScript;
    std::uint8_t level = 0;
    std::string text2; // the quest's description
    std::string killScript;
    bren::CScriptChunk script2;
    bren::ref_object<CLotteryTable> lottery;

    bool Parse(bren::CStream& stream);
    // True for an empty condition script, without running anything.
    bool IsAvailable(CPlayer* player);
    // "_qst_kill.lua" when the record names none.
    std::string& GetKillScript(std::string& out) const;
    // One reward of the lottery, else money that grows with the quest level.
    bren::ref_object<CItem>& DrawReward(bren::ref_object<CItem>& out, std::uint32_t seed) const;
    // The lottery's reward list with the rewards not yet obtained hidden; "null" raised when the
    // record has no lottery.
    std::string& DescribeRewards(std::string& out, const std::vector<std::uint32_t>& obtained) const;
};

class CQuestList : public bren::CTableFile {
public:
    explicit CQuestList(std::size_t capacity = 8) : capacity_(capacity) {}

    void Reset() override { Clear(); }
    void Clear();
    std::int32_t Count() const override { return static_cast<std::int32_t>(ids_.size()); }
    void Resize(std::int32_t count) override;
    bool ReadKey(bren::CStream& stream, std::int32_t index) override;
    bool ParseRecord(bren::CStream& stream, std::int32_t index) override;

    // Empty when no quest has the id or its record does not read.
    bren::ref_object<CQuestRecord> Get(std::uint32_t id);
    const std::vector<std::uint32_t>& GetIds() const { return ids_; }
    std::size_t CachedCount() const { return cache_.size(); }

private:
    std::size_t capacity_;
    std::vector<std::uint32_t> ids_;
    std::list<bren::ref_object<CQuestRecord>> cache_; // most recently used first
};

// "quest.tbl" read whole into a short-lived table of its own (the quest board, the quest page and
// the quest count query), apart from the resident list above.
class CQuestTable : public CRecordTable<CQuestRecord, &CQuestRecord::id> {};

// Every quest record of "quest.tbl" that reads, copied in file order; "NotFound:quest.tbl" thrown
// when the file is missing.
std::vector<CQuestRecord> ReadQuestTable();

CQuestList& GetQuestList();
// Opens "quest.tbl" into the quest list ("NotFound:" thrown when missing, "Failed Load:" logged
// when refused).
void LoadQuestTable();
bren::ref_object<CQuestRecord> FindQuestRecord(std::uint32_t id);

} // namespace thv
