/*
 * Turns a 16-bit button word, sampled once per Update, into taps, double taps, releases and
 * chords. Update finds the edges, lets UpdateButton move every button's timers, then reports
 * chords before single buttons, because a chord clears its members' timers and so takes their own
 * events away. Times are counted in Update calls; a timer at zero or above is pending, and a
 * single button's event goes out at zero.
 */
#include "framework/app/button_gestures.h"

namespace bren {

namespace {

void CountUp(std::int32_t& counter)
{
    if (counter < ButtonGestureState::kNever)
        ++counter;
}

void CountDown(std::int32_t& timer)
{
    if (timer >= 0)
        --timer;
}

// Every button of the chord's set (its low 16 bits) satisfies the test; true for an empty set.
template <class Test>
bool AllOf(const std::array<ButtonGestureState, CButtonGestures::kButtons>& buttons, std::uint32_t code, Test test)
{
    for (const ButtonGestureState& b : buttons)
        if ((code & b.mask) != 0 && !test(b))
            return false;
    return true;
}

} // namespace

CButtonGestures::CButtonGestures(std::int32_t tapWindow, std::int32_t doubleTapInterval)
{
    for (int i = 0; i < kButtons; ++i) {
        buttons[i].mask = static_cast<std::uint16_t>(1u << i);
        buttons[i].tapWindow = tapWindow;
        buttons[i].doubleTapInterval = doubleTapInterval;
    }
}

void CButtonGestures::Reset()
{
    // previous_ is kept, so a button held down across Reset gives no fresh press.
    for (ButtonGestureState& b : buttons) {
        b.heldFrames = 0;
        b.blocked = false;
        b.tapTimer = ButtonGestureState::kNone;
        b.framesSinceTap = ButtonGestureState::kNever;
        b.releaseTimer = ButtonGestureState::kNone;
        b.heldAtRelease = 0;
    }
}

// The code must name at least one button in its low 16 bits, since an empty set passes AllOf on
// every Update. Higher bits only travel along to the handler.
void CButtonGestures::AddChord(std::uint32_t code, bool press)
{
    (press ? pressChords_ : releaseChords_).push_back(code);
}

bool CButtonGestures::AcceptHold(std::uint16_t mask, std::int32_t heldFrames)
{
    if (listener)
        return listener->AcceptHold(mask, heldFrames);
    return DefaultAcceptHold(mask, heldFrames);
}

void CButtonGestures::Update(const ButtonGestureSource& source)
{
    const std::uint16_t current = source.buttons ? *source.buttons : 0;
    // With previous 3 and current 6, changed is 5, pressed 4, released 1 and held 2.
    const std::uint16_t changed = previous_ ^ current;
    const std::uint16_t pressed = changed & current;
    const std::uint16_t released = changed & previous_;
    const std::uint16_t held = previous_ & current;
    previous_ = current;

    for (ButtonGestureState& b : buttons)
        UpdateButton(b, (pressed & b.mask) != 0, (released & b.mask) != 0, (held & b.mask) != 0);
    ReportChords();
    for (ButtonGestureState& b : buttons)
        ReportButton(b);
}

void CButtonGestures::UpdateButton(ButtonGestureState& b, bool pressed, bool released, bool held)
{
    CountDown(b.tapTimer);
    CountDown(b.releaseTimer);
    if (pressed) {
        b.blocked = false;
        if (b.tapTimer < 0) {
            b.heldFrames = 0;
            // With a window of 3 the tap goes out three updates after the press, which leaves the
            // other buttons of a chord time to arrive; an early release cuts the wait short.
            b.tapTimer = b.tapWindow;
        }
        if (b.releaseTimer >= 0)
            b.releaseTimer = 0; // the next press brings the pending release forward
    } else if (released && !b.blocked) {
        if (b.releaseTimer < 0) {
            b.releaseTimer = b.tapWindow;
            // Counting starts the update after the press: down in updates 1 to 3 and up in 4 gives
            // 2. The count is saved because a new press may restart heldFrames.
            b.heldAtRelease = b.heldFrames;
            b.heldFrames = 0;
        }
        if (b.tapTimer >= 0)
            b.tapTimer = 0; // the release brings the pending tap forward
    }
    if (held && !b.blocked)
        CountUp(b.heldFrames);
    CountUp(b.framesSinceTap);
}

void CButtonGestures::ReportChords()
{
    for (const std::uint32_t code : pressChords_) {
        // Chords are tried in the order added, and a match clears its members' timers, so a later
        // chord sharing a button is not reported for the same press.
        if (!AllOf(buttons, code, [](const ButtonGestureState& b) { return b.tapTimer >= 0; }))
            continue;
        ChordPress(code);
        for (ButtonGestureState& b : buttons)
            if (code & b.mask) {
                b.tapTimer = ButtonGestureState::kNone;
                b.blocked = false;
            }
    }
    for (const std::uint32_t code : releaseChords_) {
        if (!AllOf(buttons, code, [](const ButtonGestureState& b) { return b.releaseTimer >= 0; }))
            continue;
        ChordHeldFrames values{};
        for (int i = 0; i < kButtons; ++i)
            if (code & buttons[i].mask)
                values[i] = buttons[i].heldAtRelease;
        ChordRelease(code, values);
        for (ButtonGestureState& b : buttons)
            if (code & b.mask) {
                b.releaseTimer = ButtonGestureState::kNone;
                b.heldAtRelease = 0;
            }
    }
}

void CButtonGestures::ReportButton(ButtonGestureState& b)
{
    // The hold test comes first, so a refusal also drops a waiting tap or release. The button then
    // stays silent until pressed again, as blocked stops its release and its hold count.
    if (b.heldFrames > 0 && !AcceptHold(b.mask, b.heldFrames)) {
        b.tapTimer = ButtonGestureState::kNone;
        b.heldFrames = 0;
        b.releaseTimer = ButtonGestureState::kNone;
        b.heldAtRelease = 0;
        b.blocked = true;
        return;
    }
    if (b.tapTimer == 0) {
        if (b.doubleTapInterval < 1) {
            Tap(b.mask);
        } else if (b.framesSinceTap <= b.doubleTapInterval) {
            // With an interval of 10, a tap 10 updates after the last one is a double tap, and one
            // 11 after it a plain tap. Setting kNever keeps a third tap from pairing with this
            // one.
            DoubleTap(b.mask);
            b.framesSinceTap = ButtonGestureState::kNever;
        } else {
            Tap(b.mask);
            b.framesSinceTap = 0;
        }
        b.tapTimer = ButtonGestureState::kNone;
        b.blocked = false;
    } else if (b.releaseTimer == 0) {
        Release(b.mask, b.heldAtRelease);
        b.releaseTimer = ButtonGestureState::kNone;
        b.heldAtRelease = 0;
    }
}

void CButtonGestures::Tap(std::uint16_t mask)
{
    if (listener)
        listener->OnTap(mask);
    else
        OnTap(mask);
}

void CButtonGestures::DoubleTap(std::uint16_t mask)
{
    if (listener)
        listener->OnDoubleTap(mask);
    else
        OnDoubleTap(mask);
}

void CButtonGestures::Release(std::uint16_t mask, std::int32_t heldFrames)
{
    if (listener)
        listener->OnRelease(mask, heldFrames);
    else
        OnRelease(mask, heldFrames);
}

void CButtonGestures::ChordPress(std::uint32_t code)
{
    if (listener)
        listener->OnChordPress(code);
    else
        OnChordPress(code);
}

void CButtonGestures::ChordRelease(std::uint32_t code, const ChordHeldFrames& heldFrames)
{
    if (listener)
        listener->OnChordRelease(code, heldFrames);
    else
        OnChordRelease(code, heldFrames);
}

} // namespace bren
