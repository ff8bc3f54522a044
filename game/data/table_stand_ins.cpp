/*
 * Turns a reward text into weighted item ids and draws one of them by seed.
 */
#include "game/data/table_stand_ins.h"

#include <cstdlib>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "framework/scene/weight_table.h"
#include "game/app/media.h"
#include "game/player/item_stand_in.h"

namespace thv {

CLotteryTable::CLotteryTable(const std::string& text)
{
    for (const std::string& entry : bren::Tokenize(text, ",", "")) {
        int id = 0;
        int weight = 0;
        // "101:3,102:0" keeps only 101: an entry needs both numbers and a weight above 0.
        if (std::sscanf(entry.c_str(), "%d:%d", &id, &weight) == 2 && weight > 0)
            entries_.emplace_back(id, weight);
    }
}

bren::ref_object<CItem>& CLotteryTable::Draw(bren::ref_object<CItem>& out, std::uint32_t seed, float value) const
{
    out.release();
    bren::CWeightTable weights;
    std::vector<std::int32_t> ids;
    // An id is stored only if its weight was accepted, so the position Pick returns fits ids.
    for (const auto& [id, weight] : entries_)
        if (weights.Add(static_cast<std::uint32_t>(weight)))
            ids.push_back(id);
    if (ids.empty())
        return out;
    bren::CMersenneTwister random(seed);
    const std::int32_t id = ids[static_cast<std::size_t>(weights.Pick(random.Next()))];
    if (id == 0)
        return out;
    // The item is picked before the rate is rolled, so a seed gives the same id whether or not the
    // caller sets the rate. FLT_MAX, for one, falls outside 0..1 and gets a rolled rate.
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
