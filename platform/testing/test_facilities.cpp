/*
 * Feeds scripted input into a run and writes its frames out as PNG files, steered by environment
 * variables. The script and the dump settings are each read once, on first use, into
 * function-local statics; StartTestFacilities forces that early, because relative paths depend on
 * the current folder. In each frame DumpFrameIfWanted counts before the present and
 * AdvanceInputScript after it, each with its own counter, and the dump also consults the script's
 * kept frames. No lock guards these statics, so they expect to be used from one thread.
 */
#include "platform/testing/test_facilities.h"

#include <png.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/window/joystick.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

namespace platform {

namespace {

struct Action {
    unsigned frame;
    std::string verb;
    std::string argument;
};

struct InputScript {
    bool loaded = false;
    std::string path;     // absolute; empty when no script is named
    bool readable = true; // false when the named file could not be read
    std::vector<Action> actions;
    std::set<unsigned> kept; // frames "keep" asks to write
    // Index of the first action not yet performed. Actions stay in file order, so a line with a
    // smaller frame number than the line before it still waits for that line.
    std::size_t next = 0;
    unsigned frame = 0;
};

// A path a test facility names, taken against the folder the program started in (it changes to
// its installation folder later); empty when the variable is unset or empty.
std::string StartPath(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return std::string();
    // The error_code overload reports a failure without throwing; the value is then used as it was
    // given.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(value, ec);
    return ec ? std::string(value) : path.string();
}

// Reads the script at path into script; false when the file cannot be read.
bool LoadScript(const std::string& path, InputScript& script)
{
    std::error_code ec;
    // On Linux a folder can open as a stream and fail only when read, so anything but a regular
    // file is refused first.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends would otherwise leave a carriage return in the argument, and a
        // name such as UP would match nothing.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream words(line.substr(start));
        Action a{};
        // A line that does not start with a number and a verb is skipped and does not fail the
        // load.
        if (!(words >> a.frame >> a.verb))
            continue;
        // The rest of the line is one argument, so typed text keeps its inner and trailing spaces;
        // only the blanks before it are cut.
        std::getline(words, a.argument);
        std::size_t s = a.argument.find_first_not_of(" \t");
        a.argument = s == std::string::npos ? std::string() : a.argument.substr(s);
        // Kept frames go into a set instead of the action list, so they may stand in any order and
        // a duplicate changes nothing. Their argument is not stored.
        if (a.verb == "keep")
            script.kept.insert(a.frame);
        else
            script.actions.push_back(a);
    }
    // Reaching the end of the file sets failbit as well, so only badbit tells a real read error.
    return !in.bad();
}

InputScript& Script()
{
    static InputScript script;
    if (!script.loaded) {
        // Set before loading, so a script that cannot be read is not tried again; readable keeps
        // the result for StartTestFacilities.
        script.loaded = true;
        script.path = StartPath("THV_INPUT_SCRIPT");
        if (!script.path.empty())
            script.readable = LoadScript(script.path, script);
    }
    return script;
}

// An SDL virtual game controller shaped as most USB pads report on Linux (6 axes, 11 buttons,
// the D-pad as one hat), plugged in and out by the input script.
struct SdlPad {
    // -1 while nothing is attached. Kept apart from controller, so a device that was attached but
    // could not be opened can still be detached.
    int index = -1;
    // Borrowed from controller, which owns it; never closed on its own.
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
};

SdlPad& ScriptPad()
{
    static SdlPad pad;
    return pad;
}

void AttachSdlPad()
{
    SdlPad& pad = ScriptPad();
    if (pad.joystick)
        return;
    // Without this hint SDL drops joystick input while the program has no focused window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return;
    pad.index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 11, 1);
    if (pad.index >= 0 && (pad.controller = SDL_GameControllerOpen(pad.index)))
        pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
}

void DetachSdlPad()
{
    SdlPad& pad = ScriptPad();
    // The controller is closed before its device goes away. The reset below also forgets the
    // borrowed joystick pointer, so a later attach starts afresh.
    if (pad.controller)
        SDL_GameControllerClose(pad.controller);
    if (pad.index >= 0)
        SDL_JoystickDetachVirtual(pad.index);
    pad = SdlPad{};
}

// "sdlhat up", "sdlhat rightdown", "sdlhat centre".
void SetSdlPadHat(const std::string& where)
{
    if (!ScriptPad().joystick)
        return;
    Uint8 hat = SDL_HAT_CENTERED;
    // Directions are searched as substrings and joined as bits: "rightdown" gives 0x02 | 0x04 =
    // 0x06. A word that contains none of them, such as "centre", leaves the hat centred.
    if (where.find("up") != std::string::npos)
        hat |= SDL_HAT_UP;
    if (where.find("down") != std::string::npos)
        hat |= SDL_HAT_DOWN;
    if (where.find("left") != std::string::npos)
        hat |= SDL_HAT_LEFT;
    if (where.find("right") != std::string::npos)
        hat |= SDL_HAT_RIGHT;
    SDL_JoystickSetVirtualHat(ScriptPad().joystick, 0, hat);
}

