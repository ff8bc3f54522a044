/*
 * Turns keyboard state and one joystick into one word of binding bits per poll and answers edge,
 * hold and repeat queries from it. Load or UseDefaultBindings gives each binding a test function
 * and a value; Poll runs those tests, merges both groups into one bit per binding and puts the
 * word at the front of padHistory_. holdCounters_ runs beside it: entries 0..255 count virtual
 * keys, 256..271 bindings. The queries only read these tables.
 */
#include "framework/app/input_device.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "framework/core/ref_object.h"
#include "framework/core/text.h"
#include "framework/io/ini.h"
#include "platform/window/keyboard.h"

namespace bren {

namespace {

// The order fixes the bits: UP is bit 0 of the pad word, A bit 4, L bit 15. The strings are also
// the key names in the ini sections.
const char* const kBindingNames[CInputDevice::kBindings] = {"UP", "DOWN", "LEFT", "RIGHT", "A", "B", "C", "D",
                                                            "E",  "F",    "G",    "H",     "I", "J", "K", "L"};

bool TestKey(const CInputBinding& b, const JOYINFOEX*, const std::uint32_t*)
{
    return (static_cast<std::uint16_t>(GetAsyncKeyState(b.GetValue())) & 0x8000) != 0;
}
// Poll passes a null reading when the joystick gives none, which leaves the direction off. The
// comparisons are strict, so a value equal to its threshold counts as centred.
bool TestUp(const CInputBinding&, const JOYINFOEX* r, const std::uint32_t* t) { return r && r->dwYpos < t[0]; }
bool TestDown(const CInputBinding&, const JOYINFOEX* r, const std::uint32_t* t) { return r && r->dwYpos > t[1]; }
bool TestLeft(const CInputBinding&, const JOYINFOEX* r, const std::uint32_t* t) { return r && r->dwXpos < t[2]; }
bool TestRight(const CInputBinding&, const JOYINFOEX* r, const std::uint32_t* t) { return r && r->dwXpos > t[3]; }
bool TestButton(const CInputBinding& b, const JOYINFOEX* r, const std::uint32_t*)
{
    return r && (r->dwButtons & static_cast<std::uint32_t>(b.GetValue())) != 0;
}

using KeyNameMap = std::map<std::string, std::int32_t>;

KeyNameMap* BuildKeyNames()
{
    auto* m = new KeyNameMap;
    (*m)["SHIFT"] = 16;
    (*m)["CTRL"] = 17;
    (*m)["LEFT"] = 37;
    (*m)["UP"] = 38;
    (*m)["RIGHT"] = 39;
    (*m)["DOWN"] = 40;
    for (int c = '0'; c <= '9'; ++c)
        (*m)[std::string(1, static_cast<char>(c))] = c;
    for (int c = 'A'; c <= 'Z'; ++c)
        (*m)[std::string(1, static_cast<char>(c))] = c;
    (*m)["SPACE"] = 32;
    for (int d = 0; d <= 9; ++d)
        (*m)["NUMPAD" + std::to_string(d)] = 96 + d;
    (*m)["NUMPAD*"] = 106;
    (*m)["NUMPAD+"] = 107;
    (*m)["NUMPAD-"] = 109;
    (*m)["NUMPAD."] = 110;
    (*m)["NUMPAD/"] = 111;
    const std::pair<const char*, int> punctuation[] = {{"-", 189}, {"^", 222}, {"\\", 220}, {"@", 192},
                                                       {"[", 219}, {";", 187}, {":", 186},  {"]", 221},
                                                       {",", 188}, {".", 190}, {"/", 191}};
    for (const auto& p : punctuation)
        (*m)[p.first] = p.second;
    (*m)["\x81\x5F"] = 226; // full-width backslash
    (*m)["PAD_UP"] = 10000;
    (*m)["PAD_DOWN"] = 10001;
    (*m)["PAD_LEFT"] = 10002;
    (*m)["PAD_RIGHT"] = 10003;
    for (int n = 1; n <= 32; ++n)
        (*m)["PAD_BUTTON" + std::to_string(n)] = 10003 + n;
    return m;
}

} // namespace

// A code outside the three ranges is replaced by the fallback, which then becomes -1 so that a bad
// fallback ends at Never instead of looping. Set(-1, 38) binds key 38 on the second pass;
// Set(10015, -1) binds button 12 with the mask 1 << 11 = 0x800.
void CInputBinding::Set(std::int32_t code, std::int32_t fallback)
{
    for (;;) {
        if (code >= 0 && code <= 255) {
            value_ = code;
            test_ = &TestKey;
            return;
        }
        if (code >= 10000 && code <= 10003) {
            static const TestFn axes[4] = {&TestUp, &TestDown, &TestLeft, &TestRight};
            value_ = 0;
            test_ = axes[code - 10000];
            return;
        }
        if (code >= 10004 && code <= 10035) {
            value_ = static_cast<std::int32_t>(1u << (code - 10004));
            test_ = &TestButton;
            return;
        }
        if (fallback == -1) {
            value_ = 0;
            test_ = &Never;
            return;
        }
        code = fallback;
        fallback = -1;
    }
}

std::int32_t KeyCodeFromName(const std::string& name)
{
    // Built on first use, released at exit.
    static ref_object<KeyNameMap> table(BuildKeyNames());
    // The match is exact and case-sensitive: UP gives 38, up gives -1.
    auto it = table->find(name);
    return it == table->end() ? -1 : it->second;
}

CInputDevice::CInputDevice(const std::string& name, std::uint32_t historyLength, const std::int32_t* defaults1,
                           const std::int32_t* defaults2)
    : name_(name)
{
    // Load reads the mode and default codes, so Configure has to run first.
    Configure(1, historyLength, 7, defaults1, defaults2, -1);
    Load(std::string());
}

CInputDevice::CInputDevice(std::uint32_t historyLength)
{
    Configure(-1, historyLength, 0x80000007u, nullptr, nullptr, -1);
}

void CInputDevice::Configure(std::int32_t mode, std::uint32_t historyLength, std::uint32_t state,
                             const std::int32_t* defaults1, const std::int32_t* defaults2, std::int32_t joystickId)
{
    suspendCountdown = 0;
    // GetButtonEdges reads entries 0 and 1 without a check, so the history keeps at least two.
    // resize leaves old entries in place; the final Clear zeroes them.
    padHistory_.resize(std::max<std::uint32_t>(historyLength, 2), 0);
    holdCounters_.resize(272, 0);
    thresholds_[0] = 10000;
    thresholds_[1] = 50000;
    thresholds_[2] = 10000;
    thresholds_[3] = 50000;
    mode_ = mode;
    SetJoystick(joystickId);
    std::memset(keys_, 0, sizeof keys_);
    std::memset(previousKeys_, 0, sizeof previousKeys_);
    for (int i = 0; i < kBindings; ++i) {
        defaultCodes_[i] = defaults1 ? defaults1[i] : 0;
        defaultCodes_[kBindings + i] = defaults2 ? defaults2[i] : 0;
    }
    SetState(state);
    Clear();
}

const char* CInputDevice::BindingName(int i) { return i >= 0 && i < kBindings ? kBindingNames[i] : ""; }

void CInputDevice::UseDefaultBindings(std::int32_t joystickId)
{
    mode_ = 1;
    for (int i = 0; i < kBindings; ++i) {
        group1_[i].Set(defaultCodes_[i], -1);
        group2_[i].Set(defaultCodes_[kBindings + i], -1);
    }
    SetJoystick(joystickId);
    Clear();
}

// An empty path keeps the current name, so the same file can be read again. Single with a usable
// id gives mode 0 and fills group 1 from Input; Multiple with one gives mode 1 and fills the
// groups from Keyboard and GamePad; any other type gives -1. In mode -1 both groups take their
// defaults and the result is false.
bool CInputDevice::Load(const std::string& path)
{
    defaulted_ = 0;
    if (!path.empty())
        name_ = path;
    if (name_.empty()) {
        for (int i = 0; i < kBindings; ++i)
            group1_[i].Set(defaultCodes_[i], defaultCodes_[i]);
        if (mode_ == 1)
            for (int i = 0; i < kBindings; ++i)
                group2_[i].Set(defaultCodes_[kBindings + i], defaultCodes_[kBindings + i]);
    } else {
        CIni ini(name_);
        if (!ini.Load() || !ini.FindSection("DeviceType")) {
            mode_ = -1;
            joystickId_ = -1;
        } else {
            std::string type;
            ini.GetString("DeviceType", "Type", type, std::string());
            std::string id;
            bool hasId = ini.GetString("DeviceType", "DeviceID", id);
            std::uint32_t number = 0;
            if (CompareNoCase(type.c_str(), "Single") == 0) {
                if (hasId) {
                    if (CompareNoCase(id.c_str(), "Keyboard") == 0) {
                        mode_ = 0;
                        joystickId_ = -1;
                    } else if (ParseUInt(id.c_str(), number) && number <= 15) {
                        mode_ = 0;
                        joystickId_ = static_cast<std::int32_t>(number);
                    }
                }
            } else if (CompareNoCase(type.c_str(), "Multiple") == 0) {
                if (hasId && ParseUInt(id.c_str(), number) && number <= 15) {
                    mode_ = 1;
                    joystickId_ = static_cast<std::int32_t>(number);
                }
            } else {
                mode_ = -1;
                joystickId_ = -1;
            }
            for (int i = 0; i < kBindings && mode_ != -1; ++i) {
                std::string value;
                ini.GetString(mode_ == 0 ? "Input" : "Keyboard", kBindingNames[i], value, std::string());
                const std::int32_t code = KeyCodeFromName(value);
                group1_[i].Set(code, defaultCodes_[i]);
                if (code == -1)
                    defaulted_ |= 1u << i;
                if (mode_ != 0) {
                    ini.GetString("GamePad", kBindingNames[i], value, std::string());
                    group2_[i].Set(KeyCodeFromName(value), defaultCodes_[kBindings + i]);
                }
            }
        }
    }
    if (mode_ == -1) {
        for (int i = 0; i < kBindings; ++i) {
            group1_[i].Set(-1, defaultCodes_[i]);
            group2_[i].Set(-1, defaultCodes_[kBindings + i]);
        }
    }
    SetJoystick(joystickId_);
    Clear();
    return mode_ != -1;
}

void CInputDevice::SetJoystick(std::int32_t id)
{
    joystickId_ = id;
    JOYCAPSA caps{};
    // As unsigned, -1 becomes a huge number, so one comparison rejects negative ids and those
    // above 15.
    if (static_cast<std::uint32_t>(id) <= 15 &&
        joyGetDevCapsA(static_cast<UINT>(id), &caps, sizeof caps) == JOYERR_NOERROR) {
        // The outer thirds of an axis count as pushed: a range of 0..65535 gives 21845 as the low
        // threshold and 65535 - 21845 = 43690 as the high one.
        thresholds_[0] = caps.wYmin + (caps.wYmax - caps.wYmin) / 3;
        thresholds_[1] = caps.wYmax - (caps.wYmax - caps.wYmin) / 3;
        thresholds_[2] = caps.wXmin + (caps.wXmax - caps.wXmin) / 3;
        thresholds_[3] = caps.wXmax - (caps.wXmax - caps.wXmin) / 3;
    } else {
        thresholds_[0] = thresholds_[2] = 10000;
        thresholds_[1] = thresholds_[3] = 50000;
    }
}

// Poll reads 0x1 as group 1 enabled, 0x2 as group 2 and 0x4 as the keyboard snapshot. Ending a
// suspension drops the countdown, so an old value cannot leak into the next one.
void CInputDevice::SetState(std::uint32_t value)
{
    state_ = value;
    if (!(value & kSuspended))
        suspendCountdown = 0;
}

void CInputDevice::ShiftHistory()
{
    if (padHistory_.empty())
        return;
    // The ranges overlap, so the copy runs from the back; front to back, the newest word would
    // overwrite the whole history. {5, 3, 1} becomes {0, 5, 3}.
    std::copy_backward(padHistory_.begin(), padHistory_.end() - 1, padHistory_.end());
    padHistory_[0] = 0;
}

// Stopping at 254 keeps a long hold from wrapping to 0. Holds test counter > n, so an n of 254 or
// more is never exceeded.
void CInputDevice::UpdateCounter(std::uint8_t& counter, bool v)
{
    if (!v)
        counter = 0;
    else if (counter < 254)
        ++counter;
}

void CInputDevice::Poll(HWND focusWindow)
{
    // The old keys are saved before the table is emptied, so a key that was down gives one release
    // edge when focus is lost. A null focusWindow skips the check.
    if (focusWindow && focusWindow != GetFocus()) {
        std::memcpy(previousKeys_, keys_, sizeof keys_);
        std::memset(keys_, 0, sizeof keys_);
        std::fill(holdCounters_.begin(), holdCounters_.end(), 0);
        ShiftHistory();
        return;
    }
    if (state_ & kSuspended) {
        ShiftHistory();
        // -1 suspends until SetState clears the bit. A countdown of 3 blocks three polls and the
        // fourth reads input; 0 blocks one, since it drops to -1 and passes the <= 0 test.
        if (suspendCountdown != -1) {
            --suspendCountdown;
            if (suspendCountdown <= 0)
                SetState(state_ & ~kSuspended);
        }
        std::fill(holdCounters_.begin(), holdCounters_.end(), 0);
        return;
    }
    if (state_ & 4) {
        std::memcpy(previousKeys_, keys_, sizeof keys_);
        GetKeyboardState(keys_);
        for (int k = 0; k < 256; ++k)
            UpdateCounter(holdCounters_[static_cast<std::size_t>(k)], (keys_[k] & 0x80) != 0);
    }
    ShiftHistory();
    if (mode_ == -1)
        return;
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    bool haveReading =
        static_cast<std::uint32_t>(joystickId_) <= 15 && joyGetPosEx(static_cast<UINT>(joystickId_), &info) == JOYERR_NOERROR;
    const JOYINFOEX* reading = haveReading ? &info : nullptr;
    std::uint32_t word = 0;
    // The counter follows the merged result, so changing from one group's input to the other's
    // between polls keeps the hold going.
    for (int i = 0; i < kBindings; ++i) {
        bool on = false;
        if ((state_ & 1) && group1_[i].Test(nullptr, thresholds_))
            on = true;
        if ((state_ & 2) && group2_[i].Test(reading, thresholds_))
            on = true;
        if (on)
            word |= 1u << i;
        UpdateCounter(holdCounters_[256 + static_cast<std::size_t>(i)], on);
    }
    padHistory_[0] = word;
}

void CInputDevice::Clear()
{
    std::memset(keys_, 0, sizeof keys_);
    std::memset(previousKeys_, 0, sizeof previousKeys_);
    std::fill(padHistory_.begin(), padHistory_.end(), 0);
    std::fill(holdCounters_.begin(), holdCounters_.end(), 0);
}

void CInputDevice::Fill(std::uint8_t keyByte, std::uint8_t previousKeyByte, std::uint32_t padEntry)
{
    Clear();
    std::memset(keys_, keyByte, sizeof keys_);
    std::memset(previousKeys_, previousKeyByte, sizeof previousKeys_);
    std::fill(padHistory_.begin(), padHistory_.end(), padEntry);
}

void CInputDevice::PushPadWord(std::uint32_t word)
{
    ShiftHistory();
    if (!padHistory_.empty())
        padHistory_[0] = word;
    for (int i = 0; i < kBindings; ++i)
        UpdateCounter(holdCounters_[256 + static_cast<std::size_t>(i)], (word >> i) & 1u);
}

void CInputDevice::SetPadWord(std::uint32_t word)
{
    if (padHistory_.empty())
        return;
    // Only changed bits touch their counters. Going from binary 0011 to 0110 changes 0101: bit 2
    // starts at 1, bit 0 drops to 0 and bit 1 keeps its count.
    const std::uint32_t changed = padHistory_[0] ^ word;
    padHistory_[0] = word;
    for (int i = 0; i < kBindings; ++i)
        if ((changed >> i) & 1u)
            holdCounters_[256 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((word >> i) & 1u);
}

// Configure takes over the history length but clears the contents, so the copy starts without
// input; CopyPadHistory brings the words over. Configure leaves bindings alone, hence the loop.
void CInputDevice::Assign(const CInputDevice& other)
{
    name_ = other.name_;
    Configure(other.mode_, static_cast<std::uint32_t>(other.padHistory_.size()), other.state_, other.defaultCodes_,
              other.defaultCodes_ + kBindings, other.joystickId_);
    for (int i = 0; i < kBindings; ++i) {
        group1_[i] = other.group1_[i];
        group2_[i] = other.group2_[i];
    }
}

void CInputDevice::CopyPadHistory(const CInputDevice& other)
{
    std::fill(padHistory_.begin(), padHistory_.end(), 0);
    std::size_t n = std::min(padHistory_.size(), other.padHistory_.size());
    std::copy(other.padHistory_.begin(), other.padHistory_.begin() + static_cast<std::ptrdiff_t>(n), padHistory_.begin());
}

// XOR finds the bits that differ between the last two words; the mask picks the side. Current 0110
// and previous 0011 differ in 0101, giving 0100 pressed and 0001 released.
std::uint16_t CInputDevice::GetButtonEdges(bool pressed) const
{
    std::uint32_t c = padHistory_[0] & 0xFFFF, p = padHistory_[1] & 0xFFFF;
    return static_cast<std::uint16_t>(pressed ? (c ^ p) & c : (c ^ p) & p);
}

// The comparison is strict: n = 2 reports a button from its third poll in a row.
std::uint16_t CInputDevice::GetHeldPadButtons(std::uint8_t n) const
{
    std::uint16_t bits = 0;
    for (int i = 0; i < 16; ++i)
        if (holdCounters_[256 + static_cast<std::size_t>(i)] > n)
            bits = static_cast<std::uint16_t>(bits | (1u << i));
    return bits;
}

bool CInputDevice::IsKeyTriggered(std::int32_t vk, bool pressed) const
{
    // The cast keeps the index inside the 256-entry tables for any vk.
    std::size_t k = static_cast<std::uint8_t>(vk);
    bool c = (keys_[k] & 0x80) != 0, p = (previousKeys_[k] & 0x80) != 0;
    return pressed ? c && !p : p && !c;
}

bool CInputDevice::IsKeyHeld(std::int32_t vk, std::uint8_t n) const
{
    return holdCounters_[static_cast<std::uint8_t>(vk)] > n;
}

bool CInputDevice::IsKeyTriggeredOrRepeated(std::int32_t vk, std::uint8_t n) const
{
    return IsKeyTriggered(vk, true) || IsKeyHeld(vk, n);
}

// Only the four direction bits, 0xF, repeat once held for more than n polls; other buttons count
// on the press alone. With keys, Enter (13) sets the bit of A and Backspace (8) that of B.
std::uint16_t CInputDevice::GetCommandBits(bool withKeys, std::uint8_t n) const
{
    std::uint16_t bits = static_cast<std::uint16_t>(GetButtonEdges(true) | (GetHeldPadButtons(n) & 0xF));
    if (withKeys) {
        if (IsKeyTriggered(13, true))
            bits |= 0x10;
        if (IsKeyTriggered(8, true))
            bits |= 0x20;
    }
    return bits;
}

} // namespace bren
