#pragma once
// A fresh installation folder for start-up tests: the log, the mount list and the message box
// belong to the test; helpers build archives and tables with the sample-media tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/io/mount_list.h"
#include "game/app/media.h"
#include "platform/module.h"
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
    }
    void TearDown() override
    {
        bren::detail::CloseLogStream();
        bren::SetMessageBoxHook(nullptr);
        platform::SetInstallRoot("");
    }

    // The log so far, line feeds only.
    std::string Log() const
    {
        bren::GetLogStream().flush();
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        std::ifstream in(root_.path() / "log" / (exe + ".log"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        std::string text = s.str(), out;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out += text[i];
        return out;
    }

    std::filesystem::path Path(const std::string& relative) const { return root_.path() / relative; }

    void Write(const std::string& relative, const std::string& text) const
    {
        std::filesystem::create_directories(Path(relative).parent_path());
        std::ofstream(Path(relative), std::ios::binary) << text;
    }

    // A table of u32 keys and no record fields, one row.
    void WriteTable(const std::string& relative) const
    {
        Write("src/" + relative + ".txt", "key u32\ndata\n1\n");
        std::filesystem::create_directories(Path(relative).parent_path());
        Run("tbltool build " + Path("src/" + relative + ".txt").string() + " " + Path(relative).string());
    }

    // An archive of the given files (paths under the root).
    void Pack(const std::string& archive, const std::vector<std::string>& files) const
    {
        std::filesystem::create_directories(Path(archive).parent_path());
        std::string cmd = "crpack pack " + Path(archive).string() + " --codec plain";
        for (const auto& f : files)
            cmd += " " + Path(f).string();
        Run(cmd);
    }

    static void Run(const std::string& toolCommand)
    {
        std::string cmd = (thvtest::ToolsDir() / "").string() + toolCommand + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    thvtest::TempDir root_;
};

} // namespace boottest
