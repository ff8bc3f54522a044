// The select-scene base and the chapter select on the started sample: the layout of the row,
// the cursor and its scrolling, decide and cancel through the black fade, the badges of the
// state scripts, the resume entry with its save caution, and where each choice leads.
#include <gtest/gtest.h>

#include "framework/core/text.h"
#include "game/player/player_list.h"
#include "game/resource/media.h"
#include "game/scenes/chapter_select.h"
#include "tests/game/scenes/front_scene_fixture.h"
#include "tests/support/memory_provider.h"

namespace {

using thv::CChapterSelectTask;
using thv::CSelectTask;

// Runs the chapter select scene one frame at a time and compares what it shows, which sounds it
// asks for and which scene change it leaves behind. Each test supplies its list first, because the
// scene is built with the name of the list as its argument; Open then steps the scene until it
// takes input. Keys go in through Press or Hold, and the results are read from the scene's
// getters, from se_ and from Change(). Player variables and the task list last through a whole
// test, so a second scene needs the task list cleared first.
std::string Chapter(int index, const std::string& inner = "")
{
    // The inner text is pasted in as it stands, so it has to be well-formed XML. Chapter(8) gives
    // index "8" and the name "Chapter 8", which the title checks rely on.
    return "<chapter index=\"" + std::to_string(index) + "\" name=\"Chapter " + std::to_string(index) +
           "\" img=\"chapter01.tml\" thumbnail=\"chapter01tn.tml\">" + inner + "</chapter>";
}

class ChapterSelectTest : public frontscene::FrontSceneTest {
protected:
    // The base SetUp has to come first, since it loads the state that receives the player list.
    // UseSampleUser also creates the memory provider that List and File write to.
    void SetUp() override
    {
        FrontSceneTest::SetUp();
        thv::CPlayer& player = UseSampleUser({1});
        ASSERT_TRUE(player.SelectHero(1));
        player.SetGameMode(1);
    }
    // A chapter list of its own, served from memory.
    void List(const std::string& chapters)
    {
        // Writing the same name again replaces the earlier text, so a test has one "test.scml" at
        // a time.
        File("test.scml", "<?xml version=\"1.0\"?><scml name=\"t\" hero=\"1\">" + chapters + "</scml>");
    }
    // The scene, past its opening fade.
    CChapterSelectTask* Open(const std::vector<std::string>& arguments = {"kail.scml"})
    {
        CChapterSelectTask* scene = Start(new CChapterSelectTask(arguments));
        // The state is compared as a member function pointer. Ten frames is an upper bound, so a
        // fade that never ends fails the check below instead of hanging the test.
        for (int i = 0; i < 10 && scene->GetState() != &CSelectTask::UpdateList; ++i)
            Frame(scene);
        EXPECT_EQ(scene->GetState(), &CSelectTask::UpdateList);
        return scene;
    }
    static const thv::CGuiBadgeImage& Icon(CChapterSelectTask* scene, int i)
    {
        // A bad index throws from at() and an item of another type throws from the reference cast,
        // so a wrong row fails the test instead of reading stray memory.
        return dynamic_cast<const thv::CGuiBadgeImage&>(*scene->GetItems().at(static_cast<std::size_t>(i)));
    }
    // A key held down (or let go) in both key tables.
    static void Hold(int vk, bool down)
    {
        // Unlike Press, this steps no frame, so a test can look at the scene between the press and
        // the release or hold two keys at once.
        platform::SetKeyDown(vk, 0, down);
        platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
    }
};

TEST_F(ChapterSelectTest, TheSampleListInIndexOrderWithItsBadgesAndLayout)
{
    CChapterSelectTask* scene = Open();
    // Chapter 3 waits behind its precondition; 1 answers "new", 2 nil.
    ASSERT_EQ(scene->GetItems().size(), 2u);
    EXPECT_FALSE(scene->HasResume());
    EXPECT_EQ(Icon(scene, 0).GetBadgeName(), "new");
    EXPECT_TRUE(Icon(scene, 0).HasBadge());
    EXPECT_EQ(Icon(scene, 1).GetBadgeName(), "");
    EXPECT_FALSE(Icon(scene, 1).HasBadge());
    EXPECT_EQ(scene->GetTitle().GetText(), "Chapter 1: Riverside");
    // The expected text goes through the same wrapping call, at 40 with "\r\n" breaks, because the
    // scene stores the description already wrapped.
    EXPECT_EQ(scene->GetDescription().GetText(),
              bren::WrapText("Kail wakes in the river town to news of slimes on the eastern meadow.", 40, "\r\n"));

    // The base's layout; the chapter select widens the title over both columns.
    EXPECT_EQ(scene->GetTitle().GetX(), 64);
    EXPECT_EQ(scene->GetTitle().GetY(), 72);
    // The title spans 64 to 576, the same right edge as the description (320 + 256). The
    // description ends at 108 + 260 = 368, four above the strip at 372.
    EXPECT_EQ(scene->GetTitle().GetWidth(), 512);
    EXPECT_EQ(scene->GetDescription().GetX(), 320);
    EXPECT_EQ(scene->GetDescription().GetY(), 108);
    EXPECT_EQ(scene->GetDescription().GetWidth(), 256);
    EXPECT_EQ(scene->GetDescription().GetHeight(), 260);
    EXPECT_EQ(scene->GetStrip().GetX(), 64);
    EXPECT_EQ(scene->GetStrip().GetY(), 372);
    EXPECT_EQ(scene->GetHelp().GetX(), 64);
    EXPECT_EQ(scene->GetHelp().GetY(), 448);
    EXPECT_EQ(scene->GetArrows().GetX(), 72);
    EXPECT_EQ(scene->GetArrows().GetWidth(), 496);
    EXPECT_EQ(scene->GetPicture().GetX(), 64);
    EXPECT_EQ(scene->GetPicture().GetY(), 108);
    EXPECT_EQ(Icon(scene, 0).GetX(), 110);
    EXPECT_EQ(Icon(scene, 0).GetY(), 384);
    // Neighbouring icons stand 62 apart: 110, then 172.
    EXPECT_EQ(Icon(scene, 1).GetX(), 172);
    EXPECT_EQ(scene->GetHelp().GetText(), thv::LookupText("chapterselect_inf"));
    Frames(scene, 3);
    Screen();
}

TEST_F(ChapterSelectTest, TheCursorStopsAtTheEndsAndScrollsPastSeven)
{
    std::string ten;
    for (int i = 1; i <= 10; ++i)
        ten += Chapter(i);
    List(ten);
    CChapterSelectTask* scene = Open({"test.scml"});
    ASSERT_EQ(scene->GetItems().size(), 10u);
    se_.clear();
    Press(scene, VK_LEFT); // at the start: nothing, no sound
    EXPECT_EQ(scene->GetCurrentIndex(), 0);
    EXPECT_TRUE(se_.empty());
    // Six steps from index 0 reach the seventh column, cursor 6, which is the last one before the
    // row has to scroll.
    for (int i = 0; i < 6; ++i)
        Press(scene, VK_RIGHT);
    EXPECT_EQ(scene->GetCursor(), 6);
    EXPECT_EQ(scene->GetScroll(), 0);
    EXPECT_EQ(scene->GetArrows().GetBounce(true).target, 0);
    // Press would run the release frame as well; holding the key by hand lets the arrow's bounce
    // be read right after the frame that scrolls.
    Hold(VK_RIGHT, true);
    Frame(scene);
    Hold(VK_RIGHT, false);
    EXPECT_EQ(scene->GetArrows().GetBounce(true).target, 4); // event 100 on the arrows
    Frame(scene);
    EXPECT_EQ(scene->GetCursor(), 6);
    EXPECT_EQ(scene->GetScroll(), 1);
    // The cursor stays in column 6 while the scroll becomes 1, so the index is 6 + 1 = 7 and the
    // title is that of the eighth chapter.
    EXPECT_EQ(scene->GetTitle().GetText(), "Chapter 8");
    // Seven entries of sound 4: one for each of the six cursor steps and one for the scrolling
    // step.
    EXPECT_EQ(se_, std::vector<std::int32_t>(7, 4));
    EXPECT_TRUE(scene->GetArrows().IsArrowEnabled(false));
    EXPECT_TRUE(scene->GetArrows().IsArrowEnabled(true));
    Press(scene, VK_RIGHT);
    Press(scene, VK_RIGHT);
    // Ten chapters less seven columns leave 3 as the largest scroll, and index 9 is cursor 6 plus
    // scroll 3.
    EXPECT_EQ(scene->GetScroll(), 3);
    Frame(scene);
    EXPECT_FALSE(scene->GetArrows().IsArrowEnabled(true));
    se_.clear();
    Press(scene, VK_RIGHT); // at the end
    EXPECT_EQ(scene->GetCurrentIndex(), 9);
    EXPECT_TRUE(se_.empty());
    // Left and right together step left.
    Hold(VK_RIGHT, true);
    // Both keys are down in the first of the two frames, which moves 9 to 8. In the second only
    // the right key is still held, and it must not move the cursor back.
    Press(scene, VK_LEFT);
    Hold(VK_RIGHT, false);
    EXPECT_EQ(scene->GetCurrentIndex(), 8);
    Frames(scene, 2);
    Screen();
}

TEST_F(ChapterSelectTest, DecideRunsTheStartScriptAndEntersTheBeginMapAfterTheFade)
{
    // The start script is the source of the map and state expected below; chapter 2 has none, so
    // the values can come only from the chosen chapter.
    List(Chapter(1, "<start>var.set('rgBeginMpml', '01_town.mpml') var.set('rgBeginState', '2')</start>") +
         Chapter(2));
    CChapterSelectTask* scene = Open({"test.scml"});
    se_.clear();
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, std::vector<std::int32_t>{2});
    EXPECT_EQ(scene->GetChosen(), 0);
    // Frames stops early on the remove flag, so getting both flags back shows that the scene ended
    // within the 20 frames and did not just run out of them.
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdMap);
    EXPECT_EQ(Change()->Arguments(), (std::vector<std::string>{"01_town.mpml", "2"}));
}

