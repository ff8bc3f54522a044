#pragma once
// The input method context on SDL text input. Each window has one context holding the
// composition as the framework reads it (CP932 bytes, clause attributes, cursor), the candidate
// list (never filled by SDL: the system input method shows its own) and the open status. SDL's
// editing events become WM_IME_* messages; SDL gives no clause attributes, so the selected span
// is the target clause (attribute 1) and the rest is input (0).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/messages.h"
#include "platform/win32/win_types.h"

using HIMC = void*;

constexpr DWORD GCS_COMPREADSTR = 0x0001;
constexpr DWORD GCS_COMPREADATTR = 0x0002;
constexpr DWORD GCS_COMPREADCLAUSE = 0x0004;
constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_COMPATTR = 0x0010;
constexpr DWORD GCS_COMPCLAUSE = 0x0020;
constexpr DWORD GCS_CURSORPOS = 0x0080;
constexpr DWORD GCS_DELTASTART = 0x0100;
constexpr DWORD GCS_RESULTREADSTR = 0x0200;
constexpr DWORD GCS_RESULTREADCLAUSE = 0x0400;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr DWORD GCS_RESULTCLAUSE = 0x1000;

constexpr WPARAM IMN_CLOSESTATUSWINDOW = 1;
constexpr WPARAM IMN_OPENSTATUSWINDOW = 2;
constexpr WPARAM IMN_CHANGECANDIDATE = 3;
constexpr WPARAM IMN_CLOSECANDIDATE = 4;
constexpr WPARAM IMN_OPENCANDIDATE = 5;
constexpr WPARAM IMN_SETCONVERSIONMODE = 6;
constexpr WPARAM IMN_SETSENTENCEMODE = 7;
constexpr WPARAM IMN_SETOPENSTATUS = 8;
constexpr WPARAM IMN_SETCANDIDATEPOS = 9;
constexpr WPARAM IMN_SETCOMPOSITIONFONT = 10;
constexpr WPARAM IMN_SETCOMPOSITIONWINDOW = 11;
constexpr WPARAM IMN_SETSTATUSWINDOWPOS = 12;
constexpr WPARAM IMN_GUIDELINE = 13;
constexpr WPARAM IMN_PRIVATE = 14;

constexpr DWORD NI_COMPOSITIONSTR = 0x15;
constexpr DWORD NI_SETCANDIDATE_PAGESTART = 0x16;
constexpr DWORD CPS_CANCEL = 0x4;

constexpr UINT WM_IME_REPORT = 0x0280;

constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC himc);
HIMC ImmCreateContext();
BOOL ImmDestroyContext(HIMC himc);
// Without a buffer (len 0) the size in bytes; the cursor and delta kinds answer their value.
LONG ImmGetCompositionStringA(HIMC himc, DWORD index, void* buffer, DWORD len);
DWORD ImmGetCandidateListCountA(HIMC himc, DWORD* listCount);
DWORD ImmGetCandidateListA(HIMC himc, DWORD index, void* buffer, DWORD len);
BOOL ImmNotifyIME(HIMC himc, DWORD action, DWORD index, DWORD value);
BOOL ImmSetOpenStatus(HIMC himc, BOOL open);
BOOL ImmGetOpenStatus(HIMC himc);

namespace platform {

// The composition state of a context, as the input method would report it.
struct ImeComposition {
    std::string text;                 // CP932
    std::vector<std::uint8_t> attributes; // one per byte
    std::vector<std::uint32_t> clauses;   // byte offsets, 0 first, length last
    std::int32_t cursor = 0;
    std::int32_t deltaStart = 0;
    std::string result;               // CP932 committed text
};

void ImeSetComposition(HIMC himc, const ImeComposition& composition);
const ImeComposition& ImeGetComposition(HIMC himc);
// Candidates as the platform may supply them (CP932); an empty list removes it.
void ImeSetCandidates(HIMC himc, const std::vector<std::string>& candidates, DWORD selection, DWORD pageSize);

// An SDL editing event: UTF-8 text, cursor and selection length in characters. Updates the
// window's context and posts WM_IME_STARTCOMPOSITION / WM_IME_COMPOSITION, or
// WM_IME_ENDCOMPOSITION for an empty text. Nothing while the input method is closed.
void ImeOnTextEditing(HWND hwnd, const char* utf8, int start, int length);
// Committed text ends a running composition (the WM_CHAR bytes are posted by the pump).
void ImeOnTextInput(HWND hwnd);
// The caret rectangle the system input method places its window by.
void ImeSetCaretRect(HWND hwnd, const RECT& rect);
// Text input runs while at least one text field has the focus, so the system input method
// never takes the keys of the game otherwise.
void ImeFocusGained();
void ImeFocusLost();
int ImeFocusCount();
// Sets SDL's text input to the focus count: SDL starts it with its video, before any field has
// the focus, and an input method would then take the game's keys.
void ImeSyncTextInput();
// Forgets every context (tests).
void ImeReset();

} // namespace platform
