#pragma once
// The source of a sample script of media/boot, as the tests in a map run it.
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

namespace charlibtest {

inline std::string SampleScript(const char* name)
{
    std::ifstream in(thvtest::SourceDir() / "media/boot" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace charlibtest
