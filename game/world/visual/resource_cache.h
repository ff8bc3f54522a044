#pragma once
// The game's named most-recently-used cache: a key maps to a loaded value, a miss loads through
// the cache's loader, and a full cache drops its least recently used entry. The visual caches
// ("Mesh", "Animation", "ExtensionFrame"), the behaviour, AI and message caches and the script
// libraries' chunk cache are instances of it.
//
// An entry is handed out as a counted reference: a caller that holds one keeps the entry's key
// and value alive after the cache dropped or cleared it. Main thread only; no locks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "framework/core/ref_object.h"

namespace thv {

class CResourceCacheBase {
public:
    virtual ~CResourceCacheBase() = default;
    virtual void SetCapacity(std::uint32_t capacity) = 0;
    virtual void Clear() = 0;
};

// Lookups go through a hash index of the entries, so a large cache costs no more per hit than a
// small one.
template <class Key, class Value, class Hash = std::hash<Key>>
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
    void Clear() override
    {
        index_.clear();
        entries_.clear();
        dropped_.clear();
        droppedIndex_.clear();
    }
    // Lets the capacity grow, up to `limit`, while misses bring back entries it dropped not long
    // ago (the scene uses more than the cache holds, and every hit would become a reload);
    // 0 (the default) keeps the capacity fixed.
    void SetGrowthLimit(std::uint32_t limit) { growthLimit_ = limit; }
    virtual void SetName(const std::string& name) { name_ = name; }
    virtual const std::string& GetName() const { return name_; }
    virtual std::uint32_t GetCapacity() const { return capacity_; }
    virtual void SetLoader(Loader loader) { loader_ = std::move(loader); }
    bool HasLoader() const { return static_cast<bool>(loader_); }

    // The entry of the key, moved to the front; empty without a hit.
    EntryRef Find(const Key& key)
    {
        auto found = index_.find(key);
        if (found == index_.end())
            return EntryRef();
        entries_.splice(entries_.begin(), entries_, found->second);
        return entries_.front();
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
        GrowForReturning(key);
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
        GrowForReturning(key);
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
        if (entries_.empty() || entries_.size() < capacity_)
            return;
        if (growthLimit_ > 0)
            RememberDropped(entries_.back()->key);
        index_.erase(entries_.back()->key);
        entries_.pop_back();
    }
    EntryRef PushFront(const Key& key, Value value)
    {
        entries_.push_front(EntryRef(new Entry{key, std::move(value)}));
        index_[key] = entries_.begin();
        return entries_.front();
    }
    // The last keys dropped, newest first: as many as the capacity may grow to, so a scene that
    // uses far more than the cache holds still finds its returning keys here.
    void RememberDropped(const Key& key)
    {
        if (droppedIndex_.count(key))
            return;
        dropped_.push_front(key);
        droppedIndex_[key] = dropped_.begin();
        while (dropped_.size() > std::max<std::size_t>(capacity_, growthLimit_)) {
            droppedIndex_.erase(dropped_.back());
            dropped_.pop_back();
        }
    }
    void GrowForReturning(const Key& key)
    {
        auto found = droppedIndex_.find(key);
        if (found == droppedIndex_.end())
            return;
        dropped_.erase(found->second);
        droppedIndex_.erase(found);
        if (capacity_ < growthLimit_)
            ++capacity_;
    }

    std::uint32_t capacity_ = 10;
    std::uint32_t growthLimit_ = 0;
    std::list<EntryRef> entries_;
    std::unordered_map<Key, typename std::list<EntryRef>::iterator, Hash> index_;
    std::list<Key> dropped_;
    std::unordered_map<Key, typename std::list<Key>::iterator, Hash> droppedIndex_;
    std::string name_;
    Loader loader_;
};

} // namespace thv
