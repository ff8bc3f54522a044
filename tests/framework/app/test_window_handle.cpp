/*
 * Checks how window handles hook a window's procedure, stack up and come off again, followed by
 * the message map and some dialog helpers. Each attached handle has an id whose thunk can stand in
 * the window's procedure slot. The newest handle sees a message first and passes it to the one
 * before it, down to the original procedure. The hooks and the base procedure write to one global
 * journal, so its text shows the order of the calls. Destroying the last attached handle also
 * destroys the window, which decides how the tests clean up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/dialog.h"
#include "framework/app/window_handle.h"
#include "platform/window/window.h"
#include "tests/support/app_harness.h"

namespace {

using namespace bren;

// Global because BaseProc is a plain function with no object to write to.
std::string g_journal;

LRESULT BaseProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_USER + 2)
        g_journal += "base ";
    return DefWindowProcA(w, m, wp, lp);
}

// A handle that notes each WM_USER + 2 and handles WM_USER + 1 when told to.
class Hook : public CWindowHandle {
public:
    explicit Hook(std::string name, bool handles = false) : name_(std::move(name)), handles_(handles) {}
    // Returning true ends the chain with the given result. False lets the message go on to older
    // handles.
    bool HandleMessage(HWND, UINT m, WPARAM&, LPARAM&, LRESULT& result) override
    {
        if (m == WM_USER + 1 && handles_) {
            result = 5;
            return true;
        }
        return false;
    }
    // The name is written before the base call, which is what reaches older handles, so the
    // journal runs from newest to oldest. Without that call the chain would stop here.
    LRESULT OnWindowMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) override
    {
        if (m == WM_USER + 2)
            g_journal += name_ + " ";
        if (m == WM_DESTROY)
            sawDestroy = true;
        return CWindowHandle::OnWindowMessage(w, m, wp, lp);
    }
    bool sawDestroy = false;

private:
    std::string name_;
    bool handles_;
};

class WindowHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &BaseProc;
        wc.lpszClassName = "thvHookTest";
        RegisterClassExA(&wc); // may exist from an earlier test
        window = CreateWindowExA(0, "thvHookTest", "hook", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        g_journal.clear();
    }
    void TearDown() override
    {
        // Often the window is already gone: hooks local to a test are destroyed before TearDown,
        // and the last one attached takes the window with it.
        if (IsWindow(window))
            ::DestroyWindow(window);
    }
    std::string Send()
    {
        g_journal.clear();
        SendMessageA(window, WM_USER + 2, 0, 0);
        return g_journal;
    }
    HWND window = nullptr;
};

TEST_F(WindowHandleTest, NewestHandleSeesMessagesFirstAndPassesOn)
{
    Hook older("older"), newer("newer");
    ASSERT_TRUE(older.Attach(window));
    ASSERT_TRUE(newer.Attach(window));
    EXPECT_EQ(older.GetId(), 0);
    EXPECT_EQ(newer.GetId(), 1);
    // The slot holds the thunk of the newest id. From there the links lead to thunk 0 and then to
    // BaseProc.
    EXPECT_EQ(GetWindowProcSlot(window, GWL_WNDPROC), GetWindowThunk(1, &SharedWindowProc));
    EXPECT_EQ(newer.GetPreviousProc(), GetWindowThunk(0, &SharedWindowProc));
    EXPECT_EQ(older.GetPreviousProc(), WNDPROC(&BaseProc));
    EXPECT_EQ(Send(), "newer older base ");
}

TEST_F(WindowHandleTest, HandledMessageStopsAtTheHandler)
{
    Hook older("older", true), newer("newer");
    older.Attach(window);
    newer.Attach(window);
    // The newer handle declines the message, so the 5 comes from the older one behind it.
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 0, 0), 5);
}

TEST_F(WindowHandleTest, DetachingOlderFirstKeepsTheChainWhole)
{
    Hook older("older"), newer("newer");
    older.Attach(window);
    newer.Attach(window);
    WNDPROC before = GetWindowProcSlot(window, GWL_WNDPROC);
    ASSERT_TRUE(older.Detach());
    // The older handle isn't at the head of the chain, so the window's slot must not change.
    // Instead the newer handle is linked past it to BaseProc.
    EXPECT_EQ(GetWindowProcSlot(window, GWL_WNDPROC), before);
    EXPECT_EQ(newer.GetPreviousProc(), WNDPROC(&BaseProc));
    EXPECT_EQ(Send(), "newer base ");
    ASSERT_TRUE(newer.Detach());
    EXPECT_EQ(GetWindowProcSlot(window, GWL_WNDPROC), WNDPROC(&BaseProc));
    // With the last handle gone, the record and the window property are removed too, and the
    // window is as it was before the first Attach.
    EXPECT_EQ(GetSubclassRecord(window), nullptr);
    EXPECT_EQ(GetPropA(window, "bReNsUbClAsSwNd"), nullptr);
    EXPECT_EQ(Send(), "base ");
    EXPECT_TRUE(IsWindow(window)); // Detach never destroys
}

TEST_F(WindowHandleTest, DetachingNewerFirstRestoresOlderProcedure)
{
    Hook older("older"), newer("newer");
    older.Attach(window);
    newer.Attach(window);
    newer.Detach();
    // Here the head of the chain leaves, so the slot itself goes back to the older handle's thunk.
    EXPECT_EQ(GetWindowProcSlot(window, GWL_WNDPROC), GetWindowThunk(0, &SharedWindowProc));
    EXPECT_EQ(Send(), "older base ");
    EXPECT_EQ(newer.GetId(), -1);
    EXPECT_EQ(newer.GetHwnd(), nullptr);
}

TEST_F(WindowHandleTest, IdsAreRecycledSmallestFirst)
{
    Hook a("a"), b("b"), c("c"), d("d");
    a.Attach(window);
    b.Attach(window);
    c.Attach(window);
    // The three handles hold ids 0, 1 and 2. Freeing 1 and 0 lets d take 0, and a then returns
    // with 1.
    b.Detach();
    a.Detach();
    d.Attach(window);
    EXPECT_EQ(d.GetId(), 0);
    a.Attach(window);
    EXPECT_EQ(a.GetId(), 1);
    // Call order follows the time of attaching, not the id: a has id 1 but came last and is called
    // first.
    EXPECT_EQ(Send(), "a d c base ");
}

TEST_F(WindowHandleTest, AttachRefusesSecondWindowAndNoWindow)
{
    Hook h("h");
    EXPECT_FALSE(h.Attach(nullptr));
    ASSERT_TRUE(h.Attach(window));
    // A handle that is already attached refuses even the same window, and the record still lists
    // it once.
    EXPECT_FALSE(h.Attach(window));
    EXPECT_EQ(GetSubclassRecord(window)->handles.size(), 1u);
    Hook idle("idle");
    EXPECT_FALSE(idle.Detach());
}

TEST_F(WindowHandleTest, LastHandleDestroyedTakesTheWindow)
{
    // Held by pointers so that the test, not the scope, chooses when each handle is destroyed.
    auto first = std::make_unique<Hook>("first");
    auto second = std::make_unique<Hook>("second");
    first->Attach(window);
    second->Attach(window);
    second.reset();
    // Another handle is still attached, so destroying this one only detaches it.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(Send(), "first base ");
    first.reset();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowHandleTest, HandleDetachesWhenItsWindowIsDestroyed)
{
    Hook h("h");
    h.Attach(window);
    ::DestroyWindow(window);
    // The handle still receives WM_DESTROY before it is cut off from the window.
    EXPECT_TRUE(h.sawDestroy);
    EXPECT_EQ(h.GetHwnd(), nullptr);
    EXPECT_EQ(h.GetId(), -1);
}

TEST(WindowHandle, CreationParameterAttachesWithIdZero)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CWindowHandle::StaticProc();
    wc.lpszClassName = "thvStaticProcTest";
    RegisterClassExA(&wc);
    Hook h("h");
    // The last argument is the handle itself. The static procedure attaches it during creation, so
    // it is ready when CreateWindowExA returns.
    HWND w = CreateWindowExA(0, "thvStaticProcTest", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, &h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(h.GetHwnd(), w);
    EXPECT_EQ(h.GetId(), 0);
    EXPECT_FALSE(h.GetPreviousProc()); // the id-0 procedure was the window's already
    // Detaching first also keeps h from destroying the window when it goes out of scope.
    h.Detach();
    // No handle left: the shared procedure falls back to the default one.
    EXPECT_EQ(SendMessageA(w, WM_USER + 2, 0, 0), 0);
    ::DestroyWindow(w);
}

TEST(WindowHandle, DialogHasItsDialogProcedureHooked)
{
    HWND dlg = CreateDialogParamA(nullptr, nullptr, nullptr, WNDPROC(), 0);
    ASSERT_NE(dlg, nullptr);
    WNDPROC wndProc = GetWindowProcSlot(dlg, GWL_WNDPROC);
    Hook h("h");
    ASSERT_TRUE(h.Attach(dlg));
    // On a dialog the hook goes into the dialog procedure slot, and the window procedure stays
    // untouched.
    EXPECT_EQ(GetWindowProcSlot(dlg, DWL_DLGPROC), GetWindowThunk(0, &SharedWindowProc));
    EXPECT_EQ(GetWindowProcSlot(dlg, GWL_WNDPROC), wndProc);
    g_journal.clear();
    SendMessageA(dlg, WM_USER + 2, 0, 0);
    EXPECT_EQ(g_journal, "h ");
    h.Detach();
    ::DestroyWindow(dlg);
}

TEST(WindowMessageMap, HandlersByMessage)
{
    struct Answer : IWindowMessageHandler {
        explicit Answer(LRESULT v) : value(v) {}
        bool Invoke(HWND, UINT, WPARAM&, LPARAM&, LRESULT& result) override
        {
            result = value;
            return true;
        }
        LRESULT value;
    };
    CWindowMessageMap map;
    // The test keeps its own handle, so the same handler can be added again after it has been
    // removed from the map.
    ref_object<IWindowMessageHandler> first(new Answer(1));
    EXPECT_TRUE(map.AddHandler(WM_USER, first));
    // A second handler for the same message is refused and the first stays, as the result of 1
    // below shows. An empty handler is refused as well.
    EXPECT_FALSE(map.AddHandler(WM_USER, ref_object<IWindowMessageHandler>(new Answer(2))));
    EXPECT_FALSE(map.AddHandler(WM_USER + 1, {}));
    WPARAM wp = 0;
    LPARAM lp = 0;
    LRESULT r = 0;
    EXPECT_TRUE(map.HandleMessage(nullptr, WM_USER, wp, lp, r));
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(map.HandleMessage(nullptr, WM_USER + 1, wp, lp, r));
    EXPECT_EQ(map.RemoveHandler(WM_USER).get(), first.get());
    EXPECT_TRUE(map.RemoveHandler(WM_USER).empty());
    map.AddHandler(WM_USER, first);
    map.ClearHandlers();
    EXPECT_FALSE(map.HandleMessage(nullptr, WM_USER, wp, lp, r));
}

TEST(Dialog, ProcedureIndexByClassName)
{
    // Near misses of the dialog class name: one ends in the same digits, one is longer and one is
    // shorter. Only a full match may count.
    const char* classes[] = {"thvIdx32770", "#327701", "#3277"};
    for (const char* name : classes) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = name;
        RegisterClassExA(&wc);
    }
    // Index 4 is the dialog procedure slot and -4 the window procedure slot. A null window gives
    // 0, which is neither.
    struct Case {
        const char* cls;
        std::int32_t index;
    } cases[] = {{"#32770", 4}, {"#327701", -4}, {"#3277", -4}, {"thvIdx32770", -4}};
    for (const Case& c : cases) {
        HWND w = CreateWindowExA(0, c.cls, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr) << c.cls;
        EXPECT_EQ(GetWindowProcIndex(w), c.index) << c.cls;
        ::DestroyWindow(w);
    }
    EXPECT_EQ(GetWindowProcIndex(nullptr), 0);
}

TEST(Dialog, StandardControlClasses)
{
    // The match ignores case but needs the whole name, so "EdIt" passes while "EDITOR" and "EDI"
    // don't. Empty and null names are simply not standard.
    struct Case {
        const char* name;
        bool standard;
    } cases[] = {{"BUTTON", true}, {"edit", true}, {"EdIt", true}, {"ComboBox", true}, {"LISTBOX", true},
        {"mdiclient", true}, {"ScrollBar", true}, {"static", true}, {"EDITOR", false}, {"EDI", false},
        {"brenTHV", false}, {"", false}, {nullptr, false}};
    // The null case needs a replacement text, because streaming a null char pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(IsStandardControlClass(c.name), c.standard) << (c.name ? c.name : "(null)");
}

TEST(Dialog, ResizeCentresOrPinsToCorner)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(sw, 100);
    // A size that fits is centred: on a 1024x768 screen, 100x50 lands at 462, 359. If either side
    // reaches or exceeds the screen, both coordinates become 0, so {sw + 100, 10} isn't centred
    // vertically either. One pixel short gives 1 >> 1, which is also 0.
    struct Case {
        int w, h, x, y;
    } cases[] = {
        {100, 50, (sw - 100) >> 1, (sh - 50) >> 1},
        {sw - 1, sh - 1, 0, 0},
        {sw, sh, 0, 0},
        {sw + 100, 10, 0, 0},
        {10, sh + 1, 0, 0},
    };
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "thvResizeTest";
    RegisterClassExA(&wc);
    // Starts at 5, 5, so a result of 0, 0 proves that the window was moved.
    HWND w = CreateWindowExA(0, "thvResizeTest", "", WS_CHILD, 5, 5, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        EXPECT_TRUE(ResizeWindowForClient(w, c.w, c.h, false, true));
        RECT r{};
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.right - r.left, c.w);
        EXPECT_EQ(r.bottom - r.top, c.h);
    }
    ::DestroyWindow(w);
    // The window no longer exists, so the call has to report failure.
    EXPECT_FALSE(ResizeWindowForClient(w, 10, 10, false, true));
}

} // namespace
