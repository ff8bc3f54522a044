#pragma once
// The button gesture detector: reads a 16-bit button word once per frame and reports taps,
// double taps, holds that a listener may cancel, releases with the frames the button was held,
// and chords of buttons pressed or released together. All times are in frames (calls of Update).
//
// One button with tap window w: the tap comes w frames after the press, or in the frame of the
// release when that comes first (w = 0: in the frame of the press); the release comes w frames
// after the release, or in the frame of the next press when that comes first. While the button
// is down, AcceptHold is asked every frame with the frames held so far; refusing cancels the
// pending tap and the release of that press.
#include <array>
#include <cstdint>
#include <vector>

namespace bren {

// What Update reads: an object pointing at the owner's current button word (bit i = button i).
// A source without a word reads as no buttons down.
struct ButtonGestureSource {
    const std::uint16_t* buttons = nullptr;
};

using ChordHeldFrames = std::array<std::int32_t, 16>;

class IButtonGestureListener {
public:
    virtual ~IButtonGestureListener() = default;
    virtual void OnTap(std::uint16_t mask) = 0;
    virtual void OnDoubleTap(std::uint16_t mask) = 0;
    virtual void OnRelease(std::uint16_t mask, std::int32_t heldFrames) = 0;
    // False cancels the button's hold: no tap or release follows until its next press.
    virtual bool AcceptHold(std::uint16_t mask, std::int32_t heldFrames) = 0;
    // The chord's whole 32-bit code; its low 16 bits are the chord's buttons.
    virtual void OnChordPress(std::uint32_t code) = 0;
    // Held frames of each button of the chord by button index, 0 for the others.
    virtual void OnChordRelease(std::uint32_t code, const ChordHeldFrames& heldFrames) = 0;
};

struct ButtonGestureState {
    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kNever = 2147483647;

    std::uint16_t mask = 0;
    std::int32_t tapWindow = 0;         // also the delay of the release report
    std::int32_t doubleTapInterval = 0; // below 1: no double taps
    std::int32_t heldFrames = 0;
    bool blocked = false;               // hold refused: ignored until the next press
    std::int32_t tapTimer = kNone;
    std::int32_t framesSinceTap = kNever;
    std::int32_t releaseTimer = kNone;
    std::int32_t heldAtRelease = 0;
};

// The detector's interface: Update reads one frame; the report operations do nothing and holds
// are accepted unless a subclass says otherwise.
class CButtonGesturesBase {
public:
    virtual ~CButtonGesturesBase() = default;
    virtual void Reset() {}
    virtual void Update(const ButtonGestureSource& source) = 0;
    virtual bool AcceptHold(std::uint16_t mask, std::int32_t heldFrames) { return DefaultAcceptHold(mask, heldFrames); }
    virtual void OnTap(std::uint16_t) {}
    virtual void OnDoubleTap(std::uint16_t) {}
    virtual void OnRelease(std::uint16_t, std::int32_t) {}
    virtual bool DefaultAcceptHold(std::uint16_t, std::int32_t) { return true; }
    virtual void OnChordPress(std::uint32_t) {}
    virtual void OnChordRelease(std::uint32_t, const ChordHeldFrames&) {}
};

class CButtonGestures : public CButtonGesturesBase {
public:
    static constexpr int kButtons = 16;

    CButtonGestures(std::int32_t tapWindow, std::int32_t doubleTapInterval);

    // Clears every button's timers and counters; the previous word, windows, intervals,
    // listener and chords stay.
    void Reset() override;
    void Update(const ButtonGestureSource& source) override;
    // The listener's answer when one is set, else DefaultAcceptHold.
    bool AcceptHold(std::uint16_t mask, std::int32_t heldFrames) override;

    // A chord reported when all its buttons are pressed (press) or released (otherwise) within
    // their windows, in place of their single taps or releases. Chords are never removed.
    void AddChord(std::uint32_t code, bool press);

    // Set directly by the owner: events go to the listener when set, else to this object's own
    // operations; tap windows and double-tap intervals may be changed per button.
    IButtonGestureListener* listener = nullptr;
    std::array<ButtonGestureState, kButtons> buttons;

    std::uint16_t GetPreviousButtons() const { return previous_; }

private:
    void UpdateButton(ButtonGestureState& b, bool pressed, bool released, bool held);
    void ReportChords();
    void ReportButton(ButtonGestureState& b);

    void Tap(std::uint16_t mask);
    void DoubleTap(std::uint16_t mask);
    void Release(std::uint16_t mask, std::int32_t heldFrames);
    void ChordPress(std::uint32_t code);
    void ChordRelease(std::uint32_t code, const ChordHeldFrames& heldFrames);

    std::uint16_t previous_ = 0;
    std::vector<std::uint32_t> pressChords_;
    std::vector<std::uint32_t> releaseChords_;
};

} // namespace bren
