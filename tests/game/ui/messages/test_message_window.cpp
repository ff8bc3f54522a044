// The message window running its queue frame by frame on the recording device: typing cadence
// and pauses, the skip and confirm buttons, pages, queued messages, clear, choices with their
// reservations and "g_switch", the recent files, the button icon and a failing start.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/script/script_state.h"
#include "tests/game/ui/messages/msg_fixture.h"

extern "C" {
#include <lua.h>
}

namespace {

using msgtest::Doc;
using msgtest::MsgLayout;
using msgtest::TestWindow;

// Drives one TestWindow by hand: a test queues a document, runs frames with a chosen pad word and
// then looks at the labels, the sounds recorded in se_ and the completion handle. Nothing moves
// between calls to Frames, so the frame counts in the tests are exact. The first command of an
// idle window starts inside Enqueue itself, before any frame has run.
class MessageWindowTest : public msgtest::MessageTest {
protected:
    void SetUp() override
    {
        // The window comes after the base set-up, which prepares the device, the mounts and the
        // empty caches, and goes before the base tears them down.
        MessageTest::SetUp();
        window_ = std::make_unique<TestWindow>();
    }
    void TearDown() override
    {
        window_.reset();
        MessageTest::TearDown();
    }
    const std::string& PanelText() { return window_->GetTextLabel().GetText(); }
    // Runs n frames with the same pad word held in each. The window polls the word in its update,
    // so a press needs a later call with the button up before it can count as new.
    void Frames(int n, std::uint32_t pad = 0)
    {
        window_->pad = pad;
        for (int i = 0; i < n; ++i)
            window_->Update();
    }
    // Frames until the handle empties (at most the limit); the count run.
    int RunUntilDone(const bren::HandleEntry& handle, int limit = 400, std::uint32_t pad = 0)
    {
        // The handle is tested before each frame: one that is already empty gives 0, and one that
        // never empties gives the limit.
        int n = 0;
        while (handle && n < limit) {
            Frames(1, pad);
            ++n;
        }
        return n;
    }
    // Presses confirm (one frame down, one up) until the handle empties.
    void Acknowledge(const bren::HandleEntry& handle)
    {
        // Releasing on odd frames makes every even frame a fresh press, so a message of several
        // pages gets one press per page. 200 frames allow 100 presses.
        for (int i = 0; i < 200 && handle; ++i)
            Frames(1, i % 2 == 0 ? thv::kPadConfirm : 0);
        EXPECT_FALSE(handle);
    }
    static std::string Lua(bren::CScriptState& state, const char* global)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, global);
        // Anything that isn't a number reads "nil", including a global that was never set. The
        // value is popped afterwards to leave the script's stack as it was.
        const std::string out = lua_isnumber(L, -1) ? std::to_string(static_cast<int>(lua_tonumber(L, -1))) : "nil";
        lua_pop(L, 1);
        return out;
    }

    std::unique_ptr<TestWindow> window_;
};

