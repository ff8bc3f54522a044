/*
 * Runs the built program with --version through a pipe and checks the text it prints and its exit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

// The program starts and reports its version.
TEST(Program, ReportsVersion)
{
    std::string cmd = (thvtest::BinaryDir() / "thv").string() + " --version";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    std::string out;
    while (fgets(buf, sizeof buf, p))
        out += buf;
    // pclose waits for the child; 0 means a normal exit with code 0.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_NE(out.find("Thornvast - Version 1.05"), std::string::npos);
}
