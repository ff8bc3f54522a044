/*
 * Answers profile queries by reading the whole file, parsing it into sections of key and value
 * pairs, and copying names or one value into the caller's buffer. The two global functions at the
 * end parse the path afresh, so nothing parsed is kept between calls and an edit to the file shows
 * at the next one. The parser drops repeats as it goes, so a lookup can stop at its first match
 * and the lists hold no duplicates. Unless the size is 0, the copy helpers leave terminated text,
 * cut to what fits.
 */
#include "platform/win32/ini.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/win32/encoding.h"
#include "platform/win32/files.h"

namespace platform {
namespace {

// '\r' counts as blank, so lines ended by CR LF lose the CR when they are trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    return std::string(begin, end);
}

bool EqualNoCase(const std::string& a, const char* b) { return CompareNoCase(a, b) == 0; }

// Copies a list of names into the buffer in list form.
DWORD CopyList(const std::vector<const std::string*>& names, char* buffer, DWORD size)
{
    if (size == 0)
        return 0;
    // A list needs two bytes for its closing NULs; with one byte only an empty text fits.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD pos = 0;
    for (const std::string* name : names) {
        // One byte of the buffer stays reserved for the empty string that ends the list. With size
        // 6 and the names "ab" and "cd", the first takes 3 bytes, the second would reach 6 > 5, so
        // only "c" is copied and the answer is 4.
        if (pos + name->size() + 1 > size - 1) {
            // Too small: as much as fits, still ended by the empty string.
            if (pos < size - 2)
                std::memcpy(buffer + pos, name->data(), size - 2 - pos);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, name->data(), name->size());
        pos += static_cast<DWORD>(name->size());
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    return pos;
}

DWORD CopyValue(const char* value, char* buffer, DWORD size)
{
    if (size == 0)
        return 0;
    const std::size_t len = std::strlen(value);
    // A value that just fits and one that was cut give the same answer: with size 4, both "abc"
    // and "abcd" leave "abc" and return 3.
    if (len >= size) {
        std::memcpy(buffer, value, size - 1);
        buffer[size - 1] = '\0';
        return size - 1;
    }
    std::memcpy(buffer, value, len + 1);
    return static_cast<DWORD>(len);
}

// The whole file, or nothing when it cannot be read.
bool ReadWholeFile(const char* path, std::string& out)
{
    if (!path)
        return false;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace

const IniProfile::Section* IniProfile::Find(const char* section) const
{
    for (const Section& s : sections)
        if (EqualNoCase(s.name, section))
            return &s;
    return nullptr;
}

const std::string* IniProfile::Find(const char* section, const char* key) const
{
    const Section* s = Find(section);
    if (!s)
        return nullptr;
    for (const auto& kv : s->keys)
        if (EqualNoCase(kv.first, key))
            return &kv.second;
    return nullptr;
}

IniProfile ParseIniText(const char* data, std::size_t size)
{
    IniProfile profile;
    // Points into profile.sections, whose growth may move the elements, so it is set again after
    // every push_back.
    IniProfile::Section* current = nullptr; // null: keys are ignored
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        // A zero byte ends a line too: names and values are C texts to the profile callers.
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol != '\0')
            ++eol;
        const std::string line = Trim(p, eol);
        p = eol < end ? eol + 1 : end;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            // An unclosed "[" line leaves the current section open: the keys after it still go to
            // the section before it.
            if (close == std::string::npos)
                continue;
            const std::string name = Trim(line.data() + 1, line.data() + close);
            // Closed before the name is judged, so the keys under an empty or repeated section
            // name are dropped instead of landing in the section before.
            current = nullptr;
            if (name.empty())
                continue;
            // The first section of a name is the one read; a repeat's keys are ignored.
            if (!profile.Find(name.c_str())) {
                profile.sections.push_back(IniProfile::Section{name, {}});
                current = &profile.sections.back();
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !current)
            continue;
        std::string key = Trim(line.data(), line.data() + eq);
        if (key.empty())
            continue;
        std::string value = Trim(line.data() + eq + 1, line.data() + line.size());
        // Trimming came first, so blanks inside the quotes survive: "  x " in quotes keeps its
        // three spaces. The size test keeps a lone quote character as the value.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        bool seen = false;
        for (const auto& kv : current->keys)
            if (EqualNoCase(kv.first, key.c_str())) {
                seen = true;
                break;
            }
        // The first value of a key stays; a later one, even in other letter case, is dropped.
        if (!seen)
            current->keys.emplace_back(std::move(key), std::move(value));
    }
    return profile;
}

DWORD ProfileSectionNames(const IniProfile& profile, char* buffer, DWORD size)
{
    // Pointers into the profile, not copies; they hold because the profile outlives this call and
    // is not changed.
    std::vector<const std::string*> names;
    for (const auto& s : profile.sections)
        names.push_back(&s.name);
    return CopyList(names, buffer, size);
}

DWORD ProfileString(const IniProfile* profile, const char* section, const char* key, const char* defaultValue,
                    char* buffer, DWORD size)
{
    if (!buffer)
        return 0;
    // Stands in for a null profile, so that case takes the same paths: empty lists, or the default
    // value.
    static const IniProfile kEmpty;
    if (!profile)
        profile = &kEmpty;
    // Tested before the key: with a null section the key is not looked at.
    if (!section)
        return ProfileSectionNames(*profile, buffer, size);
    if (!key) {
        // An unknown section leaves the list empty, and the answer is then 0 with an empty text.
        std::vector<const std::string*> names;
        if (const IniProfile::Section* s = profile->Find(section))
            for (const auto& kv : s->keys)
                names.push_back(&kv.first);
        return CopyList(names, buffer, size);
    }
    // A key written with nothing after "=" is found and answers an empty text; the default is only
    // for a key or section that is absent.
    const std::string* value = profile->Find(section, key);
    return CopyValue(value ? value->c_str() : (defaultValue ? defaultValue : ""), buffer, size);
}

IniProfile ReadIniFile(const char* path)
{
    std::string text;
    // The result is not needed: a file that cannot be opened leaves the text empty, which parses
    // to a profile without sections.
    ReadWholeFile(path, text);
    return ParseIniText(text.data(), text.size());
}

} // namespace platform

DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* path)
{
    if (!buffer)
        return 0;
    return platform::ProfileSectionNames(platform::ReadIniFile(path), buffer, size);
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* path)
{
    if (!buffer)
        return 0;
    const platform::IniProfile profile = platform::ReadIniFile(path);
    return platform::ProfileString(&profile, section, key, defaultValue, buffer, size);
}
