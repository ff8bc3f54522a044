#pragma once
// Text toolkit over framework strings (CP932 bytes): printf-style formatting, number parsing,
// dates, replacement, and splitting that never cuts a double-byte character.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/encoding.h"

namespace bren {

// Replaces target with the formatted text. Throws CNullPointerException "null" only when the
// needed size cannot be represented; target is then unchanged.
void FormatTo(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string IntToString(std::int32_t value);
std::string UIntToString(std::uint32_t value);
// Digits and lower-case letters in the given radix (2..36); empty for another radix.
std::string UInt64ToString(std::uint64_t value, std::int32_t radix);

// "%x" when the text starts with "0x" (lower-case x), else "%d" / "%u"; true when one value
// was read. Null gives false with out untouched.
bool ParseInt(const char* text, std::int32_t& out);
bool ParseUInt(const char* text, std::uint32_t& out);
bool ParseFloat(const char* text, float& out);
// "1", "on", "yes", "true", "valid", "enable" in any letter case.
bool ParseBool(const char* text);
bool ParseBoolString(const std::string& text);

// The text is strictly longer than the suffix and ends with it, ASCII case folded.
bool HasSuffixNoCase(const std::string& text, const std::string& suffix);
// ASCII case-insensitive comparison, never locale dependent (<0, 0, >0).
int CompareNoCase(const char* a, const char* b);

// Local date "%04ld/%02ld/%02ld", with time " %02ld:%02ld:%02ld"; a given format receives the
// six (or three) values as long.
std::string DateTimeText(bool withTime, const char* format = nullptr);

// Every occurrence of from (not empty), left to right without overlap, replaced by to.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

// CP932 lead byte: 0x81-0x9F or 0xE0-0xFC.
using platform::IsLeadByte;

// One element per character (one or two bytes). A lead byte at the very end is one character.
std::vector<std::string> SplitChars(const std::string& text);
void SplitCharsInto(const std::string& text, std::vector<std::string>& out);

// Appends the fields of text to out, splitting at separator characters outside quotes; quote
// characters are dropped; empty fields only with keepEmpty.
void TokenizeString(const std::string& text, std::vector<std::string>& out,
                    const std::vector<std::string>& separators, const std::vector<std::string>& quotes,
                    bool keepEmpty);
// The same with the sets given as texts of characters, empty fields dropped.
std::vector<std::string> Tokenize(const std::string& text, const std::string& separators,
                                  const std::string& quotes);

// Inserts lineBreak so that no line is wider than width bytes; CR LF in the text counts as
// one line break.
std::string WrapText(const std::string& text, std::int32_t width, const std::string& lineBreak);

} // namespace bren
