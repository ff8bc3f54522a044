// Reading every entry of a zlib-packed archive of about 20 MB of mixed data, against inflating
// the same stored bytes with raw zlib. Compare the two bytes_per_second figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "framework/io/archive.h"
#include "framework/io/codec.h"
#include "framework/io/zlib.h"
#include "tests/support/test_support.h"

using namespace bren;

namespace {

// Appends the value least significant byte first whatever the host's byte order, so 0x10000 goes
// out as 00 00 01 00. Every 32-bit field of the archive built below is written through it.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// Text-like, noisy and repetitive pieces, so the entries compress by different amounts.
std::string MixedData(std::size_t n, std::uint32_t seed) {
    static const char* const words[] = {"sword ", "shield ", "potion ", "dragon ", "castle ", "forest ",
                                        "return ", "local ", "function ", "end\n", "0.25, ", "{x=1} "};
    std::string s;
    s.reserve(n);
    // The generator is seeded by the caller alone, so a given size and seed yield the same bytes
    // on every run and the figures stay comparable between runs.
    std::uint32_t x = seed;
    while (s.size() < n) {
        x = x * 1664525u + 1013904223u;
        // The choice uses the top four bits because the low bits of such a generator repeat after
        // short periods. A top value of 7 gives 7 % 3 = 1, a noisy piece.
        switch ((x >> 28) % 3) {
        case 0:
            for (int i = 0; i < 64; ++i) {
                x = x * 1664525u + 1013904223u;
                s += words[(x >> 24) % 12];
            }
            break;
        case 1:
            for (int i = 0; i < 256; ++i) {
                x = x * 1664525u + 1013904223u;
                s.push_back(static_cast<char>(x >> 24));
            }
            break;
        default:
            s.append(512, static_cast<char>('A' + (x >> 24) % 26));
        }
    }
    // Pieces are appended whole, so the last one can overshoot n; the cut makes the length exact,
    // which the running total relies on.
    s.resize(n);
    return s;
}

// Builds the archive by hand in memory, writes it to a temporary directory and keeps the same
// compressed entries in memory, so both sides of the comparison inflate identical bytes.
struct Fixture {
    thvtest::TempDir dir;
    std::string path;
    std::vector<std::string> names;
    std::vector<std::string> stored; // zlib bytes of each entry
    std::vector<std::uint32_t> sizes;
    std::uint64_t total = 0;

