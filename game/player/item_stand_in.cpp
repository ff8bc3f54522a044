#include "game/player/item_stand_in.h"

#include <algorithm>

namespace thv {

bren::ref_object<CItem>& CreateItemWithRate(bren::ref_object<CItem>& out, std::uint32_t id, float rate)
{
    out = bren::ref_object<CItem>(new CItem(id, std::clamp(rate, 0.0f, 1.0f)));
    return out;
}

} // namespace thv

namespace thv {

bren::ref_object<CItem> CItem::Create(std::int32_t number)
{
    bren::ref_object<CItem> item(new CItem(0, 0.0f));
    item->number = number;
    return item;
}

} // namespace thv
