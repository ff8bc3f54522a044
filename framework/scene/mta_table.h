#pragma once
// The directory of a key-frame table file ("mta"): named rows, each with named columns that
// are typed key tables. Only the directory is read; columns are read on demand from the same
// stream (every read seeks first).
//
// Layout (little-endian, absolute offsets): "mta\0", u16 version, u32 row count N, N u32 row
// offsets. Row header: u32 id, name (2-byte-length string, at most 255), u16 length in frames,
// u16 column count C, C u32 column offsets. A column starts with its name (the key table's own
// name field).
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/scene/key_table.h"

namespace bren {

inline constexpr DWORD kMtaMagic = 0x0061746D; // "mta\0"

class CMtaRow {
public:
    DWORD id = 0;
    std::string name;
    DWORD offset = 0;      // of the row header
    WORD length = 0;       // in frames
    WORD columnCount = 0;
    std::map<std::string, DWORD> columnsByName;
    std::map<WORD, DWORD> columnsByPosition;

    // The column's absolute offset, or -1 when there is none.
    std::int64_t ColumnOffsetAt(WORD position) const;
    std::int64_t ColumnOffset(const std::string& column) const;

    // Reads the named column as a string key table; empty when the column is missing, cannot
    // be sought (no log entry) or fails to read ("<row>row:<column> LoadFailed" in the log).
    ref_object<CStringKeyTable> ReadKeyTable(CStream& stream, const std::string& column) const;
    // The same for a table of any value type, read into table; false on failure.
    bool ReadKeyTableInto(CStream& stream, const std::string& column, CKeyTable& table) const;
};

class CMtaTable {
public:
    CMtaTable() = default;
    // Reads the directory; an unloaded table is left cleared.
    explicit CMtaTable(CStream& stream);

    // Reads the directory. Any damage leaves the table cleared and unloaded; the stream is
    // sought back to 0 either way.
    void Read(CStream& stream);
    void Clear();

    bool IsLoaded() const { return loaded_; }
    WORD GetVersion() const { return version_; }
    DWORD GetRowCount() const { return static_cast<DWORD>(rows_.size()); }

    const CMtaRow* FindById(DWORD id) const;
    const CMtaRow* FindByName(const std::string& name) const;
    // The row at that position in ascending id order; null at or past the count.
    const CMtaRow* GetRowAt(DWORD position) const;

    // The column of the named row as a string key table; a missing row logs
    // "<row>row:<column> NotFound" and gives an empty handle.
    ref_object<CStringKeyTable> GetKeyTable(CStream& stream, const std::string& row,
                                            const std::string& column) const;

private:
    bool ReadDirectory(CStream& stream);

    bool loaded_ = false;
    WORD version_ = 0;
    std::map<DWORD, CMtaRow> rows_;
    std::map<std::string, DWORD> idsByName_;
};

} // namespace bren
