#pragma once
// Virtual-key codes and the keyboard state tables. Entries: 0x80 while down, 0x01 toggled (the
// lock keys). As on Windows there are two: the asynchronous one follows the key events as the
// pump takes them in; the other follows the key messages as the thread takes them out of its
// queue, so a handler sees the modifiers as they were when its key was pressed. Losing focus
// clears both.
#include <cstdint>

#include "platform/win32/win_types.h"

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_KANA = 0x15;
constexpr int VK_KANJI = 0x19;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_CONVERT = 0x1C;
constexpr int VK_NONCONVERT = 0x1D;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F10 = 0x79;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
// Japanese-layout punctuation keys, named by their US positions.
constexpr int VK_OEM_1 = 0xBA;      // ':' (apostrophe position)
constexpr int VK_OEM_PLUS = 0xBB;   // ';' (semicolon position)
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;      // '/'
constexpr int VK_OEM_3 = 0xC0;      // '@' (left bracket position)
constexpr int VK_OEM_4 = 0xDB;      // '[' (right bracket position)
constexpr int VK_OEM_5 = 0xDC;      // yen
constexpr int VK_OEM_6 = 0xDD;      // ']' (backslash position)
constexpr int VK_OEM_7 = 0xDE;      // '^' (equals position)
constexpr int VK_OEM_102 = 0xE2;    // '\' ro

using SHORT = std::int16_t;

// 0xFF80 (negative) while the key is down, plus 1 when toggled (as of the last key message).
SHORT GetKeyState(int vk);
// 0x8000 while the key is down (now).
SHORT GetAsyncKeyState(int vk);
// Copies the 256-byte table of GetKeyState.
BOOL GetKeyboardState(BYTE* table);

namespace platform {

// The virtual key of an SDL scancode (JIS positions for punctuation); 0 when unmapped.
int VirtualKeyFromScancode(int scancode);
// Key event into the asynchronous table: vk is the generic code, sideVk the left/right variant
// or 0.
void SetKeyDown(int vk, int sideVk, bool down);
// The scan-code field (lParam bits 16..24) that tells the left and right modifiers apart.
LPARAM ModifierScanBits(int sideVk);
// A key message taken from the queue, into the other table.
void ApplyKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
// Focus loss: every key up (toggles kept).
void ClearKeyboardState();

} // namespace platform
