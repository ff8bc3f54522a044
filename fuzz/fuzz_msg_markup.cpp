// Message markup over any bytes: the parser's commands (texts, names, waits, buttons, switches
// and their cases) built from whatever the XML reader accepts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "fuzz/fuzz_support.h"
#include "game/ui/messages/message_markup.h"

// Runs each input through a fresh message parser and, if the markup is accepted, walks the
// resulting commands to read their texts and switch choices; a CException counts as an ordinary
// refusal.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("markup");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly 1 MiB (1,048,576 bytes) is still parsed. The bound also keeps the size within int
    // for the cast below.
    if (size > 1u << 20)
        return 0;
    thv::CMessageParser parser;
    try {
        if (parser.Parse(nullptr, reinterpret_cast<const char*>(data), static_cast<int>(size))) {
            std::size_t total = 0;
            for (const thv::MessageCommandRef& command : parser.GetCommands()) {
                if (auto* text = dynamic_cast<thv::CMessageTextCommand*>(command.get()))
                    total += text->GetText().size();
                else if (auto* choice = dynamic_cast<thv::CMessageSwitchCommand*>(command.get()))
                    total += choice->GetChoices().size();
            }
            // An accepted parse must come with a completion handle. Comparing total gives the sums
            // above a use.
            if (!parser.GetCompletionHandle() || total == 0xFFFFFFFFu)
                __builtin_trap();
        }
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
