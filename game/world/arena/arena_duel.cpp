/*
 * Builds the fighters for one round of an arena definition, which is given as a text handle or as
 * a file name to load. The entry is a zero-based round index, and the round's first group alone
 * supplies the items, level and formation. A failed load, an index out of range or an empty round
 * gives an empty list.
 */
#include "game/world/arena/arena_duel.h"

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/script/handle_object.h"
#include "game/data/region_tables.h"
#include "game/item/mob_core.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/arena/arml.h"
#include "game/world/characters/enemy.h"

namespace thv {

std::vector<bren::ref_object<CCharacter>> BuildArenaDuel(const std::string& definition, std::int32_t entry,
                                                         const CSpawnSpec& options)
{
    std::vector<bren::ref_object<CCharacter>> made;
    try {
        ArmlRef arml;
        if (ArmlRef* found = bren::ParseTextHandle<CArml>(definition, "arml:")) {
            arml = *found;
        } else {
            arml = ArmlRef(new CArml());
            const std::string name = bren::HasSuffixNoCase(definition, ".arml") ? definition : definition + ".arml";
            if (!arml->Load(name))
                return made;
        }
        if (arml.empty() || entry < 0 || static_cast<std::size_t>(entry) >= arml->GetRounds().size())
            return made;
        const ArenaRound& round = arml->GetRounds()[static_cast<std::size_t>(entry)];
        if (round.empty())
            return made;
        const CArenaGroup& group = round.front();
        const ArenaItems& items = group.GetItems();
        // The first member's enemy names the formation; the group's byte 255 (none) is 1.
        const CShiftRecord* shift = nullptr;
        // If the first item is missing or is no mob core, the fighters are built with a null
        // formation.
        if (!items.empty() && items[0] && items[0]->AsMobCore())
            shift = GetShiftTable().Find(items[0]->AsMobCore()->GetEnemy().shiftId);
        const std::uint8_t level = group.GetLevel() == CArenaGroup::kNoLevel ? 1 : group.GetLevel();
        std::int32_t index = 0;
        for (const ItemRef& item : items) {
            // The index advances even when no fighter results, so a gap does not shift the later
            // members: the third item still gets index 2.
            const EnemyRef fighter =
                BuildArenaFighter(item, options, -2, level, shift, index++, D3DXVECTOR3(0.0f, 0.0f, 10.0f), 1);
            if (!fighter.empty())
                made.push_back(bren::ref_object<CCharacter>(fighter));
        }
    } catch (...) {
        bren::LogCaughtException();
        // An exception discards the fighters already made, so the caller does not receive half a
        // group.
        made.clear();
    }
    return made;
}

} // namespace thv