// At speed 2 an ordinary character takes 2 frames, a full stop holds the next one for 12 and the
// other marks for 8. At speed 3 the full stop holds for 18, six times the speed. Speed 0 still
// types one character a frame. At speed 400000000 six times the speed is 2400000000, past the
// signed 32-bit limit of 2147483647, and the "b" must simply not appear.
TEST_F(MessageWindowTest, TypingCadencePausesAfterJapanesePunctuation)
{
    const struct {
        const char* name;
        std::string body;
        std::vector<int> gaps; // frames between one character and the next
    } cases[] = {
        {"default speed", "<page>ab。c、d・e？f！g</page>", {2, 2, 12, 2, 8, 2, 8, 2, 8, 2, 8}},
        {"speed 3", "<page><speed frame=\"3\">ab。c</speed></page>", {3, 3, 18}},
        {"speed 0", "<page><speed frame=\"0\">abc</speed></page>", {1, 1}},
        {"a pause beyond 32 bits", "<page><speed frame=\"400000000\">。b</speed></page>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that every one starts with the fade and an empty panel.
        TestWindow window;
        // Both temporary strings die when the call returns, so Enqueue can't keep pointing into
        // them.
        window.Enqueue(nullptr, Doc(c.body).data(), Doc(c.body).size());
        std::vector<int> at;
        std::size_t length = 0;
        for (int frame = 0; frame < 200; ++frame) {
            window.Update();
            // The size is in bytes and a Japanese character adds two at once, so any change counts
            // as one character typed.
            const std::size_t now = window.GetTextLabel().GetText().size();
            if (now != length)
                at.push_back(frame);
            length = now;
        }
        // One more change than gaps, as the first character has no gap before it. The last case
        // thus expects exactly one character in 200 frames.
        ASSERT_EQ(at.size(), c.gaps.size() + 1);
        EXPECT_EQ(at[0], 4) << "typing begins once the panel's 4-frame fade is done";
        std::vector<int> gaps;
        for (std::size_t i = 1; i < at.size(); ++i)
            gaps.push_back(at[i] - at[i - 1]);
        EXPECT_EQ(gaps, c.gaps);
    }
}

TEST_F(MessageWindowTest, IsPrintingWhileLettersAreTypedOnly)
{
    EXPECT_FALSE(window_->IsPrinting()) << "idle";
    const std::string doc = Doc("<page>ab。cd</page>");
    bren::HandleEntry done = window_->Enqueue(nullptr, doc.data(), doc.size());
    // Five updates reach frame 4 counted from zero, where the first character appears; the tests
    // below rely on this as well.
    Frames(5);
    EXPECT_EQ(PanelText(), "a");
    EXPECT_TRUE(window_->IsPrinting());
    // At speed 2, "b" comes two frames later and the full stop two after that.
    Frames(4);
    EXPECT_EQ(PanelText(), "ab\x81\x42");
    EXPECT_FALSE(window_->IsPrinting()) << "the pause after a full stop";
    Frames(12);
    // The literal is split because a "c" directly after \x42 would be read as another hex digit.
    EXPECT_EQ(PanelText(), "ab\x81\x42" "c");
    EXPECT_TRUE(window_->IsPrinting());
    Frames(6);
    EXPECT_FALSE(window_->IsPrinting()) << "the page waits for confirm";
    Acknowledge(done);
    EXPECT_FALSE(window_->IsPrinting());
}

TEST_F(MessageWindowTest, SkipShowsTheRestAndEndsWaitsAtOnce)
{
    const std::string doc = Doc("<page>abcdef<wait frame=\"100\"/>gh</page>");
    bren::HandleEntry done = window_->Enqueue(nullptr, doc.data(), doc.size());
    Frames(5);
    EXPECT_EQ(PanelText(), "a");
    // Skip completes the text being typed but doesn't run past the wait behind it.
    Frames(1, thv::kPadSkip);
    EXPECT_EQ(PanelText(), "abcdef");
    Frames(3, thv::kPadSkip); // text removed, the wait ends, the next text shows whole
    EXPECT_EQ(PanelText(), "abcdefgh");
    EXPECT_TRUE(done) << "the page end waits for confirm";
    // Skipping is silent; the sound 8 expected below comes from the confirm.
    EXPECT_TRUE(se_.ids.empty());
    Frames(1, thv::kPadSkip | thv::kPadConfirm);
    Frames(1);
    EXPECT_FALSE(done);
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{8}));
}

TEST_F(MessageWindowTest, APageEndWaitsForConfirmAndTheNextPageStartsOnAnEmptyPanel)
{
    const std::string doc = Doc("<page>ab</page><page>cd</page>");
    bren::HandleEntry done = window_->Enqueue(nullptr, doc.data(), doc.size());
    Frames(30);
    EXPECT_EQ(PanelText(), "ab");
    Frames(1, thv::kPadSkip); // skip alone acknowledges nothing
    // Neither skip nor another button, here 0x40, acknowledges the page.
    Frames(5, thv::kPadSkip | 0x40);
    EXPECT_EQ(PanelText(), "ab");
    EXPECT_TRUE(se_.ids.empty());
    Frames(1, thv::kPadConfirm);
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{8}));
    Frames(2);
    EXPECT_EQ(PanelText(), "c") << "the finished page is cleared when the next text types";
    Acknowledge(done);
    // The last page stays on the panel after its handle has emptied.
    EXPECT_EQ(PanelText(), "cd");
}

