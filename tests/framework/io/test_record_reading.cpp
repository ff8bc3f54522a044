// The record loader's readers: the span stream over a record's bytes against a read-only fixed
// memory stream over the same bytes, and inflating into a reused buffer against Decompress.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/stream.h"
#include "framework/io/zlib.h"
#include "tests/framework/io/table_test_util.h"

using namespace bren;

namespace {

// Every answer one step gives, as text, so two streams' runs compare step by step.
std::string Step(CStream& s, std::uint32_t op, std::uint32_t arg) {
    std::string out;
    char buffer[64] = {};
    std::string text = "old";
    switch (op % 12) {
    case 0: {
        BYTE v = 0xEE;
        out = std::to_string(s.ReadU8(v)) + "," + std::to_string(v);
        break;
    }
    case 1: {
        WORD v = 0xEEEE;
        out = std::to_string(s.ReadU16(v)) + "," + std::to_string(v);
        break;
    }
    case 2: {
        DWORD v = 0xEEEEEEEE;
        out = std::to_string(s.ReadU32(v)) + "," + std::to_string(v);
        break;
    }
    case 3:
        out = std::to_string(s.ReadString8(text, arg % 12)) + "," + text;
        break;
    case 4:
        out = std::to_string(s.ReadString16(text, arg % 12)) + "," + text;
        break;
    case 5:
        out = std::to_string(s.ReadString32(text, 0xFFFFFFFFu)) + "," + text;
        break;
    case 6:
        out = std::to_string(s.Read(buffer, arg % 9)) + "," + std::string(buffer, sizeof buffer);
        break;
    case 7:
        out = std::to_string(s.ReadSome(buffer, arg % 9)) + "," + std::string(buffer, sizeof buffer);
        break;
    case 8:
    case 9:
        out = std::to_string(s.Seek(static_cast<LONG>(arg % 61) - 30, (arg / 61) % 4));
        break;
    case 10:
        out = std::to_string(s.Write("x", 1)) + std::to_string(s.IsClosed()) + std::to_string(s.GetKind());
        break;
    default:
        break;
    }
    return out + "@" + std::to_string(s.Tell()) + "/" + std::to_string(s.GetSize()) + "/" +
           std::to_string(s.GetRemaining());
}

} // namespace

// Fields, texts (with zeros inside, lengths past the end, over the maximum), short reads and
// every seek rule, in a fixed pseudo-random order: the same answers and places at every step.
TEST(SpanStream, AnswersAsAFixedReadOnlyMemoryStream) {
    const std::string bytes("\x03\x00\x61\x62\x00\x05\x00\x00\x00\x68\x69\x00\x6a\x6b\xff\x7f\x02\x00"
                            "\x41\x42\x09\x00\x00\x00\x43\x44\x45",
                            27);
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        CMemoryStream memory(MakeByteArray(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                             STREAM_GENERIC_READ, GROWTH_FIXED);
        CSpanStream span(bytes.data(), static_cast<DWORD>(bytes.size()));
        std::uint32_t x = seed;
        for (int i = 0; i < 3000; ++i) {
            x = x * 1103515245u + 12345u;
            const std::uint32_t op = x >> 24;
            x = x * 1103515245u + 12345u;
            const std::uint32_t arg = x >> 16;
            ASSERT_EQ(Step(span, op, arg), Step(memory, op, arg)) << "seed " << seed << " step " << i;
        }
    }
}

