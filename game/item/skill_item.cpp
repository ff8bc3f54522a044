/*
 * Makes skill and magic items and moves them to and from XML. The creators find the record by id,
 * then BuildSkillItem turns a share of 0..1 into a durability; the reader takes durability and ABP
 * from the element instead. The ABP balance sets the level and the level raises the shop cost,
 * while the price rests on the record alone.
 */
#include "game/item/skill_item.h"

#include <algorithm>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/data/enumerations.h"
#include "game/player/xml_attributes.h"

namespace thv {

// A reversed durability range is walked from its top.
ItemRef BuildSkillItem(const CSkillRecordBase& record, float x)
{
    std::uint16_t low = record.durabilityLow;
    std::uint16_t high = record.durabilityHigh;
    if (low > high) {
        std::swap(low, high);
        x = 1.0f - x;
    }
    // The + 1 gives each whole value an equal slice: in 10..19 a share of 0.5 adds 5 and gives 15.
    // A share of 1 reaches 20, which the clamp below brings back to 19.
    const float share = x * static_cast<float>(std::int32_t(high) - low + 1);
    const std::int32_t v = low + SaturateToInt(share);
    const auto d = static_cast<std::uint16_t>(v < low ? low : (v > high ? high : v));
    return MakeItem<CSkillItem>(record, d, d, 0);
}

const CSkillRecordBase* FindSkillRecord(std::uint32_t id)
{
    switch (ItemKindOfId(id)) {
    case ITEM_SKILL: return GetSkillTable().Find(id);
    case ITEM_MAGIC: return GetMagicTable().Find(id);
    default: throw bren::Common::CException(bren::FormatString("Invalid Param:%u", id));
    }
}

CSkillItem::CSkillItem(const CSkillRecordBase& record, std::uint16_t durability, std::uint16_t durabilityMax,
                       std::int32_t abp)
    : CTableItem(record), record_(&record), abp_(abp)
{
    InitDurability(durability_, durability, durabilityMax, record);
}

void CSkillItem::AddAbp(std::int32_t delta)
{
    // Summed in 64 bits so a large delta cannot overflow before the clamp: 51000 plus 500 ends at
    // 51200, and 100 minus 300 at 0.
    const std::int64_t sum = std::int64_t(abp_) + delta;
    abp_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, kMaxAbp));
}

std::int32_t CSkillItem::GetAbpLevel() const
{
    if (abp_ < 200)
        return 0;
    std::int32_t level = 1;
    // Thresholds double from 200 for level 1 up to 51200, the value of kMaxAbp, for level 9. A
    // balance of 1000 passes 400 and 800 but not 1600, so its level is 3.
    for (std::int32_t step = 400; level < 9 && abp_ >= step; step *= 2)
        ++level;
    return level;
}

// Tier 2 at level 3 costs 4 * 127 = 508.
std::int32_t CSkillItem::GetShopCost() const { return (GetAbpLevel() + 1) * (record_->tier * 9 + 109); }

std::int32_t CSkillItem::GetPrice() const { return std::max(1, PriceCube(record_->priceByte) / 4); }

void CSkillItem::WriteXml(bren::CXmlSink& out) const
{
    out.Open("item");
    WriteTableAttributes(out);
    if (abp_ != 0)
        out.Number("abp", abp_);
    WriteDurability(durability_, out);
    out.Close();
}

ItemRef CreateSkillItem(std::uint32_t id, std::uint32_t seed)
{
    bren::CMersenneTwister random(seed);
    const CSkillRecordBase* record = FindSkillRecord(id);
    if (record == nullptr)
        return {};
    // The largest 32-bit draws round to exactly 1.0 as a float; the clamp in BuildSkillItem keeps
    // them on the top value.
    return BuildSkillItem(*record, static_cast<float>(random.Next()) * (1.0f / 4294967296.0f));
}

ItemRef CreateSkillItemWithRate(std::uint32_t id, float rate)
{
    const CSkillRecordBase* record = FindSkillRecord(id);
    return record != nullptr ? BuildSkillItem(*record, rate) : ItemRef();
}

ItemRef ReadSkillItemXml(bren::CXmlReader& reader, const char** attributes)
{
    enum { kBaseId, kAbp, kDurability, kSrc, kNameCount };
    static const char* const kNames[kNameCount] = {"baseid", "abp", "durability", "src"};
    const char* found[kNameCount];
    bren::CXmlReader::FindAttributes(attributes, kNames, kNameCount, found);
    std::uint32_t baseId = 0;
    if (!ParseAttributeUInt(reader, found[kBaseId], baseId))
        ThrowAttributeNotFound(reader, "baseid");
    const CSkillRecordBase* record = FindSkillRecord(baseId);
    if (record == nullptr)
        return {};
    std::int32_t abp = 0;
    ParseAttributeInt(reader, found[kAbp], abp);
    std::uint16_t current = 0;
    std::uint16_t maximum = 0;
    ReadDurabilityText(reader, found[kDurability], current, maximum);
    ItemRef item = MakeItem<CSkillItem>(*record, current, maximum, abp);
    std::uint32_t src = 0;
    if (ParseAttributeUInt(reader, found[kSrc], src) && src != 0)
        item->SetSrc(src);
    return item;
}

} // namespace thv
