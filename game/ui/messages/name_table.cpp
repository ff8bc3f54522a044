/*
 * Reads the speaker table and turns a written name into the one to display. LoadNameTable fills
 * the shared table and a map from key text to record; the map points into the table's records, so
 * the two must be rebuilt together.
 */
#include "game/ui/messages/name_table.h"

#include "framework/core/text.h"
#include "game/data/record_fields.h"
#include "game/resource/media.h"

namespace thv {

bool CNameRecord::Parse(bren::CStream& stream)
{
    return fields::ReadText(stream, keyText) && fields::ReadText(stream, prefixText);
}

CNameTable& GetNameTable()
{
    static CNameTable table;
    return table;
}

CNameMap& GetNameMap()
{
    static CNameMap map;
    return map;
}

void LoadNameTable()
{
    CNameTable& table = GetNameTable();
    // Emptied before the table is read again, so that no old record pointer remains if reading
    // throws.
    GetNameMap().clear();
    // A damaged record is reported by the table; the records read before it still count.
    ReadTableResource("name.tbl", table);
    for (std::int32_t i = 0; i < table.Count(); ++i)
        if (table.IsLoaded(i)) {
            const CNameRecord& record = table.Records()[static_cast<std::size_t>(i)];
            GetNameMap()[record.keyText] = &record;
        }
}

const CNameRecord* FindSpeakerById(std::int32_t id)
{
    return GetNameTable().Find(id);
}

std::string GetSpeakerDisplayName(const std::string& name, bool tableFlag)
{
    if (!tableFlag)
        return name;
    // A name that parses as a number is tried as a speaker number first, then as key text, so "12"
    // can still match a record whose key text is "12".
    const CNameRecord* record = nullptr;
    std::int32_t id = 0;
    if (bren::ParseInt(name.c_str(), id))
        record = FindSpeakerById(id);
    if (record == nullptr) {
        auto it = GetNameMap().find(name);
        if (it != GetNameMap().end())
            record = it->second;
    }
    return record != nullptr ? record->prefixText + record->keyText : name;
}

} // namespace thv
