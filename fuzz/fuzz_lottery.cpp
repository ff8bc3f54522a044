// libFuzzer harness: arbitrary text read as a reward lottery, drawn with a few seeds and rates
// and listed against a few obtained ids, as missions, arenas and quests do.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "game/mission/lottery.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::MountMemoryFiles("lottery");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const thv::CLotteryTable table(text);
    for (std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu})
        for (float rate : {0.5f, std::numeric_limits<float>::max()})
            (void)table.Draw(seed, rate);
    (void)table.FormatList({});
    (void)table.FormatList({1013, 4003, 7});
    return 0;
}
