/*
 * Parses return points and waypoints and holds one table of each, filled by the Load functions.
 * The id is not read here, since it comes from the key block.
 */
#include "game/data/rpt_tables.h"

#include "game/data/record_fields.h"
#include "game/data/record_scripts.h"
#include "game/resource/media.h"

namespace thv {

bool CRptRecord::Parse(bren::CStream& stream)
{
    return fields::Read(stream, value) && fields::ReadText(stream, text1) && infoScript.ReadFrom(stream) &&
           fields::ReadText(stream, text2) && script2.ReadFrom(stream);
}

std::string& CRptRecord::GetInfoText(std::string& out, CPlayer* player)
{
    out = RunTextScript(player, infoScript, std::string());
    return out;
}

bool CWaypointRecord::Read(bren::CStream& stream)
{
    // The base is named because CWaypointRecord::Parse calls Read, so a plain Parse would recurse
    // without end.
    return CRptRecord::Parse(stream) && fields::ReadText(stream, label);
}

CRptTable& GetRptTable()
{
    static CRptTable table;
    return table;
}

CWaypointTable& GetWaypointTable()
{
    static CWaypointTable table;
    return table;
}

void LoadRptTable() { OpenTableResource("rpt.tbl", GetRptTable()); }
void LoadWaypointTable() { OpenTableResource("wpt.tbl", GetWaypointTable()); }

} // namespace thv
