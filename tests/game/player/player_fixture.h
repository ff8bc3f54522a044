#pragma once
// An installation folder with a save folder for the player tests: saves written as plain or
// packed files, the string table of the user texts and a fake clock near the 32-bit wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/io/archive.h"
#include "framework/io/codec.h"
#include "framework/io/stream.h"
#include "framework/io/zlib.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/data/rpt_tables.h"
#include "game/resource/media.h"
#include "platform/win32/clock.h"
#include "tests/game/app/boot_fixture.h"

namespace playertest {

// A save document of the given body (the children of "svml").
inline std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<svml>" + body + "</svml>";
}

// A save of the program's own version for the user.
inline std::string UserDoc(const std::string& name, const std::string& more = std::string())
{
    return Doc("<version major=\"" + std::to_string(thv::GetVersionMajor()) + "\" minor=\"" +
               std::to_string(thv::GetVersionMinor()) + "\"/><userinfo name=\"" + name + "\"/>" + more);
}

// The packed form the save writer produces: the blob codec, then zlib.
inline std::string Pack(const std::string& text)
{
    bren::ByteArray blob = bren::EncodeBlob(text.data(), static_cast<std::uint32_t>(text.size()));
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray packed = zlib.Compress(blob.get(0), blob.size());
    return std::string(reinterpret_cast<const char*>(packed.get(0)), packed.size());
}

inline std::string Unpack(const std::string& bytes)
{
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray inflated = zlib.Decompress(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (inflated.empty())
        return std::string();
    bren::ByteArray text = bren::DecodeBlob(inflated.get(0), inflated.size());
    return text.empty() ? std::string() : std::string(reinterpret_cast<const char*>(text.get(0)), text.size());
}

inline bren::StreamRef MemoryStream(const std::string& bytes)
{
    return bren::StreamRef(
        static_cast<bren::CStream*>(new bren::CMemoryStream(bytes.data(), static_cast<DWORD>(bytes.size()), GENERIC_READ, 0)));
}

class PlayerTest : public boottest::BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        std::filesystem::create_directories(Path("save"));
        thv::GetStringTable().Clear();
    }
    void TearDown() override
    {
        thv::GetStringTable().Clear();
        BootTest::TearDown();
    }

    void WriteSave(const std::string& file, const std::string& bytes) const { Write("save/" + file, bytes); }

    std::string ReadFile(const std::string& relative) const
    {
        std::ifstream in(Path(relative), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The document text of a save file as the writer packed it.
    std::string SaveText(const std::string& file) const { return Unpack(ReadFile("save/" + file)); }

    std::vector<std::string> SaveFolder() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path("save")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // string.tbl with the rows ("key\ttext\n"...), served from a folder of the root.
    void LoadStrings(const std::string& rows)
    {
        ServeTable("string.tbl", "key str8\nrecord str32\nsort\ndata\n" + rows);
        ASSERT_TRUE(thv::OpenTableResource("string.tbl", thv::GetStringTable()));
    }

    // tables/<name> from the tbltool source, served through the mount list.
    void ServeTable(const std::string& name, const std::string& source)
    {
        Write("src/" + name + ".txt", source);
        std::filesystem::create_directories(Path("tables"));
        Run("tbltool build " + Path("src/" + name + ".txt").string() + " " + Path("tables/" + name).string());
        if (!tablesMounted_) {
            bren::ref_object<bren::CArchive> folder(new bren::CArchive());
            folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "tables\\", ".tbl");
            thv::GetMountList()->Add(bren::ProviderRef(folder));
            tablesMounted_ = true;
        }
    }

    // "exp_default.tbl" with 100 experience a level, levels 1 to 99.
    void ServeFlatExpTable()
    {
        std::string rows;
        for (int level = 1; level < 100; ++level)
            rows += std::to_string(level) + "\t100\n";
        ServeTable("exp_default.tbl", "key u8\nrecord u32\nsort\ndata\n" + rows);
    }

    // "wpt.tbl" of the rows (key, number, name, destination, point, second script, area name).
    void LoadWaypoints(const std::string& rows)
    {
        ServeTable("wpt.tbl", "key u32\nrecord u32 str32 chunk str32 chunk str32\nsort\ndata\n" + rows);
        thv::LoadWaypointTable();
    }

    // The golden file of tests/game/player/golden; THV_UPDATE_GOLDEN=1 rewrites it from actual.
    static std::string Golden(const std::string& name, const std::string& actual)
    {
        const std::filesystem::path path = thvtest::SourceDir() / "tests/game/player/golden" / name;
        if (const char* update = std::getenv("THV_UPDATE_GOLDEN"); update && std::string(update) == "1") {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << actual;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Near the wrap of the 32-bit tick counter.
    platform::FakeClock clock_{0xFFFFF000u};
    platform::ScopedClock scopedClock_{&clock_};
    bool tablesMounted_ = false;
};

} // namespace playertest
