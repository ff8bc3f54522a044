// The INI parser and the profile answers over any bytes and buffer sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/ini.h"

// The input is parsed once, and the same profile is then queried at each buffer size. A broken
// rule traps, which libFuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const platform::IniProfile profile = platform::ParseIniText(text, size);

    for (DWORD bufferSize : {0u, 1u, 2u, 3u, 7u, 64u, 4096u}) {
        // The extra last byte is a guard the callee isn't told about: with size 7, buffer[7] must
        // still hold 0x7f after the names are written.
        std::vector<char> buffer(bufferSize + 1, '\x7f');
        const DWORD names = platform::ProfileSectionNames(profile, buffer.data(), bufferSize);
        if (bufferSize > 0 && (names > bufferSize || buffer[bufferSize] != '\x7f'))
            __builtin_trap();
        // Find is compared by address, so two listed sections answering to one name would trap.
        for (const auto& section : profile.sections) {
            // Every listed name is found again, keys included.
            if (profile.Find(section.name.c_str()) != &section)
                __builtin_trap();
            platform::ProfileString(&profile, section.name.c_str(), nullptr, "failed", buffer.data(), bufferSize);
            for (const auto& kv : section.keys) {
                const std::string* value = profile.Find(section.name.c_str(), kv.first.c_str());
                if (!value || *value != kv.second)
                    __builtin_trap();
                const DWORD n = platform::ProfileString(&profile, section.name.c_str(), kv.first.c_str(), "failed",
                                                        buffer.data(), bufferSize);
                // The count must stay below the size, leaving room for the terminator: size 7
                // allows at most 6. Size 0 has no such room and is exempt.
                if (bufferSize > 0 && n >= bufferSize)
                    __builtin_trap();
            }
        }
    }
    return 0;
}
