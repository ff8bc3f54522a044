/*
 * Steps the title scene by hand and checks its layout, its pulsing glow, its answer to keys and
 * what leaving it does to the program's state. Tests that need the scene change afterwards push
 * the title on the task manager; the others use a local one. A decision starts a fade, and the
 * title goes on answering bren::kTaskStop until that is over. The sound manager has to be stepped
 * alongside, or the music fade that quitting waits for would not advance. The pulse behind the
 * glow is also tested alone, without the fixture.
 */
#include <gtest/gtest.h>

#include "framework/core/random.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/game_state.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/scenes/scene_tasks.h"
#include "game/scenes/title_task.h"
#include "game/ui/effects/smash_visual.h"
#include "game/ui/hud/hud.h"
#include "tests/game/scenes/flow_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using thv::CTitleTask;

TEST(PulseFader, SwingsBetweenItsEndsForEver)
{
    thv::CPulseFader pulse;
    // Goes from 0 to 160 in 60 advances and back in another 60, a period of 120. Divisions drop
    // the fraction: the first advance gives 160 * 1 / 60 = 2. The way down is reckoned from its
    // own start, so advance 61 gives 160 - 2 = 158, not the 157 of advance 59.
    pulse.Restart(0, 160, 60, 0);
    const struct {
        int advances;
        int level;
    } cases[] = {{1, 2}, {30, 80}, {59, 157}, {60, 160}, {61, 158}, {90, 80}, {120, 0}, {121, 2}, {180, 160}};
    // Carried over from case to case, so the advances in the table are totals since Restart and
    // must rise.
    int done = 0;
    for (const auto& c : cases) {
        for (; done < c.advances; ++done)
            pulse.Advance();
        EXPECT_EQ(pulse.level, c.level) << c.advances;
    }
    thv::CPulseFader once;
    // One leg counts as one repeat. The level reaches 100 on the second advance and stays there;
    // without the limit the fifth advance would stand at 50.
    once.repeatLimit = 1;
    once.Restart(0, 100, 2, 0);
    for (int i = 0; i < 5; ++i)
        once.Advance();
    EXPECT_EQ(once.level, 100);
    EXPECT_EQ(once.repeatCount, 1);
    EXPECT_EQ(thv::CPulseFader{}.level, 0);
    thv::CPulseFader mid;
    // The last argument is the position to start from: 10 + 10 * 2 / 4 = 15, before the first
    // Advance.
    mid.Restart(10, 20, 4, 2);
    EXPECT_EQ(mid.level, 15);
}

class TitleTest : public flowtest::FlowTest {
protected:
    // The plain pointer is for stepping the title directly. The manager holds the task, so the
    // pointer must not be used after the manager lets it go.
    CTitleTask* PushTitle()
    {
        auto* title = new CTitleTask();
        bren::GetTaskManager().Push(bren::MakeTaskHandle(title));
        return title;
    }
    // Holds the key for exactly one TitleStep. Neither Update nor the sound manager runs here, so
    // a music fade does not move during a press.
    static void Press(int vk, CTitleTask& title)
    {
        flowtest::Key(vk, true);
        title.TitleStep();
        flowtest::Key(vk, false);
    }
    // Steps (the sound manager with it) until the answer is not 8; the answer.
    static DWORD StepOut(CTitleTask& title, int limit = 300)
    {
        // The limit ends the loop if the title does not leave, and the kTaskStop returned then
        // fails the caller's check. On the step that answers, Update and the sound manager are no
        // longer run.
        for (int i = 0; i < limit; ++i) {
            const DWORD flags = title.TitleStep();
            if (flags != bren::kTaskStop)
                return flags;
            title.Update();
            thv::GetSoundManager().Step();
        }
        return bren::kTaskStop;
    }
};

TEST_F(TitleTest, LayoutAroundTheLogoAndTheTitleMap)
{
    CTitleTask title;
    ASSERT_TRUE(title.GetScene());
    EXPECT_EQ(title.GetScene()->GetMap()->GetName(), "title01.mpml");
    // The block of logo and menu is centred in 480 lines: 256 for the logo, then 92 for a gap of
    // 24, one row step of 36 and the last entry's 32. That gives (480 - 348) / 2 = 66, with the
    // entries at 346 and 382.
    const int y0 = (480 - (256 + 92)) >> 1;
    EXPECT_EQ(title.GetBaseLogo().GetX(), 64);
    EXPECT_EQ(title.GetBaseLogo().GetY(), y0);
    EXPECT_EQ(title.GetGlowLogo().GetX(), 64);
    EXPECT_EQ(title.GetGlowLogo().GetY(), y0);
    ASSERT_EQ(title.GetMenu().GetWidgets().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const bren::CGuiNode& entry = *title.GetMenu().GetWidgets()[std::size_t(i)];
        EXPECT_EQ(entry.GetX(), 256);
        EXPECT_EQ(entry.GetY(), y0 + 256 + 24 + 36 * i);
        EXPECT_EQ(entry.GetWidth(), 128);
        EXPECT_EQ(entry.GetHeight(), 32);
    }
    EXPECT_EQ(title.GetWidgets().size(), 5u) << "logo, glow, two entries, panel";
    EXPECT_EQ(title.GetMenu().GetActiveWidget(), &title.GetMenu().GetWidgetAt(0));
    EXPECT_EQ(title.GetGlowLogo().GetSprite().mode, 3) << "the glow adds light";
    EXPECT_NE(Log().find("CTitleTask(title01.mpml)"), std::string::npos);
}

