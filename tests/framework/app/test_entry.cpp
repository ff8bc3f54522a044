/*
 * Calls WinMain with a factory that makes the application, and checks the exit code, the hooks,
 * the single-instance check and the reporting of exceptions. Start hooks run before the factory;
 * end hooks run after the application, when the running flag and the instance record are already
 * cleared. The hook lists and g_events are global, so the test that uses them clears the events
 * first and cuts its hooks off again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/application_entry.h"
#include "framework/core/exception.h"
#include "framework/core/lock.h"
#include "framework/core/log.h"
#include "tests/support/app_harness.h"

namespace {

using namespace bren;

std::vector<std::string> g_events;

// Records its text with the global state at the moment of the call, for example
// "start:running:instance", so one comparison of g_events checks both the order and the state.
class Note final : public delegate {
public:
    explicit Note(std::string text) : text_(std::move(text)) {}
    void Invoke() override
    {
        g_events.push_back(text_ + (g_applicationRunning ? ":running" : ":stopped") +
                           (GetAppInstance() ? ":instance" : ":none"));
    }

private:
    std::string text_;
};

TEST(Entry, RunsTheApplicationBetweenStartAndEndHooks)
{
    thvtest::ShellScope scope;
    g_events.clear();
    auto& hooks = GetApplicationHooks();
    // The hook lists outlive this test. With the old sizes kept, the resize calls below drop just
    // the two notes added here, which would otherwise run in later WinMain calls too.
    std::size_t starts = hooks.start.size(), ends = hooks.end.size();
    AddApplicationStartHook(ref_object<delegate>(new Note("start")));
    AddApplicationEndHook(ref_object<delegate>(new Note("end")));
    char cmd[] = "";
    int code = WinMain(nullptr, nullptr, cmd, 1, [] {
        g_events.push_back("made");
        auto app = std::make_unique<thvtest::HeadlessApp>();
        app->AddTask([](thvtest::ScriptedTask&) { return DWORD{0xA}; });
        return std::unique_ptr<CApplication>(std::move(app));
    });
    hooks.start.resize(starts);
    hooks.end.resize(ends);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"start:running:instance", "made", "end:stopped:none"}));
    EXPECT_FALSE(g_applicationRunning);
    EXPECT_EQ(GetAppInstance(), nullptr);
}

TEST(Entry, SecondCopyReturnsZeroWithoutMakingTheApplication)
{
    thvtest::ShellScope scope;
    // Holds the installation's name for the whole test, so WinMain finds it taken and returns 0
    // before it calls the factory.
    CSingleInstance first;
    ASSERT_TRUE(first.Check(GetInstallationInstanceName()));
    bool made = false;
    char cmd[] = "";
    EXPECT_EQ(WinMain(nullptr, nullptr, cmd, 1, [&made] {
        made = true;
        return std::unique_ptr<CApplication>(new thvtest::HeadlessApp());
    }),
        0);
    EXPECT_FALSE(made);
    EXPECT_TRUE(scope.Boxes().empty());
}

TEST(Entry, ExceptionFromTheApplicationIsReportedAndGivesOne)
{
    // The type thrown chooses the caption: runtime exception, std::string and char* have their
    // own, and the int falls through to "unknown".
    struct Case {
        std::function<void()> thrower;
        const char* caption;
    } cases[] = {
        {[] { throw Common::CRuntimeException("bad start"); }, "exception CatchHandler"},
        {[] { throw std::string("bad"); }, "_STL::string CatchHandler"},
        {[] { throw "bad"; }, "char* CatchHandler"},
        {[] { throw 3; }, "unknown CatchHandler"},
    };
    for (const Case& c : cases) {
        // A new scope for each case, so the single box counted below belongs to this case.
        thvtest::ShellScope scope;
        char cmd[] = "";
        EXPECT_EQ(WinMain(nullptr, nullptr, cmd, 1, [&c]() -> std::unique_ptr<CApplication> {
            c.thrower();
            return nullptr;
        }),
            1);
        ASSERT_EQ(scope.Boxes().size(), 1u);
        EXPECT_EQ(scope.Boxes()[0].caption, c.caption);
        EXPECT_EQ(scope.Boxes()[0].style, 0x40010u);
        EXPECT_EQ(GetAppInstance(), nullptr); // ended before the report
    }
}

TEST(Entry, AReportThatFailsIsReportedAsUnknown)
{
    thvtest::ShellScope scope;
    thvtest::ThrowingBoxes::Install({1});
    char cmd[] = "";
    EXPECT_EQ(WinMain(nullptr, nullptr, cmd, 1, []() -> std::unique_ptr<CApplication> {
        throw Common::CRuntimeException("bad start");
    }),
        1);
    // Showing the first report throws, which leads to a second one as unknown; the exit code is
    // still 1.
    EXPECT_EQ(thvtest::ThrowingBoxes::captions, (std::vector<std::string>{"exception CatchHandler", "unknown CatchHandler"}));
    EXPECT_NE(scope.LogText().find("unknown CatchHandler\n"), std::string::npos) << scope.LogText();
}

TEST(Entry, PreRunRefusalKeepsMinusOne)
{
    // A refusal is not an exception: WinMain passes on -1, not the 1 of a reported failure.
    struct Refusing : thvtest::HeadlessApp {
        bool PreCreate() override { return false; }
    };
    thvtest::ShellScope scope;
    char cmd[] = "";
    EXPECT_EQ(WinMain(nullptr, nullptr, cmd, 1, [] { return std::unique_ptr<CApplication>(new Refusing()); }), -1);
}

TEST(Entry, InstanceRecordKeepsItsArguments)
{
    char cmd[] = "--x";
    {
        // The record registers itself while it lives; the inner block ends its life so that the
        // last check can see the module handle go back to null.
        CAppInstance rec(nullptr, nullptr, cmd, 5);
        EXPECT_EQ(GetAppInstance(), &rec);
        EXPECT_NE(GetAppModuleInstance(), nullptr);
        EXPECT_EQ(rec.GetShowCommand(), 5);
        EXPECT_STREQ(rec.GetCommandLine(), "--x");
        EXPECT_EQ(rec.GetStartupFolder().back(), '\\');
    }
    EXPECT_EQ(GetAppModuleInstance(), nullptr);
}

} // namespace
