/*
 * Steps a queue of on-screen notices through its phases and checks order, timing, label position
 * and clearing. A notice goes from Entering to Shown to Leaving and is then removed, with Update
 * as the sole driver and the label carrying out the slide. The notice being displayed stays at the
 * front of the list during this, so insertions and clears have to take it into account. Flag 2
 * refuses a repeat of the newest notice and flag 4 moves a notice ahead of the waiting ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/hud/notice_queue.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CNoticeQueue;
using Phase = CNoticeQueue::Phase;

class NoticeQueueTest : public uitest::UiTest {
protected:
    static std::vector<std::string> Texts(const CNoticeQueue& q)
    {
        std::vector<std::string> out;
        for (const auto& n : q.GetNotices())
            out.push_back(n.text);
        return out;
    }
    // Updates until the phase differs from `phase`; the number of updates it took.
    static int UpdatesWhile(CNoticeQueue& q, Phase phase)
    {
        int n = 0;
        // Updates at least once, so the result includes the update that changed the phase. The
        // limit of 1000 turns a phase that never ends into a failed count instead of a hang.
        do {
            q.Update();
            ++n;
        } while (q.GetPhase() == phase && n < 1000);
        return n;
    }
};

TEST_F(NoticeQueueTest, FlagTwoDropsOnlyADuplicateOfTheNewest)
{
    // The third row shows that the comparison is with the newest notice alone: the second "A"
    // follows "B" and is accepted. In the last row nothing is on display yet, so each flag 4
    // notice goes to the very front and the later "C" ends up before "B".
    const struct {
        std::vector<std::pair<const char*, int>> adds;
        std::vector<bool> results;
        std::vector<std::string> kept;
    } cases[] = {
        {{{"A", 2}, {"A", 2}}, {true, false}, {"A"}},
        {{{"A", 0}, {"A", 0}}, {true, true}, {"A", "A"}},
        {{{"A", 2}, {"B", 2}, {"A", 2}}, {true, true, true}, {"A", "B", "A"}},
        {{{"A", 0}, {"B", 4}, {"C", 4}}, {true, true, true}, {"C", "B", "A"}},
    };
    for (const auto& c : cases) {
        CNoticeQueue q;
        std::vector<bool> results;
        for (const auto& [text, flags] : c.adds)
            results.push_back(q.Add(text, 0, flags));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(Texts(q), c.kept);
    }
}

TEST_F(NoticeQueueTest, FlagFourGoesRightBehindTheNoticeBeingShown)
{
    CNoticeQueue q;
    q.Add("first", 0, 0);
    q.Add("second", 0, 0);
    // This update puts "first" on display. From here on the front place is taken, and an urgent
    // notice can get no further than second.
    q.Update();
    ASSERT_EQ(q.GetPhase(), Phase::Entering);
    q.Add("urgent", 0, 4);
    EXPECT_EQ(Texts(q), (std::vector<std::string>{"first", "urgent", "second"}));
}

TEST_F(NoticeQueueTest, ANoticeEntersInSixFramesRestsItsLengthPlusSixteenAndLeavesInFour)
{
    CNoticeQueue q;
    EXPECT_TRUE(q.IsEmpty());
    const std::string text = "Found a Bronze Sword"; // 20 bytes
    q.Add(text, 7, 0);
    q.Update();
    // The second argument of Add is the sound, played once, when the notice starts to enter.
    EXPECT_EQ(se_.ids, std::vector<std::int32_t>{7});
    thv::CGuiLabel& label = q.GetLabel();
    const int width = label.GetWidth();
    const int y = label.GetY();
    // Centred on the 480 line screen, then raised by 40.
    EXPECT_EQ(y, (480 - label.GetHeight()) / 2 - 40);
    // The move runs from the left edge to the middle in the label's own updates.
    int moving = 1;
    while (!label.IsMoveDone()) {
        q.Update();
        ++moving;
    }
    EXPECT_EQ(moving, 6);
    EXPECT_EQ(label.GetX(), (640 - width) / 2);
    EXPECT_EQ(q.GetPhase(), Phase::Entering);
    // Arriving in the middle does not change the phase by itself. The next update notices the
    // finished move and switches to Shown.
    EXPECT_EQ(UpdatesWhile(q, Phase::Entering), 1);
    EXPECT_EQ(q.GetPhase(), Phase::Shown);
    // The longer the text, the longer it rests: 20 bytes plus 16 make 36 updates, the last of
    // which switches to Leaving.
    EXPECT_EQ(UpdatesWhile(q, Phase::Shown), int(text.size()) + 16);
    EXPECT_EQ(q.GetPhase(), Phase::Leaving);
    int leaving = 0;
    while (!label.IsMoveDone()) {
        EXPECT_FALSE(q.IsEmpty());
        q.Update();
        ++leaving;
    }
    EXPECT_EQ(leaving, 3) << "the leaving update moved once already";
    EXPECT_EQ(label.GetX(), 640);
    // The label is past the right edge, but the notice leaves the list one update later.
    q.Update();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.GetPhase(), Phase::Idle);
}

TEST_F(NoticeQueueTest, AWideTextIsCentredWithANegativeX)
{
    CNoticeQueue q;
    q.Add(std::string(150, 'W'), 0, 0);
    // Six updates complete the entering move, so the label has its final x.
    for (int i = 0; i < 6; ++i)
        q.Update();
    thv::CGuiLabel& label = q.GetLabel();
    ASSERT_GT(label.GetWidth(), 640);
    EXPECT_LT(label.GetX(), 0);
    // The expected x is rounded down, while C++ division rounds toward zero. For a width of 661,
    // -21 / 2 gives -10 and the correction makes it -11.
    EXPECT_EQ(label.GetX(), (640 - label.GetWidth()) / 2 - ((640 - label.GetWidth()) % 2 != 0 ? 1 : 0));
}

TEST_F(NoticeQueueTest, ClearRemovesByMaskAndAlwaysTheNoticeAtRest)
{
    {
        CNoticeQueue q;
        q.Add("A", 0, 0);
        q.Add("B", 0, 8);
        q.Update();
        ASSERT_EQ(q.GetPhase(), Phase::Entering);
        // "A" has no flags, so a plain bit test against the mask would keep it. With -1 it goes
        // too, even while entering.
        q.Clear(-1);
        EXPECT_TRUE(q.IsEmpty()) << "the entering notice is in the list";
        EXPECT_EQ(q.GetPhase(), Phase::Idle);
    }
    {
        CNoticeQueue q;
        q.Add("A", 0, 0);
        q.Add("B", 0, 8);
        q.Update();
        const int firstStep = q.GetLabel().GetX();
        q.Update();
        // The mask matches "B" alone. "A" survives, but its entrance is interrupted: the label
        // turns invisible and the next update starts the slide over.
        q.Clear(8);
        EXPECT_EQ(Texts(q), std::vector<std::string>{"A"});
        EXPECT_EQ(q.GetLabel().GetDrawAlpha(), 0);
        q.Update();
        EXPECT_EQ(q.GetPhase(), Phase::Entering);
        // It enters again from the left edge.
        EXPECT_EQ(q.GetLabel().GetX(), firstStep);
    }
    {
        CNoticeQueue q;
        q.Add("A", 0, 0);
        q.Add("B", 0, 0);
        UpdatesWhile(q, Phase::Idle);
        UpdatesWhile(q, Phase::Entering);
        ASSERT_EQ(q.GetPhase(), Phase::Shown);
        // Neither notice has flag 4. "A" is removed because it is at rest, and "B", still waiting,
        // stays.
        q.Clear(4);
        EXPECT_EQ(Texts(q), std::vector<std::string>{"B"}) << "the notice at rest goes whatever its flags";
    }
}

TEST_F(NoticeQueueTest, NothingRunsOrDrawsWhileEmpty)
{
    CNoticeQueue q;
    q.Update();
    q.Draw(0, 0);
    EXPECT_TRUE(uitest::SpriteRecorder::Take().empty());
    EXPECT_EQ(q.GetPhase(), Phase::Idle);
    q.Add("Saved", 0, 0);
    q.Update();
    // The same call that drew nothing on the empty queue now yields sprites, which shows that the
    // recorder does see this queue's drawing.
    q.Draw(0, 0);
    EXPECT_FALSE(uitest::SpriteRecorder::Take().empty());
}

} // namespace
