#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

// Starts thv with the arguments; the pid.
pid_t Start(const std::vector<std::string>& args)
{
    std::string exe = (thvtest::BinaryDir() / "thv").string();
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The exit code, or -1 when it did not end normally within the time.
int Wait(pid_t pid, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// A copy of the sample installation in the folder.
void CopySample(const std::filesystem::path& to)
{
    std::filesystem::copy(thvtest::SampleMedia(), to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

bool Running(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// Whether the copy of that pid holds the installation's lock, read from /proc/locks without
// touching the lock (a test's own try would make a starting copy step aside). The log is no sign:
// a copy begins it before it asks for the lock.
bool HoldsLock(const std::string& folder, pid_t pid)
{
    struct stat st{};
    if (::stat((std::filesystem::path(folder) / "save" / "thv.lock").c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(st.st_ino));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner, device;
        fields >> number >> kind >> mode >> access >> owner >> device;
        if (kind == "FLOCK" && owner == std::to_string(pid) && device.size() > inode.size() &&
            device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
            return true;
    }
    return false;
}

bool WaitUntilHeld(const std::string& folder, pid_t pid, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (HoldsLock(folder, pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Boot, RunsSixtyFramesHeadlessAndExitsCleanly)
{
    std::string root = thvtest::SampleMedia().string();
    pid_t pid = Start({"--root", root, "--frames", "60"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid, std::chrono::seconds(60)), 0);
    EXPECT_TRUE(std::filesystem::exists(thvtest::SampleMedia() / "log" / "thv.log"));
}

TEST(Boot, RefusesBadArguments)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"--frames", "x"}, {"--frames", "0"}, {"--bogus"}}) {
        pid_t pid = Start(args);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid, std::chrono::seconds(10)), 2) << args[0];
    }
}

TEST(Boot, SecondCopyOfAnInstallationStepsAsideAndOtherInstallationsRun)
{
    thvtest::TempDir first, other;
    CopySample(first.path());
    CopySample(other.path());
    pid_t running = Start({"--root", first.str(), "--frames", "900"});
    ASSERT_GT(running, 0);
    ASSERT_TRUE(WaitUntilHeld(first.str(), running, std::chrono::seconds(20)));

    auto t0 = std::chrono::steady_clock::now();
    pid_t second = Start({"--root", first.str(), "--frames", "900"});
    EXPECT_EQ(Wait(second, std::chrono::seconds(20)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)); // 900 frames would take 30 s
    EXPECT_TRUE(Running(running));

    pid_t elsewhere = Start({"--root", other.str(), "--frames", "3"});
    EXPECT_EQ(Wait(elsewhere, std::chrono::seconds(30)), 0);
    EXPECT_TRUE(std::filesystem::exists(other.path() / "log" / "thv.log")); // it really ran
    EXPECT_TRUE(Running(running));

    // A quit request from the system closes the first copy as a window close would.
    kill(running, SIGTERM);
    EXPECT_EQ(Wait(running, std::chrono::seconds(20)), 0);
    EXPECT_TRUE(std::filesystem::exists(first.path() / "log" / "thv.log"));
}

} // namespace
