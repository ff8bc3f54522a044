// crpack: writes and lists packed archives (".cr").
//   crpack pack OUTPUT.cr [--codec plain|bren|zlib|auto] INPUT...
//       Each INPUT is a file or a folder (every file below it). An entry is named by its file
//       name without folder and extension and filed under its extension ("." when none).
//   crpack list ARCHIVE.cr
//       One line per entry: extension, name, codec, stored size, offset.
// The archive: "CRFS", two header words, the index size and the BREN-coded index, then the
// stored bytes of every entry in index order.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/archive.h"
#include "framework/io/codec.h"
#include "framework/io/zlib.h"
#include "platform/win32/module.h"

namespace fs = std::filesystem;
using namespace bren;

namespace {

// Returns the exit status for bad arguments, so callers can return its result directly; failures
// during the work give 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: crpack pack OUTPUT.cr [--codec plain|bren|zlib|auto] INPUT...\n"
                 "       crpack list ARCHIVE.cr\n");
    return 2;
}

// Appends the lowest byte first whatever the host's byte order: 0x10000 becomes 00 00 01 00.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// The length byte counts the closing zero, so "ab" becomes 03 61 62 00 and 254 bytes is the
// longest text. A zero inside the text is refused, since it would end the string early. On failure
// nothing has been appended.
bool PutString8(std::string& out, const std::string& text) {
    if (text.size() + 1 > 255 || text.find('\0') != std::string::npos)
        return false;
    out.push_back(static_cast<char>(text.size() + 1));
    out += text;
    out.push_back('\0');
    return true;
}

// A null array becomes an empty string, which Encode takes as a failed codec.
std::string Bytes(const ByteArray& a) {
    return a ? std::string(reinterpret_cast<const char*>(a.get()), a.size()) : std::string();
}

// One input file on its way into the archive: data is the content as read, stored the bytes that
// go into the archive, and codec tells how to turn stored back into data.
struct Entry {
    fs::path source;
    std::string data;
    std::string stored;
    std::uint32_t codec = CODEC_ZLIB;
};

const char* CodecName(std::uint32_t id) {
    switch (id) {
    case CODEC_PLAIN:
        return "plain";
    case CODEC_BREN:
        return "bren";
    case CODEC_ZLIB:
        return "zlib";
    default:
        return "?";
    }
}

// Fills stored and codec from data. Since empty data is handled first, an empty result from a
// codec can only mean failure, and false is returned for it.
bool Encode(Entry& e, const std::string& codec) {
    CZlib zlib(1024, 1024, 9);
    if (codec == "plain" || e.data.empty()) {
        // Empty entries are stored plain: the codecs have no form for nothing.
        e.codec = CODEC_PLAIN;
        e.stored = e.data;
        return true;
    }
    if (codec == "bren") {
        e.codec = CODEC_BREN;
        e.stored = Bytes(EncodeBlob(e.data.data(), static_cast<std::uint32_t>(e.data.size())));
        return !e.stored.empty();
    }
    const std::string packed = Bytes(zlib.Compress(e.data.data(), static_cast<std::uint32_t>(e.data.size())));
    if (packed.empty())
        return false;
    // Only auto falls back to plain, and a tie counts as no gain: 10 bytes packed to 10 or more
    // are stored as they are. With zlib chosen outright, the packed form is kept even when it is
    // larger.
    if (codec == "auto" && packed.size() >= e.data.size()) {
        e.codec = CODEC_PLAIN;
        e.stored = e.data;
    } else {
        e.codec = CODEC_ZLIB;
        e.stored = packed;
    }
    return true;
}

