/*
 * Runs an application whose window is a dialog and checks Run's result, the start-up count and the
 * message boxes for modal, modeless and unknown kinds. WM_INITDIALOG posts WM_USER, whose handler
 * closes the dialog by the way that fits its kind, so Run can return without user input. Each test
 * declares its ShellScope before the application, so the scope is destroyed after it.
 */
#include <gtest/gtest.h>

#include "framework/app/application.h"
#include "tests/support/app_harness.h"

namespace {

using namespace bren;

// An application whose window is a dialog; it ends itself once its message loop runs.
class DialogApp : public CApplication {
public:
    DialogApp(DWORD kind, bool mainLoop)
    {
        CREATESTRUCTA cs{};
        cs.dwExStyle = 101; // the template id
        SetCreateParams(cs, nullptr, mainLoop);
        SetKindFlags(kind | (mainLoop ? kAppMainLoop : 0));
    }
    bool HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override
    {
        if (message == WM_INITDIALOG) {
            sawInit = true;
            // Posted, not sent: the dialog is closed only when a loop dispatches the message,
            // after WM_INITDIALOG has been handled.
            PostMessageA(window, WM_USER, 0, 0);
        }
        if (message == WM_USER) {
            // The 42 given to EndDialog becomes Run's result; the modeless dialog has no such
            // value, and its run gives 0.
            if (IsModal())
                EndDialog(42);
            else
                DestroyWindow();
            result = 1;
            return true;
        }
        return CApplication::HandleMessage(window, message, wParam, lParam, result);
    }
    int creates = 0;
    bool OnCreate() override
    {
        ++creates;
        return true;
    }
    bool sawInit = false;
};

TEST(DialogApplication, ModalDialogRunsToItsEndDialogResult)
{
    thvtest::ShellScope scope;
    DialogApp app(kAppModalDialog, false);
    EXPECT_EQ(app.Run(kRunModeGame), 42);
    EXPECT_TRUE(app.sawInit);
    EXPECT_TRUE(app.IsDialog());
    EXPECT_TRUE(app.IsModal());
    EXPECT_EQ(app.creates, 0); // the dialog ran to its end before any start-up
    EXPECT_TRUE(scope.Boxes().empty());
}

TEST(DialogApplication, ModelessMainLoopDialogQuitsWhenDestroyed)
{
    thvtest::ShellScope scope;
    DialogApp app(kAppModelessDialog, true);
    EXPECT_EQ(app.Run(0), 0);
    EXPECT_TRUE(app.sawInit);
    EXPECT_EQ(app.creates, 1);
    EXPECT_FALSE(app.IsModal());
    EXPECT_TRUE(scope.Boxes().empty());
}

TEST(DialogApplication, WithoutMainLoopRunReturnsAfterStartUp)
{
    thvtest::ShellScope scope;
    DialogApp app(kAppModelessDialog, false);
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_EQ(app.creates, 1);
    EXPECT_NE(app.GetHwnd(), nullptr); // left to whoever owns the thread
    // No loop has dispatched the posted WM_USER, so the window is still open and the test must
    // destroy it.
    app.DestroyWindow();
}

TEST(DialogApplication, UnknownKindFailsToCreate)
{
    thvtest::ShellScope scope;
    DialogApp app(8, true);
    EXPECT_EQ(app.Run(kRunModeGame), 1);
    ASSERT_EQ(scope.Boxes().size(), 1u);
    EXPECT_NE(scope.Boxes()[0].text.find("CRuntimeException\r\nFailed CreateWindow\n"), std::string::npos)
        << scope.Boxes()[0].text;
}

} // namespace
