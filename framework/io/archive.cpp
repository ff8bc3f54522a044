/*
 * Loads the index of a packed archive into a map from extension to name to info record, and opens
 * entries from it. Open looks an entry up and returns either a window on the archive file, for
 * codecs that pass bytes through, or a memory stream of the decoded bytes; when neither works it
 * turns to the fallback folders. The index itself is encoded, so a codec with the id CODEC_BREN
 * must be registered before Load. Decoded entries are read through the one shared file_, whose
 * position each such read moves.
 */
#include "framework/io/archive.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/path.h"

namespace bren {

namespace {

[[noreturn]] void Fail(const char* message) {
    throw Common::CException(message);
}

} // namespace

CArchive::CArchive() {
    AddCodec(CodecRef(new CPlainCodec()));
    AddCodec(CodecRef(new CBlobCodec()));
    AddCodec(CodecRef(new CZlibCodec()));
}

CArchive::~CArchive() {
    // An exception leaving a destructor would end the program, so it is logged here.
    try {
        Close();
    } catch (...) {
        LogCaughtException();
    }
}

void CArchive::AddCodec(const CodecRef& codec) {
    // A codec with an id already present replaces the earlier one; a null codec is ignored.
    if (codec)
        codecs_[codec->GetId()] = codec;
}

CodecRef CArchive::FindCodec(std::uint32_t id) const {
    const auto it = codecs_.find(id);
    return it == codecs_.end() ? CodecRef() : it->second;
}

void CArchive::Close() {
    file_.Close();
    // The header words return to their initial values. The fallback folders are dropped as well,
    // so after a Load that closed an open archive or failed they must be added again; the codecs
    // stay.
    header1_ = 0x10000;
    header2_ = 0;
    index_.clear();
    fallback_.Clear();
}

void CArchive::ReadEntryInfo(CStream& index, CArchiveEntryInfo& info) {
    // The pieces add up to 8 + 20 + 4 * 4 = 44 bytes, exactly the size of raw. The last three
    // start at 32, 36 and 40, where StoredSize, Offset and CodecId read them.
    static constexpr std::uint32_t pieces[] = {8, 20, 4, 4, 4, 4};
    std::uint32_t at = 0;
    for (std::uint32_t n : pieces) {
        if (!index.Read(info.raw.data() + at, n))
            Fail("Failed Read Info");
        at += n;
    }
}

void CArchive::ReadEntryList(CStream& index, EntryMap& entries) {
    DWORD count = 0;
    // An unreadable count makes the list empty and does not end the load at this point.
    if (!index.ReadU32(count))
        count = 0;
    // Every entry either takes its 44 info bytes or ends the load, so a damaged count
    // cannot run on past the index.
    for (DWORD i = 0; i < count; ++i) {
        std::string name;
        index.ReadString8(name, 255);
        CArchiveEntryInfo info;
        ReadEntryInfo(index, info);
        // When a name occurs twice, the later record wins.
        entries[name] = info;
    }
}

void CArchive::ReadIndex(const std::string& path) {
    // Sharing for reading is needed because OpenRange opens the same file again while this handle
    // is still open.
    if (!file_.Open(true, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, path))
        Fail("Failed Read Header");
    DWORD magic = 0, size = 0;
    if (!file_.ReadU32(magic) || magic != ARCHIVE_MAGIC)
        Fail("Failed Read Header");
    // The header is four 32-bit words: the magic, two words kept for the getters, and the size of
    // the encoded index that follows directly.
    if (!file_.ReadU32(header1_) || !file_.ReadU32(header2_) || !file_.ReadU32(size))
        Fail("Failed Read Header");
    if (size == 0 || size >= 0x80000000u)
        throw Common::CNullPointerException("null");
    // The index must be there before room is made for it.
    const LONG remaining = file_.GetRemaining();
    if (remaining < 0 || static_cast<DWORD>(remaining) < size)
        Fail("Failed Read FileStructure");
    ByteArray encoded = MakeByteArray(size);
    if (!file_.Read(encoded.get(), size))
        Fail("Failed Read FileStructure");
    CodecRef bren = FindCodec(CODEC_BREN);
    ByteArray decoded = bren->Decode(encoded);
    // The encoded copy is no longer needed, so it is not held while the index is parsed.
    encoded.release();
    CMemoryStream index(decoded, GENERIC_READ, GROWTH_FIXED);
    if (index.IsClosed())
        Fail("file is bad");
    DWORD extensions = 0;
    if (!index.ReadU32(extensions))
        Fail("Failed Read ExtNum");
    for (DWORD i = 0; i < extensions; ++i) {
        std::string extension;
        if (!index.ReadString8(extension, 255))
            Fail("Failed Read Ext");
        EntryMap entries;
        ReadEntryList(index, entries);
        // A repeated extension replaces the earlier list; the two are not merged.
        index_[extension] = std::move(entries);
    }
}

bool CArchive::Load(const std::string& path) {
    if (!file_.IsClosed())
        Close();
    try {
        ReadIndex(path);
        return true;
    } catch (...) {
        LogCaughtException();
    }
    // Drops whatever part of the index and header was already read. Close gets its own try block
    // because Load must not throw.
    try {
        Close();
    } catch (...) {
        ReportCaughtException();
    }
    return false;
}

std::string CArchive::Resolve(const std::string& name) {
    return fallback_.Resolve(name);
}

const CArchiveEntryInfo* CArchive::Find(const std::string& extension, const std::string& name) const {
    const auto ext = index_.find(extension);
    if (ext == index_.end())
        return nullptr;
    // Names are compared exactly, upper and lower case included.
    const auto entry = ext->second.find(name);
    return entry == ext->second.end() ? nullptr : &entry->second;
}

StreamRef CArchive::OpenRange(std::uint32_t offset, std::uint32_t size) {
    // Both values are cast to a signed LONG below, so anything from 0x80000000 up is refused
    // first.
    if (offset >= 0x80000000u || size >= 0x80000000u)
        return StreamRef();
    // The stream gets a handle of its own, so reading it does not move the position of file_, and
    // several entries can be read side by side.
    StreamRef file = OpenFileForReading(file_.GetPath());
    if (!file)
        return StreamRef();
    StreamRef sub(new CSubStream(file, static_cast<LONG>(offset), static_cast<LONG>(size)));
    if (sub->IsClosed())
        return StreamRef();
    return sub;
}

StreamRef CArchive::OpenEntry(const CArchiveEntryInfo& info) {
    const std::uint32_t offset = info.Offset();
    const std::uint32_t size = info.StoredSize();
    // An id that no codec has is never opened with another codec.
    CodecRef codec = FindCodec(info.CodecId());
    // The order matters: the offset is checked before its cast to LONG, and the seek prepares the
    // read further down.
    if (!codec || offset >= 0x80000000u || !file_.Seek(static_cast<LONG>(offset), FILE_BEGIN))
        return StreamRef();
    if (codec->IsPassThrough())
        return OpenRange(offset, size);
    // Stored bytes must be there in full before room is made for them.
    const DWORD fileSize = file_.GetSize();
    // Comparing with the remainder avoids the sum offset + size, which could wrap in 32 bits; the
    // test of offset before it keeps the subtraction from wrapping. With a file of 1000 bytes and
    // offset 900, a size of 200 exceeds the 100 left and is refused.
    if (size == 0 || fileSize == STREAM_UNKNOWN || offset > fileSize || size > fileSize - offset)
        return StreamRef();
    ByteArray stored = MakeUnfilledByteArray(size);
    if (!file_.Read(stored.get(), size))
        return StreamRef();
    ByteArray decoded;
    try {
        decoded = codec->Decode(stored);
    } catch (const Common::CException&) {
        return StreamRef(); // an empty payload: damaged, read as not found
    }
    StreamRef stream(new CMemoryStream(decoded, GENERIC_READ, GROWTH_FIXED));
    if (stream->IsClosed())
        return StreamRef();
    return stream;
}

StreamRef CArchive::OpenFallback(const std::string& name) {
    const std::string path = Resolve(name);
    if (path.empty())
        return StreamRef();
    return OpenFileForReading(path);
}

StreamRef CArchive::Open(const std::string& name) {
    if (!file_.IsClosed()) {
        const PathParts parts = SplitPath(name);
        // Entries without an extension are looked up under ".".
        const std::string extension = parts.ext.empty() ? "." : parts.ext;
        if (const CArchiveEntryInfo* info = Find(extension, parts.name)) {
            StreamRef stream = OpenEntry(*info);
            if (stream)
                return stream;
        }
    }
    // The folders are asked with the full name, not the split parts.
    return OpenFallback(name);
}

// Takes the extension as the index spells it, "." for none, and does not try the fallback folders.
StreamRef CArchive::OpenStored(const std::string& extension, const std::string& name) {
    const CArchiveEntryInfo* info = Find(extension, name);
    if (info == nullptr || file_.IsClosed())
        return StreamRef();
    return OpenRange(info->Offset(), info->StoredSize());
}

bool CArchive::MatchesName(const std::string& path, bool anywhere) const {
    for (const std::string& name : names_) {
        if (anywhere) {
            // The leading backslash ties the match to the start of a path part: "b.cr" is found in
            // "x\b.cr" but not in "x\ab.cr".
            if (path.find("\\" + name) != std::string::npos)
                return true;
        } else if (path == name) {
            return true;
        }
    }
    return false;
}

} // namespace bren
