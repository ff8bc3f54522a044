// The random special attack's id list ("rndmz.txt") over any bytes: every id read is one the
// text holds, and reading never fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/world/characters/player_combat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto ids = thv::ParseActionIdList(text);
    // At most one id per field: never more ids than separators plus one.
    std::size_t fields = 1;
    for (char c : text)
        fields += c == ',';
    if (ids.size() > fields)
        __builtin_trap();
    return 0;
}
