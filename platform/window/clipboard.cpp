#include "platform/window/clipboard.h"

#include <SDL.h>

#include "platform/win32/encoding.h"

namespace platform {

namespace {
// The clipboard belongs to the video subsystem; bring it up once when nobody has.
bool EnsureVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return started;
}
} // namespace

bool SetClipboardTextCp932(const std::string& text)
{
    if (!EnsureVideo())
        return false;
    return SDL_SetClipboardText(Cp932ToUtf8(text).c_str()) == 0;
}

std::string GetClipboardTextCp932()
{
    if (!EnsureVideo() || !SDL_HasClipboardText())
        return {};
    char* utf8 = SDL_GetClipboardText();
    if (!utf8)
        return {};
    std::string out = Utf8ToCp932(utf8);
    SDL_free(utf8);
    return out;
}

} // namespace platform
