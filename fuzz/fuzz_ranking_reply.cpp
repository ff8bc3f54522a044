// libFuzzer harness: an arbitrary reply body through the ranking and registration handling: the
// response reader, the rank numbering of its entries, their score lines and the online id check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/online/net_response.h"
#include "game/scenes/mission_select.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const thv::CNetResponse response(body);
    std::vector<std::int32_t> totals;
    for (const auto& entry : response.scores) {
        if (!entry)
            continue;
        for (const thv::CScoreDetail& detail : entry->GetDetails())
            (void)detail.label.size();
        totals.push_back(entry->GetTotal());
    }
    const std::vector<std::int32_t> ranks = thv::RankScores(totals);
    if (ranks.size() != totals.size() || (!ranks.empty() && ranks[0] != 1))
        __builtin_trap();
    // The id is plain digits within 32 bits or none at all.
    if (response.onlineId < -1)
        __builtin_trap();
    response.MatchUserInfo(response.userName, -1);
    thv::GetNetMessage(response.resultFlags);
    return 0;
}
