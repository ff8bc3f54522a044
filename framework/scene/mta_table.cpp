/*
 * Loads the directory of a table file, whose rows hold named columns, and reads a column's key
 * table only when asked. Loading keeps names, ids and offsets but no key data, so the caller hands
 * in the stream again for each key table, and it must hold the same bytes. Lookups go from row
 * name to id to row, then from column name to stream offset. A directory that is rejected leaves
 * the table empty.
 */
#include "framework/scene/mta_table.h"

#include <vector>

#include "framework/core/log.h"

namespace bren {

// -1 means no such column; the 64-bit result keeps it apart from the offset 0xFFFFFFFF.
std::int64_t CMtaRow::ColumnOffsetAt(WORD position) const
{
    auto it = columnsByPosition.find(position);
    return it == columnsByPosition.end() ? -1 : static_cast<std::int64_t>(it->second);
}

std::int64_t CMtaRow::ColumnOffset(const std::string& column) const
{
    auto it = columnsByName.find(column);
    return it == columnsByName.end() ? -1 : static_cast<std::int64_t>(it->second);
}

bool CMtaRow::ReadKeyTableInto(CStream& stream, const std::string& column, CKeyTable& table) const
{
    const std::int64_t at = ColumnOffset(column);
    if (at < 0)
        return false;
    try {
        if (at > 0x7FFFFFFF || !stream.Seek(static_cast<LONG>(at), STREAM_SEEK_BEGIN))
            return false;
        table.Read(stream, column);
        return true;
    } catch (...) {
        LogCaughtException();
    }
    WriteLog(FormatRowMessage(name, column, "LoadFailed"));
    return false;
}

ref_object<CStringKeyTable> CMtaRow::ReadKeyTable(CStream& stream, const std::string& column) const
{
    ref_object<CStringKeyTable> table(new CStringKeyTable(), true);
    // A table half filled by a failed read is dropped here, and the caller gets an empty
    // reference.
    if (!ReadKeyTableInto(stream, column, *table))
        return ref_object<CStringKeyTable>();
    return table;
}

CMtaTable::CMtaTable(CStream& stream)
{
    Read(stream);
    if (!loaded_)
        Clear();
}

void CMtaTable::Clear()
{
    loaded_ = false;
    version_ = 0;
    rows_.clear();
    idsByName_.clear();
}

void CMtaTable::Read(CStream& stream)
{
    if (ReadDirectory(stream)) {
        stream.Seek(0, STREAM_SEEK_BEGIN);
        loaded_ = true;
        return;
    }
    // ReadDirectory fills the members as it goes, so a failure midway leaves rows to throw away.
    Clear();
    stream.Seek(0, STREAM_SEEK_BEGIN);
}

namespace {

// Seeks to an absolute offset that lies inside the data (a growing memory stream would
// otherwise grow to reach it).
bool SeekInside(CStream& stream, DWORD offset, DWORD size)
{
    return offset < size && offset <= 0x7FFFFFFF && stream.Seek(static_cast<LONG>(offset), STREAM_SEEK_BEGIN);
}

bool ReadOffsets(CStream& stream, DWORD count, DWORD size, std::vector<DWORD>& out)
{
    // Every count is bounded by the bytes really there before anything is allocated.
    const DWORD here = stream.Tell();
    // Testing here against size first keeps the subtraction from wrapping, and the 64-bit product
    // keeps a count like 0x40000001 from passing as 4 bytes. At position 20 of 100 bytes, 20
    // offsets fit and 21 do not.
    if (here == STREAM_UNKNOWN || here > size || std::uint64_t(count) * 4 > size - here)
        return false;
    out.resize(count);
    for (DWORD& o : out)
        if (!stream.ReadU32(o))
            return false;
    return true;
}

} // namespace

// Follows absolute offsets: the header lists the rows, each row its columns, and each column
// offset leads to that column's name. Seeking for every item lets rows and columns lie in any
// order.
bool CMtaTable::ReadDirectory(CStream& stream)
{
    if (stream.IsClosed())
        return false;
    const DWORD size = stream.GetSize();
    if (size == STREAM_UNKNOWN)
        return false;
    DWORD magic;
    if (!stream.Seek(0, STREAM_SEEK_BEGIN) || !stream.ReadU32(magic) || magic != kMtaMagic)
        return false;
    DWORD rowCount;
    std::vector<DWORD> rowOffsets;
    if (!stream.ReadU16(version_) || !stream.ReadU32(rowCount) || !ReadOffsets(stream, rowCount, size, rowOffsets))
        return false;

    // A real file has one 4-byte slot per column; rows that share their offset tables must
    // not make the directory grow past that.
    std::uint64_t columnsSeen = 0;
    for (DWORD rowOffset : rowOffsets) {
        CMtaRow row;
        row.offset = rowOffset;
        if (!SeekInside(stream, rowOffset, size) || !stream.ReadU32(row.id) || !stream.ReadString16(row.name, 255))
            return false;
        // Damaged header fields reject the table rather than take what a short read leaves.
        std::vector<DWORD> columnOffsets;
        if (!stream.ReadU16(row.length) || !stream.ReadU16(row.columnCount) ||
            !ReadOffsets(stream, row.columnCount, size, columnOffsets))
            return false;
        columnsSeen += row.columnCount;
        if (columnsSeen * 4 > size)
            return false;
        for (WORD j = 0; j < row.columnCount; ++j) {
            std::string column;
            if (!SeekInside(stream, columnOffsets[j], size) || !stream.ReadString16(column, 255))
                return false;
            // If a name occurs twice in a row, the later column wins by name, but both stay
            // reachable by position.
            row.columnsByName[column] = columnOffsets[j];
            row.columnsByPosition[j] = columnOffsets[j];
        }
        // The name is copied before the row is moved away. A repeated id replaces the earlier row,
        // whose name then leads to the later one.
        idsByName_[row.name] = row.id;
        rows_[row.id] = std::move(row);
    }
    return true;
}

const CMtaRow* CMtaTable::FindById(DWORD id) const
{
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

const CMtaRow* CMtaTable::FindByName(const std::string& name) const
{
    auto it = idsByName_.find(name);
    return it == idsByName_.end() ? nullptr : FindById(it->second);
}

// Position counts in the iteration order of rows_, which need not be file order; rows that shared
// an id count once.
const CMtaRow* CMtaTable::GetRowAt(DWORD position) const
{
    if (position >= rows_.size())
        return nullptr;
    auto it = rows_.begin();
    std::advance(it, position);
    return &it->second;
}

ref_object<CStringKeyTable> CMtaTable::GetKeyTable(CStream& stream, const std::string& rowName,
                                                   const std::string& column) const
{
    const CMtaRow* row = FindByName(rowName);
    if (!row) {
        WriteLog(FormatRowMessage(rowName, column, "NotFound"));
        return ref_object<CStringKeyTable>();
    }
    try {
        // ReadKeyTable handles exceptions from the read itself, so this handler is for those
        // thrown outside it, such as a failed allocation of the table. An unknown column gives an
        // empty reference without a log entry from here.
        return row->ReadKeyTable(stream, column);
    } catch (...) {
        LogCaughtException();
    }
    WriteLog(FormatRowMessage(rowName, column, "LoadFailed"));
    return ref_object<CStringKeyTable>();
}

} // namespace bren
