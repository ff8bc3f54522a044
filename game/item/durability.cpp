/*
 * Keeps a current/maximum pair within bounds, moves it between item records and XML text, and adds
 * a few conversions between 16-bit values and text. On the way in, ParseDurability turns
 * "current/maximum" text into two numbers, and InitDurability reconciles them with the range
 * DurabilityRangeOf finds in the item's record. The result goes through CCappedU16::Set, which
 * does the capping. WriteDurability produces the same text form on the way out.
 */
#include "game/item/durability.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/item/item_tables.h"
#include "game/player/xml_attributes.h"

namespace thv {

void CCappedU16::Set(std::uint16_t current, std::uint16_t maximum)
{
    // The new maximum bounds the current, so a pair such as 120/100 is stored as 100/100.
    maximum_ = maximum;
    current_ = std::min(current, maximum);
}

void CCappedU16::Add(std::uint16_t n)
{
    // Summed in 32 bits: 65530 + 10 would wrap to 4 in 16 bits, but here gives 65540 and is then
    // cut to the maximum.
    const std::uint32_t sum = std::uint32_t(current_) + n;
    current_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, maximum_));
}

bool CCappedU16::Use(std::uint16_t n, bool emptyWhenShort)
{
    // With 3 left and 5 asked for, the result is false and the counter holds 0 or still 3,
    // depending on emptyWhenShort. Past this test the subtraction cannot go below zero.
    if (current_ < n) {
        if (emptyWhenShort)
            current_ = 0;
        return false;
    }
    current_ = static_cast<std::uint16_t>(current_ - n);
    return true;
}

DurabilityRange DurabilityRangeOf(const CItemRecordBase& record)
{
    // The first kind that answers decides. Equipment and tunes keep durability in entry 0 of their
    // value ranges, skills and magic in two fields of their own.
    if (const CEquipRecord* equip = record.AsEquipment()) {
        const ValueRangeBlock::Range& r = equip->ranges.ranges[0];
        return {static_cast<std::uint16_t>(r.low), static_cast<std::uint16_t>(r.high)};
    }
    if (const CTuneRecord* tune = record.AsTuneItem()) {
        const ValueRangeBlock::Range& r = tune->ranges.ranges[0];
        return {static_cast<std::uint16_t>(r.low), static_cast<std::uint16_t>(r.high)};
    }
    if (const CSkillRecord* skill = record.AsSkillItem())
        return {skill->durabilityLow, skill->durabilityHigh};
    if (const CMagicRecord* magic = record.AsMagicItem())
        return {magic->durabilityLow, magic->durabilityHigh};
    return {};
}

void InitDurability(CCappedU16& counter, std::uint16_t current, std::uint16_t maximum, const DurabilityRange& range,
                    std::optional<std::int32_t> quality)
{
    const std::int32_t low = range.low;
    const std::int32_t high = range.high;
    // A quality overrides the stored maximum entirely; just the stored current survives, capped by
    // Set.
    if (quality) {
        // In single precision, as every quality pick: a quality of 9999 must reach the top.
        const float share = static_cast<float>((high - low + 1) * *quality) * 0.00010001f;
        // For a range of 100..200, quality 5000 gives 101 * 5000 * 0.00010001, about 50.5, so the
        // maximum is 150. At 9999 the share comes to about 101, and the min below keeps the result
        // at 200.
        std::int32_t m = low + static_cast<std::int32_t>(share);
        m = std::min(m, high);
        counter.Set(current, static_cast<std::uint16_t>(m));
        return;
    }
    // ParseDurability also yields 0/0 for unreadable text, so such an item starts full as well:
    // 100..200 gives 150/150.
    if (current == 0 && maximum == 0) {
        const auto mid = static_cast<std::uint16_t>(low + (high - low) / 2);
        counter.Set(mid, mid);
        return;
    }
    // The range's top is applied here but not its bottom: a stored maximum below low stays as it
    // is.
    counter.Set(current, static_cast<std::uint16_t>(std::min<std::int32_t>(maximum, high)));
}

void InitDurability(CCappedU16& counter, std::uint16_t current, std::uint16_t maximum, const CItemRecordBase& record,
                    std::optional<std::int32_t> quality)
{
    InitDurability(counter, current, maximum, DurabilityRangeOf(record), quality);
}

