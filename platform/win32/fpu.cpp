/*
 * Reads and loads the x87 control word with inline assembly on x86; on other processors a plain
 * variable holds the last word set.
 */
#include "platform/win32/fpu.h"

namespace {
#if !(defined(__i386__) || defined(__x86_64__))
WORD g_word = 0x037F; // the state after FNINIT
#endif
} // namespace

WORD GetFpuControlWord()
{
#if defined(__i386__) || defined(__x86_64__)
    WORD w = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(w));
    return w;
#else
    return g_word;
#endif
}

void SetFpuControlWord(WORD word)
{
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("fninit\n\tfldcw %0" : : "m"(word));
#else
    g_word = word;
#endif
}