// "sdlbutton start down": a controller button by SDL's name, pressed on the raw button the
// controller's mapping gives it.
void SetSdlPadButton(const std::string& argument)
{
    SdlPad& pad = ScriptPad();
    std::istringstream words(argument);
    std::string name, state;
    words >> name >> state;
    if (!pad.controller)
        return;
    const SDL_GameControllerButtonBind bind =
        SDL_GameControllerGetBindForButton(pad.controller, SDL_GameControllerGetButtonFromString(name.c_str()));
    // A button that the mapping places on an axis or a hat is ignored, and so is an unknown name,
    // which has no binding. Any state other than "down" releases the button.
    if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON)
        SDL_JoystickSetVirtualButton(pad.joystick, bind.value.button, state == "down" ? SDL_PRESSED : SDL_RELEASED);
}

// Inverts VirtualKeyFromScancode by trying every scancode; when several give the same virtual key,
// the lowest one wins.
int ScancodeOfVirtualKey(int vk)
{
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        if (VirtualKeyFromScancode(sc) == vk)
            return sc;
    return -1;
}

void Perform(const Action& a)
{
    if (a.verb == "down" || a.verb == "up") {
        int sc = ScancodeOfVirtualKey(VirtualKeyFromName(a.argument));
        // Excludes both -1, for no match, and 0, which is SDL's unknown scancode.
        if (sc > 0)
            InjectKey(sc, a.verb == "down");
    } else if (a.verb == "text") {
        InjectText(a.argument.c_str());
    } else if (a.verb == "pad") {
        // Base 0 accepts decimal and 0x notation. For example 0x19 sets bits 0, 3 and 4: y = 0
        // (up), x = 65535 (right) and button mask 1. If opposite directions are both set, up wins
        // over down and left over right.
        unsigned long bits = std::strtoul(a.argument.c_str(), nullptr, 0);
        DWORD y = (bits & 1) ? 0 : (bits & 2) ? 65535 : 32767;
        DWORD x = (bits & 4) ? 0 : (bits & 8) ? 65535 : 32767;
        SetVirtualJoystick(true, x, y, static_cast<DWORD>((bits >> 4) & 0xFFF));
    } else if (a.verb == "sdlpad") {
        if (a.argument == "attach")
            AttachSdlPad();
        else if (a.argument == "detach")
            DetachSdlPad();
    } else if (a.verb == "sdlhat") {
        SetSdlPadHat(a.argument);
    } else if (a.verb == "sdlbutton") {
        SetSdlPadButton(a.argument);
    } else if (a.verb == "quit") {
        InjectQuit();
    }
}

struct FrameDump {
    bool read = false;
    std::string folder;
    unsigned every = 1; // 0: only the frames the input script keeps
    unsigned frame = 0;
};

FrameDump& Dump()
{
    static FrameDump dump;
    if (!dump.read) {
        dump.read = true;
        dump.folder = StartPath("THV_FRAME_DIR");
        if (const char* n = std::getenv("THV_FRAME_EVERY")) {
            // Text without a leading number reads as 0, which leaves only the kept frames; an
            // unset variable leaves the default of 1.
            dump.every = static_cast<unsigned>(std::strtoul(n, nullptr, 10));
        }
    }
    return dump;
}

} // namespace

// Tries the forms in order: the table, one letter or digit, F1 to F12, NUMPAD0 to NUMPAD9, then
// hexadecimal. Matching is case-sensitive, so "a" gives -1 while "A" gives 0x41.
int VirtualKeyFromName(const std::string& text)
{
    static const std::map<std::string, int> names = {
        {"BACK", 0x08},   {"TAB", 0x09},    {"RETURN", 0x0D}, {"ENTER", 0x0D},  {"SHIFT", 0x10},  {"CONTROL", 0x11},
        {"MENU", 0x12},   {"ESCAPE", 0x1B}, {"SPACE", 0x20},  {"PRIOR", 0x21},  {"NEXT", 0x22},   {"END", 0x23},
        {"HOME", 0x24},   {"LEFT", 0x25},   {"UP", 0x26},     {"RIGHT", 0x27},  {"DOWN", 0x28},   {"INSERT", 0x2D},
        {"DELETE", 0x2E},
    };
    std::string name = text.compare(0, 3, "VK_") == 0 ? text.substr(3) : text;
    if (name.empty())
        return -1;
    auto it = names.find(name);
    if (it != names.end())
        return it->second;
    // Windows uses the ASCII codes of digits and upper-case letters as their virtual-key codes.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return name[0];
    // A lone "F" was already taken as a letter above. "F4" gives 0x6F + 4 = 0x73; "F13" is out of
    // range and ends at -1.
    if (name[0] == 'F' && name.size() <= 3) {
        int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12)
            return 0x6F + n;
    }
    if (name.compare(0, 6, "NUMPAD") == 0 && name.size() == 7 && name[6] >= '0' && name[6] <= '9')
        return 0x60 + (name[6] - '0');
    if (name.compare(0, 2, "0x") == 0) {
        char* end = nullptr;
        long v = std::strtol(name.c_str(), &end, 16);
        // The whole text must parse and fit a key code: "0x1B" gives 27, while "0x1BZ" leaves a
        // rest and "0x100" is too large.
        if (end && !*end && v > 0 && v < 256)
            return static_cast<int>(v);
    }
    return -1;
}

