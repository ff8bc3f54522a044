// libFuzzer harness: the table reader with integer keys and with text keys, on-demand record
// reads and the full pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/table_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// Feeds raw bytes to the keyed table reader: the low bit of the first byte picks text or integer
// keys, and the rest becomes a read-only memory stream. Only a table that loads goes on to
// single-record reads and then the full pass. The subclass keeps keys and texts in vectors indexed
// by record number, so Resize must run before a text key or a record is stored.
class FuzzTable : public bren::CKeyedTable {
public:
    explicit FuzzTable(bool textKeys) : textKeys_(textKeys) {}
    void Reset() override {
        Clear();
        keys_.clear();
        texts_.clear();
    }
    void Resize(std::int32_t n) override {
        CKeyedTable::Resize(n);
        keys_.resize(static_cast<std::size_t>(n));
        texts_.resize(static_cast<std::size_t>(n));
    }
    bool ReadKey(bren::CStream& s, std::int32_t i) override {
        if (textKeys_)
            return s.ReadString8(keys_[static_cast<std::size_t>(i)], 255);
        // An integer key is read only to move the stream on; its value is dropped.
        DWORD v;
        return s.ReadU32(v);
    }
    bool ParseRecord(bren::CStream& s, std::int32_t i) override {
        DWORD v;
        return s.ReadU32(v) && ReadString(s, texts_[static_cast<std::size_t>(i)]);
    }

private:
    bool textKeys_;
    std::vector<std::string> keys_, texts_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseTemporaryInstallRoot("table"); // table reports go to a log there
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool textKeys = (data[0] & 1) != 0;
    bren::StreamRef stream(new bren::CMemoryStream(data + 1, static_cast<DWORD>(size - 1), GENERIC_READ, 0));
    if (stream->IsClosed())
        return 0;
    FuzzTable table(textKeys);
    if (!table.Load(stream))
        return 0;
    // The count depends on the input, so the single reads stop after 64.
    for (std::int32_t i = 0; i < table.Count() && i < 64; ++i)
        table.LoadRecord(i);
    table.LoadAll();
    return 0;
}
