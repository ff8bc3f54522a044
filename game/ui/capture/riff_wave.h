#pragma once
// WAVE files: written as the movie capture records its sound ("RIFF"/"WAVE" with "fmt ", a
// "fact" of 0xFFFFFFFF while writing and 0 once closed, and "data"), and read back (the header
// and the data) from a file or, when no such file exists, from the mount list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/stream.h"
#include "platform/sound/dsound.h"
#include "platform/win32/win_types.h"

namespace bren {
class CFileStream;
}

namespace thv {

class CRiffWriter;

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

class CRiffWave {
public:
    static constexpr int kRead = 1;
    static constexpr int kWrite = 2;
    // Bytes gathered before they go to the file.
    static constexpr DWORD kBufferSize = 8192;

    CRiffWave();
    // Closes the file.
    ~CRiffWave();
    CRiffWave(const CRiffWave&) = delete;
    CRiffWave& operator=(const CRiffWave&) = delete;

    // Writing (kWrite) creates the file anew in the format (18 bytes and its extra bytes);
    // reading (kRead) takes the format from the file. 0, E_FAIL or E_INVALIDARG (no name; no
    // format for writing).
    HRESULT Open(const char* name, const WAVEFORMATEX* format, int mode);
    // Appends to the data; `written` counts the bytes taken. CO_E_NOTINITIALIZED without a file
    // open for writing, E_INVALIDARG for null pointers, E_FAIL when the file refuses.
    HRESULT Write(DWORD size, const std::uint8_t* data, DWORD* written);
    // Reads on through the data; `read` counts the bytes given (0 at its end).
    HRESULT Read(DWORD size, std::uint8_t* data, DWORD* read);
    // Completes a written file (sizes, "fact" 0) and closes it; closes a read one.
    // CO_E_NOTINITIALIZED when nothing is open, E_FAIL when the file refuses.
    HRESULT Close();

    // The format (18 bytes, then its extra bytes); null when none is held.
    const WAVEFORMATEX* GetFormat() const;
    DWORD GetFormatSize() const { return DWORD(format_.size()); }
    // The data chunk's size, as read (as far as the file holds it).
    DWORD GetDataSize() const { return dataSize_; }
    // Data bytes written so far.
    DWORD GetWrittenSize() const { return written_; }

private:
    HRESULT OpenForWriting(const char* name, const WAVEFORMATEX& format);
    HRESULT OpenForReading(const char* name);
    HRESULT ReadHeader();
    bool Flush();
    void Drop();

    std::vector<std::uint8_t> format_;
    bren::StreamRef stream_;
    std::unique_ptr<CRiffWriter> writer_;
    DWORD dataStart_ = 0; // reading: the data's offset; writing: the data chunk's
    DWORD dataSize_ = 0;
    DWORD readPosition_ = 0;
    DWORD factAt_ = 0;
    DWORD written_ = 0;
    std::vector<std::uint8_t> buffer_;
    int mode_ = 0;
};

} // namespace thv
