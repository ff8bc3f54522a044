#pragma once
// Helpers of the stream, archive and table tests: a log redirected into a temp folder, file
// writing and a small archive builder.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/io/codec.h"
#include "framework/io/zlib.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace iotest {

// Points the install folder (and with it the log) at a temp folder for the test's life.
class LogCapture {
public:
    LogCapture() {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot(dir_.str());
    }
    ~LogCapture() {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot("");
    }
    // Everything logged so far, line ends as stored (CR LF).
    std::string Text() const {
        bren::GetLogStream().flush();
        std::string text;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "log")) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            text += ss.str();
        }
        return text;
    }
    const std::filesystem::path& Root() const { return dir_.path(); }

private:
    thvtest::TempDir dir_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

inline void PutString8(std::string& out, const std::string& text) {
    out.push_back(static_cast<char>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

inline std::string Str(const bren::ByteArray& a) {
    return a ? std::string(reinterpret_cast<const char*>(a.get(0)), a.size()) : std::string();
}

inline std::string Blob(const std::string& data) {
    return Str(bren::EncodeBlob(data.data(), static_cast<std::uint32_t>(data.size())));
}

inline std::string Deflate(const std::string& data) {
    bren::CZlib z(1024, 1024, -1);
    return Str(z.Compress(data.data(), static_cast<std::uint32_t>(data.size())));
}

// An archive in memory: entries grouped by extension in the order given.
struct ArchiveEntry {
    std::string extension, name, data;
    std::uint32_t codec = bren::CODEC_PLAIN;
    // Overrides for damaged entries: stored size and offset (0xFFFFFFFF keeps the real ones).
    std::uint32_t storedSize = 0xFFFFFFFFu;
    std::uint32_t offset = 0xFFFFFFFFu;
};

inline std::string StoredBytes(const ArchiveEntry& e) {
    if (e.codec == bren::CODEC_BREN)
        return Blob(e.data);
    if (e.codec == bren::CODEC_ZLIB)
        return Deflate(e.data);
    return e.data;
}

// The decoded index for the entries, with entry data placed from dataStart on.
inline std::string IndexFor(const std::vector<ArchiveEntry>& entries, std::uint32_t dataStart,
                            std::string& data) {
    std::vector<std::string> order;
    for (const auto& e : entries) {
        bool seen = false;
        for (const auto& o : order)
            seen = seen || o == e.extension;
        if (!seen)
            order.push_back(e.extension);
    }
    std::string index;
    PutU32(index, static_cast<std::uint32_t>(order.size()));
    for (const auto& ext : order) {
        PutString8(index, ext);
        std::uint32_t count = 0;
        for (const auto& e : entries)
            count += e.extension == ext;
        PutU32(index, count);
        for (const auto& e : entries) {
            if (e.extension != ext)
                continue;
            const std::string stored = StoredBytes(e);
            PutString8(index, e.name);
            index += std::string(32, '\x5A');
            PutU32(index, e.storedSize != 0xFFFFFFFFu ? e.storedSize : static_cast<std::uint32_t>(stored.size()));
            PutU32(index, e.offset != 0xFFFFFFFFu ? e.offset : dataStart + static_cast<std::uint32_t>(data.size()));
            PutU32(index, e.codec);
            data += stored;
        }
    }
    return index;
}

// A whole archive file: header, BREN index, then the entries' stored bytes.
inline std::string BuildArchive(const std::vector<ArchiveEntry>& entries) {
    // The index size depends only on names, so build it once to learn where data starts.
    std::string scratch;
    const std::uint32_t indexSize = static_cast<std::uint32_t>(Blob(IndexFor(entries, 0, scratch)).size());
    std::string data;
    const std::string index = Blob(IndexFor(entries, 16 + indexSize, data));
    std::string file = "CRFS";
    PutU32(file, 0x10000);
    PutU32(file, 7);
    PutU32(file, static_cast<std::uint32_t>(index.size()));
    return file + index + data;
}

// A header followed by the given (already encoded) index bytes.
inline std::string ArchiveWithIndex(const std::string& encodedIndex, std::uint32_t indexSize) {
    std::string file = "CRFS";
    PutU32(file, 0x10000);
    PutU32(file, 0);
    PutU32(file, indexSize);
    return file + encodedIndex;
}

} // namespace iotest
