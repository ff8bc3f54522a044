#pragma once
// Progress curves: "exp_" + name + ".tbl" lists one value per level (the experience a hero
// needs, the amount a shop level needs) and is copied into an array of 100 levels.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/record_table.h"

namespace thv {

struct CExpRecord {
    std::uint8_t level = 0;
    std::uint32_t value = 0;
    bool Parse(bren::CStream& stream);
};

class CExpTable : public CRecordTable<CExpRecord, &CExpRecord::level> {};

// A level the curve does not list is never reached.
constexpr std::int32_t kUnreachedLevel = 0x7FFFFFFF;
constexpr std::size_t kExpLevels = 100;

// Fills the array with the curve "exp_" + name + ".tbl": 100 entries indexed by level,
// kUnreachedLevel where the file lists none; levels 100 and above are ignored. A missing file
// throws "NotFound:" + name. False, with the array unchanged and the fault logged, when the
// file's keys or any record cannot be read ("Failed Load:" + name, or the record's level).
bool LoadExpTable(const std::string& name, std::vector<std::int32_t>& levels);

} // namespace thv
