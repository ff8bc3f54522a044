/*
 * Lets CLogSection objects open, report and close in nested or separate scopes, then compares the
 * whole log. The closing text is written when a scope ends, so the braces in the tests are part of
 * the test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/gfx/log_section.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;
using gfxtest::GfxTest;

TEST_F(GfxTest, SectionLayouts)
{
    {
        // The number is the indent in tabs; true gives a braced block, false a single line ending
        // in done.
        CLogSection a("A", 0, true);
        CLogSection b("B", 1, false);
    }
    {
        CLogSection b("B", 1, false);
        b.Error("failure");
    }
    {
        CLogSection c("C", 1, true);
        c.Info("Device is available.");
    }
    {
        CLogSection d("D", 0, true);
    }
    {
        CLogSection e("E", 1, true);
        e.InfoNumbered("ok", "\n");
        e.InfoNumbered("ok", "\n");
    }
    EXPECT_EQ(Log(), "A {\n\tB ... done.\n}\n"
                     "\tB ... \tfailure\ndone. DetectError\n"
                     "\tC {\n\t\tDevice is available.\n\t}\n"
                     "D {\n}\n"
                     "\tE {\n\t\t0:ok\n\t\t1:ok\n\t}\n");
}

TEST_F(GfxTest, SectionLeftByAnExceptionStillCloses)
{
    try {
        CLogSection s("S", 1, true);
        s.Error("bad");
        // Unwinding destroys s, which writes the closing brace and, after an Error, DetectError.
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Log(), "\tS {\n\t\tbad\n\t} DetectError\n");
}

TEST(DeviceReporter, PlainReporterIsSilent)
{
    CDeviceReporter r;
    r.Error("x");
    r.Info("y");
    SUCCEED();
}

} // namespace
