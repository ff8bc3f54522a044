#pragma once
// The durability counter of tune, skill, magic and equipment items, and the small value-to-text
// helpers their item elements share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/io/xml_writer.h"

namespace bren {
class CXmlReader;
}

namespace thv {

class CItemRecordBase;

// Current and maximum; current never exceeds maximum, and maximum 0 means no durability.
class CCappedU16 {
public:
    CCappedU16() = default;
    CCappedU16(std::uint16_t current, std::uint16_t maximum) { Set(current, maximum); }

    void Set(std::uint16_t current, std::uint16_t maximum);
    void Add(std::uint16_t n);
    // False when fewer than n are left: the counter then empties only when asked to.
    bool Use(std::uint16_t n, bool emptyWhenShort);

    std::uint16_t GetCurrent() const { return current_; }
    std::uint16_t GetMaximum() const { return maximum_; }

private:
    std::uint16_t current_ = 0;
    std::uint16_t maximum_ = 0;
};

// The (low, high) durability range of a kind record; (0, 0) for a record that has none.
struct DurabilityRange {
    std::int32_t low = 0;
    std::int32_t high = 0;
};
DurabilityRange DurabilityRangeOf(const CItemRecordBase& record);

// Sets a new item's durability from its record's range: with a quality value (0..9999) the
// maximum is picked from the range; without one a stored 0/0 starts full at the middle of the
// range, and any other stored value keeps its current but is capped at the range's top.
void InitDurability(CCappedU16& counter, std::uint16_t current, std::uint16_t maximum, const DurabilityRange& range,
                    std::optional<std::int32_t> quality = std::nullopt);
void InitDurability(CCappedU16& counter, std::uint16_t current, std::uint16_t maximum, const CItemRecordBase& record,
                    std::optional<std::int32_t> quality = std::nullopt);

// "durability" = "current/maximum", only when there is a maximum.
void WriteDurability(const CCappedU16& counter, bren::CXmlSink& out);
// "%d/%d" of the text; 0 and 0 when it does not give two numbers.
void ParseDurability(std::string_view text, std::uint16_t& current, std::uint16_t& maximum);
void ReadDurability(bren::CXmlReader& reader, const char** attributes, std::uint16_t& current,
                    std::uint16_t& maximum);
// As ReadDurability for the attribute's value found beforehand (null when absent).
void ReadDurabilityText(bren::CXmlReader& reader, const char* text, std::uint16_t& current, std::uint16_t& maximum);

std::string U16ToText(std::uint16_t value);
std::string JoinShorts(const std::vector<std::int16_t>& values, const std::string& separator);
// Stores the attribute's number only when it lies in -32768..32767.
bool ReadAttributeI16(bren::CXmlReader& reader, const char** attributes, const char* name, std::int16_t& value);
bool ParseAttributeI16(bren::CXmlReader& reader, const char* text, std::int16_t& value);
void FillShorts(std::vector<std::int16_t>& values, std::size_t count, std::int16_t value);

} // namespace thv
