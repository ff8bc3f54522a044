#include "game/data/refining_table.h"

#include "game/data/record_fields.h"
#include "game/player/player.h"
#include "game/resource/media.h"

namespace thv {

bool CRefiningRecord::Parse(bren::CStream& stream)
{
    if (!fields::Read(stream, resultItem))
        return false;
    for (std::uint32_t& material : materials)
        if (!fields::Read(stream, material))
            return false;
    return condition.ReadFrom(stream);
}

bool CRefiningRecord::IsAvailable(CPlayer* player) { return condition.IsEmpty() || player->RunScript(condition); }

std::map<std::uint32_t, std::vector<CRefiningRecord>>& GetRefiningRecipes()
{
    static std::map<std::uint32_t, std::vector<CRefiningRecord>> recipes;
    return recipes;
}

void LoadRefiningTable()
{
    // Loaded once in the game; a second load (tests) starts over.
    auto& recipes = GetRefiningRecipes();
    recipes.clear();
    CRefiningTable table;
    ReadTableResource("r.tbl", table);
    // Rows from the one that did not parse on are left out rather than offered half read.
    for (std::int32_t i = 0; i < table.Count() && table.IsLoaded(i); ++i) {
        const CRefiningRecord& row = table.Records()[static_cast<std::size_t>(i)];
        recipes[row.baseItem].push_back(row);
    }
}

std::vector<CRefiningRecord*> FindRefiningRecipes(CPlayer* player, std::uint32_t baseItem)
{
    std::vector<CRefiningRecord*> found;
    auto it = GetRefiningRecipes().find(baseItem);
    if (it == GetRefiningRecipes().end())
        return found;
    for (CRefiningRecord& record : it->second)
        if (record.IsAvailable(player))
            found.push_back(&record);
    return found;
}

} // namespace thv
