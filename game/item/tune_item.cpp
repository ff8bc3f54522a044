/*
 * Makes tune items by turning quality values of 0 to 9999 into concrete numbers inside a record's
 * ranges, and rates finished items by the reverse step. A seed gives twenty separate quality
 * values and a rate gives the same one twenty times; both go through BuildTuneItem, which makes
 * the stat texts the constructor takes. Reading XML uses either of these ways or the explicit
 * values that WriteXml stores. The price builds on the quality rate, which is worked out on first
 * use and then kept.
 */
#include "game/item/tune_item.h"

#include <cstdio>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/data/enumerations.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

std::string PickGroup(const ValueRangeBlock& block, std::size_t first, const std::int16_t* values)
{
    std::int32_t v[6];
    // Range first + i pairs with values[i], so the caller passes a pointer to the first of six
    // values for its group.
    for (std::size_t i = 0; i < 6; ++i) {
        const ValueRangeBlock::Range& r = block.ranges[first + i];
        v[i] = PickInRange(r.low, r.high, values[i]);
    }
    return bren::FormatString("%d:%d:%d:%d:%d:%d", v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Where v sits in [low, high] as a quality value scaled back to 0..~1.
float Norm(std::int32_t v, std::int32_t low, std::int32_t high)
{
    if (low == high)
        return 0.0f;
    // A reversed range needs no swap, as both differences change sign: 18 in 20..10 gives -2 / -10
    // = 0.2. Equal ends have returned already, so the divisor is not 0.
    float t = static_cast<float>(v - low) / static_cast<float>(high - low);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // Goes through the same 0..9999 steps as a drawn quality: 15 in 10..20 gives 0.5, then 5000,
    // then about 0.50005.
    std::int32_t s = static_cast<std::int32_t>(t * 10000.0f);
    if (s >= 10000)
        s = 9999;
    return static_cast<float>(s) * kQualityScale;
}

} // namespace

std::int16_t PickInRange(std::int16_t low, std::int16_t high, std::int32_t q)
{
    // For -10..10 and q 5000, x is about 0.50005; times 21 values that is about 10.5, cut to 10,
    // so the result is 0. In a reversed range q 0 makes x 1 and lands on the larger end.
    float x = static_cast<float>(q) * kQualityScale;
    if (low > high) {
        std::swap(low, high);
        x = 1.0f - x;
    }
    // Clamped before narrowing, so the top draw of a range ending at the type's limit stays there.
    const float share = x * static_cast<float>(std::int32_t(high) - low + 1);
    const std::int32_t v = low + SaturateToInt(share);
    return static_cast<std::int16_t>(v < low ? low : (v > high ? high : v));
}

std::uint8_t PickInRangeU8(std::uint8_t low, std::uint8_t high, std::int32_t q)
{
    // The same steps as PickInRange for unsigned bytes, with the arithmetic in 32 bits, so that
    // 0..255 can count 256 values.
    float x = static_cast<float>(q) * kQualityScale;
    if (low > high) {
        std::swap(low, high);
        x = 1.0f - x;
    }
    const float share = x * static_cast<float>(std::int32_t(high) - low + 1);
    const std::int32_t v = low + SaturateToInt(share);
    return static_cast<std::uint8_t>(v < low ? low : (v > high ? high : v));
}

std::string PickStatusText(const ValueRangeBlock& block, const std::int16_t* values)
{
    // Range 0 belongs to the durability, so the three groups start at 1, 7 and 13.
    return PickGroup(block, 1, values);
}
std::string PickAttributeText(const ValueRangeBlock& block, const std::int16_t* values)
{
    return PickGroup(block, 7, values);
}
std::string PickMobText(const ValueRangeBlock& block, const std::int16_t* values)
{
    return PickGroup(block, 13, values);
}

// A rate of 0.25 gives 2500; a rate of 1 gives 10000 and is lowered to 9999, the highest quality
// value.
std::int16_t QualityOfRate(float rate)
{
    const auto v = static_cast<std::int16_t>(SaturateToInt(rate * 10000.0f));
    return v >= 10000 ? std::int16_t{9999} : v;
}

CTuneItem::CTuneItem(const CTuneRecord& record, std::int32_t quality, std::uint16_t durability,
                     std::uint16_t durabilityMax, std::string_view status, std::string_view attribute,
                     std::string_view mob)
    : CStatItem(&record, status, attribute, mob), quality_(quality)
{
    InitDurability(durability_, durability, durabilityMax, record);
}

float CTuneItem::GetQualityRate() const
{
    // A negative value marks the rate as not yet computed. Results are never below 0, so the mark
    // cannot be mistaken for one. Later changes to the stats or the durability maximum do not
    // alter a stored rate.
    if (qualityRate_ >= 0.0f)
        return qualityRate_;
    const CTuneRecord& record = GetTuneRecord();
    const ValueRangeBlock::Range& d = record.ranges.ranges[0];
    float sum = Norm(quality_, record.qualityLow, record.qualityHigh) +
                Norm(durability_.GetMaximum(), d.low, d.high);
    // Quality and durability count even when their range is a single value, which Norm rates 0;
    // stats with a single-value range are left out of the average.
    std::int32_t count = 2;
    for (std::size_t i = 1; i < 19; ++i) {
        const ValueRangeBlock::Range& r = record.ranges.ranges[i];
        if (r.low == r.high)
            continue;
        // Range 1 matches entry 2 and range 18 matches entry 19.
        const CItemStatEntry& e = GetStats().entries[2 + (i - 1)];
        sum += Norm(e.base + e.bonus, r.low, r.high);
        ++count;
    }
    // The average is halved, which gives the upper limit of 0.5. Parts of 1, 0.5 and 0 sum to 1.5,
    // average 0.5 and give 0.25.
    float rate = sum / static_cast<float>(count) * 0.5f;
    if (!(rate > 0.0f))
        rate = 0.0f;
    qualityRate_ = rate;
    return rate;
}

std::int32_t CTuneItem::GetPrice() const
{
    const float half = static_cast<float>(PriceCube(GetTuneRecord().priceLevel) / 2);
    // The rate raises the price from one to one and a half times half the cube: a cube of 1000
    // gives 500 at rate 0 and 750 at rate 0.5.
    const std::int32_t price = SaturateToInt((GetQualityRate() + 1.0f) * half);
    return price < 1 ? 1 : price;
}

// Depends on the price level alone, not on the quality: level 10 costs 190.
std::int32_t CTuneItem::GetShopCost() const { return GetTuneRecord().priceLevel * 9 + 100; }

void CTuneItem::WriteXml(bren::CXmlSink& out) const
{
    out.Open("item");
    out.Attribute("category", "tune");
    out.Number("baseid", static_cast<std::int32_t>(GetBaseId()));
    if (GetSrc() != 0)
        out.Number("src", static_cast<std::int32_t>(GetSrc()));
    // Stores the finished values and neither seed nor rate, so ReadTuneItemXml takes its explicit
    // branch for this element.
    if (quality_ != 0)
        out.Number("quality", quality_);
    WriteDurability(durability_, out);
    WriteStatGroups(out);
    out.Close();
}

ItemRef BuildTuneItem(const CTuneRecord& record, const std::vector<std::int16_t>& q)
{
    const ValueRangeBlock& block = record.ranges;
    // The layout of q is fixed: 0 quality, 1 durability, 2 to 7 status, 8 to 13 attribute, 14 to
    // 19 mob. q must hold all 20, as nothing here checks its size.
    const auto durability =
        static_cast<std::uint16_t>(PickInRange(block.ranges[0].low, block.ranges[0].high, q[1]));
    const std::string mob = PickMobText(block, &q[14]);
    const std::string attribute = PickAttributeText(block, &q[8]);
    const std::string status = PickStatusText(block, &q[2]);
    const std::uint8_t quality = PickInRangeU8(record.qualityLow, record.qualityHigh, q[0]);
    // The picked durability serves as both current and maximum, so a new item starts full.
    return MakeItem<CTuneItem>(record, quality, durability, durability, status, attribute, mob);
}

ItemRef CreateTuneItem(std::uint32_t id, std::uint32_t seed)
{
    bren::CMersenneTwister random(seed);
    std::vector<std::int16_t> q(20);
    // Draw order is index order, so the first draw is the quality and the second the durability.
    // Changing it would change the items that stored seeds make.
    for (std::int16_t& v : q)
        v = static_cast<std::int16_t>(random.Next() % 10000u);
    const CTuneRecord* record = GetTuneTable().Find(id);
    return record != nullptr ? BuildTuneItem(*record, q) : ItemRef();
}

ItemRef CreateTuneItemWithRate(std::uint32_t id, float rate)
{
    const CTuneRecord* record = GetTuneTable().Find(id);
    if (record == nullptr)
        return {};
    // One value for all twenty places puts each number at the same relative height in its range.
    return BuildTuneItem(*record, std::vector<std::int16_t>(20, QualityOfRate(rate)));
}

ItemRef ReadTuneItemXml(bren::CXmlReader& reader, const char** attributes)
{
    enum { kBaseId, kRate, kSeed, kQuality, kDurability, kStatus, kAttribute, kMob, kSrc, kNameCount };
    static const char* const kNames[kNameCount] = {"baseid",     "rate",   "seed",      "quality", "durability",
                                                   "status",     "attribute", "mob",    "src"};
    const char* found[kNameCount];
    bren::CXmlReader::FindAttributes(attributes, kNames, kNameCount, found);
    std::uint32_t baseId = 0;
    if (!ParseAttributeUInt(reader, found[kBaseId], baseId))
        ThrowAttributeNotFound(reader, "baseid");
    ItemRef item;
    std::string scratch;
    float rate = 0.0f;
    std::uint32_t seed = 0;
    const char* rateText = reader.ConvertAttributeText(found[kRate], scratch);
    // A rate text that does not parse falls through to the seed, and an unreadable seed to the
    // explicit values.
    if (rateText != nullptr && bren::ParseFloat(rateText, rate)) {
        item = CreateTuneItemWithRate(baseId, rate);
    } else if (ParseAttributeUInt(reader, found[kSeed], seed)) {
        item = CreateTuneItem(baseId, seed);
    } else if (const CTuneRecord* record = GetTuneTable().Find(baseId)) {
        std::int32_t quality = 0;
        ParseAttributeInt(reader, found[kQuality], quality);
        std::uint16_t current = 0;
        std::uint16_t maximum = 0;
        ReadDurabilityText(reader, found[kDurability], current, maximum);
        // The texts are read where the parser keeps them; each converted one has its own scratch.
        std::string scratches[3];
        // These views may point into their scratch strings, so the strings must stay alive and
        // unchanged until the item is made.
        const std::string_view status = AttributeTextOr(reader, found[kStatus], scratches[0], "0:0:0:0:0:0");
        const std::string_view attribute = AttributeTextOr(reader, found[kAttribute], scratches[1], "0:0:0:0:0:0");
        const std::string_view mob = AttributeTextOr(reader, found[kMob], scratches[2], "0:0:0:0:0:0");
        item = MakeItem<CTuneItem>(*record, quality, current, maximum, status, attribute, mob);
    }
    std::uint32_t src = 0;
    // An unknown base id leaves item empty in each of the three branches, so this is checked
    // before src is set.
    if (!item.empty() && ParseAttributeUInt(reader, found[kSrc], src) && src != 0)
        item->SetSrc(src);
    return item;
}

} // namespace thv
