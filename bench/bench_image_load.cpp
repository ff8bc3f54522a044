// Loading a 512 x 512 24-bit BMP: as a texture through LoadTexture against SDL's own path (load,
// convert to ARGB, a texture of the same format made on the same device, its rows copied in), and
// as planes through ReadBmpFile against a plain read of the file and a flip of its rows.
// Compare each pair's times (or instructions under callgrind: --toggle-collect on the Run*
// functions).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/recording_device.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/texture_cache.h"

namespace {

// Four benchmarks share one lazily built Fixture, which starts the recording device, writes a
// noisy BMP to a temporary directory and loads it once to learn the texture format. Each BM_
// function fetches that fixture before its timing loop and passes the path to one Run function.
// The SDL run also takes the probed format, so the probe must come before it.
constexpr int kSide = 512;

// Appends v low byte first, the order BMP headers use whatever the host's byte order: 54 becomes
// 36 00 00 00 in hex.
void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

struct Fixture {
    thvtest::TempDir dir;
    std::string path;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool ok = false;

    Fixture()
    {
        ok = benchsupport::StartRecordingDevice(dir);
        // Noisy colours, bottom row first as a BMP stores them.
        std::string file = "BM";
        // 786432 bytes. A row is 1536 bytes, already a multiple of 4, so the rows need no BMP
        // padding.
        const std::uint32_t pixels = kSide * kSide * 3;
        PutU32(file, 54 + pixels);
        PutU32(file, 0);
        PutU32(file, 54);
        PutU32(file, 40);
        PutU32(file, kSide);
        PutU32(file, kSide);
        // One plane and 24 bits per pixel as two 16-bit fields. The explicit length keeps the zero
        // bytes, at which a plain literal would end.
        file += std::string("\x01\x00\x18\x00", 4);
        PutU32(file, 0);
        PutU32(file, pixels);
        for (int i = 0; i < 4; ++i)
            PutU32(file, 0);
        std::uint32_t x = 12345;
        for (std::uint32_t i = 0; i < pixels; ++i) {
            // The fixed seed gives the same file on every run. Unsigned overflow wraps, and the
            // top byte is used because the low bits of such a generator repeat quickly.
            x = x * 1664525u + 1013904223u;
            file.push_back(char(x >> 24));
        }
        path = (dir.path() / "image.bmp").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the probe reads it.
        std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
        bren::CTextureHandle probe = bren::LoadTexture(path, 0, D3DPOOL_MANAGED, 1, 0);
        D3DSURFACE_DESC desc{};
        // Both accepted formats hold 4 bytes per pixel, which the row copy in RunSdlTexture relies
        // on.
        ok = ok && probe.GetTexture() && SUCCEEDED(probe.GetLevelDesc(0, &desc)) &&
             (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8);
        format = desc.Format;
        bren::DropTexture(probe);
    }
    // Runs before the members are destroyed, so the temporary directory still exists while the
    // device stops.
    ~Fixture() { benchsupport::StopRecordingDevice(); }
};

using Data = benchsupport::RunFixture<Fixture>;

// Kept out of line so that callgrind has a function of this name to toggle on. Dropping the handle
// is part of the measured work, as Release is in the SDL run.
[[gnu::noinline]] bool RunLoadTexture(const std::string& path)
{
    bren::CTextureHandle handle = bren::LoadTexture(path, 0, D3DPOOL_MANAGED, 1, 0);
    const bool made = handle.GetTexture() != nullptr;
    bren::DropTexture(handle);
    return made;
}

[[gnu::noinline]] bool RunSdlTexture(const std::string& path, D3DFORMAT format)
{
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded)
        return false;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!argb)
        return false;
    IDirect3DTexture8* texture = nullptr;
    bool made = SUCCEEDED(bren::CD3D8::GetInstance().GetDevice()->CreateTexture(
                    UINT(argb->w), UINT(argb->h), 1, 0, format, D3DPOOL_MANAGED, &texture)) &&
                texture;
    D3DLOCKED_RECT locked{};
    if (made && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        // Copied row by row because the texture's pitch may differ from the surface's; only the
        // 2048 pixel bytes of each row are moved.
        for (int y = 0; y < argb->h; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + std::size_t(y) * locked.Pitch,
                        static_cast<const BYTE*>(argb->pixels) + std::size_t(y) * argb->pitch, std::size_t(argb->w) * 4);
        texture->UnlockRect(0);
    } else {
        // Also reached when the texture was not created.
        made = false;
    }
    if (texture)
        texture->Release();
    SDL_FreeSurface(argb);
    return made;
}

[[gnu::noinline]] std::size_t RunReadBmpFile(const std::string& path)
{
    std::vector<BYTE> header, plane;
    if (!bren::ReadBmpFile(path, header, plane))
        return 0;
    benchmark::DoNotOptimize(plane.data());
    return plane.size();
}

[[gnu::noinline]] std::size_t RunReadAndFlip(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    BYTE head[54];
    std::size_t got = std::fread(head, 1, sizeof head, f);
    const std::size_t row = kSide * 3, bytes = row * kSide;
    // Plain new leaves the bytes uninitialised, so the baseline does not pay for zeroing them.
    std::unique_ptr<BYTE[]> rows(new BYTE[bytes]);
    got += std::fread(rows.get(), 1, bytes, f);
    std::fclose(f);
    std::unique_ptr<BYTE[]> plane(new BYTE[bytes]);
    // Row 0 of the plane comes from row 511 of the file.
    for (std::size_t y = 0; y < kSide; ++y)
        std::memcpy(plane.get() + y * row, rows.get() + (kSide - 1 - y) * row, row);
    benchmark::DoNotOptimize(plane.get());
    // A short read of header or pixels gives 0, which the caller reports as an error.
    return got == sizeof head + bytes ? bytes : 0;
}

void BM_LoadTexture(benchmark::State& state)
{
    Fixture& f = Data::Get();
    for (auto _ : state)
        if (!f.ok || !RunLoadTexture(f.path))
            state.SkipWithError("no texture");
}
BENCHMARK(BM_LoadTexture)->Unit(benchmark::kMicrosecond);

void BM_SdlTexture(benchmark::State& state)
{
    Fixture& f = Data::Get();
    for (auto _ : state)
        if (!f.ok || !RunSdlTexture(f.path, f.format))
            state.SkipWithError("no texture");
}
BENCHMARK(BM_SdlTexture)->Unit(benchmark::kMicrosecond);

void BM_ReadBmpFile(benchmark::State& state)
{
    Fixture& f = Data::Get();
    for (auto _ : state)
        if (RunReadBmpFile(f.path) != std::size_t(kSide) * kSide * 3)
            state.SkipWithError("not read");
}
BENCHMARK(BM_ReadBmpFile)->Unit(benchmark::kMicrosecond);

void BM_ReadAndFlip(benchmark::State& state)
{
    Fixture& f = Data::Get();
    for (auto _ : state)
        if (RunReadAndFlip(f.path) != std::size_t(kSide) * kSide * 3)
            state.SkipWithError("not read");
}
BENCHMARK(BM_ReadAndFlip)->Unit(benchmark::kMicrosecond);

} // namespace

THV_BENCHMARK_MAIN(Data::Stop)
