// msgtool: writes message files (".msg") from a readable source and dumps them back.
//   msgtool build SOURCE.txt OUTPUT.msg
//   msgtool dump FILE.msg
// The source format is described in tools/README.md. A dump prints the source form, so
// build(dump) gives the same file back.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/zlib.h"
#include "platform/win32/encoding.h"
#include "platform/win32/module.h"

namespace {

// Both declarations are matched letter for letter, so one with single quotes or other capitals is
// left unchanged.
constexpr const char* kUtf8Declaration = "encoding=\"UTF-8\"";
constexpr const char* kSjisDeclaration = "encoding=\"Shift_JIS\"";
// The size limit handed to Decompress for the key buffer and for each text: 16 * 1048576 =
// 16777216 bytes.
constexpr std::uint32_t kLimit = 16u << 20;

int Usage()
{
    std::fprintf(stderr, "usage: msgtool build SOURCE.txt OUTPUT.msg\n"
                         "       msgtool dump FILE.msg\n");
    return 2;
}

// Build walks texts twice, first for the key buffer and then for the offset table. The fixed order
// of the map is what makes entry i of the table belong to key i.
struct Source {
    std::vector<std::string> includes;
    std::map<std::string, std::string> texts; // CP932 key -> CP932 markup; keys in unsigned byte order
};

// UTF-8 to CP932; false when a character has no CP932 form.
bool ToCp932(const std::string& utf8, std::string& out)
{
    out = platform::Utf8ToCp932(utf8);
    // The round trip finds characters that were replaced or dropped in the conversion, because the
    // text then does not come back equal.
    return platform::Cp932ToUtf8(out) == utf8;
}

// The text's own declaration names the bytes it is stored in: UTF-8 in the source, Shift_JIS in
// the file (and back for a dump).
std::string SwapDeclaration(std::string text, const char* from, const char* to)
{
    // A declaration counts only at the very start of the text; other texts pass through unchanged.
    if (text.rfind("<?xml", 0) != 0)
        return text;
    const std::size_t end = text.find("?>");
    const std::size_t at = text.find(from);
    // The position must lie before the closing "?>", so the same words further down in the text
    // are not touched.
    if (at != std::string::npos && at < end)
        text.replace(at, std::strlen(from), to);
    return text;
}

bool Fail(const std::string& file, int line, const std::string& message)
{
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, message.c_str());
    return false;
}

// Collects lines into text until the next @include, the next @key or the end of the file, where
// finish stores them under the current key. Returns false at the first error, which has then been
// printed.
bool ReadSource(const std::string& path, Source& source)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(path, 0, "cannot open");
    std::string key;
    std::string text;
    int keyLine = 0;
    bool inText = false;
    // Stores the open text, or does nothing when none is open, so that callers need not test for
    // one. It has to run before key is overwritten.
    auto finish = [&]() -> bool {
        if (!inText)
            return true;
        // The loop adds a newline after each line, so the last one is surplus: the lines "a" and
        // "b" are stored as "a\nb".
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::string converted;
        // The error names the line of the @key, since the text itself may span many lines.
        if (!ToCp932(SwapDeclaration(text, kUtf8Declaration, kSjisDeclaration), converted))
            return Fail(path, keyLine, "a character of the text has no Shift-JIS form");
        source.texts[key] = converted;
        text.clear();
        inText = false;
        return true;
    };
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The file is opened in binary mode, so a CRLF line still ends in '\r' here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "@#" is a comment everywhere, even within a text. Blank lines and lines starting with
        // '#' are skipped only outside a text, because inside one they are content.
        if (line.rfind("@#", 0) == 0 || (!inText && (line.empty() || line[0] == '#')))
            continue;
        if (line.rfind("@include ", 0) == 0) {
            if (!finish())
                return false;
            std::string name;
            // Build stores the name's length plus its ending zero in one byte, and 254 + 1 = 255
            // is the most that byte can hold.
            if (!ToCp932(line.substr(9), name) || name.empty() || name.size() > 254 || name.find('\0') != std::string::npos)
                return Fail(path, number, "an include name is 1 to 254 Shift-JIS bytes");
            source.includes.push_back(name);
            continue;
        }
        if (line.rfind("@key ", 0) == 0) {
            // Comes before the conversion below, which writes into key while the previous text
            // still needs its own key.
            if (!finish())
                return false;
            if (!ToCp932(line.substr(5), key) || key.empty() || key.find('\0') != std::string::npos)
                return Fail(path, number, "a key is Shift-JIS text without zero bytes");
            // The previous text is already stored, so a key repeated directly after itself is
            // found as well.
            if (source.texts.count(key) != 0)
                return Fail(path, number, "the key is already defined");
            keyLine = number;
            inText = true;
            continue;
        }
        // A line of text therefore cannot begin with '@'.
        if (line.rfind("@", 0) == 0)
            return Fail(path, number, "unknown directive (@include, @key, @#)");
        if (!inText)
            return Fail(path, number, "text before the first @key");
        text += line;
        text += '\n';
    }
    // No directive follows the last text, so it is stored here.
    if (!finish())
        return false;
    if (source.texts.empty())
        return Fail(path, 0, "a message file needs at least one key");
    return true;
}

