/*
 * Loads a table of a header, a compressed key block, one offset per record and the compressed
 * records, then reads records singly or in one walk. Load passes the keys to ReadKey and stores
 * the stream handle last, once everything before it has succeeded. ReadRecord finds a record
 * through the offset table, whereas LoadAll follows the records as they lie and skips those
 * already loaded. Inflated records go to ParseRecord, and bits_ and loaded_ remember which indexes
 * it accepted.
 */
#include "framework/io/table_file.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "framework/core/log.h"
#include "framework/io/file_stream.h"

namespace bren {

namespace {

// Bytes left from the position, or -1 when the stream cannot tell.
std::int64_t Remaining(const CStream& s) {
    const DWORD size = s.GetSize();
    const DWORD pos = s.Tell();
    if (size == STREAM_UNKNOWN || pos == STREAM_UNKNOWN)
        return -1;
    // Kept in 64 bits, so a size above 2 GB stays positive, which the LONG of GetRemaining could
    // not hold.
    return pos > size ? 0 : static_cast<std::int64_t>(size) - pos;
}

} // namespace

CTableFile::CTableFile() = default;
CTableFile::~CTableFile() = default;

void CTableFile::Reset() {
    stream_.release();
    offsetTable_ = -1;
    flags_ = 1;
}

// Drops the stream alone; offsetTable_ and flags_ stay as Load left them.
bool CTableFile::Close() {
    if (!stream_)
        return false;
    stream_.release();
    return true;
}

// Load calls this with the record count before the first ReadKey; the base has nothing to size.
void CTableFile::Resize(std::int32_t) {}

bool CTableFile::ReadString(CStream& stream, std::string& target) {
    // The maximum lets every length through; the piecewise read in ReadStringBody is what limits
    // the memory used.
    return stream.ReadString32(target, 0xFFFFFFFFu);
}

std::string CTableFile::DescribeStream() const {
    if (!stream_)
        return "free";
    switch (stream_->GetKind()) {
    case STREAM_KIND_FILE: {
        const auto* file = dynamic_cast<const CFileStream*>(stream_.get());
        return file != nullptr ? file->GetPath() : "unknown";
    }
    case STREAM_KIND_MEMORY:
        return "memory";
    case STREAM_KIND_SUB:
        return "proxy";
    default:
        return "unknown";
    }
}

// Load reports before it stores the handle, so its lines end in "-free", as in "read/h-free",
// while a walk over a memory table logs "read/s-memory".
void CTableFile::ReportTableError(const char* word, const char* code) const {
    WriteLog(std::string(word) + code + "-" + DescribeStream(), "");
}

ByteArray CTableFile::ReadInflated(CStream& stream, std::uint32_t count) {
    const std::int64_t left = Remaining(stream);
    // Checked before the allocation, so a damaged size does not reserve memory for bytes the
    // stream lacks. When the remainder is unknown, the read decides.
    if (count == 0 || (left >= 0 && count > left))
        return ByteArray();
    ByteArray stored = MakeByteArray(count);
    if (!stream.Read(stored.get(), count))
        return ByteArray();
    return inflater_.Decompress(stored.get(), count);
}

bool CTableFile::Load(const StreamRef& handle) {
    Reset();
    CStream& s = *handle; // an empty handle raises "null"
    char magic[4];
    if (!s.Read(magic, 4)) {
        ReportTableError("read/", "h");
        return false;
    }
    // The fourth byte must be zero as well, hence a comparison of four bytes and not of text.
    if (std::memcmp(magic, "tbl\0", 4) != 0) {
        ReportTableError("bad/", "h");
        return false;
    }
    if (!s.ReadU8(flags_)) {
        ReportTableError("read/", "e");
        return false;
    }
    DWORD n = 0, k = 0;
    if (!s.ReadU32(n)) {
        ReportTableError("read/", "n");
        return false;
    }
    if (!s.ReadU32(k)) {
        ReportTableError("read/", "kbs");
        return false;
    }
    const std::int64_t left = Remaining(s);
    if (left >= 0 && k > left) {
        ReportTableError("read/", "kb");
        return false;
    }
    // A negative count, or one whose offset table is not in the file, is damage.
    const std::int32_t count = static_cast<std::int32_t>(n);
    // The offsets need four bytes a record behind the key block: with 100 bytes left and 40 of
    // keys, 15 records fit and 16 are refused.
    if (count < 0 || (left >= 0 && static_cast<std::int64_t>(count) * 4 > left - k)) {
        ReportTableError("read/", "n");
        return false;
    }
    ByteArray stored = MakeByteArray(k);
    if (k != 0 && !s.Read(stored.get(), k)) {
        ReportTableError("read/", "kb");
        return false;
    }
    // Must come before the key loop, which hands ReadKey indexes up to count - 1.
    Resize(count);
    ByteArray keys = k != 0 ? inflater_.Decompress(stored.get(), k) : ByteArray();
    stored.release();
    // A table without records may have no key block.
    if (!keys && count > 0)
        return false; // the key block did not inflate: no key can be read
    CMemoryStream keyStream(keys, GENERIC_READ, GROWTH_FIXED);
    for (std::int32_t i = 0; i < count; ++i)
        if (!ReadKey(keyStream, i))
            return false;
    const DWORD position = s.Tell();
    // Later seeks take a signed offset. The test also catches STREAM_UNKNOWN.
    if (position >= 0x80000000u) {
        ReportTableError("pos/", "of");
        return false;
    }
    offsetTable_ = static_cast<std::int32_t>(position);
    stream_ = handle;
    return true;
}

ByteArray CTableFile::ReadRecord(std::int32_t index) {
    CStream& s = *stream_; // no stream: "null"
    if (index < 0 || index >= Count())
        return ByteArray();
    // With the table at 100, the entry of record 3 is at 112. It holds the record's absolute
    // offset, where a size field precedes the compressed bytes.
    const std::int64_t at = static_cast<std::int64_t>(offsetTable_) + 4 * static_cast<std::int64_t>(index);
    if (at > 0x7FFFFFFF || !s.Seek(static_cast<LONG>(at), FILE_BEGIN))
        return ByteArray();
    DWORD offset = 0, size = 0;
    if (!s.ReadU32(offset) || offset >= 0x80000000u || !s.Seek(static_cast<LONG>(offset), FILE_BEGIN))
        return ByteArray();
    if (!s.ReadU32(size))
        return ByteArray();
    return ReadInflated(s, size);
}

// ---------------------------------------------------------------------------------------------
// CKeyedTable

bool CKeyedTable::Open(const StreamRef& stream) {
    if (Load(stream))
        return true;
    // A failure after Resize can leave slots sized and some keys read, so the whole state is
    // dropped.
    Clear();
    return false;
}

void CKeyedTable::Clear() {
    CTableFile::Reset();
    loaded_ = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not promise.
    std::vector<bool>().swap(bits_);
    std::vector<void*>().swap(slots_);
    std::vector<std::uint8_t>().swap(buffer_);
    std::vector<std::uint8_t>().swap(inflated_);
}

void CKeyedTable::Resize(std::int32_t count) {
    if (count < 0)
        count = 0;
    slots_.resize(static_cast<std::size_t>(count), nullptr);
    bits_.resize(static_cast<std::size_t>(count), false);
}

void CKeyedTable::MarkLoaded(std::int32_t index) {
    // A record can be loaded again through LoadRecord, but it counts once.
    if (!bits_[static_cast<std::size_t>(index)]) {
        bits_[static_cast<std::size_t>(index)] = true;
        ++loaded_;
    }
}

ByteArray CKeyedTable::LoadRecord(std::int32_t index) {
    ByteArray bytes = ReadRecord(index);
    if (!bytes)
        return ByteArray();
    // The span borrows from bytes, which must outlive the parsing.
    CSpanStream record(bytes.get(0), bytes.size());
    if (!ParseRecord(record, index))
        return ByteArray();
    MarkLoaded(index);
    return bytes;
}

bool CKeyedTable::LoadAll() {
    CStream& s = *stream_; // no stream: "null"
    // A table held in memory is walked over its bytes in place, and the stream left where the
    // walk ends.
    auto* memory = s.GetKind() == STREAM_KIND_MEMORY ? dynamic_cast<CMemoryStream*>(&s) : nullptr;
    if (memory != nullptr && (memory->GetMode() & STREAM_GENERIC_READ) != 0 && !memory->IsClosed()) {
        CSpanStream bytes(memory->GetBuffer().get(0), memory->GetSize());
        const bool ok = LoadAllFrom(bytes);
        memory->Seek(static_cast<LONG>(bytes.Tell()), FILE_BEGIN);
        return ok;
    }
    return LoadAllFrom(s);
}

// Uses each size field to reach the next record and never reads the offsets, so it relies on
// records stored in index order without gaps.
template <class Stream>
bool CKeyedTable::LoadAllFrom(Stream& s) {
    // The records begin right behind the offsets: a table at 100 with 5 entries puts the first at
    // 120.
    const std::int64_t first = static_cast<std::int64_t>(offsetTable_) + 4 * static_cast<std::int64_t>(Count());
    if (first > 0x7FFFFFFF || !s.Seek(static_cast<LONG>(first), FILE_BEGIN)) {
        ReportTableError("seek/", "b");
        return false;
    }
    for (std::int32_t i = 0; i < Count(); ++i) {
        DWORD size = 0;
        if (!s.ReadU32(size)) {
            ReportTableError("read/", "s");
            return false;
        }
        if (bits_[static_cast<std::size_t>(i)]) {
            // Already parsed, so the stored bytes are stepped over; the size must fit a signed
            // seek.
            if (size >= 0x80000000u || !s.Seek(static_cast<LONG>(size), FILE_CURRENT)) {
                ReportTableError("seek/", "d");
                return false;
            }
            continue;
        }
        // The buffer grows only to sizes the stream really holds.
        const std::int64_t left = Remaining(s);
        if (size == 0 || (left >= 0 && size > left)) {
            ReportTableError("read/", "z");
            return false;
        }
        const std::uint8_t* stored = nullptr;
        if constexpr (std::is_same_v<Stream, CSpanStream>) {
            stored = s.Take(size); // in place: the size is within what is left
        } else {
            // buffer_ grows and never shrinks during the walk, so later records of equal or
            // smaller size reuse it.
            if (buffer_.size() < size)
                buffer_.resize(std::max<std::size_t>(size, 4096));
            if (!s.Read(buffer_.data(), size)) {
                ReportTableError("read/", "z");
                return false;
            }
            stored = buffer_.data();
        }
        // Inflated into one reused block and parsed in place: no block or stream object a record.
        const std::uint32_t inflated = inflater_.DecompressInto(stored, size, inflated_);
        if (inflated == 0) {
            ReportTableError("read/", "p");
            return false;
        }
        // Cut to the answered length. The next record overwrites these bytes, so ParseRecord must
        // copy whatever it keeps.
        CSpanStream record(inflated_.data(), inflated);
        if (!ParseRecord(record, i)) {
            ReportTableError("read/", "p");
            return false;
        }
        // Counted one by one, so a walk that stops early leaves the count true.
        MarkLoaded(i);
    }
    return true;
}

} // namespace bren
