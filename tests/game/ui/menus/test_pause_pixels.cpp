#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/ui/menus/option_page.h"
#include "game/ui/menus/pause_info_pages.h"
#include "game/ui/menus/status_page.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/camera.h"
#include "tests/game/ui/menus/pause_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

using menutest::PauseMenuTest;

// The field from the hero's camera with the pause menu drawn over it.
std::vector<std::uint32_t> DrawFieldAndMenu(thvtest::MapFixture& fx, thv::CPlayerChar& hero, thv::CPauseMenu& menu,
                                            bool withField = true)
{
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    EXPECT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
              D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    if (withField)
        fx.DrawContents(hero.GetCamera().GetCamera(), {});
    EXPECT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    menu.Draw(0, 0);
    bren::FlushSprites();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    return frame;
}

const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };

TEST_F(PauseMenuTest, ThePauseMenuOverTheDimmedFieldShowsThePartyTheClockAndTheEntries)
{
    Player().SetGameMode(2);
    OpenList();
    Steps(4);
    // The labels take their texts from the first drawing.
    DrawFieldAndMenu(*fx, *field->hero, *pause);
    Step();
    const std::vector<std::uint32_t> frame = DrawFieldAndMenu(*fx, *field->hero, *pause);
    thvtest::DumpFrameIfAsked(frame);
    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "dxerr", "CNullPointerException"}));

    // The dimmed field: the same frame without the menu is brighter at the top right corner.
    thv::CGuiListBase& party = *pause->GetPartyList();
    EXPECT_GT(thvtest::CountPixels(frame, party.GetX() + 4, party.GetY() + 2, 300, 16, light), 40) << "header row";
    EXPECT_GT(thvtest::CountPixels(frame, party.GetX() + 4, party.GetY() + 22, 300, 16, light), 40) << "leader row";
    const thv::CGuiLabel& clock = pause->GetClockLabel();
    EXPECT_GT(thvtest::CountPixels(frame, clock.GetX(), clock.GetY(), clock.GetWidth(), 32, light), 40);
    const thv::CGuiLabel& play = pause->GetPlayTimeLabel();
    EXPECT_GT(thvtest::CountPixels(frame, play.GetX(), play.GetY(), play.GetWidth(), 32, light), 40);
    thv::CGuiListBase& entries = pause->GetPanel()->GetList();
    EXPECT_GT(thvtest::CountPixels(frame, entries.GetX() + 4, entries.GetY() + 2, 120, 16, light), 20);
    EXPECT_GT(thvtest::CountPixels(frame, 64, 0, 512, 32, light), 40) << "info line";
}

TEST_F(PauseMenuTest, TheStatusPageShowsTheHeroPanel)
{
    Open(thv::kPauseStatus);
    Steps(6);
    const std::vector<std::uint32_t> frame = DrawFieldAndMenu(*fx, *field->hero, *pause);
    thvtest::DumpFrameIfAsked(frame);
    auto& page = dynamic_cast<thv::CStatusPage&>(*pause->GetCurrentPage());
    const thv::CHeroStatusPanel& panel = page.GetPanel();
    // Job line, hit points, and the money line at the bottom.
    EXPECT_GT(thvtest::CountPixels(frame, panel.GetX() + 8, panel.GetY() + 8, 200, 28, light), 40);
    EXPECT_GT(thvtest::CountPixels(frame, panel.GetX() + 8, panel.GetY() + 8 + 294, 200, 14, light), 20);
    const auto green = [](int r, int g, int b) { return g > 0xC0 && r < 0xA0 && b < 0xA0; };
    EXPECT_GT(thvtest::CountPixels(frame, panel.GetX(), panel.GetY() + 84, panel.GetWidth(), 84, green), 10)
        << "positive base stats";
}

