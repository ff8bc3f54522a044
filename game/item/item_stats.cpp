/*
 * Reads an item's stats from three texts of six numbers, writes them back as XML attributes and
 * derives the item's element from them. Number i of group g lives in entry 2 + 6 * g + i, so the
 * groups fill entries 2 to 7, 8 to 13 and 14 to 19. Parsing, writing and GetElement all rely on
 * this layout.
 */
#include "game/item/item_stats.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "framework/core/exception.h"
#include "game/data/enumerations.h"

namespace thv {

namespace {

// Used both in the error text and as the XML attribute names; the order must match the group
// numbers.
const char* const kGroupNames[3] = {"status", "attribute", "mob"};

// One signed decimal as scanf's %d reads it: leading white space, a sign, at least one digit;
// a value past the long range saturates and is then cut to 32 bits. The text ends at `end` (or
// at a NUL before it).
bool ReadInt(const char*& p, const char* end, std::int32_t& value)
{
    // Gives NUL at the end of the text, which fails all the character tests below, so p can't run
    // past the end.
    const auto at = [&p, end] { return p < end ? *p : '\0'; };
    while (at() == ' ' || (at() >= '\t' && at() <= '\r'))
        ++p;
    const bool negative = at() == '-';
    if (at() == '-' || at() == '+')
        ++p;
    if (at() < '0' || at() > '9')
        return false;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t v = 0;
    // Clamping before the multiplication keeps v * 10 + 9 within 64 unsigned bits.
    for (; at() >= '0' && at() <= '9'; ++p)
        v = v > kLimit / 10 ? kLimit : std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(*p - '0'), kLimit);
    const std::int64_t s = negative ? (v >= kLimit ? INT64_MIN : -static_cast<std::int64_t>(v))
                                    : (v >= kLimit ? INT64_MAX : static_cast<std::int64_t>(v));
    // Keeps the low 32 bits: 4294967297 becomes 1, and a value saturated at the top becomes -1.
    value = static_cast<std::int32_t>(s);
    return true;
}

// False when the text is neither empty nor six numbers parted by colons (anything after the
// sixth is ignored).
bool ReadGroup(std::string_view text, std::int32_t (&values)[6])
{
    // An empty text is valid and leaves the caller's values as they were, here zeros.
    if (text.empty())
        return true;
    // Parsed into a local array, so a bad text leaves the output untouched.
    std::int32_t v[6] = {};
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int i = 0; i < 6; ++i) {
        // The colon must follow the digits directly: "1: 2" passes, "1 :2" fails.
        if (i > 0 && (p == end || *p++ != ':'))
            return false;
        if (!ReadInt(p, end, v[i]))
            return false;
    }
    for (int i = 0; i < 6; ++i)
        values[i] = v[i];
    return true;
}

} // namespace

CItemStatBlock::CItemStatBlock(std::string_view status, std::string_view attribute, std::string_view mob)
{
    const std::string_view texts[3] = {status, attribute, mob};
    std::int32_t values[3][6] = {};
    for (int g = 0; g < 3; ++g)
        if (!ReadGroup(texts[g], values[g]))
            throw bren::Common::CException(std::string("Invalid ") + kGroupNames[g]);
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 6; ++i) {
            CItemStatEntry& entry = entries[static_cast<std::size_t>(2 + 6 * g + i)];
            entry.base = values[g][i];
            entry.total = entry.base + entry.bonus;
        }
}

CItemStatEntry& EntryForFlagBit(CItemStatBlock& block, std::uint32_t flag)
{
    // The lowest set bit is the entry's index: 0x100 gives entry 8, the first of the attribute
    // group. For flag 0 countr_zero returns 32, which the mask turns into entry 0.
    return block.entries[static_cast<std::size_t>(std::countr_zero(flag) & 31)];
}

const CItemStatEntry& EntryForFlagBit(const CItemStatBlock& block, std::uint32_t flag)
{
    return block.entries[static_cast<std::size_t>(std::countr_zero(flag) & 31)];
}

CStatItem::CStatItem(const CItemRecordBase* record, std::string_view status, std::string_view attribute,
                     std::string_view mob)
    : CItem(record), stats_(status, attribute, mob)
{
}

void CStatItem::WriteStatGroups(bren::CXmlSink& out) const
{
    for (int g = 0; g < 3; ++g) {
        int v[6];
        bool any = false;
        for (int i = 0; i < 6; ++i) {
            // Only the base is written, without the bonus, and cut to 16 bits: 70000 is written as
            // 4464.
            v[i] = static_cast<std::int16_t>(stats_.entries[static_cast<std::size_t>(2 + 6 * g + i)].base);
            any = any || v[i] != 0;
        }
        // A group of zeros is left out; read back as an empty text it gives zeros again.
        if (!any)
            continue;
        // "%d:%d:%d:%d:%d:%d", without the formatter's parse per item.
        char text[80];
        char* end = text;
        for (int i = 0; i < 6; ++i) {
            if (i != 0)
                *end++ = ':';
            // Six numbers of at most 6 characters and five colons take 41 characters, so 80 is
            // enough.
            end = std::to_chars(end, text + sizeof text, v[i]).ptr;
        }
        out.Attribute(kGroupNames[g], std::string_view(text, static_cast<std::size_t>(end - text)));
    }
}

std::uint32_t CStatItem::GetElement() const
{
    std::int32_t totals[6];
    for (int i = 0; i < 6; ++i) {
        // Entries 8 to 13 are the attribute group. The sum is formed here from base and bonus, so
        // it doesn't depend on the stored total.
        const CItemStatEntry& entry = stats_.entries[static_cast<std::size_t>(8 + i)];
        totals[i] = entry.base + entry.bonus;
    }
    return DominantElement(totals);
}

} // namespace thv
