/*
 * Runs one small command for each way a run can end and checks the RunResult's kind, code, printed
 * words and comparison with a plain number.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sample_copy.h"

namespace {

using End = thvtest::RunResult::End;

std::string Told(const thvtest::RunResult& result)
{
    std::ostringstream out;
    out << result;
    return out.str();
}

// A crash must not read as a hang, nor a program that never started as either.
TEST(ProgramRunEnds, AnExitASignalAHangAndAFailedStartAreToldApart)
{
    const thvtest::SampleCopy copy;
    // What code holds depends on end: the exit status, the signal number, the errno of the failed
    // start, or 0 for a hang.
    struct Case {
        std::vector<std::string> words;
        std::chrono::seconds limit;
        End end;
        int code;
        std::string told;
    };
    // Only the sleep outlasts its limit, 600 seconds against 1; the shells end by themselves.
    const Case cases[] = {
        {{"/bin/sh", "-c", "exit 3"}, std::chrono::seconds(300), End::Exited, 3, "exit 3"},
        {{"/bin/sh", "-c", "kill -TERM $$"}, std::chrono::seconds(300), End::Signalled, SIGTERM,
         "signal 15 (Terminated)"},
        {{"/bin/sleep", "600"}, std::chrono::seconds(1), End::Hung, 0, "no end within the limit (killed)"},
        {{(copy.path() / "no-such-program").string()}, std::chrono::seconds(300), End::NotStarted, ENOENT,
         "no start: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const thvtest::RunResult result = copy.RunCommand(c.words, {}, {}, nullptr, c.limit);
        EXPECT_EQ(int(result.end), int(c.end));
        // The code alone cannot tell the ends apart: a hang carries 0, just like a successful
        // exit, so the kind is checked too.
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(Told(result), c.told);
        // Only an exit has an exit code to compare.
        EXPECT_EQ(result == c.code, c.end == End::Exited);
    }
}

} // namespace
