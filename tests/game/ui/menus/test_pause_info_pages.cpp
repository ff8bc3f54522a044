/*
 * Checks what the quest, important-item and map pages of the pause menu show and how they end. The
 * quest page is fed by three player variables, the item page by the player's "important" store,
 * and the map page by a separate task in the global task manager. A page can be reached directly
 * with Open(kind), where its end closes the whole menu, or through OpenList and OpenPage, where
 * its end leads back to the entry list. The tests step the map task and take it off the task list
 * themselves, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/task_manager.h"
#include "game/data/quest_table.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/scenes/field_task.h"
#include "game/ui/menus/map_info_task.h"
#include "game/ui/menus/pause_info_pages.h"
#include "game/ui/widgets/gui_list.h"
#include "tests/game/ui/menus/pause_fixture.h"

namespace {

using menutest::PauseMenuTest;

// ---- quest page

TEST_F(PauseMenuTest, TheQuestPageShowsTheHerosQuestOrNone)
{
    // The expected texts are taken from the record itself, and the ASSERT stops the test before an
    // empty reference is followed.
    const bren::ref_object<thv::CQuestRecord> quest = thv::FindQuestRecord(1);
    ASSERT_FALSE(quest.empty()) << "the sample's first quest";
    SetText("qstst0", "Under way");
    SetText("qstst1", "Done");
    // The body is the state's text, a blank line, then the quest's second text.
    const std::string running = "Under way\n\n" + quest->text2;
    struct Case {
        const char* what;
        std::function<void(thv::CPlayer&)> set;
        std::string title, body;
    };
    // The return type must be spelled out: without it the lambda would return a copy, and the
    // setters would not reach the player's variable.
    const auto var = [](thv::CPlayer& p, const char* name) -> bren::CTypedValue& { return p.GetVariable(name); };
    // Two rules are covered. A quest shows only with an integer seed and an id found in the table;
    // the string "3" as seed gives the "none" title and an empty body. The state then picks the
    // text: the string "clear" reads as done, while another string or the integer 1 reads as under
    // way.
    const Case cases[] = {
        {"id and seed",
         [&](thv::CPlayer& p) { var(p, "hrQuestID").SetInt(1), var(p, "hrQuestSeed").SetInt(3); }, quest->text1, running},
        {"clear as a string",
         [&](thv::CPlayer& p) { var(p, "hrQuestID").SetInt(1), var(p, "hrQuestSeed").SetInt(3), var(p, "hrQuestState").SetString("clear"); },
         quest->text1, "Done\n\n" + quest->text2},
        {"another string",
         [&](thv::CPlayer& p) { var(p, "hrQuestID").SetInt(1), var(p, "hrQuestSeed").SetInt(3), var(p, "hrQuestState").SetString("failed"); },
         quest->text1, running},
        {"the int 1",
         [&](thv::CPlayer& p) { var(p, "hrQuestID").SetInt(1), var(p, "hrQuestSeed").SetInt(3), var(p, "hrQuestState").SetInt(1); },
         quest->text1, running},
        {"no seed", [&](thv::CPlayer& p) { var(p, "hrQuestID").SetInt(1), var(p, "hrQuestSeed").SetNil(); },
         thv::LookupText("qst_none"), ""},
        {"a seed that is no int",
         [&](thv::CPlayer& p) { var(p, "hrQuestID").SetInt(1), var(p, "hrQuestSeed").SetString("3"); },
         thv::LookupText("qst_none"), ""},
        {"an id no quest has",
         [&](thv::CPlayer& p) { var(p, "hrQuestID").SetInt(999), var(p, "hrQuestSeed").SetInt(3); },
         thv::LookupText("qst_none"), ""},
    };
    // The variables stay on the player between cases, so they are reset first; otherwise a state
    // or seed set by one case would decide the next.
    for (const Case& c : cases) {
        for (const char* name : {"hrQuestID", "hrQuestSeed", "hrQuestState"})
            Player().GetVariable(name).SetNil();
        c.set(Player());
        Open(thv::kPauseQuest);
        auto& page = dynamic_cast<thv::CQuestPage&>(*pause->GetCurrentPage());
        EXPECT_EQ(page.GetTitle().GetText(), c.title) << c.what;
        EXPECT_EQ(page.GetBody().GetText(), c.body) << c.what;
        EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_PM_Quest"));
        EXPECT_EQ(page.GetTitle().GetY(), 112);
        EXPECT_EQ(page.GetBody().GetY(), 148);
        // With its top at 148 the body ends at 368.
        EXPECT_EQ(page.GetBody().GetHeight(), 220);
        pause.release();
    }
}

TEST_F(PauseMenuTest, TheQuestPageClosesOnConfirmAndOnCancel)
{
    for (std::uint32_t button : {0x10u, 0x20u}) {
        OpenList();
        pause->OpenPage(thv::kPauseQuest);
        // This reference keeps the page alive after the menu has let go of it, so IsRunning can
        // still be asked below.
        bren::ref_object<thv::CPauseMenuPage> page = pause->GetCurrentPage();
        Step(0);
        sounds.clear();
        Step(button);
        EXPECT_EQ(sounds, std::vector<std::int32_t>({3})) << button;
        Steps(6);
        EXPECT_FALSE(page->IsRunning()) << button;
        EXPECT_TRUE(pause->GetCurrentPage().empty()) << button;
        EXPECT_FALSE(pause->IsClosing()) << "back at the entry list";
        pause.release();
    }
}

// ---- important page

thv::ItemRef Item(std::uint32_t id)
{
    thv::ItemRef item;
    return thv::CreateItem(item, id, 0);
}

TEST_F(PauseMenuTest, TheImportantPageListsTheItemsWithTheirConditionAndDescription)
{
    SetText("bad_condition", " (sealed)");
    // The store belongs to the player and may already hold items; it is emptied so that the count
    // of two below is exact.
    thv::CItemListBase& store = *Player().GetItemStore("important", false);
    store.Clear();
    ASSERT_TRUE(store.Add(Item(9001)));
    ASSERT_TRUE(store.Add(Item(9002)));
    Open(thv::kPauseImportant);
    auto& page = dynamic_cast<thv::CImportantPage&>(*pause->GetCurrentPage());
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_PM_Important"));
    EXPECT_EQ(page.GetView().GetCount(), 2);
    EXPECT_EQ(page.GetDescription().GetText(),
              "Town Pass\n\nA stamped pass: the river town's gate opens for its bearer.");
    // The description box ends at the lower edge of a 480-line screen.
    EXPECT_EQ(page.GetDescription().GetY() + page.GetDescription().GetHeight(), 480);
    Step(0);
    sounds.clear();
    Press(0x2);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({4}));
    // The failed condition's text on the name's line.
    EXPECT_EQ(page.GetDescription().GetText(),
              "Sealed Letter (sealed)\n\nA letter under the archivist's seal. It is not yours to open.");
    // An item of another kind: its name alone.
    store.Add(Item(1));
    // The item was added to the store while the page was open, so the view is refreshed before the
    // cursor moves on to the third row.
    page.GetView().Refresh();
    Press(0x2);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the next line then demands that nothing follows the blank line.
    EXPECT_EQ(page.GetDescription().GetText().rfind(Item(1)->GetName() + "\n\n", 0), 0u) << page.GetDescription().GetText();
    EXPECT_EQ(page.GetDescription().GetText(), Item(1)->GetName() + "\n\n");
    sounds.clear();
    Step(0x20);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
}

TEST_F(PauseMenuTest, APlayerWithoutImportantItemsGetsAnEmptyPage)
{
    Player().GetItemStore("important", false)->Clear();
    Open(thv::kPauseImportant);
    auto& page = dynamic_cast<thv::CImportantPage&>(*pause->GetCurrentPage());
    EXPECT_TRUE(page.GetView().IsEmpty());
    EXPECT_EQ(page.GetDescription().GetText(), "");
    Step(0);
    sounds.clear();
    // With no rows there is nothing to move to, so neither down nor right makes a sound or fills
    // the description.
    Press(0x2);
    Press(0x8);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(page.GetDescription().GetText(), "");
}

// ---- map page

// Releases every button, then taps cancel on the map viewer; the viewer's last answer.
DWORD CloseMap(bren::ITask& task, std::uint32_t& pad)
{
    auto& map = dynamic_cast<thv::CMapInfoTask&>(task);
    // The pad is the caller's variable, shared with the menu. The frame without buttons makes the
    // cancel after it a new press even if it was held before. The task is only stepped here:
    // taking it off the list is left to the caller.
    pad = 0;
    map.Step();
    pad = 0x20;
    return map.Step();
}

TEST_F(PauseMenuTest, TheMapPageWaitsForItsTaskListedBeforeTheHerosScene)
{
    // Without a listed hero scene the map cannot open: the menu plays 25 and gets no current page.
    OpenList();
    sounds.clear();
    pause->OpenPage(thv::kPauseMap);
    EXPECT_TRUE(pause->GetCurrentPage().empty()) << "the hero's scene is in no task list";
    EXPECT_EQ(sounds, std::vector<std::int32_t>({25}));
    pause.release();

    // Puts the hero's scene in the task list for the rest of the test, which the map page needs in
    // order to open.
    menutest::ListedHeroScene listed(*scene);
    bren::ITaskManager& tasks = bren::GetTaskManager();

    // From the entry list: the list stays open behind the map.
    OpenList();
    sounds.clear();
    pause->OpenPage(thv::kPauseMap);
    ASSERT_FALSE(pause->GetCurrentPage().empty());
    EXPECT_EQ(sounds, std::vector<std::int32_t>({2}));
    EXPECT_FALSE(pause->GetPanel()->IsHiddenOrHiding());
    ASSERT_EQ(tasks.Count(), 2u);
    // A counted reference, so the task can still be used after PopTop has taken it off the list.
    bren::ref_object<bren::ITask> task = tasks.Top();
    ASSERT_NE(dynamic_cast<thv::CMapInfoTask*>(task.get()), nullptr);
    EXPECT_EQ(tasks.Bottom().get(), static_cast<bren::ITask*>(listed.field));
    // The viewer asks to be removed and to stop the pass over the tasks; the test then does the
    // removal itself in place of the task manager.
    EXPECT_EQ(CloseMap(*task, pad), bren::kTaskRemove | bren::kTaskStop);
    tasks.PopTop(1);
    EXPECT_FALSE(pause->GetCurrentPage().empty()) << "the page sees the flag on its next frame";
    Steps(2);
    EXPECT_TRUE(pause->GetCurrentPage().empty()) << "no fade to wait for";
    EXPECT_FALSE(pause->IsClosing());
    pause.release();

    // Opened at the map (F1): leaving the map hands the input back at once, which closes the
    // menu, and the page goes with it.
    Open(thv::kPauseMap);
    // Held by the test so the page can be examined after the map's task has been fetched; it has
    // to be released before the last part.
    bren::ref_object<thv::CPauseMenuPage> page = pause->GetCurrentPage();
    ASSERT_NE(dynamic_cast<thv::CMapPage*>(page.get()), nullptr);
    task = tasks.Top();
    Step(0);
    EXPECT_TRUE(page->IsRunning());
    // No menu frame runs between this call and the check below, so the closing must be started
    // from within the map's own step.
    CloseMap(*task, pad);
    EXPECT_TRUE(pause->IsClosing()) << "at once";
    Steps(8);
    EXPECT_TRUE(pause->IsReleased());
    tasks.PopTop(1);

    // A menu that goes while its task is still listed is not reached by it.
    page.release();
    pause.release();
    Open(thv::kPauseMap);
    task = tasks.Top();
    // The map's task is now alive without the menu that opened it. Its closing step must finish
    // normally without touching that menu.
    pause.release();
    CloseMap(*task, pad);
    EXPECT_TRUE(dynamic_cast<thv::CMapInfoTask&>(*task).IsDone());
}

} // namespace
