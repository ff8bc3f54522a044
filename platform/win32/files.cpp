/*
 * Implements a Win32-shaped file API on POSIX calls for callers that pass CP932 names. A name is
 * first turned into the UTF-8 spelling found on disk, using folder listings that all threads share
 * under one lock, and the matching system call follows. Open files and running searches are kernel
 * objects behind handles: a file wraps a descriptor, a search holds a snapshot of its results.
 * Failures leave a Win32 code in a per-thread variable, mostly translated from errno, so errno has
 * to be read before another call can change it.
 */
#include "platform/win32/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/win32/encoding.h"

namespace {

// Where the last '\\' or '/' outside double-byte characters is; npos when there is none.
std::size_t LastSeparator(const std::string& text)
{
    // Walks from the front because a trail byte of a double-byte character can be 0x5C, the code
    // of '\\'. In 0x95 0x5C 0x5C only the third byte is a separator, so the result is 2; a plain
    // rfind or a scan from the back could not tell the two apart.
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (platform::IsLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/')
            cut = i;
    }
    return cut;
}

// One value per thread, so a failure in one thread does not disturb what another reads through
// GetLastError.
thread_local DWORD t_lastError = 0;

// Owns its descriptor and closes it when the object is destroyed. Code that borrows fd must not
// close it.
class FileObject final : public platform::KernelObject {
public:
    explicit FileObject(int fd) : fd(fd) {}
    ~FileObject() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

struct FindEntry {
    std::string name; // UTF-8
    WIN32_FIND_DATAA data;
};

// The result of a search, collected in full when it starts; files made or removed later do not
// change it. `next` is the index of the entry the following FindNextFileA call hands out.
class FindObject final : public platform::KernelObject {
public:
    std::vector<FindEntry> entries;
    std::size_t next = 0;
};

// Bytes of the character at p: two for a CP932 double-byte character.
std::size_t CharLength(const char* p) { return platform::IsLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1; }

// The key under which names compare equal exactly when CompareNoCase finds them equal: ASCII
// letters folded, except in the second byte of a double-byte character.
std::string FoldedKey(const std::string& name)
{
    std::string key = name;
    // True while the current byte is the second of a double-byte character. Such a byte is neither
    // folded nor taken as a lead byte: in 0x83 0x83 0x41 the second byte is a trail, so the 0x41
    // after it is a letter of its own and becomes 0x61.
    bool trail = false;
    for (char& ch : key) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!trail && c >= 'A' && c <= 'Z')
            ch = static_cast<char>(c + ('a' - 'A'));
        trail = !trail && platform::IsLeadByte(c);
    }
    return key;
}

// Folder listings, reused while the folder's change time stays the same.
struct Listing {
    // Both stamps, to the nanosecond, must equal those of the folder for the listing to be used
    // again. The modification time can be set by a program; the change time moves when that is
    // done.
    timespec mtime{};
    timespec ctime{};
    std::vector<std::string> names;                      // sorted by bytes
    std::unordered_map<std::string, std::string> folded; // key -> the first such name in byte order
};

// Guards g_listings and the listings in it. It is not held while a folder is read from disk, so
// two threads may read the same folder at once; the later one to finish replaces the entry.
std::mutex g_listingLock;
std::map<std::string, Listing> g_listings;

