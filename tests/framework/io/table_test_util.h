/*
 * Supplies tests with two keyed tables and with functions that assemble a matching table file as a
 * byte string. In both tables Resize makes room for the records, ReadKey fills the key of record i
 * and hands the record's address to SetSlot, and ParseRecord fills the rest of that record. The
 * builder writes a header, the deflated key block, one offset for each record and then the
 * deflated records.
 */
#pragma once
// Two small tables in the form of the game's tables, and a builder of table files in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/table_file.h"
#include "tests/framework/io/io_test_util.h"

namespace iotest {

// Keyed by a 32-bit number; a record holds a number and a text.
class IntTable : public bren::CKeyedTable {
public:
    struct Record {
        std::uint32_t key = 0;
        std::int32_t value = 0;
        std::string text;
    };
    void Reset() override {
        Clear();
        records.clear();
    }
    void Resize(std::int32_t n) override {
        CKeyedTable::Resize(n);
        // ReadKey passes addresses inside this vector to SetSlot, so it needs its full size before
        // the first key is read. Growing it later could move the records and leave those addresses
        // dangling.
        records.resize(static_cast<std::size_t>(n));
    }
    bool ReadKey(bren::CStream& s, std::int32_t i) override {
        if (!s.ReadU32(records[i].key))
            return false;
        SetSlot(i, &records[i]);
        return true;
    }
    bool ParseRecord(bren::CStream& s, std::int32_t i) override {
        // Counted before the reads, so a failed parse counts too.
        ++parses;
        DWORD v = 0;
        if (!s.ReadU32(v) || !ReadString(s, records[i].text))
            return false;
        records[i].value = static_cast<std::int32_t>(v);
        return true;
    }
    std::vector<Record> records;
    int parses = 0;
};

// The string table's form: 1-byte-length text keys, 4-byte-length texts.
class TextTable : public bren::CKeyedTable {
public:
    struct Record {
        std::string key, text;
    };
    void Reset() override {
        Clear();
        records.clear();
    }
    void Resize(std::int32_t n) override {
        CKeyedTable::Resize(n);
        records.resize(static_cast<std::size_t>(n));
    }
    bool ReadKey(bren::CStream& s, std::int32_t i) override {
        if (!s.ReadString8(records[i].key, 255))
            return false;
        SetSlot(i, &records[i]);
        return true;
    }
    bool ParseRecord(bren::CStream& s, std::int32_t i) override {
        return ReadString(s, records[i].text);
    }
    std::vector<Record> records;
};

inline void PutString32(std::string& out, const std::string& text) {
    // The length includes the closing zero byte: "ab" is stored as the number 3, then 'a', 'b' and
    // 0.
    PutU32(out, static_cast<std::uint32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

// The key block of 32-bit keys.
inline std::string IntKeys(const std::vector<std::uint32_t>& keys) {
    std::string k;
    for (std::uint32_t v : keys)
        PutU32(k, v);
    return k;
}

// A table file from raw key bytes and raw record bytes.
inline std::string BuildTable(std::uint8_t flags, std::int32_t count, const std::string& keys,
                              const std::vector<std::string>& records) {
    // Without keys the block has size 0 and no bytes at all, not a deflated empty string.
    const std::string keyBlock = keys.empty() ? std::string() : Deflate(keys);
    // The explicit length keeps the zero byte after "tbl", which a plain C string would lose.
    std::string file("tbl\0", 4);
    file.push_back(static_cast<char>(flags));
    // Written as given and not compared with records.size(), so a test can state a count that
    // disagrees with the contents.
    PutU32(file, static_cast<std::uint32_t>(count));
    PutU32(file, static_cast<std::uint32_t>(keyBlock.size()));
    file += keyBlock;
    // Offsets count from the start of the file. The file now holds everything that precedes the
    // offset table, so 4 bytes for each record lead to the body. With no keys and two records that
    // is 13 + 8 = 21.
    std::uint32_t at = static_cast<std::uint32_t>(file.size() + 4 * records.size());
    std::string body;
    for (const std::string& r : records) {
        PutU32(file, at + static_cast<std::uint32_t>(body.size()));
        const std::string packed = Deflate(r);
        PutU32(body, static_cast<std::uint32_t>(packed.size()));
        body += packed;
    }
    return file + body;
}

inline std::string IntRecord(std::int32_t value, const std::string& text) {
    std::string r;
    PutU32(r, static_cast<std::uint32_t>(value));
    PutString32(r, text);
    return r;
}

} // namespace iotest
