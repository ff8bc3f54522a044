/*
 * Starts thv as a child process on a temporary copy of the sample, waits for it under a deadline,
 * then reads the log it left and checks that the script lines come in the expected order.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs thv on a copy of the sample installation; the exit code (-1 when it did not end in time).
int RunCopy(const thvtest::TempDir& dir, const std::vector<std::string>& extra)
{
    // The strings in words own the characters argv points at, so the list is complete before the
    // first pointer is taken; a later insert could move them.
    std::string exe = (thvtest::BinaryDir() / "thv").string();
    std::vector<std::string> words{exe, "--root", dir.str()};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Polls without blocking every 20 ms for up to 60 seconds. A child ended by a signal gives -1
    // as well, as does a failed spawn.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < end;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The blocking wait after the kill collects the child, so no zombie is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Drops every carriage return, so expected text can be written with plain line feeds; a log that
// cannot be opened reads as an empty string.
std::string LogOf(const thvtest::TempDir& dir)
{
    std::ifstream in(dir.path() / "log" / "thv.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string out;
    for (char c : s.str())
        if (c != '\r')
            out += c;
    return out;
}

TEST(ScriptScenes, TheLogoSequenceRunsItsScriptsAndChangesToTheTitle)
{
    thvtest::TempDir dir;
    fs::copy(thvtest::SampleMedia(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A log folder that came along with the sample would mix older lines into this run's text.
    fs::remove_all(dir.path() / "log");
    ASSERT_EQ(RunCopy(dir, {"--frames", "120"}), 0);
    std::string log = LogOf(dir);
    // In this order: the archive media01.lua mounted, logo.lua's lines, the compiled opening's
    // line, then the title scene.
    std::size_t at = 0;
    for (const char* line : {"1 string=media01.lua: boot.cr\n2 boolean=true\n", "1 string=logo.lua: Thornvast\n",
                             "1 string=logo.lua: logo shown\n2 number=46\n", "1 string=opening.lua: compiled chunk\n",
                             "CTitleTask\n"}) {
        // The search resumes at the start of the last match, not behind it, which is enough
        // because the five texts differ.
        std::size_t next = log.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n--- log:\n" << log;
        at = next;
    }
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

} // namespace
