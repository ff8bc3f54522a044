/*
 * Builds a sorted list of network interfaces from the one-line attribute files in a net class
 * folder. ListNetInterfaces copies the root path, walks the folder's entries, reads the index and
 * link type as numbers and the address as text, then sorts and appends the results. The root path
 * is the only shared state, and it sits behind a mutex, so a change made during a listing takes
 * effect from the next one.
 */
#include "platform/net/mac_address.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace platform {

namespace {

// Linux link types (if_arp.h) that have an ifType of their own.
constexpr long kArphrdEther = 1;
constexpr long kArphrdLoopback = 772;

std::mutex g_rootLock;
std::string g_root;

std::string Root()
{
    std::lock_guard<std::mutex> hold(g_rootLock);
    // An empty override means the real folder, so nothing has to be set before the first listing.
    return g_root.empty() ? std::string("/sys/class/net") : g_root;
}

// The first line of a small attribute file; false when it cannot be read.
bool ReadLine(const std::string& path, std::string& line)
{
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

bool ReadNumber(const std::string& path, long& value)
{
    std::string line;
    if (!ReadLine(path, line) || line.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(line.c_str(), &end, 10);
    // At least one digit must have been consumed and nothing but a line end may follow, so "12x"
    // is refused although strtol would yield 12.
    return end != line.c_str() && (*end == '\0' || *end == '\n');
}

// "00:1a:2b:3c:4d:5e" -> bytes; empty for anything else.
std::vector<std::uint8_t> ParseAddress(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    // Stops after 32 bytes; a longer address falls out of the loop and yields an empty result.
    while (i + 2 <= text.size() && bytes.size() < 32) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        i += 2;
        // The only successful exit: the text must end right after a pair of digits. "00:1a:"
        // leaves the loop after its last colon and gives an empty result.
        if (i == text.size())
            return bytes;
        if (text[i] != ':')
            return {};
        ++i;
    }
    return {};
}

std::int32_t IfType(long linkType)
{
    if (linkType == kArphrdEther)
        return kIfTypeEthernetCsmacd;
    if (linkType == kArphrdLoopback)
        return kIfTypeSoftwareLoopback;
    return kIfTypeOther;
}

} // namespace

void SetNetClassRoot(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(g_rootLock);
    g_root = folder;
}

bool ListNetInterfaces(std::vector<NetInterface>& out)
{
    const std::string root = Root();
    DIR* dir = opendir(root.c_str());
    if (!dir)
        return false;
    std::vector<std::pair<std::string, NetInterface>> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string folder = root + "/" + name + "/";
        long index = 0, type = 0;
        // Both numbers are required, so an entry that is not an interface folder is skipped
        // without failing the listing. A missing address only leaves that field empty.
        if (!ReadNumber(folder + "ifindex", index) || !ReadNumber(folder + "type", type))
            continue;
        NetInterface item;
        item.index = static_cast<std::int32_t>(index);
        item.type = IfType(type);
        std::string address;
        if (ReadLine(folder + "address", address))
            item.address = ParseAddress(address);
        found.emplace_back(name, std::move(item));
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second.index != b.second.index ? a.second.index < b.second.index : a.first < b.first;
    });
    // Results are appended; whatever the caller already had in the list stays in front.
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return true;
}

} // namespace platform
