// The board window's notice label and message list.
#include <gtest/gtest.h>

#include "framework/io/base64.h"
#include "game/online/bbs.h"
#include "game/ui/online/bbs_widgets.h"
#include "tests/support/ui_harness.h"

namespace {

struct Counter {
    int n = 0;
    void Hit() { ++n; }
};

// The raw message is the time, a fixed middle field and the Base64 of the text, joined by commas.
// Base64 has no comma in its alphabet, so a comma in the text cannot be taken for a separator.
thv::BbsMessageRef Notice(int time, const std::string& text)
{
    const std::string b64 =
        bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), bren::BASE64_NO_BREAKS);
    return thv::BbsMessageRef(new thv::CBbsMessage(std::to_string(time) + ",/io0," + b64));
}

class BbsWidgetsTest : public uitest::UiTest {};

TEST_F(BbsWidgetsTest, NoticeLabelShowsOneNoticeAtATime)
{
    thv::CBbsNoticeLabel label(0, 0, 512, 32);
    const thv::BbsMessageRef first = Notice(60, "mina came");
    label.Queue(first);
    EXPECT_EQ(label.GetText(), first->GetDisplayText(true)); // at once, fading in from 0
    EXPECT_EQ(label.GetStep(), 0);
    label.Queue(Notice(120, "nina came"));
    // The notice on show still counts as queued, so the count stays at 2 for all 100 frames of the
    // first one.
    int frames = 0;
    // 20 in, 60 held, 20 out: the second waits until the first has faded out.
    for (; label.GetQueued() == 2; ++frames) {
        EXPECT_EQ(label.GetText(), first->GetDisplayText(true)) << frames;
        label.Update();
    }
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(label.GetText().rfind("nina came", 0), 0u);
    EXPECT_EQ(label.GetPhase(), 0);
    // The second notice gets its own full 100 frames. Its time field is 120 against 60 for the
    // first, so that field does not change how long a notice shows.
    for (frames = 0; label.GetQueued() == 1; ++frames)
        label.Update();
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(label.GetText(), "");
}

TEST_F(BbsWidgetsTest, MessageListModesPulseAndLink)
{
    thv::CBbsMessageList list(0, 0, 512, 192);
    bren::ref_object<thv::CBbsNoticeLabel> label(new thv::CBbsNoticeLabel(0, 0, 512, 32));
    list.Link(label);
    Counter on, off, labelOn;
    list.AddHandler(thv::CGuiWidget::EVENT_ACTIVATED, new bren::member_delegate<Counter>(&on, &Counter::Hit));
    list.AddHandler(thv::CGuiWidget::EVENT_DEACTIVATED, new bren::member_delegate<Counter>(&off, &Counter::Hit));
    label->AddHandler(thv::CGuiWidget::EVENT_ACTIVATED, new bren::member_delegate<Counter>(&labelOn, &Counter::Hit));
    list.SetMode(0);
    // The first SetMode(0) on a new list counts as a change and raises the event.
    EXPECT_EQ(off.n, 1);
    list.SetMode(0); // the same mode: nothing raised again
    EXPECT_EQ(off.n, 1);
    list.SetMode(1);
    EXPECT_EQ(on.n, 1);
    // The linked label is activated along with the list.
    EXPECT_EQ(labelOn.n, 1);
    EXPECT_FALSE(list.highlightCurrent);
    list.SetMode(2);
    EXPECT_EQ(on.n, 2);
    EXPECT_TRUE(list.highlightCurrent);

    // 64 up to 96, then down to 64 and up again.
    std::vector<int> levels;
    // At one level a frame, 32 updates climb from 64 to 96 and 32 more come back, so 66 samples
    // take in both turns.
    for (int i = 0; i < 66; ++i) {
        list.Update();
        // The mask keeps the low seven bits, so the top bit of the pulse byte does not disturb the
        // levels.
        levels.push_back(list.GetListHighlight().pulse & 0x7F);
    }
    EXPECT_EQ(levels[0], 65);
    EXPECT_EQ(levels[31], 96);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 96);
    EXPECT_EQ(*std::min_element(levels.begin(), levels.end()), 64);
    // 4294967295 is 0xFFFFFFFF printed as an unsigned decimal.
    EXPECT_EQ(thv::CBbsMessageList::PlainCursorName(16, 8), "[4294967295:16:8].bmp");
}

} // namespace
