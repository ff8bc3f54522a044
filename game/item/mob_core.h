#pragma once
// Mob cores: the item that holds a captured enemy (id 1000000 + enemy id) with the values of
// this capture (bonus HP, IP, status, attributes, rank), the enemy's acts it may use, a label of
// the player's and the AI rules the player edited.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item_stats.h"

namespace bren {
class CXmlReader;
}

namespace thv {

class CAiml;
struct CEnemyRecord;

inline constexpr std::uint32_t kMobCoreIdBase = 1000000;

// The kind record of a mob core: the enemy's record seen as an item record.
class CMobCoreRecord : public CItemRecordBase {
public:
    // An enemy the table does not hold throws CNullPointerException ("null").
    explicit CMobCoreRecord(std::uint32_t enemyId);

    std::uint32_t GetKey() const override;
    std::uint32_t GetSortKey() const override { return sortKey_; }
    const CMobCoreRecord* AsMobCore() const override { return this; }

    std::string GetName() const;
    // The enemy's base value of one stat flag; 0 for other flags and combinations.
    std::int32_t GetBaseStat(std::uint32_t flag) const;
    const CEnemyRecord& GetEnemy() const;

private:
    bren::ref_object<CEnemyRecord> enemy_;
    std::uint32_t sortKey_ = 0;
};

// Stat flags of the mob core's own entries.
enum : std::uint32_t {
    kMobCoreRankFlag = 0x40000000u,
    kMobCoreHpFlag = 0x2u,
    kMobCoreIpFlag = 0x80000000u,
};

class CMobCore : public CStatItem {
public:
    // The texts "status" and "attribute" as the stat block reads them (it throws "Invalid ...");
    // skill is the acts joined with ":".
    CMobCore(std::uint32_t baseId, const std::string& key, std::int32_t rank, std::int32_t hp, std::int32_t ip,
             const std::string& skill, const std::string& ai, const std::string& status,
             const std::string& attribute);

    void WriteXml(bren::CXmlSink& out) const override;

    const CMobCoreRecord& GetMobCoreRecord() const { return *record_; }
    std::int32_t GetRank() const;
    void SetRank(std::int32_t value);
    std::int32_t GetHp() const;
    std::int32_t GetIp() const;
    const std::string& GetKey() const { return key_; }
    void SetKey(const std::string& key) { key_ = key; }
    const std::vector<std::int32_t>& GetActs() const { return acts_; }
    const std::string& GetAiRuleText() const { return aiRules_; }

    // Four rows of act names (a used row: an empty text, then up to five names); acts after the
    // twentieth are left out.
    std::vector<std::vector<std::string>> GetSkillNameRows() const;
    // The enemy's definition cut down to this core's acts, with its IP, and the stored rules
    // loaded on top (once); "Failed Import:" logged when they do not load.
    bren::ref_object<CAiml> GetAiDefinition();

private:
    std::int32_t Total(std::uint32_t flag) const;

    bren::ref_object<CMobCoreRecord> record_;
    std::string key_;
    std::vector<std::int32_t> acts_;
    std::string aiRules_;
    bren::ref_object<CAiml> ai_;
};

using MobCoreRef = bren::ref_object<CMobCore>;

ItemRef MakeMobCore(std::uint32_t baseId, const std::string& key, std::int32_t rank, std::int32_t hp, std::int32_t ip,
                    const std::string& skill, const std::string& ai, const std::string& status,
                    const std::string& attribute);
// The same base id and seed always make the same core.
ItemRef CreateMobCore(std::uint32_t baseId, std::uint32_t seed);
// A "mobcore" item element; "NotFound:baseid(line)" without "baseid".
ItemRef ReadMobCoreXml(bren::CXmlReader& reader, const char** attributes);

} // namespace thv
