/*
 * Drives the in-game menu above a field scene frame by frame and checks what it answers. A test
 * opens field and menu, steps frames until the dimming is over, sends keys, then steps on until
 * the answer differs from bren::kTaskStop. The final flags and the tasks left in the manager show
 * what the chosen entry did. The sound manager is stepped with the menu, because quitting waits
 * for the music to fade.
 */
#include <gtest/gtest.h>

#include "game/scenes/field_task.h"
#include "game/scenes/scene_tasks.h"
#include "game/scenes/system_menu_task.h"
#include "platform/window/messages.h"
#include "tests/game/scenes/flow_fixture.h"

namespace {

using thv::CSystemMenuTask;

class SystemMenuTest : public flowtest::FlowTest {
protected:
    // A field on the title map below, then the menu pushed on top as the application does.
    CSystemMenuTask* Open()
    {
        field_ = new thv::CFieldTask();
        bren::GetTaskManager().Push(bren::MakeTaskHandle(field_));
        field_->Begin("title01.mpml", "0", "", false);
        auto* menu = new CSystemMenuTask();
        bren::GetTaskManager().Push(bren::MakeTaskHandle(menu));
        return menu;
    }
    // One frame of the menu with the key held down (0: none).
    static DWORD Frame(CSystemMenuTask& menu, int vk = 0)
    {
        // The key is down during Step and up again before Update, so one call is one press.
        // Pressing the same key twice needs a frame without it in between.
        if (vk)
            flowtest::Key(vk, true);
        const DWORD flags = menu.Step();
        if (vk)
            flowtest::Key(vk, false);
        menu.Update();
        thv::GetSoundManager().Step();
        return flags;
    }
    // Returns void because ASSERT_TRUE needs it. A failure here ends this helper and not the
    // calling test.
    static void DimIn(CSystemMenuTask& menu)
    {
        for (int i = 0; i < 8 && !menu.IsTakingInput(); ++i)
            Frame(menu);
        ASSERT_TRUE(menu.IsTakingInput());
    }
    // Frames until the answer is not 8.
    static DWORD Leave(CSystemMenuTask& menu, int* frames = nullptr)
    {
        // The limit keeps a menu that does not leave from hanging the run. In that case kTaskStop
        // comes back, which no caller expects, and frames stays unwritten.
        for (int i = 1; i <= 300; ++i)
            if (const DWORD flags = Frame(menu); flags != bren::kTaskStop) {
                if (frames)
                    *frames = i;
                return flags;
            }
        return bren::kTaskStop;
    }

    thv::CFieldTask* field_ = nullptr;
};

TEST_F(SystemMenuTest, EntriesFollowThePlayerAndReturnIsLitFirst)
{
    const struct {
        bool user;
        std::vector<std::int32_t> ids;
    } cases[] = {{false, {0, 2, 3}}, {true, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        if (c.user)
            TwoPlayers();
        CSystemMenuTask* menu = Open();
        EXPECT_EQ(menu->GetEntryIds(), c.ids) << c.user;
        const auto& buttons = menu->GetButtons().GetWidgets();
        ASSERT_EQ(buttons.size(), c.ids.size());
        // Position -1 counts from the end: "return" is the last entry. Going up from it leads to
        // quit, then mode select, then title.
        EXPECT_EQ(menu->GetButtons().GetActiveWidget(), &menu->GetButtons().GetWidgetAt(-1));
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->GetX(), 192);
            EXPECT_EQ(buttons[i]->GetY(), 188 + 36 * static_cast<int>(i));
        }
        EXPECT_EQ(menu->GetChosen(), CSystemMenuTask::kReturn);
    }
}

