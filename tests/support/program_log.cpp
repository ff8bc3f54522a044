/*
 * Reads back the log of the running test program, flushing the log stream first so that the latest
 * lines are in the file.
 */
#include "tests/support/program_log.h"

#include <fstream>
#include <sstream>

#include "framework/core/log.h"

namespace thvtest {

std::string ReadProgramLog(const std::filesystem::path& root)
{
    bren::GetLogStream().flush();
    // The log is named after the running executable, as Linux's /proc reports it.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    std::ifstream in(root / "log" / (exe + ".log"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str(), out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace thvtest
