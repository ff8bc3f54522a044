#pragma once
// The log a test program writes under an installation folder.
#include <filesystem>
#include <string>

namespace thvtest {

// log/<program>.log under the root, flushed first, with line feeds only.
std::string ReadProgramLog(const std::filesystem::path& root);

} // namespace thvtest
