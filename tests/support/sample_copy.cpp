/*
 * Keeps a private copy of the sample installation that a test can change and then run programs on.
 * Repacking writes an archive's entries out as loose files, leaves out or alters the named ones,
 * and has crpack build the archive again in place. The run methods all end in RunCommand, which
 * assembles the environment, spawns the process, waits up to the limit and sorts the outcome into
 * a RunResult. Archives must be changed before the run that is to meet them, and the log is read
 * after it.
 */
#include "tests/support/sample_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/io/archive.h"

extern char** environ;

namespace thvtest {

namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, const RunResult& result)
{
    switch (result.end) {
    case RunResult::End::Exited:
        return out << "exit " << result.code;
    case RunResult::End::Signalled:
        return out << "signal " << result.code << " (" << strsignal(result.code) << ")";
    case RunResult::End::Hung:
        return out << "no end within the limit (killed)";
    case RunResult::End::NotStarted:
        break;
    }
    return out << "no start: " << std::strerror(result.code);
}

namespace {

// The file name of an archive entry: a name filed under "." has no extension.
std::string FileName(const std::string& extension, const std::string& name)
{
    // Nothing is put between the two parts, so the extension has to bring its own dot: "ra_vo"
    // under ".tbl" gives "ra_vo.tbl", while a name under "." is returned as it is.
    return extension == "." ? name : name + extension;
}

} // namespace

SampleCopy::SampleCopy() : SampleCopy(fs::path()) {}

