#pragma once
// Two tables opened at start-up and read record by record on first use: the part models
// "region.tbl" (a ".viml" per model id, the region slot it fills, variant selectors, the weapon's
// extent and the parts that come with it) and the attribute shifts "shift.tbl" (a name, three member options that move the
// seven base stats, a description).
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/record_table.h"

namespace thv {

struct CRegionRecord {
    std::uint32_t id = 0; // key: the model id
    std::uint8_t kind = 0; // for weapons the weapon kind
    std::uint8_t slot = 0; // the region code the part fills
    std::uint8_t gloveBaseSelector = 0; // armor: 0 glove and base variant 1, else 2
    std::uint8_t shoesSelector = 0;     // leg: non-zero selects shoes variant 2 (leg selector 0)
    std::uint8_t legSelector = 0;       // shoes: 0, 1, 2 select leg variants 1, 2, 3
    float weaponStart = 0.0f; // along the weapon model's negative z axis
    float weaponEnd = 0.0f;
    std::string name; // the part's ".viml"
    // Model ids of further parts; an empty handle when the file's text was empty.
    bren::ref_object<std::vector<std::uint32_t>> dependencies;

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

class CRegionTable : public CRecordTable<CRegionRecord, &CRegionRecord::id> {
public:
    void Clear() override;
    // True the first time an id is asked for without a record since the table was loaded, so a
    // description naming it is logged once per load, not at every build.
    bool FirstMissing(std::uint32_t id) { return missing_.insert(id).second; }

private:
    std::set<std::uint32_t> missing_;
};
// The process-wide shift table: bodies are read on first lookup (Find) or all at once.
class CSharedRecordTable : public CRecordTable<CShiftRecord, &CShiftRecord::id> {
public:
    void Clear() override;
    // Every shift in file order, reading the bodies still missing first.
    const std::vector<CShiftRecord>& GetRecords();
    // The grid place 0..8 of a member, or -1: a cell byte above 8 places nobody (logged once
    // per load with "Invalid:shift cell(%u)").
    std::int32_t GetCell(const CShiftOption& option);

private:
    bool cellReported_ = false;
};

CRegionTable& GetRegionTable();
CSharedRecordTable& GetShiftTable();

// Open the table ("NotFound:" thrown when missing, "Failed Load:" logged when refused).
void LoadRegionTable();
void LoadShiftTable();

} // namespace thv
