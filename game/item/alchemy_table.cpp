/*
 * Supplies the one table every caller shares, built on first use; Parse reads just the result from
 * the stream, never the key.
 */
#include "game/item/alchemy_table.h"

#include "game/resource/media.h"

namespace thv {

bool CAlchemyRecord::Parse(bren::CStream& stream)
{
    DWORD value = 0;
    if (!stream.ReadU32(value))
        return false;
    result = value;
    return true;
}

CAlchemyTable& GetAlchemyTable()
{
    static CAlchemyTable table;
    return table;
}

void LoadAlchemyTable() { OpenTableResource("a.tbl", GetAlchemyTable()); }

} // namespace thv