TEST_F(MessageWindowTest, HoldingSkipAndConfirmRunsThroughPagesOneAcknowledgedPageAFrame)
{
    const std::string doc = Doc("<page>a</page><page>b</page><page>c</page><page>d</page>");
    bren::HandleEntry done = window_->Enqueue(nullptr, doc.data(), doc.size());
    std::size_t before = 0;
    int frames = 0;
    for (; frames < 100 && done; ++frames) {
        Frames(1, thv::kPadSkip | thv::kPadConfirm);
        // Each acknowledged page plays one sound, so more than one new sound in a frame would mean
        // that two pages went by at once.
        EXPECT_LE(se_.ids.size() - before, 1u) << "frame " << frames;
        before = se_.ids.size();
    }
    EXPECT_FALSE(done);
    // The parentheses matter: this is four sounds of 8, one per page, where braces would make the
    // list 4, 8.
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>(4, 8)));
    EXPECT_EQ(PanelText(), "d");
    EXPECT_LT(frames, 40);
}

TEST_F(MessageWindowTest, TwoSaysQueueInOrderWithTheirOwnHandles)
{
    // The keys are written in ascending order here, since the writer leaves them as given.
    PutMsg("talk.msg", {{}, {{"100", Doc("<page>number</page>")}, {"a", Doc("<page>first</page>")}, {"b", Doc("<page>second</page>")}}});
    bren::HandleEntry first = window_->Say(nullptr, "talk", "a");
    bren::HandleEntry second = window_->Say(nullptr, "talk", "b");
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    // Each message is a text, a page end and an end, so two make 6; nothing has left the queue
    // yet.
    EXPECT_EQ(window_->GetQueueLength(), 6u);
    Acknowledge(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(PanelText(), "s") << "the second message starts typing in the frame the first ends";
    Acknowledge(second);
    EXPECT_EQ(PanelText(), "second");
    EXPECT_EQ(window_->GetQueueLength(), 0u);

    EXPECT_TRUE(window_->Say(nullptr, "talk", "100"));
    // An unknown key in a file that exists throws, unlike a missing file, which gives an empty
    // handle.
    EXPECT_THROW(window_->Say(nullptr, "talk", "zzz"), bren::Common::CNullPointerException);
    // Repeated use of one file keeps a single entry.
    EXPECT_EQ(window_->GetRecentFiles().size(), 1u);
}

TEST_F(MessageWindowTest, ADamagedTextShowsNothing)
{
    MsgLayout layout{{}, {{"k", Doc("<page>x</page>")}}};
    // Three bytes that break off at once replace the zlib block, so the key is found but its text
    // can't be inflated.
    layout.storedBlocks[0] = std::string("\x78\x9C\xFF", 3);
    PutMsg("bad.msg", layout);
    const std::size_t mark = Mark();
    // The handle is already empty on return, as the message has nothing to wait for.
    EXPECT_FALSE(window_->Say(nullptr, "bad", "k"));
    Frames(1);
    EXPECT_EQ(window_->GetQueueLength(), 0u);
    EXPECT_EQ(PanelText(), "");
    EXPECT_EQ(Log().substr(mark), "decode:k\n");
}

// A message file a mod lost: the talk shows nothing and answers nothing to wait for; the script
// that asked goes on.
TEST_F(MessageWindowTest, AMissingFileShowsNothing)
{
    const std::size_t mark = Mark();
    EXPECT_FALSE(window_->Say(nullptr, "gone", "k"));
    Frames(1);
    EXPECT_EQ(window_->GetQueueLength(), 0u);
    EXPECT_EQ(PanelText(), "");
    // Two lines are logged: the file that wasn't found, then the talk that failed with its file
    // and key.
    EXPECT_EQ(Log().substr(mark), "NotFound:gone.msg\nFailed Say:gone.msg k\n");
}

TEST_F(MessageWindowTest, ClearOnAnIdleWindowFadesOutOverFourFrames)
{
    const std::string doc = Doc("<name value=\"Mira\"/><page>hello</page>");
    Acknowledge(window_->Enqueue(nullptr, doc.data(), doc.size()));
    Frames(2);
    EXPECT_EQ(window_->GetNameLabel().GetDrawAlpha(), 255);
    EXPECT_EQ(window_->GetTextLabel().GetDrawAlpha(), 255);
    bren::HandleEntry cleared = window_->Clear();
    // The fade takes four frames, so after three some of the panel still shows.
    Frames(3);
    EXPECT_GT(window_->GetTextLabel().GetDrawAlpha(), 0);
    Frames(1);
    EXPECT_EQ(window_->GetTextLabel().GetDrawAlpha(), 0);
    EXPECT_EQ(window_->GetNameLabel().GetDrawAlpha(), 0);
    // The handle outlives the fade by one frame, and the text is gone once it empties.
    EXPECT_TRUE(cleared);
    Frames(1);
    EXPECT_FALSE(cleared);
    EXPECT_EQ(PanelText(), "") << "the finished page's text goes with the clear";
    EXPECT_EQ(window_->GetNameLabel().GetText(), "Mira") << "the plate keeps its name";
}

TEST_F(MessageWindowTest, NamesFadeInAndChangeThroughTheSpeakerTable)
{
    // Key 12 has the text "K" and the prefix "P". Both "!12" and "!K" must find this record and
    // show "PK".
    LoadNames({{12, "K", "P"}});
    const std::string doc = Doc("<name value=\"!12\"/><name value=\"!K\"/><name value=\"Bob\"/><name value=\"Bob\"/><name value=\"\"/>");
    bren::HandleEntry done = window_->Enqueue(nullptr, doc.data(), doc.size());
    std::vector<std::string> shown;
    for (int i = 0; i < 100 && done; ++i) {
        Frames(1);
        const std::string& text = window_->GetNameLabel().GetText();
        // Names are sampled only at full opacity and only when they differ from the last one, so
        // fades don't count and the repeated "Bob" appears once.
        if (window_->GetNameLabel().GetDrawAlpha() == 255 && (shown.empty() || shown.back() != text))
            shown.push_back(text);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(shown, (std::vector<std::string>{"PK", "Bob"}));
    EXPECT_EQ(window_->GetNameLabel().GetDrawAlpha(), 0) << "an empty name hides the plate";
}

TEST_F(MessageWindowTest, AChoiceSetsGSwitchToTheRowOrMinusOneOnACancel)
{
    bren::CScriptState state;
    const std::string doc = Doc("<switch cancelable=\"true\" header=\"Where\"><case>Market</case><case>Gate</case><case>Inn</case></switch>");
    bren::HandleEntry done = window_->Enqueue(&state, doc.data(), doc.size());
    Frames(5);
    EXPECT_EQ(window_->GetChoiceList().GetCount(), 3);
    EXPECT_EQ(window_->GetHeaderLabel().GetText(), "Where");
    EXPECT_EQ(window_->GetChoiceList().GetDrawAlpha(), 255);
    // Three rows fit on one page, so there is nothing to scroll to.
    EXPECT_FALSE(window_->GetChoiceList().GetShowArrows());
    Frames(1, 0x2); // down
    Frames(1);
    EXPECT_EQ(window_->GetChoiceList().GetCurrentIndex(), 1);
    Frames(1, thv::kPadConfirm);
    EXPECT_EQ(Lua(state, "g_switch"), "1");
    // Moving down plays 4 and confirming plays 8.
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{4, 8}));
    RunUntilDone(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(window_->GetChoiceList().GetDrawAlpha(), 0);

    se_.ids.clear();
    done = window_->Enqueue(&state, doc.data(), doc.size());
    Frames(6);
    // The skip button doubles as cancel in a choice; it plays 3 and writes -1.
    Frames(1, thv::kPadSkip);
    EXPECT_EQ(Lua(state, "g_switch"), "-1");
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{3}));
    RunUntilDone(done);

    // Not cancelable: cancel does nothing.
    const std::string fixed = Doc("<switch><case>a</case><case>b</case></switch>");
    done = window_->Enqueue(&state, fixed.data(), fixed.size());
    Frames(6);
    Frames(1, thv::kPadSkip);
    Frames(2);
    EXPECT_TRUE(done);
    Frames(1, thv::kPadConfirm);
    // Row 0 also replaces the -1 left by the cancelled choice, which shows that the ignored cancel
    // wrote nothing final.
    EXPECT_EQ(Lua(state, "g_switch"), "0");
    RunUntilDone(done);
    EXPECT_FALSE(done);
}

