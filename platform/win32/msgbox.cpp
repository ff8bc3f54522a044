/*
 * Shows message boxes through SDL, or answers for the player when no box may appear. A box is
 * shown only with a display and on the main thread; otherwise the text goes to stderr and the
 * default button is returned. The button table serves both the drawn box and that default, so the
 * two cannot disagree about which buttons exist. Text for MessageBoxA arrives in CP932 and is
 * converted first, while ReportToPlayer takes UTF-8 as it is.
 */
#include "platform/win32/msgbox.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/encoding.h"

namespace {

struct Button {
    int id;
    const char* label;
};

std::vector<Button> ButtonsOf(UINT type)
{
    // The low four bits choose the button set. An unlisted set becomes a single OK, so the result
    // is never empty, which DefaultMessageBoxAnswer relies on when it falls back to the first
    // button.
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case 3: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; // MB_YESNOCANCEL
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    default: return {{IDOK, "OK"}};
    }
}

// On Linux the main thread's id equals the process id.
bool IsMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

// SDL's boxes do not wrap: long lines are broken at spaces, so a box fits on the screen.
std::string WrappedForBox(const std::string& text)
{
    constexpr std::size_t kWidth = 72;
    std::string out;
    std::size_t column = 0, lastSpace = std::string::npos;
    for (char c : text) {
        out += c;
        if (c == '\n') {
            column = 0;
            lastSpace = std::string::npos;
            continue;
        }
        if (c == ' ')
            lastSpace = out.size() - 1;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) // a UTF-8 character's first byte
            ++column;
        // The break replaces the last space, so the length stays the same. After 70 letters and a
        // space, the second letter of the next word is column 73: the space becomes the line end
        // and counting resumes at 2. A word longer than the width, such as a path, is not split;
        // the line ends at the next space.
        if (column > kWidth && lastSpace != std::string::npos) {
            out[lastSpace] = '\n';
            column = 0;
            // Recounts the characters already moved to the new line, again skipping UTF-8
            // continuation bytes.
            for (std::size_t i = lastSpace + 1; i < out.size(); ++i)
                column += (static_cast<unsigned char>(out[i]) & 0xC0) != 0x80;
            lastSpace = std::string::npos;
        }
    }
    return out;
}

} // namespace

namespace platform {

bool IsHeadless()
{
    // Looked at first, so these drivers count as headless even when a display is present.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return !(x && *x) && !(wl && *wl);
}

int DefaultMessageBoxAnswer(UINT type)
{
    const std::vector<Button> buttons = ButtonsOf(type);
    const std::size_t index = (type & 0xF00) >> 8; // MB_DEFBUTTON2 0x100, MB_DEFBUTTON3 0x200
    // An index past the last button falls back to the first: 0x100 picks No in a Yes/No box, but
    // OK in a box with OK alone.
    return buttons[index < buttons.size() ? index : 0].id;
}

void ReportToPlayer(const std::string& text)
{
    std::fprintf(stderr, "thv: %s\n", text.c_str());
    std::fflush(stderr);
    if (!IsHeadless() && IsMainThread()) {
        std::string shown = WrappedForBox(text);
        if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z')
            shown[0] = static_cast<char>(shown[0] - 'a' + 'A'); // a sentence of its own there
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Thornvast", shown.c_str(), nullptr);
    }
}

} // namespace platform

int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT type)
{
    const std::string utf8Text = platform::Cp932ToUtf8(text ? text : "");
    const std::string utf8Caption = platform::Cp932ToUtf8(caption ? caption : "Error");
    const int fallback = platform::DefaultMessageBoxAnswer(type);
    // Unattended, or a worker thread that must not own a window: the default, at once.
    if (platform::IsHeadless() || !IsMainThread()) {
        std::fprintf(stderr, "%s\n%s\n", utf8Caption.c_str(), utf8Text.c_str());
        return fallback;
    }
    const std::string shown = WrappedForBox(utf8Text);
    const std::vector<Button> buttons = ButtonsOf(type);
    std::vector<SDL_MessageBoxButtonData> data;
    const std::size_t def = std::size_t(platform::DefaultMessageBoxAnswer(type));
    for (const Button& b : buttons) {
        SDL_MessageBoxButtonData d{};
        d.buttonid = b.id;
        d.text = b.label;
        if (std::size_t(b.id) == def)
            d.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (b.id == IDCANCEL || b.id == IDNO)
            d.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(d);
    }
    SDL_MessageBoxData box{};
    // Bits 4 to 7 hold the icon; any icon but MB_ICONHAND shows as information.
    box.flags = (type & 0xF0) == MB_ICONHAND ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    // SDL gets bare pointers here, so the caption, the wrapped text and the button array must live
    // until the box is closed.
    box.title = utf8Caption.c_str();
    box.message = shown.c_str();
    box.numbuttons = int(data.size());
    box.buttons = data.data();
    int pressed = -1;
    // When the box fails or closes without a button, the answer is the same as for an unattended
    // one, and the text still reaches stderr.
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) {
        std::fprintf(stderr, "%s\n%s\n", utf8Caption.c_str(), utf8Text.c_str());
        return fallback;
    }
    return pressed;
}
