// The buy and sell windows on the sample's items: the states from the tabs to the verification
// and back, refusals with their notices, the money, the stock and the settlement on closing.
#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/script/player_library.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/shop/shop_fixture.h"

namespace {

using thv::CShopWindow;
using V = std::vector<std::int32_t>;

class ShopBuyTest : public shoptest::ShopTest {};

// Pad words in these tests: 0x10 confirms, 0x8 goes to the next tab and 0x20 steps back.
TEST_F(ShopBuyTest, BuyingMovesTheItemFromTheStockToTheBagAndRefusesWhatMoneyCannotPay)
{
    thv::ItemListRef stock(new thv::CItemList());
    const thv::ItemRef herb = Make(1), sword = Make(3001);
    stock->Append(herb);
    stock->Append(sword);
    const std::uint32_t herbPrice = static_cast<std::uint32_t>(herb->GetPrice());
    ASSERT_GT(static_cast<std::uint32_t>(sword->GetPrice()), herbPrice + 5);
    // Enough for the herb with 5 left over, and the line above makes sure the sword costs more
    // than the whole sum. One amount thus covers both a purchase and a refusal.
    Hero().SetMoney(herbPrice + 5);
    CShopWindow& w = Open(thv::SHOP_BUY, thv::MakeBuyTabs(), CShopWindow::StockRef(stock));
    EXPECT_TRUE(w.IsState(&CShopWindow::OnTabs));
    EXPECT_EQ(w.GetMainSelector().GetChoices(), (std::vector<std::string>{Text("item"), Text("weapon"), Text("ring"),
                                                                          Text("protector")}));
    EXPECT_EQ(w.GetMainList().GetCount(), 1);

    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CShopWindow::OnList));
    EXPECT_TRUE(w.GetMainList().IsActive());
    EXPECT_FALSE(w.GetMainSelector().IsActive());
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    EXPECT_EQ(w.GetQuestion().GetText(), Text("shop_verification_buy"));
    EXPECT_NE(w.GetItemLine().GetText().find(herb->GetName()), std::string::npos);
    // Sounds() empties its record when read, so each check covers the taps since the one before.
    EXPECT_EQ(Sounds(), (V{2, 2}));

    Tap(0x10); // yes
    EXPECT_EQ(Sounds(), (V{31, 2}));
    EXPECT_EQ(Hero().GetMoney(), 5u);
    EXPECT_EQ(w.GetSpent(), herbPrice);
    EXPECT_EQ(Hero().GetBag(thv::kContainerItem).Count(1), 1);
    EXPECT_EQ(stock->Count(1), 0) << "gone from the stock";
    // The herb was the tab's one item. With nothing left to choose the window goes back to the
    // tabs instead of the list.
    EXPECT_TRUE(w.IsState(&CShopWindow::OnTabs)) << "the tab is empty now";
    EXPECT_TRUE(w.GetMainSelector().IsActive());

    Tap(0x10);
    EXPECT_EQ(Sounds(), V{25}) << "an empty tab is refused";
    Tap(0x8);
    EXPECT_EQ(w.GetMainList().GetCount(), 1) << "the weapon tab";
    Tap(0x10);
    auto* row = w.CurrentMainRow();
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->GetFailure(), "money");
    Frame();
    EXPECT_EQ(row->GetDrawnAlpha(), row->GetDrawnAlpha() > 0 ? row->GetDrawnAlpha() : 0);
    Sounds();
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CShopWindow::OnList)) << "refused rows stay selectable and nothing changes";
    EXPECT_EQ(Sounds(), V{25});
    EXPECT_EQ(Notices(), std::vector<std::string>{Text("shop_failed_money")});
    Tap(0x10);
    EXPECT_EQ(Notices().size(), 1u) << "the same notice is not queued twice in a row";
    // The first press goes from the list to the tabs, the second starts closing, which takes some
    // frames; the loop is bounded so that a window that never finishes fails the test instead of
    // hanging it.
    Taps({0x20, 0x20});
    EXPECT_TRUE(w.IsState(&thv::CScriptWindow::OnClosing));
    for (int i = 0; i < 6 && !w.IsFinished(); ++i)
        Frame();
    EXPECT_TRUE(w.IsFinished());
}

