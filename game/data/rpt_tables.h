#pragma once
// The return points "rpt.tbl" (the table the player script library reads through "rptinfo")
// and the waypoints "wpt.tbl", whose records are rpt records followed by a label. Both are
// opened at start-up and read record by record on first lookup; records stay put until exit,
// so the player state may keep pointers to them.
#include <cstdint>
#include <string>

#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"

namespace thv {

class CPlayer;

struct CRptRecord {
    std::uint32_t value = 0; // "number"
    std::string text1; // "name": answered first by "rptinfo"
    bren::CScriptChunk infoScript; // "destination": gives the info text (a waypoint's map name)
    std::string text2; // "point": a waypoint's arrival text
    bren::CScriptChunk script2;
    std::uint32_t id = 0; // key

    bool Parse(bren::CStream& stream);
    // The string the info script returns; empty when the script is empty (nothing runs) or fails.
    std::string& GetInfoText(std::string& out, CPlayer* player);
};

struct CWaypointRecord : CRptRecord {
    std::string label; // "areaName": listed by the waypoint window

    bool Parse(bren::CStream& stream) { return Read(stream); }
    bool Read(bren::CStream& stream);
};

class CRptTable : public CRecordTable<CRptRecord, &CRptRecord::id> {};
class CWaypointTable : public CRecordTable<CWaypointRecord, &CWaypointRecord::id> {};

CRptTable& GetRptTable();
CWaypointTable& GetWaypointTable();

// Open the table ("NotFound:" thrown when missing, "Failed Load:" logged when refused).
void LoadRptTable();
void LoadWaypointTable();

} // namespace thv
