// Loading an effect table of 2,000 records with mixed columns into definitions, against
// reading the same records with the key-frame reader alone (the directory, then every column
// through its key table). Compare the two times of one run.
#include <benchmark/benchmark.h>

#include "framework/effect/effect_manager.h"
#include "game/world/effects.h"
#include "tests/framework/effect/effect_table_support.h"

using namespace bren;
using namespace effecttest;

namespace {

// The bytes are built once, on the first call, and the same buffer is handed out after that. Both
// benchmarks call this before their timed loop, so they read identical input and neither time
// includes building it.
const Bytes& Table()
{
    static const Bytes bytes = [] {
        std::vector<mtatest::Row> rows;
        for (std::uint32_t id = 1; id <= 2000; ++id) {
            std::vector<Bytes> columns;
            columns.push_back(mtatest::StringColumn("TypeInfo", {{0, "null"}, {1, "1.5"}}));
            columns.push_back(FloatColumn("Clippable", {{0, 8.0f}}));
            // The id varies the keys from row to row: id 25 gives Wait the pair (5, 3) and SetTime
            // the pair (28, 5).
            columns.push_back(ShortColumn("Wait", {{std::uint16_t(id % 20), 3}}));
            columns.push_back(ShortColumn("SetTime", {{28, std::int16_t(id % 10)}}));
            columns.push_back(IdsColumn("AddEffect", {{0, {std::int32_t(id)}}, {12, {1, 2, 3}}}));
            columns.push_back(ByteColumn("Se", {{2, 0}, {9, 1}}));
            columns.push_back(ByteColumn("AddHit", {{5, 0}}));
            // The two conditional columns make the rows uneven: each has seven columns, plus one
            // for ids divisible by 3 and one for ids divisible by 4, so id 12 has nine.
            if (id % 3 == 0)
                columns.push_back(Short2Column("RandWait", {{7, {2, 6}}}));
            if (id % 4 == 0)
                columns.push_back(FloatColumn("NotACommand", {{0, 1.0f}, {3, 2.0f}}));
            rows.push_back({id, "effect" + std::to_string(id), 30, columns});
        }
        return mtatest::BuildMta(rows);
    }();
    return bytes;
}

// T must be the key table type the column was written with, since nothing here checks it. The
// offset counts from the start of the stream, so columns can be read in any order.
template <class T>
void ReadColumn(CStream& s, DWORD offset)
{
    T table;
    s.Seek(LONG(offset), STREAM_SEEK_BEGIN);
    table.Read(s, std::string());
    benchmark::DoNotOptimize(table.GetKeyCount());
}

void BM_KeyFrameReaderAlone(benchmark::State& state)
{
    const Bytes& bytes = Table();
    for (auto _ : state) {
        CMemoryStream s(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
        CMtaTable table(s);
        for (DWORD i = 0; i < table.GetRowCount(); ++i) {
            const CMtaRow* row = table.GetRowAt(i);
            // The column name alone picks the reader. Se and AddHit fall through to the byte
            // table, so a column of another type added to Table() needs its own branch here.
            for (const auto& [name, offset] : row->columnsByName) {
                if (name == "TypeInfo")
                    ReadColumn<CStringKeyTable>(s, offset);
                else if (name == "Clippable" || name == "NotACommand")
                    ReadColumn<CFloatKeyTable>(s, offset);
                else if (name == "Wait" || name == "SetTime")
                    ReadColumn<CShortKeyTable>(s, offset);
                else if (name == "RandWait")
                    ReadColumn<CShort2KeyTable>(s, offset);
                else if (name == "AddEffect")
                    ReadColumn<CIntArrayKeyTable>(s, offset);
                else
                    ReadColumn<CByteKeyTable>(s, offset);
            }
        }
    }
}
BENCHMARK(BM_KeyFrameReaderAlone)->Unit(benchmark::kMillisecond);

void BM_LoadTable(benchmark::State& state)
{
    const Bytes& bytes = Table();
    CEffectManager manager;
    // The commands are registered once, before the loop, so the measured time covers only the
    // stream's construction and the load.
    thv::RegisterGameEffectCommands(*manager.registry);
    for (auto _ : state) {
        CMemoryStream s(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
        if (!manager.LoadTable(s))
            state.SkipWithError("the table did not load");
    }
    state.counters["definitions"] = double(manager.definitions.size());
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
