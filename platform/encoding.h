#pragma once
// CP932 <-> UTF-8 through iconv (fixed code pages, never the locale); one converter per
// direction per thread.
#include <string>

namespace platform {

// Framework text toward the OS: a byte sequence that is not CP932 becomes '?'.
std::string Cp932ToUtf8(const std::string& text);
// OS text toward the framework: a character without a CP932 form becomes '?', or is dropped
// when dropUnmappable is set (text input).
std::string Utf8ToCp932(const std::string& text, bool dropUnmappable = false);

} // namespace platform