TEST_F(SystemMenuTest, EscapeIsIgnoredWhileDimmingThenReturnResumesTheScene)
{
    CSystemMenuTask* menu = Open();
    // Escape is held in each of the five frames, and the menu must neither take input before them
    // nor answer anything but "go on".
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(menu->IsTakingInput()) << i;
        EXPECT_EQ(Frame(*menu, VK_ESCAPE), DWORD(bren::kTaskStop));
    }
    EXPECT_TRUE(se_.empty()) << "no close while dimming";
    DimIn(*menu);
    EXPECT_EQ(Frame(*menu, 13), DWORD(bren::kTaskStop)); // decide on "return"
    EXPECT_EQ(se_, std::vector<std::int32_t>{3});
    EXPECT_EQ(Leave(*menu), DWORD(bren::kTaskRemove | bren::kTaskStop));
    EXPECT_EQ(menu->GetChosen(), CSystemMenuTask::kReturn);
    EXPECT_FALSE(thv::GetSoundManager().IsBgmIdle()) << "the scene's music plays on";
    // Down from the last entry does not wrap round.
    CSystemMenuTask* again = Open();
    DimIn(*again);
    // Sound 3 of the first menu is still in the list. Without clearing it, an empty list could not
    // show that Down did nothing.
    se_.clear();
    Frame(*again, VK_DOWN);
    EXPECT_TRUE(se_.empty());
}

TEST_F(SystemMenuTest, AnEscapeWhileOpenClosesTheMenuAndNeverReachesTheApplication)
{
    CSystemMenuTask* menu = Open();
    // Starts at a value other than 0, so the check below proves that OnMessage wrote the result.
    LRESULT result = 5;
    EXPECT_TRUE(menu->OnMessage(result, nullptr, WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(menu->OnMessage(result, nullptr, WM_KEYDOWN, 13, 0));
    DimIn(*menu);
    Frame(*menu, VK_ESCAPE);
    EXPECT_EQ(se_, std::vector<std::int32_t>{3});
    EXPECT_EQ(Leave(*menu), DWORD(bren::kTaskRemove | bren::kTaskStop));
}

TEST_F(SystemMenuTest, QuitWaitsUntilTheMusicIsIdle)
{
    CSystemMenuTask* menu = Open();
    // Music the field does not own (the map's own stops at once when the menu leaves).
    thv::GetSoundManager().PlayBgm("logo.ogg");
    DimIn(*menu);
    Frame(*menu, VK_UP);
    EXPECT_EQ(se_, std::vector<std::int32_t>{4});
    Frame(*menu, 13);
    EXPECT_EQ(se_.back(), 3);
    int frames = 0;
    EXPECT_EQ(Leave(*menu, &frames), DWORD(bren::kTaskQuit | bren::kTaskStop));
    EXPECT_TRUE(thv::GetSoundManager().IsBgmIdle());
    EXPECT_GT(frames, 20) << "the music fade outlasts the 5-frame black fade";
}

TEST_F(SystemMenuTest, GoTitleAndGoSelectDropTheScenesForTheirChange)
{
    const struct {
        int ups;
        std::int32_t target;
        std::vector<std::string> arguments;
    } cases[] = {{2, thv::kTaskIdModeSelect, {"PlayerReload"}}, {3, thv::kTaskIdTitle, {}}};
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        se_.clear();
        // With the two players the menu has four entries. Without them it has three, and three
        // steps up from the last would pass the first.
        TwoPlayers();
        CSystemMenuTask* menu = Open();
        bren::GetTaskManager().PushBack(bren::MakeTaskHandle(new thv::CFieldTask())); // an overlay below
        DimIn(*menu);
        for (int i = 0; i < c.ups; ++i) {
            Frame(*menu, VK_UP);
            Frame(*menu); // released between presses
        }
        Frame(*menu, 13);
        EXPECT_EQ(se_.back(), 2);
        EXPECT_EQ(Leave(*menu), 44u);
        // Field, menu and overlay were three tasks; both scenes are gone and the change is new.
        // The menu is still counted because the test calls Step itself and nothing acts on its
        // answer.
        ASSERT_EQ(bren::GetTaskManager().Count(), 2u) << "the menu and its change";
        auto* change = dynamic_cast<thv::CTaskChange*>(bren::GetTaskManager().Bottom().get());
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->GetTargetId(), c.target);
        EXPECT_EQ(change->Arguments(), c.arguments);
    }
}

} // namespace
