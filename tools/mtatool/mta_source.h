#pragma once
// The readable source form of key-frame table files, its compiler and its dumper.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene/key_table.h"

namespace mtatool {

struct Column {
    std::string name;
    std::string type;
    std::unique_ptr<bren::CKeyTable> table;
};

struct Row {
    std::uint32_t id = 0;
    std::string name;
    std::uint16_t length = 0;
    std::vector<Column> columns;
};

struct Source {
    std::uint16_t version = 1;
    std::vector<Row> rows;
};

// Parses the source text; false with "line N: reason" in error.
bool ParseSource(const std::string& text, Source& out, std::string& error);
// The file bytes; false with a reason when a table cannot be written.
bool BuildFile(const Source& source, std::vector<std::uint8_t>& out, std::string& error);
// The source text of a file's rows (ascending id) and columns (by position), read through the
// framework's readers; false with a reason when the file is not a loadable table.
bool DumpFile(const std::vector<std::uint8_t>& bytes, std::string& out, std::string& error);

// The type words of the source form, in the order of the documentation.
const std::vector<std::string>& TypeNames();

} // namespace mtatool
