/*
 * Finds files by name through an ordered list of providers, where the first one with an answer
 * wins. CFolderProvider is the provider backed by disk folders, grouped by extension in the order
 * they were added. Its Open goes through Resolve, which normalizes the name, refuses names that
 * could leave the folders, and then searches the extension's own folders before those under "*". A
 * failed lookup gives an empty path or an empty stream rather than an error.
 */
#include "framework/io/mount_list.h"

#include "framework/core/path.h"
#include "framework/core/text.h"
#include "framework/io/file_stream.h"
#include "platform/win32/files.h"

namespace bren {

// ---------------------------------------------------------------------------------------------
// CMountList

bool CMountList::Add(const ProviderRef& provider) {
    // Refuses null, so the loops below can call each provider without a test. The same object is
    // also refused a second time; identity is compared, not content.
    if (!provider)
        return false;
    for (const ProviderRef& p : providers_)
        if (p.get() == provider.get())
            return false;
    providers_.push_back(provider);
    return true;
}

std::string CMountList::Resolve(const std::string& name) {
    for (const ProviderRef& p : providers_) {
        std::string path = p->Resolve(name);
        if (!path.empty())
            return path;
    }
    return std::string();
}

// Asks each provider to open the name instead of opening the path from Resolve, so a provider can
// serve a stream that has no path on disk.
StreamRef CMountList::Open(const std::string& name) {
    for (const ProviderRef& p : providers_) {
        StreamRef s = p->Open(name);
        if (s)
            return s;
    }
    return StreamRef();
}

// ---------------------------------------------------------------------------------------------
// CFolderProvider

CFolderProvider::CFolderProvider(char separator) {
    SetSeparator(separator);
}

void CFolderProvider::SetSeparator(char separator) {
    separator_ = separator;
    // Folders already stored are adapted as well, because Search joins folder and name with
    // nothing in between.
    for (auto& [extension, list] : folders_)
        for (std::string& folder : list)
            folder = EnsureTrailingSeparator(folder, separator_);
}

// Returns how many registrations were new. A list such as "a;b" is split and each part added by
// recursion, so the result can be 0, 1 or 2 there.
std::int32_t CFolderProvider::AddFolder(const std::string& folder, const std::string& extensions) {
    const std::string base = EnsureTrailingSeparator(folder, separator_);
    if (extensions.find(';') != std::string::npos) {
        std::vector<std::string> tokens;
        TokenizeString(extensions, tokens, {";"}, {"'", "\""}, false);
        std::int32_t added = 0;
        for (const std::string& token : tokens)
            added += AddFolder(base, token);
        return added;
    }
    // A specific extension is registered only if the folder holds a match at that moment; files
    // added later do not count. "*" skips this probe, so such a folder need not exist yet.
    if (extensions != "*") {
        const std::string pattern = base + "*" + extensions;
        // The pattern must fit the system's path buffer.
        if (pattern.size() >= MAX_PATH)
            return 0;
        WIN32_FIND_DATAA found;
        const HANDLE h = FindFirstFileA(pattern.c_str(), &found);
        if (h == INVALID_HANDLE_VALUE || h == nullptr)
            return 0;
        FindClose(h);
    }
    std::vector<std::string>& list = folders_[extensions];
    for (const std::string& existing : list)
        if (existing == base)
            return 0;
    list.push_back(base);
    return 1;
}

void CFolderProvider::Clear() {
    folders_.clear();
}

std::string CFolderProvider::Search(const std::string& extension, const std::string& name) const {
    const auto it = folders_.find(extension);
    if (it == folders_.end())
        return std::string();
    for (const std::string& folder : it->second) {
        const std::string candidate = folder + name;
        const DWORD attributes = GetFileAttributesA(candidate.c_str());
        // A directory with the wanted name does not count as a hit, and the search goes on to the
        // next folder.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return candidate;
    }
    return std::string();
}

namespace {

// Names come from scripts, spawn specifications and saves: an absolute name or a ".." step would
// reach files outside the registered folders.
bool IsConfinedName(const std::string& normal, char separator) {
    if (normal.empty() || normal[0] == separator)
        return false;
    if (normal.size() >= 2 && normal[1] == ':')
        return false;
    std::size_t start = 0;
    // Runs to i == size inclusive so that the last component, which has no separator after it, is
    // tested too.
    for (std::size_t i = 0; i <= normal.size(); ++i) {
        // In a double-byte code page the second byte can have the same value as a backslash, so
        // the pair is skipped as one.
        if (i < normal.size() && IsLeadByte(static_cast<unsigned char>(normal[i]))) {
            ++i; // a trail byte is never a separator
            continue;
        }
        if (i == normal.size() || normal[i] == separator) {
            if (normal.compare(start, i - start, "..") == 0)
                return false;
            start = i + 1;
        }
    }
    return true;
}

} // namespace

std::string CFolderProvider::Resolve(const std::string& name) {
    const std::string normal = NormalizeSeparators(name, separator_);
    // Must follow the normalization, or a ".." behind the other kind of separator would go unseen.
    if (!IsConfinedName(normal, separator_))
        return std::string();
    const std::string extension = GetExtensionPart(normal);
    std::string path = Search(extension, normal);
    if (path.empty())
        path = Search("*", normal);
    return path;
}

StreamRef CFolderProvider::Open(const std::string& name) {
    const std::string path = Resolve(name);
    if (path.empty())
        return StreamRef();
    return OpenFileForReading(path);
}

} // namespace bren
