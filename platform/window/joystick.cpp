#include "platform/window/joystick.h"

#include <SDL2/SDL.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct VirtualPad {
    bool present = false;
    DWORD x = 32767, y = 32767, buttons = 0;
};

std::mutex g_lock;
VirtualPad g_virtual;
SDL_Joystick* g_open[16] = {};

// Where SDL looks for pads on Linux: the input nodes (event and joystick devices, Steam's
// virtual pads among them), raw HID nodes, USB devices and the paths SDL_JOYSTICK_DEVICE names;
// virtual pads need SDL's joystick system started by whoever attaches them. A machine with none
// of these (a container, a CI runner) has no pad SDL could find, and starting its joystick
// system there (its built-in controller list, udev) costs as much as the rest of the input's
// start: such a machine answers "unplugged" at once. Asked again at each call, so a pad's nodes
// appearing later are seen.
bool MayHavePads()
{
    if (std::getenv("SDL_JOYSTICK_DEVICE") != nullptr)
        return true;
    if (::access("/dev/input", F_OK) == 0 || ::access("/dev/bus/usb", F_OK) == 0)
        return true;
    DIR* dev = ::opendir("/dev");
    if (dev == nullptr)
        return true;
    bool found = false;
    while (const dirent* entry = ::readdir(dev))
        if (std::strncmp(entry->d_name, "hidraw", 6) == 0) {
            found = true;
            break;
        }
    ::closedir(dev);
    return found;
}

bool EnsureJoystickSystem()
{
    if (SDL_WasInit(SDL_INIT_JOYSTICK))
        return true;
    if (!MayHavePads())
        return false;
    // Pads read as the multimedia joystick functions read them, focus or not: SDL would drop
    // presses while no window of the program has the keyboard focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

// The opened SDL joystick of that number, or null.
SDL_Joystick* Open(UINT id)
{
    if (!EnsureJoystickSystem())
        return nullptr;
    if (g_open[id] && SDL_JoystickGetAttached(g_open[id]))
        return g_open[id];
    if (g_open[id]) {
        SDL_JoystickClose(g_open[id]);
        g_open[id] = nullptr;
    }
    if (static_cast<int>(id) >= SDL_NumJoysticks())
        return nullptr;
    g_open[id] = SDL_JoystickOpen(static_cast<int>(id));
    return g_open[id];
}

DWORD AxisValue(Sint16 v) { return static_cast<DWORD>(static_cast<int>(v) + 32768); }

} // namespace

MMRESULT joyGetDevCapsA(UINT id, JOYCAPSA* caps, UINT size)
{
    if (!caps || size < sizeof(JOYCAPSA) || id > 15)
        return JOYERR_PARMS;
    std::lock_guard<std::mutex> g(g_lock);
    std::memset(caps, 0, sizeof *caps);
    caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 65535;
    caps->wMaxButtons = 32;
    caps->wMaxAxes = 6;
    if (id == 0 && g_virtual.present) {
        std::strcpy(caps->szPname, "virtual pad");
        caps->wNumButtons = 32;
        caps->wNumAxes = 2;
        return JOYERR_NOERROR;
    }
    SDL_Joystick* j = Open(id);
    if (!j)
        return JOYERR_UNPLUGGED;
    const char* name = SDL_JoystickName(j);
    std::strncpy(caps->szPname, name ? name : "", sizeof caps->szPname - 1);
    int buttons = SDL_JoystickNumButtons(j);
    caps->wNumButtons = static_cast<UINT>(buttons < 0 ? 0 : buttons > 32 ? 32 : buttons);
    int axes = SDL_JoystickNumAxes(j);
    caps->wNumAxes = static_cast<UINT>(axes < 0 ? 0 : axes > 6 ? 6 : axes);
    return JOYERR_NOERROR;
}

MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info)
{
    if (!info || id > 15)
        return JOYERR_PARMS;
    std::lock_guard<std::mutex> g(g_lock);
    DWORD size = info->dwSize, flags = info->dwFlags;
    std::memset(info, 0, sizeof *info);
    info->dwSize = size;
    info->dwFlags = flags;
    if (id == 0 && g_virtual.present) {
        info->dwXpos = g_virtual.x;
        info->dwYpos = g_virtual.y;
        info->dwZpos = info->dwRpos = info->dwUpos = info->dwVpos = 32767;
        info->dwButtons = g_virtual.buttons;
        info->dwPOV = 0xFFFF;
        return JOYERR_NOERROR;
    }
    SDL_Joystick* j = Open(id);
    if (!j)
        return JOYERR_UNPLUGGED;
    SDL_JoystickUpdate();
    int axes = SDL_JoystickNumAxes(j);
    DWORD* slots[6] = {&info->dwXpos, &info->dwYpos, &info->dwZpos, &info->dwRpos, &info->dwUpos, &info->dwVpos};
    for (int a = 0; a < 6; ++a)
        *slots[a] = a < axes ? AxisValue(SDL_JoystickGetAxis(j, a)) : 32767;
    int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < buttons && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b))
            info->dwButtons |= 1u << b;
    info->dwPOV = 0xFFFF;
    return JOYERR_NOERROR;
}

namespace platform {

void SetVirtualJoystick(bool present, DWORD x, DWORD y, DWORD buttons)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_virtual = {present, x, y, buttons};
}

} // namespace platform
