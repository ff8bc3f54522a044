/*
 * Prices, writes and reads items that are no more than a link to a table record. ReadTableItemXml
 * picks the table by kind and hands skill and magic elements to ReadSkillItemXml, whose items
 * reuse WriteTableAttributes for their leading attributes.
 */
#include "game/item/table_item.h"

#include <algorithm>

#include "game/data/enumerations.h"
#include "game/item/item_tables.h"
#include "game/item/skill_item.h"
#include "game/player/xml_attributes.h"

namespace thv {

std::int32_t CTableItem::GetPrice() const
{
    // The halving is an integer division and can give 0, hence the floor of 1.
    if (const CNormalItemRecord* record = AsNormalItem())
        return std::max(1, PriceCube(record->GetPriceLevel()) / 2);
    return 1;
}

void CTableItem::WriteXml(bren::CXmlSink& out) const
{
    out.Open("item");
    WriteTableAttributes(out);
    out.Close();
}

void CTableItem::WriteTableAttributes(bren::CXmlSink& out) const
{
    out.Attribute("category", ItemKindName(GetKind()));
    out.Number("baseid", static_cast<std::int32_t>(GetBaseId()));
    if (GetSrc() != 0)
        out.Number("src", static_cast<std::int32_t>(GetSrc()));
}

ItemRef MakeTableItem(const CItemRecordBase& record) { return MakeItem<CTableItem>(record); }

ItemRef ReadTableItemXml(std::int32_t kind, bren::CXmlReader& reader, const char** attributes)
{
    std::uint32_t baseId = 0;
    if (!GetAttributeUInt(reader, attributes, "baseid", baseId))
        ThrowAttributeNotFound(reader, "baseid");
    // Comes after the base id check, so an element without one throws whatever its kind. The skill
    // reader then looks up the attributes again for itself.
    if (kind == 5 || kind == 6)
        return ReadSkillItemXml(reader, attributes);
    const CItemRecordBase* record = nullptr;
    switch (kind) {
    case 1: record = GetNormalItemTable().Find(baseId); break;
    case 2: record = GetImportantItemTable().Find(baseId); break;
    default: break;
    }
    if (record == nullptr)
        return {};
    ItemRef item = MakeTableItem(*record);
    std::uint32_t src = 0;
    if (GetAttributeUInt(reader, attributes, "src", src) && src != 0)
        item->SetSrc(src);
    return item;
}

} // namespace thv
