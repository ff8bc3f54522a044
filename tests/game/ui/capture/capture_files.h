#pragma once
// What the capture tests share: a temporary installation folder with its log, the bytes of
// the files the capture writes, little-endian fields in them, and movie frames as pixels.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace capturetest {

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline std::string Id(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return at + 4 <= b.size() ? std::string(reinterpret_cast<const char*>(b.data() + at), 4) : std::string();
}

} // namespace capturetest

#include <ctime>

#include <gtest/gtest.h>

#include "framework/core/log.h"
#include "tests/game/ui/capture/avi_reader.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace capturetest {

// A test whose installation folder is a fresh temporary one, with the log written there.
class InstallRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot(dir_.str());
    }
    void TearDown() override
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot("");
    }
    std::string Log()
    {
        bren::GetLogStream().flush();
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        std::ifstream in(dir_.path() / "log" / (exe + ".log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    thvtest::TempDir dir_;
};

// The day folder's name a capture made now uses (local time; CTest sets TZ=UTC).
inline std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// A bottom-up 24-bit DIB as 0xAARRGGBB rows, top row first.
inline std::vector<std::uint32_t> DibPixels(const std::uint8_t* bits, unsigned width, unsigned height)
{
    const std::size_t row = (3 * width + 3) & ~3u;
    std::vector<std::uint32_t> out(std::size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const std::uint8_t* p = bits + (height - 1 - y) * row + x * 3;
            out[std::size_t(y) * width + x] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
    return out;
}

// The frames of a movie as pixels.
inline std::vector<std::vector<std::uint32_t>> MovieFrames(thv::CAviReader& reader)
{
    std::vector<std::vector<std::uint32_t>> frames;
    const auto& streams = reader.Contents().streams;
    if (streams.empty() || streams[0].format.size() < sizeof(thv::BitmapInfoHeader))
        return frames;
    thv::BitmapInfoHeader info;
    std::memcpy(&info, streams[0].format.data(), sizeof info);
    for (const thv::AviChunkRef& c : reader.Chunks(thv::kVideoChunk)) {
        std::vector<std::uint8_t> bits;
        if (reader.ReadChunk(c, bits) && bits.size() >= info.sizeImage)
            frames.push_back(DibPixels(bits.data(), unsigned(info.width), unsigned(info.height)));
    }
    return frames;
}

} // namespace capturetest
