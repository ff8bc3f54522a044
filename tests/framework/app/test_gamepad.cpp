/*
 * Sets hats and buttons on SDL virtual joysticks and checks what joyGetPosEx, joyGetDevCapsA and
 * the game's input device make of them. VirtualPad owns the attached device and its SDL handles,
 * and Read takes one snapshot through the Windows joystick call. The SDL device index doubles as
 * the joystick id, so tests assert Ready before using it: a pad that failed to attach has index
 * -1, which Id would turn into a huge unsigned number.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>

#include "framework/app/input_device.h"
#include "platform/window/joystick.h"

namespace {

// A pad of the shape most USB pads report on Linux (6 axes, 11 buttons, the D-pad as one hat),
// attached as an SDL virtual joystick: SDL knows the controller kind as a game controller (with
// its own mapping), the other kind only as a raw joystick.
class VirtualPad {
public:
    explicit VirtualPad(SDL_JoystickType type)
    {
        // Without this hint SDL drops joystick input while the process has no focused window, as
        // is usual in a test run.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // If SDL cannot start, the constructor returns with the members at their defaults, so
        // Ready answers false and Detach does nothing.
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return;
        index_ = SDL_JoystickAttachVirtual(type, 6, 11, 1);
        if (index_ >= 0)
            joystick_ = SDL_JoystickOpen(index_);
        // Stays null for a pad SDL knows only as a raw joystick, so a pad can be Ready and still
        // have no Controller.
        if (joystick_ && SDL_IsGameController(index_))
            controller_ = SDL_GameControllerOpen(index_);
    }
    ~VirtualPad() { Detach(); }
    // Closes the handles before removing the device they refer to. Resetting the members makes a
    // second call harmless, which matters because the destructor calls this again after an
    // explicit Detach.
    void Detach()
    {
        if (controller_)
            SDL_GameControllerClose(controller_);
        if (joystick_)
            SDL_JoystickClose(joystick_);
        if (index_ >= 0)
            SDL_JoystickDetachVirtual(index_);
        controller_ = nullptr;
        joystick_ = nullptr;
        index_ = -1;
    }
    bool Ready() const { return joystick_ != nullptr; }
    UINT Id() const { return static_cast<UINT>(index_); }
    SDL_Joystick* Joystick() const { return joystick_; }
    SDL_GameController* Controller() const { return controller_; }
    void Hat(Uint8 value) { SDL_JoystickSetVirtualHat(joystick_, 0, value); }
    void Button(int raw, bool down) { SDL_JoystickSetVirtualButton(joystick_, raw, down ? SDL_PRESSED : SDL_RELEASED); }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
    SDL_GameController* controller_ = nullptr;
};

// Asks for the full state; dwSize must be filled in before the call. The structure is returned
// even when the call fails, so a caller that expects failure passes result and checks it.
JOYINFOEX Read(UINT id, MMRESULT* result = nullptr)
{
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    const MMRESULT r = joyGetPosEx(id, &info);
    if (result)
        *result = r;
    return info;
}

TEST(Gamepad, HatIsThePovAndTheDirections)
{
    // The POV is in hundredths of a degree clockwise from up, with 0xFFFF for centred. The axes
    // run from 0 to 65535 with 32768 as the middle and y growing downwards, so right-up is 4500
    // with x 65535 and y 0.
    struct Case {
        Uint8 hat;
        DWORD pov, x, y;
    } cases[] = {
        {SDL_HAT_CENTERED, 0xFFFF, 32768, 32768}, {SDL_HAT_UP, 0, 32768, 0},
        {SDL_HAT_RIGHTUP, 4500, 65535, 0},        {SDL_HAT_RIGHT, 9000, 65535, 32768},
        {SDL_HAT_RIGHTDOWN, 13500, 65535, 65535}, {SDL_HAT_DOWN, 18000, 32768, 65535},
        {SDL_HAT_LEFTDOWN, 22500, 0, 65535},      {SDL_HAT_LEFT, 27000, 0, 32768},
        {SDL_HAT_LEFTUP, 31500, 0, 0},
    };
    for (SDL_JoystickType type : {SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_JOYSTICK_TYPE_UNKNOWN}) {
        VirtualPad pad(type);
        ASSERT_TRUE(pad.Ready()) << SDL_GetError();
        for (const Case& c : cases) {
            pad.Hat(c.hat);
            // Starts as a non-zero value, so JOYERR_NOERROR, which is 0, can only come from the
            // call.
            MMRESULT r = 1;
            const JOYINFOEX info = Read(pad.Id(), &r);
            ASSERT_EQ(r, JOYERR_NOERROR);
            EXPECT_EQ(info.dwPOV, c.pov) << type << " hat " << int(c.hat);
            EXPECT_EQ(info.dwXpos, c.x) << type << " hat " << int(c.hat);
            EXPECT_EQ(info.dwYpos, c.y) << type << " hat " << int(c.hat);
        }
    }
}

TEST(Gamepad, ControllerButtonsGoToTheGamesButtonsUnknownPadsKeepRawNumbers)
{
    VirtualPad controller(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(controller.Ready()) << SDL_GetError();
    ASSERT_NE(controller.Controller(), nullptr) << "SDL maps virtual controllers";
    // PAD_BUTTONn is bit n-1: 1 attack/confirm, 2 magic/cancel, 3 action, 4 side menu, 5 pause,
    // 6 and 7 camera/page, 8 jump, 9 and 10 the stick clicks.
    struct Case {
        SDL_GameControllerButton button;
        DWORD bits;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 1u << 0},         {SDL_CONTROLLER_BUTTON_B, 1u << 1},
        {SDL_CONTROLLER_BUTTON_X, 1u << 2},         {SDL_CONTROLLER_BUTTON_BACK, 1u << 3},
        {SDL_CONTROLLER_BUTTON_START, 1u << 4},     {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1u << 5},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1u << 6}, {SDL_CONTROLLER_BUTTON_Y, 1u << 7},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 1u << 8}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1u << 9},
    };
    for (const Case& c : cases) {
        // The binding tells which raw button SDL's mapping uses for this controller button, so the
        // test need not assume a raw layout.
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(controller.Controller(), c.button);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON) << c.button;
        controller.Button(bind.value.button, true);
        EXPECT_EQ(Read(controller.Id()).dwButtons, c.bits) << SDL_GameControllerGetStringForButton(c.button);
        // dwButtons is compared as a whole, so a button left down would spoil the next case.
        controller.Button(bind.value.button, false);
    }
    JOYCAPSA caps{};
    ASSERT_EQ(joyGetDevCapsA(controller.Id(), &caps, sizeof caps), JOYERR_NOERROR);
    // The virtual pad has 11 raw buttons, but a controller reports 10, one for each row of the
    // table above.
    EXPECT_EQ(caps.wNumButtons, 10u);

    VirtualPad plain(SDL_JOYSTICK_TYPE_UNKNOWN);
    ASSERT_TRUE(plain.Ready()) << SDL_GetError();
    // Raw button n is bit n here: button 7 gives 128, and 10 is the last of the pad's 11 buttons.
    for (int raw : {0, 7, 10}) {
        plain.Button(raw, true);
        EXPECT_EQ(Read(plain.Id()).dwButtons, 1u << raw) << raw;
        plain.Button(raw, false);
    }
}

// Through the game's input device: the hat moves the menus and the hero, Start opens the pause menu.
TEST(Gamepad, TheInputDeviceReadsHatAndStart)
{
    VirtualPad pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(pad.Ready()) << SDL_GetError();
    std::int32_t keys[16], padCodes[16];
    for (int i = 0; i < 16; ++i) {
        keys[i] = 255;
        padCodes[i] = 10000 + i;
    }
    bren::CInputDevice device(10);
    device.Configure(1, 10, 7, keys, padCodes, static_cast<std::int32_t>(pad.Id()));
    device.Load(std::string());
    const SDL_GameControllerButtonBind start =
        SDL_GameControllerGetBindForButton(pad.Controller(), SDL_CONTROLLER_BUTTON_START);
    pad.Hat(SDL_HAT_UP);
    pad.Button(start.value.button, true);
    device.Poll(nullptr);
    // The device has its own bit layout: Start is bit 4 in dwButtons but 0x0100 here, while up is
    // 0x0001 and left, below, is 0x0004.
    EXPECT_EQ(device.GetHeldPadButtons(0), 0x0001 | 0x0100); // up and the pause button
    pad.Hat(SDL_HAT_LEFT);
    pad.Button(start.value.button, false);
    device.Poll(nullptr);
    EXPECT_EQ(device.GetHeldPadButtons(0), 0x0004);
    pad.Hat(SDL_HAT_CENTERED);
}

TEST(Gamepad, UnpluggedAndPluggedAgain)
{
    auto pad = std::make_unique<VirtualPad>(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(pad->Ready()) << SDL_GetError();
    const UINT id = pad->Id();
    MMRESULT r = 1;
    Read(id, &r);
    EXPECT_EQ(r, JOYERR_NOERROR);
    pad->Detach();
    Read(id, &r);
    EXPECT_EQ(r, JOYERR_UNPLUGGED);
    JOYCAPSA caps{};
    EXPECT_EQ(joyGetDevCapsA(id, &caps, sizeof caps), JOYERR_UNPLUGGED);
    // The new pad is built before the assignment destroys the old one. The old pad was already
    // detached and its index reset, so its destructor does not remove the new device at the same
    // index.
    pad = std::make_unique<VirtualPad>(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(pad->Ready()) << SDL_GetError();
    // The Read below reuses the old id, so it says something about replugging only if the new pad
    // got the same index.
    ASSERT_EQ(pad->Id(), id);
    pad->Hat(SDL_HAT_DOWN);
    const JOYINFOEX info = Read(id, &r);
    EXPECT_EQ(r, JOYERR_NOERROR);
    EXPECT_EQ(info.dwPOV, 18000u);
}

} // namespace
