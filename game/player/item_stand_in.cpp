#include "game/player/item_stand_in.h"

#include <algorithm>

namespace thv {

bren::ref_object<CItem>& CreateItemWithRate(bren::ref_object<CItem>& out, std::uint32_t id, float rate)
{
    out = bren::ref_object<CItem>(new CItem(id, std::clamp(rate, 0.0f, 1.0f)));
    return out;
}

} // namespace thv
