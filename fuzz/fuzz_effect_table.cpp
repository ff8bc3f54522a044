// The effect table: arbitrary bytes as "korvas2.mta" into the manager's load, with the built-in
// commands and the game's "AddHit" and "Se" registered, as a mod's table would meet them.
#include <cstdint>
#include <cstdlib>

#include "framework/core/exception.h"
#include "framework/effect/effect_manager.h"
#include "framework/io/stream.h"
#include "game/world/effects.h"
#include "platform/win32/module.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The log goes to a folder of its own, not beside the harness.
    char folder[] = "/tmp/thv-fuzz-effect-XXXXXX";
    if (mkdtemp(folder))
        platform::SetInstallRoot(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bren::CEffectManager* manager = [] {
        auto* m = new bren::CEffectManager();
        thv::RegisterGameEffectCommands(*m->registry);
        return m;
    }();
    bren::CMemoryStream s(data, static_cast<DWORD>(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    std::int64_t failed = 0;
    try {
        manager->LoadTable(s, &failed);
    } catch (const bren::Common::CException&) {
        // Column read errors and model files that are not there leave by exception.
    }
    return 0;
}
