// libFuzzer harness: "enm.tbl" of any bytes through the enemy table's key read and its record
// cache, every key looked up twice and some ids that are not keys.
#include <cstddef>
#include <cstdint>

#include "framework/io/stream.h"
#include "fuzz/fuzz_support.h"
#include "game/data/enemy_tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("enemy_table"); // table reports go to a log there
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    bren::StreamRef stream(new bren::CMemoryStream(data + 1, static_cast<DWORD>(size - 1), GENERIC_READ, 0));
    if (stream->IsClosed())
        return 0;
    // Capacities 0 to 8: an empty cache must answer as well as a full one.
    thv::CEnemyTable table(data[0] % 9);
    if (!table.Load(stream))
        return 0;
    const std::vector<std::uint32_t> keys = table.GetKeys();
    for (std::size_t i = 0; i < keys.size() && i < 64; ++i) {
        bren::ref_object<thv::CEnemyRecord> record = table.Find(keys[i]);
        if (!record.empty())
            (void)thv::GetEnemyName(*record);
        (void)table.Find(keys[i]);
        (void)table.Find(keys[i] + 1);
    }
    table.Reset();
    (void)table.Find(1);
    return 0;
}
