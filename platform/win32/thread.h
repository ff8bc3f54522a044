#pragma once
// System threads on std::thread. A thread handle is a waitable that becomes signalled (and
// stays so) when the thread function returns; the thread's state lives until both the handle
// is closed and the thread has ended. Priorities are accepted and have no effect.
#include "platform/win32/sync.h"
#include "platform/win32/win_types.h"

constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

using ThreadStartRoutine = unsigned (*)(void* argument);

// The C runtime's _beginthreadex: runs start(argument) on a new thread. Returns the thread
// handle, or null when no thread could be made. The thread's id is stored through threadId
// before the call returns and before the thread function begins. With CREATE_SUSPENDED the
// function begins only after ResumeThread has brought the suspend count to 0.
HANDLE BeginThreadEx(void* securityAttributes, unsigned stackSize, ThreadStartRoutine start, void* argument,
                     unsigned initFlags, DWORD* threadId);

// Previous suspend count; a thread can be held only before it begins (otherwise 0xFFFFFFFF).
DWORD SuspendThread(HANDLE thread);
// Previous suspend count; 0xFFFFFFFF for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE (259) while the thread runs, then the function's result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
int GetThreadPriority(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
