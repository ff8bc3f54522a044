/*
 * Finds a map's record by name after checking that its resource has content.
 */
#include "game/world/map_stand_in.h"

#include "framework/core/exception.h"
#include "game/app/media.h"
#include "game/data/map_table.h"

namespace thv {

std::vector<std::string>& MapLoadJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

CMap::CMap(const std::string& name)
{
    if (name.empty())
        return;
    // Recorded before the check, so a name whose load throws is listed too.
    MapLoadJournal().push_back(name);
    if (OpenResource(name).empty())
        throw bren::Common::CException("Failed Load:" + name, "na", 0);
    record_ = FindMapRecord(name);
}

} // namespace thv
