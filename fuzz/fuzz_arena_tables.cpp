// libFuzzer harness: arbitrary bytes opened as the shift table (looked up by every key and its
// neighbours, then read whole, the members' cells asked for) and read as the monster dictionary's
// "enm.tbl" (the first byte picks which).
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "game/data/enemy_tables.h"
#include "game/data/region_tables.h"
#include "fuzz/fuzz_support.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

void ExerciseShifts(const bren::StreamRef& stream)
{
    thv::CSharedRecordTable table;
    if (!table.Open(stream))
        return;
    for (std::int32_t i = 0; i < table.Count() && i < 64; ++i) {
        const std::uint8_t id = table.Records()[static_cast<std::size_t>(i)].id;
        if (const thv::CShiftRecord* record = table.Find(id))
            (void)table.GetCell(record->shiftA);
        (void)table.Find(id);
        (void)table.Find(static_cast<std::uint8_t>(id + 1));
    }
    for (const thv::CShiftRecord& record : table.GetRecords())
        (void)(table.GetCell(record.shiftB) + table.GetCell(record.shiftC));
    (void)table.Find(0);
    (void)table.Find(255);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("arena-tables");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty memory stream has no array and raises "null" by design; a table needs bytes.
    if (size < 2)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        bren::StreamRef stream(new bren::CMemoryStream(bytes.data(), static_cast<DWORD>(bytes.size()), GENERIC_READ, 0));
        ExerciseShifts(stream);
    } else {
        g_files->files["enm.tbl"] = bytes;
        std::size_t names = 0;
        for (const thv::CEnemyRecord& record : thv::ReadEnemyDictionary())
            names += thv::GetEnemyName(record).size() + record.visualName.size();
        (void)names;
    }
    return 0;
}
