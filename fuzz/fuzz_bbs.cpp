// libFuzzer harness: board reply texts (message lines, user lines) through the reply reader, the
// line parsers and the merge of a per-board log, both as a newer and as an older read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/online/bbs.h"
#include "game/online/net_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    thv::CBbsLog log("fuzz");
    // The bytes as a whole reply body, and as the bare "bbsmsg" / "bbsuserlist" texts.
    const thv::CNetResponse body(text);
    log.Merge(body, false);
    thv::CNetResponse reply("<response/>");
    reply.bbsMessage = text;
    reply.bbsOld = static_cast<std::int32_t>(size) - 1;
    reply.bbsNew = static_cast<std::int32_t>(size);
    for (const thv::BbsMessageRef& m : log.Merge(reply, true))
        m->GetDisplayText(true);
    log.Merge(reply, false);
    if (log.GetCount() > thv::kBbsLogLimit)
        __builtin_trap();
    thv::ParseBbsUserList(text);
    thv::ParseBbsUserList(body.bbsUserList);
    return 0;
}
