#pragma once
// Small services over streams: byte comparison and the "not found" check of every loader.
#include <cstdint>
#include <string>

#include "framework/io/stream.h"

namespace bren {

inline constexpr std::uint32_t COMPARE_ALL = 0xFFFFFFFFu;

// True when the next count bytes of both streams are equal (COMPARE_ALL: all remaining bytes,
// which must be equally many). Both positions advance by the bytes compared. Count 0 is false.
bool CompareStreams(CStream& a, CStream& b, std::uint32_t count, std::uint32_t chunk);

// Returns when the handle holds a stream; otherwise writes "NotFound:" + name and a line feed
// to the log and throws bren::Common::CException with that text.
void ThrowIfNotFound(const StreamRef& stream, const std::string& name);

} // namespace bren
