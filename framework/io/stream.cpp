/*
 * Implements the field and string codecs shared by the streams, then a growable memory stream, a
 * span over borrowed bytes and a window onto another stream. The codecs rest on the virtual Read
 * and Write, with a short cut through direct_ for a stream that lends its bytes. Read and Write
 * succeed only for the full count, while ReadSome and WriteSome answer how much they moved. The
 * window keeps no position of its own and derives it from the inner stream's. The helpers at the
 * end turn a stream into a read-only memory copy.
 */
#include "framework/io/stream.h"

#include <algorithm>
#include <cstring>

namespace bren {

// ---------------------------------------------------------------------------------------------
// CStream

LONG CStream::GetRemaining() const {
    // The unsigned difference is reread as signed: size 10 at position 12 gives -2, and
    // CopyToMemoryStream turns such a negative answer away.
    return static_cast<LONG>(GetSize() - Tell());
}

// Reached when fewer than two bytes are lent. The value stays unchanged on failure, but a span
// with one byte left has that byte consumed.
bool CStream::ReadU16Slow(WORD& value) {
    unsigned char b[2];
    if (!Read(b, 2))
        return false;
    value = static_cast<WORD>(b[0] | (b[1] << 8));
    return true;
}

bool CStream::ReadU32Slow(DWORD& value) {
    unsigned char b[4];
    if (!Read(b, 4))
        return false;
    // Widened before the shift, since b[3] << 24 as an int could run into the sign bit.
    value = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) |
            (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
    return true;
}

bool CStream::WriteU8(BYTE value) {
    return Write(&value, 1);
}

bool CStream::WriteU16(WORD value) {
    const unsigned char b[2] = {static_cast<unsigned char>(value),
                                static_cast<unsigned char>(value >> 8)};
    return Write(b, 2);
}

bool CStream::WriteU32(DWORD value) {
    const unsigned char b[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return Write(b, 4);
}

// Consumes the whole field but keeps the text before the first zero: length 6 over "ab", a zero
// and "cde" gives "ab" and moves six bytes. Above the maximum, the body stays unread and the
// position rests just behind the length.
bool CStream::ReadStringBody(std::string& target, DWORD length, DWORD maximum) {
    target.clear();
    if (length > maximum)
        return false;
    if (direct_ != nullptr && static_cast<std::size_t>(directEnd_ - direct_) >= length) {
        const char* bytes = reinterpret_cast<const char*>(direct_);
        const void* zero = std::memchr(bytes, 0, length);
        target.assign(bytes, zero != nullptr ? static_cast<const char*>(zero) - bytes : length);
        direct_ += length;
        return true;
    }
    // Read in bounded pieces so a damaged length cannot make us allocate more than is there.
    std::string bytes;
    DWORD got = 0;
    while (got < length) {
        // 150000 bytes come as 65536, 65536 and 18928. A length of 0xFFFFFFFF over a short stream
        // costs little more than the bytes that exist.
        const DWORD piece = std::min<DWORD>(length - got, 65536);
        bytes.resize(static_cast<std::size_t>(got) + piece);
        if (!Read(bytes.data() + got, piece)) {
            target.clear();
            return false;
        }
        got += piece;
    }
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    target = std::move(bytes);
    return true;
}

bool CStream::ReadString8(std::string& target, DWORD maximum) {
    BYTE n = 0;
    if (!ReadU8(n)) {
        target.clear();
        return false;
    }
    // A length of 0 reads as an empty string, although the writers here store at least 1 because
    // they count the zero.
    return ReadStringBody(target, n, maximum);
}

bool CStream::ReadString16(std::string& target, DWORD maximum) {
    WORD n = 0;
    if (!ReadU16(n)) {
        target.clear();
        return false;
    }
    return ReadStringBody(target, n, maximum);
}

bool CStream::ReadString32(std::string& target, DWORD maximum) {
    DWORD n = 0;
    if (!ReadU32(n)) {
        target.clear();
        return false;
    }
    return ReadStringBody(target, n, maximum);
}

bool CStream::WriteStringWithLength(const char* text, DWORD maximum, unsigned width) {
    if (text == nullptr)
        return false;
    // Counts the terminating zero, so "abc" is stored as 4 and four bytes, and an empty text as 1
    // and a single zero.
    const std::size_t n = std::strlen(text) + 1;
    // A length that does not fit its field would corrupt the string, whatever the maximum.
    const std::size_t widthMax = width == 1 ? 0xFF : 0xFFFF;
    // Tested before anything is written, so a refused text leaves the stream as it was. With a
    // one-byte length the longest text has 254 characters.
    if (n > maximum || n > widthMax)
        return false;
    const bool lengthOk = width == 1 ? WriteU8(static_cast<BYTE>(n)) : WriteU16(static_cast<WORD>(n));
    return lengthOk && Write(text, static_cast<DWORD>(n));
}

bool CStream::WriteString8(const char* text, DWORD maximum) {
    return WriteStringWithLength(text, maximum, 1);
}

bool CStream::WriteString16(const char* text, DWORD maximum) {
    return WriteStringWithLength(text, maximum, 2);
}

// ---------------------------------------------------------------------------------------------
// CMemoryStream

CMemoryStream::CMemoryStream(DWORD capacity, DWORD mode, DWORD growth)
    : buffer_(MakeByteArray(capacity)), mode_(mode), growth_(growth) {}

// The bytes count as present data, readable from position 0. Writes go into the shared array,
// where its other holders see them, until a growth replaces it.
CMemoryStream::CMemoryStream(const ByteArray& bytes, DWORD mode, DWORD growth)
    : buffer_(bytes), size_(bytes.size()), mode_(mode), growth_(growth) {}

// size_ is taken from buffer_, which must therefore stay declared before it in the class.
CMemoryStream::CMemoryStream(const void* bytes, DWORD count, DWORD mode, DWORD growth)
    : buffer_(bytes != nullptr ? MakeByteArray(bytes, count) : ByteArray()),
      size_(buffer_.size()), mode_(mode), growth_(growth) {}

bool CMemoryStream::IsClosed() const {
    return buffer_.get(0) == nullptr;
}

DWORD CMemoryStream::ReadSome(void* buffer, DWORD count) {
    unsigned char* data = &buffer_[0]; // an array-less stream raises "null" here
    // Bounded by the data size: bytes between size and capacity were never written.
    if (position_ >= size_)
        return 0;
    const DWORD m = std::min(count, size_ - position_);
    if (m != 0)
        std::memcpy(buffer, data + position_, m);
    position_ += m;
    return m;
}

// Serves both writes and forward seeks, and answers how far the position really moved. Without a
// source the bytes passed over are not set, yet they count towards size_. Position never ends up
// beyond size_.
DWORD CMemoryStream::Advance(const void* source, DWORD count) {
    const DWORD capacity = buffer_.size();
    // Summed in 64 bits, because position plus count can pass the 32-bit range.
    const std::uint64_t needed = static_cast<std::uint64_t>(position_) + count;
    if (needed > capacity) {
        const DWORD kind = growth_ >> 16;
        const DWORD step = growth_ & 0xFFFF;
        std::uint64_t grown = 0;
        // Kind 1 multiplies. With GROWTH_DOUBLE, capacity 512 and 1100 bytes needed, grown goes
        // 1024, then 2048; an empty array starts at 512. A factor below 2 is refused because the
        // loop would never reach the needed size.
        if (kind == 1 && step >= 2) {
            grown = capacity != 0 ? static_cast<std::uint64_t>(capacity) * step : 512;
            while (grown < needed && grown <= 0xFFFFFFFFu)
                grown *= step;
        } else if (kind == 2 && step != 0) {
            // Kind 2 adds: a step of 256 on capacity 100 with 700 needed goes 356, 612, 868.
            grown = static_cast<std::uint64_t>(capacity) + step;
            while (grown < needed && grown <= 0xFFFFFFFFu)
                grown += step;
        }
        // Without a usable rule grown is still 0, and needed is at least 1 here, so that case
        // falls to the cut below.
        if (grown >= needed && grown <= 0xFFFFFFFFu) {
            ByteArray bigger = MakeByteArray(static_cast<DWORD>(grown));
            if (size_ != 0)
                std::memcpy(bigger.get(0), buffer_.get(0), size_);
            // Other holders keep the old array and no longer see what is written here.
            buffer_ = bigger;
        } else {
            // Fixed capacity, an unusable rule, or no room within 32 bits: cut at the capacity.
            count = capacity > position_ ? capacity - position_ : 0;
        }
    }
    if (source != nullptr && count != 0)
        std::memcpy(buffer_.get(0) + position_, source, count);
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

DWORD CMemoryStream::WriteSome(const void* buffer, DWORD count) {
    if (buffer == nullptr)
        return 0;
    return Advance(buffer, count);
}

bool CMemoryStream::Read(void* buffer, DWORD count) {
    if ((mode_ & STREAM_GENERIC_READ) == 0)
        return false;
    // A short read still copies what is left and moves the position to the end. The access bits
    // are tested in Read and Write, not in ReadSome and WriteSome.
    return ReadSome(buffer, count) == count;
}

bool CMemoryStream::Write(const void* buffer, DWORD count) {
    if ((mode_ & STREAM_GENERIC_WRITE) == 0)
        return false;
    return WriteSome(buffer, count) == count;
}

// A forward seek runs through Advance and can enlarge the stream: with GROWTH_DOUBLE and capacity
// 512, seeking to 600 makes the capacity 1024 and, from an empty stream, the size 600. Backward
// seeks just lower the position.
bool CMemoryStream::Seek(LONG offset, DWORD origin) {
    const DWORD savedPosition = position_;
    const DWORD savedSize = size_;
    if (origin > STREAM_SEEK_END)
        return false;
    if (offset >= 0) {
        if (origin == STREAM_SEEK_BEGIN)
            position_ = 0;
        else if (origin == STREAM_SEEK_END)
            position_ = size_;
        if (Advance(nullptr, static_cast<DWORD>(offset)) == static_cast<DWORD>(offset))
            return true;
        // Advance has already moved as far as the capacity allowed, so both values are put back.
        position_ = savedPosition;
        size_ = savedSize;
        return false;
    }
    if (origin == STREAM_SEEK_BEGIN)
        return false;
    if (origin == STREAM_SEEK_END)
        position_ = size_;
    // Negated in 64 bits, as the lowest LONG has no positive counterpart.
    const std::uint64_t back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(offset));
    if (back > position_) {
        position_ = savedPosition;
        return false;
    }
    position_ -= static_cast<DWORD>(back);
    return true;
}

// ---------------------------------------------------------------------------------------------
// CSpanStream

DWORD CSpanStream::ReadSome(void* buffer, DWORD count) {
    const DWORD m = std::min<DWORD>(count, static_cast<DWORD>(directEnd_ - direct_));
    if (m != 0)
        std::memcpy(buffer, direct_, m);
    // direct_ is the position itself, which keeps the inline field reads of CStream in step with
    // these calls.
    direct_ += m;
    return m;
}

bool CSpanStream::Read(void* buffer, DWORD count) {
    return ReadSome(buffer, count) == count;
}

bool CSpanStream::Seek(LONG offset, DWORD origin) {
    // A fixed memory stream's rules: no growth, so no place past the end.
    const DWORD size = GetSize();
    DWORD base = 0;
    if (origin == STREAM_SEEK_CURRENT)
        base = Tell();
    else if (origin == STREAM_SEEK_END)
        base = size;
    else if (origin != STREAM_SEEK_BEGIN)
        return false;
    // The end itself is a valid place: with size 10 and position 4, a relative seek accepts -4 to
    // 6.
    std::int64_t target = static_cast<std::int64_t>(base) + offset;
    if (offset < 0 && origin == STREAM_SEEK_BEGIN)
        return false;
    if (target < 0 || target > size)
        return false;
    direct_ = begin_ + target;
    return true;
}

// ---------------------------------------------------------------------------------------------
// CSubStream

CSubStream::CSubStream(const StreamRef& inner, LONG start, LONG length) : inner_(inner) {
    // The answer is dropped here; a refused range shows later through IsClosed.
    SetRange(start, length);
}

bool CSubStream::SetRange(LONG start, LONG length) {
    // Cleared first, so every refusal below leaves the window closed.
    start_ = -1;
    length_ = -1;
    CStream* inner = inner_.get(0);
    if (inner == nullptr || inner->IsClosed() || start < 0 || length < -1)
        return false;
    const DWORD size = inner->GetSize();
    if (size == STREAM_UNKNOWN || size < static_cast<DWORD>(start))
        return false;
    // A length of -1 reaches to the inner end: size 100 and start 40 give 60, while an explicit 61
    // is refused.
    std::int64_t len = length;
    if (length == -1)
        len = static_cast<std::int64_t>(size) - start;
    else if (static_cast<std::int64_t>(start) + length > size)
        return false;
    if (len > 0x7FFFFFFF)
        return false;
    // The inner stream is placed at the start, so a new window begins at its own position 0.
    if (!inner->Seek(start, STREAM_SEEK_BEGIN))
        return false;
    start_ = start;
    length_ = static_cast<LONG>(len);
    return true;
}

bool CSubStream::IsClosed() const {
    if (!Valid())
        return true;
    return inner_.get(0)->IsClosed();
}

// For start 40 and length 60, an inner position of 90 leaves 10, and 30 or 101 leaves 0. Callers
// test IsClosed first, because inner_ is used unchecked.
DWORD CSubStream::Left() const {
    const DWORD t = inner_.get(0)->Tell();
    const std::uint64_t end = static_cast<std::uint64_t>(start_) + static_cast<DWORD>(length_);
    if (t == STREAM_UNKNOWN || t < static_cast<DWORD>(start_) || t > end)
        return 0;
    return static_cast<DWORD>(end - t);
}

DWORD CSubStream::ReadSome(void* buffer, DWORD count) {
    if (IsClosed())
        return 0;
    const DWORD n = std::min(count, Left());
    if (n == 0)
        return 0;
    return inner_.get(0)->ReadSome(buffer, n);
}

bool CSubStream::Read(void* buffer, DWORD count) {
    // Tested before the inner stream is touched, so a request too large for the window does not
    // move the position, unlike in the memory and span streams.
    if (IsClosed() || Left() < count)
        return false;
    return inner_.get(0)->Read(buffer, count);
}

DWORD CSubStream::GetSize() const {
    if (IsClosed())
        return STREAM_UNKNOWN;
    return static_cast<DWORD>(length_);
}

bool CSubStream::Seek(LONG offset, DWORD origin) {
    if (IsClosed())
        return false;
    CStream* inner = inner_.get(0);
    std::int64_t target = 0;
    switch (origin) {
    case STREAM_SEEK_BEGIN:
        if (offset < 0)
            return false;
        target = static_cast<std::int64_t>(start_) + offset;
        break;
    case STREAM_SEEK_CURRENT: {
        const DWORD t = inner->Tell();
        if (t == STREAM_UNKNOWN)
            return false;
        // The inner position is already absolute, so start_ is not added.
        target = static_cast<std::int64_t>(t) + offset;
        break;
    }
    case STREAM_SEEK_END:
        if (offset > 0)
            return false;
        target = static_cast<std::int64_t>(start_) + length_ + offset;
        break;
    default:
        return false;
    }
    if (target < start_ || target > static_cast<std::int64_t>(start_) + length_)
        return false;
    return inner->Seek(static_cast<LONG>(target), STREAM_SEEK_BEGIN);
}

DWORD CSubStream::Tell() const {
    if (IsClosed())
        return STREAM_UNKNOWN;
    const DWORD t = inner_.get(0)->Tell();
    const std::uint64_t end = static_cast<std::uint64_t>(start_) + static_cast<DWORD>(length_);
    if (t == STREAM_UNKNOWN || t < static_cast<DWORD>(start_) || t > end)
        return STREAM_UNKNOWN;
    return t - static_cast<DWORD>(start_);
}

// ---------------------------------------------------------------------------------------------
// Whole-stream copies

StreamRef CopyToMemoryStream(CStream& stream) {
    // A CSpanStream answers the memory kind too and is therefore not copied either.
    if (stream.IsClosed() || stream.GetKind() == STREAM_KIND_MEMORY)
        return StreamRef();
    const DWORD size = stream.GetSize();
    if (size == 0 || size == STREAM_UNKNOWN)
        return StreamRef();
    // The read starts at the position, so only bytes that are really left can fill the copy.
    const LONG remaining = stream.GetRemaining();
    // In effect the position must be at the beginning: 100 bytes at position 10 leave 90, and no
    // copy is made.
    if (remaining < 0 || static_cast<DWORD>(remaining) < size)
        return StreamRef();
    ByteArray bytes = MakeByteArray(size);
    if (!stream.Read(bytes.get(0), size))
        return StreamRef();
    return StreamRef(new CMemoryStream(bytes, STREAM_GENERIC_READ, GROWTH_FIXED), true);
}

void MakeMemoryResident(StreamRef& stream) {
    CStream* s = stream.get(0);
    if (s == nullptr)
        return;
    StreamRef copy = CopyToMemoryStream(*s);
    // When no copy can be made, the caller keeps its original stream.
    if (copy.get(0) != nullptr)
        stream = copy;
}

} // namespace bren