// Calls use(listing) under the lock with the folder's current listing; false when the folder
// cannot be read.
template <class Use>
bool WithListing(const std::string& folder, Use use)
{
    // The stamps are taken before the folder is read. A name added during the reading then leaves
    // the kept listing with older stamps than the folder, and the next call reads again; stamps
    // taken afterwards could hide that change. An empty folder text stands for the current
    // directory.
    struct stat st{};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    {
        std::lock_guard<std::mutex> lock(g_listingLock);
        auto it = g_listings.find(folder);
        if (it != g_listings.end() && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec && it->second.ctime.tv_sec == st.st_ctim.tv_sec &&
            it->second.ctime.tv_nsec == st.st_ctim.tv_nsec) {
            // `use` runs with the lock held, and the mutex is not recursive: it must not call
            // WithListing again, directly or through NativePath, nor keep a reference to the
            // listing after it returns.
            use(it->second);
            return true;
        }
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    Listing listing;
    listing.mtime = st.st_mtim;
    listing.ctime = st.st_ctim;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        listing.names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    // The sort has to come before the fold table is filled: emplace keeps the first entry of a
    // key, so with "README" and "readme" in a folder the key "readme" leads to "README", the lower
    // in byte order.
    std::sort(listing.names.begin(), listing.names.end());
    for (const std::string& n : listing.names)
        listing.folded.emplace(FoldedKey(n), n);
    std::lock_guard<std::mutex> lock(g_listingLock);
    // A simple bound on memory: once more than 256 folders are held, all are dropped and read
    // again when needed. This happens before the new entry goes in, so the reference taken below
    // stays valid.
    if (g_listings.size() > 256)
        g_listings.clear();
    Listing& kept = g_listings[folder] = std::move(listing);
    use(kept);
    return true;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    // Copies the names out, so the caller can go through them and stat files without holding the
    // lock.
    return WithListing(folder, [&](const Listing& listing) { names = listing.names; });
}

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
}

// The spelling on disk of `name` inside `folder` (exact, else the first ASCII case-fold match
// in byte order); the name as written when nothing matches. `missing`: the exact spelling is
// known not to exist.
std::string MatchComponent(const std::string& folder, const std::string& name, bool missing)
{
    // "." and ".." are returned untouched because the listings leave them out. The exact spelling
    // is tested first, so where "Save" and "save" both exist each can still be reached by its own
    // name.
    if (name == "." || name == ".." || (!missing && Exists(JoinPath(folder, name))))
        return name;
    std::string actual = name;
    WithListing(folder, [&](const Listing& listing) {
        const auto it = listing.folded.find(FoldedKey(name));
        if (it != listing.folded.end())
            actual = it->second;
    });
    return actual;
}

FILETIME ToFileTime(const timespec& t)
{
    // FILETIME counts steps of 100 ns from the year 1601, timespec counts from 1970; the added
    // seconds bridge the two. Time 0 gives 116444736000000000, or 0x019DB1DED53E8000, split into
    // low 0xD53E8000 and high 0x019DB1DE.
    const std::uint64_t v = (std::uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + std::uint64_t(t.tv_nsec) / 100u;
    return FILETIME{DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)};
}

FileObject* AsFile(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return nullptr;
    // The cast gives null for a handle of another kind, such as a search, which callers then
    // report as an invalid handle. The two special values are sorted out first because they refer
    // to no object.
    return dynamic_cast<FileObject*>(platform::FromHandle(h));
}

// Wildcard match of a CP932 name against a pattern with '*' and '?' (one character, single- or
// double-byte), ASCII case folded.
bool WildMatch(const char* p, const char* s)
{
    // Both texts advance by whole characters, so '?' takes a double-byte character in one go and a
    // trail byte is not mistaken for a wildcard. After a run of '*' the rest of the pattern is
    // tried at each remaining character: for "*.dat" and "a.dat", ".dat" fails at 'a' and matches
    // at '.'. The end of the name need not be tried, as the rest begins with something that takes
    // at least one character.
    while (*p) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (!*p)
                return true;
            for (; *s; s += CharLength(s))
                if (WildMatch(p, s))
                    return true;
            return false;
        }
        if (!*s)
            return false;
        const std::size_t np = CharLength(p), ns = CharLength(s);
        if (*p != '?' && platform::CompareNoCase(std::string_view(p, np), std::string_view(s, ns)) != 0)
            return false;
        p += np;
        s += ns;
    }
    return *s == 0;
}

bool FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAA& d)
{
    // The zero fill also ends the name: at most MAX_PATH - 1 = 259 bytes are copied below, and the
    // last byte stays 0 even when strncpy writes no terminator.
    std::memset(&d, 0, sizeof d);
    struct stat st{};
    const std::string full = folder.empty() ? name : folder + "/" + name;
    // stat follows links, so a link whose target is gone fails here and the caller leaves it out
    // of the search.
    if (::stat(full.c_str(), &st) != 0)
        return false;
    d.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // The inode's change time stands in for the creation time, as struct stat has no field for the
    // latter.
    d.ftCreationTime = ToFileTime(st.st_ctim);
    d.ftLastAccessTime = ToFileTime(st.st_atim);
    d.ftLastWriteTime = ToFileTime(st.st_mtim);
    // A folder keeps size 0; its st_size is a matter of the file system, not of its contents.
    if (!S_ISDIR(st.st_mode)) {
        d.nFileSizeHigh = DWORD(std::uint64_t(st.st_size) >> 32);
        d.nFileSizeLow = DWORD(std::uint64_t(st.st_size) & 0xFFFFFFFFu);
    }
    const std::string cp = platform::Utf8ToCp932(name);
    std::strncpy(d.cFileName, cp.c_str(), MAX_PATH - 1);
    return true;
}

} // namespace

