/*
 * Loads message files and looks up their texts by key. A request goes to the cache, which on a
 * miss has LoadMsgFile open the stream and build a CMsg; its load pulls the includes through the
 * same cache, so loading is recursive. Only the keys are inflated then, while each text is read
 * later by seeking in the stream, which must therefore stay open. The inflater and the set of
 * running loads are shared by all files without a lock, so loads and reads must not run in
 * parallel.
 */
#include "game/ui/messages/msg_file.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/io/stream_util.h"
#include "framework/io/zlib.h"
#include "game/resource/media.h"

namespace thv {

namespace {

// Inflated keys or texts beyond this are damage (or a bomb), not a conversation.
constexpr std::uint32_t kInflateLimit = 16u << 20;

bren::CZlib& MsgZlib()
{
    static bren::CZlib zlib(1024, 1024, -1);
    return zlib;
}

// The files whose load is running: an include met again closes a cycle.
std::set<std::string>& LoadingFiles()
{
    static std::set<std::string> names;
    return names;
}

// Marks a name as loading for the life of the object, so every return and every exception takes
// the mark off again. Only the object that really inserted the name erases it; a nested mark for
// the same name leaves the outer one standing.
class CLoadingMark {
public:
    explicit CLoadingMark(const std::string& name) : inserted_(LoadingFiles().insert(name).second), name_(name) {}
    ~CLoadingMark()
    {
        if (inserted_)
            LoadingFiles().erase(name_);
    }
    CLoadingMark(const CLoadingMark&) = delete;
    CLoadingMark& operator=(const CLoadingMark&) = delete;

private:
    bool inserted_;
    std::string name_;
};

// Bytes left behind the stream's position; 0 when it cannot tell.
std::uint64_t Remaining(bren::CStream& stream)
{
    const DWORD pos = stream.Tell();
    const DWORD size = stream.GetSize();
    // A position with its top bit set, such as 0xFFFFFFFF, turns negative and counts as a failure.
    // The second test keeps the unsigned subtraction from wrapping to a huge remainder.
    if (static_cast<LONG>(pos) < 0 || pos > size)
        return 0;
    return size - pos;
}

// Reads exactly count bytes, refusing a count beyond the stream's end before allocating.
bren::ByteArray ReadBlock(bren::CStream& stream, std::uint32_t count)
{
    if (count == 0 || count > Remaining(stream))
        return {};
    bren::ByteArray bytes = bren::MakeByteArray(count);
    if (!stream.Read(bytes.get(), count))
        return {};
    return bytes;
}

// Unsigned bytes from the first; a prefix sorts first.
int CompareKey(const char* a, std::uint32_t aLength, const char* b, std::uint32_t bLength)
{
    // Find needs the file's keys stored in exactly this order. The bytes compare as unsigned, so
    // 0xE9 sorts after "z". For "ab" and "abc" the first two bytes tie and the shorter length
    // gives -1.
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0)
        return c;
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

} // namespace

CMsg::CMsg(const std::string& name, const bren::StreamRef& stream) : name_(name), stream_(stream)
{
    // Without a stream the load is skipped and the key index stays empty, which makes a later Get
    // throw.
    if (stream_ && !load(name, stream))
        throw bren::Common::CException("Failed CMsg::load");
}

bool CMsg::Fail(const char* step)
{
    bren::WriteLog(std::string("Failed CMsg::load ") + step, "");
    return false;
}

bool CMsg::load(const std::string& name, const bren::StreamRef& stream)
{
    // Results of an earlier load are dropped first. Whenever load answers false the key index is
    // empty, so Get throws and never searches half-loaded keys.
    tablePosition_ = -1;
    name_ = name;
    stream_ = stream;
    includes_.clear();
    keyBuffer_.release();
    keyIndex_.clear();
    // Must stand before the includes are read and last until load returns. If a.msg includes b.msg
    // and that includes a.msg, the inner load finds a.msg marked and fails; the exception from
    // building b.msg then passes out through the load of a.msg.
    const CLoadingMark loading(name);
    bren::CStream& s = *stream;

    if (!s.Seek(0, bren::STREAM_SEEK_BEGIN))
        return Fail("Seek Top");
    char magic[4];
    if (!s.Read(magic, 4))
        return Fail("Read Header");
    if (std::memcmp(magic, "msg\0", 4) != 0)
        return Fail("Invalid Header");
    DWORD includeCount = 0;
    if (!s.ReadU32(includeCount))
        return Fail("Read Includes");
    for (DWORD i = 0; i < includeCount; ++i) {
        std::string include;
        if (!s.ReadString8(include, 255))
            return Fail("Read Include");
        // A file that includes itself, directly or round others, would load without end.
        if (LoadingFiles().count(include) != 0)
            return Fail("Read Include");
        includes_.push_back(GetMsgCache().Get(include));
    }
    DWORD count = 0;
    if (!s.ReadU32(count))
        return Fail("Read Num");
    // Refuses zero as well as counts from 0x80000000 up, so a file that has includes but no keys
    // of its own does not load.
    if (static_cast<std::int32_t>(count) <= 0)
        return Fail("Read Num");
    DWORD packed = 0;
    // A failed read, a bad size and a failed inflation all leave the key buffer empty, so the
    // single test below catches them.
    if (s.ReadU32(packed))
        if (bren::ByteArray stored = ReadBlock(s, packed))
            keyBuffer_ = MsgZlib().Decompress(stored.get(), stored.size(), kInflateLimit);
    if (!keyBuffer_)
        return Fail("Read KeyBuffer");
    // The position table starts right behind the packed keys, where the stream stands now. Without
    // includes and with 100 packed bytes that is 16 + 100 = 116, and the entry of key 2 lies at
    // 116 + 8 = 124.
    const DWORD position = s.Tell();
    if (static_cast<LONG>(position) < 0)
        return Fail("GetPos");
    tablePosition_ = position;

    // Every key needs its zero byte inside the buffer.
    const char* bytes = reinterpret_cast<const char*>(keyBuffer_.get());
    const std::uint32_t size = keyBuffer_.size();
    // Each key takes at least its zero byte, so there cannot be more keys than bytes; a damaged
    // count cannot force a huge reservation.
    keyIndex_.reserve(std::min<std::uint32_t>(count, size));
    // Walks from zero byte to zero byte. In "a", 0, "bc", 0 the first key has length 1 and the
    // next starts at 2; that one has length 2 and moves the offset to 5, the buffer's end, where a
    // third key would fail.
    std::uint32_t at = 0;
    for (DWORD i = 0; i < count; ++i) {
        const void* end = at < size ? std::memchr(bytes + at, 0, size - at) : nullptr;
        if (end == nullptr) {
            // The entries point into the key buffer, so they must not outlive it.
            keyIndex_.clear();
            keyBuffer_.release();
            tablePosition_ = -1;
            return Fail("Read KeyBuffer");
        }
        const auto length = static_cast<std::uint32_t>(static_cast<const char*>(end) - (bytes + at));
        keyIndex_.push_back(MsgKeyEntry{bytes + at, length});
        at += length + 1;
    }
    return true;
}

std::int32_t CMsg::Find(const std::string& key) const
{
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(key.c_str()));
    // The search stops at the first key not less than the wanted one, which may be a different
    // key: with "a" and "c" stored, "b" lands on "c". Hence the equality test afterwards.
    auto it = std::lower_bound(keyIndex_.begin(), keyIndex_.end(), key, [length](const MsgKeyEntry& e, const std::string& k) {
        return CompareKey(e.key, e.length, k.c_str(), length) < 0;
    });
    if (it == keyIndex_.end() || CompareKey(it->key, it->length, key.c_str(), length) != 0)
        return -1;
    return static_cast<std::int32_t>(it - keyIndex_.begin());
}

