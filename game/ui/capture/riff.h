#pragma once
// RIFF files: four-character codes, a writer that opens chunks and fills in their sizes when it
// leaves them, and a reader that walks chunks without trusting a size past what holds it.
#include <cstdint>
#include <vector>

#include "framework/io/stream.h"

namespace thv {

constexpr std::uint32_t FourCc(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

class CRiffWriter {
public:
    explicit CRiffWriter(bren::CStream& stream) : stream_(stream) {}

    // Opens a chunk at the stream's position; a non-zero form type follows the size ("RIFF",
    // "LIST"). The size is written when the chunk is left.
    bool Create(std::uint32_t id, std::uint32_t formType = 0);
    bool Write(const void* data, DWORD size);
    bool WriteU32(std::uint32_t value) { return Write(&value, 4); }
    // Leaves the innermost chunk: pads it to an even length and writes its size.
    bool Ascend();
    // A whole chunk of these bytes.
    bool WriteChunk(std::uint32_t id, const void* data, DWORD size);
    // Overwrites bytes at an earlier offset and comes back to the end.
    bool Patch(DWORD offset, const void* data, DWORD size);
    DWORD Tell() const { return stream_.Tell(); }
    // Forgets the chunks opened at or after `offset` and goes back there (a write that failed).
    bool Rewind(DWORD offset);
    std::size_t Depth() const { return open_.size(); }

private:
    bren::CStream& stream_;
    std::vector<DWORD> open_; // where each open chunk's size field is
};

struct RiffChunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;     // as far as the file holds it
    std::uint32_t formType = 0; // "RIFF" and "LIST" only
    DWORD data = 0;             // offset of the data (after the form type for lists)
    std::uint64_t next = 0;     // where the next chunk begins, by the size as written
    DWORD end() const { return data + size; }
};

class CRiffReader {
public:
    explicit CRiffReader(bren::CStream& stream) : stream_(stream), size_(stream.GetSize()) {}

    DWORD Size() const { return size_; }
    // The chunk at `offset`, its header inside [offset, limit). A size running past the limit is
    // cut to it (a file cut short still reads as far as it goes).
    bool ReadChunk(DWORD offset, DWORD limit, RiffChunk& out);
    // The first chunk with this id among those in [begin, end).
    bool Find(std::uint32_t id, DWORD begin, DWORD end, RiffChunk& out);
    bool ReadAt(DWORD offset, void* out, DWORD size);

private:
    bren::CStream& stream_;
    DWORD size_;
};

} // namespace thv
