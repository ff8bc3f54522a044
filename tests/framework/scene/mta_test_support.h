#pragma once
// In-memory key-frame table files and a captured log for the key-frame tests.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/io/stream.h"
#include "framework/scene/key_table.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace mtatest {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutString(Bytes& b, const std::string& s)
{
    Put16(b, std::uint32_t(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// A column's bytes start with its name, as a key table's do.
struct Row {
    std::uint32_t id;
    std::string name;
    std::uint16_t length;
    std::vector<Bytes> columns;
};

// Header, offset table, then each row header followed by its columns.
inline Bytes BuildMta(const std::vector<Row>& rows, std::uint16_t version = 1)
{
    Bytes out;
    Put32(out, 0x0061746D);
    Put16(out, version);
    Put32(out, std::uint32_t(rows.size()));
    const std::size_t table = out.size();
    out.resize(out.size() + 4 * rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        Bytes patch;
        Put32(patch, std::uint32_t(out.size()));
        std::copy(patch.begin(), patch.end(), out.begin() + table + 4 * i);
        Put32(out, r.id);
        PutString(out, r.name);
        Put16(out, r.length);
        Put16(out, std::uint32_t(r.columns.size()));
        const std::size_t colTable = out.size();
        out.resize(out.size() + 4 * r.columns.size());
        for (std::size_t j = 0; j < r.columns.size(); ++j) {
            Bytes p;
            Put32(p, std::uint32_t(out.size()));
            std::copy(p.begin(), p.end(), out.begin() + colTable + 4 * j);
            out.insert(out.end(), r.columns[j].begin(), r.columns[j].end());
        }
    }
    return out;
}

// The bytes of a key table written under name.
inline Bytes TableBytes(const bren::CKeyTable& table, const std::string& name)
{
    bren::CMemoryStream s(0, bren::STREAM_GENERIC_READ | bren::STREAM_GENERIC_WRITE, bren::GROWTH_DOUBLE);
    table.Write(s, name);
    const std::uint8_t* p = s.GetBuffer().get(0);
    return p ? Bytes(p, p + s.GetSize()) : Bytes();
}

// A string key table's bytes with the keys given in file order.
inline Bytes StringColumn(const std::string& name, const std::vector<std::pair<std::uint16_t, std::string>>& keys)
{
    Bytes b;
    PutString(b, name);
    b.push_back(0);
    b.push_back(1);
    b.push_back(6);
    Put16(b, std::uint32_t(keys.size()));
    for (const auto& [frame, text] : keys) {
        Put16(b, frame);
        PutString(b, text);
    }
    return b;
}

inline bren::StreamRef MemoryStream(const Bytes& bytes)
{
    return bren::StreamRef(new bren::CMemoryStream(bytes.data(), std::uint32_t(bytes.size()),
                                                   bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
}

// Points the log at a temporary installation folder for the test's lifetime.
class LogCapture {
public:
    LogCapture()
    {
        platform::SetInstallRoot(dir_.str());
        bren::detail::CloseLogStream();
    }
    ~LogCapture()
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot("");
    }
    // Everything logged so far, CR LF turned into LF.
    std::string Text() const
    {
        bren::GetLogStream().flush();
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "log", ec)) {
            std::ifstream f(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            all += ss.str();
        }
        std::string out;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!(all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n'))
                out += all[i];
        return out;
    }

private:
    thvtest::TempDir dir_;
};

} // namespace mtatest
