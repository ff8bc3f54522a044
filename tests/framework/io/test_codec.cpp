/*
 * Pins down the checksums, base64, the blob format and zlib compression with known vectors, round
 * trips and deliberately damaged input. Test data are held as std::string, and Bytes and Str
 * convert to and from ByteArray so that results compare directly. The tests also fix how failures
 * are reported, which differs by layer: CZlib and the base64 functions return an empty result,
 * while the blob and zlib codec objects raise exceptions for null or zero-length arrays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/base64.h"
#include "framework/io/checksum.h"
#include "framework/io/codec.h"
#include "framework/io/zlib.h"

using namespace bren;

namespace {

// An empty array becomes an empty string, so a comparison through Str cannot tell a failure from
// empty output. Tests that care check the array itself.
std::string Str(const ByteArray& a) {
    return a ? std::string(reinterpret_cast<const char*>(a.get(0)), a.size()) : std::string();
}

ByteArray Bytes(const std::string& s) {
    return MakeByteArray(s.data(), static_cast<std::uint32_t>(s.size()));
}

// Alternates runs of 64 bytes: bytes 0 to 63 are pseudo-random, 64 to 127 repeat "abcdefg", and so
// on. The data thus hold parts that compress well and parts that hardly do. The fixed start value
// gives the same bytes on every run.
std::string Mixed(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = (i / 64) % 2 ? static_cast<char>('a' + (i % 7)) : static_cast<char>(x >> 24);
    }
    return s;
}

} // namespace

TEST(Crc32, Vectors) {
    EXPECT_EQ(CalcCrc32("abc", 3), 0x352441C2u);
    EXPECT_EQ(CalcCrc32("123456789", 9), 0xCBF43926u);
    // A null pointer gives 0 even with a length of 5, the same result as for no bytes.
    EXPECT_EQ(CalcCrc32(nullptr, 5), 0u);
    EXPECT_EQ(CalcCrc32("abc", 0), 0u);
}

TEST(Sha1, Vectors) {
    struct Case {
        std::string input;
        std::string digest;
    };
    // The 56-character text leaves too little room in its 64-byte block for the padding and the
    // 8-byte length, so a second block is needed. The million characters run through many full
    // blocks.
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        CSha1 sha;
        sha.Update(c.input.data(), static_cast<std::uint32_t>(c.input.size()));
        sha.Final();
        EXPECT_EQ(sha.GetHexDigest(), c.digest) << c.input.size();
    }
    // Fed in pieces, the digest is the same.
    CSha1 pieces;
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // Single bytes make the object collect its blocks across calls, where the cases above passed
    // the text at once.
    for (char ch : text)
        pieces.Update(&ch, 1);
    pieces.Final();
    EXPECT_EQ(pieces.GetHexDigest(), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(Sha1, DigestBytesAreWordsInMemoryOrder) {
    CSha1 sha;
    sha.Update("abc", 3);
    sha.Final();
    ByteArray b = sha.GetDigestBytes();
    ASSERT_EQ(b.size(), 20u);
    // The hex digest of "abc" starts a9993e36, but the bytes start 36 3E 99 A9, because each
    // 32-bit word lies in memory low byte first. The two forms cannot be swapped for one another.
    EXPECT_EQ(Str(b).substr(0, 4), std::string("\x36\x3E\x99\xA9", 4));
    // After Reset nothing of "abc" remains, so finishing at once gives the digest of empty input.
    sha.Reset();
    sha.Final();
    EXPECT_EQ(sha.GetHexDigest(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Base64, Encode) {
    struct Case {
        std::string input;
        std::uint32_t line;
        std::string text;
    };
    // A line break follows every full line, the last one included: "abcd" with 4 gives two full
    // lines, padding counted, and two breaks. "abcdef" with 3 ends in the short line "Vm", which
    // gets none. A line length need not be a multiple of 4.
    const Case cases[] = {
        {"abc", BASE64_NO_BREAKS, "YWJj"},
        {"ab", BASE64_NO_BREAKS, "YWI="},
        {"a", BASE64_NO_BREAKS, "YQ=="},
        {"abc", 4, "YWJj\r\n"},
        {"abcdef", 3, "YWJ\r\njZG\r\nVm"},
        {"abcd", 4, "YWJj\r\nZA==\r\n"},
        {"", BASE64_NO_BREAKS, ""},
        {std::string("\xFF\xFE\x00", 3), BASE64_NO_BREAKS, "//4A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64EncodeToString(c.input.data(), static_cast<std::uint32_t>(c.input.size()), c.line),
                  c.text);
        EXPECT_EQ(Str(Base64Encode(c.input.data(), static_cast<std::uint32_t>(c.input.size()), c.line)),
                  c.text);
    }
    EXPECT_FALSE(Base64Encode(nullptr, 3, 76));
}

TEST(Base64, Decode) {
    struct Case {
        std::string text;
        std::string bytes;
        bool empty;
    };
    // Line breaks are skipped even inside a group, so "YW\r\nJj" still gives "abc". A lone "YQ"
    // without padding gives nothing, whereas "YWJjY" keeps its complete first group.
    const Case cases[] = {
        {"YWI=\r\n", "ab", false},
        {"YW\r\nJj", "abc", false},
        {"YWJj", "abc", false},
        {"YQ==", "a", false},
        {"YWJjYWI=", "abcab", false},
        {"YQ", "", true},
        {"YQ===", "", true},
        {"YWJjY", "abc", false}, // an incomplete last group is dropped
        {"=A==", "", false},     // too few characters before the padding: no tail
        {"//4A", std::string("\xFF\xFE\x00", 3), false},
    };
    for (const Case& c : cases) {
        ByteArray out = Base64Decode(c.text.data(), static_cast<std::uint32_t>(c.text.size()));
        EXPECT_EQ(out.empty(), c.empty || c.bytes.empty()) << c.text;
        EXPECT_EQ(Str(out), c.bytes) << c.text;
        EXPECT_EQ(Base64DecodeToString(c.text.data(), static_cast<std::uint32_t>(c.text.size())), c.bytes);
    }
    EXPECT_FALSE(Base64Decode(nullptr, 8));
    EXPECT_EQ(ByteArrayToString(ByteArray()), "");
    EXPECT_EQ(ByteArrayToString(Bytes("xy")), "xy");
}

TEST(Base64, RoundTripWithLineBreaks) {
    const std::string data = Mixed(1000);
    // 1000 bytes become 1336 characters: 17 full lines of 76 and a last one of 44.
    const std::string text = Base64EncodeToString(data.data(), 1000, 76);
    EXPECT_EQ(Base64DecodeToString(text.data(), static_cast<std::uint32_t>(text.size())), data);
}

TEST(Blob, EncodeLayoutAndRoundTrip) {
    ByteArray blob = EncodeBlob("abc", 3);
    // Four bytes of checksum, one byte for the length and the three data bytes.
    ASSERT_EQ(blob.size(), 8u);
    EXPECT_EQ(blob[4], 3);
    EXPECT_EQ(Str(DecodeBlob(blob.get(), 8)), "abc");
    // Stored byte i = rotl(~b, (i + L) mod 8).
    EXPECT_EQ(blob[5], static_cast<std::uint8_t>(((~'a' & 0xFF) << 3 | (~'a' & 0xFF) >> 5) & 0xFF));

    for (std::uint32_t n : {256u, 300u}) {
        const std::string data = Mixed(n);
        ByteArray b = EncodeBlob(data.data(), n);
        // One byte holds the length modulo 256, so 256 is stored as 0 and 300 as 44. The decoder
        // cannot take the true length from it and needs the blob's size as an argument.
        EXPECT_EQ(b[4], n % 256);
        EXPECT_EQ(Str(DecodeBlob(b.get(), b.size())), data);
    }
    // Empty input still produces the five leading bytes.
    EXPECT_EQ(EncodeBlob("", 0).size(), 5u);
    EXPECT_FALSE(EncodeBlob(nullptr, 3));
}

TEST(Blob, AnyFlippedBitGivesEmpty) {
    ByteArray blob = EncodeBlob("abc", 3);
    // Covers each of the 64 bits, so damage to the checksum, to the length byte and to the data is
    // detected alike.
    for (std::uint32_t byte = 0; byte < 8; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = Str(blob);
            damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
            EXPECT_FALSE(DecodeBlob(damaged.data(), 8)) << byte << ":" << bit;
        }
    }
    // Four bytes are fewer than the five that come before the data.
    EXPECT_FALSE(DecodeBlob(blob.get(), 4));
    EXPECT_FALSE(DecodeBlob(nullptr, 8));
    ByteArray empty = EncodeBlob("", 0);
    // A blob without data is not reported like a damaged one: decoding it raises an exception
    // instead of returning an empty array.
    EXPECT_THROW(DecodeBlob(empty.get(), 5), Common::CNullPointerException);
}

TEST(Codecs, IdsNamesAndPassThrough) {
    CPlainCodec plain;
    CBlobCodec blob;
    CZlibCodec zlib;
    EXPECT_EQ(plain.GetId(), 0u);
    EXPECT_EQ(blob.GetId(), 0x4252454Eu);
    EXPECT_EQ(zlib.GetId(), 0x5A4C4942u);
    EXPECT_EQ(zlib.GetKind(), zlib.GetId());
    EXPECT_STREQ(plain.GetName(), "plain");
    EXPECT_STREQ(blob.GetName(), "bren");
    EXPECT_STREQ(zlib.GetName(), "zlib");
    EXPECT_TRUE(plain.IsPassThrough());
    EXPECT_FALSE(blob.IsPassThrough());
    EXPECT_FALSE(zlib.IsPassThrough());

    ByteArray in = Bytes("xyz");
    ByteArray same = plain.Decode(in);
    // The plain codec hands back the same storage and makes no copy, so a write through the result
    // changes the input. That is why the round trips below expect "Qyz".
    same[0] = 'Q';
    EXPECT_EQ(Str(in), "Qyz");

    EXPECT_EQ(Str(blob.Decode(blob.Encode(in))), "Qyz");
    EXPECT_EQ(Str(zlib.Decode(zlib.Encode(in))), "Qyz");
}

TEST(Codecs, NullAndEmptyInputsRaise) {
    CBlobCodec blob;
    CZlibCodec zlib;
    ByteArray none;
    ByteArray zero;
    // The codecs distinguish this from an array without a pointer: decoding it raises the index
    // exception, not the null pointer one.
    zero.reset(new std::uint8_t[1], true, 0, true); // a pointer but no elements
    for (CCodec* c : std::vector<CCodec*>{&blob, &zlib}) {
        EXPECT_THROW(c->Decode(none), Common::CNullPointerException);
        EXPECT_THROW(c->Encode(none), Common::CNullPointerException);
        EXPECT_THROW(c->Decode(zero), Common::CIndexOutOfBoundsException);
    }
    delete[] zero.get();
}

TEST(Zlib, RoundTrips) {
    CZlib z(1024, 1024, -1);
    // The sizes lie around the 1024 given to the constructor: one below, exact, one above, twice
    // that and far beyond it.
    for (std::size_t n : {1u, 1023u, 1024u, 1025u, 2048u, 100000u}) {
        const std::string data = Mixed(n);
        ByteArray packed = z.Compress(data.data(), static_cast<std::uint32_t>(n));
        ASSERT_TRUE(packed) << n;
        // In a zlib stream the low four bits of the first byte name the method, and 8 is deflate.
        EXPECT_EQ((packed[0] & 0x0F), 8) << "zlib stream header";
        ByteArray back = z.Decompress(packed.get(), packed.size());
        EXPECT_EQ(Str(back), data) << n;
    }
    EXPECT_FALSE(z.Compress(nullptr, 4));
    EXPECT_FALSE(z.Compress("abc", 0));
    EXPECT_FALSE(z.Decompress(nullptr, 4));
}

// One object inflates any number of streams, after damage too, up to its limit exactly; a copy
// inflates on its own.
TEST(Zlib, ReusedObjectInflatesUpToTheLimitAndCopiesStandAlone) {
    CZlib z(1024, 1024, -1);
    const std::string data = Mixed(3000);
    const std::string packed = Str(z.Compress(data.data(), 3000));
    // The limit is inclusive: 3000 bytes fit a limit of 3000. With 2999 the result is empty and
    // not a shortened text.
    EXPECT_EQ(Str(z.Decompress(packed.data(), static_cast<std::uint32_t>(packed.size()), 3000)), data);
    EXPECT_FALSE(z.Decompress(packed.data(), static_cast<std::uint32_t>(packed.size()), 2999));
    // A valid two-byte zlib header followed by an invalid block type, so inflating fails midway.
    // The calls below show that the object still works afterwards.
    EXPECT_FALSE(z.Decompress("\x78\x9c\xff\xff", 4));
    CZlib copy = z;
    EXPECT_EQ(Str(copy.Decompress(packed.data(), static_cast<std::uint32_t>(packed.size()))), data);
    EXPECT_EQ(Str(z.Decompress(packed.data(), static_cast<std::uint32_t>(packed.size()))), data);
    // The right side is a temporary that is gone after this statement, so the copy must not lean
    // on anything it owned.
    copy = CZlib(1024, 1024, -1);
    EXPECT_EQ(Str(copy.Decompress(packed.data(), static_cast<std::uint32_t>(packed.size()))), data);
}

TEST(Zlib, OwnLevelAndBadLevel) {
    const std::string data = Mixed(5000);
    CZlib stored(1024, 1024, 0);
    CZlib best(1024, 1024, 9);
    // ZLIB_OWN_LEVEL selects the level given to the constructor. For this object that is 0, so the
    // result equals the explicit level 0 below.
    ByteArray a = stored.Compress(data.data(), 5000, ZLIB_OWN_LEVEL);
    ByteArray b = stored.Compress(data.data(), 5000, 0);
    ByteArray c = best.Compress(data.data(), 5000, ZLIB_OWN_LEVEL);
    EXPECT_EQ(Str(a), Str(b));
    EXPECT_LT(c.size(), a.size());
    // zlib accepts -1 and 0 to 9, so 42 gives an empty result.
    EXPECT_FALSE(stored.Compress(data.data(), 5000, 42));
}

TEST(Zlib, TruncatedOrDamagedGivesEmptyTrailingBytesIgnored) {
    CZlib z(1024, 1024, -1);
    const std::string data = Mixed(4000);
    const std::string packed = Str(z.Compress(data.data(), 4000));
    // The last cut removes a single byte of the closing checksum. The compressed data are complete
    // by then, yet the result is still empty.
    for (std::size_t cut : {std::size_t(1), std::size_t(2), packed.size() / 2, packed.size() - 1})
        EXPECT_FALSE(z.Decompress(packed.data(), static_cast<std::uint32_t>(cut))) << cut;
    std::string damaged = packed;
    // A first byte of 0 does not name deflate as the method, so the header is rejected.
    damaged[0] = 0x00;
    EXPECT_FALSE(z.Decompress(damaged.data(), static_cast<std::uint32_t>(damaged.size())));
    const std::string trailing = packed + "garbage";
    EXPECT_EQ(Str(z.Decompress(trailing.data(), static_cast<std::uint32_t>(trailing.size()))), data);
}
