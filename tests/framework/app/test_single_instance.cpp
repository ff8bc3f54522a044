/*
 * Checks that one copy of the program at a time holds an installation's name, and that a later
 * copy asks the holder to show its window. Holder and latecomer both live in this process, so a
 * raise request stays pending until ServeRaiseRequests or the running app handles it. The count of
 * served requests is shared, so the tests compare it with a value read beforehand. Further tests
 * cover where the lock file is put and how a lock that can't be taken differs from one already
 * held.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/app/application_entry.h"
#include "platform/win32/files.h"
#include "platform/window/single_instance.h"
#include "platform/window/window.h"
#include "tests/support/app_harness.h"

namespace {

using namespace bren;

TEST(SingleInstance, SecondHolderOfTheSameNameStepsAside)
{
    thvtest::TempDir dir;
    const std::string name = dir.str() + "/installation";
    CSingleInstance first;
    ASSERT_TRUE(first.Check(name));
    unsigned served = platform::RaiseRequestsServed();
    {
        CSingleInstance second;
        // Create reports the conflict as a code and Check reports it as false. The two calls
        // together lead to one served request, as the count below shows.
        EXPECT_EQ(second.Create(name, false), 183u);
        EXPECT_FALSE(second.Check(name));
        EXPECT_FALSE(second.IsHeld());
    }
    platform::ServeRaiseRequests();
    EXPECT_EQ(platform::RaiseRequestsServed(), served + 1);
    CSingleInstance other;
    EXPECT_TRUE(other.Check(name + "2"));
    first.Close();
    // The name is free as soon as the holder closes, even though the first object still exists.
    CSingleInstance later;
    EXPECT_TRUE(later.Check(name));
}

TEST(SingleInstance, FinderReportsWhetherACopyWasReached)
{
    thvtest::TempDir dir;
    const std::string name = dir.str() + "/finder";
    // True means that no copy was reached and the caller may go on. False means that a holder got
    // the request.
    EXPECT_TRUE(CProcessWindowFinder().FindAndActivate(name)); // nobody listens
    CSingleInstance holder;
    ASSERT_TRUE(holder.Check(name));
    EXPECT_FALSE(CProcessWindowFinder().FindAndActivate(name));
    // Handles the request made by the line above, so it doesn't stay pending for a later test.
    platform::ServeRaiseRequests();
}

TEST(SingleInstance, RaiseRequestRestoresMinimizedWindow)
{
    thvtest::ShellScope scope;
    const std::string name = scope.Root().str() + "/raise";
    CSingleInstance holder;
    ASSERT_TRUE(holder.Check(name));
    unsigned served = platform::RaiseRequestsServed();
    thvtest::HeadlessApp app;
    app.AddTask([](thvtest::ScriptedTask&) { return DWORD{0}; });
    bool stepped = true;
    // The window is minimized before the second Check, so only the raise request can bring it back
    // for frame 3.
    app.AtFrame(2, [&](thvtest::HeadlessApp& a) {
        ShowWindow(a.GetHwnd(), SW_MINIMIZE);
        CSingleInstance second;
        stepped = !second.Check(name); // asks the holder (us) to raise the window
    });
    app.CloseAfterFrames(3);
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_TRUE(stepped);
    EXPECT_EQ(app.Frames(), 3u); // the raise restored the window, so frames went on
    EXPECT_EQ(platform::RaiseRequestsServed(), served + 1);
}

// The lock is where the lock folder is, whatever the runtime folder of each copy says; one that
// cannot be taken refuses the start instead of letting two copies write the same saves.
TEST(SingleInstance, TheLockIsInTheLockFolderWhateverTheEnvironment)
{
    thvtest::TempDir dir;
    const std::string name = dir.str() + "/installation";
    SetInstanceLockFolder(platform::FrameworkPath(dir.str() + "/save/"));
    CSingleInstance first;
    {
        thvtest::ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent");
        ASSERT_TRUE(first.Check(name));
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "save" / "thv.lock"));
    {
        // The runtime folder differs from the one the first holder saw, yet both meet at the same
        // lock.
        thvtest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.str().c_str());
        CSingleInstance second;
        EXPECT_FALSE(second.Check(name));
        // Refused stays false here: the lock works and someone else has it. It is true only for
        // the blocked instance below.
        EXPECT_FALSE(second.Refused());
    }
    platform::ServeRaiseRequests();
    first.Close();
    // A plain file where a parent folder is needed makes it impossible to create the lock folder
    // beneath it.
    std::ofstream(dir.path() / "file") << "";
    SetInstanceLockFolder(platform::FrameworkPath(dir.str() + "/file/save/"));
    CSingleInstance blocked;
    EXPECT_FALSE(blocked.Check(name));
    EXPECT_TRUE(blocked.Refused());
    EXPECT_FALSE(blocked.IsHeld());
    SetInstanceLockFolder(std::string());
}

TEST(SingleInstance, InstallationNameIsTheFullFolderPath)
{
    thvtest::ShellScope scope;
    std::string name = GetInstallationInstanceName();
    EXPECT_EQ(name.front(), '/');
    EXPECT_NE(name.find(scope.Root().path().filename().string()), std::string::npos);
    EXPECT_EQ(platform::InstanceLockPath(name + "/save/"), name + "/save/thv.lock");
}

} // namespace
