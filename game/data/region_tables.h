#pragma once
// Two tables opened at start-up and read record by record on first use: the visual regions
// "region.tbl" (a ".viml" per region of a character's look, its slot and the regions that come
// with it) and the attribute shifts "shift.tbl" (a name, three member options that move the
// seven base stats, a description).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/record_table.h"

namespace thv {

struct CRegionRecord {
    std::uint32_t id = 0; // key
    std::uint8_t regionByte1 = 0;
    std::uint8_t regionSlot = 0; // the slot of the look the region fills
    std::uint8_t regionByte3 = 0;
    std::uint8_t regionByte4 = 0;
    std::uint8_t regionByte5 = 0;
    float regionValue1 = 0.0f;
    float regionValue2 = 0.0f;
    std::string vimlName;
    // Further region ids; an empty handle when the file's text was empty.
    bren::ref_object<std::vector<std::uint32_t>> linkedRegions;

    bool Parse(bren::CStream& stream) { return Read(stream); }
    bool Read(bren::CStream& stream);
};

struct CShiftOption {
    std::uint8_t cell = 0; // 0..8 in the window's three-by-three grid
    std::array<std::int16_t, 7> deltas{}; // HP, Str, Dex, Vit, Int, Con, Men
};

struct CShiftRecord {
    std::uint8_t id = 0; // key
    std::string name;
    CShiftOption shiftA;
    CShiftOption shiftB;
    CShiftOption shiftC;
    std::string description;

    bool Parse(bren::CStream& stream) { return Read(stream); }
    bool Read(bren::CStream& stream);
};

class CRegionTable : public CRecordTable<CRegionRecord, &CRegionRecord::id> {};
class CShiftTable : public CRecordTable<CShiftRecord, &CShiftRecord::id> {};
// The shift window's name for the shift table.
using CSharedRecordTable = CShiftTable;

CRegionTable& GetRegionTable();
CShiftTable& GetShiftTable();

// Open the table ("NotFound:" thrown when missing, "Failed Load:" logged when refused).
void LoadRegionTable();
void LoadShiftTable();

} // namespace thv
