/*
 * Wraps the platform clipboard, tests the processor once and computes bitmap row sizes; the three
 * parts share no state.
 */
#include "framework/core/utility.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/window/clipboard.h"

namespace bren {

void SetClipboardText(const std::string& text, HWND /*owner*/) { platform::SetClipboardTextCp932(text); }

std::string GetClipboardText(HWND /*owner*/)
{
    std::string text = platform::GetClipboardTextCp932();
    // The plain-text format ends at its first zero byte.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

namespace {
bool DetectMmx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid checks that CPUID exists and that function 1 is supported.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // Bit 23 of EDX from CPUID function 1 is the MMX flag.
    return (d & (1u << 23)) != 0;
#else
    return false;
#endif
}
} // namespace

bool IsMmxAvailable()
{
    // A static local is initialised once, even when several threads make the first call together.
    static const bool available = DetectMmx();
    return available;
}

std::int32_t DibRowPitch(std::int32_t width, std::int32_t bitsPerPixel)
{
    // Wide, so that the multiplications below cannot overflow.
    std::int64_t bytes;
    switch (bitsPerPixel) {
    case 8: bytes = width; break;
    case 15:
    case 16: bytes = std::int64_t(width) * 2; break;
    case 24: bytes = std::int64_t(width) * 3; break;
    case 32: bytes = std::int64_t(width) * 4; break;
    default: return 0;
    }
    // Adding 3 and clearing the low two bits rounds up: 5 pixels of 24 bits take 15 bytes, and 18
    // becomes 16.
    return static_cast<std::int32_t>((bytes + 3) & ~std::int64_t(3));
}

} // namespace bren
