// libFuzzer harness: arbitrary text read as a reward lottery, drawn with a few seeds and rates
// and listed against a few obtained ids, as missions, arenas and quests do.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "framework/core/exception.h"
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
        for (float rate : {0.5f, std::numeric_limits<float>::max()}) {
            try {
                (void)table.Draw(seed, rate);
            } catch (const bren::Common::CException&) {
                // Making an item of an id whose kind record is missing (a mob core of no enemy)
                // throws "null" by the item model's rule; the lottery itself never throws.
            }
        }
    (void)table.FormatList({});
    (void)table.FormatList({1013, 4003, 7});
    return 0;
}
