#pragma once
// A fresh installation folder for start-up tests: the log, the mount list and the message box
// belong to the test; helpers build archives and tables with the sample-media tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/io/mount_list.h"
#include "game/app/unload_tables.h"
#include "game/resource/media.h"
#include "platform/win32/module.h"
#include "tests/support/program_log.h"
#include "tests/support/test_support.h"

namespace boottest {

struct Box {
    std::string text, caption;
    UINT style = 0;
    int calls = 0;
    int answer = 6;
};
inline Box g_box;

inline int CaptureBox(HWND, const char* text, const char* caption, UINT style)
{
    g_box.text = text;
    g_box.caption = caption;
    g_box.style = style;
    ++g_box.calls;
    return g_box.answer;
}

class BootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot(root_.str());
        g_box = Box{};
        bren::SetMessageBoxHook(&CaptureBox);
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        thv::UnloadGameTables(); // a fresh installation has read none
    }
    void TearDown() override
    {
        bren::detail::CloseLogStream();
        bren::SetMessageBoxHook(nullptr);
        platform::SetInstallRoot("");
    }

    // The log so far, line feeds only.
    std::string Log() const { return thvtest::ReadProgramLog(root_.path()); }

    std::filesystem::path Path(const std::string& relative) const { return root_.path() / relative; }

    void Write(const std::string& relative, const std::string& text) const
    {
        std::filesystem::create_directories(Path(relative).parent_path());
        std::ofstream(Path(relative), std::ios::binary) << text;
    }

    std::string Read(const std::string& relative) const
    {
        std::ifstream in(Path(relative), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A table built by tbltool from the given source text.
    void BuildTable(const std::string& relative, const std::string& source) const
    {
        Write("src/" + relative + ".txt", source);
        Build("tbltool build " + Path("src/" + relative + ".txt").string() + " " + Path(relative).string(), relative,
              {"src/" + relative + ".txt"});
    }

    // An archive of the given files (paths under the root).
    void Pack(const std::string& archive, const std::vector<std::string>& files) const
    {
        std::string cmd = "crpack pack " + Path(archive).string() + " --codec plain";
        for (const auto& f : files)
            cmd += " " + Path(f).string();
        Build(cmd, archive, files);
    }

    // Runs a tool that writes `output` from `inputs` (files under the root). Start-up tests build
    // the same few tables and archives over and over, and every tool start is a process: the same
    // command on the same input bytes reuses what the tool wrote the first time.
    void Build(const std::string& toolCommand, const std::string& output, const std::vector<std::string>& inputs) const
    {
        std::string key = toolCommand;
        for (std::size_t at; (at = key.find(root_.str())) != std::string::npos;)
            key.erase(at, root_.str().size());
        for (const auto& in : inputs)
            key += '\0' + in + '\0' + Read(in);
        static std::map<std::string, std::string> built;
        std::filesystem::create_directories(Path(output).parent_path());
        if (auto it = built.find(key); it != built.end()) {
            Write(output, it->second);
            return;
        }
        Run(toolCommand);
        if (!::testing::Test::HasFatalFailure())
            built.emplace(key, Read(output));
    }

    static void Run(const std::string& toolCommand)
    {
        std::string cmd = (thvtest::ToolsDir() / "").string() + toolCommand + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    thvtest::TempDir root_;
};

} // namespace boottest
