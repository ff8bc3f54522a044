#include "game/item/table_item.h"

#include <algorithm>

#include "game/data/enumerations.h"
#include "game/item/item_tables.h"
#include "game/player/xml_attributes.h"

namespace thv {

std::int32_t CTableItem::GetPrice() const
{
    if (const CNormalItemRecord* record = AsNormalItem())
        return std::max(1, PriceCube(record->GetPriceLevel()) / 2);
    return 1;
}

bren::XmlNodeRef CTableItem::CreateXml() const
{
    bren::XmlNodeRef element(new bren::CXmlElement("item"));
    element->AddAttribute("category", ItemKindName(GetKind()));
    element->AddAttribute("baseid", std::to_string(static_cast<std::int32_t>(GetBaseId())));
    if (GetSrc() != 0)
        element->AddAttribute("src", std::to_string(static_cast<std::int32_t>(GetSrc())));
    return element;
}

ItemRef MakeTableItem(const CItemRecordBase& record) { return ItemRef(new CTableItem(record)); }

ItemRef ReadTableItemXml(std::int32_t kind, bren::CXmlReader& reader, const char** attributes)
{
    std::uint32_t baseId = 0;
    if (!GetAttributeUInt(reader, attributes, "baseid", baseId))
        ThrowAttributeNotFound(reader, "baseid");
    const CItemRecordBase* record = nullptr;
    switch (kind) {
    case 1: record = GetNormalItemTable().Find(baseId); break;
    case 2: record = GetImportantItemTable().Find(baseId); break;
    // Stand-in: the skill and magic tables' records (issue 61) are found here once they are read.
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