TEST_F(TitleTest, TheGlowFollowsThePulseAndScriptImagesAreCleared)
{
    bren::ref_object<thv::CHud> hud = thv::GetPlayer().GetHud();
    ASSERT_TRUE(hud);
    // Both objects are loaded before the title is built, because building it is what has to empty
    // the two layers.
    hud->GetSpriteMonitor().LoadImage("default", "logo.tml", 1, 0);
    hud->GetSpriteMonitor().LoadFader("top", "black", 1, 0);
    CTitleTask title;
    EXPECT_TRUE(hud->GetSpriteMonitor().GetLayer("default").empty());
    EXPECT_TRUE(hud->GetSpriteMonitor().GetLayer("top").empty());
    // The glow runs one step behind the pulse: the first step shows level 0 and the second shows
    // 2. Step 61 shows the peak of 160 (0xA0), step 62 shows 158 (0x9E), and step 121 is back at
    // 0. The level goes into red, green and blue alike.
    const struct {
        int steps;
        D3DCOLOR colour;
    } cases[] = {{1, 0xFF000000u}, {2, 0xFF020202u}, {61, 0xFFA0A0A0u}, {62, 0xFF9E9E9Eu}, {121, 0xFF000000u}};
    int done = 0;
    for (const auto& c : cases) {
        for (; done < c.steps; ++done)
            title.TitleStep();
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(title.GetGlowLogo().GetSprite().vertices[corner].diffuse, c.colour) << c.steps;
    }
}

TEST_F(TitleTest, DecideDuringTheFadeInRestartsTheFadeOutAndCtrlPicksTheSound)
{
    for (bool ctrl : {false, true}) {
        se_.clear();
        CTitleTask title;
        for (int i = 0; i < 10; ++i)
            title.TitleStep();
        // The opening fade is partly done here, which makes the restart visible: the new fade
        // begins at 0 and not at the value reached.
        EXPECT_LT(title.GetPanel().GetFade().current, 255);
        EXPECT_GT(title.GetPanel().GetFade().current, 0);
        // Ctrl has to be down while the title steps on Enter. It is let go right after, so the key
        // state does not leak into later steps.
        platform::SetKeyDown(VK_CONTROL, VK_LCONTROL, ctrl);
        Press(13, title); // Enter
        platform::SetKeyDown(VK_CONTROL, VK_LCONTROL, false);
        EXPECT_TRUE(title.IsDecided());
        EXPECT_EQ(title.GetPanel().GetFade().start, 0);
        EXPECT_EQ(title.GetPanel().GetFade().target, 255);
        EXPECT_EQ(title.GetPanel().GetFade().count, 60);
        EXPECT_EQ(se_, std::vector<std::int32_t>{ctrl ? 56 : 1}) << ctrl;
        EXPECT_FALSE(title.GetMusicFade()) << "the music plays on";
        // Input after the decision is ignored.
        Press(VK_DOWN, title);
        EXPECT_EQ(se_.size(), 1u);
    }
}

TEST_F(TitleTest, StartChangesToTheUserSelectOnceTheFadeIsOver)
{
    CTitleTask* title = PushTitle();
    Press(13, *title);
    EXPECT_EQ(StepOut(*title), DWORD(bren::kTaskRemove | bren::kTaskStop));
    // The change lies at the bottom, under the title. The title is still counted, since the test
    // steps it directly and nothing takes it off.
    ASSERT_EQ(bren::GetTaskManager().Count(), 2u);
    auto* change = dynamic_cast<thv::CTaskChange*>(bren::GetTaskManager().Bottom().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdUserSelect);
}

// "start" restarts the shared generator and the smash visuals' own: the session draws the numbers
// of a fresh start.
TEST_F(TitleTest, StartRestartsTheSharedAndTheSmashGenerators)
{
    // Moves both generators away from their first number. Otherwise the checks below would pass
    // even if "start" restarted nothing.
    bren::GetRandom().Next();
    thv::CSmashVisual::Random().Next();
    CTitleTask* title = PushTitle();
    Press(13, *title);
    ASSERT_EQ(StepOut(*title), DWORD(bren::kTaskRemove | bren::kTaskStop));
    // A fresh generator with the same seed gives the reference. The shared and the smash generator
    // must both draw this number, so each is restarted by itself.
    const std::uint32_t first = bren::CMersenneTwister(4357).Next();
    EXPECT_EQ(bren::GetRandom().Next(), first);
    EXPECT_EQ(thv::CSmashVisual::Random().Next(), first);
}

