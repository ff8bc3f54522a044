#pragma once
// Passives of a hero in tests: the passive table's records of the ids (cost 0) with the given
// amounts, learned and set on the hero, every other passive unset.
#include <cstdint>
#include <map>

#include "game/data/job_skill_tables.h"
#include "game/player/hero.h"

namespace thvtest {

// Records keep their places while heroes point at them: the ids a test may ask for are put
// once, in ascending order, before any hero learns one.
template <class Table>
inline void PutIdRange(Table& table, std::uint32_t count)
{
    if (table.Count() >= static_cast<std::int32_t>(count))
        return;
    table.Records().reserve(count);
    for (std::uint32_t id = 0; id < count; ++id)
        table.Put(id);
}

inline void SetPassives(thv::CHero& hero, const std::map<std::uint32_t, float>& passives)
{
    PutIdRange(thv::GetPassiveTable(), 2100);
    hero.UnequipPassive(thv::CHero::kNoPassive);
    for (const auto& [id, amount] : passives) {
        thv::CPassiveRecord& record = thv::GetPassiveTable().Put(id);
        record.amount = amount;
        record.byte2 = 0;
        hero.LearnPassive(id);
        hero.EquipPassive(id);
    }
}

} // namespace thvtest
