#pragma once
// Runs a command-line tool of the build (build/tools/<tool>) and collects what it printed.
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace thvtest {

struct ToolRun {
    int code;
    std::string out, err;
};

// The tool with the arguments (each quoted); its output goes through files in the folder.
ToolRun RunTool(const TempDir& dir, const std::string& tool, const std::vector<std::string>& args);

} // namespace thvtest