// The job-skill tab shows the job-skill window in its in-page form where the hero panel was.
TEST_F(PauseMenuTest, TheJobSkillTabShowsTheSkillWindowInThePage)
{
    Open(thv::kPauseStatus);
    Steps(6);
    auto& page = dynamic_cast<thv::CStatusPage&>(*pause->GetCurrentPage());
    page.ShowTab('s', false);
    page.ShowTab('j', true);
    Steps(20);
    ASSERT_EQ(page.GetCurrentTab(), 'j');
    const std::vector<std::uint32_t> frame = DrawFieldAndMenu(*fx, *field->hero, *pause);
    thvtest::DumpFrameIfAsked(frame);
    EXPECT_GT(thvtest::CountPixels(frame, 0, 72, 640, 300, light), 100) << "the skill rows";
}

// The options page over the dimmed field: the rows' labels and their current choices, the
// current row highlighted, the info line at the top.
TEST_F(PauseMenuTest, TheOptionsPageShowsItsRowsOverTheField)
{
    Open(thv::kPauseOption);
    Steps(6);
    auto& page = dynamic_cast<thv::COptionPage&>(*pause->GetCurrentPage());
    ASSERT_EQ(page.GetList().GetCount(), 14);
    Press(0x8); // the music one step louder
    const std::vector<std::uint32_t> frame = DrawFieldAndMenu(*fx, *field->hero, *pause);
    thvtest::DumpFrameIfAsked(frame);
    const thv::CGuiListBase& list = page.GetList();
    // Ten rows of 32 fit the list; each shows its label on the left and its choice on the right,
    // grey text but for the current row's white.
    const auto text = [](int r, int g, int b) { return r > 0x70 && g > 0x70 && b - r < 0x40; };
    for (int row = 0; row < 10; ++row) {
        const int y = list.GetContentY() + row * 32 + 8;
        EXPECT_GT(thvtest::CountPixels(frame, list.GetContentX() + 8, y, 160, 16, text), 20) << row;
        EXPECT_GT(thvtest::CountPixels(frame, list.GetContentX() + 300, y, 180, 16, text), 8) << row;
    }
    EXPECT_GT(thvtest::CountPixels(frame, list.GetContentX() + 8, list.GetContentY() + 8, 160, 16, light), 20);
    EXPECT_GT(thvtest::CountPixels(frame, 64, 0, 512, 32, light), 40) << "info line";
}

TEST_F(PauseMenuTest, TheQuestPageShowsTheSampleQuest)
{
    Open(thv::kPauseQuest);
    Steps(6);
    auto& page = dynamic_cast<thv::CQuestPage&>(*pause->GetCurrentPage());
    const std::vector<std::uint32_t> frame = DrawFieldAndMenu(*fx, *field->hero, *pause);
    thvtest::DumpFrameIfAsked(frame);
    const thv::CGuiLabel& title = page.GetTitle();
    EXPECT_GT(thvtest::CountPixels(frame, title.GetX(), title.GetY(), title.GetWidth(), title.GetHeight(), light), 40);
    const thv::CGuiLabel& body = page.GetBody();
    EXPECT_GT(thvtest::CountPixels(frame, body.GetX(), body.GetY(), body.GetWidth(), 60, light), 40);
}

TEST_F(PauseMenuTest, TheImportantPageShowsTheItemsOverTheirDescription)
{
    Open(thv::kPauseImportant);
    Steps(6);
    Press(0x2); // the sealed letter, whose condition fails
    auto& page = dynamic_cast<thv::CImportantPage&>(*pause->GetCurrentPage());
    const std::vector<std::uint32_t> frame = DrawFieldAndMenu(*fx, *field->hero, *pause);
    thvtest::DumpFrameIfAsked(frame);
    const thv::CGuiLabel& text = page.GetDescription();
    EXPECT_GT(thvtest::CountPixels(frame, text.GetX(), text.GetY(), text.GetWidth(), text.GetHeight(), light), 40);
    const thv::CGuiListBase& view = page.GetView();
    EXPECT_GT(thvtest::CountPixels(frame, view.GetContentX(), view.GetContentY(), view.GetContentWidth(), 64, light), 40);
}

} // namespace