TEST_F(MessageWindowTest, AChoiceWhoseScriptStateIsGoneSkipsTheWrite)
{
    // Held by pointer so that the state can be destroyed while the choice is still open.
    auto state = std::make_unique<bren::CScriptState>();
    const std::string doc = Doc("<switch><case>a</case><case>b</case></switch>");
    bren::HandleEntry done = window_->Enqueue(state.get(), doc.data(), doc.size());
    Frames(6);
    state.reset(); // a scene change before the choice
    // The choice must still close and play its sound although there is no longer a state to take
    // "g_switch".
    Frames(1, thv::kPadConfirm);
    RunUntilDone(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{8}));
}

TEST_F(MessageWindowTest, ReservedIndexAndHeaderServeTheNextChoiceOnly)
{
    bren::CScriptState state;
    const std::string doc = Doc("<switch header=\"Own\"><case>a</case><case>b</case><case>c</case><case>d</case><case>e</case></switch>");
    // Reserved before Enqueue, because an idle window opens the choice inside that call; the
    // checks that follow it run without a single frame.
    window_->SetReservedIndex(3);
    window_->SetReservedHeader("Reserved");
    bren::HandleEntry done = window_->Enqueue(&state, doc.data(), doc.size());
    EXPECT_EQ(window_->GetChoiceList().GetCurrentIndex(), 3);
    EXPECT_EQ(window_->GetHeaderLabel().GetText(), "Reserved");
    Frames(6);
    Frames(1, thv::kPadConfirm);
    EXPECT_EQ(Lua(state, "g_switch"), "3");
    RunUntilDone(done);
    done = window_->Enqueue(&state, doc.data(), doc.size());
    // The first choice used up both reservations, so this one starts at row 0 under its own
    // header.
    EXPECT_EQ(window_->GetChoiceList().GetCurrentIndex(), 0);
    EXPECT_EQ(window_->GetHeaderLabel().GetText(), "Own");
}

