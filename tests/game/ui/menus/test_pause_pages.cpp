/*
 * Drives the pause menu's pages one frame at a time with chosen key words and checks cursor,
 * texts, sounds and the closing of the menu. The usual order is to open a page through the
 * fixture, cast the current page to its type, let frames pass without keys, clear the recorded
 * sounds and then press, so that only new sounds are compared. The last two tests open no page:
 * they hand a recording sink to the status panel's drawing functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/task_manager.h"
#include "framework/core/text.h"
#include "game/scenes/field_task.h"
#include "game/scenes/scene_tasks.h"
#include "game/ui/menus/status_page.h"
#include "game/item/item_stats.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "tests/game/ui/menus/pause_fixture.h"

namespace {

using menutest::PauseMenuTest;

// Records what the status panel draws.
struct Recorder : thv::CStatusTextSink {
    // Keeps a copy of each text in drawing order, so an index into texts is the turn in which it
    // was drawn.
    void Put(const thv::CStatusText& t) override { texts.push_back(t); }
    std::vector<thv::CStatusText> texts;
};

// ---- page base

TEST_F(PauseMenuTest, AKeyHeldWhenThePageOpensActsOnlyAfterItIsPressedAgain)
{
    Open(thv::kPauseAiHelp);
    auto& page = dynamic_cast<thv::CAiHelpPage&>(*pause->GetCurrentPage());
    Steps(5, 0x20);
    EXPECT_TRUE(page.IsRunning());
    EXPECT_FALSE(pause->IsClosing());
    // The 0x20 above was down from the page's first frame, so it did not count. One frame without
    // it ends the hold and makes the next 0x20 a new press.
    Step(0);
    sounds.clear();
    Step(0x20);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    Steps(6);
    EXPECT_TRUE(pause->IsClosing()) << "the page's end closes a menu opened at the page";
}

TEST_F(PauseMenuTest, AnEmptyPageFinishesOnTheFirstFrameAfterCloseAndTellsTheMenu)
{
    OpenList();
    thv::CEmptyPauseMenuPage page(*pause, thv::kPauseBbs);
    EXPECT_TRUE(page.GetWidgets().empty());
    // The list must be hidden before the page ends, otherwise its being visible at the end would
    // prove nothing.
    pause->GetPanel()->Close();
    Steps(6);
    ASSERT_TRUE(pause->GetPanel()->IsHidden());
    // Close() is only a request: the page still runs until its next Update(), which ends it and
    // tells the menu.
    page.Close();
    EXPECT_TRUE(page.IsRunning());
    page.Update();
    EXPECT_FALSE(page.IsRunning());
    // OnPageClosed slid the list back in.
    EXPECT_FALSE(pause->GetPanel()->IsHidden());
}

// ---- AI help

TEST_F(PauseMenuTest, AiHelpRowsRunToTheFirstEmptyTitleAndTheLabelFollowsTheCursor)
{
    SetText("aiht00", "Partners");
    SetText("aiht01", "Orders");
    // The empty third title ends the rows: 00 and 01 are taken, so the count is 2.
    SetText("aiht02", "");
    SetText("aih00", "help zero");
    SetText("aih01", "help one");
    Open(thv::kPauseAiHelp);
    auto& page = dynamic_cast<thv::CAiHelpPage&>(*pause->GetCurrentPage());
    ASSERT_EQ(page.GetList().GetCount(), 2);
    EXPECT_EQ(dynamic_cast<thv::CGuiTextItem&>(*page.GetList().GetItem(0)).GetText().GetText(), " 1 - Partners");
    EXPECT_EQ(page.GetLabel().GetText(), "help zero");
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_PM_AIHelp"));
    Step(0);
    sounds.clear();
    Press(0x2);
    // After a move the label holds the row's text, a blank line and its help; at opening it held
    // the help alone.
    EXPECT_EQ(page.GetLabel().GetText(), " 2 - Orders\n\nhelp one");
    EXPECT_EQ(sounds, std::vector<std::int32_t>({4}));
}

TEST_F(PauseMenuTest, AiHelpWithAMissingTitleKeyGoesOnAndAnEmptyFirstTitleGivesNoRows)
{
    // The sample's table ends at row 3; a missing key reads as the key, so rows go on to 100.
    SetText("aiht03", "aiht03");
    thv::GetStringTable().Put("aiht03").text = "aiht03";
    {
        // The block ends the life of the page reference together with the menu it points into,
        // before the next one opens.
        Open(thv::kPauseAiHelp);
        auto& page = dynamic_cast<thv::CAiHelpPage&>(*pause->GetCurrentPage());
        ASSERT_GE(page.GetList().GetCount(), 5);
        EXPECT_EQ(page.GetList().GetCount(), 100);
        EXPECT_EQ(dynamic_cast<thv::CGuiTextItem&>(*page.GetList().GetItem(5)).GetText().GetText(), " 6 - aiht05");
        pause.release();
    }
    // With an empty first title the scan stops at once. The label still shows the first help text,
    // and a press of down has no row to go to, so it stays.
    SetText("aiht00", "");
    Open(thv::kPauseAiHelp);
    auto& page = dynamic_cast<thv::CAiHelpPage&>(*pause->GetCurrentPage());
    EXPECT_EQ(page.GetList().GetCount(), 0);
    EXPECT_EQ(page.GetLabel().GetText(), thv::LookupText("aih00"));
    Step(0);
    Press(0x2);
    EXPECT_EQ(page.GetLabel().GetText(), thv::LookupText("aih00"));
}

// ---- leave page

TEST_F(PauseMenuTest, TheLeavePageAnswersNoByDefaultAndYesAfterUp)
{
    Open(thv::kPauseSelect);
    auto& page = dynamic_cast<thv::CSelectTitlePage&>(*pause->GetCurrentPage());
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_PM_Select"));
    Step(0);
    sounds.clear();
    Step(0x10);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    EXPECT_FALSE(page.IsSwitching());
    Steps(6);
    EXPECT_TRUE(pause->IsClosing());
    pause.release();

    Open(thv::kPauseTitle);
    auto& title = dynamic_cast<thv::CSelectTitlePage&>(*pause->GetCurrentPage());
    EXPECT_FALSE(title.IsToSelect());
    Step(0);
    sounds.clear();
    // Up moves from no to yes with sound 4; the confirm after it adds sound 3, and as nothing is
    // cleared in between the list reads 4, 3.
    Press(0x1);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({4}));
    Step(0x10);
    EXPECT_TRUE(title.IsSwitching());
    EXPECT_EQ(sounds, std::vector<std::int32_t>({4, 3}));
}

// After "yes": nothing changes while the music plays or the black picture fades in; then the
// task list keeps its top, the field ends with word 28 and the scene change goes before it.
TEST_F(PauseMenuTest, AfterYesTheLeavePageWaitsForTheMusicAndTheBlackThenChangesScene)
{
    struct Case {
        std::int32_t kind;
        std::int32_t target;
        std::vector<std::string> arguments;
    };
    for (const Case& c : {Case{thv::kPauseSelect, thv::kTaskIdModeSelect, {"PlayerReload"}},
                          Case{thv::kPauseTitle, thv::kTaskIdTitle, {}}}) {
        bren::ITaskManager& tasks = bren::GetTaskManager();
        tasks.Clear();
        // The field that owns the scene, with a task above and one below it.
        auto* field = new thv::CFieldTask();
        bren::ref_object<bren::ITask> fieldTask = bren::MakeTaskHandle(field);
        tasks.PushBack(fieldTask);
        // The list is now the field on top and a change to kTaskIdQuit at the bottom. The page
        // must turn it into the new change on top and the field at the bottom: the count stays 2,
        // so the checks below look at both ends as well.
        tasks.PushBack(bren::MakeTaskHandle(new thv::CTaskChange(thv::kTaskIdQuit)));
        thv::CSceneTask* oldOwner = scene->GetOwner();
        scene->SetOwner(field);

        Open(c.kind);
        auto& page = dynamic_cast<thv::CSelectTitlePage&>(*pause->GetCurrentPage());
        Step(0);
        Press(0x1);
        Step(0x10);
        ASSERT_TRUE(page.IsSwitching());
        Steps(3);
        EXPECT_EQ(tasks.Count(), 2u) << "the black picture is still fading in";
        Steps(3);
        // The owner goes back before the ASSERT lines that follow, because a failed one leaves the
        // test at once and would skip it.
        scene->SetOwner(oldOwner);
        ASSERT_EQ(tasks.Count(), 2u);
        auto* change = dynamic_cast<thv::CTaskChange*>(tasks.Top().get());
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->GetTargetId(), c.target);
        EXPECT_EQ(change->Arguments(), c.arguments);
        EXPECT_EQ(tasks.Bottom().get(), fieldTask.get());
        EXPECT_EQ(field->passFlags, 28u);
        // Nothing more happens while the page waits for the scene to go.
        Steps(2);
        EXPECT_EQ(tasks.Count(), 2u);
        pause.release();
        tasks.Clear();
    }
}

// ---- status page

TEST_F(PauseMenuTest, PageButtonsCycleTheTabsOnlyAfterThePanelFadeAndRepeatWhenHeld)
{
    Open(thv::kPauseStatus);
    auto& page = dynamic_cast<thv::CStatusPage&>(*pause->GetCurrentPage());
    EXPECT_EQ(page.GetCurrentTab(), 's');
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_status_status"));
    Steps(6);
    sounds.clear();
    // 0x400 goes forward through s, j, p and back to s; 0x200 goes the other way, so from s it
    // gives p.
    Press(0x400);
    EXPECT_EQ(page.GetCurrentTab(), 'j');
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_status_jobskill"));
    EXPECT_EQ(sounds, std::vector<std::int32_t>({4}));
    // The panel is still fading out: ignored.
    Press(0x400);
    EXPECT_EQ(page.GetCurrentTab(), 'j');
    Steps(4);
    Press(0x400);
    EXPECT_EQ(page.GetCurrentTab(), 'p');
    Steps(4);
    Press(0x400);
    EXPECT_EQ(page.GetCurrentTab(), 's');
    Steps(5);
    Press(0x200);
    EXPECT_EQ(page.GetCurrentTab(), 'p');
    Steps(5);
    // Held: one switch on the press, then repeats once held past 10 frames.
    sounds.clear();
    // Over 24 held frames the press gives the first sound and the repeats at least two more; the
    // exact rate is left open.
    Steps(24, 0x200);
    EXPECT_GE(sounds.size(), 3u);
}

TEST_F(PauseMenuTest, F2ClosesTheStatusPageLikeCancel)
{
    // The keyboard is read too.
    thv::MenuInputPoll() = [](bren::CInputDevice& device) {
        device.Poll(nullptr);
        device.PushPadWord(0);
    };
    Open(thv::kPauseStatus);
    Steps(2);
    sounds.clear();
    // 113 is F2's virtual key code. Both the key state and the key message are fed, for the press
    // and again for the release, so the key does not stay down.
    platform::SetKeyDown(113, 0, true);
    platform::ApplyKeyMessage(WM_KEYDOWN, 113, 0);
    Step(0);
    platform::SetKeyDown(113, 0, false);
    platform::ApplyKeyMessage(WM_KEYUP, 113, 0);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    Steps(6);
    EXPECT_TRUE(pause->IsClosing());
}

TEST_F(PauseMenuTest, SignedValuesClampToTheLimitAndColourTheirSign)
{
    struct Case {
        std::int32_t value;
        char unit;
        bool signedDisplay;
        // The value is held between -limit and limit; -1 means no limit, so 250 stays 250.
        std::int32_t limit;
        std::vector<thv::CStatusText> texts;
    };
    // With signedDisplay the sign is part of one text. Without it the sign is drawn alone at x =
    // 10 and the amount at 10 + 6 = 16, in the same colour: 150 at limit 100 becomes "+" and "
    // 100%". Zero has no sign and gives one white text. A value cut at the lower end keeps the
    // negative colour, and a blank unit adds no character.
    const Case cases[] = {
        {150, '%', true, 100, {{10, 5, thv::kStatAtLimit, "  100%"}}},
        {-150, '%', true, 100, {{10, 5, thv::kStatNegative, " -100%"}}},
        {150, '%', false, 100, {{10, 5, thv::kStatAtLimit, "+"}, {16, 5, thv::kStatAtLimit, " 100%"}}},
        {-7, '%', false, 100, {{10, 5, thv::kStatNegative, "-"}, {16, 5, thv::kStatNegative, "   7%"}}},
        {42, '%', true, 100, {{10, 5, thv::kStatPositive, "   42%"}}},
        {0, '%', false, 100, {{10, 5, thv::kStatWhite, "   0%"}}},
        {250, ' ', true, -1, {{10, 5, thv::kStatPositive, "   250"}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        thv::DrawSignedValue(r, 10, 5, c.value, c.unit, c.signedDisplay, c.limit);
        ASSERT_EQ(r.texts.size(), c.texts.size()) << c.value;
        for (std::size_t i = 0; i < r.texts.size(); ++i) {
            EXPECT_EQ(r.texts[i].x, c.texts[i].x) << c.value;
            EXPECT_EQ(r.texts[i].colour, c.texts[i].colour) << c.value << " " << i;
            EXPECT_EQ(r.texts[i].text, c.texts[i].text) << c.value << " " << i;
        }
    }
}

TEST_F(PauseMenuTest, BaseStatsShowTheirFullValueAndTheEquipmentBonus)
{
    for (const auto& [full, colour] : std::vector<std::pair<std::int32_t, std::uint32_t>>{
             {0, thv::kStatWhite}, {-3, thv::kStatNegative}, {12, thv::kStatPositive}}) {
        Recorder r;
        thv::DrawBaseStatLine(r, 0, 0, full, full, 0, "Str");
        ASSERT_GE(r.texts.size(), 3u);
        // The name and empty brackets are drawn first and the numbers over them: the full value at
        // x = 36, the base at x = 72, inside the brackets.
        EXPECT_EQ(r.texts[0].text, "Str        (            )");
        EXPECT_EQ(r.texts[1].x, 36);
        EXPECT_EQ(r.texts[1].text, bren::FormatString("%4d", full));
        EXPECT_EQ(r.texts[1].colour, colour);
    }
    // The base column has no limit and no unit.
    Recorder r;
    thv::DrawBaseStatLine(r, 0, 0, 500, 520, 0, "Dex");
    EXPECT_EQ(r.texts[2].text, "   500");
    EXPECT_EQ(r.texts[2].x, 72);

    // The bonus sums slots 80, 90, 30, 40 and 50 of the hero's equipment: every slot counted
    // once, whatever else the hero wears.
    thv::CHero& hero = Hero();
    std::array<std::int32_t, 6> expected{};
    for (std::uint8_t slot : {80, 90, 30, 40, 50}) {
        const thv::ItemRef item = hero.GetEquipped(slot);
        // An empty slot, or an item that is not a CStatItem, gives a null pointer and adds
        // nothing.
        if (const auto* stats = item.empty() ? nullptr : dynamic_cast<const thv::CStatItem*>(item.get()))
            for (std::size_t i = 0; i < 6; ++i) {
                // 4u << i runs through 4, 8, 16, 32, 64 and 128, one flag bit for each of the six
                // stats.
                const thv::CItemStatEntry& e = thv::EntryForFlagBit(stats->GetStats(), 4u << i);
                expected[i] += e.base + e.bonus;
            }
    }
    EXPECT_EQ(thv::EquipmentStatBonus(hero), expected);
    // The whole panel: job line first, money last.
    Recorder all;
    thv::DrawHeroStatus(all, hero, 100, 50);
    ASSERT_FALSE(all.texts.empty());
    EXPECT_EQ(all.texts.front().y, 50);
    EXPECT_EQ(all.texts.back().y, 50 + 294);
    EXPECT_NE(all.texts.back().text.find(std::to_string(hero.GetMoney())), std::string::npos);
    EXPECT_EQ(all.texts[1].text, bren::FormatString("%-16s%4d/%4d", "HP/MaxHP", 84, 120));
}

} // namespace
