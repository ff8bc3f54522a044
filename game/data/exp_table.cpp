/*
 * Loads a progress curve through a temporary keyed table into a plain array indexed by level. The
 * caller's array is replaced only after every record has been read.
 */
#include "game/data/exp_table.h"

#include "framework/core/log.h"
#include "game/resource/media.h"

namespace thv {

bool CExpRecord::Parse(bren::CStream& stream)
{
    DWORD v = 0;
    if (!stream.ReadU32(v))
        return false;
    value = v;
    return true;
}

bool LoadExpTable(const std::string& name, std::vector<std::int32_t>& levels)
{
    const std::string file = "exp_" + name + ".tbl";
    CExpTable table;
    if (!OpenTableResource(file, table))
        return false;
    // Opening may leave records unread, so the remaining ones are loaded before any value is used.
    if (!table.IsComplete() && !table.LoadAll()) {
        // A record that did not parse would leave its level reachable with 0: keep the old curve.
        for (std::int32_t i = 0; i < table.Count(); ++i) {
            if (!table.IsLoaded(i)) {
                bren::WriteLog("Failed Parse:" + file + " level " +
                                   std::to_string(table.Records()[static_cast<std::size_t>(i)].level),
                               "");
                break;
            }
        }
        return false;
    }
    // Gaps keep the unreached value: a file listing levels 1 to 50 leaves 0 and 51 to 99 at
    // kUnreachedLevel.
    std::vector<std::int32_t> filled(kExpLevels, kUnreachedLevel);
    for (const CExpRecord& record : table.Records())
        if (record.level < kExpLevels)
            filled[record.level] = static_cast<std::int32_t>(record.value);
    levels.swap(filled);
    return true;
}

} // namespace thv