TEST_F(MessageWindowTest, AChoiceListShowsAtMostTwelveRowsCentred)
{
    // 15 rows with a page size of 20, which the reader cuts to 12; the remaining 3 rows are why
    // the arrows show.
    std::string body = "<switch pagesize=\"20\">";
    for (int i = 0; i < 15; ++i)
        body += "<case>row " + std::to_string(i) + "</case>";
    const std::string doc = Doc(body + "</switch>");
    window_->Enqueue(nullptr, doc.data(), doc.size());
    thv::CMessageChoiceList& list = window_->GetChoiceList();
    const std::int32_t row = list.GetItem(0)->GetHeight();
    EXPECT_EQ(list.GetContentHeight(), 12 * row);
    EXPECT_TRUE(list.GetShowArrows());
    // Centred on the 640 by 480 screen: a list 200 wide would stand at x = 220.
    EXPECT_EQ(list.GetX(), (640 - list.GetWidth()) / 2);
    EXPECT_EQ(list.GetY(), (480 - list.GetHeight()) / 2);
}

TEST_F(MessageWindowTest, TheSeventhDistinctFileDropsTheOldestOfSix)
{
    for (int i = 0; i < 7; ++i)
        PutMsg("f" + std::to_string(i) + ".msg", {{}, {{"k", Doc("")}}});
    for (int i = 0; i < 7; ++i)
        window_->Say(nullptr, "f" + std::to_string(i), "k");
    std::vector<std::string> names;
    for (const thv::MsgRef& file : window_->GetRecentFiles())
        names.push_back(file->GetName());
    // Newest first, with f0 dropped by the seventh file.
    EXPECT_EQ(names, (std::vector<std::string>{"f6.msg", "f5.msg", "f4.msg", "f3.msg", "f2.msg", "f1.msg"}));
    window_->Say(nullptr, "f2", "k");
    // A file already in the list moves to the front, and the count stays at six.
    EXPECT_EQ(window_->GetRecentFiles().front()->GetName(), "f2.msg");
    EXPECT_EQ(window_->GetRecentFiles().size(), 6u);
}

