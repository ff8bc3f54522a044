#pragma once
// Byte streams: the abstract CStream, the memory stream over a shared byte array and the
// read-only sub-stream window. Streams travel as counted handles; an empty handle means
// "no stream" (every opener reports a missing file that way).
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/byte_array.h"
#include "platform/win32/files.h"
#include "platform/win32/win_types.h"

namespace bren {

// Access bits (GENERIC_READ, GENERIC_WRITE) and seek origins (FILE_BEGIN, FILE_CURRENT,
// FILE_END) keep their Win32 values; these are the same values under stream names.
inline constexpr DWORD STREAM_GENERIC_READ = GENERIC_READ;
inline constexpr DWORD STREAM_GENERIC_WRITE = GENERIC_WRITE;
inline constexpr DWORD STREAM_SEEK_BEGIN = FILE_BEGIN;
inline constexpr DWORD STREAM_SEEK_CURRENT = FILE_CURRENT;
inline constexpr DWORD STREAM_SEEK_END = FILE_END;

// GetKind answers.
inline constexpr LONG STREAM_KIND_FILE = 1;
inline constexpr LONG STREAM_KIND_MEMORY = 2;
inline constexpr LONG STREAM_KIND_SUB = 3;

// Memory stream growth rules: high 16 bits kind, low 16 bits factor or step.
inline constexpr DWORD GROWTH_FIXED = 0;
inline constexpr DWORD GROWTH_DOUBLE = 0x10002u;

inline constexpr DWORD STREAM_UNKNOWN = 0xFFFFFFFFu;

class CStream {
public:
    CStream() = default;
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    virtual ~CStream() = default;

    virtual bool IsClosed() const = 0;
    virtual DWORD ReadSome(void* buffer, DWORD count) = 0;
    virtual DWORD WriteSome(const void* buffer, DWORD count) = 0;
    virtual bool Read(void* buffer, DWORD count) = 0;
    virtual bool Write(const void* buffer, DWORD count) = 0;
    virtual LONG GetKind() const = 0;
    virtual DWORD GetSize() const = 0;
    virtual bool Seek(LONG offset, DWORD origin) = 0;
    virtual DWORD Tell() const = 0;
    virtual LONG GetRemaining() const;

    // Binary strings: a 1-, 2- or 4-byte little-endian length counting one terminating zero,
    // then the bytes. The maximum counts the zero too. On failure the target is emptied.
    bool ReadString8(std::string& target, DWORD maximum);
    bool ReadString16(std::string& target, DWORD maximum);
    bool ReadString32(std::string& target, DWORD maximum);
    bool WriteString8(const char* text, DWORD maximum);
    bool WriteString16(const char* text, DWORD maximum);

    // Little-endian fixed-width fields; false on a short read or write.
    bool ReadU8(BYTE& value) {
        if (directEnd_ - direct_ >= 1) {
            value = *direct_++;
            return true;
        }
        return Read(&value, 1);
    }
    bool ReadU16(WORD& value) {
        if (directEnd_ - direct_ >= 2) {
            value = static_cast<WORD>(direct_[0] | (direct_[1] << 8));
            direct_ += 2;
            return true;
        }
        return ReadU16Slow(value);
    }
    bool ReadU32(DWORD& value) {
        if (directEnd_ - direct_ >= 4) {
            value = static_cast<DWORD>(direct_[0]) | (static_cast<DWORD>(direct_[1]) << 8) |
                    (static_cast<DWORD>(direct_[2]) << 16) | (static_cast<DWORD>(direct_[3]) << 24);
            direct_ += 4;
            return true;
        }
        return ReadU32Slow(value);
    }
    bool WriteU8(BYTE value);
    bool WriteU16(WORD value);
    bool WriteU32(DWORD value);

protected:
    // The unread bytes of a stream that holds them in memory and lends them to the field and
    // text reads above, which then take them without a virtual call (CSpanStream). Null for the
    // others, whose reads all go through Read.
    const std::uint8_t* direct_ = nullptr;
    const std::uint8_t* directEnd_ = nullptr;

private:
    bool ReadU16Slow(WORD& value);
    bool ReadU32Slow(DWORD& value);
    bool ReadStringBody(std::string& target, DWORD length, DWORD maximum);
    bool WriteStringWithLength(const char* text, DWORD maximum, unsigned width);
};

using StreamRef = ref_object<CStream>;

// A stream over a growable byte array that other holders may share.
class CMemoryStream : public CStream {
public:
    CMemoryStream(DWORD capacity, DWORD mode, DWORD growth);
    // Shares the array without copying; size = capacity = its element count.
    CMemoryStream(const ByteArray& bytes, DWORD mode, DWORD growth);
    // Copies count bytes; an empty range leaves the stream without a buffer.
    CMemoryStream(const void* bytes, DWORD count, DWORD mode, DWORD growth);

