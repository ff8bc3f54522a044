#pragma once
// Normal and important items: a reference to their table record and nothing else.
#include <cstdint>

#include "game/item/item.h"

namespace thv {

class CTableItem : public CItem {
public:
    explicit CTableItem(const CItemRecordBase& record) : CItem(&record) {}
    // Normal: the larger of 1 and half the price cube of the record's price level; else 1.
    std::int32_t GetPrice() const override;
    // "category", "baseid" and, when not 0, "src".
    void WriteXml(bren::CXmlSink& out) const override;

protected:
    // Those three, inside the open element.
    void WriteTableAttributes(bren::CXmlSink& out) const;
};

ItemRef MakeTableItem(const CItemRecordBase& record);

// Reads "baseid" (a missing one throws "NotFound:baseid(line)"), finds its record in the kind's
// table (1 normal, 2 important, 5 skill, 6 magic) and applies "src". Empty when the kind has no
// table or the table holds no such record.
ItemRef ReadTableItemXml(std::int32_t kind, bren::CXmlReader& reader, const char** attributes);

} // namespace thv