TEST_F(ChapterSelectTest, CancelGoesBackToTheCharacterSelect)
{
    // Open would step past the fade, so the scene is started directly to press a key while the
    // fade still runs.
    CChapterSelectTask* scene = Start(new CChapterSelectTask({"kail.scml"}));
    // Input during the opening fade is ignored.
    EXPECT_EQ(Press(scene, VK_BACK), bren::kTaskStop);
    // The state is still null after both frames of the press, so the key was neither handled nor
    // kept for later.
    EXPECT_EQ(scene->GetState(), nullptr);
    Frames(scene, 10);
    se_.clear();
    Press(scene, VK_BACK);
    EXPECT_EQ(se_, std::vector<std::int32_t>{3});
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdCharacterSelect);
    EXPECT_TRUE(Change()->Arguments().empty());
    EXPECT_TRUE(Change()->wait.empty());
}

TEST_F(ChapterSelectTest, TheResumeEntryLeadsAndOtherChaptersAskFirst)
{
    List(Chapter(1, "<start>var.set('g_started', 1)</start>") +
         Chapter(2, "<start>var.set('g_started', 2)</start><plot>Storm.</plot>"));
    // These variables have to be set before the scene opens; the saved index 2 is what makes the
    // resume entry stand for "Chapter 2".
    thv::GetPlayer().GetVariable("scChapterIndex").SetInt(2);
    thv::GetPlayer().GetVariable("rgBeginMpml").SetString("02_field.mpml");
    thv::GetPlayer().GetVariable("rgBeginState").SetString("7");
    CChapterSelectTask* scene = Open({"test.scml"});
    ASSERT_TRUE(scene->HasResume());
    // The resume entry comes on top of the two chapters, so chapter 1 moves from index 0 to index
    // 1.
    ASSERT_EQ(scene->GetItems().size(), 3u);
    EXPECT_FALSE(Icon(scene, 0).HasBadge());
    EXPECT_EQ(scene->GetTitle().GetText(), thv::FillTextFormat(thv::LookupText("_saved_chapter"), "Chapter 2"));
    EXPECT_EQ(scene->GetDescription().GetText(), "Storm.");

    // Another chapter: the caution, whose "cancel" behaves like cancel.
    Press(scene, VK_RIGHT);
    se_.clear();
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, std::vector<std::int32_t>{54});
    EXPECT_EQ(scene->GetState(), &CSelectTask::SubInputState);
    Frames(scene, 5);
    EXPECT_EQ(scene->GetCaution().GetDrawAlpha(), 255);
    Screen();
    // Down moves to the second choice with sound 4, and Return there gives sound 3, the one cancel
    // makes in the list.
    Press(scene, VK_DOWN);
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{54, 4, 3}));
    EXPECT_EQ(scene->GetState(), &CSelectTask::UpdateList);
    EXPECT_EQ(scene->GetCurrentIndex(), 1);
    Frames(scene, 5);
    EXPECT_EQ(scene->GetCaution().GetDrawAlpha(), 0);

    // The resume entry starts no chapter script and goes where the saved state points.
    Press(scene, VK_LEFT);
    Press(scene, VK_RETURN);
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->Arguments(), (std::vector<std::string>{"02_field.mpml", "7"}));
    // Both chapters' start scripts set this variable, so an empty text proves that neither ran.
    EXPECT_EQ(thv::GetPlayer().GetVariable("g_started").ToText(), "");

    // "start_chapter" in the caution starts the chapter with its script.
    bren::GetTaskManager().Clear();
    scene = Open({"test.scml"});
    Press(scene, VK_RIGHT);
    Press(scene, VK_RETURN);
    // The first Return opens the caution and this one takes its first choice, without moving down.
    Press(scene, VK_RETURN);
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    EXPECT_EQ(thv::GetPlayer().GetVariable("g_started").ToText(), "1");
}