bool IsScriptedRun()
{
    static const bool scripted = [] {
        const char* input = std::getenv("THV_INPUT_SCRIPT");
        const char* frames = std::getenv("THV_FRAME_DIR");
        return (input && *input) || (frames && *frames);
    }();
    return scripted;
}

bool StartTestFacilities(std::string& error)
{
    const InputScript& script = Script();
    // Called only to read the dump settings now. The folder itself is not checked, so only the
    // input script can make the start fail.
    Dump();
    if (!script.readable) {
        error = "THV_INPUT_SCRIPT: cannot read " + script.path;
        return false;
    }
    return true;
}

void InstallFixedClockIfWanted()
{
    const char* wanted = std::getenv("THV_FIXED_CLOCK");
    if (!wanted || std::strcmp(wanted, "1") != 0)
        return;
    static FrameClock clock; // made here, so the main thread owns its moves
    // SetClock stores just the pointer, so the clock is static to outlive this call.
    SetClock(&clock);
}

void AdvanceInputScript()
{
    InputScript& s = Script();
    // The first call makes this frame 1, so actions for frames 0 and 1 both run then. Several
    // actions due at the same frame run in file order within one call.
    ++s.frame;
    while (s.next < s.actions.size() && s.actions[s.next].frame <= s.frame)
        Perform(s.actions[s.next++]);
}

bool WritePng(const std::string& path, const unsigned char* bgra, unsigned width, unsigned height, unsigned pitch)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, so that a jump out of libpng does not pass over the construction or
    // destruction of a C++ object.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    bool ok = png && info;
    // libpng reports an error by jumping back here with a non-zero value, which leads into the
    // else branch.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Play-throughs dump frames by the hundred: the fastest deflate level writes a 640 x 480
        // frame in a quarter of the time (80 ms to 20 ms), for files a sixth larger.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (unsigned y = 0; y < height; ++y) {
            // pitch counts bytes from one row to the next, so rows may carry padding after width *
            // 4 bytes.
            const unsigned char* src = bgra + static_cast<std::size_t>(y) * pitch;
            for (unsigned x = 0; x < width; ++x) {
                // Swaps blue and red and drops the fourth byte: 10 20 30 FF becomes 30 20 10.
                row[x * 3] = src[x * 4 + 2];
                row[x * 3 + 1] = src[x * 4 + 1];
                row[x * 3 + 2] = src[x * 4];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    // Null pointers are accepted, so this one call serves success, an error jump and structures
    // that were never made.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that the file is closed even when ok is false. Its result counts
    // because buffered bytes may fail to reach the disk only at this point.
    return std::fclose(file) == 0 && ok;
}

bool ReadPng(const std::string& path, std::vector<std::uint32_t>& pixels, unsigned& width, unsigned& height)
{
    // The simplified reader reports failures by its result, without a jump over our frames.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Checked before any pixel memory is allocated: at the limit the RGB buffer takes 8192 * 8192
    // * 3 = 201326592 bytes.
    if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192) {
        png_image_free(&image);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it. libpng converts whatever the file
    // holds to three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the flat index i * 3 below relies on.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (std::uint32_t(rgb[i * 3]) << 16) | (std::uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
    // The outputs are written only after the read succeeded, so a failure leaves the caller's
    // values as they were.
    width = image.width;
    height = image.height;
    return true;
}

void DumpFrameIfWanted(IDirect3DDevice8* device)
{
    FrameDump& d = Dump();
    if (d.folder.empty() || !device)
        return;
    // Counted before deciding whether to write, so file names carry the frame's real number even
    // when most frames are left out. Calls without a folder or device do not count.
    unsigned n = ++d.frame;
    // With every = 3, frames 3, 6 and 9 are written. Zero is tested first because a remainder by
    // zero is undefined.
    const bool periodic = d.every != 0 && n % d.every == 0;
    if (!periodic && Script().kept.count(n) == 0)
        return;
    IDirect3DSurface8* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, &back)) || !back)
        return;
    D3DSURFACE_DESC desc{};
    HRESULT hr = back->GetDesc(&desc);
    // The surface is needed only for its description; the pixels come through the device, so the
    // reference is given back before any later return.
    back->Release();
    // Both accepted formats store four bytes a pixel in BGRA order, as the buffer size and
    // WritePng assume.
    if (FAILED(hr) || (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8))
        return;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(desc.Width) * desc.Height * 4);
    if (FAILED(device->ReadBackBuffer(pixels.data(), static_cast<INT>(desc.Width * 4))))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "frame%05u.png", n);
    std::string path = d.folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    WritePng(path + name, pixels.data(), desc.Width, desc.Height, desc.Width * 4);
}

} // namespace platform