    Fixture() {
        const int count = 180; // about 20 MB in all
        CZlib zlib(1024, 1024, -1);
        std::string index, data;
        PutU32(index, 1);
        index.push_back(5);
        // The explicit length keeps the terminating NUL, matching the 5 written just before it.
        index += std::string(".dat", 5);
        PutU32(index, count);
        std::vector<std::string> packed;
        for (int i = 0; i < count; ++i) {
            // Sizes cycle through seven steps from 65536 to 163840 bytes, so an entry always fits
            // the 256 KiB buffers used by the benchmarks.
            const std::size_t n = 64 * 1024 + static_cast<std::size_t>(i % 7) * 16 * 1024;
            const std::string bytes = MixedData(n, 1000u + static_cast<std::uint32_t>(i));
            ByteArray z = zlib.Compress(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            packed.emplace_back(reinterpret_cast<const char*>(z.get()), z.size());
            sizes.push_back(static_cast<std::uint32_t>(n));
            total += n;
            char name[16];
            std::snprintf(name, sizeof name, "e%03d", i);
            names.push_back(name);
        }
        // Names are sorted already (zero-padded), matching the order a packer writes.
        std::string entries;
        // Offsets count from the start of the file, so the index size is needed before the index
        // is encoded. An entry takes 1 length byte, 5 name bytes and 44 more (32 zeros and three
        // 32-bit fields); 14 + 180 * 50 = 9014 plain bytes. The final 5 stands for what EncodeBlob
        // adds, giving 9019, and the first entry starts at 16 + 9019 = 9035. Any change to the
        // entry layout or the encoding must be matched here.
        const std::uint32_t indexSize = 4 + 1 + 5 + 4 + count * (1 + 5 + 44) + 5;
        std::uint32_t offset = 16 + indexSize;
        for (int i = 0; i < count; ++i) {
            entries.push_back(5);
            entries += names[static_cast<std::size_t>(i)];
            entries.push_back('\0');
            entries += std::string(32, '\0');
            PutU32(entries, static_cast<std::uint32_t>(packed[static_cast<std::size_t>(i)].size()));
            PutU32(entries, offset);
            PutU32(entries, CODEC_ZLIB);
            // Advances by the packed size, in the same order as the data is appended, so each
            // offset meets its own bytes.
            offset += static_cast<std::uint32_t>(packed[static_cast<std::size_t>(i)].size());
            data += packed[static_cast<std::size_t>(i)];
        }
        index += entries;
        ByteArray blob = EncodeBlob(index.data(), static_cast<std::uint32_t>(index.size()));
        std::string file = "CRFS";
        PutU32(file, 0x10000);
        PutU32(file, 0);
        PutU32(file, blob.size());
        file.append(reinterpret_cast<const char*>(blob.get()), blob.size());
        file += data;
        path = (dir.path() / "bench.cr").string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before an archive loads it.
        std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
        stored = std::move(packed);
        // The extension is added only now: the index holds bare names with a length of 5, while
        // Open is given the full name.
        for (auto& n : names)
            n += ".dat";
    }
};

// Built on the first call, which each benchmark makes before its timed loop, and shared by all
// three.
Fixture& Data() {
    static Fixture f;
    return f;
}

// The measured work of each side, apart for callgrind's --toggle-collect (set-up not counted).
[[gnu::noinline]] std::uint64_t RunArchiveReadAll(const Fixture& f, CArchive& archive, std::vector<char>& buffer) {
    std::uint64_t got = 0;
    for (const std::string& name : f.names) {
        StreamRef s = archive.Open(name);
        got += s->ReadSome(buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    return got;
}

// Open alone, the entry then read where it lies, as the table reader reads an archive's entry.
[[gnu::noinline]] std::uint64_t RunArchiveOpenInPlace(const Fixture& f, CArchive& archive) {
    std::uint64_t got = 0;
    for (const std::string& name : f.names) {
        StreamRef s = archive.Open(name);
        // An entry that isn't a memory stream adds nothing, so the caller's comparison with the
        // total reports it.
        if (auto* memory = dynamic_cast<CMemoryStream*>(s.get())) {
            benchmark::DoNotOptimize(memory->GetBuffer().get(0));
            got += memory->GetSize();
        }
    }
    return got;
}

[[gnu::noinline]] std::uint64_t RunRawInflate(const Fixture& f, std::vector<unsigned char>& buffer) {
    std::uint64_t got = 0;
    for (std::size_t i = 0; i < f.stored.size(); ++i) {
        // uncompress takes the capacity in n and returns the inflated length there, so n must be
        // reset for each entry.
        uLongf n = static_cast<uLongf>(buffer.size());
        uncompress(buffer.data(), &n, reinterpret_cast<const Bytef*>(f.stored[i].data()),
                   static_cast<uLong>(f.stored[i].size()));
        got += n;
    }
    return got;
}

void BM_ArchiveReadAll(benchmark::State& state) {
    Fixture& f = Data();
    CArchive archive;
    if (!archive.Load(f.path)) {
        state.SkipWithError("archive did not load");
        return;
    }
    std::vector<char> buffer(256 * 1024);
    for (auto _ : state) {
        const std::uint64_t got = RunArchiveReadAll(f, archive, buffer);
        if (got != f.total)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts inflated bytes, not stored ones, as the other two benchmarks do, so the rates compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.total));
}
BENCHMARK(BM_ArchiveReadAll)->Unit(benchmark::kMillisecond);

void BM_ArchiveOpenInPlace(benchmark::State& state) {
    Fixture& f = Data();
    CArchive archive;
    if (!archive.Load(f.path)) {
        state.SkipWithError("archive did not load");
        return;
    }
    for (auto _ : state) {
        if (RunArchiveOpenInPlace(f, archive) != f.total)
            state.SkipWithError("short entry");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.total));
}
BENCHMARK(BM_ArchiveOpenInPlace)->Unit(benchmark::kMillisecond);

void BM_RawInflate(benchmark::State& state) {
    Fixture& f = Data();
    // Allocated once outside the loop, as in the archive benchmark, so neither side is timed
    // allocating its output buffer.
    std::vector<unsigned char> buffer(256 * 1024);
    for (auto _ : state) {
        const std::uint64_t got = RunRawInflate(f, buffer);
        if (got != f.total)
            state.SkipWithError("short inflate");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.total));
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
