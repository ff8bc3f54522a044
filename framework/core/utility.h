#pragma once
// Small shared services: the plain-text clipboard, the MMX test, and layout arithmetic.
#include <cstdint>
#include <string>

#include "platform/win32/win_types.h"

namespace bren {

void SetClipboardText(const std::string& text, HWND owner = nullptr);
// Empty when the clipboard cannot be opened or holds no text.
std::string GetClipboardText(HWND owner = nullptr);

// Tested on the first call, remembered afterwards.
bool IsMmxAvailable();

// (outer - inner) >> 1, an arithmetic shift: odd negative differences round down.
inline std::int32_t CenterOffset(std::int32_t outer, std::int32_t inner)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(outer) - inner) >> 1;
}
inline float CenterOffsetF(float outer, float inner) { return (outer - inner) * 0.5f; }
// Bytes in one bitmap row rounded up to 4; 0 for an unknown bit count.
std::int32_t DibRowPitch(std::int32_t width, std::int32_t bitsPerPixel);

} // namespace bren
