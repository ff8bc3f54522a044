#pragma once
// The program version: one product version, read once at start-up and offered as numbers and
// as the text "%d.%02d".
#include <cstdint>
#include <string>
#include <utility>

namespace thv {

// The product version this program is built as.
inline constexpr char kProductVersion[] = "1.05";

// The product version text of the program ("" when there is none).
std::string GetProductVersion();
// (major, minor) of "major.minor"; anything but two integer parts gives the current numbers.
std::pair<std::int32_t, std::int32_t> ParseVersion(const std::string& text);
// Takes the product version; false (numbers unchanged) when it does not read as two numbers.
bool LoadVersion();
std::int32_t GetVersionMajor();
std::int32_t GetVersionMinor();
std::string FormatVersion(std::int32_t major, std::int32_t minor);
// Fixed at the first call, even if the numbers change later.
const std::string& GetVersionString();
// -1, 0 or 1: bytes as unsigned values over the common length, then the shorter first.
std::int32_t CompareText(const std::string& a, const std::string& b);
std::int32_t CompareWithVersion(const std::string& text);

namespace detail {
// Test hooks: LoadVersion over another product version text, and a fresh process state.
bool LoadVersionFrom(const std::string& productVersion);
void ResetVersion();
} // namespace detail

} // namespace thv
