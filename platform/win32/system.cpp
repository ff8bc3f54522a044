/*
 * Turns a Win32 error code into message text by mapping it back to an errno and taking the C
 * library's wording for that.
 */
#include "platform/win32/system.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool SystemErrorText(DWORD code, std::string& text)
{
    // The Win32 codes this layer produces, back to the errno they came from.
    int error;
    switch (code) {
    case 0: text = "The operation completed successfully.\r\n"; return true;
    case 2: error = ENOENT; break;
    case 3: error = ENOTDIR; break;
    case 5: error = EACCES; break;
    case 6: error = EBADF; break;
    case 8: error = ENOMEM; break;
    case 80:
    case 183: error = EEXIST; break;
    case 87: error = EINVAL; break;
    case 112: error = ENOSPC; break;
    case 145: error = ENOTEMPTY; break;
    case 206: error = ENAMETOOLONG; break;
    // Codes outside the list leave the caller's text untouched.
    default: return false;
    }
    char buffer[256];
    // The GNU form returns the text's address, which need not be the buffer, so only the returned
    // pointer is read.
    const char* s = strerror_r(error, buffer, sizeof buffer);
    if (!s || !*s)
        return false;
    text = s;
    text += "\r\n";
    return true;
}

} // namespace platform
