#pragma once
// The x87 control word. On x86 these reach the real unit; elsewhere the word is only kept.
// Only x87 instructions obey it: float arithmetic compiled to SSE already rounds every
// single-precision operation to 24 bits, so setting 0x3F (24-bit precision, round to nearest,
// every exception masked) changes nothing for that code and keeps long double code honest.
#include "platform/win32/win_types.h"

// FNSTCW: the current control word.
WORD GetFpuControlWord();
// FNINIT (empty register stack, default state), then FLDCW with the word.
void SetFpuControlWord(WORD word);
