#pragma once
// Base64 (RFC 4648 alphabet, "=" padding) with optional CR LF line breaks.
#include <cstdint>
#include <string>

#include "framework/io/byte_array.h"

namespace bren {

inline constexpr std::uint32_t BASE64_NO_BREAKS = 0xFFFFFFFFu;

// Characters of the encoding; CR LF after every lineLength characters. Empty for a null
// pointer, no bytes or more than 0x7FFFFFFF bytes.
ByteArray Base64Encode(const void* data, std::uint32_t length, std::uint32_t lineLength);
std::string Base64EncodeToString(const void* data, std::uint32_t length, std::uint32_t lineLength);
// Characters outside the alphabet are skipped; empty for fewer than 4 characters or more
// than two "=" at the end.
ByteArray Base64Decode(const char* text, std::uint32_t length);
std::string Base64DecodeToString(const char* text, std::uint32_t length);
std::string ByteArrayToString(const ByteArray& bytes);

} // namespace bren
