#pragma once
// One player's input: the keyboard state plus a 16-bit pad word built each poll from 16
// configurable bindings over keyboard keys and one joystick, with a history of pad words and
// per-key and per-button hold counters for edge, hold and repeat queries. Configured from
// "input%02d.ini".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/joystick.h"
#include "platform/window/window.h"

namespace bren {

class CInputBinding {
public:
    using TestFn = bool (*)(const CInputBinding& binding, const JOYINFOEX* reading, const std::uint32_t* thresholds);

    // Keyboard 0..255, pad directions 10000..10003, buttons 10004..10035; else the fallback once.
    void Set(std::int32_t code, std::int32_t fallback);
    // thresholds: Y low, Y high, X low, X high.
    bool Test(const JOYINFOEX* reading, const std::uint32_t* thresholds) const { return test_(*this, reading, thresholds); }
    std::int32_t GetValue() const { return value_; }
    TestFn GetTest() const { return test_; }

    static bool Never(const CInputBinding&, const JOYINFOEX*, const std::uint32_t*) { return false; }

private:
    std::int32_t value_ = -1;
    TestFn test_ = &Never;
};

// The code of a configuration key name ("UP", "NUMPAD+", "PAD_BUTTON12"); -1 when unknown.
std::int32_t KeyCodeFromName(const std::string& name);

class CInputDevice {
public:
    static constexpr std::int32_t kBindings = 16;
    static constexpr std::uint32_t kSuspended = 0x80000000u;

    CInputDevice(const std::string& name, std::uint32_t historyLength, const std::int32_t* defaults1,
                 const std::int32_t* defaults2);
    // A device without a file: no pad, suspended until its first poll.
    explicit CInputDevice(std::uint32_t historyLength);

    void Configure(std::int32_t mode, std::uint32_t historyLength, std::uint32_t state, const std::int32_t* defaults1,
                   const std::int32_t* defaults2, std::int32_t joystickId);
    // True when the device ends with a mode other than -1.
    bool Load(const std::string& path);
    // The bindings of the first group the last Load found no known key for in the file, so
    // that they took their defaults (bit i: binding i); 0 when the file had no key table.
    std::uint32_t DefaultedBindings() const { return defaulted_; }
    // Both groups bound to their defaults, as a device without a file, reading the joystick.
    void UseDefaultBindings(std::int32_t joystickId);
    // "UP", "A", ...: the configuration name of binding i.
    static const char* BindingName(int i);
    void SetJoystick(std::int32_t id);
    void SetState(std::uint32_t value);
    void Poll(HWND focusWindow);
    void Clear();
    void Fill(std::uint8_t keyByte, std::uint8_t previousKeyByte, std::uint32_t padEntry);
    // A pad word made elsewhere (a replay, a scripted test): the history moves on by one and the
    // button hold counters count it, as a poll of that word would.
    void PushPadWord(std::uint32_t word);
    // Writes over the newest pad word (a played-back input over the polled one); the hold
    // counters follow the bits that changed.
    void SetPadWord(std::uint32_t word);
    void Assign(const CInputDevice& other);
    void CopyPadHistory(const CInputDevice& other);

    std::uint16_t GetButtonEdges(bool pressed) const;
    std::uint16_t GetHeldPadButtons(std::uint8_t n) const;
    bool IsKeyTriggered(std::int32_t vk, bool pressed) const;
    bool IsKeyHeld(std::int32_t vk, std::uint8_t n) const;
    bool IsKeyTriggeredOrRepeated(std::int32_t vk, std::uint8_t n) const;
    std::uint16_t GetCommandBits(bool withKeys, std::uint8_t n) const;

    const std::string& GetName() const { return name_; }
    std::int32_t GetMode() const { return mode_; }
    std::int32_t GetJoystickId() const { return joystickId_; }
    const std::uint32_t* GetThresholds() const { return thresholds_; }
    std::uint32_t GetState() const { return state_; }
    std::int32_t suspendCountdown = 0;
    const CInputBinding& GetBinding(int group, int i) const { return group == 1 ? group1_[i] : group2_[i]; }
    std::uint16_t GetPadWord(std::size_t age = 0) const
    {
        return age < padHistory_.size() ? static_cast<std::uint16_t>(padHistory_[age]) : 0;
    }
    std::size_t GetHistoryLength() const { return padHistory_.size(); }
    std::uint8_t GetHoldCounter(std::size_t i) const { return i < holdCounters_.size() ? holdCounters_[i] : 0; }
    const std::uint8_t* GetKeys() const { return keys_; }

private:
    void ShiftHistory();
    static void UpdateCounter(std::uint8_t& counter, bool v);

    std::string name_;
    std::int32_t mode_ = -1;
    std::int32_t joystickId_ = -1;
    std::uint32_t thresholds_[4] = {10000, 50000, 10000, 50000};
    std::uint32_t state_ = 0;
    std::int32_t defaultCodes_[32] = {};
    std::uint32_t defaulted_ = 0;
    CInputBinding group1_[kBindings];
    CInputBinding group2_[kBindings];
    std::uint8_t keys_[256] = {};
    std::uint8_t previousKeys_[256] = {};
    std::vector<std::uint32_t> padHistory_;
    std::vector<std::uint8_t> holdCounters_;
};

} // namespace bren
