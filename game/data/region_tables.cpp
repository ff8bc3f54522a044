/*
 * Parses the bodies of the part and shift records and owns the two process-wide tables that hold
 * them. The Load functions open the files, and the record tables then call Read through Parse when
 * a body is needed. Each table also remembers what it has already reported, and its Clear resets
 * that together with the records, so a reload reports again.
 */
#include "game/data/region_tables.h"

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/data/record_fields.h"
#include "game/resource/media.h"

namespace thv {

namespace {

// An option takes 15 bytes: the cell byte, then seven 16-bit deltas in array order.
bool ReadOption(bren::CStream& stream, CShiftOption& option)
{
    if (!fields::Read(stream, option.cell))
        return false;
    for (std::int16_t& delta : option.deltas)
        if (!fields::Read(stream, delta))
            return false;
    return true;
}

} // namespace

bool CRegionRecord::Read(bren::CStream& stream)
{
    using namespace fields;
    std::string linked;
    if (!(fields::Read(stream, kind) && fields::Read(stream, slot) && fields::Read(stream, gloveBaseSelector) &&
          fields::Read(stream, shoesSelector) && fields::Read(stream, legSelector) &&
          fields::Read(stream, weaponStart) && fields::Read(stream, weaponEnd) && ReadText(stream, name) &&
          ReadText(stream, linked)))
        return false;
    // Dropped first so that parsing a record again cannot keep old ids. An empty text leaves the
    // handle empty, while a text without one usable number still gives a list, with nothing in it.
    dependencies.release();
    if (linked.empty())
        return true;
    std::vector<std::string> tokens;
    bren::TokenizeString(linked, tokens, {","}, {"'", "\""}, false);
    dependencies = bren::ref_object<std::vector<std::uint32_t>>(new std::vector<std::uint32_t>());
    for (const std::string& token : tokens) {
        std::uint32_t value = 0;
        // A token that is not a number is left out and the rest are kept.
        if (bren::ParseUInt(token.c_str(), value))
            dependencies->push_back(value);
    }
    return true;
}

bool CShiftRecord::Read(bren::CStream& stream)
{
    return fields::ReadText(stream, name) && ReadOption(stream, shiftA) && ReadOption(stream, shiftB) &&
           ReadOption(stream, shiftC) && fields::ReadText(stream, description);
}

void CRegionTable::Clear()
{
    CRecordTable::Clear();
    missing_.clear();
}

void CSharedRecordTable::Clear()
{
    CRecordTable::Clear();
    cellReported_ = false;
}

const std::vector<CShiftRecord>& CSharedRecordTable::GetRecords()
{
    if (!IsComplete())
        LoadAll();
    return Records();
}

std::int32_t CSharedRecordTable::GetCell(const CShiftOption& option)
{
    // The cell is unsigned, so one bound is enough: 8 is returned as it is, 9 gives -1. The flag
    // is shared by all shifts, so only the first bad cell is logged until Clear.
    if (option.cell <= 8)
        return option.cell;
    // The data stores 0..8; the byte is kept as read, and the member simply has no place.
    if (!cellReported_) {
        cellReported_ = true;
        bren::WriteLog(bren::FormatString("Invalid:shift cell(%u)", static_cast<unsigned>(option.cell)));
    }
    return -1;
}

CRegionTable& GetRegionTable()
{
    static CRegionTable table;
    return table;
}

CSharedRecordTable& GetShiftTable()
{
    static CSharedRecordTable table;
    return table;
}

void LoadRegionTable() { OpenTableResource("region.tbl", GetRegionTable()); }
void LoadShiftTable() { OpenTableResource("shift.tbl", GetShiftTable()); }

} // namespace thv
