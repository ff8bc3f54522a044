#pragma once
// An INI file read whole: sections and keys in file order, looked up by exact (case-sensitive)
// name, with typed readers that leave the caller's variable alone when a key is missing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/text.h"

namespace bren {

class CIniSection {
public:
    using Pair = std::pair<std::string, std::string>;

    explicit CIniSection(std::string name) : name_(std::move(name)) {}

    const std::string& GetName() const { return name_; }
    const std::vector<Pair>& GetKeys() const { return keys_; }
    // Appends the pair; false (old value kept) when the key exists.
    bool AddKey(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const { return FindKey(key) != nullptr; }
    const Pair* FindKey(const std::string& key) const;

private:
    std::string name_;
    std::vector<Pair> keys_;
};

class CIni {
public:
    // A bare file name is taken from the current folder; a path with a folder or drive part is
    // used as given. Nothing is read yet.
    explicit CIni(const std::string& path);

    const std::string& GetPath() const { return path_; }
    const std::vector<CIniSection>& GetSections() const { return sections_; }

    // Reads the file, replacing what was held. False (and empty) when the file is missing, has
    // no sections, or its lists do not fit the profile buffers. A section without keys is kept
    // empty.
    bool Load();
    void Clear() { sections_.clear(); }

    const CIniSection* FindSection(const std::string& name) const;
    bool AddSection(const std::string& name);
    CIniSection& GetOrAddSection(const std::string& name);
    bool HasKey(const std::string& section, const std::string& key) const { return FindKey(section, key) != nullptr; }
    const CIniSection::Pair* FindKey(const std::string& section, const std::string& key) const;

    // Typed readers: true when the key exists (and, for numbers, its text parses); the
    // variable is written only then. The forms with a default write it whenever they answer false.
    bool GetString(const std::string& section, const std::string& key, std::string& value) const
    {
        const CIniSection::Pair* kv = FindKey(section, key);
        if (!kv)
            return false;
        value = kv->second;
        return true;
    }
    bool GetString(const std::string& section, const std::string& key, std::string& value,
                   const std::string& defaultValue) const
    {
        if (GetString(section, key, value))
            return true;
        value = defaultValue;
        return false;
    }
    bool GetInt(const std::string& section, const std::string& key, std::int32_t& value) const
    {
        const CIniSection::Pair* kv = FindKey(section, key);
        return kv && ParseInt(kv->second.c_str(), value);
    }
    bool GetInt(const std::string& section, const std::string& key, std::int32_t& value,
                std::int32_t defaultValue) const
    {
        if (GetInt(section, key, value))
            return true;
        value = defaultValue;
        return false;
    }
    bool GetUInt(const std::string& section, const std::string& key, std::uint32_t& value) const
    {
        const CIniSection::Pair* kv = FindKey(section, key);
        return kv && ParseUInt(kv->second.c_str(), value);
    }
    bool GetUShort(const std::string& section, const std::string& key, std::uint16_t& value) const
    {
        std::uint32_t wide = 0;
        if (!GetUInt(section, key, wide) || wide > 65535u)
            return false;
        value = static_cast<std::uint16_t>(wide);
        return true;
    }
    bool GetFloat(const std::string& section, const std::string& key, float& value) const
    {
        const CIniSection::Pair* kv = FindKey(section, key);
        return kv && ParseFloat(kv->second.c_str(), value);
    }
    bool GetBool(const std::string& section, const std::string& key, bool& value) const
    {
        const CIniSection::Pair* kv = FindKey(section, key);
        if (!kv)
            return false;
        value = ParseBoolString(kv->second);
        return true;
    }

private:
    CIniSection* FindMutable(const std::string& name);

    std::string path_;
    std::vector<CIniSection> sections_;
};

// Reads a profile list or value into a growing buffer (512 bytes, doubled up to 65536).
// An empty section or key is passed as null (list form); the default is "failed" unless one
// is given. Empty when nothing was copied or the answer never fitted.
std::vector<char> ReadProfileSectionNames(const std::string& path);
std::vector<char> ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& defaultValue = std::string());
// The strings of a list-form buffer; false for an empty buffer, true and no strings when the
// list is empty.
bool SplitMultiString(const std::vector<char>& buffer, std::vector<std::string>& out);

} // namespace bren
