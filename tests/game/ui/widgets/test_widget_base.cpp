/*
 * Tests the arithmetic and event rules under the widgets: stepped ranges, fades, moves, showing
 * and hiding, handler dispatch, the holder that passes activation and events to its widgets, and
 * the random range helper. Nothing is drawn; widgets are built directly and driven by raising
 * their events, where one update event stands for one frame. The expected lists therefore give the
 * exact value after each frame, including frames after a range has reached its target.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/random.h"
#include "game/ui/widgets/widget.h"
#include "game/ui/windows/game_task.h"

namespace {

using thv::CGuiLoopRange;
using thv::CGuiRange;
using thv::CGuiWidget;

void Updates(CGuiWidget& w, int n)
{
    for (int i = 0; i < n; ++i)
        w.RaiseEvent(CGuiWidget::EVENT_UPDATE);
}

// Each value is computed from the start, not from the previous one, so rounding does not build up.
// For 0 to 10 in 4 the offsets 2.5, 5, 7.5 and 10 become 2, 5, 7, 10, while adding a truncated 2
// four times would end at 8. Negative offsets also cut toward zero: -2.5 gives -2.
TEST(GuiRange, StepsTruncateTowardZero)
{
    struct Case {
        std::int32_t from, to, count;
        std::vector<std::int32_t> values;
    };
    const Case cases[] = {
        {0, 100, 4, {25, 50, 75, 100, 100}},
        {0, 10, 4, {2, 5, 7, 10, 10}},
        {0, -10, 4, {-2, -5, -7, -10, -10}},
        {5, 5, 3, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        CGuiRange<std::int32_t> r;
        r.Init(c.from, c.to, c.count, 0);
        EXPECT_EQ(r.current, c.from);
        std::vector<std::int32_t> got;
        // The lists are one longer than the step count, so the last step checks that a finished
        // range stays at its target.
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            r.Step();
            got.push_back(r.current);
        }
        EXPECT_EQ(got, c.values) << c.from << " to " << c.to;
        EXPECT_TRUE(r.IsDone());
    }
    CGuiRange<std::uint8_t> fade;
    // What is truncated is the offset, not the result: -255 / 4 = -63.75 becomes -63, so the first
    // value is 192 and not 191.
    fade.Init(255, 0, 4, 0);
    std::vector<int> got;
    for (int i = 0; i < 4; ++i) {
        fade.Step();
        got.push_back(fade.current);
    }
    EXPECT_EQ(got, (std::vector<int>{192, 128, 64, 0}));
    CGuiRange<std::int32_t> mid;
    // Starting at step 2 of 4 gives 100 * 2 / 4 = 50 before any Step call.
    mid.Init(0, 100, 4, 2);
    EXPECT_EQ(mid.current, 50) << "Init with a step starts part way";
}

// The first range runs back and forth without a practical limit, the second restarts from its
// beginning and stops after two runs.
TEST(GuiRange, LoopRangesPingPongAndStopAtTheirLimit)
{
    CGuiLoopRange<std::int32_t> bob;
    // Ten steps each way: steps 1 to 3 give 0.3 to 0.9, cut to 0, step 4 gives 1.2, cut to 1, and
    // step 10 reaches 3. On the way back the offsets cut toward zero as well, so 3 is seen four
    // times in a row.
    bob.Init(0, 3, 10, INT_MAX, true);
    std::vector<std::int32_t> got;
    for (int i = 0; i < 21; ++i) {
        bob.Step();
        got.push_back(bob.Value());
    }
    const std::vector<std::int32_t> want = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0};
    EXPECT_EQ(got, want) << "0 up to 3 and back in 20 frames";

    CGuiLoopRange<std::int32_t> once;
    // Here the jump back to the start takes a step of its own, which is why a 0 stands between the
    // two runs: 2, 4, then 0, 2, 4.
    once.Init(0, 4, 2, 2, false);
    got.clear();
    for (int i = 0; i < 7; ++i) {
        once.Step();
        got.push_back(once.Value());
    }
    EXPECT_EQ(got, (std::vector<std::int32_t>{2, 4, 0, 2, 4, 4, 4})) << "two runs, then it stays at the target";
    EXPECT_EQ(once.repeats, 2);
}

// The alpha reaches its target on the fifth update, but the flag for the kind of fade clears one
// update later. Code that waits for the flag therefore waits six updates.
TEST(GuiWidget, NewWidgetFadesInShownAndInactive)
{
    CGuiWidget w(10, 20, 30, 40);
    EXPECT_TRUE(w.IsShown());
    EXPECT_FALSE(w.IsActive());
    EXPECT_EQ(w.GetFlags(), 0x10000002u);
    Updates(w, 5);
    EXPECT_EQ(w.GetDrawAlpha(), 127);
    EXPECT_EQ(w.GetFlags() & thv::kFadeKinds, 0x10000000u) << "still pending after the 5th update";
    Updates(w, 1);
    EXPECT_EQ(w.GetFlags(), 0x00000002u) << "the fade kind clears on the 6th";
    w.SetActive(true);
    // Stops in the middle of the activation fade, where a second SetActive(true) could do harm by
    // restarting it. Two updates here and four below make the six that finish it.
    Updates(w, 2);
    const std::uint32_t flags = w.GetFlags();
    const std::int32_t step = w.GetStateAlpha().step;
    w.SetActive(true);
    EXPECT_EQ(w.GetFlags(), flags) << "the second call changes no flag";
    EXPECT_EQ(w.GetStateAlpha().step, step) << "and starts no new fade";
    Updates(w, 4);
    EXPECT_EQ(w.GetDrawAlpha(), 255);
}

// A move and a fade both use the truncating steps of the ranges: 10 down in 4 frames passes 2, 5,
// 7, 10. The started event comes from a move that really takes frames.
TEST(GuiWidget, MovesFadesAndTheirEvents)
{
    CGuiWidget w(0, 0, 8, 8);
    int started = 0;
    struct Counter {
        int* n;
        void Hit() { ++*n; }
    } counter{&started};
    w.AddHandler(CGuiWidget::EVENT_MOVE_STARTED, new bren::member_delegate<Counter>(&counter, &Counter::Hit));

    w.MoveTo(100, 10, 4);
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(w.IsMoveDone());
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < 4; ++i) {
        Updates(w, 1);
        got.emplace_back(w.GetX(), w.GetY());
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{25, 2}, {50, 5}, {75, 7}, {100, 10}}));
    EXPECT_TRUE(w.IsMoveDone());
    EXPECT_EQ(w.GetMoveProgress(), 0.0f);

    // With 0 frames the position changes at once, without waiting for an update.
    w.MoveTo(5, 6, 0);
    EXPECT_EQ(started, 1) << "a 0-frame move raises no event 9";
    EXPECT_EQ(w.GetX(), 5);
    EXPECT_EQ(w.GetY(), 6);
    w.MoveTo(5, 6, 3);
    EXPECT_EQ(started, 1) << "a move to where it is starts nothing";
    EXPECT_TRUE(w.IsMoveDone());

    w.StartFade(255, 0, 4);
    std::vector<int> fades;
    for (int i = 0; i < 4; ++i) {
        Updates(w, 1);
        fades.push_back(w.GetFade().current);
    }
    EXPECT_EQ(fades, (std::vector<int>{192, 128, 64, 0}));
    EXPECT_TRUE(w.IsFadeDone());
}

// Hiding only fades the widget out; it still counts as shown at alpha 0 until the finish event
// arrives. The event works both after the fade has run out and in the middle of it, where it also
// skips the rest of the fade.
TEST(GuiWidget, HideWaitsForEventSevenToClearTheShownBit)
{
    CGuiWidget w(0, 0, 8, 8);
    w.SetShown(false);
    Updates(w, 6);
    EXPECT_EQ(w.GetDrawAlpha(), 0);
    EXPECT_TRUE(w.IsShown());
    w.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    EXPECT_FALSE(w.IsShown()) << "also after the hide kind ran out";

    CGuiWidget early(0, 0, 8, 8);
    early.SetShown(false);
    Updates(early, 2);
    early.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    EXPECT_FALSE(early.IsShown());
    EXPECT_EQ(early.GetDrawAlpha(), 0) << "the state alpha jumps to its target";
    // After a show request the same finish event leaves the widget shown, so the event completes
    // whichever change was asked for last.
    early.SetShown(true);
    early.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    EXPECT_TRUE(early.IsShown());
    EXPECT_EQ(w.GetFlags() & thv::kFadeKinds, 0u);
}

// Handlers that change the handlers of the id being dispatched.
struct Probe {
    Probe(CGuiWidget* w, std::vector<std::string>* c, std::string n) : widget(w), calls(c), name(std::move(n)) {}
    CGuiWidget* widget = nullptr;
    std::vector<std::string>* calls = nullptr;
    std::string name;
    void Plain() { calls->push_back(name); }
    // The late probe must be set before the event is raised. Each call adds one more handler for
    // it.
    void AddsAnother() { calls->push_back(name), widget->AddHandler(42, new bren::member_delegate<Probe>(late, &Probe::Plain)); }
    // Takes away the handler added last, so the order in which a test adds its handlers decides
    // which one goes. The returned reference is kept in removed, so a delegate that removes itself
    // is not destroyed in the middle of its own call.
    void RemovesLast() { calls->push_back(name), removed = widget->RemoveHandler(42); }
    Probe* late = nullptr;
    thv::DelegateRef removed;
};

// One dispatch runs the handlers that were there when it began, except those removed before their
// turn. Three widgets are used so that the cases do not share handlers.
TEST(GuiWidget, HandlersChangedDuringDispatchFollowTheSnapshot)
{
    CGuiWidget w(0, 0, 8, 8);
    std::vector<std::string> calls;
    Probe late{&w, &calls, "late"};
    Probe adder{&w, &calls, "adder"};
    adder.late = &late;
    Probe remover{&w, &calls, "remover"};
    Probe victim{&w, &calls, "victim"};
    Probe self{&w, &calls, "self"};

    // An added handler runs from the next dispatch on.
    w.AddHandler(42, new bren::member_delegate<Probe>(&adder, &Probe::AddsAnother));
    w.RaiseEvent(42);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder"}));
    calls.clear();
    w.RaiseEvent(42);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "late"})) << "the one added last time runs now";
    // The adder itself plus one late handler from each of the two dispatches; the second one has
    // not run yet.
    EXPECT_EQ(w.HandlerCount(42), 3u);

    // A handler removed before its turn does not run; the remover's own delegate stays alive.
    CGuiWidget v(0, 0, 8, 8);
    calls.clear();
    remover.widget = &v;
    // The remover has to come first: it runs first and takes the last handler, which is the
    // victim.
    v.AddHandler(42, new bren::member_delegate<Probe>(&remover, &Probe::RemovesLast));
    v.AddHandler(42, new bren::member_delegate<Probe>(&victim, &Probe::Plain));
    v.RaiseEvent(42);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover"}));
    EXPECT_TRUE(remover.removed) << "the victim came back to the caller";

    // A handler that removes itself finishes its call.
    CGuiWidget u(0, 0, 8, 8);
    calls.clear();
    self.widget = &u;
    u.AddHandler(42, new bren::member_delegate<Probe>(&self, &Probe::RemovesLast));
    u.RaiseEvent(42);
    // Drops the kept reference now that the dispatch is over. The second event then shows that the
    // handler is really gone.
    self.removed = {};
    u.RaiseEvent(42);
    EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
    EXPECT_FALSE(u.AddHandler(42, thv::DelegateRef())) << "an empty handle adds nothing";
    EXPECT_FALSE(u.RemoveHandler(99)) << "no handler of that id";
}

// Walks three widgets through activation with and without wrapping, then checks indexed access and
// a fade sent to all of them.
TEST(SpriteHolder, ActivationStepsWrapAndBroadcasts)
{
    // Owns the widgets, while the holder gets plain pointers. Declared first, so the widgets are
    // still there when the holder is destroyed.
    std::vector<std::unique_ptr<CGuiWidget>> widgets;
    thv::CSpriteHolder holder;
    for (int i = 0; i < 3; ++i) {
        widgets.push_back(std::make_unique<CGuiWidget>(i * 10, 0, 8, 8));
        holder.Add(widgets.back().get());
    }
    EXPECT_FALSE(holder.ActivateNext()) << "no active widget";
    EXPECT_EQ(holder.GetActiveWidget(), nullptr);
    holder.SetActiveIndex(2);
    EXPECT_EQ(holder.GetActiveWidget(), widgets[2].get());
    EXPECT_TRUE(holder.ActivateNext());
    EXPECT_EQ(holder.GetActiveWidget(), widgets[0].get()) << "wraps to the first";
    EXPECT_TRUE(holder.ActivatePrevious());
    EXPECT_EQ(holder.GetActiveWidget(), widgets[2].get()) << "and back to the last";
    EXPECT_FALSE(widgets[0]->IsActive());

    // Without wrapping the last widget stays active, yet ActivateNext returns true. The result
    // tells that there was an active widget, not that it changed.
    holder.SetWrap(false);
    EXPECT_TRUE(holder.ActivateNext()) << "true although the end stops it";
    EXPECT_EQ(holder.GetActiveWidget(), widgets[2].get());
    // In a vertical list 0x1 steps back and 0x2 forward; at the last widget a step forward fails.
    // With the second argument false the list is horizontal: 0x1 does nothing there and 0x8 steps
    // forward.
    EXPECT_FALSE(holder.MoveActiveInList(0x2, true));
    EXPECT_TRUE(holder.MoveActiveInList(0x1, true));
    EXPECT_EQ(holder.GetActiveWidget(), widgets[1].get());
    EXPECT_FALSE(holder.MoveActiveInList(0x1, false)) << "up is no horizontal step";
    EXPECT_TRUE(holder.MoveActiveInList(0x8, false));
    EXPECT_EQ(holder.GetActiveWidget(), widgets[2].get());

    // A negative index counts from the end. With three widgets, 3 and -4 lie just outside the
    // range -3 to 2 and throw.
    EXPECT_EQ(&holder.GetWidgetAt(-1), widgets[2].get());
    EXPECT_EQ(&holder.GetWidgetAt(0), widgets[0].get());
    EXPECT_THROW(holder.GetWidgetAt(3), bren::Common::CIndexOutOfBoundsException);
    EXPECT_THROW(holder.GetWidgetAt(-4), bren::Common::CIndexOutOfBoundsException);

    // Fades to 0 in four frames: after three updates it is still running, after the fourth it is
    // done.
    holder.BroadcastFade(0, 4);
    EXPECT_FALSE(holder.IsFirstFadeDone());
    for (int i = 0; i < 3; ++i)
        holder.BroadcastEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_FALSE(holder.IsFirstFadeDone());
    holder.BroadcastEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_TRUE(holder.IsFirstFadeDone());
    for (const auto& w : widgets)
        EXPECT_EQ(w->GetFade().current, 0);
    EXPECT_TRUE(thv::CSpriteHolder().IsFirstFadeDone()) << "an empty holder";
}

TEST(SpriteHolder, DefaultSkinName)
{
    // The default skin is shared by the whole program, so the old name is kept and put back for
    // later tests.
    const std::string before = thv::GetDefaultWindowSkin();
    thv::SetDefaultWindowSkin("wnd07");
    EXPECT_EQ(thv::GetDefaultWindowSkin(), "wnd07");
    // Hands the setter its own current value, which must survive even if the getter gives out the
    // stored string itself.
    thv::SetDefaultWindowSkin(thv::GetDefaultWindowSkin());
    EXPECT_EQ(thv::GetDefaultWindowSkin(), "wnd07") << "assigning itself";
    thv::SetDefaultWindowSkin(before);
}

// Callers count on the sequence of numbers staying in step, so even a range with one value must
// use up exactly one output. The bounds may come in either order.
TEST(RandomRange, NextIntInRangeTakesOneOutputWhateverTheBounds)
{
    struct Case {
        std::int32_t first, second;
    };
    const Case cases[] = {{7, 7}, {9, 3}, {-5, 5}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN + 1}};
    for (const Case& c : cases) {
        // Two generators with the same seed: b shows the raw output that a is about to use, and
        // equal next outputs prove that a took exactly one.
        bren::CMersenneTwister a(99), b(99);
        const std::uint32_t raw = b.Next();
        const std::int32_t v = a.NextIntInRange(c.first, c.second);
        EXPECT_EQ(a.Next(), b.Next()) << "one output taken for " << c.first << ", " << c.second;
        // Kept in 64 bits because the distance from INT_MIN to INT_MAX does not fit in 32 signed
        // bits.
        const std::int64_t lo = std::min(c.first, c.second), hi = std::max(c.first, c.second);
        EXPECT_GE(v, lo);
        EXPECT_LE(v, hi);
        // The full range needs its own case: its size, 0xFFFFFFFF + 1, wraps to 0 in 32 bits and
        // would divide by zero. Otherwise 9 and 3 give lo = 3 and 7 values, so the result is 3 +
        // raw % 7. The unsigned sum also works for a negative lo, wrapping round to the right
        // signed value.
        if (lo == INT_MIN && hi == INT_MAX)
            EXPECT_EQ(static_cast<std::uint32_t>(v), raw) << "the full range returns the output as it is";
        else
            EXPECT_EQ(v, static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) +
                                                   raw % (static_cast<std::uint32_t>(hi - lo) + 1u)));
    }
    bren::CMersenneTwister g(1);
    EXPECT_EQ(g.NextIntInRange(7, 7), 7);
}

} // namespace