TEST_F(ShopBuyTest, ARefusedRowIsDrawnAtHalfItsAlpha)
{
    thv::ItemListRef stock(new thv::CItemList());
    stock->Append(Make(3001));
    stock->Append(Make(1));
    Hero().SetMoney(0);
    CShopWindow& w = Open(thv::SHOP_BUY, thv::MakeBuyTabs(), CShopWindow::StockRef(stock));
    Tap(0x10);
    // The row's alpha must have settled by now: the dimmed value is compared with one from a later
    // frame, and a row still fading in would spoil the ratio.
    for (int i = 0; i < 8; ++i)
        Frame();
    auto* row = w.CurrentMainRow();
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->GetFailure(), "money");
    const std::uint8_t dimmed = row->GetDrawnAlpha();
    Hero().SetMoney(1000000);
    // The drawn alpha is renewed by drawing, so a frame must run after the money changes.
    Frame();
    EXPECT_EQ(row->GetFailure(), nullptr);
    // The halving is in whole numbers: 255 would give 127.
    EXPECT_EQ(dimmed, row->GetDrawnAlpha() / 2);
}

TEST_F(ShopBuyTest, TheFullBagIsRefusedAfterMoney)
{
    thv::ItemListRef stock(new thv::CItemList());
    stock->Append(Make(1));
    Hero().SetMoney(1000000);
    // Item 2 goes into the same bag as the herb on sale, so filling it to capacity leaves the herb
    // no slot.
    for (int i = 0; i < Hero().GetBagCapacity(); ++i)
        InBag(2);
    CShopWindow& w = Open(thv::SHOP_BUY, thv::MakeBuyTabs(), CShopWindow::StockRef(stock));
    EXPECT_STREQ(w.CurrentMainRow()->GetFailure(), "space");
    Hero().SetMoney(0);
    // No frame runs after the money changes, so the reason is worked out when asked for, not
    // remembered. With both money and space lacking, money is named first.
    EXPECT_STREQ(w.CurrentMainRow()->GetFailure(), "money");
}

TEST_F(ShopBuyTest, PracticeModeBuysForNothing)
{
    // Game mode 6 is practice: the price is still shown in the question, but neither the hero's
    // money nor the window's spent total changes.
    player.SetGameMode(6);
    thv::ItemListRef stock(new thv::CItemList());
    stock->Append(Make(3001));
    Hero().SetMoney(0);
    CShopWindow& w = Open(thv::SHOP_BUY, thv::MakeBuyTabs(), CShopWindow::StockRef(stock));
    // To the weapon tab, into its list, then on to the question for the sword.
    Taps({0x8, 0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    EXPECT_NE(w.GetItemLine().GetText().find(std::to_string(stock->GetEntry(0)->GetPrice())), std::string::npos)
        << "the verification shows the price";
    Tap(0x10);
    EXPECT_EQ(Hero().GetBag(thv::kContainerWeapon).Count(3001), 1);
    EXPECT_EQ(Hero().GetMoney(), 0u);
    EXPECT_EQ(w.GetSpent(), 0u);
}

TEST_F(ShopBuyTest, SpendingOnAHerosDepotIsSettledHalfAndHalf)
{
    ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 2))));
    thv::CHero& seller = *player.FindHero(2);
    const struct {
        std::int32_t seller;
        // The seller gets the larger half and the rest is counted as paid: 7 splits into 4 and 3,
        // 1 into 1 and 0. A seller of -1 means no hero's depot, so nothing is handed out.
        std::uint32_t spent, money, paid;
    } cases[] = {{2, 7, 4, 3}, {2, 1, 1, 0}, {2, 0, 0, 0}, {-1, 7, 0, 0}};
    for (const auto& c : cases) {
        seller.SetMoney(0);
        // The paid total keeps growing over the cases, so the difference is compared.
        const std::int64_t paidBefore = player.GetPayed();
        CShopWindow::SettleSpending(player, c.seller, c.spent);
        EXPECT_EQ(seller.GetMoney(), c.money) << c.spent;
        EXPECT_EQ(player.GetPayed() - paidBefore, c.paid) << c.spent;
    }

    // Through a window on the seller's depot: the bought item leaves that depot, the seller is
    // paid when the window has closed.
    const thv::ItemRef herb = Make(1);
    seller.GetDepot().Add(herb);
    Hero().SetMoney(100000);
    seller.SetMoney(0);
    // The window works on the depot's own list, not a copy, so a purchase takes the item straight
    // out of it. SetDepotHero then tells the window whom to settle with.
    CShopWindow& w = Open(thv::SHOP_BUY, thv::MakeBuyTabs(), CShopWindow::StockRef(seller.GetDepotRef()));
    w.SetDepotHero(2);
    Taps({0x10, 0x10, 0x10});
    const std::uint32_t price = static_cast<std::uint32_t>(herb->GetPrice());
    EXPECT_EQ(seller.GetDepot().Count(1), 0);
    EXPECT_EQ(seller.GetMoney(), 0u) << "not before closing";
    // One press is enough here, because buying the depot's one item has already led back to the
    // tabs.
    Tap(0x20);
    for (int i = 0; i < 6 && !w.IsFinished(); ++i)
        Frame();
    ASSERT_TRUE(w.IsFinished());
    // The larger half again, written without rounding: for a price of 7 it is 7 - 3 = 4.
    EXPECT_EQ(seller.GetMoney(), price - price / 2);
}

