/*
 * Turns one entry of an arena definition into enemies already placed on the map. The definition is
 * loaded into a local object and its first group is walked once. An exception on the way is logged
 * and empties the list, so a caller does not receive a half-built group.
 */
#include "game/world/arena/arena_member_stand_in.h"

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/data/enemy_spawn.h"
#include "game/item/mob_core.h"
#include "game/world/arena/arml.h"
#include "game/world/characters/enemy.h"

namespace thv {

std::vector<bren::ref_object<CCharacter>> BuildArenaDuel(const std::string& definition, std::int32_t entry,
                                                         const CArenaMemberBuilder::Options& options)
{
    std::vector<bren::ref_object<CCharacter>> made;
    try {
        CArml arml;
        const std::string name = bren::HasSuffixNoCase(definition, ".arml") ? definition : definition + ".arml";
        if (!arml.Load(name) || entry < 0 || static_cast<std::size_t>(entry) >= arml.GetRounds().size())
            return made;
        const ArenaRound& round = arml.GetRounds()[static_cast<std::size_t>(entry)];
        if (round.empty())
            return made;
        const CArenaGroup& group = round.front();
        // A group without a level (kNoLevel, 255) fights at level 1.
        const std::uint8_t level = group.GetLevel() == CArenaGroup::kNoLevel ? 1 : group.GetLevel();
        float offset = 0.0f;
        for (const ItemRef& item : group.GetItems()) {
            const CMobCoreRecord* core = item ? item->AsMobCore() : nullptr;
            if (!core)
                continue;
            EnemyRef enemy(new CEnemy(SpawnEnemy(core->GetEnemy(), &options), level));
            enemy->Place(D3DXVECTOR3(offset, 0.0f, 10.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f));
            // Grows only after an enemy is made, so skipped items leave no gap: three cores stand
            // at x 0, 10 and 20.
            offset += 10.0f;
            made.push_back(bren::ref_object<CCharacter>(enemy));
        }
    } catch (...) {
        bren::LogCaughtException();
        made.clear();
    }
    return made;
}

} // namespace thv
