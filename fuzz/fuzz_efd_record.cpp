// "efd.tbl" record bodies: arbitrary bytes parsed as one effect's ground probe.
#include <cstdint>

#include "framework/io/stream.h"
#include "game/world/effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The table never parses an empty body (it has no bytes to make a stream of).
    if (size == 0)
        return 0;
    bren::CMemoryStream s(data, static_cast<DWORD>(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    thv::CEffectDataRecord record;
    if (record.Parse(s) && size < 10)
        __builtin_trap(); // a short body must fail
    return 0;
}
