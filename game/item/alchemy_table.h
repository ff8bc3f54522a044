#pragma once
// The alchemy table "a.tbl": the base id of a source item -> the base id of the item alchemy
// makes from it. Opened at start-up, records read on first lookup.
#include <cstdint>

#include "game/data/record_table.h"

namespace thv {

struct CAlchemyRecord {
    std::uint32_t source = 0; // key
    std::uint32_t result = 0;
    bool Parse(bren::CStream& stream);
};

class CAlchemyTable : public CRecordTable<CAlchemyRecord, &CAlchemyRecord::source> {};

CAlchemyTable& GetAlchemyTable();
// Opens "a.tbl" ("NotFound:" thrown when missing, "Failed Load:" logged when refused).
void LoadAlchemyTable();

} // namespace thv
