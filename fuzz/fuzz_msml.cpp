// libFuzzer harness: arbitrary text as a mission file, read as the mission list reads it (the
// summary with its description), as a cleared mission picks its rewards, and as the reward list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "game/mission/msml.h"
#include "game/mission/score_record.h"
#include "game/player/player.h"
#include "fuzz/fuzz_support.h"

namespace {
fuzzsupport::MemoryFiles* g_files = nullptr;
thv::CPlayer* g_player = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("msml");
    g_player = new thv::CPlayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text[0] != '<')
        text = "<?xml version=\"1.0\"?>" + text;
    g_files->files["mm001.msml"] = text;
    try {
        thv::CMsmlHeader header(thv::OpenResource("mm001.msml"), "mm001.msml", 1);
        (void)header.IsHeroAllowed(3);
        (void)header.GetTimeLimitFrames();
        (void)header.FormatInfo(*g_player);
    } catch (const bren::Common::CException&) {
        // A missing required attribute: the reader's documented throw.
    }
    for (const char* rank : {"S", "A"}) {
        const thv::CScoreRecord record("mm001", {1}, rank, {{"Time", 1}});
        try {
            (void)thv::CMsml().Load(record);
        } catch (const bren::Common::CException&) {
            // A drawn id whose kind record is missing: the item model's "null".
        }
        (void)thv::CMsml().GetMoneyReward(record);
    }
    (void)thv::MissionRewardListText("mm001", {1013, 101});
    return 0;
}
