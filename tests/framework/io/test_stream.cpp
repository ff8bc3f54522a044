/*
 * Pins down the byte-level behaviour of the stream classes: memory streams that grow or stay
 * fixed, sub-streams that show a window of another stream, strings stored behind a length field,
 * and copies into memory. A test builds a stream, moves its position by seeking, reading or
 * writing, and then compares position, size and bytes, so the order of calls within a test
 * matters. Read and Write report whether the full count was moved, while ReadSome and WriteSome
 * return how many bytes were. A sub-stream works on a shared inner stream and moves that stream's
 * position along with its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/stream.h"

using namespace bren;

namespace {

constexpr DWORD RW = STREAM_GENERIC_READ | STREAM_GENERIC_WRITE;

StreamRef MemoryOf(const std::string& bytes, DWORD mode = STREAM_GENERIC_READ) {
    return StreamRef(new CMemoryStream(bytes.data(), static_cast<DWORD>(bytes.size()), mode, GROWTH_FIXED));
}

} // namespace

TEST(MemoryStream, GrowingStreamDoublesFrom512AndReadsOnlyData) {
    CMemoryStream s(0, RW, GROWTH_DOUBLE);
    // With capacity 0 there is no buffer yet, and the stream counts as closed until the first
    // write makes one.
    EXPECT_TRUE(s.IsClosed());
    std::vector<unsigned char> ten(10, 7), more(600, 9);
    EXPECT_TRUE(s.Write(ten.data(), 10));
    EXPECT_FALSE(s.IsClosed());
    EXPECT_EQ(s.GetCapacity(), 512u);
    EXPECT_EQ(s.GetSize(), 10u);
    // 610 bytes do not fit in 512, so the capacity doubles once to 1024 and the first 10 bytes
    // stay in front.
    EXPECT_TRUE(s.Write(more.data(), 600));
    EXPECT_EQ(s.GetCapacity(), 1024u);
    EXPECT_EQ(s.GetSize(), 610u);
    ASSERT_TRUE(s.Seek(0, STREAM_SEEK_BEGIN));
    // The fill value shows which bytes the read left alone: out[610] must still hold 0xEE.
    std::vector<unsigned char> out(2000, 0xEE);
    // Reading stops at the data size, not at the capacity.
    EXPECT_EQ(s.ReadSome(out.data(), 2000), 610u);
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[609], 9);
    EXPECT_EQ(out[610], 0xEE);
    EXPECT_EQ(s.ReadSome(out.data(), 1), 0u);
}

TEST(MemoryStream, ForwardSeekOnEmptyGrowingStreamAddsZeros) {
    CMemoryStream s(0, RW, GROWTH_DOUBLE);
    // Seeking past the end of a growing stream extends its size to the target, here from 0 to 100.
    ASSERT_TRUE(s.Seek(100, STREAM_SEEK_BEGIN));
    EXPECT_EQ(s.GetSize(), 100u);
    EXPECT_EQ(s.Tell(), 100u);
    ASSERT_TRUE(s.Seek(0, STREAM_SEEK_BEGIN));
    // Filled with ones first, so the zeros must come from the stream.
    std::vector<unsigned char> out(100, 1);
    EXPECT_TRUE(s.Read(out.data(), 100));
    EXPECT_EQ(out, std::vector<unsigned char>(100, 0));
}

TEST(MemoryStream, GrowthKeepsDataAndLeavesOtherHoldersAlone) {
    ByteArray shared = MakeByteArray("abcd", 4);
    CMemoryStream s(shared, RW, GROWTH_DOUBLE);
    ASSERT_TRUE(s.Seek(0, STREAM_SEEK_END));
    // The write needs 4 + 2 = 6 bytes, so the capacity goes from 4 to 8. Growth moves the stream
    // to a new array, which is why shared keeps its 4 bytes and old content.
    EXPECT_TRUE(s.Write("ef", 2));
    EXPECT_EQ(s.GetCapacity(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer().get(0)), 6), "abcdef");
    EXPECT_EQ(shared.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shared.get(0)), 4), "abcd");
}

TEST(MemoryStream, SharedArraySeesWritesUntilGrowth) {
    ByteArray shared = MakeByteArray("abcd", 4);
    CMemoryStream s(shared, RW, GROWTH_FIXED);
    // Nothing has to grow here, so the bytes go straight into the array the test also holds.
    EXPECT_TRUE(s.Write("XY", 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shared.get(0)), 4), "XYcd");
}

TEST(MemoryStream, FixedStreamCutsWritesAndSeeksAtCapacity) {
    ByteArray bytes = MakeByteArray(16);
    CMemoryStream s(bytes, RW, GROWTH_FIXED);
    // Position 16 is the last one allowed with 16 bytes, and a refused seek leaves the position
    // where it was.
    EXPECT_FALSE(s.Seek(17, STREAM_SEEK_BEGIN));
    EXPECT_EQ(s.Tell(), 0u);
    // 16 - 4 = 12 leaves room for 4 of the 10 bytes. WriteSome takes those 4; Write, tried from
    // the same place below, counts a partial write as a failure.
    ASSERT_TRUE(s.Seek(-4, STREAM_SEEK_END));
    EXPECT_EQ(s.WriteSome("0123456789", 10), 4u);
    EXPECT_EQ(s.Tell(), 16u);
    ASSERT_TRUE(s.Seek(12, STREAM_SEEK_BEGIN));
    EXPECT_FALSE(s.Write("0123456789", 10));
}

TEST(MemoryStream, SeekRules) {
    // The end itself is a valid target, as in 1 + 2 = 3, but one step beyond it is not, because a
    // fixed stream cannot extend. Origin 3 is none of the known origins. A refused seek keeps
    // position 1.
    struct Case {
        LONG offset;
        DWORD origin;
        bool ok;
        DWORD position;
    };
    // Size 3, position 1 before each case.
    const Case cases[] = {
        {-1, STREAM_SEEK_BEGIN, false, 1}, {-5, STREAM_SEEK_END, false, 1},
        {-3, STREAM_SEEK_END, true, 0},    {-1, STREAM_SEEK_END, true, 2},
        {-1, STREAM_SEEK_CURRENT, true, 0}, {-2, STREAM_SEEK_CURRENT, false, 1},
        {2, STREAM_SEEK_CURRENT, true, 3},  {0, STREAM_SEEK_END, true, 3},
        {1, STREAM_SEEK_END, false, 1},     {0, 3, false, 1},
    };
    for (const Case& c : cases) {
        CMemoryStream s("abc", 3, RW, GROWTH_FIXED);
        ASSERT_TRUE(s.Seek(1, STREAM_SEEK_BEGIN));
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.ok) << c.offset << "/" << c.origin;
        EXPECT_EQ(s.Tell(), c.position) << c.offset << "/" << c.origin;
        EXPECT_EQ(s.GetSize(), 3u);
    }
}

TEST(MemoryStream, ModeChecksOnlyInReadAndWrite) {
    // Read and Write enforce the mode. ReadSome and WriteSome move the bytes whatever the mode, so
    // a caller that needs the check must use Read or Write.
    CMemoryStream writeOnly("abc", 3, STREAM_GENERIC_WRITE, GROWTH_FIXED);
    char out[3];
    EXPECT_FALSE(writeOnly.Read(out, 3));
    EXPECT_EQ(writeOnly.ReadSome(out, 3), 3u);

    CMemoryStream readOnly("abc", 3, STREAM_GENERIC_READ, GROWTH_FIXED);
    EXPECT_FALSE(readOnly.Write("x", 1));
    EXPECT_EQ(readOnly.WriteSome("x", 1), 1u);
}

TEST(MemoryStream, ReadingWithoutBufferRaisesNull) {
    CMemoryStream s(0, RW, GROWTH_DOUBLE);
    char out[1];
    try {
        s.ReadSome(out, 1);
        // FAIL returns from the test, so the checks after the catch block run only when the
        // exception came.
        FAIL() << "no exception";
    } catch (const Common::CNullPointerException& e) {
        EXPECT_NE(std::string(e.what()).find("null"), std::string::npos);
    }
    // Zero bytes of content leave the stream closed even though a pointer was passed.
    CMemoryStream empty("", 0, RW, GROWTH_FIXED);
    EXPECT_TRUE(empty.IsClosed());
}

TEST(SubStream, WindowSizeTellSeekAndRead) {
    std::string hundred(100, '\0');
    // Each byte holds its own index, so a value read back tells its position in the inner stream.
    for (int i = 0; i < 100; ++i)
        hundred[i] = static_cast<char>(i);
    StreamRef inner = MemoryOf(hundred);
    // Length -1 means up to the end of the inner stream: 100 - 40 = 60 bytes.
    CSubStream sub(inner, 40, -1);
    EXPECT_FALSE(sub.IsClosed());
    EXPECT_EQ(sub.GetSize(), 60u);
    EXPECT_EQ(sub.Tell(), 0u);
    ASSERT_TRUE(sub.Seek(0, STREAM_SEEK_END));
    EXPECT_EQ(inner->Tell(), 100u);
    EXPECT_FALSE(sub.Seek(1, STREAM_SEEK_END));
    EXPECT_FALSE(sub.Seek(-61, STREAM_SEEK_END));
    EXPECT_FALSE(sub.Seek(-1, STREAM_SEEK_BEGIN));
    EXPECT_FALSE(sub.Seek(0, 7));
    ASSERT_TRUE(sub.Seek(-60, STREAM_SEEK_END));
    EXPECT_EQ(sub.Tell(), 0u);
    EXPECT_FALSE(sub.Write("x", 1));
    // The 0 is the sub-stream's own answer, since WriteSome on a read-only memory stream would
    // return 1.
    EXPECT_EQ(sub.WriteSome("x", 1), 0u);

    StreamRef inner2 = MemoryOf(hundred);
    CSubStream window(inner2, 40, 20);
    unsigned char out[30] = {};
    // A Read larger than the window fails without moving the position: the ReadSome after it still
    // starts at inner byte 40.
    EXPECT_FALSE(window.Read(out, 30));
    EXPECT_EQ(window.ReadSome(out, 30), 20u);
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[19], 59);
    EXPECT_EQ(window.GetRemaining(), 0);
    ASSERT_TRUE(window.Seek(-5, STREAM_SEEK_CURRENT));
    EXPECT_EQ(window.Tell(), 15u);
    EXPECT_TRUE(window.Read(out, 5));
}

TEST(SubStream, InvalidRangesAreClosed) {
    const std::string hundred(100, 'x');
    struct Case {
        LONG start, length;
    };
    // In turn: 40 + 70 ends at 110, past the 100 bytes; 101 starts past them; the next two start
    // below 0; and -2 is not the open-ended -1.
    const Case cases[] = {{40, 70}, {101, -1}, {-1, -1}, {-5, 10}, {10, -2}};
    for (const Case& c : cases) {
        CSubStream sub(MemoryOf(hundred), c.start, c.length);
        EXPECT_TRUE(sub.IsClosed()) << c.start << "," << c.length;
        EXPECT_EQ(sub.GetSize(), STREAM_UNKNOWN);
        EXPECT_EQ(sub.Tell(), STREAM_UNKNOWN);
        char b;
        EXPECT_EQ(sub.ReadSome(&b, 1), 0u);
        EXPECT_FALSE(sub.Seek(0, STREAM_SEEK_BEGIN));
    }
    CSubStream none(StreamRef(), 0, -1);
    EXPECT_TRUE(none.IsClosed());
    // A window may start exactly at the end. It is open and holds 0 bytes, unlike a rejected
    // range.
    CSubStream whole(MemoryOf(hundred), 100, -1);
    EXPECT_FALSE(whole.IsClosed());
    EXPECT_EQ(whole.GetSize(), 0u);
}

TEST(BinaryStrings, ReadEachWidth) {
    // The length field is 8, 16 or 32 bits wide, low byte first, and its value includes the
    // closing zero. The maximum limits that stored length, so 8 passes 255 and fails 5. The text
    // ends at the first zero, which drops xyz.
    struct Case {
        int width;
        std::string bytes;
        DWORD maximum;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {8, std::string("\x08" "abc\0xyz\0", 9), 255, true, "abc"},
        {8, std::string("\x08" "abc\0xyz\0", 9), 5, false, ""},
        {8, std::string("\x04" "abc", 4), 255, false, ""},       // short
        {8, std::string("\x03" "abc", 4), 255, true, "abc"},     // no zero: all bytes
        {8, std::string("\x00", 1), 255, true, ""},              // empty length reads nothing
        {16, std::string("\x04", 1), 255, false, ""}, // short length field
        {16, std::string("\x04\x00" "abc\0", 6), 255, true, "abc"},
        {16, std::string("\x00\x01" "abc\0", 6), 255, false, ""},
        {32, std::string("\x04\x00\x00\x00" "abc\0", 8), 0xFFFFFFFF, true, "abc"},
        {32, std::string("\xFF\xFF\xFF\xFF" "abc\0", 8), 0xFFFFFFFF, false, ""}, // huge, not there
    };
    for (const Case& c : cases) {
        StreamRef s = MemoryOf(c.bytes);
        // Starting from "old" shows that a failed read clears the target.
        std::string target = "old";
        bool ok = c.width == 8 ? s->ReadString8(target, c.maximum)
                  : c.width == 16 ? s->ReadString16(target, c.maximum)
                                  : s->ReadString32(target, c.maximum);
        EXPECT_EQ(ok, c.ok) << c.width << " " << c.maximum;
        EXPECT_EQ(target, c.text);
    }
}

TEST(BinaryStrings, WriteAndLimits) {
    CMemoryStream s(0, RW, GROWTH_DOUBLE);
    EXPECT_TRUE(s.WriteString8("abc", 255));
    EXPECT_TRUE(s.WriteString16("de", 255));
    const std::string long255(255, 'x');
    // 255 characters and the zero make 256, one more than the maximum of 255.
    EXPECT_FALSE(s.WriteString8(long255.c_str(), 255));
    EXPECT_FALSE(s.WriteString8(long255.c_str(), 0xFFFF)); // would not fit the 1-byte length
    EXPECT_TRUE(s.WriteString16(long255.c_str(), 256));
    // 1 + 4, 2 + 3 and 2 + 256 bytes; the two refused writes left nothing behind.
    EXPECT_EQ(s.GetSize(), 5u + 5u + 258u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer().get(0)), 10),
              std::string("\x04" "abc\0" "\x03\x00" "de\0", 10));
    ASSERT_TRUE(s.Seek(0, STREAM_SEEK_BEGIN));
    std::string a, b, c;
    EXPECT_TRUE(s.ReadString8(a, 255));
    EXPECT_TRUE(s.ReadString16(b, 255));
    EXPECT_TRUE(s.ReadString16(c, 256));
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "de");
    EXPECT_EQ(c, long255);
}

TEST(WholeStreamCopy, CopiesNonMemoryStreamsFromThePosition) {
    StreamRef inner = MemoryOf("0123456789");
    StreamRef sub(new CSubStream(inner, 2, 5));
    // The copy takes what lies between the position and the end of the window, inner bytes 2 to 6,
    // and is read-only, so the write to it fails.
    StreamRef copy = CopyToMemoryStream(*sub);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetKind(), STREAM_KIND_MEMORY);
    char out[5];
    EXPECT_TRUE(copy->Read(out, 5));
    EXPECT_EQ(std::string(out, 5), "23456");
    EXPECT_FALSE(copy->Write("x", 1));

    EXPECT_FALSE(CopyToMemoryStream(*inner)); // already in memory
    EXPECT_FALSE(CopyToMemoryStream(*sub));   // position at the end: the read falls short

    StreamRef handle(new CSubStream(inner, 0, 3));
    CStream* before = handle.get();
    MakeMemoryResident(handle);
    EXPECT_NE(handle.get(), before);
    EXPECT_EQ(handle->GetKind(), STREAM_KIND_MEMORY);
    StreamRef empty;
    MakeMemoryResident(empty);
    EXPECT_FALSE(empty);
}
