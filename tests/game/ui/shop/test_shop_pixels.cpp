// The buy window drawn on the OpenGL device over a dark screen: the help ticker, the tabs, the
// stock list, the money line and the description box with the current item's page.
#include <gtest/gtest.h>

#include "tests/game/ui/shop/shop_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

class ShopPixelTest : public shoptest::ShopTest {};

TEST_F(ShopPixelTest, TheBuyWindowWithItsTabsListMoneyLineAndDescription)
{
    thv::ItemListRef stock(new thv::CItemList());
    ASSERT_TRUE(stock->Load("shop_stock.itml")) << fx->Log();
    Hero().SetMoney(1250);
    thv::CShopWindow& w = Open(thv::SHOP_BUY, thv::MakeBuyTabs(), thv::CShopWindow::StockRef(stock));
    Tap(0x10);
    Tap(0x2);
    for (int i = 0; i < 12; ++i)
        Frame();
    ASSERT_TRUE(w.IsState(&thv::CShopWindow::OnList));

    const std::vector<std::uint32_t> frame = DrawOnDevice(w);

    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "dxerr", "CNullPointerException"}));
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    auto textIn = [&](const thv::CGuiWidget& widget) {
        return thvtest::CountPixels(frame, widget.GetX() + 8, widget.GetY() + 4, widget.GetWidth() - 16, 24, light);
    };
    EXPECT_GT(textIn(w.GetTicker()), 20) << "the help ticker";
    EXPECT_GT(textIn(w.GetMainSelector()), 20) << "the tab selector";
    EXPECT_GT(textIn(w.GetMainList()), 40) << "the stock";
    EXPECT_GT(textIn(w.GetMoneyLine()), 20) << "the money line";
    EXPECT_GT(textIn(w.GetDescriptionBox()), 20) << "the description page";
    EXPECT_NE(w.GetMoneyLine().GetText().find("1250"), std::string::npos) << w.GetMoneyLine().GetText();
}

} // namespace
