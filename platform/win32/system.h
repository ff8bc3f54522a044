#pragma once
// FormatMessageA's system texts: the C library's text of the matching errno, CR LF ended.
#include <string>

#include "platform/win32/win_types.h"

namespace platform {
// False when the code has no text.
bool SystemErrorText(DWORD code, std::string& text);
} // namespace platform
