// libFuzzer harness: an arbitrary reply body through the response reader and the user match.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/online/net_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    thv::CNetResponse response(body);
    thv::ResultCodeName(response.resultFlags);
    thv::ParseResultCode(body);
    response.MatchUserInfo(std::string(), -1);
    return 0;
}
