#pragma once
// Sound tests: the virtual device installed, the program's sound device started on it with an
// in-memory provider of sound files, a fresh log, and RIFF WAVE files built in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "framework/sound/dsound8.h"
#include "platform/sound/virtual_device.h"
#include "tests/support/app_harness.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace soundtest {

using Bytes = std::vector<std::uint8_t>;

using thvtest::MemoryProvider;

inline void Add32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Add16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void AddChunk(Bytes& b, const char* id, const Bytes& body)
{
    b.insert(b.end(), id, id + 4);
    Add32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// A fmt chunk body: 16 bytes, or `size` bytes (extensible headers are 40) padded with zeros.
// An extensible header (tag 0xFFFE, 40 bytes) names `subFormat` in its sub-format GUID.
inline Bytes FmtBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::size_t size = 16,
                     std::uint16_t tag = 1, std::uint16_t subFormat = 1)
{
    Bytes f;
    Add16(f, tag);
    Add16(f, channels);
    Add32(f, rate);
    Add32(f, rate * channels * bits / 8);
    Add16(f, static_cast<std::uint16_t>(channels * bits / 8));
    Add16(f, bits);
    if (tag == 0xFFFE && size >= 40) {
        Add16(f, 22);
        Add16(f, bits);
        Add32(f, 0);
        Add32(f, subFormat);
        for (std::uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            f.push_back(b);
    }
    f.resize(size, 0);
    return f;
}

// "RIFF" size "WAVE" and the chunks in order.
inline Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks)
{
    Bytes body{'W', 'A', 'V', 'E'};
    for (const auto& [id, data] : chunks)
        AddChunk(body, id, data);
    Bytes b{'R', 'I', 'F', 'F'};
    Add32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Constant 16-bit samples, every channel the same.
inline Bytes Pcm16(std::size_t frames, std::uint16_t channels, std::int16_t value)
{
    Bytes b;
    for (std::size_t i = 0; i < frames * channels; ++i)
        Add16(b, static_cast<std::uint16_t>(value));
    return b;
}

inline Bytes Wave16(std::uint16_t channels, std::uint32_t rate, std::size_t frames, std::int16_t value)
{
    return Riff({{"fmt ", FmtBody(channels, rate, 16)}, {"data", Pcm16(frames, channels, value)}});
}

inline Bytes ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An Ogg Vorbis tone made by the tools' oggtone.
inline Bytes OggTone(const thvtest::TempDir& dir, double seconds, int rate, int channels)
{
    const auto out = dir.path() / ("tone_" + std::to_string(rate) + "_" + std::to_string(channels) + ".ogg");
    const std::string cmd = (thvtest::ToolsDir() / "oggtone").string() + " " + out.string() +
                            " --seconds " + std::to_string(seconds) + " --rate " + std::to_string(rate) +
                            " --channels " + std::to_string(channels);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(out);
}

// The virtual device installed and the program's device started on it (window 0, the game's
// flags), sound files from `provider`; the log is fresh for each test.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        provider_ = new MemoryProvider();
        StartDevice();
    }
    void TearDown() override { bren::CDSound8::GetInstance().Terminate(); }

    void StartDevice()
    {
        bren::CDSound8& device = bren::CDSound8::GetInstance();
        ASSERT_TRUE(device.Initialize(nullptr, DSBCAPS_GLOBALFOCUS));
        device.SetResourceProvider(bren::ProviderRef(provider_));
    }
    void Put(const std::string& name, const Bytes& bytes) { provider_->files[name] = bytes; }
    std::string Log() const { return shell_.LogText(); }

    thvtest::ShellScope shell_;
    platform::sound::VirtualSoundDevice virtual_;
    MemoryProvider* provider_ = nullptr; // owned by the device's provider handle
};

} // namespace soundtest