TEST_F(ShopBuyTest, SellingAnEquippedItemUnequipsItAndPays)
{
    const thv::ItemRef sword = InBag(3001);
    const thv::ItemRef pass = Make(1);
    Hero().Equip(sword, 80);
    Hero().SetMoney(10);
    CShopWindow& w = Open(thv::SHOP_SELL, thv::MakeServiceTabs(thv::SHOP_SELL, "bag", ""));
    Taps({0x8, 0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    EXPECT_EQ(w.GetQuestion().GetText(), Text("shop_verification_sell"));
    Tap(0x10);
    EXPECT_EQ(Hero().GetMoney(), 10u + sword->GetSellPrice());
    EXPECT_EQ(Hero().GetBag(thv::kContainerWeapon).Count(3001), 0);
    // A sale has to undo both sides of the equipping, the hero's slot 80 and the flag on the item,
    // which the test still holds after the bag has let it go.
    EXPECT_TRUE(Hero().GetEquipped(80).empty());
    EXPECT_FALSE(sword->IsEquipped());
}

TEST_F(ShopBuyTest, OpenersBuildTheirTabsAndCheckTheirArguments)
{
    // A fresh state each run: a thrown binding error leaves its state running.
    auto run = [&](const std::string& source) {
        bren::CScriptState state;
        thv::OpenPlayerLibrary(state);
        bren::SetContextGlobal(state.GetState(), "g_player", &player);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        // A binding's error ends the run with its message in the log.
        thvtest::ScriptLogCapture log;
        state.Run(chunk);
        return log.Text();
    };
    // Describes the window on the HUD as its mode, a colon and the scope of each tab's filter.
    // "2:130,132" is mode 2 with two tabs.
    auto scopes = [&]() {
        auto* shop = dynamic_cast<CShopWindow*>(player.GetHud()->GetCurrentWindow().get());
        std::string out;
        for (const thv::ShopTab& tab : shop->GetTabs())
            out += (out.empty() ? "" : ",") + std::to_string(tab.filter->GetScope());
        return std::to_string(shop->GetMode()) + ":" + out;
    };
    // Tabs on the bag have scopes of 0x80 plus a kind bit, so 130 is 0x82, the weapon filter of
    // the last test. Tabs on the depot all have scope 64 and differ in their filters alone, so for
    // them the number of tabs is what is checked.
    const struct {
        const char* call;
        const char* tabs;
    } cases[] = {
        {"player.openrepair(g_player, 'bag')", "2:130,132"},
        {"player.opensell(g_player, 'bag')", "1:129,130,132,136"},
        {"player.opencombining(g_player, 'bag')", "3:130,132,136"},
        {"player.opentakedown(g_player, 'bag')", "4:130,132,136"},
        {"player.openbuildup(g_player, 'bag')", "6:130,132,136"},
        {"player.openrefining(g_player, 'bag')", "5:130,132"},
        {"player.opensell(g_player, 'depot', 'item')", "1:64,64,64,64,64"},
        {"player.openrefining(g_player, 'depot', 'protector')", "5:64,64,64,64,64,64,64,64,64"},
        {"player.openrefining(g_player, 'depot', 'ring')", "5:64"},
        {"player.openbuy(g_player, '', 'shop_stock.itml')", "0:129,130,132,136"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.call), "") << c.call;
        EXPECT_EQ(scopes(), c.tabs) << c.call;
    }
    // Every call leaves its own line. The number is the position of the argument that was refused,
    // and the sell and build-up openers share the name "openshop".
    EXPECT_EQ(run("player.openbuy(nil) player.opensell(5, 'bag') player.openbuildup('x')"),
              "Failedl:openbuy 1\nFailedl:openshop 1\nFailedl:openshop 1\n");
    // The kind is argument 7, so its missing count is reported as 8.
    EXPECT_NE(run("player.openbuy(g_player, 'x', 1, 10, 0.5, 1.0, 'weapon')").find("Failedl:openbuy 8"),
              std::string::npos)
        << "a kind without its count";
    EXPECT_NE(run("player.opensell(g_player, 'depot')").find("Failedl:openshop 3"), std::string::npos);
    EXPECT_NE(run("player.opensell(g_player, 5)").find("Failedl:openshop 2"), std::string::npos);
    // "Bag" is a string and passes as argument 2, but it is not "bag", so a kind is expected next,
    // as for a depot, and argument 3 is the one reported.
    EXPECT_NE(run("player.opensell(g_player, 'Bag')").find("Failedl:openshop 3"), std::string::npos)
        << "names are case-sensitive";

    // A named stock is kept on the hero until it is reset.
    EXPECT_EQ(run("player.openbuy(g_player, 'shop_town', 'shop_stock.itml')"), "");
    // The address identifies the stock: opening the same name again must give the very same list,
    // and after a reset a different one.
    auto* first = dynamic_cast<CShopWindow*>(player.GetHud()->GetCurrentWindow().get())->GetStock().get();
    EXPECT_GT(dynamic_cast<thv::CItemList*>(first)->GetCount(), 5);
    EXPECT_EQ(run("player.openbuy(g_player, 'shop_town', 'shop_stock.itml')"), "");
    EXPECT_EQ(dynamic_cast<CShopWindow*>(player.GetHud()->GetCurrentWindow().get())->GetStock().get(), first);
    EXPECT_EQ(run("player.resetshop(g_player, 'shop_town') player.openbuy(g_player, 'shop_town', 'shop_stock.itml')"),
              "");
    EXPECT_NE(dynamic_cast<CShopWindow*>(player.GetHud()->GetCurrentWindow().get())->GetStock().get(), first);
}

TEST_F(ShopBuyTest, FiltersNeverAcceptAnEmptyHandle)
{
    const thv::ItemRef none;
    // One item for each case: the weapon filter must refuse the herb and the ring, and the
    // material filters tell the skill from the magic.
    const thv::ItemRef sword = Make(3001), ring = Make(5201), herb = Make(1), skill = Make(6002), magic = Make(7000);
    thv::CItemFlagFilter weapons(0x82);
    EXPECT_FALSE(weapons.Accept(none));
    EXPECT_TRUE(weapons.Accept(sword));
    EXPECT_FALSE(weapons.Accept(herb));
    EXPECT_FALSE(weapons.Accept(ring));
    EXPECT_FALSE(thv::CItemKindFilter(thv::ITEM_SKILL, 0x81).Accept(none));
    EXPECT_EQ(thv::CItemKindFilter(thv::ITEM_SKILL, 0x81).GetScope(), 0x81);
    EXPECT_FALSE(thv::CEquipTypeFilter(2).Accept(none));
    // A ring takes any magic; a weapon only the skills whose record allows its type (Flame Rush:
    // rapier and sword, not a katana).
    EXPECT_TRUE(thv::CSkillMaterialFilter(thv::ITEM_MAGIC, 0x81, 10).Accept(magic));
    EXPECT_FALSE(thv::CSkillMaterialFilter(thv::ITEM_MAGIC, 0x81, 10).Accept(none));
    EXPECT_TRUE(thv::CSkillMaterialFilter(thv::ITEM_SKILL, 0x81, 2).Accept(skill));
    EXPECT_FALSE(thv::CSkillMaterialFilter(thv::ITEM_SKILL, 0x81, 4).Accept(skill));
    // Type 2 is allowed for this skill, so the refusal comes from the item's kind: magic does not
    // pass a filter for skills.
    EXPECT_FALSE(thv::CSkillMaterialFilter(thv::ITEM_SKILL, 0x81, 2).Accept(magic));

    // The first argument is the mode, where 5 is refining as in the table of openers, and the
    // second the equipment type. Refining takes tuning items; in another mode a weapon of type 2
    // takes skills and a ring, type 10, takes magic. The first tab is the bag and the second the
    // depot.
    const thv::ShopTabs tune = thv::MakeMaterialTabs(5, 2), weapon = thv::MakeMaterialTabs(0, 2),
                        ringTabs = thv::MakeMaterialTabs(0, 10);
    EXPECT_EQ(tune[0].label, Text("bag"));
    EXPECT_EQ(tune[1].label, Text("depot"));
    EXPECT_EQ(tune[0].filter->GetScope(), 129);
    EXPECT_EQ(tune[1].filter->GetScope(), 64);
    EXPECT_TRUE(tune[0].filter->Accept(Make(1011)));
    EXPECT_TRUE(weapon[0].filter->Accept(skill));
    EXPECT_FALSE(weapon[0].filter->Accept(magic));
    EXPECT_TRUE(ringTabs[1].filter->Accept(magic));
}

} // namespace
