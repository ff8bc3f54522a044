#pragma once
// CP932 <-> UTF-8 through iconv (fixed code pages, never the locale); one converter per
// direction per thread.
#include <string>
#include <string_view>

namespace platform {

// CP932 lead byte: 0x81-0x9F or 0xE0-0xFC.
inline bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Compares CP932 texts as strcmp does, with single-byte ASCII letters folded to lower case; the
// trail byte of a double-byte character is compared as it is (0x83 0x41 and 0x83 0x61 are two
// characters). UTF-8 text compares the same way, its multi-byte sequences holding no ASCII.
int CompareNoCase(std::string_view a, std::string_view b);

// Framework text toward the OS: a byte sequence that is not CP932 becomes '?'.
std::string Cp932ToUtf8(const std::string& text);
// OS text toward the framework: a character without a CP932 form becomes '?', or is dropped
// when dropUnmappable is set (text input).
std::string Utf8ToCp932(const std::string& text, bool dropUnmappable = false);
// The first character of UTF-8 text that does not come back unchanged through CP932 (a broken
// sequence counts as such a character); empty when the whole text does.
std::string FirstCharacterWithoutCp932(const std::string& text);

} // namespace platform
