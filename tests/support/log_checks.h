#pragma once
// Checks over the text of a log (or of what a program wrote to standard error).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace thvtest {

// Success when the text holds none of the complaints; else each one it holds, then the text.
//   EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "dxerr"}));
inline ::testing::AssertionResult HasNoComplaints(const std::string& text,
                                                  std::initializer_list<const char*> complaints)
{
    std::string found;
    for (const char* complaint : complaints)
        if (text.find(complaint) != std::string::npos)
            found += (found.empty() ? "\"" : ", \"") + std::string(complaint) + "\"";
    if (found.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "holds " << found << "\n" << text;
}

} // namespace thvtest