namespace platform {

// Declared ahead because SyncFolder, defined before it, calls it; the header offers only the form
// that takes a framework path.
bool SyncNativeFolder(const std::string& native);

// Two results depend on the call and are set by callers instead: CreateFileA and CopyFileA turn
// EEXIST into ERROR_FILE_EXISTS, and CreateDirectoryA turns ENOENT into ERROR_PATH_NOT_FOUND. An
// errno not listed becomes ERROR_GEN_FAILURE.
void SetLastErrorFromErrno(int error)
{
    DWORD code;
    switch (error) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: code = ERROR_ACCESS_DENIED; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case EEXIST: code = ERROR_ALREADY_EXISTS; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    case ENOSPC: code = ERROR_DISK_FULL; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case ENAMETOOLONG: code = ERROR_FILENAME_EXCED_RANGE; break;
    default: code = ERROR_GEN_FAILURE; break;
    }
    t_lastError = code;
}

std::string NativePath(const std::string& path)
{
    std::string utf8 = Cp932ToUtf8(path);
    // Replacing after the conversion is what makes a bytewise replace possible: UTF-8 has no 0x5C
    // inside a multi-byte character, while CP932 does.
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    const bool absolute = !utf8.empty() && utf8[0] == '/';
    const bool trailing = utf8.size() > 1 && utf8.back() == '/';
    std::vector<std::string> parts;
    // Empty parts are skipped, so "a//b" and "a/b" give the same components. The leading and
    // trailing slash are lost here, which is why both were noted above.
    for (std::size_t i = 0; i <= utf8.size();) {
        std::size_t j = utf8.find('/', i);
        if (j == std::string::npos)
            j = utf8.size();
        if (j > i)
            parts.push_back(utf8.substr(i, j - i));
        i = j + 1;
    }
    // When a path exists as written, so does each of its prefixes, and each resolves to itself:
    // only the components after the longest such prefix need a folder listing. A lookup of a
    // missing file in a folder that exists then costs two checks rather than one per component.
    auto joined = [&](std::size_t count) {
        std::string out = absolute ? "/" : "";
        for (std::size_t k = 0; k < count; ++k)
            out = k == 0 ? out + parts[k] : out + "/" + parts[k];
        return out;
    };
    std::size_t kept = parts.size();
    std::string out = joined(kept);
    // With "Data/Save/A.DAT" asked for and "data/Save/a.dat" on disk, the checks for three, two
    // and one components all fail and kept ends at 0. The loop below then finds "data" by listing,
    // "Save" by its exact name and "a.dat" by listing.
    while (kept > 0 && !Exists(out))
        out = joined(--kept);
    for (std::size_t k = kept; k < parts.size(); ++k) {
        // Only the component at `kept` is known to be missing in its exact spelling, since the
        // loop above just tested it. Later ones sit in a folder whose spelling may have changed,
        // so they get the exact check first.
        const std::string actual = MatchComponent(out, parts[k], k == kept);
        out = k == 0 ? out + actual : out + "/" + actual;
    }
    if (trailing && !out.empty() && out.back() != '/')
        out += '/';
    return out;
}

std::string FrameworkPath(const std::string& nativePath)
{
    // A character without a CP932 form becomes '?', so the result for such a name does not lead
    // back to the same file through NativePath.
    std::string out = Utf8ToCp932(nativePath);
    // Only bytes outside double-byte characters are separators.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (platform::IsLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '/')
            out[i] = '\\';
    }
    return out;
}

