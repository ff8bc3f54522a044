// libFuzzer harness: the archive reader (header, BREN index, entry table) and the opening and
// reading of every entry the index names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "framework/io/archive.h"
#include "platform/win32/module.h"
#include "fuzz/fuzz_support.h"

namespace {
std::string g_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Load failures are logged; keep the log out of the build tree.
    const std::filesystem::path dir = fuzzsupport::UseTemporaryInstallRoot("archive");
    g_path = (dir / "input.cr").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bren::CArchive archive;
    if (!archive.Load(g_path))
        return 0;
    char buffer[4096];
    for (const auto& [extension, entries] : archive.GetIndex()) {
        for (const auto& [name, info] : entries) {
            const std::string file = name + (extension == "." ? std::string() : extension);
            bren::StreamRef s = archive.Open(file);
            if (s) {
                while (s->ReadSome(buffer, sizeof buffer) != 0) {
                }
            }
            bren::StreamRef stored = archive.OpenStored(extension, name);
            if (stored)
                stored->Read(buffer, sizeof buffer);
        }
    }
    return 0;
}
