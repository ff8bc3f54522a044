// A game table of 10,000 records with u32 keys: opening it (keys only) against reading every
// record (LoadAll); opening and reading it all against its baseline in the same process, zlib's
// own uncompress of the same records into buffers of their known size and a copy of their
// bytes; and 100,000 lookups of present keys through Find against std::lower_bound over a
// sorted vector of the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "game/data/record_table.h"
#include "tests/framework/io/table_test_util.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kLookups = 100000;

// A record the size of a modest game table's (an enemy or item row): eight numbers, two
// floats and two texts, about 70 bytes.
struct BenchRecord {
    std::uint32_t id = 0;
    std::uint32_t numbers[8] = {};
    float speed = 0.0f;
    float scale = 0.0f;
    std::string name;
    std::string script;
    bool Parse(bren::CStream& s)
    {
        for (std::uint32_t& n : numbers) {
            DWORD v = 0;
            if (!s.ReadU32(v))
                return false;
            n = v;
        }
        DWORD a = 0, b = 0;
        if (!s.ReadU32(a) || !s.ReadU32(b) || !bren::CTableFile::ReadString(s, name) ||
            !bren::CTableFile::ReadString(s, script))
            return false;
        std::memcpy(&speed, &a, 4);
        std::memcpy(&scale, &b, 4);
        return true;
    }
};
using BenchTable = thv::CRecordTable<BenchRecord, &BenchRecord::id>;

const std::vector<std::uint32_t>& Keys()
{
    static const std::vector<std::uint32_t> keys = [] {
        std::vector<std::uint32_t> k;
        for (int i = 0; i < kRecords; ++i)
            k.push_back(static_cast<std::uint32_t>(i) * 7 + 1000);
        return k;
    }();
    return keys;
}

const std::string& File()
{
    static const std::string file = [] {
        std::vector<std::string> records;
        for (std::uint32_t key : Keys()) {
            std::string r;
            for (std::uint32_t n = 0; n < 8; ++n)
                iotest::PutU32(r, key * 3 + n * 17);
            iotest::PutU32(r, 0x3F800000u); // 1.0f
            iotest::PutU32(r, 0x3FC00000u); // 1.5f
            iotest::PutString32(r, "enemy" + std::to_string(key));
            iotest::PutString32(r, "_mob" + std::to_string(key % 50) + ".aiml");
            records.push_back(r);
        }
        return iotest::BuildTable(1, kRecords, iotest::IntKeys(Keys()), records);
    }();
    return file;
}

bren::StreamRef Stream()
{
    const std::string& f = File();
    return bren::StreamRef(new bren::CMemoryStream(f.data(), static_cast<DWORD>(f.size()), GENERIC_READ, 0));
}

// Present keys in a random order.
const std::vector<std::uint32_t>& Lookups()
{
    static const std::vector<std::uint32_t> lookups = [] {
        std::mt19937 random(7);
        std::vector<std::uint32_t> l;
        for (int i = 0; i < kLookups; ++i)
            l.push_back(Keys()[random() % Keys().size()]);
        return l;
    }();
    return lookups;
}

void BM_OpenKeysOnly(benchmark::State& state)
{
    for (auto _ : state) {
        BenchTable table;
        bool ok = table.Open(Stream());
        benchmark::DoNotOptimize(ok);
    }
}

void BM_LoadAll(benchmark::State& state)
{
    File();
    for (auto _ : state) {
        state.PauseTiming();
        BenchTable table;
        table.Open(Stream());
        state.ResumeTiming();
        bool ok = table.LoadAll();
        benchmark::DoNotOptimize(ok);
        state.PauseTiming(); // the records are freed outside the timing
        table.Clear();
        state.ResumeTiming();
    }
}

// The records as the table stores them (zlib streams at the table's level) and their sizes.
struct Packed {
    std::vector<std::vector<Bytef>> records;
    std::vector<uLongf> sizes;
};

const Packed& PackedRecords()
{
    static const Packed packed = [] {
        Packed p;
        for (std::uint32_t key : Keys()) {
            std::string r;
            for (std::uint32_t n = 0; n < 8; ++n)
                iotest::PutU32(r, key * 3 + n * 17);
            iotest::PutU32(r, 0x3F800000u);
            iotest::PutU32(r, 0x3FC00000u);
            iotest::PutString32(r, "enemy" + std::to_string(key));
            iotest::PutString32(r, "_mob" + std::to_string(key % 50) + ".aiml");
            uLongf length = compressBound(uLong(r.size()));
            std::vector<Bytef> out(length);
            compress2(out.data(), &length, reinterpret_cast<const Bytef*>(r.data()), uLong(r.size()), 9);
            out.resize(length);
            p.records.push_back(std::move(out));
            p.sizes.push_back(uLongf(r.size()));
        }
        return p;
    }();
    return packed;
}

// Apart from the benchmark loops, so that an instruction count can take them alone
// (callgrind --toggle-collect='*OpenAndLoadTable*' or '*UncompressRecords*').
[[gnu::noinline]] bool OpenAndLoadTable(BenchTable& table) { return table.Open(Stream()) && table.LoadAll(); }

[[gnu::noinline]] std::size_t UncompressRecords(const Packed& packed, std::vector<Bytef>& out, std::vector<Bytef>& copy)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < packed.records.size(); ++i) {
        uLongf length = packed.sizes[i];
        uncompress(out.data(), &length, packed.records[i].data(), uLong(packed.records[i].size()));
        std::memcpy(copy.data(), out.data(), length);
        total += length + copy[0];
    }
    return total;
}

void BM_OpenAndLoadAll(benchmark::State& state)
{
    File();
    for (auto _ : state) {
        BenchTable table;
        bool ok = OpenAndLoadTable(table);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        table.Clear();
        state.ResumeTiming();
    }
}

// The baseline: each record uncompressed into a buffer of its size, then its bytes copied out.
void BM_UncompressAndCopy(benchmark::State& state)
{
    const Packed& packed = PackedRecords();
    std::vector<Bytef> out(4096), copy(4096);
    for (auto _ : state)
        benchmark::DoNotOptimize(UncompressRecords(packed, out, copy));
}

void BM_LowerBound(benchmark::State& state)
{
    const std::vector<std::uint32_t>& keys = Keys();
    for (auto _ : state) {
        std::size_t sum = 0;
        for (std::uint32_t key : Lookups())
            sum += static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Find(benchmark::State& state)
{
    BenchTable table;
    table.Open(Stream());
    table.LoadAll();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t key : Lookups())
            sum += table.Find(key)->numbers[0];
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_OpenKeysOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAndLoadAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UncompressAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowerBound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
