/*
 * Holds the program's version as two numbers, -1 and -1 until LoadVersion has parsed the product
 * version, and compares other version texts with it. The formatted text is cached on first use, so
 * LoadVersion belongs before GetVersionString and CompareWithVersion.
 */
#include "game/app/version.h"

#include <mutex>
#include <optional>

#include "framework/core/text.h"

namespace thv {
namespace {

std::int32_t g_major = -1;
std::int32_t g_minor = -1;
std::optional<std::string> g_versionText;

} // namespace

std::string GetProductVersion() { return kProductVersion; }

// "1.05" gives {1, 5}. Empty text, "1.2.3" or a part that is no number gives the version currently
// held.
std::pair<std::int32_t, std::int32_t> ParseVersion(const std::string& text)
{
    std::pair<std::int32_t, std::int32_t> result(g_major, g_minor);
    if (text.empty())
        return result;
    const std::vector<std::string> parts = bren::Tokenize(text, ".", "'\"");
    std::int32_t major = 0;
    std::int32_t minor = 0;
    if (parts.size() == 2 && bren::ParseInt(parts[0].c_str(), major) && bren::ParseInt(parts[1].c_str(), minor))
        result = {major, minor};
    return result;
}

bool LoadVersion() { return detail::LoadVersionFrom(GetProductVersion()); }

std::int32_t GetVersionMajor() { return g_major; }
std::int32_t GetVersionMinor() { return g_minor; }

std::string FormatVersion(std::int32_t major, std::int32_t minor)
{
    // Two digits for the minor number, so {1, 5} becomes "1.05" again.
    return bren::FormatString("%d.%02d", major, minor);
}

const std::string& GetVersionString()
{
    if (!g_versionText)
        g_versionText = FormatVersion(g_major, g_minor);
    return *g_versionText;
}

// Compares bytes, not numbers: "1.5" sorts after "1.05" and "10.00" before "9.00". A text that is
// the beginning of the other sorts first.
std::int32_t CompareText(const std::string& a, const std::string& b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::int32_t CompareWithVersion(const std::string& text) { return CompareText(text, GetVersionString()); }

namespace detail {

bool LoadVersionFrom(const std::string& productVersion)
{
    const auto [major, minor] = ParseVersion(productVersion);
    // Nothing was parsed and nothing was held before; the stored numbers stay untouched.
    if (major == -1 && minor == -1)
        return false;
    g_major = major;
    g_minor = minor;
    return true;
}

void ResetVersion()
{
    g_major = -1;
    g_minor = -1;
    // Without this the old text would outlive the numbers.
    g_versionText.reset();
}

} // namespace detail
} // namespace thv