// An empty file is a success with empty out: inserting nothing sets the fail state of ss, which is
// not tested. False means the file could not be opened.
bool ReadWhole(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Works in stages: collect the files, read and encode them into a sorted index, lay out the
// offsets, then write the archive in one go. Nothing is written before all inputs have been read
// and encoded.
int Pack(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const fs::path output = argv[2];
    std::string codec = "zlib";
    std::vector<fs::path> files;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--codec") {
            // The value is consumed here, so it is not taken for an input. Encoding starts after
            // this loop, so the last --codec applies to all inputs, also those named before it.
            if (++i >= argc)
                return Usage();
            codec = argv[i];
            if (codec != "plain" && codec != "bren" && codec != "zlib" && codec != "auto")
                return Usage();
            continue;
        }
        const fs::path p = arg;
        std::error_code ec;
        // With the error code, a missing path gives false instead of an exception and ends in the
        // message below.
        if (fs::is_directory(p, ec)) {
            for (const auto& f : fs::recursive_directory_iterator(p))
                if (f.is_regular_file())
                    files.push_back(f.path());
        } else if (fs::is_regular_file(p, ec)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "crpack: no such file or folder: %s\n", arg.c_str());
            return 1;
        }
    }

    // Extension -> name -> entry; both sorted byte for byte, as the reader keeps them.
    std::map<std::string, std::map<std::string, Entry>> index;
    for (const fs::path& f : files) {
        // Only the last extension is split off: "a.tar.gz" is filed as "a.tar" under ".gz". A name
        // such as ".profile" has no extension and goes under ".".
        const std::string extension = f.has_extension() ? f.extension().string() : ".";
        const std::string name = f.stem().string();
        auto& list = index[extension];
        // Folders are not part of an entry's name, so x/a.txt and y/a.txt collide. Stopping here
        // keeps one from silently replacing the other.
        if (list.count(name) != 0) {
            std::fprintf(stderr, "crpack: two inputs give the entry %s%s: %s and %s\n", name.c_str(),
                         extension == "." ? "" : extension.c_str(), list[name].source.string().c_str(),
                         f.string().c_str());
            return 1;
        }
        Entry e;
        e.source = f;
        // The size limit also keeps the casts to 32 bits in Encode and the index exact.
        if (!ReadWhole(f, e.data) || e.data.size() >= 0x7FFFFFFFu) {
            std::fprintf(stderr, "crpack: cannot read %s\n", f.string().c_str());
            return 1;
        }
        if (!Encode(e, codec)) {
            std::fprintf(stderr, "crpack: cannot encode %s\n", f.string().c_str());
            return 1;
        }
        list.emplace(name, std::move(e));
    }

    // The index size does not depend on the offsets it holds: build it once to place the data.
    auto buildIndex = [&](std::uint32_t dataStart, std::string& data) -> std::string {
        // Each entry's offset is dataStart plus the size of data before its bytes are appended, so
        // data must come in empty and ends up in index order. An empty result can only mean a
        // refused string, since the extension count alone takes four bytes.
        std::string out;
        PutU32(out, static_cast<std::uint32_t>(index.size()));
        for (const auto& [extension, entries] : index) {
            if (!PutString8(out, extension))
                return std::string();
            PutU32(out, static_cast<std::uint32_t>(entries.size()));
            for (const auto& [name, e] : entries) {
                if (!PutString8(out, name))
                    return std::string();
                out += std::string(32, '\0');
                PutU32(out, static_cast<std::uint32_t>(e.stored.size()));
                PutU32(out, dataStart + static_cast<std::uint32_t>(data.size()));
                PutU32(out, e.codec);
                data += e.stored;
            }
        }
        return out;
    };
    std::string scratch;
    // Only the length of this pass matters; its offsets are thrown away. Numbers always take four
    // bytes, so the second pass gives the same length.
    const std::string draft = buildIndex(0, scratch);
    if (draft.empty()) {
        std::fprintf(stderr, "crpack: a name or extension is longer than 254 bytes\n");
        return 1;
    }
    // Header of 16 bytes, coded index, then data. The coded index is taken to be exactly 5 bytes
    // longer than the plain one. For one file a.txt the index has 4 + 6 + 4 + 3 + 32 + 12 = 61
    // bytes, so the data starts at 16 + 61 + 5 = 82.
    const std::uint64_t total = 16 + draft.size() + 5 + scratch.size();
    // The sum is 64-bit, so it cannot wrap, and past this check every offset of the second pass
    // fits in 32 bits.
    if (total >= 0x80000000u) {
        std::fprintf(stderr, "crpack: the archive would exceed 2 GiB\n");
        return 1;
    }
    std::string data;
    // The start passed here must match the layout written below, or every stored offset would
    // point to the wrong place.
    const std::string plainIndex = buildIndex(16 + static_cast<std::uint32_t>(draft.size()) + 5, data);
    const std::string blob = Bytes(EncodeBlob(plainIndex.data(), static_cast<std::uint32_t>(plainIndex.size())));

    // The tag and three words make up the 16 header bytes counted above.
    std::string file = "CRFS";
    PutU32(file, 0x10000);
    PutU32(file, 0);
    PutU32(file, static_cast<std::uint32_t>(blob.size()));
    file += blob;
    file += data;
    // A bare file name has no parent path, so there is no folder to create.
    if (output.has_parent_path())
        fs::create_directories(output.parent_path());
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // Closing flushes the buffer, so testing the stream afterwards also catches a write that fails
    // only then, such as on a full disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "crpack: cannot write %s\n", output.string().c_str());
        return 1;
    }
    return 0;
}

// Prints what the loaded index says, in tab-separated columns, without unpacking any entry; a
// codec id outside the three known ones shows as "?".
int List(int argc, char** argv) {
    if (argc != 3)
        return Usage();
    CArchive archive;
    if (!archive.Load(argv[2])) {
        std::fprintf(stderr, "crpack: cannot load %s\n", argv[2]);
        return 1;
    }
    for (const auto& [extension, entries] : archive.GetIndex())
        for (const auto& [name, info] : entries)
            std::printf("%s\t%s\t%s\t%u\t%u\n", extension.c_str(), name.c_str(), CodecName(info.CodecId()),
                        info.StoredSize(), info.Offset());
    return 0;
}

} // namespace

// The log folder is set before any command runs, since list may log as soon as it loads an
// archive. The result of the chosen command becomes the exit status.
int main(int argc, char** argv) {
    // Load failures are logged; keep that log under the temp folder, not beside the tool.
    platform::SetInstallRoot((fs::temp_directory_path() / "thv-tools").string());
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "pack")
        return Pack(argc, argv);
    if (command == "list")
        return List(argc, argv);
    return Usage();
}
