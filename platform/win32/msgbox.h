#pragma once
// MessageBoxA over SDL's message box. Headless (video driver offscreen or dummy, or no display)
// it never blocks: caption and text go to stderr and the default button is the answer.
#include <string>

#include "platform/win32/win_types.h"

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

namespace platform {
// True when no box can be shown to a person.
bool IsHeadless();
// The answer of an unattended box: its default button.
int DefaultMessageBoxAnswer(UINT type);
// Tells the player why the start went wrong (UTF-8 text): on stderr as "thv: text", and in a
// message box unless headless.
void ReportToPlayer(const std::string& text);
} // namespace platform
