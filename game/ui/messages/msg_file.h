#pragma once
// Message files (".msg"): text keys mapped to markup texts, with includes searched for the keys a
// file lacks. A CMsg keeps its keys inflated in memory for a binary search and reads each text
// from its still open stream when asked, inflating it each time. Loaded files are shared through
// the resource cache "msg".
//
// The file: "msg\0", u32 include count, per include a length byte (counting a zero) and the name,
// u32 key count N, u32 packed size P and P bytes of zlib inflating to N zero-terminated keys in
// unsigned byte order, then N u32 text positions; a text is a u32 packed size and that many
// bytes of zlib. All integers little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/byte_array.h"
#include "framework/io/stream.h"
#include "game/world/visual/resource_cache.h"

namespace thv {

struct MsgKeyEntry {
    const char* key = nullptr; // inside the key buffer
    std::uint32_t length = 0;  // without the zero byte
};

class CMsg;
using MsgRef = bren::ref_object<CMsg>;

class CMsg {
public:
    // Loads the file at once; a failed load throws "Failed CMsg::load". An empty stream builds a
    // file without keys.
    CMsg(const std::string& name, const bren::StreamRef& stream);
    CMsg(const CMsg&) = delete;
    CMsg& operator=(const CMsg&) = delete;

    // Reads the header, the includes (through the cache) and the key index. A failing step is
    // logged as "Failed CMsg::load " + step and answered false.
    bool load(const std::string& name, const bren::StreamRef& stream);

    // The text of the key (bytes up to its first zero), here or else in the includes, depth
    // first; empty when no file holds it. A text that cannot be read gives step + ":" + key.
    // A file without keys throws CNullPointerException.
    bren::ByteArray Get(const std::string& key);

    const std::string& GetName() const { return name_; }
    const std::vector<MsgRef>& GetIncludes() const { return includes_; }
    std::size_t GetKeyCount() const { return keyIndex_.size(); }
    std::string GetKey(std::size_t i) const { return std::string(keyIndex_[i].key, keyIndex_[i].length); }

private:
    bool Fail(const char* step);
    // Index of the key, -1 when absent.
    std::int32_t Find(const std::string& key) const;
    bren::ByteArray ReadText(std::int32_t index, const std::string& key);

    std::string name_;
    std::vector<MsgRef> includes_;
    bren::ByteArray keyBuffer_;
    std::vector<MsgKeyEntry> keyIndex_;
    std::int64_t tablePosition_ = -1;
    bren::StreamRef stream_;
};

// The cache "msg": a miss loads the file (and its includes) first and only then drops the least
// recently used entry, so a failed load changes nothing.
class CMsgCache : public CResourceCache<std::string, MsgRef> {
public:
    EntryRef FindOrLoad(const std::string& key) override;
};

inline constexpr std::uint32_t kMsgCacheCapacity = 20;

// Named "msg", capacity 20, loader LoadMsgFile.
CMsgCache& GetMsgCache();
// Opens the name through the mount list ("NotFound:" + name thrown when missing) and loads it.
MsgRef LoadMsgFile(const std::string& name);

} // namespace thv
