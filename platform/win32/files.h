#pragma once
// Win32-shaped file API over POSIX. Paths are CP932 text with '\\' or '/' separators, resolved
// component by component without regard to ASCII letter case. File handles are KernelObjects,
// closed with CloseHandle.
#include <string>

#include "platform/win32/kernel_object.h"
#include "platform/win32/win_types.h"

// Error codes of GetLastError.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD MAX_PATH = 260;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

DWORD GetLastError();
void SetLastError(DWORD code);

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileAttributesA(const char* name);
BOOL SetFileAttributesA(const char* name, DWORD attributes);
BOOL MoveFileA(const char* existing, const char* replacement);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// With MOVEFILE_REPLACE_EXISTING an existing target is replaced in one step (rename(2)), so a
// reader sees the old file or the new one, never neither; without it as MoveFileA.
BOOL MoveFileExA(const char* existing, const char* replacement, DWORD flags);
// Copies the bytes; an existing target is overwritten unless failIfExists.
BOOL CopyFileA(const char* existing, const char* newName, BOOL failIfExists);
BOOL DeleteFileA(const char* name);
BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(const char* name);
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
// Creates every folder of the path up to its last separator (mkdir -p).
BOOL MakeSureDirectoryPathExists(const char* path);

namespace platform {

// The POSIX (UTF-8) path of a framework path: CP932 converted, '\\' turned into '/', each
// existing component matched without regard to ASCII case (exact spelling first, then the
// first match in byte order). Components that match nothing are kept as written.
std::string NativePath(const std::string& path);
// A POSIX path in the framework's form: CP932, '\\' separators.
std::string FrameworkPath(const std::string& nativePath);
// Flushes a folder's entries (names made, renamed or removed in it) to the disk.
bool SyncFolder(const std::string& folder);
// Maps errno to the Win32 code and stores it for GetLastError.
void SetLastErrorFromErrno(int error);
// Whether files can be made in the folder (framework form; made first when missing): a probe
// file is made and removed, which also stops root where a mode bit would not. False with the
// system's text of the failure.
bool ProbeFolderWrite(const std::string& folder, std::string& reason);
// The descriptor of a file handle, -1 for another kind of handle.
int FileDescriptor(HANDLE file);

} // namespace platform