TEST_F(MessageWindowTest, TheButtonIconBlinksInThePanelCornerWhileAButtonWaits)
{
    const std::string doc = Doc("<wait button=\"A\"/>");
    bren::HandleEntry done = window_->Enqueue(nullptr, doc.data(), doc.size());
    ASSERT_NE(window_->GetButtonIndicator(), nullptr);
    RECT inner{};
    window_->GetTextLabel().GetContentRect(inner);
    std::string frames;
    // Empties the recorder, so that sprites drawn before the loop don't count.
    uitest::SpriteRecorder::Take();
    // No update runs in this loop: the blink advances with each Draw.
    for (int i = 0; i < 62; ++i) {
        window_->Draw(0, 0);
        for (const std::string& line : uitest::SpriteRecorder::Take()) {
            if (line.find("tex=button.tml") == std::string::npos)
                continue;
            char dst[64]; // sprites sit on pixel centres: half a pixel up and left
            std::snprintf(dst, sizeof dst, "dst=%g,%g,32,32", inner.right - 32 - 0.5, inner.bottom - 32 - 0.5);
            EXPECT_NE(line.find(dst), std::string::npos) << line << " " << dst;
            // Records which half of the icon texture was drawn. Any other source gives "?" and
            // fails the comparison below.
            frames += line.find("src=32,0,32,32") != std::string::npos ? 'R' : line.find("src=0,0,32,32") != std::string::npos ? 'L' : '?';
        }
    }
    // The first phase lasts 21 draws and the later ones 20, so 21 + 20 + 20 + 1 accounts for all
    // 62.
    EXPECT_EQ(frames, std::string(21, 'R') + std::string(20, 'L') + std::string(20, 'R') + "L");
    Frames(1, thv::kPadConfirm);
    EXPECT_EQ(window_->GetButtonIndicator(), nullptr) << "gone in the frame the button is taken";
    window_->Draw(0, 0);
    for (const std::string& line : uitest::SpriteRecorder::Take())
        EXPECT_EQ(line.find("tex=button.tml"), std::string::npos);
    Frames(1);
    EXPECT_FALSE(done);
}

TEST_F(MessageWindowTest, AStartThatThrowsIsReportedAndTheQueueGoesOn)
{
    // A speaker table whose records cannot be read any more: the name lookup throws.
    PutFile("name.tbl", iotest::BuildTable(1, 1, iotest::IntKeys({1}), {std::string("x")}));
    ASSERT_TRUE(thv::GetNameTable().Open(thv::OpenResource("name.tbl")));
    // The table opens correctly first and is then closed, so the failure comes from the later
    // lookup. The name map is emptied as well, so that it holds no entry for the name.
    thv::GetNameTable().Close();
    thv::GetNameMap().clear();

    const std::string first = Doc("<wait frame=\"1\"/>");
    const std::string second = Doc("<name value=\"!1\"/><wait frame=\"2\"/>");
    // This wait keeps the queue busy, so the failing name starts during a later update and not
    // inside Enqueue.
    window_->Enqueue(nullptr, first.data(), first.size());
    bren::HandleEntry done = window_->Enqueue(nullptr, second.data(), second.size());
    // The handle empties only if the queue goes on past the failed name to the wait behind it.
    RunUntilDone(done, 20);
    EXPECT_FALSE(done);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, "exception CatchHandler");
    EXPECT_NE(Boxes()[0].first.find("null"), std::string::npos) << Boxes()[0].first;
}

TEST_F(MessageWindowTest, AWindowEndsWithCommandsStillQueued)
{
    bren::CScriptState state;
    const std::string doc = Doc("<wait button=\"A\"/><switch><case>a</case></switch>");
    bren::HandleEntry done = window_->Enqueue(&state, doc.data(), doc.size());
    ASSERT_NE(window_->GetButtonIndicator(), nullptr);
    // The switch is counted although the button wait ahead of it still holds the queue, so the
    // watch begins when the command is queued and not when it starts.
    EXPECT_EQ(state.GetWaitingCount(), 1u) << "the switch watches its script state";
    window_.reset();
    EXPECT_FALSE(done) << "the queued commands go with the window";
    // The state lets go of the dead switch in its own update, after the window is gone.
    state.Update();
    EXPECT_EQ(state.GetWaitingCount(), 0u);
}

TEST_F(MessageWindowTest, TheSeatHudHoldsOneWindowMadeOnFirstUse)
{
    thv::CHud hud;
    // Update and Draw have to work before anyone has asked for the window.
    hud.Update();
    hud.Draw(0, 0);
    thv::CMessageWindow& window = hud.GetMessageWindow();
    EXPECT_EQ(&window, &hud.GetMessageWindow());
    const std::string doc = Doc("<page>hi</page>");
    bren::HandleEntry done = window.Enqueue(nullptr, doc.data(), doc.size());
    // 20 frames are enough for the fade and both letters. The page then waits for a confirm that
    // never comes, so the handle is still held.
    for (int i = 0; i < 20; ++i) {
        hud.Update();
        hud.Draw(0, 0);
    }
    EXPECT_EQ(window.GetTextLabel().GetText(), "hi");
    EXPECT_TRUE(done);
}

} // namespace
