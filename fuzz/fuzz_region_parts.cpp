// libFuzzer harness: region records read through the region table's record reader. The input is
// "region.tbl"; "p.viml" is a part definition with three variants that records may name. Every record
// the table holds (at most 16) goes into a part set under its id's low byte, and the set is
// resolved: dependencies, variants and the definition loads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "fuzz/fuzz_support.h"
#include "game/data/region_tables.h"
#include "game/world/visual/model_part_set.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("region_parts");
    g_files->files["p.viml"] = "<viml><object/><type id=\"1\"><object/></type><type id=\"2\"><object/></type>"
                               "<type id=\"3\"><object/></type><gender type=\"male\"><object/></gender></viml>";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_files->files["region.tbl"].assign(reinterpret_cast<const char*>(data), size);
    thv::CRegionTable& table = thv::GetRegionTable();
    table.Clear();
    try {
        thv::LoadRegionTable();
    } catch (const bren::Common::CException&) {
        return 0;
    }
    thv::CModelPartSet parts{thv::VmodRef()};
    const std::size_t count = table.Records().size() < 16 ? table.Records().size() : 16;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t id = table.Records()[i].id;
        if (table.Find(id) != nullptr)
            parts.Set(static_cast<std::uint8_t>(id), id);
    }
    parts.Resolve(size != 0 ? data[size - 1] : 0);
    table.Clear();
    return 0;
}
