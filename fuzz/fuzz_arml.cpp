// libFuzzer harness: arbitrary text loaded as an arena definition (encoded groups included),
// then every group exported, checked and read back, the rounds listed as the arena list shows
// them and walked as the arena does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "game/ui/online/arena_list_window.h"
#include "game/world/arena/arml.h"
#include "fuzz/fuzz_support.h"

namespace {

void Walk(thv::CArml& arml)
{
    (void)arml.OwnerChecksum();
    (void)arml.GetMapName();
    (void)arml.GetTimeLimit();
    (void)arml.DrawReward(1, 0.5f);
    for (std::size_t r = 0; r < arml.GetRounds().size() && r < 8; ++r) {
        const thv::ArenaRound& round = arml.GetEntry(static_cast<std::int32_t>(r));
        // As the arena list shows a reply's rounds.
        if (!round.empty() && thv::IsListableArenaRound(round, round.size(), 2, "Rowan")) {
            (void)thv::ArenaEntryText(round, false);
            (void)thv::ArenaEntryText(round, true);
        }
        for (const thv::CArenaGroup& group : round) {
            (void)group.Validate(3);
            (void)group.GetDateText();
            const std::string exported = group.Export();
            thv::CArml back;
            back.Load("<?xml version=\"1.0\"?><arml>" + exported + "</arml>");
        }
        (void)arml.FindGroup(1);
        (void)arml.IsLastRound();
        arml.NextRound(true);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::MountMemoryFiles("arml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // Most inputs should reach the parser: give them the declaration unless they bring one.
    if (!text.empty() && text[0] != '<')
        text = "<?xml version=\"1.0\"?>" + text;
    try {
        thv::CArml arml;
        arml.Load(text);
        Walk(arml);
    } catch (const bren::Common::CException&) {
        // A plain group without id or owner, a missing file: the reader's documented throws.
    }
    return 0;
}
