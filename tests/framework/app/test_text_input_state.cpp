#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform/window/ime.h"
#include "platform/window/window.h"

namespace {

// SDL starts text input with its video; the game's window must come up without it (an input
// method would take the title's keys), and it runs only while a text field has the focus.
TEST(TextInputState, OffWithTheWindowOnWhileAFieldHasTheFocus)
{
    platform::ImeReset();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "thvTextInputStateTest";
    RegisterClassExA(&wc); // may exist from an earlier pass
    HWND window = CreateWindowExA(0, "thvTextInputStateTest", "title", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
    platform::ImeFocusGained();
    EXPECT_TRUE(SDL_IsTextInputActive());
    platform::ImeFocusLost();
    EXPECT_FALSE(SDL_IsTextInputActive());
    DestroyWindow(window);
}

} // namespace
