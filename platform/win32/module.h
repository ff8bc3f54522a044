#pragma once
// Where the program is: the installation folder (the executable's folder, or --root) and the
// executable's name, handed inward in Windows form ("\home\u\thv\thv").
#include <string>

#include "platform/win32/win_types.h"

namespace platform {

// Overrides the installation folder (a POSIX path, absolute or relative to the current
// folder); an empty text goes back to the executable's folder.
void SetInstallRoot(const std::string& folder);
// The installation folder as a POSIX path with a trailing '/'.
std::string InstallFolder();
// Makes the installation folder the current one, as a shortcut starts the game in it; false with
// a message for the player when it is no folder or its path has no CP932 form, which the
// framework's names need (a '?' in its place would name another folder).
bool EnterInstallFolder(std::string& problem);
// The current folder in framework form (CP932, '\\'), no trailing separator; empty on failure.
std::string GetCurrentDirectoryText();
// Leak reports name the library an allocation came from only while it is still loaded. In builds
// with the address sanitizer this keeps every library loaded so far (the GL and window-system
// drivers among them) until exit, so their own leaks can be told from ours; elsewhere it does nothing.
void KeepLoadedLibraries();

} // namespace platform

// Installation folder + executable name in framework form; 0 and an empty text on failure,
// `size` when the buffer is too small (cut, terminated), else the length.
DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size);
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);
