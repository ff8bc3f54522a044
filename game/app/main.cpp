#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/app/application_entry.h"
#include "game/app/game_application.h"
#include "game/resource/media.h"
#include "platform/gdi/gdi_font.h"
#include "platform/testing/test_facilities.h"
#include "platform/win32/heap.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/module.h"
#include "platform/window/window.h"

namespace {

void Usage()
{
    std::fputs("usage: thv [--root DIR] [--frames N] [--version]\n", stderr);
}

} // namespace

int main(int argc, char** argv)
{
    platform::KeepFreedMemory();
    platform::InstallFixedClockIfWanted();
    std::string facilityError;
    if (!platform::StartTestFacilities(facilityError)) {
        std::fprintf(stderr, "thv: %s\n", facilityError.c_str());
        return 2;
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Thornvast - Version 1.05");
            return 0;
        }
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            platform::SetInstallRoot(argv[++i]); // a host path, UTF-8 as typed
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || n == 0 || n > 0xFFFFFFFFul) {
                Usage();
                return 2;
            }
            platform::SetFrameLimit(static_cast<unsigned>(n));
        } else {
            Usage();
            return 2;
        }
    }
    // As a shortcut would, start in the installation, with or without --root: the settings files
    // are looked for in the current folder.
    std::string problem;
    if (!platform::EnterInstallFolder(problem)) {
        platform::ReportToPlayer(problem);
        return 1;
    }
    // Two copies that would write the same saves meet at the same lock, whatever their environment.
    bren::SetInstanceLockFolder(thv::GetSaveFolder());
    // Overlaps the window's and the device's start.
    const platform::FontPreload fonts;
    return bren::WinMain(nullptr, nullptr, commandLine.data(), 1,
        [] { return std::unique_ptr<bren::CApplication>(new thv::CGameApplication()); });
}