bren::ByteArray CMsg::Get(const std::string& key)
{
    if (keyIndex_.empty())
        throw bren::Common::CNullPointerException("null");
    // The file's own keys win over its includes, and earlier includes over later ones. A key found
    // here whose text cannot be read yields the failure message, and the includes are not asked.
    const std::int32_t index = Find(key);
    if (index >= 0)
        return ReadText(index, key);
    for (const MsgRef& include : includes_)
        if (bren::ByteArray text = include->Get(key))
            return text;
    return {};
}

bren::ByteArray CMsg::ReadText(std::int32_t index, const std::string& key)
{
    bren::CStream& s = *stream_;
    const char* step = nullptr;
    bren::ByteArray text;
    DWORD block = 0, packed = 0;
    // Computed in 64 bits so that it cannot wrap before the check against the signed 32-bit range
    // of Seek.
    const std::int64_t entry = tablePosition_ + 4 * static_cast<std::int64_t>(index);
    // Each branch runs only if the steps before it worked, so step names the first failure and
    // stays null on success. ReadBlock reports a count of 0 as a failure, so a packed size of 0
    // gets its own empty array and the outcome is left to Decompress.
    if (entry > 0x7FFFFFFF || !s.Seek(static_cast<LONG>(entry), bren::STREAM_SEEK_BEGIN))
        step = "offset/s";
    else if (!s.ReadU32(block))
        step = "offset/r";
    else if (block > 0x7FFFFFFFu || !s.Seek(static_cast<LONG>(block), bren::STREAM_SEEK_BEGIN))
        step = "data/s";
    else if (!s.ReadU32(packed))
        step = "size/r";
    else if (bren::ByteArray stored = packed == 0 ? bren::MakeByteArray(0) : ReadBlock(s, packed); packed != 0 && !stored)
        step = "data/r";
    else if (!(text = MsgZlib().Decompress(stored.get(), stored.size(), kInflateLimit)))
        step = "decode";
    if (step == nullptr)
        return text;
    // The failure becomes the text itself, for instance "data/r:greeting", so callers get
    // something to show.
    const std::string failure = std::string(step) + ":" + std::string(key.c_str());
    bren::WriteLog(failure, "");
    return bren::MakeByteArray(failure.data(), static_cast<std::uint32_t>(failure.size()));
}

CMsgCache::EntryRef CMsgCache::FindOrLoad(const std::string& key)
{
    if (EntryRef hit = Find(key))
        return hit;
    // Loading may come back into this method for the file's includes, which are then inserted
    // before the file itself.
    MsgRef file = Load(key);
    return Insert(key, file);
}

CMsgCache& GetMsgCache()
{
    // Never destroyed: files still held at exit close with the process.
    static CMsgCache* cache = [] {
        auto* c = new CMsgCache();
        c->SetName("msg");
        c->SetCapacity(kMsgCacheCapacity);
        c->SetLoader(&LoadMsgFile);
        return c;
    }();
    return *cache;
}

MsgRef LoadMsgFile(const std::string& name)
{
    bren::StreamRef stream = OpenResource(name);
    // Needed before the constructor, which would accept an empty stream and build a file without
    // keys.
    bren::ThrowIfNotFound(stream, name);
    return MsgRef(new CMsg(name, stream));
}

} // namespace thv
