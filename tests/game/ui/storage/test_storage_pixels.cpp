// The depot window drawn on the OpenGL device over a dark screen: the help ticker, the bag and
// depot columns with their tabs and the capacity line under the depot list.
#include <gtest/gtest.h>

#include "game/ui/storage/depot_window.h"
#include "game/ui/storage/invest_window.h"
#include "game/ui/storage/mob_core_window.h"
#include "tests/game/ui/storage/storage_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

// Adds nothing to the storage fixture, but gives the drawing tests a suite name of their own.
class StoragePixelTest : public storagetest::StorageTest {};

TEST_F(StoragePixelTest, TheDepotWindowWithBothColumnsAndTheCapacityLine)
{
    for (std::uint32_t id : {1u, 2u, 1011u, 1021u})
        InBag(id);
    for (std::uint32_t id : {3u, 9u})
        InDepot(id);
    thv::CDepotWindow& w = Open(thv::CDepotWindow::Create(player, "", "iol", 255));
    // Lets the window run for a while before it is drawn, so that its opening is over and the text
    // stands in its final brightness.
    for (int i = 0; i < 12; ++i)
        Frame();

    const std::vector<std::uint32_t> frame = DrawOnDevice(w);

    // Read after the drawing, so that problems reported while the window was rendered are covered
    // too. Pixel counts alone could pass in spite of them.
    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "dxerr", "CNullPointerException"}));
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    auto textIn = [&](const thv::CGuiWidget& widget) {
        // Counts the light pixels in a strip 24 high, 4 below the widget's top and 8 in from
        // either side. That covers the first line of text and leaves the frame's edges out.
        return thvtest::CountPixels(frame, widget.GetX() + 8, widget.GetY() + 4, widget.GetWidth() - 16, 24, light);
    };
    EXPECT_GT(textIn(w.GetTicker()), 20) << "the help ticker";
    EXPECT_GT(textIn(w.GetBagTabs()), 20) << "the bag tabs";
    // The limits are low on purpose: they prove that text is there without fixing the shapes of
    // the font. Lists have to show more of it than single lines.
    EXPECT_GT(textIn(w.GetBagList()), 40) << "the bag";
    EXPECT_GT(textIn(w.GetDepotTabs()), 20) << "the depot tabs";
    EXPECT_GT(textIn(w.GetDepotList()), 40) << "the depot";
    EXPECT_GT(textIn(w.GetCapacityLine()), 20) << "the capacity line";
    // Two items were stored above, so the line reads 2 of 200.
    EXPECT_EQ(w.GetCapacityLine().GetText(), thv::FillTextFormatArgs(Text("_capacity"), {"2", "200"}));
}

TEST_F(StoragePixelTest, TheInvestmentWindowWithItsListLevelAndComment)
{
    Hero().GetVariable("g_ShopLv").SetInt(3);
    for (std::uint32_t id : {1011u, 1021u, 1025u, 1100u})
        InBag(id);
    thv::CInvestWindow& w = Open(thv::CInvestWindow::Create(player));
    // Confirm enters the list, down moves to the second tune, and the last confirm gives it, which
    // fills the comment. Three of the four tunes remain, so the window is still in the list when
    // it is drawn.
    Tap(0x10);
    Tap(0x2);
    Tap(0x10);
    for (int i = 0; i < 12; ++i)
        Frame();
    ASSERT_TRUE(w.IsState(&thv::CInvestWindow::OnItems));
    const std::vector<std::uint32_t> frame = DrawOnDevice(w);
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    auto textIn = [&](const thv::CGuiWidget& widget) {
        return thvtest::CountPixels(frame, widget.GetX() + 8, widget.GetY() + 4, widget.GetWidth() - 16, 24, light);
    };
    EXPECT_GT(textIn(w.GetSource()), 20) << "the source";
    EXPECT_GT(textIn(w.GetList()), 40) << "the tunes";
    EXPECT_GT(textIn(w.GetLevelLabel()), 20) << "the shop level";
    EXPECT_GT(textIn(w.GetComment()), 20) << "the comment";
    EXPECT_GT(textIn(w.GetDescriptionBox()), 20) << "the description page";
}

TEST_F(StoragePixelTest, TheMobCoreEditorWithItsKeyDialog)
{
    Hero().GetContainer(thv::kContainerItem).Add(thv::MakeMobCore(1000025, "Lantern", 0, 0, 12, "0:2", "", "", ""));
    Hero().GetContainer(thv::kContainerItem).Add(thv::MakeMobCore(1000001, "", 0, 0, 12, "0", "", "", ""));
    thv::CMobCoreEditWindow& w = Open(thv::CMobCoreEditWindow::Create(player));
    // The third button opens the key dialog for the selected core. The dialog stays open through
    // the frames below, as the state check confirms.
    Tap(0x40);
    for (int i = 0; i < 12; ++i)
        Frame();
    ASSERT_TRUE(w.IsState(&thv::CMobCoreEditWindow::OnKeyDialog));
    const std::vector<std::uint32_t> frame = DrawOnDevice(w);
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    auto textIn = [&](const thv::CGuiWidget& widget) {
        return thvtest::CountPixels(frame, widget.GetX() + 8, widget.GetY() + 4, widget.GetWidth() - 16, 24, light);
    };
    EXPECT_GT(textIn(w.GetKeyBox()), 20) << "the key box";
    // The buttons' words are dimmed while the key box has the focus.
    const auto dim = [](int r, int g, int b) { return r > 0x90 && g > 0x90 && b > 0x90; };
    // The casts bring the two buttons to one pointer type, which the braced list needs for its
    // element type to be deduced.
    for (const thv::CGuiWidget* button : {static_cast<thv::CGuiWidget*>(&w.GetAgree()),
                                          static_cast<thv::CGuiWidget*>(&w.GetCancel())})
        EXPECT_GT(thvtest::CountPixels(frame, button->GetX() + 8, button->GetY() + 4, button->GetWidth() - 16, 24, dim),
                  10);
    EXPECT_GT(textIn(w.GetList()), 40) << "the cores";
}

} // namespace
