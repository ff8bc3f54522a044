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
#include "game/app/media.h"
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

// `head` goes first into the map element (a map type, for one).
inline std::vector<unsigned char> YardMapText(int nodes, const std::string& head = std::string())
{
    std::string s = "<mpml>" + head +
                    "<geography id=\"1\" src=\"yard_floor\" collision=\"true\"/>"
                    "<geography id=\"2\" src=\"yard_walls\" collision=\"true\"/>"
                    "<geography id=\"3\" src=\"yard_ramp\" pos=\"2:0:2\" collision=\"true\" collisiontype=\"static\"/>"
                    "<geography id=\"4\" src=\"yard_door\" pos=\"0:0:12.25\" collision=\"true\" "
                    "collisiontype=\"dynamic\"/>"
                    "<geography id=\"5\" src=\"yard_door\" pos=\"-6:0:0\" collision=\"true\" "
                    "collisiontype=\"dynamic\"/>";
    for (int i = 0; i < nodes; ++i) {
        const float x = -10.5f + 1.1f * float(i % 20), z = -10.5f + 1.5f * float(i / 20);
        s += "<point id=\"" + std::to_string(90000 + i) + "\" pos=\"" + std::to_string(x) + ":0:" +
             std::to_string(z) + "\"/>";
    }
    s += "</mpml>";
    return std::vector<unsigned char>(s.begin(), s.end());
}

} // namespace benchsupport
