#include "game/item/item_stats.h"

#include <bit>
#include <cstdio>

#include "framework/core/exception.h"
#include "game/data/enumerations.h"

namespace thv {

namespace {

const char* const kGroupNames[3] = {"status", "attribute", "mob"};

// False when the text is neither empty nor six numbers.
bool ReadGroup(const std::string& text, std::int32_t (&values)[6])
{
    if (text.empty())
        return true;
    int v[6] = {};
    if (std::sscanf(text.c_str(), "%d:%d:%d:%d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        values[i] = v[i];
    return true;
}

} // namespace

CItemStatBlock::CItemStatBlock(const std::string& status, const std::string& attribute, const std::string& mob)
{
    const std::string* texts[3] = {&status, &attribute, &mob};
    std::int32_t values[3][6] = {};
    for (int g = 0; g < 3; ++g)
        if (!ReadGroup(*texts[g], values[g]))
            throw bren::Common::CException(std::string("Invalid ") + kGroupNames[g], "na", 0);
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 6; ++i) {
            CItemStatEntry& entry = entries[static_cast<std::size_t>(2 + 6 * g + i)];
            entry.base = values[g][i];
            entry.total = entry.base + entry.bonus;
        }
}

CItemStatEntry& EntryForFlagBit(CItemStatBlock& block, std::uint32_t flag)
{
    return block.entries[static_cast<std::size_t>(std::countr_zero(flag) & 31)];
}

const CItemStatEntry& EntryForFlagBit(const CItemStatBlock& block, std::uint32_t flag)
{
    return block.entries[static_cast<std::size_t>(std::countr_zero(flag) & 31)];
}

CStatItem::CStatItem(const CItemRecordBase* record, const std::string& status, const std::string& attribute,
                     const std::string& mob)
    : CItem(record), stats_(new CItemStatBlock(status, attribute, mob))
{
}

void CStatItem::WriteStatGroups(bren::CXmlNode& element) const
{
    for (int g = 0; g < 3; ++g) {
        int v[6];
        bool any = false;
        for (int i = 0; i < 6; ++i) {
            v[i] = static_cast<std::int16_t>(stats_->entries[static_cast<std::size_t>(2 + 6 * g + i)].base);
            any = any || v[i] != 0;
        }
        if (!any)
            continue;
        char text[80];
        std::snprintf(text, sizeof text, "%d:%d:%d:%d:%d:%d", v[0], v[1], v[2], v[3], v[4], v[5]);
        element.AddAttribute(kGroupNames[g], text);
    }
}

std::uint32_t CStatItem::GetElement() const
{
    std::int32_t totals[6];
    for (int i = 0; i < 6; ++i) {
        const CItemStatEntry& entry = stats_->entries[static_cast<std::size_t>(8 + i)];
        totals[i] = entry.base + entry.bonus;
    }
    return DominantElement(totals);
}

} // namespace thv
