#pragma once
// Windows profile (INI) reading over our own parser. The file is read again on every call, as
// the profile functions do.
//
// Rules: lines (ended by LF or a zero byte) are trimmed; "[name]" opens a section (text after
// "]" is ignored, a line without "]" is ignored); a line starting with ";" is a comment;
// "key=value" splits at the first "=", both sides trimmed, one pair of matching single or
// double quotes around the value is dropped, a ";" inside the value is kept; lines without "=",
// lines with an empty key or section name, and keys before the first section are ignored.
// Names are matched without regard to ASCII case; a repeated section or key is listed once and
// the first one wins.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win_types.h"

namespace platform {

struct IniProfile {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<Section> sections;

    const Section* Find(const char* section) const;
    const std::string* Find(const char* section, const char* key) const;
};

// Parses file contents by the rules above.
IniProfile ParseIniText(const char* data, std::size_t size);

// The list and value answers of the profile functions over a parsed profile (no file).
DWORD ProfileSectionNames(const IniProfile& profile, char* buffer, DWORD size);
DWORD ProfileString(const IniProfile* profile, const char* section, const char* key, const char* defaultValue,
                    char* buffer, DWORD size);
// The file parsed, as each profile function reads it (a missing file reads as an empty one).
IniProfile ReadIniFile(const char* path);

} // namespace platform

// Fills the buffer with the section names, each ended by NUL, the list by an empty string.
// Answers the characters copied, or size - 2 when the buffer was too small.
DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* path);
// Null section: the section names; null key: the section's key names (list form as above);
// both given: the value, or the default when the key is missing. Answers the characters
// copied, or size - 1 (value) / size - 2 (list) when the buffer was too small. A missing file
// reads as an empty one.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* path);