bool ProbeFolderWrite(const std::string& folder, std::string& reason)
{
    std::string withSeparator = folder;
    // MakeSureDirectoryPathExists creates folders only up to the last separator; without one at
    // the end the folder itself would not be made.
    if (withSeparator.empty() || (withSeparator.back() != '\\' && withSeparator.back() != '/'))
        withSeparator += '\\';
    // Cleared so that a value left by earlier calls is not reported as the reason. A refusal that
    // leaves it at 0 is told as ENOTDIR.
    errno = 0;
    if (!MakeSureDirectoryPathExists(withSeparator.c_str())) {
        reason = std::strerror(errno ? errno : ENOTDIR);
        return false;
    }
    const std::string probe = NativePath(withSeparator) + ".thv-write-probe-" + std::to_string(::getpid());
    // O_EXCL makes the probe prove that a new file can be made, and keeps it from opening, and
    // then deleting, a file already there. The process id keeps two programs probing one folder
    // apart.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// An empty folder means the current directory.
bool SyncFolder(const std::string& folder) { return SyncNativeFolder(NativePath(folder.empty() ? std::string(".") : folder)); }

bool SyncNativeFolder(const std::string& native)
{
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // EINVAL comes from file systems that cannot sync a folder and EROFS from read-only ones;
    // neither is counted as a failure.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!ok)
        SetLastErrorFromErrno(errno);
    ::close(fd);
    return ok;
}

// The descriptor still belongs to the handle: it must not be closed by the caller, nor used once
// the file object is gone.
int FileDescriptor(HANDLE file)
{
    FileObject* f = AsFile(file);
    return f ? f->fd : -1;
}

} // namespace platform

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

