// WAVE files as the sound recorder writes them, read back by the same class: the chunk layout,
// the "fact" value, PCM and other formats, the data across the write buffer, files read from
// the mount list, damaged headers, and the result codes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/core/log.h"
#include "framework/sound/pcm_format.h"
#include "game/resource/media.h"
#include "game/ui/capture/riff_wave.h"
#include "platform/win32/module.h"
#include "tests/game/ui/capture/capture_files.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace {

using capturetest::FileBytes;
using capturetest::Id;
using capturetest::U32;
using thv::CRiffWave;

// Test sound whose bytes depend on their place: i * 7 runs through the 256 byte values, and i /
// 256 shifts the next block by one, so b[0] is 0 and b[256] is 1. A block of 256 bytes lost or
// swapped therefore shows in the comparison.
std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(i * 7 + i / 256);
    return b;
}

class RiffWaveTest : public ::testing::Test {
protected:
    // The tests call c_str() on the returned temporary, which lives until the end of the statement
    // and so outlasts the Open call.
    std::string Name(const char* file) const { return (dir_.path() / file).string(); }
    thvtest::TempDir dir_;
};

TEST_F(RiffWaveTest, WrittenSoundReadsBack)
{
    const WAVEFORMATEX format = bren::MakePcmFormat(2, 22050, 16);
    const std::vector<std::uint8_t> sound = Pattern(20001); // past two write buffers, odd
    {
        CRiffWave wave;
        ASSERT_EQ(wave.Open(Name("a.wav").c_str(), &format, CRiffWave::kWrite), S_OK);
        DWORD written = 0;
        // The sound goes in as 5000 and then 15001 bytes, and `written` has to count the single
        // call, not the running total.
        ASSERT_EQ(wave.Write(5000, sound.data(), &written), S_OK);
        EXPECT_EQ(written, 5000u);
        ASSERT_EQ(wave.Write(DWORD(sound.size() - 5000), sound.data() + 5000, &written), S_OK);
        EXPECT_EQ(written, sound.size() - 5000);
        EXPECT_EQ(wave.Close(), S_OK);
    }
    const auto b = FileBytes(dir_.path() / "a.wav");
    // RIFF header 12, "fmt " 8 + 16, "fact" 8 + 4, "data" header 8, then 20001 bytes of sound and
    // one pad byte: 20058. The offsets checked below follow from these sizes.
    ASSERT_EQ(b.size(), 12u + 24 + 12 + 8 + sound.size() + 1) << "the data is padded to an even length";
    EXPECT_EQ(Id(b, 0), "RIFF");
    // The RIFF size leaves out its own 8-byte header but counts the pad byte, giving 20050. The
    // "data" size at offset 52 stays 20001, without the pad.
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(Id(b, 8), "WAVE");
    EXPECT_EQ(Id(b, 12), "fmt ");
    EXPECT_EQ(U32(b, 16), 16u);
    // Only 16 bytes, because the PCM header is stored without the trailing cbSize of WAVEFORMATEX.
    EXPECT_EQ(std::memcmp(b.data() + 20, &format, 16), 0);
    EXPECT_EQ(Id(b, 36), "fact");
    EXPECT_EQ(U32(b, 40), 4u);
    EXPECT_EQ(U32(b, 44), 0u) << "0 once the file is complete";
    EXPECT_EQ(Id(b, 48), "data");
    EXPECT_EQ(U32(b, 52), sound.size());
    EXPECT_EQ(std::memcmp(b.data() + 56, sound.data(), sound.size()), 0);

    CRiffWave reader;
    ASSERT_EQ(reader.Open(Name("a.wav").c_str(), nullptr, CRiffWave::kRead), S_OK);
    ASSERT_NE(reader.GetFormat(), nullptr);
    // The whole structure is compared here, so the reader has to supply the cbSize that the 16
    // stored bytes lack.
    EXPECT_EQ(std::memcmp(reader.GetFormat(), &format, sizeof format), 0);
    EXPECT_EQ(reader.GetDataSize(), sound.size());
    // Ten bytes more than the sound, so the chunk size has to end the read: 20001 bytes come back,
    // and the pad byte is not taken for sound.
    std::vector<std::uint8_t> back(sound.size() + 10);
    DWORD read = 0;
    EXPECT_EQ(reader.Read(DWORD(back.size()), back.data(), &read), S_OK);
    back.resize(read);
    EXPECT_EQ(back, sound);
    // Reading at the end of the data is no failure; a caller learns of the end from the zero
    // count.
    EXPECT_EQ(reader.Read(10, back.data(), &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(reader.Close(), S_OK);
}

TEST_F(RiffWaveTest, WhileWritingFactIsUnknownAndAFileNeverWrittenClosesValid)
{
    const WAVEFORMATEX format = bren::PcmFormatFromCode(0);
    CRiffWave wave;
    ASSERT_EQ(wave.Open(Name("b.wav").c_str(), &format, CRiffWave::kWrite), S_OK);
    // The file is read while the writer still has it open, so the header must be on disk when Open
    // returns. The "fact" value lies at 12 + 24 + 8 = 44.
    EXPECT_EQ(U32(FileBytes(dir_.path() / "b.wav"), 44), 0xFFFFFFFFu);
    // Write has to overwrite the 7, so the 0 expected below cannot be a leftover.
    DWORD written = 7;
    const std::uint8_t none = 0;
    EXPECT_EQ(wave.Write(0, &none, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(wave.Close(), S_OK);
    const auto b = FileBytes(dir_.path() / "b.wav");
    ASSERT_EQ(b.size(), 56u);
    EXPECT_EQ(U32(b, 4), 48u);
    EXPECT_EQ(U32(b, 44), 0u);
    EXPECT_EQ(Id(b, 48), "data");
    EXPECT_EQ(U32(b, 52), 0u);
    CRiffWave reader;
    ASSERT_EQ(reader.Open(Name("b.wav").c_str(), nullptr, CRiffWave::kRead), S_OK);
    EXPECT_EQ(reader.GetDataSize(), 0u);
}

TEST_F(RiffWaveTest, OtherFormatsKeepTheirExtraBytes)
{
    // `extra` has to lie directly behind `head`: Open gets a pointer to `head` alone, and its last
    // field, cbSize = 2, tells how many bytes follow. The chunk body is then 18 + 2 = 20 bytes.
    struct {
        WAVEFORMATEX head;
        std::uint8_t extra[2];
    } adpcm{{2, 1, 22050, 11155, 512, 4, 2}, {0xF4, 0x03}};
    CRiffWave wave;
    ASSERT_EQ(wave.Open(Name("c.wav").c_str(), &adpcm.head, CRiffWave::kWrite), S_OK);
    ASSERT_EQ(wave.Close(), S_OK);
    const auto b = FileBytes(dir_.path() / "c.wav");
    EXPECT_EQ(Id(b, 12), "fmt ");
    EXPECT_EQ(U32(b, 16), 20u);
    EXPECT_EQ(std::memcmp(b.data() + 20, &adpcm, 20), 0);
    CRiffWave reader;
    ASSERT_EQ(reader.Open(Name("c.wav").c_str(), nullptr, CRiffWave::kRead), S_OK);
    ASSERT_EQ(reader.GetFormatSize(), 20u);
    EXPECT_EQ(std::memcmp(reader.GetFormat(), &adpcm, 20), 0);
}

TEST_F(RiffWaveTest, ResultCodes)
{
    const WAVEFORMATEX format = bren::PcmFormatFromCode(5);
    // One object goes through all the calls, so a refused Open must leave it fit for the
    // successful one further down.
    CRiffWave wave;
    DWORD n = 0;
    const std::uint8_t byte = 1;
    EXPECT_EQ(wave.Write(1, &byte, &n), thv::CO_E_NOTINITIALIZED);
    EXPECT_EQ(wave.Close(), thv::CO_E_NOTINITIALIZED);
    EXPECT_EQ(wave.Open(nullptr, &format, CRiffWave::kWrite), E_INVALIDARG);
    EXPECT_EQ(wave.Open(Name("d.wav").c_str(), nullptr, CRiffWave::kWrite), E_INVALIDARG);
    EXPECT_EQ(wave.Open(Name("no/such/folder/d.wav").c_str(), &format, CRiffWave::kWrite), E_FAIL);
    EXPECT_EQ(wave.Open(Name("missing.wav").c_str(), nullptr, CRiffWave::kRead), E_FAIL);
    ASSERT_EQ(wave.Open(Name("d.wav").c_str(), &format, CRiffWave::kWrite), S_OK);
    EXPECT_EQ(wave.Write(1, nullptr, &n), E_INVALIDARG);
    EXPECT_EQ(wave.Write(1, &byte, nullptr), E_INVALIDARG);
    std::uint8_t into = 0;
    EXPECT_EQ(wave.Read(1, &into, &n), thv::CO_E_NOTINITIALIZED) << "a file being written is not read";
    EXPECT_EQ(wave.Close(), S_OK);
    EXPECT_EQ(wave.Close(), thv::CO_E_NOTINITIALIZED);
}

// A header built by hand; `fmt` is the whole "fmt " chunk body.
std::vector<std::uint8_t> Wave(const std::vector<std::uint8_t>& fmt, std::uint32_t fmtSize, bool withData = true)
{
    std::vector<std::uint8_t> b;
    auto put = [&](const void* p, std::size_t n) { b.insert(b.end(), (const std::uint8_t*)p, (const std::uint8_t*)p + n); };
    auto u32 = [&](std::uint32_t v) { put(&v, 4); };
    put("RIFF", 4);
    // A placeholder, patched at offset 4 once the length is known: 48 - 8 = 40 for a 16-byte
    // format with data.
    u32(0);
    put("WAVE", 4);
    put("fmt ", 4);
    // The announced size is independent of fmt.size(), so a case can announce 400 bytes and supply
    // 16.
    u32(fmtSize);
    put(fmt.data(), fmt.size());
    if (withData) {
        put("data", 4);
        u32(4);
        u32(0x01020304);
    }
    const std::uint32_t riff = std::uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

TEST_F(RiffWaveTest, DamagedHeadersAreRefused)
{
    WAVEFORMATEX pcm = bren::PcmFormatFromCode(3);
    std::vector<std::uint8_t> pcmBytes((std::uint8_t*)&pcm, (std::uint8_t*)&pcm + 16);
    std::vector<std::uint8_t> other = pcmBytes;
    // The low byte of the format tag. Tag 2 is not PCM, so the reader needs the extra size, which
    // these 16 bytes do not hold.
    other[0] = 2;
    std::vector<std::uint8_t> otherWithExtra = other;
    otherWithExtra.push_back(200); // 200 extra bytes announced, none there
    otherWithExtra.push_back(0);
    std::vector<std::uint8_t> notRiff = Wave(pcmBytes, 16);
    notRiff[0] = 'X';
    std::vector<std::uint8_t> notWave = Wave(pcmBytes, 16);
    notWave[8] = 'X';
    std::vector<std::uint8_t> cut = Wave(pcmBytes, 16);
    // The format body runs from offset 20 to 36, so 10 of its 16 bytes remain.
    cut.resize(30);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        HRESULT result;
    } cases[] = {
        {"good", Wave(pcmBytes, 16), S_OK},
        {"short fmt", Wave(std::vector<std::uint8_t>(pcmBytes.begin(), pcmBytes.begin() + 14), 14), E_FAIL},
        {"fmt past the file", Wave(pcmBytes, 400, false), E_FAIL},
        {"no extra size", Wave(other, 16), E_FAIL},
        {"extra past the chunk", Wave(otherWithExtra, 18), E_FAIL},
        {"no data", Wave(pcmBytes, 16, false), E_FAIL},
        {"not RIFF", notRiff, E_FAIL},
        {"not WAVE", notWave, E_FAIL},
        {"cut short", cut, E_FAIL},
        {"empty", {}, E_FAIL},
    };
    for (const auto& c : cases) {
        // Truncating removes what a longer case left behind, and the temporary stream closes at
        // the end of the statement, before Open reads the file.
        std::ofstream(dir_.path() / "x.wav", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        CRiffWave wave;
        EXPECT_EQ(wave.Open(Name("x.wav").c_str(), nullptr, CRiffWave::kRead), c.result) << c.name;
        EXPECT_EQ(wave.GetFormat() != nullptr, c.result == S_OK) << c.name;
    }
}

TEST_F(RiffWaveTest, ANameThatIsNoFileIsLookedUpInTheMedia)
{
    auto* provider = new thvtest::MemoryProvider();
    thv::GetMountList()->Add(bren::ProviderRef(provider));
    WAVEFORMATEX pcm = bren::PcmFormatFromCode(1);
    std::vector<std::uint8_t> fmt((std::uint8_t*)&pcm, (std::uint8_t*)&pcm + 16);
    provider->files["chime.wav"] = Wave(fmt, 16);
    // Both names have to reach the same entry: "chime" is found as "chime.wav".
    for (const char* name : {"chime.wav", "chime"}) {
        CRiffWave wave;
        ASSERT_EQ(wave.Open(name, nullptr, CRiffWave::kRead), S_OK) << name;
        EXPECT_EQ(wave.GetDataSize(), 4u);
        std::uint32_t data = 0;
        DWORD read = 0;
        EXPECT_EQ(wave.Read(4, reinterpret_cast<std::uint8_t*>(&data), &read), S_OK);
        EXPECT_EQ(data, 0x01020304u);
    }
    CRiffWave missing;
    EXPECT_EQ(missing.Open("bell", nullptr, CRiffWave::kRead), E_FAIL);
    // An entry that exists but has no bytes fails just as a missing one does.
    provider->files["empty.wav"] = {};
    EXPECT_EQ(missing.Open("empty.wav", nullptr, CRiffWave::kRead), E_FAIL);
    // The mount list outlives the test, so a new one is put in its place to keep this provider out
    // of later tests.
    thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
}

} // namespace
