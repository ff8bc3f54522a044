#pragma once
// The name replacement table "rrpl.tbl": a name (a 1-byte-length text key, keys stored in byte
// order) maps to the name that stands in for it (a 4-byte-length text record, read on first
// lookup). Opened when the visual caches are set up; visuals pass the bare name of their main
// animation file through it.
#include <optional>
#include <string>

#include "game/data/record_table.h"

namespace thv {

struct NameReplaceRecord {
    std::string name;
    std::string replacement;
    bool Parse(bren::CStream& stream);
};

class CNameReplaceTable : public CRecordTable<NameReplaceRecord, &NameReplaceRecord::name> {
public:
    // The replacement of exactly that name (case and length matter); none when the name is no
    // key or its record cannot be read.
    std::optional<std::string> Lookup(const std::string& name);
};

// The process-wide table; empty until InitVisualCaches opens it.
CNameReplaceTable& GetNameReplaceTable();

// An animation file name reduced to its bare name (no folder, no extension) and passed through
// the table: the replacement on a hit, the bare name otherwise.
std::string ResolveReplacedName(const std::string& animationFileName);

} // namespace thv
