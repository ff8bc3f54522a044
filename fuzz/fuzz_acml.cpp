// libFuzzer harness: arbitrary bytes read as an action definition's text, its nodes built
// without their set-up scripts. The first byte's low bit marks the text as coming from outside
// the media. Required attributes that are missing end the read with an exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "fuzz/fuzz_support.h"
#include "game/world/action/act_node.h"
#include "game/world/action/acml.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("acml");
    bren::SetMessageBoxHook(&fuzzsupport::QuietBox);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint32_t flags = thv::kAcmlSkipSetupScripts | ((data[0] & 1) ? thv::kAcmlOutsideText : 0u);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        thv::CAcml acml(text, flags);
        std::size_t sum = acml.GetName().size() + acml.GetVoices().size() + acml.GetAnimationName().size();
        for (const thv::ActionRef& node : acml.GetActNodes()) {
            const auto& act = static_cast<const thv::CActNode&>(*node);
            sum += act.GetSequence().size() + static_cast<std::size_t>(act.GetDelay() & 1);
            if (act.GetIcons())
                sum += act.GetIcons()->size();
        }
        (void)sum;
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
