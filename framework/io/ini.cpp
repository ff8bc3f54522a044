/*
 * Loads an INI file into ordered lists of sections and keys, using the answers of the Windows
 * profile calls. Load takes one snapshot of the file, asks it for the section names, then for the
 * keys of a section and the value of a key, and stops with nothing held if a step fails.
 * ReadGrowing supplies buffers for these answers and SplitMultiString cuts the list answers into
 * strings. Lookups afterwards are linear searches of the stored lists.
 */
#include "framework/io/ini.h"

#include "framework/core/path.h"
#include "platform/win32/ini.h"

namespace bren {
namespace {

constexpr DWORD kFirstBuffer = 512;
constexpr DWORD kLastBuffer = 65536;

// Repeats the call with a larger buffer while the count equals the "too small" answer: for 512
// bytes, 511 with offset 1 or 510 with offset 2. A complete answer of exactly that length looks
// the same and is simply read again at 1024. If 65536 bytes still give that count, the result is
// empty.
template <typename Call>
std::vector<char> ReadGrowing(Call call, DWORD tooSmallOffset)
{
    for (DWORD size = kFirstBuffer;; size = size * 2 > kLastBuffer ? kLastBuffer : size * 2) {
        std::vector<char> buffer(size);
        const DWORD count = call(buffer.data(), size);
        if (count != size - tooSmallOffset) {
            if (count == 0)
                return {};
            // The buffer keeps its full size, not the copied count, so readers must go by the
            // terminating zeros.
            return buffer;
        }
        if (size >= kLastBuffer)
            return {};
    }
}

// ReadProfileString's answer (no default) over a profile already read.
std::vector<char> ProfileAnswer(const platform::IniProfile& profile, const std::string& section, const std::string& key)
{
    // A null key asks for the list of key names in the section, and a null section for the list of
    // sections.
    const char* s = section.empty() ? nullptr : section.c_str();
    const char* k = key.empty() ? nullptr : key.c_str();
    return ReadGrowing(
        [&](char* buffer, DWORD size) { return platform::ProfileString(&profile, s, k, "failed", buffer, size); },
        (s && k) ? 1 : 2);
}

} // namespace

// The first value of a repeated key wins, and the false return makes CIni::Load give up the whole
// file.
bool CIniSection::AddKey(const std::string& key, const std::string& value)
{
    if (HasKey(key))
        return false;
    keys_.emplace_back(key, value);
    return true;
}

// The pointer leads into keys_, so a later AddKey may leave it dangling when the vector grows.
const CIniSection::Pair* CIniSection::FindKey(const std::string& key) const
{
    for (const Pair& kv : keys_)
        if (kv.first == key)
            return &kv;
    return nullptr;
}

// The folder is added at construction, so Load uses the path settled here.
CIni::CIni(const std::string& path)
    : path_(GetDirectoryPart(path).empty() ? GetCurrentDirectoryPart() + path : path)
{
}

bool CIni::Load()
{
    Clear();
    // The answers of the profile calls, from one read of the file instead of one read and parse
    // per call (for the settings file some forty of each).
    const platform::IniProfile profile = platform::ReadIniFile(path_.c_str());
    std::vector<std::string> sectionNames;
    const std::vector<char> sectionList =
        ReadGrowing([&](char* buffer, DWORD size) { return platform::ProfileSectionNames(profile, buffer, size); }, 2);
    if (!SplitMultiString(sectionList, sectionNames)) {
        Clear();
        return false;
    }
    for (const std::string& section : sectionNames) {
        // A name listed twice is refused by AddSection, which fails the load instead of merging
        // the two sections.
        if (!AddSection(section)) {
            Clear();
            return false;
        }
        const std::vector<char> keyList = ProfileAnswer(profile, section, std::string());
        std::vector<std::string> keys;
        // A section without keys stays, empty (listing its keys copies nothing).
        if (keyList.empty())
            continue;
        if (!SplitMultiString(keyList, keys)) {
            Clear();
            return false;
        }
        for (const std::string& key : keys) {
            const std::vector<char> value = ProfileAnswer(profile, section, key);
            // A key with nothing after the "=" copies no characters and arrives as an empty
            // buffer, which becomes an empty string. Otherwise the text ends at the first zero and
            // the rest of the buffer is ignored.
            const std::string text = value.empty() ? std::string() : std::string(value.data());
            if (!GetOrAddSection(section).AddKey(key, text)) {
                Clear();
                return false;
            }
        }
    }
    return true;
}

const CIniSection* CIni::FindSection(const std::string& name) const
{
    for (const CIniSection& s : sections_)
        if (s.GetName() == name)
            return &s;
    return nullptr;
}

CIniSection* CIni::FindMutable(const std::string& name)
{
    for (CIniSection& s : sections_)
        if (s.GetName() == name)
            return &s;
    return nullptr;
}

bool CIni::AddSection(const std::string& name)
{
    if (FindSection(name))
        return false;
    sections_.emplace_back(name);
    return true;
}

// The reference is good until another section is added, because growth of sections_ can move its
// elements.
CIniSection& CIni::GetOrAddSection(const std::string& name)
{
    if (CIniSection* s = FindMutable(name))
        return *s;
    sections_.emplace_back(name);
    return sections_.back();
}

const CIniSection::Pair* CIni::FindKey(const std::string& section, const std::string& key) const
{
    const CIniSection* s = FindSection(section);
    return s ? s->FindKey(key) : nullptr;
}

std::vector<char> ReadProfileSectionNames(const std::string& path)
{
    return ReadGrowing([&](char* buffer, DWORD size) { return GetPrivateProfileSectionNamesA(buffer, size, path.c_str()); },
                       2);
}

std::vector<char> ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& defaultValue)
{
    const char* s = section.empty() ? nullptr : section.c_str();
    const char* k = key.empty() ? nullptr : key.c_str();
    // A missing key therefore comes back as the text "failed", not as an empty buffer.
    const char* d = defaultValue.empty() ? "failed" : defaultValue.c_str();
    // A list answers size - 2 when too small, a single value size - 1.
    const DWORD tooSmall = (s && k) ? 1 : 2;
    return ReadGrowing(
        [&](char* buffer, DWORD size) { return GetPrivateProfileStringA(s, k, d, buffer, size, path.c_str()); },
        tooSmall);
}

bool SplitMultiString(const std::vector<char>& buffer, std::vector<std::string>& out)
{
    out.clear();
    if (buffer.empty())
        return false;
    // Strings follow one another, each ended by a zero, and an empty string ends the list: "a", 0,
    // "bc", 0, 0 yields "a" and "bc". The size tests stop the scan if the final zeros are absent.
    std::size_t pos = 0;
    while (pos < buffer.size() && buffer[pos] != '\0') {
        std::size_t end = pos;
        while (end < buffer.size() && buffer[end] != '\0')
            ++end;
        out.emplace_back(buffer.data() + pos, end - pos);
        pos = end + 1;
    }
    return true;
}

} // namespace bren
