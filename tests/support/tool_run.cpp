/*
 * Runs a built tool through the shell and returns its exit code with both output streams, read
 * back from files in the caller's folder.
 */
#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace thvtest {

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ToolRun RunTool(const TempDir& dir, const std::string& tool, const std::vector<std::string>& args)
{
    std::string command = "'" + (ToolsDir() / tool / tool).string() + "'";
    // Falls back from tools/x/x to tools/x.
    if (!std::filesystem::exists(ToolsDir() / tool / tool))
        command = "'" + (ToolsDir() / tool).string() + "'";
    // Single quotes keep blanks and backslashes literal, so an argument must not contain one
    // itself.
    for (const std::string& a : args)
        command += " '" + a + "'";
    const std::filesystem::path out = dir.path() / "stdout.txt", err = dir.path() / "stderr.txt";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WEXITSTATUS(status), ReadAll(out), ReadAll(err)};
}

} // namespace thvtest
