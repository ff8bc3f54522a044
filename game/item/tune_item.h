#pragma once
// Tune items: one draw from a tune record's ranges (quality, durability and eighteen stats), and
// the rule that lands a quality value (0 to 9999) in a range, shared with equipment.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/item/durability.h"
#include "game/item/item_stats.h"
#include "game/item/item_tables.h"

namespace bren {
class CXmlReader;
}

namespace thv {

// The quality constant a little above 1/9999 (bits 0x38D1BC76): 9999 lands on the top.
inline constexpr float kQualityScale = 0.00010001f;

// Where quality value q (0..9999) lands in [low, high]; a reversed range is walked from its high.
std::int16_t PickInRange(std::int16_t low, std::int16_t high, std::int32_t q);
std::uint8_t PickInRangeU8(std::uint8_t low, std::uint8_t high, std::int32_t q);
// Six picks over ranges 1-6, 7-12 or 13-18 of the block with the six values from `values`,
// as "%d:%d:%d:%d:%d:%d".
std::string PickStatusText(const ValueRangeBlock& block, const std::int16_t* values);
std::string PickAttributeText(const ValueRangeBlock& block, const std::int16_t* values);
std::string PickMobText(const ValueRangeBlock& block, const std::int16_t* values);
// trunc(rate * 10000) as a quality value, 9999 at most.
std::int16_t QualityOfRate(float rate);

class CTuneItem : public CStatItem {
public:
    CTuneItem(const CTuneRecord& record, std::int32_t quality, std::uint16_t durability, std::uint16_t durabilityMax,
              std::string_view status, std::string_view attribute, std::string_view mob);

    const CTuneRecord& GetTuneRecord() const { return *AsTuneItem(); }
    std::int32_t GetQuality() const { return quality_; }
    const CCappedU16& GetDurability() const { return durability_; }
    CCappedU16& GetDurability() { return durability_; }
    // 0 (every value at the bottom) to 0.5 (every value at the top); computed once.
    float GetQualityRate() const;
    std::int32_t GetPrice() const override;
    std::uint32_t GetSellPrice() const override { return static_cast<std::uint32_t>(GetPrice()) >> 2; }
    std::int32_t GetShopCost() const;
    void WriteXml(bren::CXmlSink& out) const override;

private:
    std::int32_t quality_;
    CCappedU16 durability_;
    mutable float qualityRate_ = -1.0f;
};

// Empty when the tune table holds no record of the id.
ItemRef CreateTuneItem(std::uint32_t id, std::uint32_t seed);
ItemRef CreateTuneItemWithRate(std::uint32_t id, float rate);
// `qualities` holds 20 values: quality, durability, then status, attribute and mob.
ItemRef BuildTuneItem(const CTuneRecord& record, const std::vector<std::int16_t>& qualities);
// The "tune" item element: "rate", else "seed", else the explicit form; empty when the base id
// has no tune record.
ItemRef ReadTuneItemXml(bren::CXmlReader& reader, const char** attributes);

} // namespace thv