HANDLE CreateFileA(const char* name, DWORD access, DWORD /*share*/, SECURITY_ATTRIBUTES* /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/)
{
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Share mode, security, flags and template have no effect. Access with neither read nor write
    // opens the file for reading.
    int flags = O_CLOEXEC;
    const bool read = access & GENERIC_READ;
    const bool write = access & GENERIC_WRITE;
    flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    const std::string path = platform::NativePath(name);
    // Starts zeroed and stays so when stat fails; the test of st_mode after the open relies on
    // this to know whether the file was there before.
    struct stat st{};
    // POSIX would open a folder for reading without complaint, so folders are refused here for
    // every access mode.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int e = errno;
        if (e == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            platform::SetLastErrorFromErrno(e);
        return INVALID_HANDLE_VALUE;
    }
    // Windows reports a re-created existing file this way while succeeding.
    const bool existed = (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && st.st_mode != 0;
    // The last error can be ERROR_ALREADY_EXISTS after a success, so callers must judge the open
    // by the returned handle and not by GetLastError.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return platform::ToHandle(new FileObject(fd));
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* /*overlapped*/)
{
    if (read)
        *read = 0;
    FileObject* f = AsFile(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD total = 0;
    auto* p = static_cast<char*>(buffer);
    // Goes on after short reads until the request is filled or the file ends. The end is no error:
    // with 30 bytes left, a request for 100 returns TRUE with *read 30, and the next returns TRUE
    // with 0. After a failure *read still tells how many bytes arrived.
    while (total < toRead) {
        const ssize_t n = ::read(f->fd, p + total, toRead - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            platform::SetLastErrorFromErrno(errno);
            if (read)
                *read = total;
            return FALSE;
        }
        if (n == 0)
            break;
        total += DWORD(n);
    }
    if (read)
        *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* /*overlapped*/)
{
    if (written)
        *written = 0;
    FileObject* f = AsFile(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD total = 0;
    const auto* p = static_cast<const char*>(buffer);
    // A short write is continued from where it stopped. On failure *written holds the bytes
    // already accepted, which remain in the file.
    while (total < toWrite) {
        const ssize_t n = ::write(f->fd, p + total, toWrite - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            platform::SetLastErrorFromErrno(errno);
            if (written)
                *written = total;
            return FALSE;
        }
        total += DWORD(n);
    }
    if (written)
        *written = total;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method)
{
    FileObject* f = AsFile(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t offset = distance;
    // With a high part the two halves form one signed 64-bit offset. The low half goes through an
    // unsigned type so its sign does not spread into the high half: high 1 and low -1 give
    // 0x1FFFFFFFF, high -1 and low -10 give -10. Without a high part, distance alone is a signed
    // 32-bit offset.
    if (distanceHigh)
        offset = std::int64_t((std::uint64_t(std::uint32_t(*distanceHigh)) << 32) | std::uint32_t(distance));
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t r = ::lseek(f->fd, off_t(offset), whence);
    if (r < 0) {
        // A negative position: Windows refuses it with ERROR_NEGATIVE_SEEK.
        SetLastError(errno == EINVAL ? 131 : ERROR_GEN_FAILURE);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = LONG(std::uint64_t(r) >> 32);
    // The low half of a valid position can equal INVALID_SET_FILE_POINTER, as at 0xFFFFFFFF; the
    // cleared error lets a caller tell that from a failure.
    SetLastError(ERROR_SUCCESS);
    return DWORD(std::uint64_t(r) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    FileObject* f = AsFile(file);
    struct stat st{};
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // A file of 5 GiB, 0x140000000 bytes, gives high 1 and low 0x40000000. A caller that passes no
    // sizeHigh sees the low half only.
    if (sizeHigh)
        *sizeHigh = DWORD(std::uint64_t(st.st_size) >> 32);
    return DWORD(std::uint64_t(st.st_size) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file)
{
    FileObject* f = AsFile(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The new length is the current position, so SetFilePointer comes first. ftruncate cuts a
    // longer file, extends a shorter one with zero bytes, and leaves the position where it is.
    const off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    FileObject* f = AsFile(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // As for folders, a descriptor that cannot be synced or a read-only file system counts as
    // flushed.
    if (::fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(const char* name)
{
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st{};
    if (::stat(platform::NativePath(name).c_str(), &st) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    // Only these two values are given; permissions do not show up as FILE_ATTRIBUTE_READONLY.
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(const char* name, DWORD /*attributes*/)
{
    // The attributes are not stored. The call succeeds when the name exists, and otherwise the
    // lookup has already set the error.
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    return TRUE;
}

BOOL MoveFileA(const char* existing, const char* replacement)
{
    if (!existing || !replacement) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = platform::NativePath(existing);
    const std::string to = platform::NativePath(replacement);
    // The kernel checks for the target and renames in one step, so a file that appears in the
    // meantime is not overwritten. A taken target gives EEXIST, which maps to
    // ERROR_ALREADY_EXISTS.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    if (errno != EINVAL && errno != ENOSYS) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // File systems without the no-replace form: check, then rename.
    if (Exists(to)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(const char* existing, const char* replacement, DWORD flags)
{
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
        return MoveFileA(existing, replacement);
    if (!existing || !replacement) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = platform::NativePath(existing);
    const std::string to = platform::NativePath(replacement);
    struct stat st{};
    // rename(2) can put a folder in place of an empty one, so a target that is a folder is refused
    // beforehand.
    if (::stat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        const std::size_t cut = to.rfind('/');
        // A rename is an entry in the folder, so it is the folder that gets synced. The slash is
        // kept in the cut, which turns "/a.txt" into "/" rather than an empty text. The result is
        // not passed on, as the move has already happened.
        platform::SyncNativeFolder(cut == std::string::npos ? std::string(".") : to.substr(0, cut + 1));
    }
    return TRUE;
}

BOOL CopyFileA(const char* existing, const char* newName, BOOL failIfExists)
{
    if (!existing || !newName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int in = ::open(platform::NativePath(existing).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    struct stat st{};
    // Opening a folder for reading succeeds, so it has to be caught here, before the target is
    // created or emptied.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    const std::string target = platform::NativePath(newName);
    const int out = ::open(target.c_str(), flags, 0666);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        if (e == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            platform::SetLastErrorFromErrno(e);
        return FALSE;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // write may take fewer bytes than offered: of 65536 it may accept 40000, and the next turn
        // offers the other 25536. The break on failure leaves only this inner loop, hence the
        // second test of `ok` after it.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // Saved at once, because the close and unlink calls below can overwrite errno.
    const int e = errno;
    ::close(in);
    // Some file systems report a failed write only on close, so this result decides too whether
    // the copy stands.
    if (::close(out) != 0 && ok) {
        ok = false;
    }
    if (!ok) {
        // A cut-off copy (a full disk) is no copy: it goes rather than stand as one.
        ::unlink(target.c_str());
        platform::SetLastErrorFromErrno(e != 0 ? e : EIO);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(const char* name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = platform::NativePath(name);
    struct stat st{};
    // lstat looks at the name itself, so a link to a folder is removed as a link while a real
    // folder is refused.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES* /*security*/)
{
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string path = platform::NativePath(name);
    // Makes one level only; ENOENT therefore means that the parent is missing. The name was
    // resolved without regard to case, so asking for "Save" beside an existing "save" fails with
    // ERROR_ALREADY_EXISTS.
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int e = errno;
        if (e == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            platform::SetLastErrorFromErrno(e);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(const char* name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // rmdir removes empty folders only; one with contents fails with ERROR_DIR_NOT_EMPTY.
    if (::rmdir(platform::NativePath(name).c_str()) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Split at the last separator.
    const std::string text = pattern;
    const std::size_t cut = LastSeparator(text);
    // "save\\*.dat" splits into the folder "save\\" and the mask "*.dat". Without a separator the
    // folder is empty, meaning the current directory.
    const std::string folderText = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    const std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
    std::string folder = folderText.empty() ? std::string() : platform::NativePath(folderText);
    // NativePath keeps the trailing slash. Taking it off gives the listing cache the same key as
    // lookups by NativePath use, and FillFindData adds its own slash; the root "/" stays.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::vector<std::string> names;
    if (!ListFolder(folder, names)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // "*.*" means every name on Windows, even one without a dot, which WildMatch would turn down.
    // "." and ".." are added for these two masks only.
    const bool all = mask == "*.*" || mask == "*";
    auto* find = new FindObject();
    std::vector<std::string> candidates;
    if (all) {
        candidates.push_back(".");
        candidates.push_back("..");
    }
    candidates.insert(candidates.end(), names.begin(), names.end());
    for (const std::string& n : candidates) {
        if (!all) {
            const std::string cp = platform::Utf8ToCp932(n);
            if (!WildMatch(mask.c_str(), cp.c_str()))
                continue;
        }
        FindEntry e;
        e.name = n;
        // An entry that can no longer be read, such as a file deleted since the listing, is left
        // out without failing the search.
        if (FillFindData(folder, n, e.data))
            find->entries.push_back(std::move(e));
    }
    if (find->entries.empty()) {
        // No handle was given out yet, so the object has to be released here.
        find->Release();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = find->entries[0].data;
    // Entry 0 has just been handed to the caller.
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return platform::ToHandle(find);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data)
{
    FindObject* find = (handle && handle != INVALID_HANDLE_VALUE)
                           ? dynamic_cast<FindObject*>(platform::FromHandle(handle))
                           : nullptr;
    if (!find || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index does not move at the end, so further calls keep answering ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = find->entries[find->next++].data;
    return TRUE;
}

BOOL FindClose(HANDLE handle) { return CloseHandle(handle); }

BOOL MakeSureDirectoryPathExists(const char* path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Everything up to the last separator.
    const std::string text = path;
    // Text after the last separator is taken as a file name and not created: "a\\b\\c" makes a and
    // a/b, while "a\\b\\c\\" makes a/b/c as well.
    const std::size_t cut = LastSeparator(text);
    if (cut == std::string::npos)
        return TRUE;
    // Resolving the whole path first lets folders that exist in another letter case be used
    // instead of making a second one beside them.
    const std::string native = platform::NativePath(text.substr(0, cut + 1));
    std::string built;
    std::size_t i = 0;
    while (i < native.size()) {
        std::size_t j = native.find('/', i);
        if (j == std::string::npos)
            j = native.size();
        built = native.substr(0, j);
        i = j + 1;
        // The leading slash of an absolute path yields an empty prefix: "/a/b/" gives "", "/a" and
        // "/a/b" in turn.
        if (built.empty())
            continue;
        struct stat st{};
        if (::stat(built.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return FALSE;
            }
            continue;
        }
        // EEXIST is accepted because another process may have made the folder after the stat
        // above.
        if (::mkdir(built.c_str(), 0777) != 0 && errno != EEXIST) {
            platform::SetLastErrorFromErrno(errno);
            return FALSE;
        }
    }
    return TRUE;
}
