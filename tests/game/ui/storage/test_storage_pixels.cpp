// The depot window drawn on the OpenGL device over a dark screen: the help ticker, the bag and
// depot columns with their tabs and the capacity line under the depot list.
#include <gtest/gtest.h>

#include "game/ui/depot_window.h"
#include "tests/game/ui/storage/storage_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

class StoragePixelTest : public storagetest::StorageTest {};

TEST_F(StoragePixelTest, TheDepotWindowWithBothColumnsAndTheCapacityLine)
{
    for (std::uint32_t id : {1u, 2u, 1011u, 1021u})
        InBag(id);
    for (std::uint32_t id : {3u, 9u})
        InDepot(id);
    thv::CDepotWindow& w = Open(thv::CDepotWindow::Create(player, "", "iol", 255));
    for (int i = 0; i < 12; ++i)
        Frame();

    const std::vector<std::uint32_t> frame = DrawOnDevice(w);

    const std::string log = fx->Log();
    for (const char* error : {"Failed CTml::Load:", "dxerr", "CNullPointerException"})
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    auto textIn = [&](const thv::CGuiWidget& widget) {
        return thvtest::CountPixels(frame, widget.GetX() + 8, widget.GetY() + 4, widget.GetWidth() - 16, 24, light);
    };
    EXPECT_GT(textIn(w.GetTicker()), 20) << "the help ticker";
    EXPECT_GT(textIn(w.GetBagTabs()), 20) << "the bag tabs";
    EXPECT_GT(textIn(w.GetBagList()), 40) << "the bag";
    EXPECT_GT(textIn(w.GetDepotTabs()), 20) << "the depot tabs";
    EXPECT_GT(textIn(w.GetDepotList()), 40) << "the depot";
    EXPECT_GT(textIn(w.GetCapacityLine()), 20) << "the capacity line";
    EXPECT_EQ(w.GetCapacityLine().GetText(), thv::FillTextFormatArgs(Text("_capacity"), {"2", "200"}));
}

} // namespace
