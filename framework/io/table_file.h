#pragma once
// Table files (".tbl"): "tbl\0", a flags byte, the record count, a zlib key block, an offset
// table and one zlib stream per record. CTableFile reads the header and keys at once;
// CKeyedTable adds a key-index slot and a loaded bit per record so records parse on demand or
// all at once. The game's typed record tables derive from CKeyedTable and read their own keys
// and records.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/stream.h"
#include "framework/io/zlib.h"

namespace bren {

class CTableFile {
public:
    CTableFile();
    CTableFile(const CTableFile&) = delete;
    CTableFile& operator=(const CTableFile&) = delete;
    virtual ~CTableFile();

    // Reads header and keys and keeps the stream for on-demand reads. False (with a log entry
    // for header faults) on damaged input; an empty handle raises CNullPointerException.
    virtual bool Load(const StreamRef& stream);
    // Drops the stream; offset-table position -1; flags 1.
    virtual void Reset();
    // Drops the stream; false when there was none.
    virtual bool Close();
    virtual std::int32_t Count() const = 0;
    virtual void Resize(std::int32_t count);
    // Reads key i from the inflated key block (keys are read in order from one stream).
    virtual bool ReadKey(CStream& stream, std::int32_t index) = 0;
    // Parses record i from a stream over its inflated bytes.
    virtual bool ParseRecord(CStream& stream, std::int32_t index) = 0;
    // The inflated bytes of record i; empty on any failure. Raises CNullPointerException when
    // no stream is held.
    virtual ByteArray ReadRecord(std::int32_t index);

    std::uint8_t GetFlags() const { return flags_; }
    std::int32_t GetOffsetTablePosition() const { return offsetTable_; }
    const StreamRef& GetStream() const { return stream_; }

    // Record texts: a 4-byte-length binary string of any length.
    static bool ReadString(CStream& stream, std::string& target);

protected:
    // Logs word + code + "-" + the stream's description.
    void ReportTableError(const char* word, const char* code) const;
    // "free", the file's path, "memory", "proxy" or "unknown".
    std::string DescribeStream() const;
    // Inflates count stored bytes read from the stream; empty when they are not all there.
    ByteArray ReadInflated(CStream& stream, std::uint32_t count);

    StreamRef stream_;
    std::int32_t offsetTable_ = -1;
    std::uint8_t flags_ = 1;
    CZlib inflater_{1024, 1024, -1};
};

class CKeyedTable : public CTableFile {
public:
    // Load, and on any failure Clear, so no lookup reaches a key that was never read.
    bool Open(const StreamRef& stream);
    void Reset() override { Clear(); }
    // Reset, no record loaded, bits and slots emptied (and freed).
    virtual void Clear();
    std::int32_t Count() const override { return static_cast<std::int32_t>(slots_.size()); }
    void Resize(std::int32_t count) override;

    // Inflates and parses record i; the bytes on success, empty otherwise.
    ByteArray LoadRecord(std::int32_t index);
    // Parses every record not yet loaded, walking the records in sequence with one reused
    // buffer. Failures are reported ("read/s" and the like) and answered false; records
    // parsed before stay loaded.
    bool LoadAll();
    bool IsComplete() const { return Count() == loaded_; }

    bool IsLoaded(std::int32_t index) const {
        return index >= 0 && index < Count() && bits_[static_cast<std::size_t>(index)];
    }
    std::int32_t GetLoadedCount() const { return loaded_; }
    void* GetSlot(std::int32_t index) const {
        return index >= 0 && index < Count() ? slots_[static_cast<std::size_t>(index)] : nullptr;
    }

protected:
    void SetSlot(std::int32_t index, void* record) {
        if (index >= 0 && index < Count())
            slots_[static_cast<std::size_t>(index)] = record;
    }
    void MarkLoaded(std::int32_t index);
    // LoadAll's walk over the records from the first.
    template <class Stream>
    bool LoadAllFrom(Stream& stream);

    std::int32_t loaded_ = 0;
    std::vector<bool> bits_;
    std::vector<void*> slots_;
    std::vector<std::uint8_t> buffer_; // LoadAll's stored bytes, grown to the largest record
    std::vector<std::uint8_t> inflated_; // and their inflated bytes
};

} // namespace bren
