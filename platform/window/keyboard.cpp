/*
 * Keeps two 256-entry tables of key state indexed by virtual key, and translates SDL scancodes
 * into those codes. SetKeyDown writes the asynchronous table, and ApplyKeyMessage writes the
 * synchronised one from key messages; both go through Set, so lock toggling and range checks are
 * the same for each. GetAsyncKeyState reads the first table, GetKeyState and GetKeyboardState the
 * second. Left and right modifiers survive the trip through a message only because
 * ModifierScanBits encodes the side in lParam and ApplyKeyMessage decodes it again, so those two
 * must change together.
 */
#include "platform/window/keyboard.h"

#include <SDL2/SDL_scancode.h>

#include <array>
#include <atomic>
#include <cstring>

namespace {

std::array<std::atomic<BYTE>, 256> g_keys{};   // asynchronous
std::array<std::atomic<BYTE>, 256> g_synced{}; // as of the last key message taken

// Codes outside 1..255 are dropped, which lets callers pass 0 for "no left/right variant" without
// a check of their own.
void Set(std::array<std::atomic<BYTE>, 256>& table, int k, bool down)
{
    if (k <= 0 || k > 0xFF)
        return;
    BYTE b = table[k].load(std::memory_order_relaxed);
    if (down) {
        // A lock key toggles on each fresh press, not on auto-repeat.
        if (k == VK_CAPITAL || k == VK_NUMLOCK || k == VK_SCROLL) {
            // The down bit still holds the previous state here, so it must be tested before it is
            // set below. Caps Lock from 0x00 goes to 0x81 on the press, stays 0x81 on repeats and
            // drops to 0x01 on release; the next press gives 0x80 and its release 0x00.
            if (!(b & 0x80))
                b ^= 0x01;
        }
        b |= 0x80;
    } else {
        // Only the down bit is cleared, so a lock key keeps its toggle after release.
        b &= static_cast<BYTE>(~0x80);
    }
    table[k].store(b, std::memory_order_relaxed);
}

} // namespace

SHORT GetKeyState(int vk)
{
    BYTE b = g_synced[vk & 0xFF].load(std::memory_order_relaxed);
    // Down and toggled (0x81) gives 0xFF81, which is -127 as a SHORT, so callers may test either
    // the sign or bit 0x8000.
    unsigned v = (b & 0x80 ? 0xFF80u : 0u) | (b & 0x01);
    return static_cast<SHORT>(v);
}

SHORT GetAsyncKeyState(int vk)
{
    // The toggle bit is left out, so a lock key that is on but not held reads 0.
    return static_cast<SHORT>(g_keys[vk & 0xFF].load(std::memory_order_relaxed) & 0x80 ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* table)
{
    if (!table)
        return FALSE;
    for (int i = 0; i < 256; ++i)
        table[i] = g_synced[i].load(std::memory_order_relaxed);
    return TRUE;
}

namespace platform {

int VirtualKeyFromScancode(int sc)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return VK_F1 + (sc - SDL_SCANCODE_F1);
    // SDL numbers keypad 1 to 9 in a row with 0 after them, while the virtual keys start at 0,
    // hence the extra 1: keypad 3 becomes 0x60 + 1 + 2 = 0x63. Keypad 0 has its own case below.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    // SDL places 0 after 9, so the digit range above cannot cover it.
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_7;
    case SDL_SCANCODE_INTERNATIONAL3: return VK_OEM_5;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_3;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_PLUS;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_1;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_6;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_INTERNATIONAL1:
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_INTERNATIONAL2: return VK_KANA;
    case SDL_SCANCODE_INTERNATIONAL4: return VK_CONVERT;
    case SDL_SCANCODE_INTERNATIONAL5: return VK_NONCONVERT;
    case SDL_SCANCODE_GRAVE: return VK_KANJI;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    // Shares its code with the main Return key, so the virtual key alone cannot tell the two
    // apart.
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    // Both sides give the generic code; the side has to be carried separately, as the sideVk of
    // SetKeyDown and ModifierScanBits.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
    }
}

void SetKeyDown(int vk, int sideVk, bool down)
{
    Set(g_keys, vk, down);
    Set(g_keys, sideVk, down);
}

// Right Ctrl gives 0x011D0000: scan code 0x1D in bits 16..23 and the extended flag in bit 24.
// Shift needs no flag, as its two keys have different scan codes.
LPARAM ModifierScanBits(int sideVk)
{
    // Set-1 scan codes, with the extended bit for the right-hand Ctrl and Alt.
    switch (sideVk) {
    case VK_LSHIFT: return LPARAM{0x2A} << 16;
    case VK_RSHIFT: return LPARAM{0x36} << 16;
    case VK_LCONTROL: return LPARAM{0x1D} << 16;
    case VK_RCONTROL: return (LPARAM{0x1D} << 16) | (LPARAM{1} << 24);
    case VK_LMENU: return LPARAM{0x38} << 16;
    case VK_RMENU: return (LPARAM{0x38} << 16) | (LPARAM{1} << 24);
    default: return 0;
    }
}

// Called for messages as they leave the queue; anything but the four key messages leaves the table
// unchanged.
void ApplyKeyMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    bool down;
    switch (message) {
    case 0x100: // WM_KEYDOWN
    case 0x104: down = true; break; // WM_SYSKEYDOWN
    case 0x101: // WM_KEYUP
    case 0x105: down = false; break; // WM_SYSKEYUP
    default: return;
    }
    int vk = static_cast<int>(wParam & 0xFF);
    int scan = static_cast<int>((lParam >> 16) & 0xFF);
    bool extended = (lParam >> 24) & 1;
    int side = 0;
    // Shift is told apart by scan code, Ctrl and Alt by the extended bit. A modifier message with
    // no scan bits counts as the left key.
    if (vk == VK_SHIFT)
        side = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    else if (vk == VK_CONTROL)
        side = extended ? VK_RCONTROL : VK_LCONTROL;
    else if (vk == VK_MENU)
        side = extended ? VK_RMENU : VK_LMENU;
    Set(g_synced, vk, down);
    // For keys other than the modifiers side is still 0, which Set ignores.
    Set(g_synced, side, down);
}

void ClearKeyboardState()
{
    // Masking with 0x01 turns 0x81 into 0x01. With the down bit gone, the next key-down of a lock
    // key counts as a fresh press and toggles it.
    for (auto* table : {&g_keys, &g_synced})
        for (auto& k : *table)
            k.store(static_cast<BYTE>(k.load(std::memory_order_relaxed) & 0x01), std::memory_order_relaxed);
}

} // namespace platform
