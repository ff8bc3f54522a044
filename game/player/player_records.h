#pragma once
// The logs a user keeps beside its heroes: per enemy kind how often it fell and what it dropped
// (the monster dictionary reads it), and per quest which reward items it already handed out.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"

namespace thv {

class CItem;

// Adds the item's base id to a reward list: false for an empty reference, a priced item (money
// is never listed) or an id already listed.
bool AddObtainedReward(const bren::ref_object<CItem>& item, std::vector<std::uint32_t>& rewards);

// One "enemylog" element: kills and the falls of each of the enemy's six drop slots.
class CEnemyLogEntry {
public:
    static constexpr std::int32_t kMaxCount = 99999;

    explicit CEnemyLogEntry(std::uint32_t id);
    // Reads "id", "kill" and "drop"; missing or unreadable values are 0.
    CEnemyLogEntry(bren::CXmlReader& reader, const char** attributes);

    // One more kill, and one more fall of the drop slot 0..5; a negative index (nothing fell)
    // or one past the slots counts the kill only. Counts stop at 99999.
    void CountKill(std::int32_t dropIndex);
    bren::XmlNodeRef Write() const;

    std::uint32_t GetId() const { return id_; }
    std::int32_t GetKills() const { return kills_; }
    const std::array<std::int32_t, 6>& GetDrops() const { return drops_; }

private:
    std::uint32_t id_ = 0;
    std::int32_t kills_ = 0;
    std::array<std::int32_t, 6> drops_{};
};

// One "questlog" element: the base ids of the rewards a quest already handed out.
class CQuestLogEntry {
public:
    explicit CQuestLogEntry(std::uint32_t id) : id_(id) {}
    // Reads "id" (HasId false when absent) and the ":"-separated "rewards"; tokens that are no
    // number are skipped, repeated ids kept as they stand.
    CQuestLogEntry(bren::CXmlReader& reader, const char** attributes);

    bool AddReward(const bren::ref_object<CItem>& item) { return AddObtainedReward(item, rewards_); }
    // The element, or an empty reference when no reward was handed out yet.
    bren::XmlNodeRef Write() const;

    std::uint32_t GetId() const { return id_; }
    bool HasId() const { return hasId_; }
    const std::vector<std::uint32_t>& GetRewards() const { return rewards_; }

private:
    std::uint32_t id_ = 0;
    bool hasId_ = true;
    std::vector<std::uint32_t> rewards_;
};

// "%lu" of each number joined by the separator; empty for an empty list.
std::string JoinNumbers(const std::vector<std::uint32_t>& numbers, const std::string& separator);

} // namespace thv