// The same bytes or the same refusal as Decompress: sizes around the first room, limits met and
// missed, damage, truncation, trailing bytes and a stream of no bytes; a buffer reused from a
// larger or a smaller input.
TEST(Zlib, DecompressIntoAgreesWithDecompress) {
    CZlib z(1024, 1024, -1);
    std::vector<std::string> inputs;
    std::vector<std::string> datas;
    for (std::uint32_t n : {1u, 60u, 257u, 1024u, 1025u, 5000u, 70000u}) {
        std::string data(n, '\0');
        std::uint32_t x = n;
        for (char& c : data) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>((x >> 28) == 0 ? (x >> 20) : 'a' + (x >> 29));
        }
        const ByteArray packed = z.Compress(data.data(), n);
        inputs.emplace_back(reinterpret_cast<const char*>(packed.get(0)), packed.size());
        datas.push_back(data);
    }
    const std::string whole = inputs[5];
    inputs.push_back(whole.substr(0, whole.size() / 2));
    inputs.push_back(whole + "garbage");
    inputs.push_back(std::string("\x78\x9c\xff\xff", 4));
    inputs.push_back(std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)); // no bytes
    std::string damaged = whole;
    damaged[damaged.size() / 2] ^= 0x55;
    inputs.push_back(damaged);

    std::vector<std::uint8_t> reused;
    for (int pass = 0; pass < 2; ++pass) // the second pass starts from the largest buffer
        for (const std::string& input : inputs)
            for (std::uint32_t limit : {0xFFFFFFFFu, 0u, 60u, 1024u, 5000u, 4999u}) {
                const auto length = static_cast<std::uint32_t>(input.size());
                const ByteArray expected = z.Decompress(input.data(), length, limit);
                const std::uint32_t got = z.DecompressInto(input.data(), length, reused, limit);
                const std::string want =
                    expected ? std::string(reinterpret_cast<const char*>(expected.get(0)), expected.size()) : "";
                ASSERT_EQ(got != 0 ? std::string(reinterpret_cast<const char*>(reused.data()), got) : "", want)
                    << "input of " << length << " bytes, limit " << limit;
            }
    EXPECT_EQ(z.DecompressInto(nullptr, 4, reused), 0u);
    EXPECT_EQ(z.DecompressInto(inputs[0].data(), 0, reused), 0u);
}

namespace {

// A memory stream that does not say so: LoadAll walks it through its reads.
class UnnamedMemoryStream : public CMemoryStream {
public:
    explicit UnnamedMemoryStream(const std::string& bytes)
        : CMemoryStream(bytes.data(), static_cast<DWORD>(bytes.size()), GENERIC_READ, GROWTH_FIXED) {}
    LONG GetKind() const override { return 0; }
};

} // namespace

// LoadAll walks a table held in memory over its bytes in place, any other stream through its
// reads: over the same memory stream, for the whole file and every cut of it and with damaged
// sizes, both walks load the same records, report the same fault and leave the stream at the
// same place.
TEST(TableFile, LoadAllInPlaceAgreesWithTheStreamWalk) {
    const std::string good = iotest::BuildTable(
        3, 3, iotest::IntKeys({10, 20, 30}),
        {iotest::IntRecord(-1, "ten"), iotest::IntRecord(2, std::string(1000, 'x')), iotest::IntRecord(3, "")});
    std::vector<std::string> files;
    for (std::size_t cut = 1; cut <= good.size(); ++cut) // no bytes: no array, reads raise
        files.push_back(good.substr(0, cut));
    for (std::size_t at = good.size() - 40; at + 4 <= good.size(); ++at) {
        std::string damaged = good;
        damaged.replace(at, 4, std::string("\xFF\xFF\xFF\x7F", 4));
        files.push_back(damaged);
    }
    const auto walk = [](const StreamRef& stream, const std::string& source) {
        iotest::LogCapture log;
        iotest::IntTable table;
        if (!table.Load(stream))
            return std::string("no load");
        table.LoadRecord(1); // a record loaded before is stepped over
        const bool ok = table.LoadAll();
        std::string report = log.Text();
        const std::size_t name = report.find("-" + source);
        if (name != std::string::npos)
            report.erase(name, source.size() + 1);
        std::string texts;
        for (const auto& record : table.records)
            texts += record.text.substr(0, 8) + "|";
        return std::to_string(ok) + " " + std::to_string(table.GetLoadedCount()) + " " + texts + " @" +
               std::to_string(stream->Tell()) + " " + report;
    };
    int loaded = 0;
    for (const std::string& file : files) {
        const StreamRef memory(new CMemoryStream(file.data(), static_cast<DWORD>(file.size()), GENERIC_READ, GROWTH_FIXED));
        const StreamRef unnamed(new UnnamedMemoryStream(file));
        const std::string inPlace = walk(memory, "memory");
        ASSERT_EQ(inPlace, walk(unnamed, "unknown")) << "file of " << file.size() << " bytes";
        loaded += inPlace.rfind("1 3 ", 0) == 0;
    }
    EXPECT_EQ(loaded, 1); // only the whole, undamaged file loads whole
}
