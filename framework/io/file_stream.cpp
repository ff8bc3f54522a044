/*
 * Wraps a Win32 file handle as a stream. Open and Create differ in the disposition they pass to
 * OpenWith, which settles path and sharing and stores the handle that reading, writing and seeking
 * then use. ReadSome and WriteSome report how many bytes moved, while Read and Write succeed when
 * the full count did. INVALID_HANDLE_VALUE marks the closed state.
 */
#include "framework/io/file_stream.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"

namespace bren {

CFileStream::CFileStream(const std::string& path) : path_(path) {}

// An exception leaving a destructor would end the program, so it is logged and dropped here.
CFileStream::~CFileStream() {
    try {
        Close();
    } catch (...) {
        LogCaughtException();
    }
}

bool CFileStream::OpenWith(DWORD disposition, DWORD access, DWORD share, const std::string& path) {
    if (!path.empty())
        path_ = path;
    // The marker is not a valid share mask and must be replaced before CreateFileA; GENERIC_WRITE
    // alone becomes FILE_SHARE_WRITE.
    if (share == SHARE_AS_ACCESSED) {
        share = 0;
        if (access & GENERIC_READ)
            share |= FILE_SHARE_READ;
        if (access & GENERIC_WRITE)
            share |= FILE_SHARE_WRITE;
    }
    if (path_.empty())
        return false;
    handle_ = CreateFileA(path_.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    // A null handle is folded into the one value that IsClosed and Close test for.
    if (handle_ == nullptr)
        handle_ = INVALID_HANDLE_VALUE;
    return handle_ != INVALID_HANDLE_VALUE;
}

bool CFileStream::Open(bool mustExist, DWORD access, DWORD share, const std::string& path) {
    return OpenWith(mustExist ? OPEN_EXISTING : OPEN_ALWAYS, access, share, path);
}

bool CFileStream::Create(bool failIfExists, DWORD access, DWORD share, const std::string& path) {
    return OpenWith(failIfExists ? CREATE_NEW : CREATE_ALWAYS, access, share, path);
}

void CFileStream::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        const HANDLE h = handle_;
        // The member is cleared before the system call, so a refused close is not tried again by
        // the destructor.
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(h))
            WriteLog("Failed Close", "");
    }
    path_.clear();
}

// A failed read and the end of the file both give 0.
DWORD CFileStream::ReadSome(void* buffer, DWORD count) {
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, count, &done, nullptr))
        return 0;
    return done;
}

DWORD CFileStream::WriteSome(const void* buffer, DWORD count) {
    DWORD done = 0;
    if (!WriteFile(handle_, buffer, count, &done, nullptr))
        return 0;
    return done;
}

// A short read answers false, yet the bytes that did arrive are in the buffer and the file
// position has moved past them.
bool CFileStream::Read(void* buffer, DWORD count) {
    return ReadSome(buffer, count) == count;
}

bool CFileStream::Write(const void* buffer, DWORD count) {
    return WriteSome(buffer, count) == count;
}

DWORD CFileStream::GetSize() const {
    return GetFileSize(handle_, nullptr);
}

bool CFileStream::Seek(LONG offset, DWORD origin) {
    if (origin > FILE_END)
        return false;
    return SetFilePointer(handle_, offset, nullptr, origin) != INVALID_SET_FILE_POINTER;
}

// Moving by 0 from the current position reports that position without changing it.
DWORD CFileStream::Tell() const {
    return SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
}

StreamRef OpenFileForReading(const std::string& path) {
    auto* file = new CFileStream();
    StreamRef handle(file);
    // Write sharing lets the open succeed while another handle holds the file open for writing,
    // provided that handle shares reading.
    if (!file->Open(true, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, path))
        return StreamRef();
    return handle;
}

} // namespace bren
