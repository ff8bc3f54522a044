/*
 * Drives CButtonGestures frame by frame with a 16-bit button word and compares the reported taps,
 * double taps, releases, holds and chords with an expected journal. Recorder turns each report
 * into a line that starts with the frame number. It is fed either by RecordingListener, set as the
 * listener, or by OwnSlots, which overrides the operations of CButtonGestures itself. Drive sets
 * the word and the frame number before each Update, so a journal line names the frame in which the
 * report was made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app/button_gestures.h"
#include "framework/core/text.h"

using namespace bren;

namespace {

// Writes what happened, one line per event, prefixed with the frame.
class Recorder {
public:
    // Drive sets this ahead of each update. Tests that call Update themselves leave it at 0, so
    // their lines all start with 0.
    int frame = 0;
    // The default of -1 matches no held count, so holds are accepted unless a test sets a value.
    std::int32_t refuseAt = -1; // holds refused at this many held frames
    std::vector<std::string> events;

    void Add(const std::string& text) { events.push_back(std::to_string(frame) + " " + text); }
    void Tap(std::uint16_t mask) { Add(FormatString("tap %#x", mask)); }
    void DoubleTap(std::uint16_t mask) { Add(FormatString("double %#x", mask)); }
    void Release(std::uint16_t mask, std::int32_t held) { Add(FormatString("release %#x %d", mask, held)); }
    // Accepted holds leave no line, because a held button would otherwise add one in each frame.
    // Returning false makes the gestures drop the button's pending reports.
    bool Hold(std::uint16_t mask, std::int32_t held)
    {
        if (held != refuseAt)
            return true;
        Add(FormatString("refuse %#x %d", mask, held));
        return false;
    }
    void ChordPress(std::uint32_t code) { Add(FormatString("chord+ %#x", code)); }
    void ChordRelease(std::uint32_t code, const ChordHeldFrames& held)
    {
        std::string text = FormatString("chord- %#x", code);
        // Buttons with 0 held frames are left out, so the text lists button number and count for
        // the others alone.
        for (int i = 0; i < 16; ++i)
            if (held[i] != 0)
                text += FormatString(" %d:%d", i, held[i]);
        Add(text);
    }
};

class RecordingListener : public IButtonGestureListener {
public:
    explicit RecordingListener(Recorder& r) : r_(r) {}
    void OnTap(std::uint16_t mask) override { r_.Tap(mask); }
    void OnDoubleTap(std::uint16_t mask) override { r_.DoubleTap(mask); }
    void OnRelease(std::uint16_t mask, std::int32_t held) override { r_.Release(mask, held); }
    bool AcceptHold(std::uint16_t mask, std::int32_t held) override { return r_.Hold(mask, held); }
    void OnChordPress(std::uint32_t code) override { r_.ChordPress(code); }
    void OnChordRelease(std::uint32_t code, const ChordHeldFrames& held) override { r_.ChordRelease(code, held); }

private:
    Recorder& r_;
};

// Reports through its own operations, as an owner without a listener sees them.
class OwnSlots : public CButtonGestures {
public:
    explicit OwnSlots(Recorder& r) : CButtonGestures(2, 10), r_(r) {}
    void OnTap(std::uint16_t mask) override { r_.Tap(mask); }
    void OnDoubleTap(std::uint16_t mask) override { r_.DoubleTap(mask); }
    void OnRelease(std::uint16_t mask, std::int32_t held) override { r_.Release(mask, held); }
    // The subclass hook for holds is DefaultAcceptHold, while the listener's is AcceptHold; the
    // other reports have the same names in both.
    bool DefaultAcceptHold(std::uint16_t mask, std::int32_t held) override { return r_.Hold(mask, held); }
    void OnChordPress(std::uint32_t code) override { r_.ChordPress(code); }
    void OnChordRelease(std::uint32_t code, const ChordHeldFrames& held) override { r_.ChordRelease(code, held); }

private:
    Recorder& r_;
};

// Runs frames 0 to frames - 1; the word changes to the given value at the given frame.
// `before` runs ahead of each frame's update.
void Drive(CButtonGestures& g, Recorder& r, const std::vector<std::pair<int, std::uint16_t>>& words, int frames,
           const std::function<void(CButtonGestures&, int)>& before = {})
{
    std::uint16_t word = 0;
    // The source keeps a pointer to the word, so changes made in the loop are seen without
    // building it again.
    const ButtonGestureSource source{&word};
    for (int f = 0; f < frames; ++f) {
        // A frame without an entry keeps the previous word, so buttons stay pressed until an entry
        // clears them.
        for (const auto& [at, w] : words)
            if (at == f)
                word = w;
        r.frame = f;
        if (before)
            before(g, f);
        g.Update(source);
    }
}

// One row of the timing table. The words are pairs of frame and new button word, and setup runs
// once before frame 0, for example to add chords or change one button's window.
struct GestureCase {
    const char* name;
    std::int32_t tapWindow;
    std::int32_t doubleTapInterval;
    std::vector<std::pair<int, std::uint16_t>> words;
    int frames;
    std::function<void(CButtonGestures&, Recorder&)> setup;
    std::vector<std::string> expected;
};

class ButtonGestureTiming : public ::testing::TestWithParam<GestureCase> {};

TEST_P(ButtonGestureTiming, ReportsInTheseFrames)
{
    const GestureCase& c = GetParam();
    Recorder r;
    RecordingListener listener(r);
    CButtonGestures g(c.tapWindow, c.doubleTapInterval);
    g.listener = &listener;
    // Most rows leave setup empty, and calling an empty std::function would throw.
    if (c.setup)
        c.setup(g, r);
    Drive(g, r, c.words, c.frames);
    EXPECT_EQ(r.events, c.expected);
}

// A tap is reported when its window ends or at an earlier release, and the release is delayed by
// the same window. In HeldThenReleased, the press in frame 0 with window 2 gives the tap in frame
// 2; letting go in frame 10 gives the release in frame 12. The held count is 9 because the press
// frame counts as 0. In the double-tap row, taps fall in frames 1, 7 and 13: the second is a
// double, which uses up the first, so the third is single again.
const GestureCase kCases[] = {
    {"HeldThenReleased", 2, 0, {{0, 1}, {10, 0}}, 16, {}, {"2 tap 0x1", "12 release 0x1 9"}},
    {"QuickTap", 2, 0, {{0, 1}, {1, 0}}, 6, {}, {"1 tap 0x1", "3 release 0x1 0"}},
    {"WindowZeroReportsInThePressFrame", 0, 0, {{0, 1}, {3, 0}}, 6, {}, {"0 tap 0x1", "3 release 0x1 2"}},
    {"OwnWindowZeroForOneButton",
     2,
     0,
     {{0, 0x41}, {1, 0}},
     5,
     [](CButtonGestures& g, Recorder&) { g.buttons[6].tapWindow = 0; },
     {"0 tap 0x40", "1 tap 0x1", "1 release 0x40 0", "3 release 0x1 0"}},
    {"NextPressBringsTheReleaseForward",
     5,
     0,
     {{0, 1}, {1, 0}, {3, 1}, {4, 0}},
     12,
     {},
     {"1 tap 0x1", "3 release 0x1 0", "4 tap 0x1", "9 release 0x1 0"}},
    {"IntervalZeroGivesTwoTaps",
     2,
     0,
     {{0, 1}, {1, 0}, {3, 1}, {4, 0}},
     8,
     {},
     {"1 tap 0x1", "3 release 0x1 0", "4 tap 0x1", "6 release 0x1 0"}},
    {"DoubleTapWithinTheIntervalThenTapAgain",
     2,
     10,
     {{0, 1}, {1, 0}, {6, 1}, {7, 0}, {12, 1}, {13, 0}},
     16,
     {},
     {"1 tap 0x1", "3 release 0x1 0", "7 double 0x1", "9 release 0x1 0", "13 tap 0x1", "15 release 0x1 0"}},
    {"TapsFurtherApartThanTheIntervalAreSingle",
     2,
     5,
     {{0, 1}, {1, 0}, {7, 1}, {8, 0}},
     11,
     {},
     {"1 tap 0x1", "3 release 0x1 0", "8 tap 0x1", "10 release 0x1 0"}},
    {"PressChordReplacesBothTaps",
     2,
     0,
     {{0, 3}, {5, 0}},
     8,
     [](CButtonGestures& g, Recorder&) { g.AddChord(0x3, true); },
     {"0 chord+ 0x3", "7 release 0x1 4", "7 release 0x2 4"}},
    {"PressChordNeedsBothWithinTheirWindows",
     2,
     0,
     {{0, 1}, {3, 3}, {4, 0}},
     7,
     [](CButtonGestures& g, Recorder&) { g.AddChord(0x3, true); },
     {"2 tap 0x1", "4 tap 0x2", "6 release 0x1 3", "6 release 0x2 0"}},
    {"ReleaseChordReportsEachButtonsHeldFrames",
     2,
     0,
     {{0, 3}, {5, 2}, {6, 0}},
     10,
     [](CButtonGestures& g, Recorder&) { g.AddChord(0x3, false); },
     {"2 tap 0x1", "2 tap 0x2", "6 chord- 0x3 0:4 1:5"}},
    {"ChordCodeKeepsItsHighBits",
     2,
     0,
     {{0, 0x30}, {2, 0}},
     5,
     [](CButtonGestures& g, Recorder&) { g.AddChord(0x70030, false); },
     {"2 chord- 0x70030 4:1 5:1", "2 tap 0x10", "2 tap 0x20"}},
    {"RefusedHoldCancelsTheRelease",
     2,
     0,
     {{0, 1}, {40, 0}},
     45,
     [](CButtonGestures&, Recorder& r) { r.refuseAt = 30; },
     {"2 tap 0x1", "30 refuse 0x1 30"}},
    {"RefusedHoldBeforeTheTapCancelsItToo",
     5,
     0,
     {{0, 1}, {4, 0}, {6, 1}, {7, 0}},
     14,
     [](CButtonGestures&, Recorder& r) { r.refuseAt = 2; },
     {"2 refuse 0x1 2", "7 tap 0x1", "12 release 0x1 0"}},
    {"ChordWithoutButtonsFiresEveryUpdate",
     2,
     0,
     {},
     3,
     [](CButtonGestures& g, Recorder&) {
         // The low 16 bits of a code name the buttons. Both codes have none there, so their
         // condition holds in each update.
         g.AddChord(0x10000, true);
         g.AddChord(0x20000, false);
     },
     {"0 chord+ 0x10000", "0 chord- 0x20000", "1 chord+ 0x10000", "1 chord- 0x20000", "2 chord+ 0x10000",
      "2 chord- 0x20000"}},
};

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Frames, ButtonGestureTiming, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GestureCase>& info) { return info.param.name; });

TEST(ButtonGestures, TapAndReleaseDueInTheSameFrameReportTheTapOnly)
{
    Recorder r;
    RecordingListener listener(r);
    CButtonGestures g(3, 0);
    g.listener = &listener;
    // The window shrinks to 0 while the tap is pending: the release in frame 1 makes both due.
    Drive(g, r, {{0, 1}, {1, 0}}, 6, [](CButtonGestures& gestures, int f) {
        // The change comes after the word has dropped to 0 but before the update sees it, so that
        // update uses window 0 for both the tap and the release. The release is not reported later
        // either, although the run goes on to frame 5.
        if (f == 1)
            gestures.buttons[0].tapWindow = 0;
    });
    EXPECT_EQ(r.events, (std::vector<std::string>{"1 tap 0x1"}));
}

TEST(ButtonGestures, ResetClearsButtonsAndKeepsWindowsListenerAndChords)
{
    Recorder r;
    RecordingListener listener(r);
    CButtonGestures g(2, 10);
    g.listener = &listener;
    g.buttons[0].tapWindow = 4;
    g.AddChord(0x3, true);
    // After the reset in frame 1 the button is held for frames 1 to 3 and let go in frame 4, so
    // its release comes in frame 4 + 4 = 8 with a count of 3. The chord in frame 10 replaces both
    // taps. Both buttons go up in frame 11: button 1 with window 2 reports in frame 13, button 0
    // with window 4 in frame 15.
    Drive(g, r, {{0, 1}, {4, 0}, {10, 3}, {11, 0}}, 16, [&](CButtonGestures& gestures, int f) {
        if (f != 1)
            return;
        gestures.Reset();
        for (const ButtonGestureState& b : gestures.buttons) {
            EXPECT_EQ(b.heldFrames, 0);
            EXPECT_FALSE(b.blocked);
            EXPECT_EQ(b.tapTimer, -1);
            EXPECT_EQ(b.releaseTimer, -1);
            // The largest value stands for no recent tap, so the first tap after a reset cannot
            // become a double.
            EXPECT_EQ(b.framesSinceTap, 2147483647);
            EXPECT_EQ(b.heldAtRelease, 0);
            EXPECT_EQ(b.doubleTapInterval, 10);
        }
        // The previous word survives the reset; without it the button still held would look newly
        // pressed.
        EXPECT_EQ(gestures.GetPreviousButtons(), 1);
    });
    // The pending tap went with the reset; the held button is no new press; its own window (4)
    // still delays the release; the chord and the listener still work.
    EXPECT_EQ(r.events, (std::vector<std::string>{"8 release 0x1 3", "10 chord+ 0x3", "13 release 0x2 0",
                                                  "15 release 0x1 0"}));
}

TEST(ButtonGestures, CountersStopAtTheLargestValue)
{
    Recorder r;
    RecordingListener listener(r);
    CButtonGestures g(2, 5);
    g.listener = &listener;
    std::uint16_t word = 1;
    const ButtonGestureSource source{&word};
    for (int i = 0; i < 3; ++i)
        g.Update(source); // the tap in the third frame starts the double-tap count
    // One below the limit, so the first of the two updates reaches it and the second would
    // overflow if the counters did not stop.
    g.buttons[0].heldFrames = 2147483646;
    g.buttons[0].framesSinceTap = 2147483646;
    g.Update(source);
    g.Update(source);
    EXPECT_EQ(g.buttons[0].heldFrames, 2147483647);
    EXPECT_EQ(g.buttons[0].framesSinceTap, 2147483647);
    EXPECT_EQ(g.buttons[1].framesSinceTap, 2147483647);
    word = 0;
    g.Update(source);
    g.Update(source);
    g.Update(source);
    // The release was seen in the first of the last three updates and is reported two updates
    // later, with the full count.
    EXPECT_EQ(r.events.back(), "0 release 0x1 2147483647");
}

TEST(ButtonGestures, WithoutAListenerItsOwnOperationsAreCalled)
{
    Recorder own;
    OwnSlots g(own);
    own.refuseAt = 8;
    g.AddChord(0xC, true);
    g.AddChord(0x30, false);
    // Word 0x3D presses buttons 0, 2, 3, 4 and 5. Buttons 2 and 3 form the press chord in frame 0;
    // buttons 4 and 5 form the release chord in frame 3. Button 0 taps in frame 1 and again in
    // frame 5, which is within the interval of 10, so the second is a double. Its press in frame 9
    // brings forward the release that was due in frame 10. Held from then on, it reaches 8 frames
    // in frame 17 and is refused.
    Drive(g, own, {{0, 0x3D}, {1, 0x3C}, {3, 0x1}, {5, 0}, {7, 1}, {8, 0}, {9, 1}}, 20);
    EXPECT_EQ(own.events,
              (std::vector<std::string>{"0 chord+ 0xc", "1 tap 0x1", "2 tap 0x10", "2 tap 0x20", "3 chord- 0x30 4:2 5:2",
                                        "3 release 0x1 0", "5 double 0x1", "5 release 0x4 2", "5 release 0x8 2",
                                        "7 release 0x1 1", "8 tap 0x1", "9 release 0x1 0", "11 double 0x1",
                                        "17 refuse 0x1 8"}));

    // With a listener set, the same events go there and the own operations stay quiet.
    Recorder r;
    RecordingListener listener(r);
    OwnSlots h(own);
    h.listener = &listener;
    own.events.clear();
    // Both recorders refuse at 2, so the own operation would leave a line if it were asked as
    // well.
    own.refuseAt = 2;
    r.refuseAt = 2;
    Drive(h, r, {{0, 1}, {1, 0}, {4, 1}, {7, 0}}, 10);
    // Frame 6 is also when the second press, made in frame 4, would be reported as a double tap.
    // The refusal comes first and cancels it, and no release follows.
    EXPECT_EQ(r.events, (std::vector<std::string>{"1 tap 0x1", "3 release 0x1 0", "6 refuse 0x1 2"}));
    EXPECT_TRUE(own.events.empty());
}

TEST(ButtonGestures, ASourceWithoutAWordReadsAsNoButtons)
{
    Recorder r;
    RecordingListener listener(r);
    CButtonGestures g(0, 0);
    g.listener = &listener;
    std::uint16_t word = 1;
    g.Update(ButtonGestureSource{&word});
    // A source with no word counts as all buttons up, so the button pressed before is released.
    // With window 0 the release is reported in the same update.
    g.Update(ButtonGestureSource{});
    EXPECT_EQ(r.events, (std::vector<std::string>{"0 tap 0x1", "0 release 0x1 0"}));
}

} // namespace
