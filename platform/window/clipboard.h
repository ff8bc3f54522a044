#pragma once
// The plain-text clipboard (CF_TEXT) over SDL's clipboard; framework text is CP932.
#include <string>

namespace platform {
// False when the clipboard cannot be reached.
bool SetClipboardTextCp932(const std::string& text);
// Empty when the clipboard cannot be reached or holds no text.
std::string GetClipboardTextCp932();
} // namespace platform
