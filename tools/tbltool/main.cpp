// tbltool: writes table files (".tbl") from a readable source and dumps them back.
//   tbltool build SOURCE.txt OUTPUT.tbl
//   tbltool dump TABLE.tbl --key TYPE [--record TYPES] [--flags]
// The source format is described in tools/README.md. A dump prints the rows in the source's
// data form (escaped fields separated by tabs), so build(dump) gives the same table back.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/base64.h"
#include "framework/io/file_stream.h"
#include "framework/io/table_file.h"
#include "framework/script/script_chunk.h"
#include "framework/io/zlib.h"
#include "platform/win32/encoding.h"
#include "platform/win32/module.h"

using namespace bren;

namespace {

// Returns 2, while failures in the work itself return 1, so a script can tell a bad command line
// from a bad file.
int Usage() {
    std::fprintf(stderr, "usage: tbltool build SOURCE.txt OUTPUT.tbl\n"
                         "       tbltool dump TABLE.tbl --key u8|u32|i32|str8 [--record TYPE...] [--flags]\n");
    return 2;
}

// A new name also needs handling in PutField and ReadField. One that matches no branch ends up as
// a string with a 4-byte length in PutField and, unless it begins with str, as an f32 in
// ReadField.
const char* const kTypes[] = {"u8", "u16", "u32", "i8", "i16", "i32", "f32", "str8", "str16", "str32", "chunk"};

// The width of a fixed text type "charN" (N = 1..255), 0 for any other type.
int FixedWidth(const std::string& t) {
    // Five to seven characters leave room for one to three digits after the prefix.
    if (t.size() < 5 || t.size() > 7 || t.compare(0, 4, "char") != 0)
        return 0;
    int n = 0;
    for (std::size_t i = 4; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i])))
            return 0;
        n = n * 10 + (t[i] - '0');
    }
    // A leading zero is refused, so a width has one spelling: char16 gives 16, while char0,
    // char016 and char256 give 0.
    return t[4] != '0' && n <= 255 ? n : 0;
}

bool IsType(const std::string& t) {
    return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes) || FixedWidth(t) > 0;
}

// Texts are stored in CP932 and unescaped before they are.
bool IsTextType(const std::string& t) {
    return t.rfind("str", 0) == 0 || t == "chunk" || FixedWidth(t) > 0;
}

// An empty name is refused as well, which is how Dump notices that --key is missing.
bool IsKeyType(const std::string& t) {
    return t == "u8" || t == "u32" || t == "i32" || t == "str8";
}

// Bytes and range of the integer types.
struct IntType {
    const char* name;
    int bytes;
    bool isSigned;
    std::int64_t low, high;
};
// The LL in the i32 row matters: 0x80000000 alone is an unsigned int, and negating it would give a
// positive bound.
const IntType kIntTypes[] = {{"u8", 1, false, 0, 0xFF},
                             {"u16", 2, false, 0, 0xFFFF},
                             {"u32", 4, false, 0, 0xFFFFFFFFLL},
                             {"i8", 1, true, -0x80, 0x7F},
                             {"i16", 2, true, -0x8000, 0x7FFF},
                             {"i32", 4, true, -0x80000000LL, 0x7FFFFFFF}};

// Null means that the type is not an integer, and PutField then goes on to its other types.
const IntType* FindIntType(const std::string& t) {
    for (const IntType& i : kIntTypes)
        if (t == i.name)
            return &i;
    return nullptr;
}