void WriteDurability(const CCappedU16& counter, bren::CXmlSink& out)
{
    if (counter.GetMaximum() == 0)
        return;
    // The longest text, "65535/65535", takes 11 characters. to_chars adds no terminator, so the
    // length comes from the end pointer.
    char text[16];
    char* end = std::to_chars(text, text + sizeof text, counter.GetCurrent()).ptr;
    *end++ = '/';
    end = std::to_chars(end, text + sizeof text, counter.GetMaximum()).ptr;
    out.Attribute("durability", std::string_view(text, static_cast<std::size_t>(end - text)));
}

void ParseDurability(std::string_view text, std::uint16_t& current, std::uint16_t& maximum)
{
    // strtol reads up to a NUL: a short text is copied to the stack, a longer one to the heap.
    char small[32];
    // Declared outside the branch because first may point into it until both numbers are read.
    std::string large;
    const char* first = small;
    if (text.size() < sizeof small) {
        std::copy(text.begin(), text.end(), small);
        small[text.size()] = '\0';
    } else {
        large.assign(text);
        first = large.c_str();
    }
    // Reads as sscanf's "%d/%d" does (through strtol, without its cost per item read).
    char* end = nullptr;
    const long c = std::strtol(first, &end, 10);
    // The slash must follow the first number directly: "50 /80" counts as unreadable. Spaces
    // before either number are skipped by strtol.
    const bool readCurrent = end != first && *end == '/';
    const char* second = readCurrent ? end + 1 : nullptr;
    const long m = readCurrent ? std::strtol(second, &end, 10) : 0;
    // An end still at second means no digits came after the slash, so "50/" gives 0 and 0 rather
    // than half a result.
    if (!readCurrent || end == second) {
        current = 0;
        maximum = 0;
        return;
    }
    // Narrowing keeps the low 16 bits, so 70000 becomes 4464; range limits are applied later, by
    // InitDurability.
    current = static_cast<std::uint16_t>(static_cast<int>(c));
    maximum = static_cast<std::uint16_t>(static_cast<int>(m));
}

void ReadDurability(bren::CXmlReader& reader, const char** attributes, std::uint16_t& current, std::uint16_t& maximum)
{
    ReadDurabilityText(reader, bren::CXmlReader::FindAttribute(attributes, "durability"), current, maximum);
}

void ReadDurabilityText(bren::CXmlReader& reader, const char* text, std::uint16_t& current, std::uint16_t& maximum)
{
    std::string scratch;
    // An absent attribute falls back to the empty text, which parses as 0/0. The scratch string
    // has to outlive the parse, as the text may lie in it.
    ParseDurability(AttributeTextOr(reader, text, scratch, std::string_view()), current, maximum);
}

std::string U16ToText(std::uint16_t value) { return std::to_string(static_cast<unsigned>(value)); }

std::string JoinShorts(const std::vector<std::int16_t>& values, const std::string& separator)
{
    // Written in place into room for the longest text ("-32768" each), then cut to length.
    std::string out(values.size() * (6 + separator.size()), '\0');
    char* at = out.data();
    char* const last = at + out.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            at = std::copy(separator.begin(), separator.end(), at);
        at = std::to_chars(at, last, values[i]).ptr;
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

bool ReadAttributeI16(bren::CXmlReader& reader, const char** attributes, const char* name, std::int16_t& value)
{
    return ParseAttributeI16(reader, bren::CXmlReader::FindAttribute(attributes, name), value);
}

bool ParseAttributeI16(bren::CXmlReader& reader, const char* text, std::int16_t& value)
{
    std::string scratch;
    text = reader.ConvertAttributeText(text, scratch);
    std::int32_t number = 0;
    // On failure value is left untouched, so a default set by the caller stays in force.
    if (text == nullptr || !bren::ParseInt(text, number))
        return false;
    if (number < -32768 || number > 32767)
        return false;
    value = static_cast<std::int16_t>(number);
    return true;
}

void FillShorts(std::vector<std::int16_t>& values, std::size_t count, std::int16_t value)
{
    // The list grows when too short but is not cut when longer: entries from count onwards keep
    // their values.
    if (values.size() < count)
        values.resize(count);
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), value);
}

} // namespace thv
