#pragma once
// CreateProcessA as a spawn of a program in the installation folder, without waiting. Only the
// command line's first word chooses the program, and only by its file name: ".\setting.exe"
// runs "setting" beside the executable. No shell is involved.
#include <string>

#include "platform/win32/files.h"
#include "platform/win32/win_types.h"

struct STARTUPINFOA {
    DWORD cb;
    char* lpReserved;
    char* lpDesktop;
    char* lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow, cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

BOOL CreateProcessA(const char* applicationName, char* commandLine, SECURITY_ATTRIBUTES* processSecurity,
                    SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, const char* currentDirectory, STARTUPINFOA* startup,
                    PROCESS_INFORMATION* info);

namespace platform {
// The program a command line names: its first word's file name without ".exe", in the
// installation folder. Empty when there is none.
std::string SpawnTarget(const char* applicationName, const char* commandLine);
} // namespace platform
