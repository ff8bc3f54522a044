#include "platform/window/joystick.h"

#include <SDL2/SDL.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

struct VirtualPad {
    bool present = false;
    DWORD x = 32767, y = 32767, buttons = 0;
};

// An opened pad: a game controller where SDL knows the pad's layout, else the raw joystick.
struct OpenPad {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
};

std::mutex g_lock;
VirtualPad g_virtual;
OpenPad g_open[16];

// The game's button numbers (PAD_BUTTONn is bit n-1) of a controller's buttons: confirm and attack,
// cancel and magic, action, side menu, pause, the two camera and page buttons, jump, stick clicks.
struct ControllerButton {
    SDL_GameControllerButton button;
    int bit;
};
constexpr ControllerButton kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0},
    {SDL_CONTROLLER_BUTTON_B, 1},
    {SDL_CONTROLLER_BUTTON_X, 2},
    {SDL_CONTROLLER_BUTTON_BACK, 3},
    {SDL_CONTROLLER_BUTTON_START, 4},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 6},
    {SDL_CONTROLLER_BUTTON_Y, 7},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 8},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 9},
};
constexpr UINT kControllerButtonCount = sizeof kControllerButtons / sizeof kControllerButtons[0];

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
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return true;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && !MayHavePads())
        return false;
    // Pads read as the multimedia joystick functions read them, focus or not: SDL would drop
    // presses while no window of the program has the keyboard focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void Close(OpenPad& pad)
{
    if (pad.controller)
        SDL_GameControllerClose(pad.controller);
    else if (pad.joystick)
        SDL_JoystickClose(pad.joystick);
    pad = {};
}

// The opened pad of that number, or null. A pad unplugged meanwhile is closed, and the number
// opened again, so a pad plugged in later (or again) is read.
const OpenPad* Open(UINT id)
{
    if (!EnsureJoystickSystem())
        return nullptr;
    OpenPad& pad = g_open[id];
    if (pad.joystick && SDL_JoystickGetAttached(pad.joystick))
        return &pad;
    Close(pad);
    const int index = static_cast<int>(id);
    if (index >= SDL_NumJoysticks())
        return nullptr;
    if (SDL_IsGameController(index) && (pad.controller = SDL_GameControllerOpen(index)))
        pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
    else
        pad.joystick = SDL_JoystickOpen(index);
    if (!pad.joystick)
        Close(pad);
    return pad.joystick ? &pad : nullptr;
}

DWORD AxisValue(Sint16 v) { return static_cast<DWORD>(static_cast<int>(v) + 32768); }

// The D-pad as SDL hat bits: a controller's D-pad buttons where its mapping has them, else (and
// for raw pads) hat 0, as Linux reports most pads' D-pads.
Uint8 HatOf(const OpenPad& pad)
{
    Uint8 hat = SDL_HAT_CENTERED;
    if (pad.controller) {
        const std::pair<SDL_GameControllerButton, Uint8> dpad[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_HAT_UP},
                                                                   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_HAT_RIGHT},
                                                                   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_HAT_DOWN},
                                                                   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_HAT_LEFT}};
        for (const auto& [button, bit] : dpad)
            if (SDL_GameControllerGetButton(pad.controller, button))
                hat = static_cast<Uint8>(hat | bit);
    }
    if (hat == SDL_HAT_CENTERED && SDL_JoystickNumHats(pad.joystick) > 0)
        hat = SDL_JoystickGetHat(pad.joystick, 0);
    return hat;
}

// The hat as the point-of-view reading (hundredths of a degree clockwise from forward, 0xFFFF
// centred), and as the X/Y directions the game reads: a pressed hat direction sets its axis end.
void ApplyHat(Uint8 hat, JOYINFOEX* info)
{
    const bool up = hat & SDL_HAT_UP, down = hat & SDL_HAT_DOWN, left = hat & SDL_HAT_LEFT,
               right = hat & SDL_HAT_RIGHT;
    if (up != down)
        info->dwYpos = up ? 0 : 65535;
    if (left != right)
        info->dwXpos = left ? 0 : 65535;
    const int dy = up == down ? 0 : up ? 1 : -1, dx = left == right ? 0 : right ? 1 : -1;
    static const DWORD kPov[3][3] = {{31500, 27000, 22500}, {0, 0xFFFF, 18000}, {4500, 9000, 13500}};
    info->dwPOV = kPov[dx + 1][dy == 1 ? 0 : dy == 0 ? 1 : 2];
}

void ReadController(SDL_GameController* c, JOYINFOEX* info)
{
    info->dwXpos = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    info->dwYpos = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    info->dwZpos = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    info->dwRpos = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    info->dwUpos = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    info->dwVpos = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    for (const ControllerButton& b : kControllerButtons)
        if (SDL_GameControllerGetButton(c, b.button))
            info->dwButtons |= 1u << b.bit;
}

void ReadRaw(SDL_Joystick* j, JOYINFOEX* info)
{
    int axes = SDL_JoystickNumAxes(j);
    DWORD* slots[6] = {&info->dwXpos, &info->dwYpos, &info->dwZpos, &info->dwRpos, &info->dwUpos, &info->dwVpos};
    for (int a = 0; a < 6; ++a)
        *slots[a] = a < axes ? AxisValue(SDL_JoystickGetAxis(j, a)) : 32767;
    int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < buttons && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b))
            info->dwButtons |= 1u << b;
}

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
    const OpenPad* pad = Open(id);
    if (!pad)
        return JOYERR_UNPLUGGED;
    SDL_Joystick* j = pad->joystick;
    const char* name = SDL_JoystickName(j);
    std::strncpy(caps->szPname, name ? name : "", sizeof caps->szPname - 1);
    if (pad->controller) {
        caps->wNumButtons = kControllerButtonCount;
        caps->wNumAxes = 6;
        return JOYERR_NOERROR;
    }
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
    const OpenPad* pad = Open(id);
    if (!pad)
        return JOYERR_UNPLUGGED;
    SDL_JoystickUpdate();
    if (pad->controller)
        ReadController(pad->controller, info);
    else
        ReadRaw(pad->joystick, info);
    ApplyHat(HatOf(*pad), info);
    return JOYERR_NOERROR;
}

namespace platform {

void SetVirtualJoystick(bool present, DWORD x, DWORD y, DWORD buttons)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_virtual = {present, x, y, buttons};
}

} // namespace platform
