// Item table records and item value texts: the first byte picks the reader, the rest is its
// input. 0-2: a record body of "n.tbl", "i.tbl" or "equip.tbl" (action definitions are served
// from memory as "it.acml"); 3: the stat block's three group texts, split at zero bytes; 4: a
// durability text; 5: an item element's attributes (name and value pairs split at zero bytes)
// read as a table item, money and a 16-bit value.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"
#include "game/item/durability.h"
#include "game/item/item.h"
#include "game/item/item_stats.h"
#include "game/item/item_tables.h"
#include "game/item/table_item.h"
#include "fuzz/fuzz_support.h"

namespace {

fuzzsupport::MemoryFiles* Files()
{
    static fuzzsupport::MemoryFiles* files = [] {
        auto* f = fuzzsupport::MountMemoryFiles("item_records");
        f->files["it.acml"] = "<acml name=\"it\"><animation name=\"SMcast_0\" wait=\"12\"/></acml>";
        return f;
    }();
    return files;
}

std::vector<std::string> SplitAll(const std::string& text)
{
    std::vector<std::string> parts;
    std::string rest = text;
    for (;;) {
        auto [first, after] = fuzzsupport::SplitAtZero(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
        parts.push_back(first);
        if (first.size() == rest.size())
            return parts;
        rest = after;
    }
}

template <typename Record>
void ReadRecord(const std::string& body)
{
    if (body.empty())
        return; // the table never parses an empty body
    bren::CMemoryStream s(body.data(), static_cast<DWORD>(body.size()), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    Record record;
    record.key = 3001;
    if (record.Read(s) && body.size() < 4)
        __builtin_trap(); // a record of fewer bytes than its sort key cannot read
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Files();
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 6) {
        case 0: ReadRecord<thv::CNormalItemRecord>(input); break;
        case 1: ReadRecord<thv::CImportantItemRecord>(input); break;
        case 2: {
            ReadRecord<thv::CEquipRecord>(input);
            if (input.size() >= 4) {
                bren::CMemoryStream s(input.data(), static_cast<DWORD>(input.size()), bren::STREAM_GENERIC_READ,
                                      bren::GROWTH_FIXED);
                thv::CEquipRecord record;
                if (record.Read(s))
                    (void)(record.GetEquipPart() + record.IsFixed() + record.jobs.size());
            }
            break;
        }
        case 3: {
            std::vector<std::string> parts = SplitAll(input);
            parts.resize(3);
            thv::CItemStatBlock block(parts[0], parts[1], parts[2]);
            (void)thv::EntryForFlagBit(block, 0x80000000u).base;
            break;
        }
        case 4: {
            std::uint16_t current = 0, maximum = 0;
            thv::ParseDurability(input, current, maximum);
            thv::CCappedU16 counter;
            thv::InitDurability(counter, current, maximum, thv::DurabilityRange{current, maximum});
            if (counter.GetCurrent() > counter.GetMaximum())
                __builtin_trap();
            break;
        }
        default: {
            std::vector<std::string> parts = SplitAll(input);
            if (parts.size() % 2 != 0)
                parts.pop_back();
            std::vector<const char*> attributes;
            for (const std::string& p : parts)
                attributes.push_back(p.c_str());
            attributes.push_back(nullptr);
            bren::CXmlReader reader;
            (void)thv::ReadMoneyXml(reader, attributes.data());
            std::int16_t value = 0;
            (void)thv::ReadAttributeI16(reader, attributes.data(), "v", value);
            std::uint16_t current = 0, maximum = 0;
            thv::ReadDurability(reader, attributes.data(), current, maximum);
            (void)thv::ReadTableItemXml(1, reader, attributes.data());
            break;
        }
        }
    } catch (const bren::Common::CException&) {
        // Refused input: a missing definition file, an invalid group text, a missing "baseid".
    }
    return 0;
}