// dir_ is declared before root_, so the temporary folder is there when root_ is worked out from
// it. The path must be relative: joining an absolute one would drop the temporary folder.
SampleCopy::SampleCopy(const fs::path& under) : root_(under.empty() ? dir_.path() : dir_.path() / under)
{
    fs::create_directories(root_);
    fs::copy(SampleMedia(), root_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(root_ / "log");
    fs::remove(root_ / "save" / "thv.lock"); // left by a run on the sample itself
}

fs::path SampleCopy::InstallProgram() const
{
    const fs::path to = root_ / "thv";
    std::error_code ec;
    // A hard link cannot cross file systems and fails when the name is already taken; the error
    // code then leads to a plain copy instead of an exception.
    fs::create_hard_link(BinaryDir() / "thv", to, ec);
    if (ec)
        fs::copy_file(BinaryDir() / "thv", to, fs::copy_options::overwrite_existing);
    return to;
}

std::vector<std::string> SampleCopy::Entries(const std::string& archive) const
{
    bren::CArchive cr;
    std::vector<std::string> names;
    if (!cr.Load((root_ / "cr" / (archive + ".cr")).string())) {
        ADD_FAILURE() << "cannot read cr/" << archive << ".cr";
        return names;
    }
    for (const auto& [extension, entries] : cr.GetIndex())
        for (const auto& entry : entries)
            names.push_back(FileName(extension, entry.first));
    return names;
}

std::string SampleCopy::EntryBytes(const std::string& archive, const std::string& entry) const
{
    bren::CArchive cr;
    if (!cr.Load((root_ / "cr" / (archive + ".cr")).string()))
        return std::string();
    // An absent entry gives an empty string without failing the test, just as an entry of no bytes
    // does. Only a failed read of an entry that was found is reported.
    bren::StreamRef stream = cr.Open(entry);
    if (stream.empty())
        return std::string();
    std::string bytes(stream->GetSize(), '\0');
    if (!bytes.empty() && !stream->Read(bytes.data(), static_cast<DWORD>(bytes.size())))
        ADD_FAILURE() << "cannot read " << entry << " of " << archive;
    return bytes;
}

void SampleCopy::RepackWithout(const std::string& archive, const std::vector<std::string>& entries)
{
    Repack(archive, entries, nullptr);
}

void SampleCopy::RepackDamaged(const std::string& archive, const std::vector<std::string>& entries,
                               const Damage& damage)
{
    Repack(archive, entries, &damage);
}

// A null damage means that the named entries are left out; otherwise each named entry is replaced
// by what damage returns for its bytes. The other entries are written out unchanged.
void SampleCopy::Repack(const std::string& archive, const std::vector<std::string>& named, const Damage* damage)
{
    const std::vector<std::string> all = Entries(archive);
    for (const std::string& n : named)
        if (std::find(all.begin(), all.end(), n) == all.end())
            ADD_FAILURE() << n << " is not in cr/" << archive << ".cr";
    TempDir work;
    for (const std::string& entry : all) {
        const bool isNamed = std::find(named.begin(), named.end(), entry) != named.end();
        if (isNamed && damage == nullptr)
            continue;
        std::string bytes = EntryBytes(archive, entry);
        if (isNamed)
            bytes = (*damage)(bytes);
        std::ofstream(work.path() / entry, std::ios::binary) << bytes;
    }
    const std::string cmd = (ToolsDir() / "crpack").string() + " pack " +
                            (root_ / "cr" / (archive + ".cr")).string() + " --codec auto " + work.str() +
                            " >/dev/null 2>&1";
    // The assertion returns from Repack only, so the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

RunResult SampleCopy::RunGame(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        std::chrono::seconds limit) const
{
    return RunGameFrom(fs::path(), args, env, nullptr, limit);
}

RunResult SampleCopy::RunGameFrom(const fs::path& start, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, std::string* err, std::chrono::seconds limit) const
{
    std::vector<std::string> words{(BinaryDir() / "thv").string(), "--root", str()};
    words.insert(words.end(), args.begin(), args.end());
    return RunCommand(words, start, env, err, limit);
}

RunResult SampleCopy::RunCommand(const std::vector<std::string>& command, const fs::path& start,
                                 const std::vector<std::string>& env, std::string* err,
                                 std::chrono::seconds limit) const
{
    std::vector<std::string> words = command;
    const std::string exe = words.front();
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // argv points into the strings of words, so words must not change from here until the spawn.
    // The null ends the list, as posix_spawn requires.
    argv.push_back(nullptr);
    std::vector<std::string> vars;
    std::vector<std::string> removed;
    for (const std::string& v : env)
        (v.find('=') == std::string::npos ? removed : vars).push_back(v);
    // The game on the fixed clock unless the caller asks for the real one ("THV_FIXED_CLOCK=0"):
    // its frames then follow the input script and not the machine's speed, and menus that would
    // wait for the real clock's next frame go on at once.
    if (std::none_of(env.begin(), env.end(), [](const std::string& v) { return v.rfind("THV_FIXED_CLOCK=", 0) == 0; }))
        vars.push_back("THV_FIXED_CLOCK=1");
    // llvmpipe frees and takes again large blocks every frame; glibc's default trim hands the top
    // of the heap back to the kernel each time, and the next frame faults those pages in anew
    // (about a quarter of a town frame's CPU). The game's results do not depend on it.
    if (!std::getenv("GLIBC_TUNABLES"))
        vars.push_back("GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824");
    // The inherited variables go in after the caller's. When a name occurs twice, glibc's getenv
    // finds the first one, so the caller's value wins.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        const std::string name = v.substr(0, v.find('='));
        if (std::find(removed.begin(), removed.end(), name) == removed.end())
            vars.push_back(v);
    }
    // Pointers are taken only once vars is complete, because a later push_back could move the
    // strings.
    std::vector<char*> envp;
    for (auto& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child, so the test's own current folder stays as it is. A
    // relative command path is looked up after that change.
    const std::string startFolder = start.string();
    if (!startFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, startFolder.c_str());
    const std::string errFile = (dir_.path() / "stderr.txt").string();
    if (err)
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, which becomes the code that the output operator
    // passes to strerror.
    if (spawned != 0)
        return {RunResult::End::NotStarted, spawned};
    const auto readErr = [&] {
        if (err) {
            std::ifstream in(errFile, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            *err = s.str();
        }
    };
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        // WNOHANG makes waitpid return 0 while the child still runs, so the loop can look at the
        // deadline between sleeps of 20 ms.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            readErr();
            if (WIFEXITED(status))
                return {RunResult::End::Exited, WEXITSTATUS(status)};
            return {RunResult::End::Signalled, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends soon; it also reaps the child, which
    // would otherwise stay as a zombie.
    waitpid(pid, &status, 0);
    return {RunResult::End::Hung, 0};
}

std::string SampleCopy::Log() const
{
    std::ifstream in(root_ / "log" / "thv.log", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::string out;
    // Only a CR directly before a line feed is dropped: "a\r\nb\r" becomes "a\nb\r".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace thvtest
