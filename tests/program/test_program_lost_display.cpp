// The X connection lost while the game runs (the server gone, a logout): Xlib's handler ends the
// process with exit(1) from inside a frame, and that exit tears down with the device still held.
// Played on a private Xvfb (installed by scripts/setup.sh) that the check kills.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/log_checks.h"
#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

// A private X server on the first free display; its number, or -1 when it did not start.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            display_ = std::stoi(number);
    }
    ~PrivateXServer() { Kill(); }
    int Display() const { return display_; }
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

TEST(LostDisplayProgram, TheGameEndsWithoutAHeapFaultWhenItsXServerGoes)
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "no Xvfb (scripts/setup.sh installs it)";
    PrivateXServer x;
    ASSERT_GE(x.Display(), 0);
    thvtest::SampleCopy copy;
    const fs::path frames = copy.path() / "frames";
    fs::create_directories(frames);
    thvtest::RunResult code;
    std::string err;
    std::atomic<bool> ended{false};
    std::thread game([&] {
        code = copy.RunGameFrom(fs::path(), {"--frames", "100000"},
                                {"SDL_VIDEODRIVER=x11", "DISPLAY=:" + std::to_string(x.Display()),
                                 "THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=30"},
                                &err, std::chrono::seconds(120));
        ended = true;
    });
    // The server goes once the game has drawn on it.
    while (fs::is_empty(frames) && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    x.Kill();
    game.join();
    EXPECT_EQ(code, 1) << err << copy.Log(); // Xlib's exit; a fault would end it by a signal
    // Xlib's two words for it, by where the loss is seen.
    EXPECT_TRUE(err.find("XIO:") != std::string::npos || err.find("X connection to") != std::string::npos) << err;
    EXPECT_TRUE(thvtest::HasNoComplaints(err, {"double free", "corruption", "AddressSanitizer", "free():"}));
}

} // namespace
