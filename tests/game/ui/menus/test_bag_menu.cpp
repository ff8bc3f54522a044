#include <gtest/gtest.h>

#include <string>

#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/ui/item_rows.h"
#include "tests/game/ui/menus/menu_fixture.h"

namespace {

using menutest::MenuTest;

thv::ItemRef Make(std::uint32_t id)
{
    thv::ItemRef item;
    thv::CreateItem(item, id, 1);
    return item;
}

class BagTest : public MenuTest {
protected:
    thv::CItemList& Bag(std::uint8_t flag) { return static_cast<thv::CItemList&>(Hero().GetContainer(flag)); }
    // Puts the item in the first free slot of its bag.
    void Put(std::uint8_t flag, const thv::ItemRef& item) { ASSERT_TRUE(Bag(flag).Add(item)); }
    // Moves the container's cursor onto its row i.
    void Row(thv::CBagMenu& bag, int i)
    {
        bag.GetList().Select(i);
        Frame();
    }
    std::vector<std::uint8_t> Actions(const thv::ItemRef& item)
    {
        std::vector<std::uint8_t> out;
        for (const thv::ListItemRef& row : thv::BuildItemActions(item, *menu->GetSubMenu()))
            out.push_back(static_cast<thv::CItemActionRow&>(*row).GetAction());
        return out;
    }
};

TEST_F(BagTest, ItemRowsShowTheBadgeForEquippedItemsAndColourByHeroState)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    ASSERT_FALSE(sword.empty());
    ASSERT_TRUE(sword->IsEquipped());
    thv::CItemSlotRow row(field->player, sword);
    EXPECT_EQ(row.GetRefreshCounter(), 254);
    EXPECT_TRUE(row.IsBadgeLoaded());
    EXPECT_TRUE(row.ShowsBadge());
    row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetRefreshCounter(), 0) << "refreshed on the draw after the change";
    EXPECT_EQ(row.GetText().GetText(), sword->GetName());
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kEquippedHere);

    thv::ItemRef spare = Make(sword->GetBaseId());
    ASSERT_FALSE(spare.empty());
    row.SetItem(spare);
    row.Draw(0, 0, nullptr);
    EXPECT_FALSE(row.ShowsBadge());
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kWhite);
    spare->SetEquipped(true);
    for (int i = 0; i < 10; ++i)
        row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kWhite) << "not before 11 draws";
    row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kEquippedElsewhere);

    row.SetItem(thv::ItemRef());
    row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetText().GetText(), std::string(18, '-'));
    EXPECT_EQ(row.GetDetailPageCount(), 0);
    EXPECT_TRUE(row.GetDetailPage(3).empty());
}

TEST_F(BagTest, DetailPagesAreBuiltOnDemandAndDroppedOnChange)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::CItemSlotRow row(field->player, sword);
    EXPECT_FALSE(row.HasDetailPages());
    EXPECT_EQ(row.GetDetailPageCount(), 4) << "details, comparison, refining, jobs";
    EXPECT_TRUE(row.HasDetailPages());
    EXPECT_EQ(row.GetDetailPage(5).get(), row.GetDetailPage(3).get()) << "clamped, built once";
    EXPECT_EQ(row.GetDetailPage(-1).get(), row.GetDetailPage(0).get());
    row.SetItem(sword);
    EXPECT_FALSE(row.HasDetailPages());
}

TEST_F(BagTest, ActionsFollowTheItemsState)
{
    using A = thv::CItemActionRow;
    OpenContainer(1);
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::ItemRef spare = Make(sword->GetBaseId());
    thv::ItemRef ring = Make(Bag(thv::kContainerRing).GetEntry(0)->GetBaseId());
    struct Case {
        const char* what;
        thv::ItemRef item;
        std::vector<std::uint8_t> actions;
    } cases[] = {
        {"equipped equipment", sword, {A::DETAIL}},
        {"a spare sword", spare, {A::EQUIP, A::DETAIL, A::PUT}},
        {"a spare ring", ring, {A::EQUIP, A::DETAIL, A::PUT}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Actions(c.item), c.actions) << c.what;
    EXPECT_EQ(thv::GetItemActionLabel(7), "");
    EXPECT_EQ(thv::GetItemActionLabel(A::USE), thv::LookupText("use"));
}

TEST_F(BagTest, QuickActionEquipsWithFiveAndRefusesWithTwentyFive)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::ItemRef spare = Make(sword->GetBaseId());
    Put(thv::kContainerWeapon, spare);
    thv::CBagMenu& bag = OpenContainer(1);
    // Row 0: the equipped sword does nothing.
    sounds.clear();
    Tap(0x40);
    EXPECT_TRUE(sounds.empty());
    Row(bag, 1);
    sounds.clear();
    Tap(0x40);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{5});
    EXPECT_TRUE(spare->IsEquipped());
    EXPECT_FALSE(sword->IsEquipped());
    // An empty slot refuses.
    Row(bag, 2);
    sounds.clear();
    Tap(0x40);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{25});
}