// Writes the lowest byte first and drops the bytes above the width, so the caller must have
// checked the range. In 2 bytes, 0x1234 becomes 34 12 and -2 becomes FE FF.
void PutLe(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// Source escapes: \t \n \r \\ \xHH.
bool Unescape(const std::string& in, std::string& out) {
    // `in` and `out` must be different strings, since `out` is emptied before `in` is read. After
    // a failure it holds the part decoded so far.
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.push_back(in[i]);
            continue;
        }
        // Steps on to the letter behind the backslash. A backslash at the very end has none and is
        // an error.
        if (++i >= in.size())
            return false;
        switch (in[i]) {
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        case 'x': {
            // i stands on the x, so the two digits must exist at i + 1 and i + 2. They are tested
            // one by one because strtoul would also accept a sign or a single digit.
            if (i + 2 >= in.size())
                return false;
            const std::string hex = in.substr(i + 1, 2);
            if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                !std::isxdigit(static_cast<unsigned char>(hex[1])))
                return false;
            out.push_back(static_cast<char>(std::strtoul(hex.c_str(), nullptr, 16)));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string Escape(const std::string& in) {
    std::string out;
    // The unsigned type matters: where char is signed, bytes from 0x80 up would compare below 0x20
    // and the UTF-8 text would come out as escapes.
    for (unsigned char c : in) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Room for the backslash, the x, two digits and the terminator.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out;
}

bool ParseNumber(const std::string& text, bool isSigned, std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (text.empty())
        return false;
    // The conversion reports overflow through errno but does not reset it on success, so it is
    // cleared first.
    errno = 0;
    char* end = nullptr;
    // Base 0 reads 0x10 as 16, and a leading zero as octal, so 010 is 8.
    const long long v = isSigned ? std::strtoll(text.c_str(), &end, 0)
                                 : static_cast<long long>(std::strtoull(text.c_str(), &end, 0));
    // strtoull would turn -1 into a huge number, so the sign is tested by hand. An unsigned value
    // too large for int64 becomes negative in the cast and fails against a low of 0.
    if (errno != 0 || *end != '\0' || (!isSigned && text[0] == '-') || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Appends one field of the given type; the text is already unescaped (and in CP932 for strings).
bool PutField(std::string& out, const std::string& type, const std::string& text, std::string& error) {
    std::int64_t v = 0;
    if (const IntType* integer = FindIntType(type)) {
        // The range test comes before PutLe, so 256 for a u8 is an error and is not cut down to 0.
        if (!ParseNumber(text, integer->isSigned, integer->low, integer->high, v)) {
            error = "not a " + type + ": " + text;
            return false;
        }
        PutLe(out, static_cast<std::uint64_t>(v), integer->bytes);
        return true;
    }
    if (type == "chunk") {
        // A stored script: a 4-byte length and the compiled bytes (none for an empty field).
        if (text.empty()) {
            PutLe(out, 0, 4);
            return true;
        }
        CScriptChunk chunk;
        // A field that begins with this prefix is handed over as stored text, the form that a dump
        // prints; other fields are handed over as source.
        if (text.size() > 4 && text.compare(0, 4, "G0x1") == 0)
            chunk.SetText(text);
        else
            chunk.SetSourceText(text);
        // Compiling is left out when the chunk already holds bytecode, and a result other than 0
        // is a failure.
        if (!chunk.GetBytecode() && chunk.Compile() != 0) {
            error = "not Lua source: " + text;
            return false;
        }
        const ByteArray& code = chunk.GetBytecode();
        if (!code) {
            error = "not Base64 of a compiled chunk: " + text;
            return false;
        }
        PutLe(out, code.size(), 4);
        out.append(reinterpret_cast<const char*>(code.get()), code.size());
        return true;
    }
    if (type == "f32") {
        char* end = nullptr;
        const float f = std::strtof(text.c_str(), &end);
        if (text.empty() || *end != '\0') {
            error = "not a f32: " + text;
            return false;
        }
        // The bit pattern is copied into an integer so that PutLe fixes the byte order: 1.0 is
        // stored as 00 00 80 3F.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        PutLe(out, bits, 4);
        return true;
    }
    // Binary strings: the length counts one terminating zero.
    if (text.find('\0') != std::string::npos) {
        // A dump cuts a charN at its first zero byte, so text behind a zero would not come back.
        error = "a text holds a zero byte";
        return false;
    }
    if (const int width = FixedWidth(type)) {
        // A fixed text: zero bytes fill it up; one of exactly the width has none.
        if (text.size() > static_cast<std::size_t>(width)) {
            error = "text too long for " + type;
            return false;
        }
        // ab in a char4 is stored as 61 62 00 00. The width counts encoded bytes and not
        // characters, so a two-byte CP932 character takes two places.
        out += text;
        out.append(static_cast<std::size_t>(width) - text.size(), '\0');
        return true;
    }
    // The terminating zero counts against the limit, so a str8 has room for 254 bytes of text. abc
    // is stored as 04 61 62 63 00.
    const std::uint64_t n = text.size() + 1;
    const int width = type == "str8" ? 1 : type == "str16" ? 2 : 4;
    const std::uint64_t limit = width == 1 ? 255 : width == 2 ? 0xFFFF : 0x7FFFFFFF;
    if (n > limit) {
        error = "text too long for " + type;
        return false;
    }
    PutLe(out, n, width);
    out += text;
    out.push_back('\0');
    return true;
}

// Unlike Words this keeps empty parts: two tabs in a row have an empty field between them. Build
// relies on that to count fields and to accept empty texts.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(sep, start);
        parts.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// key and record hold the encoded bytes for the file. The other two serve the sort: keyText for
// str8 keys and keyNumber for the integer ones.
struct Row {
    std::string keyText; // for sorting: the encoded key field's source value
    std::int64_t keyNumber = 0;
    std::string key;
    std::string record;
};

std::string Deflate(const std::string& bytes) {
    CZlib z(1024, 1024, 9);
    ByteArray a = z.Compress(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return a ? std::string(reinterpret_cast<const char*>(a.get()), a.size()) : std::string();
}

// The source is first read into rows of encoded fields, then the file is put together in memory.
// The output is opened last, so an error in the source leaves an existing file untouched.
int Build(const std::string& sourcePath, const std::string& outputPath) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tbltool: cannot read %s\n", sourcePath.c_str());
        return 1;
    }
    // Hands back the exit code, so that a caller can report and return in one statement.
    auto fail = [&](int line, const std::string& what) {
        std::fprintf(stderr, "%s:%d: %s\n", sourcePath.c_str(), line, what.c_str());
        return 1;
    };
    int flags = 1;
    std::string keyType;
    std::vector<std::string> recordTypes;
    bool sort = false, utf8 = true, inData = false;
    std::vector<Row> rows;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The file is read in binary mode, so the carriage return of a CRLF line is still there
        // and would become part of the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Until the data line, lines are read as words separated by blanks. After it they are
        // split at tabs, and there is no way back to the header.
        if (!inData) {
            const std::vector<std::string> w = Words(line);
            if (w.empty() || w[0][0] == '#')
                continue;
            if (w[0] == "flags" && w.size() == 2) {
                std::int64_t v;
                if (!ParseNumber(w[1], false, 0, 255, v))
                    return fail(number, "flags must be 0..255");
                flags = static_cast<int>(v);
            } else if (w[0] == "key" && w.size() == 2) {
                if (!IsKeyType(w[1]))
                    return fail(number, "a key is u8, u32, i32 or str8");
                keyType = w[1];
            } else if (w[0] == "record") {
                // Several record lines add up to one list of types, in the order they are written.
                for (std::size_t i = 1; i < w.size(); ++i) {
                    if (!IsType(w[i]))
                        return fail(number, "unknown type " + w[i]);
                    recordTypes.push_back(w[i]);
                }
            } else if (w[0] == "sort" && w.size() == 1) {
                sort = true;
            } else if (w[0] == "encoding" && w.size() == 2 && (w[1] == "utf8" || w[1] == "cp932")) {
                utf8 = w[1] == "utf8";
            } else if (w[0] == "data" && w.size() == 1) {
                // Fields are encoded as they are read, so the key type has to be known by now.
                if (keyType.empty())
                    return fail(number, "no key line before data");
                inData = true;
            } else {
                return fail(number, "unknown line: " + line);
            }
            continue;
        }
        // A text key that begins with # has to be written as \x23, or its row is taken for a
        // comment.
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() != 1 + recordTypes.size())
            return fail(number, "expected " + std::to_string(1 + recordTypes.size()) + " fields, found " +
                                    std::to_string(fields.size()));
        Row row;
        std::string error;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Field 0 is the key and field i has record type i - 1, which is why the count must be
            // exactly one more than the record types.
            const std::string& type = i == 0 ? keyType : recordTypes[i - 1];
            std::string value;
            if (!Unescape(fields[i], value))
                return fail(number, "bad escape in field " + std::to_string(i + 1));
            // Escapes are already resolved here. With utf8 a byte given as \xHH is therefore
            // converted as part of the UTF-8 text, while with cp932 it is stored as it stands.
            if (IsTextType(type) && utf8)
                value = platform::Utf8ToCp932(value);
            std::string& target = i == 0 ? row.key : row.record;
            if (!PutField(target, type, value, error))
                return fail(number, error);
            if (i == 0) {
                // Taken after the conversion, so str8 keys are sorted by the bytes that the table
                // stores.
                row.keyText = value;
                // PutField has already accepted the value for its exact type, so this wide range,
                // which covers u8, u32 and i32, does not refuse it.
                if (type != "str8")
                    ParseNumber(value, type == "i32", -0x80000000LL, 0xFFFFFFFFLL, row.keyNumber);
            }
        }
        rows.push_back(std::move(row));
    }
    // A source with a key line but no data line passes and gives a table without rows.
    if (!inData && keyType.empty())
        return fail(number, "no key line");
    if (sort) {
        // A stable sort keeps rows with equal keys in source order. Integers are compared as
        // int64, which puts negative i32 keys and large u32 keys in their true order.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            if (keyType == "str8")
                return a.keyText < b.keyText; // byte order (std::string compares unsigned chars)
            return a.keyNumber < b.keyNumber;
        });
    }

    std::string keys;
    for (const Row& r : rows)
        keys += r.key;
    const std::string keyBlock = keys.empty() ? std::string() : Deflate(keys);
    // The explicit length keeps the zero byte at the end of the tag. One byte of flags, the row
    // count and the size of the key block follow, then the block itself.
    std::string file("tbl\0", 4);
    file.push_back(static_cast<char>(flags));
    PutLe(file, rows.size(), 4);
    PutLe(file, keyBlock.size(), 4);
    file += keyBlock;
    // The offset table stands between the key block and the records. With 3 rows and a key block
    // of 20 bytes, the first record is at 13 + 20 + 12 = 45; if it packs to 30 bytes, the second
    // is at 45 + 4 + 30 = 79.
    const std::uint64_t first = file.size() + 4 * rows.size();
    std::string body;
    for (const Row& r : rows) {
        const std::uint64_t at = first + body.size();
        // Offsets are kept below 2^31, so they also fit a signed 32-bit integer.
        if (at >= 0x80000000u) {
            std::fprintf(stderr, "tbltool: the table would exceed 2 GiB\n");
            return 1;
        }
        // Offsets go to `file` and records to `body`, which keeps the offset table in one piece
        // ahead of the records.
        PutLe(file, at, 4);
        const std::string packed = Deflate(r.record);
        PutLe(body, packed.size(), 4);
        body += packed;
    }
    file += body;
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // Closing writes out what is still buffered, so a full disk shows in the test below. A failed
    // open shows there too.
    out.close();
    if (!out) {
        std::fprintf(stderr, "tbltool: cannot write %s\n", outputPath.c_str());
        return 1;
    }
    return 0;
}

