#include "game/data/region_tables.h"

#include "framework/core/text.h"
#include "game/app/media.h"
#include "game/data/record_fields.h"

namespace thv {

namespace {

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
    if (!(fields::Read(stream, regionByte1) && fields::Read(stream, regionSlot) && fields::Read(stream, regionByte3) &&
          fields::Read(stream, regionByte4) && fields::Read(stream, regionByte5) &&
          fields::Read(stream, regionValue1) && fields::Read(stream, regionValue2) && ReadText(stream, vimlName) &&
          ReadText(stream, linked)))
        return false;
    linkedRegions.release();
    if (linked.empty())
        return true;
    std::vector<std::string> tokens;
    bren::TokenizeString(linked, tokens, {","}, {"'", "\""}, false);
    linkedRegions = bren::ref_object<std::vector<std::uint32_t>>(new std::vector<std::uint32_t>());
    for (const std::string& token : tokens) {
        std::uint32_t value = 0;
        if (bren::ParseUInt(token.c_str(), value))
            linkedRegions->push_back(value);
    }
    return true;
}

bool CShiftRecord::Read(bren::CStream& stream)
{
    return fields::ReadText(stream, name) && ReadOption(stream, shiftA) && ReadOption(stream, shiftB) &&
           ReadOption(stream, shiftC) && fields::ReadText(stream, description);
}

CRegionTable& GetRegionTable()
{
    static CRegionTable table;
    return table;
}

CShiftTable& GetShiftTable()
{
    static CShiftTable table;
    return table;
}

void LoadRegionTable() { OpenTableResource("region.tbl", GetRegionTable()); }
void LoadShiftTable() { OpenTableResource("shift.tbl", GetShiftTable()); }

} // namespace thv
