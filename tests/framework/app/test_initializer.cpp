/*
 * Checks CInitializer: Initialize runs an optional start and an optional readiness delegate, and
 * Terminate runs an optional end delegate. A table covers missing, succeeding and failing
 * delegates with and without the always-terminate flag; further tests cover exceptions, the COM
 * step and, on x86, the FPU control word. Make wraps a lambda as a delegate, and counters captured
 * by reference show which delegates ran.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "framework/app/initializer.h"
#include "framework/core/exception.h"
#include "tests/support/app_harness.h"

namespace {

using namespace bren;

class Action final : public result_delegate<bool> {
public:
    explicit Action(std::function<bool()> f) : f_(std::move(f)) {}
    // Keeps the answer in result_ as well as returning it; if f_ throws, result_ is left as it
    // was.
    bool Call() override { return result_ = f_(); }

private:
    std::function<bool()> f_;
};

ref_object<CInitializer::Action> Make(std::function<bool()> f)
{
    return ref_object<CInitializer::Action>(new Action(std::move(f)));
}

// One row of the table: the delegates to build, then the expected outcome. For start and ready an
// empty optional means no delegate at all, while false means a delegate that answers false.
struct InitCase {
    const char* name;
    bool always;
    std::optional<bool> start; // none: no start delegate
    std::optional<bool> ready;
    bool withEnd;
    bool initialized;
    bool endRuns;
    bool terminated; // Terminate's answer
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class InitTable : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitTable, StartsAndEnds)
{
    const InitCase& c = GetParam();
    int ends = 0, readies = 0;
    // The optionals are dereferenced only in the branch where they hold a value; the other branch
    // passes an empty reference, meaning no delegate.
    CInitializer init(c.always, "Step", c.start ? Make([v = *c.start] { return v; }) : ref_object<CInitializer::Action>(),
        c.withEnd ? Make([&ends] {
            ++ends;
            return true;
        })
                  : ref_object<CInitializer::Action>(),
        c.ready ? Make([&readies, v = *c.ready] {
            ++readies;
            return v;
        })
                : ref_object<CInitializer::Action>());
    EXPECT_EQ(init.Initialize(), c.initialized);
    EXPECT_EQ(init.IsInitialized(), c.initialized);
    EXPECT_TRUE(init.IsAttempted());
    EXPECT_EQ(readies, c.ready ? 1 : 0); // the readiness test runs even after a failed start
    EXPECT_EQ(init.Terminate(), c.terminated);
    EXPECT_EQ(ends, c.endRuns ? 1 : 0);
    // A second Terminate never does anything.
    EXPECT_FALSE(init.Terminate());
    EXPECT_EQ(ends, c.endRuns ? 1 : 0);
    EXPECT_FALSE(init.IsInitialized());
}

// With a failed start and the flag set, Initialize answers false, yet Terminate runs the end
// delegate once and answers true. The same failure without the flag leaves the end delegate
// uncalled. NoDelegates initializes, but its Terminate answers false because there is nothing to
// run.
INSTANTIATE_TEST_SUITE_P(Initializer, InitTable,
    ::testing::Values(InitCase{"NoDelegates", false, {}, {}, false, true, false, false},
        InitCase{"StartAndEnd", false, true, {}, true, true, true, true},
        InitCase{"FailedStartStaysUntouched", false, false, {}, true, false, false, false},
        InitCase{"FailedStartAlwaysEnds", true, false, {}, true, false, true, true},
        InitCase{"ReadinessFails", false, true, false, true, false, false, false},
        InitCase{"ReadinessFailsAlwaysEnds", true, true, false, true, false, true, true},
        InitCase{"ReadinessCannotRescueStart", false, false, true, true, false, false, false},
        InitCase{"NoStartReady", false, {}, true, true, true, true, true}),
    [](const ::testing::TestParamInfo<InitCase>& i) { return std::string(i.param.name); });

// The always flag covers a failed attempt, not a missing one: without a call to Initialize, the
// end delegate is not run.
TEST(Initializer, NeverStartedAlwaysTerminatedDoesNothing)
{
    int ends = 0;
    CInitializer init(true, "Step", {}, Make([&ends] {
        ++ends;
        return true;
    }));
    EXPECT_FALSE(init.Terminate());
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(init.GetName(), "Step");
}

TEST(Initializer, ExceptionsAreLoggedByKindAndCountAsFailure)
{
    struct Case {
        std::function<bool()> start;
        std::string logged;
    } cases[] = {
        {[]() -> bool { throw Common::CRuntimeException("boom"); },
            "exception CatchHandler\n"},
        {[]() -> bool { throw std::string("text thrown"); }, "_STL::string CatchHandler\ntext thrown\n"},
        {[]() -> bool { throw "chars thrown"; }, "char* CatchHandler\nchars thrown\n"},
        {[]() -> bool { throw 42; }, "unknown CatchHandler\n"},
    };
    for (const Case& c : cases) {
        thvtest::ShellScope scope;
        CInitializer init(false, "Step", Make(c.start));
        EXPECT_FALSE(init.Initialize());
        EXPECT_FALSE(init.IsInitialized());
        std::string log = scope.LogText();
        // rfind with position 0 matches only at the start, so this checks that the log begins with
        // the expected text.
        EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
        EXPECT_TRUE(scope.Boxes().empty());
    }
    thvtest::ShellScope scope;
    CInitializer init(false, "Step", Make([]() -> bool { throw Common::CRuntimeException("boom"); }));
    init.Initialize();
    // The table checks just the caption line for this kind, so the class name and message are
    // looked for here.
    EXPECT_NE(scope.LogText().find("CRuntimeException\nboom"), std::string::npos);
}

// Unlike Initialize, which logs an exception and answers false, Terminate lets it out, so its
// caller has to be ready for one.
TEST(Initializer, ExceptionFromEndPassesThrough)
{
    CInitializer init(false, "Step", {}, Make([]() -> bool { throw std::string("end"); }));
    ASSERT_TRUE(init.Initialize());
    EXPECT_THROW(init.Terminate(), std::string);
}

TEST(Initializer, ComStepStartsAndEnds)
{
    ref_object<CInitializer> com = COMInitializer(0);
    EXPECT_EQ(com->GetName(), "COMInitializer");
    EXPECT_FALSE(com->IsAlwaysTerminated());
    EXPECT_TRUE(com->Initialize());
    EXPECT_TRUE(com->Terminate());
}

#if defined(__i386__) || defined(__x86_64__)
TEST(Fpu, ControlWordSetsSinglePrecisionNearestAllMasked)
{
    WORD saved = GetFpuControlWord();
    SetFpuControlWord(0x3F);
    WORD w = GetFpuControlWord();
    // volatile keeps the compiler from working out the quotient itself, so the division really
    // runs under the control word just set.
    volatile long double one = 1.0L, three = 3.0L;
    long double third = one / three; // rounded by the x87 unit at 24 bits
    // Restored before any check, so that the test framework and later tests do not compute with
    // the reduced precision.
    SetFpuControlWord(saved);
    // The mask picks out the six exception masks, the precision field and the rounding field.
    // 0x003F means all exceptions masked, 24-bit precision and rounding to nearest.
    EXPECT_EQ(w & 0x0F3F, 0x003F);
    EXPECT_EQ(third, static_cast<long double>(1.0f / 3.0f));
    // The same division under the restored word keeps more bits than a float, which shows that the
    // change above had caused the rounding.
    volatile long double full = one / three;
    EXPECT_NE(full, static_cast<long double>(1.0f / 3.0f));
}
#endif

} // namespace
