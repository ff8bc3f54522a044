#include "game/data/table_stand_ins.h"

#include <cstdlib>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "framework/scene/weight_table.h"
#include "game/app/media.h"
#include "game/player/item_stand_in.h"

namespace thv {

namespace {

// The value of attribute `key="..."` within [from, to); empty when absent.
std::string AttributeIn(const std::string& text, std::size_t from, std::size_t to, const std::string& key)
{
    const std::string needle = key + "=\"";
    std::size_t at = text.find(needle, from);
    if (at == std::string::npos || at >= to)
        return std::string();
    at += needle.size();
    std::size_t end = text.find('"', at);
    if (end == std::string::npos || end > to)
        return std::string();
    return text.substr(at, end - at);
}

} // namespace

bool CSlotItemList::Load(const std::string& text, void*)
{
    values_.clear();
    std::string xml = text;
    if (bren::HasSuffixNoCase(text, ".itml")) {
        bren::StreamRef stream = OpenResource(text);
        bren::ThrowIfNotFound(stream, text);
        xml.assign(stream->GetSize(), '\0');
        if (!xml.empty() && !stream->Read(xml.data(), static_cast<DWORD>(xml.size())))
            return false;
    }
    for (std::size_t at = xml.find("<slot"); at != std::string::npos; at = xml.find("<slot", at + 1)) {
        const std::size_t end = xml.find('>', at);
        if (end == std::string::npos)
            return false;
        std::int32_t code = 0;
        std::int32_t value = 0;
        if (bren::ParseInt(AttributeIn(xml, at, end, "code").c_str(), code) &&
            bren::ParseInt(AttributeIn(xml, at, end, "value").c_str(), value) && code >= 0 && code <= 255)
            values_[static_cast<std::uint8_t>(code)] = value;
    }
    return true;
}

std::int32_t CSlotItemList::GetSlotValue(std::uint8_t code, const char*) const
{
    auto it = values_.find(code);
    return it == values_.end() ? 0 : it->second;
}

CLotteryTable::CLotteryTable(const std::string& text)
{
    for (const std::string& entry : bren::Tokenize(text, ",", "")) {
        int id = 0;
        int weight = 0;
        if (std::sscanf(entry.c_str(), "%d:%d", &id, &weight) == 2 && weight > 0)
            entries_.emplace_back(id, weight);
    }
}

bren::ref_object<CItem>& CLotteryTable::Draw(bren::ref_object<CItem>& out, std::uint32_t seed, float value) const
{
    out.release();
    bren::CWeightTable weights;
    std::vector<std::int32_t> ids;
    for (const auto& [id, weight] : entries_)
        if (weights.Add(static_cast<std::uint32_t>(weight)))
            ids.push_back(id);
    if (ids.empty())
        return out;
    bren::CMersenneTwister random(seed);
    const std::int32_t id = ids[static_cast<std::size_t>(weights.Pick(random.Next()))];
    if (id == 0)
        return out;
    const float rate = value >= 0.0f && value <= 1.0f ? value : random.RangeFloat(0.0f, 1.0f);
    return CreateItemWithRate(out, static_cast<std::uint32_t>(id), rate);
}

std::string& CLotteryTable::Describe(std::string& out, std::int32_t) const
{
    out.clear();
    for (const auto& [id, weight] : entries_)
        out += (out.empty() ? "" : ",") + std::to_string(id) + ":" + std::to_string(weight);
    return out;
}

} // namespace thv