    bool IsClosed() const override;
    DWORD ReadSome(void* buffer, DWORD count) override;
    DWORD WriteSome(const void* buffer, DWORD count) override;
    bool Read(void* buffer, DWORD count) override;
    bool Write(const void* buffer, DWORD count) override;
    LONG GetKind() const override { return STREAM_KIND_MEMORY; }
    DWORD GetSize() const override { return size_; }
    bool Seek(LONG offset, DWORD origin) override;
    DWORD Tell() const override { return position_; }

    DWORD GetCapacity() const { return buffer_.size(); }
    DWORD GetMode() const { return mode_; }
    // The array the stream currently writes into (a growth replaces it).
    const ByteArray& GetBuffer() const { return buffer_; }

private:
    // Moves the position forward by count, growing by the rule; copies from source when given.
    DWORD Advance(const void* source, DWORD count);

    ByteArray buffer_;
    DWORD position_ = 0;
    DWORD size_ = 0;
    DWORD mode_ = 0;
    DWORD growth_ = 0;
};

// A read-only stream over bytes another owner keeps alive (a table record's inflated bytes) for
// the time it is read. It reads, seeks and answers as a read-only fixed memory stream over the
// same bytes would, but holds no array of its own and its field reads are not virtual calls.
class CSpanStream final : public CStream {
public:
    CSpanStream(const void* bytes, DWORD count)
        : begin_(static_cast<const std::uint8_t*>(bytes)) {
        direct_ = begin_;
        directEnd_ = begin_ != nullptr ? begin_ + count : nullptr;
    }

    bool IsClosed() const override { return begin_ == nullptr; }
    DWORD ReadSome(void* buffer, DWORD count) override;
    DWORD WriteSome(const void*, DWORD) override { return 0; }
    bool Read(void* buffer, DWORD count) override;
    bool Write(const void*, DWORD) override { return false; }
    LONG GetKind() const override { return STREAM_KIND_MEMORY; }
    DWORD GetSize() const override { return static_cast<DWORD>(directEnd_ - begin_); }
    bool Seek(LONG offset, DWORD origin) override;
    DWORD Tell() const override { return static_cast<DWORD>(direct_ - begin_); }

    // The next count bytes in place, the position moved past them; null (and no move) when fewer
    // are left.
    const std::uint8_t* Take(DWORD count) {
        if (static_cast<std::size_t>(directEnd_ - direct_) < count)
            return nullptr;
        const std::uint8_t* at = direct_;
        direct_ += count;
        return at;
    }

private:
    const std::uint8_t* begin_;
};

// A read-only window [start, start + length) onto another stream. It reads and seeks the
// inner stream directly, so the inner stream serves this window alone while it lives.
class CSubStream : public CStream {
public:
    CSubStream(const StreamRef& inner, LONG start, LONG length);

    bool SetRange(LONG start, LONG length);

    bool IsClosed() const override;
    DWORD ReadSome(void* buffer, DWORD count) override;
    DWORD WriteSome(const void*, DWORD) override { return 0; }
    bool Read(void* buffer, DWORD count) override;
    bool Write(const void*, DWORD) override { return false; }
    LONG GetKind() const override { return STREAM_KIND_SUB; }
    DWORD GetSize() const override;
    bool Seek(LONG offset, DWORD origin) override;
    DWORD Tell() const override;

private:
    bool Valid() const { return inner_.get(0) != nullptr && start_ >= 0 && length_ >= 0; }
    // Bytes left in the window from the inner position; 0 when the inner stream is outside it.
    DWORD Left() const;

    StreamRef inner_;
    LONG start_ = -1;
    LONG length_ = -1;
};

// A memory copy of the stream's bytes from its position: empty when the stream is closed, of
// unknown or zero size, already in memory, or the read falls short.
StreamRef CopyToMemoryStream(CStream& stream);
// Replaces the handle by its memory copy when one can be made.
void MakeMemoryResident(StreamRef& stream);

} // namespace bren
