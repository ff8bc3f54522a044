/*
 * Strips an animation file name, looks it up in the process-wide table and falls back to the
 * stripped name, so callers get a name even while the table is empty.
 */
#include "game/world/visual/name_replace_table.h"

#include "framework/core/path.h"
#include "framework/io/table_file.h"

namespace thv {

// Fills only the replacement; the name field is left as it was.
bool NameReplaceRecord::Parse(bren::CStream& stream) { return bren::CTableFile::ReadString(stream, replacement); }

std::optional<std::string> CNameReplaceTable::Lookup(const std::string& name)
{
    // Keys hold at most 254 bytes: a longer name is never one.
    if (name.size() > 255 || Count() == 0)
        return std::nullopt;
    const NameReplaceRecord* record = Find(name);
    if (record == nullptr)
        return std::nullopt;
    return record->replacement;
}

CNameReplaceTable& GetNameReplaceTable()
{
    static CNameReplaceTable table;
    return table;
}

std::string ResolveReplacedName(const std::string& animationFileName)
{
    const std::string bare = bren::ReplaceExtension(animationFileName, "");
    std::optional<std::string> replacement = GetNameReplaceTable().Lookup(bare);
    // Tests for a hit, not for text: an empty replacement is returned as it is.
    return replacement ? *replacement : bare;
}

} // namespace thv