TEST_F(ChapterSelectTest, ArgumentsRunInOrderAndBadgesComeOnlyFromTheirOwnScript)
{
    // A failing state script gives no badge even after a "new".
    List(Chapter(1, "<state>return 'new'</state>") + Chapter(2, "<state>error('broken')</state>") +
         Chapter(3, "<state>return 'clear'</state>") + Chapter(4, "<state>return 5</state>"));
    File("mark.lua", "var.set('g_marked', 1)");
    CChapterSelectTask* scene = Open({"mark.lua", "test.scml"});
    EXPECT_EQ(thv::GetPlayer().GetVariable("g_marked").ToText(), "1");
    ASSERT_EQ(scene->GetItems().size(), 4u);
    // Index 1 fails with an error and index 3 returns a number instead of a text; both must end up
    // without a badge.
    const char* badges[] = {"new", "", "clear", ""};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Icon(scene, i).GetBadgeName(), badges[i]) << i;

    // The pulse falls from 255 to 128 over 30 drawn frames and rises back; a pulse once a
    // drawn frame, so the lowest comes 30 frames after the highest.
    const thv::CGuiBadgeImage& icon = Icon(scene, 0);
    EXPECT_FALSE(Icon(scene, 1).HasBadge());
    std::vector<int> pulse;
    // Falling and rising take 60 frames together, so 90 samples hold a full cycle wherever the
    // pulse starts.
    for (int i = 0; i < 90; ++i) {
        Frame(scene);
        pulse.push_back(icon.GetPulse());
    }
    const auto low = std::min_element(pulse.begin(), pulse.end()) - pulse.begin();
    EXPECT_EQ(pulse[static_cast<std::size_t>(low)], 128);
    // The highest value lies half a cycle from the lowest, and the side is chosen to stay inside
    // the samples: a low at 10 looks at 40, a low at 45 looks at 15.
    const std::size_t high = static_cast<std::size_t>(low < 30 ? low + 30 : low - 30);
    EXPECT_EQ(pulse[high], 255);
}

TEST_F(ChapterSelectTest, AnEmptyListShowsNothingRefusesDecideAndStillCancels)
{
    List(Chapter(1, "<precondition>return false</precondition>"));
    CChapterSelectTask* scene = Open({"test.scml"});
    EXPECT_TRUE(scene->GetItems().empty());
    EXPECT_EQ(scene->GetTitle().GetText(), "");
    se_.clear();
    Press(scene, VK_RETURN);
    Press(scene, VK_RIGHT);
    // The single entry belongs to Return; the right key adds no sound because there is nothing to
    // move to.
    EXPECT_EQ(se_, std::vector<std::int32_t>{25});
    EXPECT_EQ(scene->GetState(), &CSelectTask::UpdateList);
    Press(scene, VK_BACK);
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdCharacterSelect);
}

} // namespace
