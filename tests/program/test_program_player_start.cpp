// The game started as a player starts it: by its full path from another folder, from a folder of
// any name, without a display, without its settings files, on a folder it cannot write, twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sample_copy.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kThv = (thvtest::BinaryDir() / "thv").string();

// Started by its full path from another folder, without --root, in folders a player's desktop
// gives (a Japanese one), and by --root from elsewhere: the installation is the program's folder.
TEST(PlayerStartProgram, RunsFromItsOwnFolderWhateverTheCurrentFolderAndItsName)
{
    thvtest::SampleCopy copy("ゲーム/thornvast");
    const fs::path exe = copy.InstallProgram();
    thvtest::TempDir elsewhere;
    const std::vector<std::vector<std::string>> starts = {{exe.string(), "--frames", "3"},
                                                          {kThv, "--root", copy.str(), "--frames", "3"}};
    for (const auto& words : starts) {
        SCOPED_TRACE(words[1]);
        fs::remove_all(copy.path() / "log");
        std::string err;
        EXPECT_EQ(copy.RunCommand(words, elsewhere.path(), {}, &err), 0) << err;
        const std::string log = copy.Log();
        EXPECT_TRUE(Has(log, "Thornvast - Version 1.05\n")) << log;
        EXPECT_FALSE(Has(log, "NotFound")) << log;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// A folder name the game's own file names cannot hold is refused, naming it and the character,
// and nothing is made under a "?" form of it.
TEST(PlayerStartProgram, RefusesAFolderWhoseNameHasNoShiftJisForm)
{
    thvtest::SampleCopy copy("Téléchargements/thornvast");
    const fs::path exe = copy.InstallProgram();
    const std::vector<std::vector<std::string>> starts = {{exe.string(), "--frames", "3"},
                                                          {kThv, "--root", copy.str(), "--frames", "3"}};
    for (const auto& words : starts) {
        SCOPED_TRACE(words[1]);
        std::string err;
        EXPECT_NE(copy.RunCommand(words, copy.holder(), {}, &err), 0);
        EXPECT_TRUE(Has(err, "thv: the game cannot run in \"" + copy.path().parent_path().string())) << err;
        EXPECT_TRUE(Has(err, "\"é\"")) << err;
    }
    for (const auto& entry : fs::directory_iterator(copy.holder()))
        EXPECT_FALSE(Has(entry.path().filename().string(), "?")) << entry.path();
    EXPECT_FALSE(fs::exists(copy.path() / "log"));
}

// Without a display the offscreen driver is not taken in silence: the run ends, saying why.
TEST(PlayerStartProgram, WithoutADisplayItSaysSoAndEnds)
{
    thvtest::SampleCopy copy;
    std::string err;
    EXPECT_NE(copy.RunGameFrom(fs::path(), {"--frames", "3"}, {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}, &err),
              0);
    const std::string text = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    EXPECT_TRUE(Has(err, "thv: " + text)) << err;
    EXPECT_TRUE(Has(copy.Log(), text)) << copy.Log();
    EXPECT_FALSE(Has(copy.Log(), "Startup ms")) << copy.Log();
}

// Missing settings files, with no settings tool (a data file named "setting" is none): the
// sample's defaults are written and the game goes on, telling the player which file it was.
TEST(PlayerStartProgram, WritesTheDefaultSettingsFilesWhenNoSettingsToolIsThere)
{
    thvtest::SampleCopy copy;
    fs::remove(copy.path() / "setting.ini");
    fs::remove(copy.path() / "input00.ini");
    std::ofstream(copy.path() / "setting") << "not a program\n";
    std::string err;
    EXPECT_EQ(copy.RunGameFrom(fs::path(), {"--frames", "3"}, {}, &err), 0) << err;
    const std::string log = copy.Log();
    for (const char* name : {"setting.ini", "input00.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(copy.path() / name), Read(thvtest::SampleMedia() / name));
        EXPECT_TRUE(Has(log, std::string("NotFound:") + name + "\n")) << log;
        EXPECT_TRUE(Has(log, std::string("Wrote the default ") + name + "\n")) << log;
    }
    EXPECT_TRUE(Has(err, "setting.ini, input00.ini")) << err;
    EXPECT_TRUE(Has(err, copy.str())) << err;
    EXPECT_TRUE(Has(log, "Startup ms")) << log;
}

// A settings tool that is there is started, as the game always did, and the player is told to
// start the game again once it has made the file.
TEST(PlayerStartProgram, StartsTheSettingsToolWhenOneIsThere)
{
    thvtest::SampleCopy copy;
    fs::remove(copy.path() / "setting.ini");
    const fs::path tool = copy.path() / "setting";
    std::ofstream(tool) << "#!/bin/sh\ntouch \"$PWD/tool-ran\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    std::string err;
    EXPECT_EQ(copy.RunGameFrom(fs::path(), {"--frames", "3"}, {}, &err), 255);
    EXPECT_TRUE(Has(err, "setting.ini")) << err;
    EXPECT_TRUE(Has(err, "settings tool")) << err;
    EXPECT_FALSE(fs::exists(copy.path() / "setting.ini")); // the tool's to make
    // The tool runs in the installation; nobody waits for it.
    for (int i = 0; i < 500 && !fs::exists(copy.path() / "tool-ran"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(copy.path() / "tool-ran"));
}

// A key table without the menus' keys gets the defaults for them, saying so.
TEST(PlayerStartProgram, AKeyTableWithoutTheMenuKeysGetsTheirDefaults)
{
    thvtest::SampleCopy copy;
    std::ofstream(copy.path() / "input00.ini", std::ios::trunc) << "";
    EXPECT_EQ(copy.RunGame({"--frames", "1"}), 0);
    EXPECT_TRUE(Has(copy.Log(), "input00.ini: no key table ([DeviceType]); the default keys are used\n"))
        << copy.Log();
}

// Folders the game cannot write are named at start; the game goes on. Files in the place of the
// folders stop root as well as anyone.
TEST(PlayerStartProgram, NamesTheFoldersItCannotWriteAtStart)
{
    thvtest::SampleCopy copy;
    std::ofstream(copy.path() / "log") << "";
    std::ofstream(copy.path() / "capture") << "";
    std::string ini = Read(copy.path() / "setting.ini");
    ini.replace(ini.find("Capture=0"), 9, "Capture=1");
    std::ofstream(copy.path() / "setting.ini", std::ios::trunc) << ini;
    std::string err;
    EXPECT_EQ(copy.RunGameFrom(fs::path(), {"--frames", "3"}, {}, &err), 0) << err;
    EXPECT_TRUE(Has(err, "thv: the game cannot write in these folders")) << err;
    EXPECT_TRUE(Has(err, "log: \"" + (copy.path() / "log").string() + "/\"")) << err;
    EXPECT_TRUE(Has(err, "capture: \"" + (copy.path() / "capture").string() + "/\"")) << err;
    EXPECT_FALSE(Has(err, "save: ")) << err;
}

// A read-only installation, run as a user other than its owner (as nobody when the test runs as
// root, whom the permission bits do not stop).
TEST(PlayerStartProgram, NamesTheFoldersOfAReadOnlyInstallation)
{
    std::vector<std::string> as;
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "root without setpriv: the permission bits cannot stop the program";
        as = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    thvtest::SampleCopy copy("thornvast");
    fs::create_directories(copy.path() / "save");
    std::ofstream(copy.path() / "save" / "thv.lock") << ""; // left by an earlier run
    for (const auto& entry : fs::recursive_directory_iterator(copy.path()))
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(copy.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::vector<std::string> words = as;
    for (const std::string& w : std::vector<std::string>{kThv, "--root", copy.str(), "--frames", "3"})
        words.push_back(w);
    std::string err;
    EXPECT_EQ(copy.RunCommand(words, fs::path("/"), {}, &err), 0) << err;
    EXPECT_TRUE(Has(err, "log: \"" + (copy.path() / "log").string() + "/\"")) << err;
    EXPECT_TRUE(Has(err, "save: \"" + (copy.path() / "save").string() + "/\"")) << err;
    // Writable again, so that the copy can be removed by a user other than root too.
    fs::permissions(copy.path(), fs::perms::owner_write, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(copy.path()))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

// The lock is in the installation whatever the environment: a second copy on the same folder,
// with another runtime folder or one that does not exist, steps aside and says so.
TEST(PlayerStartProgram, ASecondCopyStepsAsideWhateverItsRuntimeFolder)
{
    thvtest::SampleCopy copy;
    thvtest::TempDir runtime1, runtime2;
    const auto start = [&](const std::string& runtime, const std::string& frames, const fs::path& err) {
        std::vector<std::string> words{kThv, "--root", copy.str(), "--frames", frames};
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // The first on the real clock: it waits for its frames, and runs until it is told to end.
        std::vector<std::string> vars{"XDG_RUNTIME_DIR=" + runtime};
        if (frames == "3")
            vars.push_back("THV_FIXED_CLOCK=1");
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0 && std::string(*e).rfind("THV_FIXED_CLOCK=", 0) != 0)
                vars.push_back(*e);
        std::vector<char*> envp;
        for (auto& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        posix_spawn(&pid, kThv.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    const auto wait = [](pid_t pid) {
        int status = 0;
        for (int i = 0; i < 3000; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    };
    const pid_t first = start(runtime1.str(), "100000", runtime1.path() / "err");
    ASSERT_GT(first, 0);
    // The log is begun once the lock is held.
    for (int i = 0; i < 1500 && !Has(copy.Log(), "Thornvast - Version"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Has(copy.Log(), "Thornvast - Version")) << Read(runtime1.path() / "err");
    for (const std::string& runtime : {runtime2.str(), std::string("/nonexistent")}) {
        SCOPED_TRACE(runtime);
        const fs::path err = runtime2.path() / "err";
        EXPECT_EQ(wait(start(runtime, "3", err)), 0);
        EXPECT_TRUE(Has(Read(err), "thv: Thornvast is already running from \"" + copy.str())) << Read(err);
        int status = 0;
        EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0); // still running
    }
    ::kill(first, SIGTERM);
    EXPECT_EQ(wait(first), 0);
    EXPECT_TRUE(fs::exists(copy.path() / "save" / "thv.lock"));
    // Nothing of the lock is left in the runtime folders.
    for (const auto& entry : fs::directory_iterator(runtime1.path()))
        EXPECT_EQ(entry.path().filename(), "err");
    for (const auto& entry : fs::directory_iterator(runtime2.path()))
        EXPECT_EQ(entry.path().filename(), "err");
}

// A lock that cannot be taken (no save folder can be made) refuses the start.
TEST(PlayerStartProgram, RefusesToStartWhenTheLockCannotBeTaken)
{
    thvtest::SampleCopy copy;
    fs::remove_all(copy.path() / "save");
    std::ofstream(copy.path() / "save") << "";
    std::string err;
    EXPECT_NE(copy.RunGameFrom(fs::path(), {"--frames", "3"}, {}, &err), 0);
    EXPECT_TRUE(Has(err, "thv: the game cannot take its lock file \"" + (copy.path() / "save").string())) << err;
    EXPECT_FALSE(fs::exists(copy.path() / "log"));
}

} // namespace
