/*
 * Feeds composition and candidate data into the platform layer's input context, sends or posts the
 * WM_IME messages that announce it, and checks what CImeWindowHandle has read into its getters.
 * The fixture attaches the handle to a child window whose own procedure logs the messages that get
 * past the handle, so a test can tell consumed messages from forwarded ones. Context data must be
 * set before the message goes out, because the handle reads it while handling that message. Text
 * is Shift-JIS and offsets count bytes, except in the text-editing events, which take UTF-8 and
 * count characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/ime.h"
#include "platform/window/ime.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

using namespace bren;

namespace {

// Messages that got through to the window's own procedure, with their lParam. It is global and
// outlives the fixture, so SetUp has to empty it for each test.
std::vector<std::pair<UINT, LPARAM>> g_seen;

// Sits beneath the attached handle, so a message the handle consumes leaves no entry here.
LRESULT RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // The numbers run start, end, composition without a gap, so this range covers exactly those
    // three messages.
    if (m >= WM_IME_STARTCOMPOSITION && m <= WM_IME_COMPOSITION)
        g_seen.push_back({m, lp});
    if (m == WM_IME_SETCONTEXT)
        g_seen.push_back({m, lp});
    return DefWindowProcA(w, m, wp, lp);
}

class ImeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ImeReset();
        platform::ClearMessageQueue();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = "thvImeTest";
        // The result is not checked, since a repeated registration fails without harm; a class
        // that is really missing shows up in the window assertion below.
        RegisterClassExA(&wc); // may exist from an earlier test
        window = CreateWindowExA(0, "thvImeTest", "ime", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(handle.Attach(window));
        // Cleared last, so messages caused by creating and attaching are not counted; a later test
        // expects exactly one entry.
        g_seen.clear();
    }
    void TearDown() override
    {
        // The handle lets go while the window still exists; destroying the window first would
        // leave it attached to a dead HWND.
        handle.Detach();
        ::DestroyWindow(window);
        platform::ClearMessageQueue();
        platform::ImeReset();
    }
    // Posted messages of the window, dispatched; answers their numbers.
    std::vector<UINT> DispatchPosted()
    {
        std::vector<UINT> out;
        MSG msg;
        // The queue is peeked again after each dispatch, so a message posted while another is
        // being handled is also returned.
        while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
            out.push_back(msg.message);
            DispatchMessageA(&msg);
        }
        return out;
    }
    HWND window = nullptr;
    // A preferred page size of 0 is raised to 9, which is why the candidate test works with pages
    // of nine.
    CImeWindowHandle handle{0};
};

// Each of these characters takes two bytes in Shift-JIS, so "a" + kKa + kNa is five bytes long and
// needs five attribute bytes.
const std::string kKa = "\x82\xA9";   // か
const std::string kNa = "\x82\xC8";   // な
const std::string kKan = "\x8A\xBF";  // 漢

TEST(ImeAttributeRuns, ConsecutiveEqualBytesFormOneRun)
{
    // A run holds attribute, first byte and length: bytes 0 and 1 give {0, 0, 2}, bytes 2 to 4
    // give {1, 2, 3} and byte 5 gives {2, 5, 1}.
    EXPECT_EQ(BuildAttributeRuns({0, 0, 1, 1, 1, 2}),
              (std::vector<ImeAttributeRun>{{0, 0, 2}, {1, 2, 3}, {2, 5, 1}}));
    EXPECT_TRUE(BuildAttributeRuns({}).empty());
    EXPECT_EQ(BuildAttributeRuns({3}), (std::vector<ImeAttributeRun>{{3, 0, 1}}));
}

TEST(ImeWindowHandle, PreferredPageSizeIsLimited)
{
    // Values under 9 rise to 9 and values over 31 fall to 31. -1 ends at the upper limit, not the
    // lower, just as a huge unsigned number would.
    const std::pair<int, int> cases[] = {{0, 9}, {5, 9}, {9, 9}, {20, 20}, {31, 31}, {40, 31}, {-1, 31}};
    for (auto [given, kept] : cases)
        EXPECT_EQ(CImeWindowHandle(given).GetPreferredPageSize(), kept) << given;
}

TEST_F(ImeTest, CompositionMessageReadsTheContext)
{
    platform::ImeComposition comp;
    comp.text = "a" + kKa + kNa;
    // One attribute per byte, so both bytes of a kana carry the same value; the expected runs are
    // therefore 1, 2 and 2 bytes long.
    comp.attributes = {0, 1, 1, 3, 3};
    // Clause boundaries, not lengths: bytes 0 to 1 are the first clause, 1 to 5 the second, and
    // the last entry equals the text length.
    comp.clauses = {0, 1, 5};
    comp.cursor = 1;
    comp.deltaStart = 0;
    platform::ImeSetComposition(ImmGetContext(window), comp);

    // The lParam flags name the parts of the context the handle should read.
    const LPARAM all = GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS | GCS_DELTASTART;
    SendMessageA(window, WM_IME_COMPOSITION, 0, all);
    EXPECT_EQ(handle.GetCompositionString(), "a" + kKa + kNa);
    EXPECT_EQ(handle.GetAttributeRuns(), (std::vector<ImeAttributeRun>{{0, 0, 1}, {1, 1, 2}, {3, 3, 2}}));
    EXPECT_EQ(handle.GetCursorPosition(), 1);
    // The size is in bytes: three boundaries of four bytes each.
    EXPECT_EQ(handle.GetCompositionClauses().size(), 12u);
    ASSERT_EQ(g_seen.size(), 1u) << "the composition message goes on to the window";

    // Without GCS_COMPSTR the string is emptied; without the attribute flag, the runs.
    SendMessageA(window, WM_IME_COMPOSITION, 0, GCS_CURSORPOS);
    EXPECT_EQ(handle.GetCompositionString(), "");
    EXPECT_TRUE(handle.GetAttributeRuns().empty());
    // The cursor was flagged, so it is read again from the context, which still holds the whole
    // composition.
    EXPECT_EQ(handle.GetCursorPosition(), 1);

    comp.result = kKan;
    platform::ImeSetComposition(ImmGetContext(window), comp);
    SendMessageA(window, WM_IME_COMPOSITION, 0, all | GCS_RESULTSTR | GCS_RESULTCLAUSE);
    EXPECT_EQ(handle.GetResultString(), kKan);

    // The end message clears all the handle's copies, the result string included, so a result has
    // to be fetched before it arrives.
    SendMessageA(window, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(handle.GetCompositionString(), "");
    EXPECT_EQ(handle.GetResultString(), "");
    EXPECT_TRUE(handle.GetAttributeRuns().empty());
    EXPECT_EQ(handle.GetCursorPosition(), 0);
}

TEST_F(ImeTest, SetContextHidesTheSystemWindowsAndIsConsumed)
{
    WPARAM wp = 1;
    LPARAM lp = static_cast<LPARAM>(0xC000000Fu);
    LRESULT result = 7;
    // lp and result are passed by reference and start out nonzero, so the two zeros below prove
    // that the handler wrote them.
    EXPECT_TRUE(handle.HandleMessage(window, WM_IME_SETCONTEXT, wp, lp, result));
    EXPECT_EQ(lp, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SendMessageA(window, WM_IME_SETCONTEXT, 1, static_cast<LPARAM>(0xC000000Fu)), 0);
    EXPECT_TRUE(g_seen.empty()) << "the window's own procedure never sees it";
}

TEST_F(ImeTest, KeysAndCharactersReachTheBufferAndGoOn)
{
    SendMessageA(window, WM_CHAR, 'a', 1);
    SendMessageA(window, WM_CHAR, 'b', 1);
    SendMessageA(window, WM_KEYDOWN, VK_LEFT, 1);
    SendMessageA(window, WM_CHAR, 'c', 1);
    // Left moves the caret between "a" and "b", so "c" lands there. That needs both the key and
    // the character messages to reach the buffer, in order.
    EXPECT_EQ(handle.GetTextBuffer().GetText(), "acb");
}

TEST_F(ImeTest, TextEditingEventsBecomeCompositionMessages)
{
    // "aかな" with the cursor after "a" and "かな" selected: the target clause.
    platform::ImeOnTextEditing(window, "a\xE3\x81\x8B\xE3\x81\xAA", 1, 2);
    // The first event opens the composition, so two messages are posted; the next one finds it
    // running and posts only the composition message.
    EXPECT_EQ(DispatchPosted(), (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION}));
    EXPECT_EQ(handle.GetCompositionString(), "a" + kKa + kNa);
    EXPECT_EQ(handle.GetCursorPosition(), 1);
    // The event's two selected characters become four Shift-JIS bytes with attribute 1, after one
    // byte of attribute 0.
    EXPECT_EQ(handle.GetAttributeRuns(), (std::vector<ImeAttributeRun>{{0, 0, 1}, {1, 1, 4}}));

    // The cursor at the end, nothing selected.
    platform::ImeOnTextEditing(window, "a\xE3\x81\x8B", 2, 0);
    EXPECT_EQ(DispatchPosted(), (std::vector<UINT>{WM_IME_COMPOSITION}));
    // Character position 2 becomes byte 3: one byte for "a" and two for the kana.
    EXPECT_EQ(handle.GetCursorPosition(), 3);
    EXPECT_EQ(handle.GetAttributeRuns(), (std::vector<ImeAttributeRun>{{0, 0, 3}}));

    platform::ImeOnTextEditing(window, "", 0, 0);
    EXPECT_EQ(DispatchPosted(), (std::vector<UINT>{WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(handle.GetCompositionString(), "");

    // Committed text ends a running composition; without one nothing is posted.
    platform::ImeOnTextEditing(window, "x", 1, 0);
    // Drains the start and composition messages of "x", so that the next check sees only the end
    // message.
    DispatchPosted();
    platform::ImeOnTextInput(window);
    EXPECT_EQ(DispatchPosted(), (std::vector<UINT>{WM_IME_ENDCOMPOSITION}));
    platform::ImeOnTextInput(window);
    EXPECT_TRUE(DispatchPosted().empty());

    // A closed input method drops the events.
    CImeContext(window).SetOpenStatus(false);
    EXPECT_FALSE(CImeContext(window).GetOpenStatus());
    platform::ImeOnTextEditing(window, "y", 1, 0);
    EXPECT_TRUE(DispatchPosted().empty());
}

TEST_F(ImeTest, CancelClearsTheContextsComposition)
{
    platform::ImeOnTextEditing(window, "ab", 2, 0);
    DispatchPosted();
    CImeContext(window).CancelComposition();
    EXPECT_EQ(platform::ImeGetComposition(ImmGetContext(window)).text, "");
    std::string text = "kept";
    // A return of 0 leaves the output as it was, so a caller must test the result before using the
    // string.
    EXPECT_EQ(CImeContext(window).GetCompositionText(GCS_COMPSTR, text), 0);
    EXPECT_EQ(text, "kept") << "no data leaves the string unchanged";
}

TEST_F(ImeTest, CandidatePagesFollowTheSelection)
{
    std::vector<std::string> candidates;
    for (int i = 0; i < 20; ++i)
        candidates.push_back("c" + std::to_string(i));
    HIMC himc = ImmGetContext(window);
    // Selection 19 with nine to a page lies on page 19 / 9 = 2, which starts at 2 * 9 = 18 and
    // holds just two entries.
    platform::ImeSetCandidates(himc, candidates, 19, 9);

    SendMessageA(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    // The reference is kept for the whole test: later notifications refill this same list, so the
    // checks below see the new contents.
    const CImeCandidateList& list = handle.GetCandidates();
    EXPECT_EQ(list.Count(), 20u);
    EXPECT_EQ(list.PageSize(), 9u);
    EXPECT_EQ(list.PageIndex(), 2u);
    EXPECT_EQ(list.PageStart(), 18u);
    EXPECT_STREQ(list.Candidate(18), "c18");
    EXPECT_STREQ(list.Candidate(19), "c19");
    // Candidate numbers count through the whole list, not within the page; one past the end gives
    // null.
    EXPECT_EQ(list.Candidate(20), nullptr);

    // A change to another page is copied and the input method's page follows it.
    platform::ImeSetCandidates(himc, candidates, 3, 9);
    // Puts the input method's page start at 7, which is no page boundary. The change notification
    // has to move it to 0, the start of the page holding selection 3.
    ImmNotifyIME(himc, NI_SETCANDIDATE_PAGESTART, 0, 7);
    SendMessageA(window, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    EXPECT_EQ(list.Selection(), 3u);
    EXPECT_EQ(list.PageIndex(), 0u);
    CImeCandidateList fetched;
    ASSERT_TRUE(CImeContext(window).GetCandidateList(fetched));
    // Byte 16 is the low byte of the page start in the Win32 candidate list header. The list is
    // fetched anew, because the handle's own copy would not show what the input method was told.
    EXPECT_EQ(fetched.Bytes()[16], 0) << "page start told to the input method";

    SendMessageA(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Candidate(0), nullptr);

    // Unknown notifications are not handled.
    WPARAM wp = 99;
    LPARAM lp = 0;
    LRESULT r = 0;
    // False tells the caller that the message still has to go on to the window.
    EXPECT_FALSE(handle.HandleMessage(window, WM_IME_NOTIFY, wp, lp, r));
}

TEST(ImeCandidateList, FreshAndDamagedLists)
{
    CImeCandidateList fresh;
    // Even an empty list holds a full header: six DWORD fields and one offset, 28 bytes.
    EXPECT_EQ(fresh.Bytes().size(), 28u);
    EXPECT_TRUE(fresh.IsEmpty());
    EXPECT_EQ(fresh.PageIndex(), 0u) << "page size 0";

    // Count 2 but the second offset points outside the bytes.
    std::vector<std::uint8_t> bytes(36, 0);
    // Byte 8 is the count, bytes 24 and 28 are the two offsets. The first points at the "x" in
    // byte 32, ended by the zero after it; the second, 200, lies past the 36 bytes and must give
    // null, not a read outside them.
    bytes[8] = 2;
    bytes[24] = 32;
    bytes[28] = 200;
    bytes[32] = 'x';
    CImeCandidateList damaged(bytes);
    EXPECT_STREQ(damaged.Candidate(0), "x");
    EXPECT_EQ(damaged.Candidate(1), nullptr);
}

} // namespace
