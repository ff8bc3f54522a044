#pragma once
// Packed archives (".cr"): a "CRFS" header, an index encoded as a BREN blob, and entries
// stored plain or through a codec. An archive is a resource provider with fallback folders
// asked for every name it cannot deliver.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/io/codec.h"
#include "framework/io/file_stream.h"
#include "framework/io/mount_list.h"

namespace bren {

inline constexpr std::uint32_t ARCHIVE_MAGIC = 0x53465243u; // "CRFS"
inline constexpr std::uint32_t ARCHIVE_INFO_SIZE = 44;

// The 44-byte info record of an entry; the reader uses only the last three fields.
struct CArchiveEntryInfo {
    std::array<std::uint8_t, ARCHIVE_INFO_SIZE> raw{};

    std::uint32_t Field(std::uint32_t at) const {
        return static_cast<std::uint32_t>(raw[at]) | (static_cast<std::uint32_t>(raw[at + 1]) << 8) |
               (static_cast<std::uint32_t>(raw[at + 2]) << 16) |
               (static_cast<std::uint32_t>(raw[at + 3]) << 24);
    }
    std::uint32_t StoredSize() const { return Field(32); }
    std::uint32_t Offset() const { return Field(36); }
    std::uint32_t CodecId() const { return Field(40); }
};

class CArchive : public CResourceProvider {
public:
    using EntryMap = std::map<std::string, CArchiveEntryInfo>;
    using Index = std::map<std::string, EntryMap>;

    CArchive();
    ~CArchive() override;

    // Never throws: failures are logged by kind ("Failed Read Header", "Failed Read
    // FileStructure", "file is bad", "Failed Read ExtNum", "Failed Read Ext", "Failed Read
    // Info") and leave the archive unloaded.
    bool Load(const std::string& path);
    void Close();
    bool IsLoaded() const { return !file_.IsClosed(); }

    // From the fallback folders only: an entry has no path.
    std::string Resolve(const std::string& name) override;
    // The entry as a stream; a missing or damaged entry falls back to the folders.
    StreamRef Open(const std::string& name) override;
    // The stored bytes of an entry, not decoded.
    virtual StreamRef OpenStored(const std::string& extension, const std::string& name);
    virtual bool MatchesName(const std::string& path, bool anywhere) const;

    void AddCodec(const CodecRef& codec);
    CodecRef FindCodec(std::uint32_t id) const;

    CFolderProvider& GetFallback() { return fallback_; }
    const Index& GetIndex() const { return index_; }
    std::uint32_t GetHeaderWord1() const { return header1_; }
    std::uint32_t GetHeaderWord2() const { return header2_; }
    const std::string& GetPath() const { return file_.GetPath(); }

private:
    void ReadIndex(const std::string& path);
    void ReadEntryList(CStream& index, EntryMap& entries);
    void ReadEntryInfo(CStream& index, CArchiveEntryInfo& info);
    const CArchiveEntryInfo* Find(const std::string& extension, const std::string& name) const;
    StreamRef OpenEntry(const CArchiveEntryInfo& info);
    StreamRef OpenFallback(const std::string& name);
    // A stream over [offset, offset + size) of a fresh handle on the archive file; empty when
    // the range is not inside the file.
    StreamRef OpenRange(std::uint32_t offset, std::uint32_t size);

    CFileStream file_;
    std::uint32_t header1_ = 0x10000;
    std::uint32_t header2_ = 0;
    Index index_;
    CFolderProvider fallback_{'\\'};
    std::map<std::uint32_t, CodecRef> codecs_;
    std::vector<std::string> names_;
};

} // namespace bren