// Appends the low byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool Compress(bren::CZlib& zlib, const std::string& bytes, std::string& out)
{
    bren::ByteArray packed = zlib.Compress(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // An empty result counts as a failure only if there was something to compress.
    if (!packed && !bytes.empty())
        return false;
    out.assign(reinterpret_cast<const char*>(packed.get()), packed.size());
    return true;
}

// Writes the magic, the include names, the key count, the packed key buffer with its size, a table
// of one offset per key, and then the text blocks. Everything is gathered in memory, so the output
// file is opened only when the whole content is ready.
int Build(const std::string& sourcePath, const std::string& outputPath)
{
    Source source;
    if (!ReadSource(sourcePath, source))
        return 1;
    bren::CZlib zlib(1024, 1024, -1);
    // The explicit length keeps the zero byte; built from the literal alone the string would stop
    // after three characters.
    std::string out("msg\0", 4);
    PutU32(out, static_cast<std::uint32_t>(source.includes.size()));
    for (const std::string& name : source.includes) {
        // The length includes the ending zero, so "abc" is stored with length 4.
        out.push_back(static_cast<char>(name.size() + 1));
        out += name;
        out.push_back('\0');
    }
    std::string keys;
    for (const auto& [key, text] : source.texts) {
        keys += key;
        // The zero separates the keys, which works because ReadSource refuses keys that contain
        // one.
        keys.push_back('\0');
    }
    std::string packedKeys;
    if (!Compress(zlib, keys, packedKeys))
        return Fail(sourcePath, 0, "compression failed"), 1;
    PutU32(out, static_cast<std::uint32_t>(source.texts.size()));
    PutU32(out, static_cast<std::uint32_t>(packedKeys.size()));
    out += packedKeys;
    // Equal texts share one block.
    const std::size_t table = out.size();
    // The offsets are not known yet, so zeros hold their place until the loop below replaces them.
    out.append(4 * source.texts.size(), '\0');
    // Maps a text to the file offset of its block, counted from the start of the file.
    std::map<std::string, std::uint32_t> blocks;
    std::size_t i = 0;
    for (const auto& [key, text] : source.texts) {
        auto it = blocks.find(text);
        if (it == blocks.end()) {
            std::string packed;
            // An empty packed result stops the build even where Compress accepts it, as it can for
            // an empty text.
            if (!Compress(zlib, text, packed) || packed.empty())
                return Fail(sourcePath, 0, "compression failed for key " + platform::Cp932ToUtf8(key)), 1;
            // The offset is taken before the size is appended, so it points at the size field,
            // which is where Dump starts reading.
            it = blocks.emplace(text, static_cast<std::uint32_t>(out.size())).first;
            PutU32(out, static_cast<std::uint32_t>(packed.size()));
            out += packed;
        }
        std::string position;
        PutU32(position, it->second);
        // With the table at byte 100, the third key (i = 2) fills bytes 108 to 111.
        out.replace(table + 4 * i, 4, position);
        ++i;
    }
    std::ofstream file(outputPath, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file)
        return Fail(outputPath, 0, "cannot write"), 1;
    return 0;
}

// A bounded reader of the file's bytes.
struct Reader {
    // A reference, so the string must outlive the reader.
    const std::string& bytes;
    std::size_t at = 0;
    bool U32(std::uint32_t& v)
    {
        // The subtraction is unsigned and needs at <= bytes.size(), so code that sets at directly
        // has to check the offset first.
        if (bytes.size() - at < 4)
            return false;
        v = 0;
        // The cast to unsigned char prevents sign extension: a byte 0x80 would otherwise set all
        // the higher bits of v.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        return true;
    }
    bool Take(std::size_t n, std::string& out)
    {
        // Compares with the bytes that remain instead of adding n to at, so a huge n cannot
        // overflow the test.
        if (bytes.size() - at < n)
            return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    }
};

// Follows the layout Build writes and prints only after the last key, so a file found to be
// damaged gives an error message and no partial dump.
int Dump(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    auto bad = [&](const char* what) {
        std::fprintf(stderr, "%s: damaged file (%s)\n", path.c_str(), what);
        return 1;
    };
    Reader r{bytes};
    std::string magic;
    // A file that cannot be opened is also reported here, as a bad header.
    if (!in || !r.Take(4, magic) || magic != std::string("msg\0", 4))
        return bad("header");
    std::uint32_t includes = 0;
    if (!r.U32(includes))
        return bad("include count");
    std::string out;
    for (std::uint32_t i = 0; i < includes; ++i) {
        std::string length, name;
        // Length 0 is refused because the count includes the ending zero. The cast keeps lengths
        // from 128 to 255 positive.
        if (!r.Take(1, length) || length[0] == 0 || !r.Take(static_cast<unsigned char>(length[0]), name))
            return bad("include name");
        out += "@include " + platform::Cp932ToUtf8(name.substr(0, name.find('\0'))) + "\n";
    }
    std::uint32_t count = 0, packedSize = 0;
    std::string packed;
    // The signed test refuses a count of zero as well as counts from 0x80000000 up.
    if (!r.U32(count) || static_cast<std::int32_t>(count) <= 0 || !r.U32(packedSize) || !r.Take(packedSize, packed))
        return bad("keys");
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray keyBytes = zlib.Decompress(packed.data(), static_cast<std::uint32_t>(packed.size()), kLimit);
    const std::string keys(reinterpret_cast<const char*>(keyBytes.get()), keyBytes.size());
    // The offset table starts directly behind the packed keys, where the reader now stands.
    const std::size_t table = r.at;
    std::size_t keyAt = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t end = keys.find('\0', keyAt);
        if (end == std::string::npos)
            return bad("key buffer");
        const std::string key = keys.substr(keyAt, end - keyAt);
        keyAt = end + 1;
        // The previous round left the reader behind a text block, so each table entry is addressed
        // by its index.
        r.at = table + 4 * static_cast<std::size_t>(i);
        std::uint32_t block = 0, size = 0;
        std::string stored;
        // Both comparisons keep the reader's position within the file, as the subtraction in U32
        // and Take requires.
        if (r.at > bytes.size() || !r.U32(block) || block > bytes.size())
            return bad("offset table");
        r.at = block;
        if (!r.U32(size) || !r.Take(size, stored))
            return bad("text block");
        bren::ByteArray text = zlib.Decompress(stored.data(), static_cast<std::uint32_t>(stored.size()), kLimit);
        if (!text)
            return bad("text block");
        const std::string markup(reinterpret_cast<const char*>(text.get()), text.size());
        out += "@key " + platform::Cp932ToUtf8(key) + "\n";
        // The declaration is changed along with the bytes, so that it names the encoding of the
        // dump. The newline added here is the one ReadSource removes again.
        out += platform::Cp932ToUtf8(SwapDeclaration(markup, kSjisDeclaration, kUtf8Declaration)) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    platform::SetInstallRoot((std::filesystem::temp_directory_path() / "thv-tools").string());
    if (argc == 4 && std::string(argv[1]) == "build")
        return Build(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "dump")
        return Dump(argv[2]);
    return Usage();
}
