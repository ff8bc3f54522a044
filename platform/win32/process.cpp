/*
 * Starts another program of the installation for CreateProcessA. The requested name is cut down to
 * its last part without ".exe" and looked up in the installation folder, so the folder the caller
 * names has no effect on which program runs. The words of the command line after the first become
 * the arguments, converted to UTF-8. The child is started with posix_spawn, and a detached thread
 * collects its exit status.
 */
#include "platform/win32/process.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win32/encoding.h"
#include "platform/win32/module.h"

extern char** environ;

namespace {

// Words of a command line: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Set by a quote, so that an empty quoted word still counts: a "b c" "" gives three words, the
    // last of them empty.
    bool any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any || !word.empty())
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.empty())
        words.push_back(word);
    return words;
}

std::string FileNameOf(const std::string& path)
{
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // In CP932 the second byte of a character can be 0x5C, the code of the backslash (0x83
        // 0x5C is one character). Skipping it keeps such a name from being cut in the middle.
        if (platform::IsLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/')
            cut = i;
    }
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool EndsWithExeNoCase(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const std::string tail = name.substr(name.size() - 4);
    // Setting bit 0x20 folds ASCII capitals to small letters, so ".EXE" and ".Exe" match too.
    return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' && (tail[3] | 0x20) == 'e';
}

} // namespace

namespace platform {

std::string SpawnTarget(const char* applicationName, const char* commandLine)
{
    std::string first;
    if (applicationName && *applicationName) {
        first = applicationName;
    } else if (commandLine) {
        // Without an application name the first word of the command line names the program:
        // "C:\Game\Tool.exe" -w, with its quotes, leads to Tool.
        const std::vector<std::string> words = SplitCommandLine(commandLine);
        if (!words.empty())
            first = words[0];
    }
    std::string name = FileNameOf(first);
    if (EndsWithExeNoCase(name))
        name.resize(name.size() - 4);
    // A bare ".exe" is empty by now, and the dot names are folders; the empty answer makes
    // CreateProcessA report a file not found.
    if (name.empty() || name == "." || name == "..")
        return {};
    // Only programs of the installation, matched as the file layer matches names.
    return NativePath(FrameworkPath(InstallFolder()) + name);
}

} // namespace platform

BOOL CreateProcessA(const char* applicationName, char* commandLine, SECURITY_ATTRIBUTES* /*processSecurity*/,
                    SECURITY_ATTRIBUTES* /*threadSecurity*/, BOOL /*inheritHandles*/, DWORD /*creationFlags*/,
                    void* /*environment*/, const char* currentDirectory, STARTUPINFOA* /*startup*/,
                    PROCESS_INFORMATION* info)
{
    // Cleared first, so a failed call leaves zeroes rather than old values.
    if (info)
        std::memset(info, 0, sizeof *info);
    const std::string program = platform::SpawnTarget(applicationName, commandLine);
    struct stat st{};
    if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<std::string> args;
    args.push_back(program);
    if (commandLine) {
        const std::vector<std::string> words = SplitCommandLine(commandLine);
        // The first word names the program (argv[0]), as Windows command lines do.
        for (std::size_t i = 1; i < words.size(); ++i)
            args.push_back(platform::Cp932ToUtf8(words[i]));
    }
    // argv points into the strings of args, so args must be complete before this loop: adding to
    // it later could move them.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string folder;
    if (currentDirectory && *currentDirectory) {
        folder = platform::NativePath(currentDirectory);
        // Takes effect in the child only; this process keeps its current folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so r is checked and not errno. The child
    // inherits this process's environment.
    const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        platform::SetLastErrorFromErrno(r);
        return FALSE;
    }
    // Nobody waits for the program; a reaper keeps it from lingering as a zombie.
    std::thread([pid] {
        int status = 0;
        // A wait interrupted by a signal is started again; any other result ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // Only the process id is filled in; the other fields keep the zeroes from the start of the
    // call.
    if (info)
        info->dwProcessId = DWORD(pid);
    return TRUE;
}
