#pragma once
// The typed record table: one Record per entry of a table file, held contiguously in entry
// order, with its key read from the key block and its body parsed on first lookup (Find) or
// all at once (LoadAll).
//
// A record type names its key member as the template's second argument; the key is one of
// std::uint8_t, std::int32_t, std::uint32_t or std::string (a text of at most 255 bytes with a
// 1-byte length). Keys are stored ascending in the file (numbers by their type's order, texts by
// their bytes, a prefix first) and Find relies on that order without checking it. The record
// type is default-constructible and copyable and has `bool Parse(bren::CStream&)`.
//
//   struct CExpRecord { std::uint8_t level = 0; std::uint32_t value = 0; bool Parse(bren::CStream&); };
//   class CExpTable : public CRecordTable<CExpRecord, &CExpRecord::level> {};
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/io/stream.h"
#include "framework/io/table_file.h"

namespace thv {

template <typename Record, auto KeyMember>
class CRecordTable : public bren::CKeyedTable {
public:
    using RecordType = Record;
    using Key = std::remove_cvref_t<decltype(std::declval<Record&>().*KeyMember)>;
    static_assert(std::is_same_v<Key, std::uint8_t> || std::is_same_v<Key, std::int32_t> ||
                      std::is_same_v<Key, std::uint32_t> || std::is_same_v<Key, std::string>,
                  "a table key is u8, s32, u32 or a text");

    CRecordTable() = default;
    ~CRecordTable() override { DropRecords(); }

    void Clear() override {
        bren::CKeyedTable::Clear();
        DropRecords();
    }

    void Resize(std::int32_t count) override {
        const Record* before = records_.data();
        bren::CKeyedTable::Resize(count);
        records_.resize(static_cast<std::size_t>(Count()));
        // When the vector moved, the key index follows it.
        if (records_.data() != before)
            for (std::size_t i = 0; i < records_.size(); ++i)
                if (slots_[i] != nullptr)
                    slots_[i] = &records_[i];
    }

    bool ReadKey(bren::CStream& stream, std::int32_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= records_.size())
            return false;
        Record& record = records_[static_cast<std::size_t>(index)];
        slots_[static_cast<std::size_t>(index)] = &record;
        Key& key = record.*KeyMember;
        if constexpr (std::is_same_v<Key, std::string>) {
            return stream.ReadString8(key, 255);
        } else {
            std::uint8_t bytes[sizeof(Key)];
            if (!stream.Read(bytes, sizeof(Key)))
                return false;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < sizeof(Key); ++i)
                value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i); // little-endian
            key = static_cast<Key>(value);
            return true;
        }
    }

    bool ParseRecord(bren::CStream& stream, std::int32_t index) override {
        if (index < 0 || index >= Count())
            return false;
        return records_[static_cast<std::size_t>(index)].Parse(stream);
    }

    // The record of the key, parsed now when it was not yet; null when the key is absent or its
    // record cannot be read.
    Record* Find(const Key& key) {
        const std::int32_t index = IndexOf(key);
        if (index < 0)
            return nullptr;
        Record* record = &records_[static_cast<std::size_t>(index)];
        if (IsLoaded(index) || !LoadRecord(index).empty())
            return record;
        return nullptr;
    }

    // The entry of the key, -1 when absent (nothing is read).
    std::int32_t IndexOf(const Key& key) const {
        auto it = std::lower_bound(records_.begin(), records_.end(), key,
                                   [](const Record& r, const Key& k) { return r.*KeyMember < k; });
        if (it == records_.end() || !((*it).*KeyMember == key))
            return -1;
        return static_cast<std::int32_t>(it - records_.begin());
    }

    bool Contains(const Key& key) const { return IndexOf(key) >= 0; }

    // The loaded record of the key, added in key order when absent: tables built in memory
    // (tools, tests). A table read from a file is loaded whole first, so no unread record
    // moves away from its place in the file.
    Record& Put(const Key& key) {
        if (Count() > 0 && !IsComplete())
            LoadAll();
        std::int32_t index = IndexOf(key);
        if (index < 0) {
            auto it = std::lower_bound(records_.begin(), records_.end(), key,
                                       [](const Record& r, const Key& k) { return r.*KeyMember < k; });
            index = static_cast<std::int32_t>(it - records_.begin());
            records_.insert(it, Record());
            records_[static_cast<std::size_t>(index)].*KeyMember = key;
            slots_.insert(slots_.begin() + index, nullptr);
            bits_.insert(bits_.begin() + index, false);
            for (std::size_t i = 0; i < records_.size(); ++i)
                slots_[i] = &records_[i];
        }
        MarkLoaded(index);
        return records_[static_cast<std::size_t>(index)];
    }

    // Every record in entry order; walkers call LoadAll first unless IsComplete.
    const std::vector<Record>& Records() const { return records_; }
    std::vector<Record>& Records() { return records_; }

private:
    void DropRecords() {
        std::vector<Record> old;
        old.swap(records_);
    }

    std::vector<Record> records_;
};

} // namespace thv
