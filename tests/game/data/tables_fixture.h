#pragma once
// Tables for the record-table tests: sources built with tools/tbltool into the folder
// "tables" of a fresh installation, which the mount list serves; the log belongs to the test.
#include <string>

#include "framework/io/archive.h"
#include "framework/io/file_stream.h"
#include "tests/game/app/boot_fixture.h"

namespace tablestest {

class TablesTest : public boottest::BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        std::filesystem::create_directories(Path("tables"));
        bren::ref_object<bren::CArchive> folder(new bren::CArchive());
        folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "tables\\", "*");
        thv::GetMountList()->Add(bren::ProviderRef(folder));
    }

    // Builds tables/<name> from the tbltool source.
    void Build(const std::string& name, const std::string& source) const
    {
        Write("src/" + name + ".txt", source);
        Run("tbltool build " + Path("src/" + name + ".txt").string() + " " + Path("tables/" + name).string());
    }

    std::string TablePath(const std::string& name) const { return Path("tables/" + name).string(); }

    bren::StreamRef OpenTable(const std::string& name) const { return bren::OpenFileForReading(TablePath(name)); }
};

} // namespace tablestest
