#pragma once
// The sample yard as a map of its own for the benchmarks of whole scenes: the recording device
// started in a temporary folder, the sample map archive and an in-memory provider of map files
// mounted, and the text of a yard map (fixed floor and walls, a static ramp, two dynamic gates)
// with route nodes in rows of 20.
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/recording_device.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/archive.h"
#include "game/resource/media.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace benchsupport {

// The memory provider goes into the mount list, which owns it.
inline void MountYard(const thvtest::TempDir& dir, thvtest::MemoryProvider* memory)
{
    // Models make their buffers on the device: the recording one.
    if (!StartRecordingDevice(dir))
        throw std::runtime_error("no recording device");
    thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
    bren::ref_object<bren::CArchive> archive(new bren::CArchive());
    archive->Load((thvtest::SampleMedia() / "cr" / "map.cr").string());
    thv::GetMountList()->Add(bren::ProviderRef(archive));
    thv::GetMountList()->Add(bren::ProviderRef(memory));
    // Models load through the device layer's file source.
    bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(thv::GetMountList());
}

// `head` goes first into the map element (a map type, for one). A second yard (yards == 2) is
// the first turned half round about the point 12.5 m past the gate wall: its open gate faces the
// first one's, so the two walled yards join through one gateway, and its route nodes follow.
inline std::vector<unsigned char> YardMapText(int nodes, const std::string& head = std::string(), int yards = 1)
{
    if (yards < 1 || yards > 2)
        throw std::invalid_argument("one yard or two");
    struct Piece {
        const char* src;
        float x, z;
        const char* rest;
    };
    const Piece pieces[] = {{"yard_floor", 0, 0, ""},
                            {"yard_walls", 0, 0, ""},
                            {"yard_ramp", 2, 2, " collisiontype=\"static\""},
                            {"yard_door", 0, 12.25f, " collisiontype=\"dynamic\""},
                            {"yard_door", -6, 0, " collisiontype=\"dynamic\""}};
    const auto number = [](float v) {
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    };
    std::string s = "<mpml>" + head;
    int id = 1;
    for (int yard = 0; yard < yards; ++yard)
        for (const Piece& piece : pieces) {
            s += "<geography id=\"" + std::to_string(id++) + "\" src=\"" + piece.src + "\"";
            if (yard == 0 && (piece.x != 0 || piece.z != 0))
                s += " pos=\"" + number(piece.x) + ":0:" + number(piece.z) + "\"";
            else if (yard == 1)
                s += " pos=\"" + number(piece.x == 0 ? 0.0f : -piece.x) + ":0:" + number(25 - piece.z) + "\" dir=\"0:0:-1\"";
            s += std::string(" collision=\"true\"") + piece.rest + "/>";
        }
    for (int yard = 0; yard < yards; ++yard)
        for (int i = 0; i < nodes; ++i) {
            float x = -10.5f + 1.1f * float(i % 20), z = -10.5f + 1.5f * float(i / 20);
            if (yard == 1) {
                x = -x;
                z = 25 - z;
            }
            s += "<point id=\"" + std::to_string(90000 + yard * nodes + i) + "\" pos=\"" + std::to_string(x) +
                 ":0:" + std::to_string(z) + "\"/>";
        }
    s += "</mpml>";
    return std::vector<unsigned char>(s.begin(), s.end());
}

} // namespace benchsupport