// A table of any layout: keys and records are parsed into source-form fields.
class DumpTable : public CKeyedTable {
public:
    DumpTable(std::string keyType, std::vector<std::string> recordTypes)
        : keyType_(std::move(keyType)), recordTypes_(std::move(recordTypes)) {}

    void Reset() override {
        Clear();
        rows.clear();
    }
    // SetSlot is given pointers into `rows`, so it must have its full size before ReadKey runs and
    // must not be resized while those pointers are in use.
    void Resize(std::int32_t n) override {
        CKeyedTable::Resize(n);
        rows.resize(static_cast<std::size_t>(n));
    }
    // Begins the row's line with the key. ParseRecord appends to the same string, so for a given
    // row it must come after this, and just once.
    bool ReadKey(CStream& s, std::int32_t i) override {
        std::string field;
        if (!ReadField(s, keyType_, field))
            return false;
        rows[static_cast<std::size_t>(i)] = field;
        SetSlot(i, &rows[static_cast<std::size_t>(i)]);
        return true;
    }
    // The fields are gathered apart and joined to the row when all of them fit, so a failed record
    // adds nothing. A key 5 with the fields 100 and abc gives the three parts separated by tabs.
    bool ParseRecord(CStream& s, std::int32_t i) override {
        std::string line;
        for (const std::string& type : recordTypes_) {
            std::string field;
            if (!ReadField(s, type, field))
                return false;
            line += "\t" + field;
        }
        // Every byte of the record must belong to a field.
        if (s.GetRemaining() != 0)
            return false;
        rows[static_cast<std::size_t>(i)] += line;
        return true;
    }
    std::vector<std::string> rows;

private:
    // The counterpart of PutField: takes one stored value from the stream and gives the text that
    // a build reads for the same type.
    bool ReadField(CStream& s, const std::string& type, std::string& out) {
        if (type.rfind("str", 0) == 0) {
            std::string text;
            const bool ok = type == "str8" ? s.ReadString8(text, 255)
                            : type == "str16" ? s.ReadString16(text, 0xFFFF)
                                              : s.ReadString32(text, 0xFFFFFFFFu);
            out = Escape(platform::Cp932ToUtf8(text));
            return ok;
        }
        if (const int width = FixedWidth(type)) {
            std::string bytes(static_cast<std::size_t>(width), '\0');
            if (!s.Read(bytes.data(), static_cast<DWORD>(width)))
                return false;
            // A text of the full width holds no zero byte; find then returns npos and substr takes
            // all of it.
            out = Escape(platform::Cp932ToUtf8(bytes.substr(0, bytes.find('\0'))));
            return true;
        }
        if (type == "chunk") {
            DWORD n;
            // The length is compared with the bytes left before memory is taken, so a damaged one
            // cannot ask for gigabytes. The max keeps a negative remainder from becoming a huge
            // unsigned number.
            if (!s.ReadU32(n) || n > static_cast<DWORD>(std::max<LONG>(s.GetRemaining(), 0)))
                return false;
            std::string bytes(n, '\0');
            if (n != 0 && !s.Read(bytes.data(), n))
                return false;
            // Compiled bytes as the Base64 text that a build reads back.
            out = n == 0 ? std::string() : Base64EncodeToString(bytes.data(), n, 0);
            return true;
        }
        if (type == "u8" || type == "i8") {
            BYTE v;
            if (!s.ReadU8(v))
                return false;
            // The byte is read unsigned and reinterpreted for the signed type: 0xFE prints as 254
            // for u8 and as -2 for i8.
            out = type == "u8" ? std::to_string(v) : std::to_string(static_cast<std::int8_t>(v));
        } else if (type == "u16" || type == "i16") {
            WORD v;
            if (!s.ReadU16(v))
                return false;
            out = type == "u16" ? std::to_string(v) : std::to_string(static_cast<std::int16_t>(v));
        } else {
            DWORD v;
            if (!s.ReadU32(v))
                return false;
            if (type == "u32") {
                out = std::to_string(v);
            } else if (type == "i32") {
                out = std::to_string(static_cast<std::int32_t>(v));
            } else {
                float f;
                std::memcpy(&f, &v, 4);
                char text[64];
                // Nine significant digits are enough for a float to be read back as the same
                // value.
                std::snprintf(text, sizeof text, "%.9g", f);
                out = text;
            }
        }
        return true;
    }