TEST_F(BagTest, AShortConfirmOpensTheActionMenuAndDetailOpensTheSlotPanel)
{
    thv::CBagMenu& bag = OpenContainer(1);
    sounds.clear();
    Tap(0x10);
    ASSERT_FALSE(bag.GetActionMenu().empty());
    EXPECT_EQ(sounds, (std::vector<std::int32_t>{43, 2}));
    Frames(7);
    thv::CItemActionMenu& actions = *bag.GetActionMenu();
    ASSERT_TRUE(actions.IsOpen());
    EXPECT_FALSE(menu->IsHidden());
    // The equipped sword offers only "detail".
    ASSERT_EQ(actions.GetList().GetCount(), 1);
    Frame();
    Tap(0x10);
    ASSERT_FALSE(actions.GetSlotMenu().empty());
    Frames(4);
    EXPECT_EQ(actions.GetSlotMenu()->GetPanel().GetX(), 186);
    EXPECT_EQ(actions.GetSlotMenu()->GetPanel().GetY(), 208);
    EXPECT_FALSE(actions.GetList().IsActive());
    // Cancel returns to the action menu; the menu button closes the whole chain.
    Frame();
    Frame(0x20);
    EXPECT_TRUE(actions.GetList().IsActive());
    Frames(6);
    Frame(0x80);
    Frames(7);
    EXPECT_TRUE(menu->IsHidden());
}

TEST_F(BagTest, PutOfTheLastItemReturnsToTheSideMenuOfAnotherToTheContainer)
{
    // A plain list loses its rows (a hero's slotted bag keeps the freed slot as a row).
    bren::ref_object<thv::CItemList> items(new thv::CItemList());
    const std::uint32_t ringId = Bag(thv::kContainerRing).GetEntry(0)->GetBaseId();
    thv::ItemRef a = Make(ringId), b = Make(ringId);
    items->Append(a);
    items->Append(b);
    OpenSideMenu();
    menu->Close();
    thv::CBagMenu bag(menu.get(), items, "rings");
    bag.Open();
    for (int i = 0; i < 7; ++i) {
        pad = 0;
        menu->Update();
        bag.Update();
    }
    ASSERT_TRUE(bag.IsOpen());
    ASSERT_EQ(bag.GetList().GetCount(), 2);
    sounds.clear();
    bag.RunAction(thv::CItemActionRow::PUT, a);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{34});
    EXPECT_EQ(bag.GetList().GetCount(), 1);
    EXPECT_TRUE(bag.IsShown()) << "the container menu opens again";
    bag.RunAction(thv::CItemActionRow::PUT, b);
    EXPECT_EQ(items->GetCount(), 0);
    EXPECT_TRUE(bag.IsHiddenOrHiding());
    EXPECT_TRUE(menu->IsShown()) << "back to the side menu";
}

TEST_F(BagTest, PutFreesTheSlotOfAHerosBag)
{
    thv::ItemRef spare = Make(Bag(thv::kContainerRing).GetEntry(0)->GetBaseId());
    Put(thv::kContainerRing, spare);
    thv::CBagMenu& bag = OpenContainer(2);
    sounds.clear();
    bag.RunAction(thv::CItemActionRow::PUT, spare);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{34});
    EXPECT_EQ(Bag(thv::kContainerRing).Count(spare->GetBaseId()), 1);
    EXPECT_TRUE(bag.IsShown());
}

TEST_F(BagTest, EquipRefusesWithTwentyFiveWhenNothingWasEquipped)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::ItemRef spare = Make(sword->GetBaseId());
    Put(thv::kContainerWeapon, spare);
    thv::CBagMenu& bag = OpenContainer(1);
    struct Case {
        thv::ItemRef item;
        std::int32_t sound;
    } cases[] = {{sword, 25}, {spare, 5}};
    for (const Case& c : cases) {
        sounds.clear();
        bag.RunAction(thv::CItemActionRow::EQUIP, c.item);
        EXPECT_EQ(sounds, std::vector<std::int32_t>{c.sound});
        EXPECT_TRUE(c.item->IsEquipped());
        EXPECT_TRUE(bag.IsShown()) << "the container menu opens again either way";
    }
}

} // namespace
