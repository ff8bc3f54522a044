#pragma once
// The speaker table "name.tbl": per speaker number a key text and a prefix text. The message
// window's name plate shows a name marked with "!" through it, found by number or by key text.
#include <cstdint>
#include <map>
#include <string>

#include "framework/io/stream.h"
#include "game/data/record_table.h"

namespace thv {

struct CNameRecord {
    std::int32_t key = 0;
    std::string keyText;
    std::string prefixText;

    bool Parse(bren::CStream& stream);
};

class CNameTable : public CRecordTable<CNameRecord, &CNameRecord::key> {};
// Key text (byte order) to record; for equal key texts the later record of the table.
using CNameMap = std::map<std::string, const CNameRecord*>;

CNameTable& GetNameTable();
CNameMap& GetNameMap();

// Reads every record of "name.tbl" ("NotFound:name.tbl" thrown when missing) and rebuilds the map.
void LoadNameTable();
// The record of the speaker number, or null.
const CNameRecord* FindSpeakerById(std::int32_t id);
// What the name plate shows: the name as written, or with the table flag the prefix and key text
// of the record it names (by number, else by key text); a name naming nothing stays as written.
std::string GetSpeakerDisplayName(const std::string& name, bool tableFlag);

} // namespace thv