    std::string keyType_;
    std::vector<std::string> recordTypes_;
};

int Dump(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string path = argv[2];
    std::string keyType;
    std::vector<std::string> recordTypes;
    bool showFlags = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key" && i + 1 < argc) {
            keyType = argv[++i];
        } else if (arg == "--record") {
            // Takes words as long as they name a type. The first other word goes back to the
            // option loop, where a misspelt type ends in the usage text.
            while (i + 1 < argc && IsType(argv[i + 1]))
                recordTypes.push_back(argv[++i]);
        } else if (arg == "--flags") {
            showFlags = true;
        } else {
            return Usage();
        }
    }
    if (!IsKeyType(keyType))
        return Usage();
    StreamRef file = OpenFileForReading(path);
    if (!file) {
        std::fprintf(stderr, "tbltool: cannot open %s\n", path.c_str());
        return 1;
    }
    DumpTable table(keyType, recordTypes);
    // Both steps finish before anything is printed, so a table that does not fit the given types
    // puts no rows on standard output.
    if (!table.Load(file) || !table.LoadAll()) {
        std::fprintf(stderr, "tbltool: %s does not read as this layout\n", path.c_str());
        return 1;
    }
    // Has the form of a header line of the source. A build also needs the key, record and data
    // lines, which are not printed.
    if (showFlags)
        std::printf("flags %u\n", table.GetFlags());
    // Escape has turned line ends and zero bytes inside texts into visible codes, so they neither
    // split a row nor end the string early.
    for (const std::string& row : table.rows)
        std::printf("%s\n", row.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Reports of damaged tables go to a log under the temp folder, not beside the tool.
    platform::SetInstallRoot((std::filesystem::temp_directory_path() / "thv-tools").string());
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "build" && argc == 4)
        return Build(argv[2], argv[3]);
    // Dump checks its own argument count, as the number of its options varies.
    if (command == "dump")
        return Dump(argc, argv);
    return Usage();
}
