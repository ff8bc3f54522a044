#pragma once
// The game's named most-recently-used cache: a key maps to a loaded value, a miss loads through
// the cache's loader, and a full cache drops its least recently used entry. The visual caches
// ("Mesh", "Animation", "ExtensionFrame"), the behaviour, AI and message caches and the script
// libraries' chunk cache are instances of it.
//
// An entry is handed out as a counted reference: a caller that holds one keeps the entry's key
// and value alive after the cache dropped or cleared it. Main thread only; no locks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include "framework/core/ref_object.h"

namespace thv {

class CResourceCacheBase {
public:
    virtual ~CResourceCacheBase() = default;
    virtual void SetCapacity(std::uint32_t capacity) = 0;
    virtual void Clear() = 0;
};

template <class Key, class Value>
class CResourceCache : public CResourceCacheBase {
public:
    struct Entry {
        Key key;
        Value value;
    };
    using EntryRef = bren::ref_object<Entry>;
    using Loader = std::function<Value(const Key&)>;

    CResourceCache() = default;
    CResourceCache(const CResourceCache&) = delete;
    CResourceCache& operator=(const CResourceCache&) = delete;
    ~CResourceCache() override = default;

    // Entries beyond a lowered capacity stay until later misses drop them, one per miss. A
    // capacity of 0 would have a miss drop from an empty list: it is taken as 1.
    void SetCapacity(std::uint32_t capacity) override { capacity_ = capacity == 0 ? 1 : capacity; }
    void Clear() override { entries_.clear(); }
    virtual void SetName(const std::string& name) { name_ = name; }
    virtual const std::string& GetName() const { return name_; }
    virtual std::uint32_t GetCapacity() const { return capacity_; }
    virtual void SetLoader(Loader loader) { loader_ = std::move(loader); }
    bool HasLoader() const { return static_cast<bool>(loader_); }

    // The entry of the key, moved to the front; empty without a hit.
    EntryRef Find(const Key& key)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->key == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front();
            }
        }
        return EntryRef();
    }

    // The entry of the key, loaded on a miss. A loader's exception passes through, with the least
    // recently used entry already dropped and nothing added. A cache without a loader answers
    // a miss with an empty reference and drops nothing.
    virtual EntryRef FindOrLoad(const Key& key)
    {
        if (EntryRef hit = Find(key))
            return hit;
        if (!loader_)
            return EntryRef();
        DropForOne();
        Value value = Load(key);
        return PushFront(key, std::move(value));
    }

    // Stores the value under a key not yet present; a key already present moves to the front
    // and keeps its old value.
    virtual EntryRef Insert(const Key& key, const Value& value)
    {
        if (EntryRef hit = Find(key))
            return hit;
        DropForOne();
        return PushFront(key, value);
    }

    // A copy of the key's value (loaded on a miss); a default value where FindOrLoad answers
    // empty.
    virtual Value Get(const Key& key)
    {
        EntryRef entry = FindOrLoad(key);
        return entry ? entry->value : Value();
    }

    // The loader's value; a default value without a loader.
    virtual Value Load(const Key& key) { return loader_ ? loader_(key) : Value(); }

    std::size_t Count() const { return entries_.size(); }
    // The entries, most recently used first (tests, diagnostics).
    const std::list<EntryRef>& Entries() const { return entries_; }

private:
    void DropForOne()
    {
        if (!entries_.empty() && entries_.size() >= capacity_)
            entries_.pop_back();
    }
    EntryRef PushFront(const Key& key, Value value)
    {
        entries_.push_front(EntryRef(new Entry{key, std::move(value)}));
        return entries_.front();
    }

    std::uint32_t capacity_ = 10;
    std::list<EntryRef> entries_;
    std::string name_;
    Loader loader_;
};

} // namespace thv
