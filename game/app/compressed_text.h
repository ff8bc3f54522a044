#pragma once
// Binary data carried in XML attributes and request fields: zlib-deflated, then Base64.
#include <cstdint>
#include <string>

namespace thv {

// lineLength -1: one line; otherwise CR LF after every lineLength characters. No bytes give
// the text of an empty stream, which decodes back to no bytes. Throws
// bren::Common::CNullPointerException ("null") when compression fails.
std::string EncodeCompressedText(const void* data, std::int32_t length, std::int32_t lineLength);
// The bytes back (zero bytes included). Throws bren::Common::CNullPointerException ("null")
// for text that is not Base64 of zlib data.
std::string DecodeCompressedText(const char* text, std::int32_t length);

// What texts that travel between users (item attributes, save data) may inflate to.
inline constexpr std::uint32_t kMaxInflatedText = 1u << 20;
// DecodeCompressedText that never throws and never inflates past the limit: false (out empty)
// for text that does not decode within it.
bool DecodeCompressedTextLimited(const std::string& text, std::string& out, std::uint32_t limit = kMaxInflatedText);

} // namespace thv