// Back at the title after a user's session, "start" begins the next one as the program did: the
// tables read anew and the system user current.
TEST_F(TitleTest, StartAfterASessionReadsTheTablesAnewAndMakesTheSystemUserCurrent)
{
    // Counted before the extra record goes in, as the measure for the tables read anew.
    const std::int32_t heroes = thv::GetHeroTable().Count();
    // What a session leaves: a record written into a table and its user's list.
    thv::GetHeroTable().Put(900);
    bren::ref_object<thv::CPlayerList> users(new thv::CPlayerList());
    bren::ref_object<thv::CPlayer> user(new thv::CPlayer());
    user->SetUpSeat(-1);
    users->Append(user);
    thv::CGameState::GetInstance().SetPlayerList(users);
    // Makes sure the session's user is really the current one, or the change back to "system"
    // would prove nothing.
    ASSERT_NE(thv::GetPlayer().GetName(), "system");

    CTitleTask* title = PushTitle();
    Press(13, *title);
    EXPECT_EQ(StepOut(*title), DWORD(bren::kTaskRemove | bren::kTaskStop));
    // Its map and the characters on it point into the old tables: they end before those do.
    EXPECT_FALSE(title->GetScene());
    EXPECT_TRUE(title->GetEnteredPlayers().empty());
    EXPECT_EQ(thv::GetHeroTable().Count(), heroes);
    EXPECT_EQ(thv::GetHeroTable().Find(900), nullptr);
    EXPECT_EQ(thv::GetPlayer().GetName(), "system");
    EXPECT_NE(Log().find("CTitleTask: a new session"), std::string::npos);
}

TEST_F(TitleTest, QuitWaitsForTheMusicFadeThenEndsTheApplication)
{
    CTitleTask title;
    Press(VK_DOWN, title);
    EXPECT_EQ(se_, std::vector<std::int32_t>{4});
    title.TitleStep(); // released between presses
    Press(VK_DOWN, title); // no wrap-around past the last entry
    EXPECT_EQ(se_.size(), 1u);
    Press(13, title);
    EXPECT_EQ(se_.back(), 3);
    EXPECT_TRUE(title.GetMusicFade());
    int steps = 0;
    DWORD flags = bren::kTaskStop;
    // Written out instead of using StepOut because the number of steps is checked as well.
    for (; steps < 300 && flags == bren::kTaskStop; ++steps) {
        flags = title.TitleStep();
        title.Update();
        thv::GetSoundManager().Step();
    }
    EXPECT_EQ(flags, DWORD(bren::kTaskQuit | bren::kTaskStop));
    EXPECT_GE(steps, 60) << "the panel's 60 frames and the 2000 ms music fade";
}

// One title frame on the OpenGL device: the map behind, both logo layers, the two menu
// pictures and the version text with its shadow.
TEST_F(TitleTest, AFrameShowsTheLogosTheMenuAndTheVersionOverTheMap)
{
    CTitleTask title;
    // By now the pulse has advanced 149 times, 29 into its second round, so the glow stands at 160
    // * 29 / 60 = 77 and is visible.
    for (int i = 0; i < 150; ++i)
        title.TitleStep();
    ASSERT_TRUE(title.Update());
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(bren::CD3D8::GetInstance().GetDevice());
    thvtest::DumpFrameIfAsked(frame);
    auto gold = [](int r, int g, int b) { return r > 0xC0 && g > 0x90 && b < 0xA0 && r > b + 0x30; };
    auto light = [](int r, int g, int b) { return r > 0xD0 && g > 0xC0 && b > 0xA0; };
    auto white = [](int r, int g, int b) { return r > 0xF0 && g > 0xF0 && b > 0xF0; };
    auto dark = [](int r, int g, int b) { return r + g + b < 0x60; };
    // The same top line as in the layout test. The entries are therefore looked for at 66 + 280 =
    // 346 and 66 + 316 = 382.
    const int y0 = 66;
    EXPECT_GT(thvtest::CountPixels(frame, 64, y0 + 100, 512, 70, gold), 3000) << "the name in the logo";
    EXPECT_GT(thvtest::CountPixels(frame, 256, y0 + 280, 128, 32, light), 60) << "the start picture";
    // The second entry is not the active one and is drawn darker, so its limits lie below those of
    // the lit start picture.
    EXPECT_GT(thvtest::CountPixels(frame, 256, y0 + 316, 128, 32,
                                   [](int r, int g, int b) { return r > 0x70 && g > 0x68 && b > 0x50; }),
              40)
        << "the quit picture, dimmed";
    EXPECT_GT(thvtest::CountPixels(frame, 556, 460, 84, 20, white), 20) << "the version text";
    EXPECT_GT(thvtest::CountPixels(frame, 557, 461, 84, 20, dark), 5) << "its shadow";
    // The dusk sky of the title map above the logo.
    EXPECT_GT(thvtest::CountPixels(frame, 0, 0, 640, 30,
                                   [](int r, int g, int b) { return b > r && b > g && b > 0x30; }),
              640 * 25);
}

} // namespace
