#pragma once
// A stream over a Win32-shaped file handle: unbuffered, one system call per operation.
#include <string>

#include "framework/io/stream.h"
#include "platform/win32/files.h"

namespace bren {

// Share as the file is accessed: read sharing for read access, write sharing for write access.
inline constexpr DWORD SHARE_AS_ACCESSED = 0xFFFFFFFFu;

class CFileStream : public CStream {
public:
    explicit CFileStream(const std::string& path = std::string());
    ~CFileStream() override;

    // An empty path uses the remembered one. Resources open with
    // (true, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, path).
    bool Open(bool mustExist, DWORD access, DWORD share, const std::string& path = std::string());
    // Writers use (false, GENERIC_WRITE, SHARE_AS_ACCESSED, path).
    bool Create(bool failIfExists, DWORD access, DWORD share, const std::string& path = std::string());
    // Logs "Failed Close" when the system refuses; forgets the path in every case.
    void Close();
    const std::string& GetPath() const { return path_; }

    bool IsClosed() const override { return handle_ == INVALID_HANDLE_VALUE; }
    DWORD ReadSome(void* buffer, DWORD count) override;
    DWORD WriteSome(const void* buffer, DWORD count) override;
    bool Read(void* buffer, DWORD count) override;
    bool Write(const void* buffer, DWORD count) override;
    LONG GetKind() const override { return STREAM_KIND_FILE; }
    DWORD GetSize() const override;
    bool Seek(LONG offset, DWORD origin) override;
    DWORD Tell() const override;

private:
    bool OpenWith(DWORD disposition, DWORD access, DWORD share, const std::string& path);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
};

// Opens a resource file for reading: (must exist, GENERIC_READ, share read and write).
// Empty when the file cannot be opened.
StreamRef OpenFileForReading(const std::string& path);

} // namespace bren
