/*
 * Counts a treasure's life down and copies its state into the map's saved record.
 */
#include "game/world/map/treasure_stand_in.h"

#include "game/world/map/map_state.h"

namespace thv {

CTreasure::CTreasure(const bren::ref_object<CItem>& contents, std::uint8_t kind, std::int32_t life,
                     const bren::ref_object<void*>& second)
    : CActor(2, 0), contents_(contents), kind_(kind), life_(life), second_(second)
{
}

void CTreasure::Step()
{
    // Testing for a positive life first leaves 0 and negative values alone: 2 becomes 1, then 0
    // deactivates.
    if (life_ > 0 && --life_ == 0)
        Deactivate();
}

void CTreasure::SaveMapState(CMapState& state)
{
    if (!IsActive() || life_ == 0)
        return;
    CMapState::Treasure record;
    record.contents = contents_;
    record.kind = kind_;
    record.life = life_;
    record.position = GetNextFeet();
    record.direction = GetDirection();
    state.AddTreasure(record);
}

} // namespace thv
