/*
 * Drives bren::CInputDevice with simulated keys and a virtual joystick and checks what it reports.
 * An ini file sets the bindings at construction, Key changes a key, and the next Poll samples it;
 * edges, hold counters and the pad word all follow from such samples, so a change stays unseen
 * until a Poll. The later tests cover the game's own devices, which thv::InitInputDevices makes
 * from input00.ini, and the menu commands that thv::GetMenuInput derives from a device.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/app/input_device.h"
#include "game/app/game_data.h"
#include "platform/window/joystick.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "tests/game/app/boot_fixture.h"

namespace {

using bren::CInputDevice;

// Default codes by button number, where the index is also the bit in the pad word: 0 is UP (0x1),
// 4 is A (0x10), 5 is B (0x20) and 8 is E, the space key.
const std::int32_t kKeys[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x43, 0x10, 0x20, 0x41, 0x53, 0x56, 0x60, 0x61, 0x62, 0x63};
const std::int32_t kPad[16] = {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007,
                               10008, 10009, 10010, 10011, 10012, 10013, 10014, 10015};

// Reports the change both as a key state and as a window message, so the two sources agree
// whichever one is read.
void Key(int vk, bool down)
{
    platform::SetKeyDown(vk, 0, down);
    platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
}

class InputTest : public boottest::BootTest {
protected:
    // Keyboard and joystick states are global, so a key left down by one test would reach the
    // next. They are cleared on both sides of a test.
    void SetUp() override
    {
        BootTest::SetUp();
        platform::ClearKeyboardState();
        platform::SetVirtualJoystick(false);
    }
    void TearDown() override
    {
        platform::ClearKeyboardState();
        platform::SetVirtualJoystick(false);
        BootTest::TearDown();
    }
    // The file name is fixed, so a second call overwrites the first text. Devices made earlier
    // keep their bindings, as those are taken at construction.
    std::string Ini(const std::string& text)
    {
        Write("input.ini", text);
        return Path("input.ini").string();
    }
};

TEST(KeyNames, TableOfNames)
{
    // Letters and digits map to their own character codes. Pad codes start at 10000 with the
    // directions, and PAD_BUTTONn is 10003 + n, so button 12 is 10015 and the last one, 32, is
    // 10035. Names are matched with their case, and an unknown name gives -1.
    const struct {
        const char* name;
        std::int32_t code;
    } cases[] = {{"SHIFT", 16},        {"CTRL", 17},          {"LEFT", 37},         {"DOWN", 40},     {"0", 48},
                 {"9", 57},            {"A", 65},             {"Z", 90},            {"SPACE", 32},    {"NUMPAD0", 96},
                 {"NUMPAD9", 105},     {"NUMPAD*", 106},      {"NUMPAD+", 107},     {"NUMPAD-", 109}, {"NUMPAD.", 110},
                 {"NUMPAD/", 111},     {"-", 189},            {"^", 222},           {"\\", 220},      {"@", 192},
                 {"[", 219},           {";", 187},            {":", 186},           {"]", 221},       {",", 188},
                 {".", 190},           {"/", 191},            {"\x81\x5F", 226},    {"PAD_UP", 10000}, {"PAD_RIGHT", 10003},
                 {"PAD_BUTTON1", 10004}, {"PAD_BUTTON12", 10015}, {"PAD_BUTTON32", 10035}, {"PAD_BUTTON33", -1},
                 {"PAD_BUTTON0", -1},  {"shift", -1},         {"a", -1},            {"", -1},         {"NUMPAD", -1},
                 {"F1", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(bren::KeyCodeFromName(c.name), c.code) << c.name;
}

TEST(InputBinding, CodesAndFallbacks)
{
    // Codes 0..255 are keys and keep their value. 10000..10003 are axis tests with value 0, and
    // from 10004 on the value is a button mask, 1 << (code - 10004): 10009 gives 32 and 10035 the
    // top bit. A code outside these ranges yields to the fallback, and if that is outside too, the
    // binding is Never.
    const struct {
        std::int32_t code, fallback, value;
        bool never;
    } cases[] = {{65, -1, 65, false},    {0, -1, 0, false},        {255, -1, 255, false},  {10000, -1, 0, false},
                 {10003, -1, 0, false},  {10004, -1, 1, false},    {10009, -1, 32, false}, {10035, -1, int(0x80000000u), false},
                 {10036, 40, 40, false}, {-1, 10005, 2, false},    {-1, -1, 0, true},      {256, 9999, 0, true}};
    for (const auto& c : cases) {
        bren::CInputBinding b;
        b.Set(c.code, c.fallback);
        EXPECT_EQ(b.GetValue(), c.value) << c.code;
        EXPECT_EQ(b.GetTest() == &bren::CInputBinding::Never, c.never) << c.code;
    }
}

TEST_F(InputTest, ConfigurationFiles)
{
    // Mode 0 is Single, 1 is Multiple, and -1 means no usable Type, in which case the DeviceID is
    // dropped as well. A joystick id of 16 is out of range and becomes -1, while 0x0F is read as
    // 15. The lower-case key name "shift" is unknown, so UP stays at its default 38, which is
    // 0x26.
    const struct {
        const char* text;
        std::int32_t mode, joystick;
        std::int32_t up; // group-1 UP value after loading
    } cases[] = {
        {"[Other]\nX=1\n", -1, -1, 38},
        {"[DeviceType]\nType=single\nDeviceID=keyboard\n[Input]\nUP=W\n", 0, -1, 'W'},
        {"[DeviceType]\nType=Single\nDeviceID=keyboard\n[Input]\nUP=shift\n", 0, -1, 38},
        {"[DeviceType]\nType=Single\nDeviceID=0x0F\n[Input]\nUP=SHIFT\n", 0, 15, 16},
        {"[DeviceType]\nType=Multiple\nDeviceID=16\n[Keyboard]\nUP=Q\n", 1, -1, 'Q'},
        {"[DeviceType]\nType=Multiple\nDeviceID=3\n[Keyboard]\nUP=Q\n", 1, 3, 'Q'},
        {"[DeviceType]\nType=Joystick\nDeviceID=3\n", -1, -1, 38},
        {"[DeviceType]\nDeviceID=3\n", -1, -1, 38},
    };
    for (const auto& c : cases) {
        CInputDevice d(Ini(c.text), 10, kKeys, kPad);
        EXPECT_EQ(d.GetMode(), c.mode) << c.text;
        EXPECT_EQ(d.GetJoystickId(), c.joystick) << c.text;
        EXPECT_EQ(d.GetBinding(1, 0).GetValue(), c.up) << c.text;
        EXPECT_EQ(d.GetThresholds()[0], 10000u) << c.text; // no such joystick here
        EXPECT_EQ(d.GetThresholds()[1], 50000u) << c.text;
    }
}

TEST_F(InputTest, DeviceWithoutConfigurationReadsKeysButNoPad)
{
    CInputDevice d(Ini("[Other]\nX=1\n"), 10, kKeys, kPad);
    // Loading from an empty name fails but leaves the device usable: single keys are still read,
    // while the pad word stays 0 even though UP has its default binding.
    EXPECT_FALSE(d.Load(std::string()));
    Key(0x26, true);
    d.Poll(nullptr);
    EXPECT_TRUE(d.IsKeyTriggered(0x26, true));
    EXPECT_EQ(d.GetPadWord(), 0);
    EXPECT_EQ(d.GetBinding(1, 0).GetValue(), 0x26);
    EXPECT_EQ(d.GetBinding(2, 0).GetValue(), 0); // PAD_UP default: an axis test
}

TEST_F(InputTest, EdgesHoldsAndRepeats)
{
    CInputDevice d(Ini("[DeviceType]\nType=Single\nDeviceID=Keyboard\n[Input]\nUP=W\n"), 10, kKeys, kPad);
    // A first poll with the key up gives the later press something to differ from.
    d.Poll(nullptr);
    Key('W', true);
    d.Poll(nullptr);
    EXPECT_EQ(d.GetPadWord(), 1);
    EXPECT_EQ(d.GetButtonEdges(true), 1);
    EXPECT_TRUE(d.IsKeyTriggered('W', true));
    EXPECT_TRUE(d.IsKeyTriggered('W' + 256, true)); // taken modulo 256
    d.Poll(nullptr);
    EXPECT_EQ(d.GetButtonEdges(true), 0);
    EXPECT_FALSE(d.IsKeyTriggered('W', true));
    for (int i = 0; i < 9; ++i)
        d.Poll(nullptr);
    // The key was down for 1 + 1 + 9 = 11 polls. A limit must be exceeded, not just reached: 11
    // passes a limit of 10 but not one of 11.
    EXPECT_EQ(d.GetHoldCounter('W'), 11);
    EXPECT_EQ(d.GetHeldPadButtons(10), 1);
    EXPECT_EQ(d.GetHeldPadButtons(11), 0);
    EXPECT_TRUE(d.IsKeyTriggeredOrRepeated('W', 10));
    EXPECT_EQ(d.GetCommandBits(false, 10), 1); // a held direction repeats every poll
    Key('W', false);
    d.Poll(nullptr);
    EXPECT_EQ(d.GetButtonEdges(false), 1);
    EXPECT_TRUE(d.IsKeyTriggered('W', false));
    EXPECT_EQ(d.GetHoldCounter('W'), 0);
}

TEST_F(InputTest, HoldCountersSaturate)
{
    CInputDevice d(Ini("[DeviceType]\nType=Single\nDeviceID=Keyboard\n"), 10, kKeys, kPad);
    Key(0x20, true);
    for (int i = 0; i < 300; ++i)
        d.Poll(nullptr);
    // The counter stops at 254 instead of wrapping to 0, which would make a held key look
    // released.
    EXPECT_EQ(d.GetHoldCounter(0x20), 254);
    EXPECT_TRUE(d.IsKeyHeld(0x20, 253));
    EXPECT_FALSE(d.IsKeyHeld(0x20, 254));
    // Counters from 256 on belong to the pad buttons, by button number.
    EXPECT_EQ(d.GetHoldCounter(256 + 8), 254); // E = space
}

TEST_F(InputTest, FillBlocksEdgesUntilReleased)
{
    CInputDevice d(Ini("[DeviceType]\nType=Single\nDeviceID=Keyboard\n"), 10, kKeys, kPad);
    Key(0x5A, true);
    // After Fill, keys count as already down, so the Z pressed above gives no press edge, neither
    // now nor at the next poll.
    d.Fill(128, 128, 0xFFFF);
    EXPECT_EQ(d.GetButtonEdges(true), 0);
    EXPECT_FALSE(d.IsKeyTriggered(0x5A, true));
    d.Poll(nullptr);
    EXPECT_EQ(d.GetButtonEdges(true), 0);
    EXPECT_FALSE(d.IsKeyTriggered(0x5A, true));
    Key(0x5A, false);
    // The release has to be sampled by a poll of its own; otherwise the new press would look like
    // the old one still held.
    d.Poll(nullptr);
    Key(0x5A, true);
    d.Poll(nullptr);
    EXPECT_EQ(d.GetButtonEdges(true), 0x10);
    EXPECT_TRUE(d.IsKeyTriggered(0x5A, true));
}

TEST_F(InputTest, SuspensionCountdownAndFocusLoss)
{
    CInputDevice d(Ini("[DeviceType]\nType=Single\nDeviceID=Keyboard\n"), 10, kKeys, kPad);
    Key(0x26, true);
    d.SetState(d.GetState() | CInputDevice::kSuspended);
    d.suspendCountdown = 4;
    // The countdown of 4 blanks four polls. The fourth clears the flag but still reads nothing, so
    // the held key first shows at the fifth, as a fresh press.
    for (int poll = 1; poll <= 4; ++poll) {
        d.Poll(nullptr);
        EXPECT_EQ(d.GetPadWord(), 0) << poll;
        EXPECT_EQ((d.GetState() & CInputDevice::kSuspended) == 0, poll == 4) << poll;
    }
    d.Poll(nullptr);
    EXPECT_EQ(d.GetPadWord(), 1);
    EXPECT_TRUE(d.IsKeyTriggered(0x26, true));

    // An invented handle that does not have the focus. Polling for it reads the keys as up though
    // UP is still down, so the held key ends in a release edge instead of sticking.
    HWND elsewhere = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10));
    d.Poll(elsewhere);
    EXPECT_TRUE(d.IsKeyTriggered(0x26, false));
    EXPECT_EQ(d.GetHoldCounter(0x26), 0);
    EXPECT_EQ(d.GetPadWord(), 0);
}

TEST_F(InputTest, DeviceMadeWithoutFileStartsOnItsSecondPoll)
{
    CInputDevice d(10);
    EXPECT_EQ(d.GetMode(), -1);
    Key(0x41, true);
    d.Poll(nullptr);
    // The first poll does not report the held key, so its press edge arrives one poll late.
    EXPECT_FALSE(d.IsKeyTriggered(0x41, true));
    d.Poll(nullptr);
    EXPECT_TRUE(d.IsKeyTriggered(0x41, true));
    EXPECT_EQ(d.GetPadWord(), 0);
}

TEST_F(InputTest, StateWithoutKeyboardKeepsTheLastRead)
{
    CInputDevice d(Ini("[DeviceType]\nType=Single\nDeviceID=Keyboard\n"), 10, kKeys, kPad);
    Key(0x41, true);
    d.Poll(nullptr);
    // Replaces the whole state rather than adding a flag, which drops the keyboard. Later polls
    // then neither read nor age the keys, so the press edge of the last read stays although the
    // key is up.
    d.SetState(2);
    Key(0x41, false);
    d.Poll(nullptr);
    d.Poll(nullptr);
    EXPECT_TRUE(d.IsKeyTriggered(0x41, true));
}

TEST_F(InputTest, JoystickThresholdsAndBindings)
{
    // The stick is centred sideways and pushed up, with button 1 down. Thresholds lie at one and
    // two thirds of the axis range, 65535 / 3 = 21845 and 43690; 100 is below the first, so UP
    // gives 0x1 and button 1 gives A, 0x10, together 0x11.
    platform::SetVirtualJoystick(true, 32767, 100, 0x1);
    CInputDevice multi(Ini("[DeviceType]\nType=Multiple\nDeviceID=0\n[GamePad]\nUP=PAD_UP\nA=PAD_BUTTON1\nB=PAD_BUTTON2\n"),
                       10, kKeys, kPad);
    EXPECT_EQ(multi.GetThresholds()[0], 21845u);
    EXPECT_EQ(multi.GetThresholds()[1], 43690u);
    EXPECT_EQ(multi.GetThresholds()[2], 21845u);
    EXPECT_EQ(multi.GetThresholds()[3], 43690u);
    multi.Poll(nullptr);
    EXPECT_EQ(multi.GetPadWord(), 0x11);

    // A single device keeps its bindings in group 1, which never sees the joystick.
    CInputDevice single(Ini("[DeviceType]\nType=Single\nDeviceID=0\n[Input]\nUP=PAD_UP\nB=X\n"), 10, kKeys, kPad);
    EXPECT_EQ(single.GetJoystickId(), 0);
    Key('X', true);
    single.Poll(nullptr);
    // The stick is still pushed up, yet only B is set, from the X key.
    EXPECT_EQ(single.GetPadWord(), 0x20);

    CInputDevice keyboard(Ini("[DeviceType]\nType=Single\nDeviceID=Keyboard\n"), 10, kKeys, kPad);
    // A keyboard device ignores the joystick present and keeps the stock thresholds.
    EXPECT_EQ(keyboard.GetThresholds()[0], 10000u);
    EXPECT_EQ(keyboard.GetThresholds()[3], 50000u);
}

// Each start-up (a test, a later session) reads the files anew: the devices replace the last.
TEST_F(InputTest, TheGamesDevicesAreTheFilesOfTheLastStart)
{
    for (const char* key : {"W", "Q"}) {
        Write("input00.ini", std::string("[DeviceType]\nType=Single\nDeviceID=keyboard\n[Input]\nUP=") + key + "\n");
        thv::InitInputDevices();
        EXPECT_EQ(thv::GetInputDevice(0).GetBinding(1, 0).GetValue(), key[0]);
        EXPECT_NO_THROW(thv::GetInputDevice(3));
        // Devices 0..3 exist even though this test writes a file for the first one alone; 4 is
        // past the end.
        EXPECT_ANY_THROW(thv::GetInputDevice(4));
    }
}

// The first player's table must give the menus their keys: without a key table at all every
// binding takes its default (and the pad is read); a table without some of them is logged.
TEST_F(InputTest, TheFirstPlayersTableWithoutTheMenuKeysGetsTheirDefaults)
{
    // The menus need UP, DOWN, LEFT, RIGHT, A and B. The second table lacks three of these and
    // they are logged by name, while its missing C is not mentioned. Its line F=G binds button F
    // to the G key.
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"", "input00.ini: no key table ([DeviceType]); the default keys are used\n"},
        {"[DeviceType]\nType=Multiple\nDeviceID=0\n[Keyboard]\nUP=W\nLEFT=Q\nA=Z\nF=G\n",
         "input00.ini: no key for DOWN RIGHT B; the default keys are used for them\n"},
        {"[DeviceType]\nType=Single\nDeviceID=Keyboard\n[Input]\nUP=UP\nDOWN=DOWN\nLEFT=LEFT\nRIGHT=RIGHT\nA=Z\nB=X\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture's steps are run by hand for each table, since the log is compared as a whole
        // and must hold this table's lines alone.
        SetUp();
        Write("input00.ini", c.text);
        thv::InitInputDevices();
        EXPECT_EQ(Log(), c.logged);
        CInputDevice& d = thv::GetInputDevice(0);
        EXPECT_NE(d.GetMode(), -1);
        d.Poll(nullptr);
        Key(0x28, true); // the default DOWN
        d.Poll(nullptr);
        EXPECT_EQ(thv::GetMenuInput(d, false, false) & 0x2u, 0x2u);
        Key(0x28, false);
        TearDown();
    }
}

TEST_F(InputTest, CommandBitsAndMenuInput)
{
    CInputDevice d(Ini("[DeviceType]\nType=Single\nDeviceID=Keyboard\n"), 10, kKeys, kPad);
    d.Poll(nullptr);
    Key(0x0D, true);
    d.Poll(nullptr);
    // Enter stands in for A when the first argument is true, without being bound to it.
    EXPECT_EQ(d.GetCommandBits(true, 10), 0x10);
    EXPECT_EQ(d.GetCommandBits(false, 10), 0);
    Key(0x0D, false);
    Key(0x08, true);
    d.Poll(nullptr);
    // Backspace acts as B in the menus, with both flags off.
    EXPECT_EQ(thv::GetMenuInput(d, false, false), 0x20u);
    Key(0x08, false);

    Key(0x22, true); // Page Down
    d.Poll(nullptr);
    // With the first flag on, Page Down counts as RIGHT, bit 3.
    EXPECT_EQ(thv::GetMenuInput(d, true, false), 0x8u);
    EXPECT_EQ(thv::GetMenuInput(d, false, false), 0u);
    for (int i = 0; i < 10; ++i)
        d.Poll(nullptr);
    // Held for 11 polls by now, Page Down repeats; the check one poll later shows that it does so
    // at successive polls, not once.
    EXPECT_EQ(thv::GetMenuInput(d, true, false), 0x8u);
    d.Poll(nullptr);
    EXPECT_EQ(thv::GetMenuInput(d, true, false), 0x8u);
    Key(0x22, false);

    Key(0x41, true); // F
    Key(0x53, true); // G
    Key(0x56, true); // H
    for (int i = 0; i < 12; ++i)
        d.Poll(nullptr);
    // With the second flag on, held F and G come through as bits 9 and 10, 0x200 + 0x400 = 0x600.
    // H would be 0x800 and is left out.
    EXPECT_EQ(thv::GetMenuInput(d, false, true), 0x600u);
    EXPECT_EQ(thv::GetMenuInput(d, false, false), 0u);
}

} // namespace
