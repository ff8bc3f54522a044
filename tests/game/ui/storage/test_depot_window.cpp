// The depot window: its options, named depots, level limit, storing and taking, the capacity
// line, the depot side following the bag cursor, the drag handler and the slot board.
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/storage/storage_fixture.h"

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "game/ui/storage/depot_window.h"
#include "game/ui/widgets/item_rows.h"

namespace {

using storagetest::StorageTest;
using thv::CDepotWindow;

// Each pad word is a single bit, so buttons can be combined in one frame, as the drag test does
// with kConfirm | kDown.
constexpr std::uint32_t kDown = 0x2;
constexpr std::uint32_t kRight = 0x8;
constexpr std::uint32_t kConfirm = 0x10;
constexpr std::uint32_t kCancel = 0x20;
constexpr std::uint32_t kThird = 0x40;

// Sample items: a normal item, tune items, a knife, swords, a ring and an armour.
constexpr std::uint32_t kHerb = 1;
// Tune items share the first bag tab with normal items, while the knife and the swords are in the
// second.
constexpr std::uint32_t kTune = 1011;
constexpr std::uint32_t kKnife = 3010;
constexpr std::uint32_t kSword = 3001;
constexpr std::uint32_t kSteelSword = 3002;
constexpr std::uint32_t kRing = 5201;
constexpr std::uint32_t kVest = 4001;

// Windows come either from OpenDepot, which creates one directly, or from a script through Opened.
// Both leave it in storageWindow, which the frame steps drive, and typed in made.
class DepotTest : public StorageTest {
protected:
    // In the options, i allows storing, o allows taking and l shows the capacity line. The default
    // limit of 255 adds no level to the title.
    CDepotWindow& OpenDepot(const std::string& name = std::string(), const std::string& options = "iol",
                            std::uint8_t limit = 255)
    {
        made = CDepotWindow::Create(player, name, options, limit);
        return Open(made);
    }
    // The window the script opened.
    CDepotWindow& Opened()
    {
        made = bren::ref_object<CDepotWindow>(dynamic_cast<CDepotWindow*>(Hud().GetCurrentWindow().get()), false);
        EXPECT_FALSE(made.empty());
        // The frame steps update and draw storageWindow, so the script's window has to be put
        // there before a test taps or runs frames.
        storageWindow = Hud().GetCurrentWindow();
        return *made;
    }
    thv::CDepotRow& Row(thv::CGuiListView& list, std::int32_t i)
    {
        auto* row = dynamic_cast<thv::CDepotRow*>(list.GetItem(i).pointer());
        EXPECT_NE(row, nullptr);
        // The text and colour are brought up to date here, so a test can read them without running
        // a frame first.
        row->Refresh();
        return *row;
    }

    // Keeps the window referenced under its own type, so the CDepotWindow& a test works with stays
    // valid while it runs.
    bren::ref_object<CDepotWindow> made;
};

TEST_F(DepotTest, TheScriptOpensTheHerosDepotWithEveryOptionByDefault)
{
    // Status 0 means the script ran to its end: opening the depot does not make it wait.
    ASSERT_EQ(Run("id = player.opendepot(g_player)"), 0) << Global("id");
    CDepotWindow& w = Opened();
    EXPECT_EQ(w.GetNamedDepot(), nullptr);
    EXPECT_TRUE(w.MayStore() && w.MayTake() && w.ShowsCapacity());
    EXPECT_EQ(w.GetLevelLimit(), 255);
    EXPECT_EQ(w.GetTitle(), Text("depot"));
    EXPECT_EQ(w.GetHelpKey(), "info_depot");
    EXPECT_EQ(w.GetTicker().GetText(), Text("info_depot"));
    // The addresses are compared, so the window must work on the hero's own container and not on a
    // copy.
    EXPECT_EQ(&w.GetContainer(thv::kContainerDepot), &Hero().GetContainer(thv::kContainerDepot));
    // Two columns of 256 at 64 and 320; the capacity line under the depot list.
    EXPECT_EQ(w.GetBagList().GetX(), 64);
    EXPECT_EQ(w.GetDepotList().GetX(), 320);
    EXPECT_EQ(w.GetCapacityLine().GetX(), 320);
    EXPECT_EQ(w.GetCapacityLine().GetY(), w.GetDepotList().GetY() + w.GetDepotList().GetHeight());
    EXPECT_EQ(w.GetBagTabs().GetChoices().size(), 5u);
    EXPECT_TRUE(w.GetBagList().IsActive());
    EXPECT_FALSE(w.GetDepotList().IsActive());

    // Options given but empty: both moves, no capacity line. A wrong type is the binding error.
    ASSERT_EQ(Run("id = player.opendepot(g_player, '', '', 20)"), 0) << Global("id");
    // The second script opens another window, so Opened has to be called again to fetch the one
    // now current in the HUD.
    CDepotWindow& bare = Opened();
    EXPECT_TRUE(bare.MayStore() && bare.MayTake());
    EXPECT_FALSE(bare.ShowsCapacity());
    EXPECT_EQ(bare.GetTitle(), Text("depot") + " Lv20");
    std::string thrown;
    {
        // The capture lives just for this block, so its text is copied out to be checked after it
        // has ended.
        thvtest::ScriptLogCapture log;
        // Lua itself would turn the number 5 into text, but the call insists on a string and names
        // argument 2 in its error.
        Run("player.opendepot(g_player, 5)");
        thrown = log.Text();
    }
    EXPECT_NE(thrown.find("Failedl:opendepot 2"), std::string::npos) << thrown;
}

TEST_F(DepotTest, ANamedDepotServesEveryTab)
{
    ASSERT_EQ(Run("id = player.opendepot(g_player, 'guild')"), 0) << Global("id");
    CDepotWindow& w = Opened();
    ASSERT_NE(w.GetNamedDepot(), nullptr);
    EXPECT_EQ(w.GetTitle(), Text("guild_depot"));
    EXPECT_EQ(w.GetHelpKey(), "info_depot_guild");
    // Looking the name up in the player must give the very same object, so what is stored in it
    // outlives the window.
    EXPECT_EQ(w.GetNamedDepot(), player.GetItemStore("guild", true).get()) << "kept in the player";
    // A request with the depot bit goes to the named depot even with a category added, while a
    // plain bag category still gives the hero's bag.
    EXPECT_EQ(&w.GetContainer(thv::kContainerDepot | thv::kContainerCombo), w.GetNamedDepot());
    EXPECT_EQ(&w.GetContainer(thv::kContainerWeapon), &Hero().GetContainer(thv::kContainerWeapon));

    // One item of each bag tab stored: every one lands in the named depot.
    const std::uint32_t ids[] = {kHerb, kSword, kRing, kVest};
    // The tab index also picks the id, so the ids must stay in the order of the bag tabs: item,
    // weapon, ring, armour.
    for (std::size_t tab = 0; tab < 4; ++tab) {
        InBag(ids[tab]);
        w.GetBagTabs().SetIndex(static_cast<std::int32_t>(tab));
        // The tab is set directly and not with the pad, so the list is refreshed by hand before
        // StoreItem acts on its current row.
        w.RefreshBag();
        EXPECT_EQ(w.StoreItem(), 0) << ids[tab];
        EXPECT_EQ(w.GetNamedDepot()->Count(ids[tab]), 1) << ids[tab];
        EXPECT_EQ(Hero().GetContainer(thv::kContainerDepot).Count(ids[tab]), 0) << ids[tab];
        // The count stays at 1 although the depot grows with each pass, because the depot list
        // shows just the current tab's kind.
        EXPECT_EQ(w.GetDepotList().GetCount(), 1) << ids[tab];
    }
}

TEST_F(DepotTest, OptionsRefuseStoringAndTakingWithTheirNotices)
{
    InBag(kHerb);
    InDepot(kHerb, 9);
    CDepotWindow& w = OpenDepot("", "l");
    EXPECT_TRUE(w.ShowsCapacity());
    Tap(kConfirm);
    // 43 comes with the press on the row and 25 with the refusal.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{43, 25}));
    EXPECT_EQ(Notices(), (std::vector<std::string>{Text("e_depot_I")}));
    EXPECT_EQ(Hero().GetContainer(thv::kContainerItem).Count(kHerb), 1);
    // An empty slot moves to the depot side, whose take is refused too.
    Tap(kDown);
    // Nothing is stored from an empty slot, so the missing store option does not refuse this
    // confirm.
    Tap(kConfirm);
    ASSERT_TRUE(w.GetDepotList().IsActive());
    sounds.clear();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{25}));
    EXPECT_EQ(Notices().back(), Text("e_depot_O"));
    // TakeItem reports a take the options forbid as -3, apart from the -1 of the level limit.
    EXPECT_EQ(w.TakeItem(), -3);
    EXPECT_EQ(Hero().GetContainer(thv::kContainerDepot).Count(kHerb), 1);
}

TEST_F(DepotTest, ALevelLimitGreysAndRefusesHigherItems)
{
    const thv::ItemRef sword = InBag(kSteelSword);
    // Four boost levels bring the Steel Sword to level 12, above the limit of 10 the window is
    // opened with.
    Equip(sword).AddBoostLevel(4);
    ASSERT_EQ(Equip(sword).GetLevel(), 12);
    InBag(kSword);
    const thv::ItemRef stored = InDepot(kSteelSword, 9);
    Equip(stored).AddBoostLevel(4);
    InBag(kHerb);
    CDepotWindow& w = OpenDepot("", "iol", 10);
    EXPECT_EQ(w.GetTitle(), Text("depot") + " Lv10");
    w.GetBagTabs().SetIndex(1);
    w.RefreshBag();
    EXPECT_EQ(w.StoreItem(), -1);
    // StoreItem only returns the reason. The notice and the sound come from ShowRefusal, which is
    // why each is found exactly once.
    w.ShowRefusal(-1);
    EXPECT_EQ(Notices(), (std::vector<std::string>{Text("e_depot_lv")}));
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{25}));
    // The depot's level-12 sword cannot be taken either.
    w.GetBagList().Select(2);
    // Slots 0 and 1 hold the two swords, so slot 2 is empty; StoreItem then returns 1 and the
    // current row is the depot's.
    ASSERT_EQ(w.StoreItem(), 1);
    EXPECT_EQ(w.GetDepotList().GetEntry(-1).get(), stored.get());
    EXPECT_EQ(w.TakeItem(), -1);
    // Its depot row is grey with its level; a lower one is white.
    w.GetBagList().Select(1);
    ASSERT_EQ(w.StoreItem(), 0);
    ASSERT_EQ(w.GetDepotList().GetCount(), 2);
    for (std::int32_t i = 0; i < 2; ++i) {
        thv::CDepotRow& row = Row(w.GetDepotList(), i);
        // The level is chosen by which sword the row holds, so the check does not depend on how
        // the depot list is sorted.
        const std::int32_t level = row.GetItem().get() == stored.get() ? 12 : 1;
        // The name is padded to 26 characters and the level right-aligned in three, so level 12
        // ends in "Lv  12".
        EXPECT_EQ(row.GetText().GetText(), bren::FormatString("%-26sLv %3d", row.GetItem()->GetName().c_str(), level));
        EXPECT_EQ(row.GetTextColour(), level > 10 ? thv::CDepotRow::kAboveLimit : thv::CItemSlotRow::kWhite);
    }
    // Items without a level keep their plain text.
    InDepot(kHerb, 3);
    w.GetBagTabs().SetIndex(0);
    w.RefreshBag();
    EXPECT_EQ(Row(w.GetDepotList(), 0).GetText().GetText(), Make(kHerb)->GetName());
}

TEST_F(DepotTest, StoringAnEquippedWeaponTakesItOff)
{
    const thv::ItemRef sword = InBag(kSword);
    Hero().Equip(sword, 255);
    ASSERT_TRUE(sword->IsEquipped());
    CDepotWindow& w = OpenDepot();
    w.GetBagTabs().SetIndex(1);
    w.RefreshBag();
    EXPECT_EQ(w.StoreItem(), 0);
    // Both sides have to let go: the item's own flag and the hero's equipped entry. Otherwise the
    // hero would still wear a sword that lies in the depot.
    EXPECT_FALSE(sword->IsEquipped());
    EXPECT_TRUE(Hero().GetEquipped(80).empty());
    EXPECT_EQ(Hero().GetContainer(thv::kContainerDepot).Count(kSword), 1);
}

TEST_F(DepotTest, StoringPastCapacitySucceedsAndTurnsTheLineRed)
{
    // Each sword gets its own seed and the two in the bag use 200 and 201. 99 stored swords leave
    // one place of the capacity of 100.
    for (std::uint32_t seed = 0; seed < 99; ++seed)
        InDepot(kSword, seed);
    InBag(kSword, 200);
    InBag(kSword, 201);
    CDepotWindow& w = OpenDepot();
    w.GetBagTabs().SetIndex(1);
    w.RefreshBag();
    // The capacity line is brought up to date by the frame, so one has to pass after each change
    // before its text or colour is read.
    Frame();
    EXPECT_EQ(w.GetCapacity(), 100);
    EXPECT_EQ(w.GetCapacityColour(), thv::CItemSlotRow::kWhite);
    EXPECT_EQ(w.GetCapacityLine().GetText(), thv::FillTextFormatArgs(Text("_capacity"), {"99", "100"}));
    EXPECT_EQ(w.StoreItem(), 0);
    Frame();
    // The store makes it 100 of 100, which has a colour of its own; the next one makes 101 and
    // turns it to the colour for too many.
    EXPECT_EQ(w.GetCapacityColour(), CDepotWindow::kCapacityFull);
    // Storing empties the slot but does not move the second sword up, so the cursor has to be put
    // on slot 1.
    w.GetBagList().Select(1);
    EXPECT_EQ(w.StoreItem(), 0);
    Frame();
    EXPECT_EQ(w.GetCapacityColour(), CDepotWindow::kCapacityOver);
    EXPECT_EQ(Hero().GetContainer(thv::kContainerDepot).Count(kSword), 101);
}

TEST_F(DepotTest, TheDepotSideFollowsTheBagCursor)
{
    InBag(kKnife);
    InBag(kSword);
    InBag(kHerb);
    InBag(kTune);
    CDepotWindow& w = OpenDepot();
    EXPECT_EQ(w.GetDepotTabs().index, 0) << "the normal item's tab";
    Tap(kDown);
    EXPECT_EQ(w.GetDepotTabs().index, 1) << "the tune tab";
    // Just the cursor's own sound is heard; the depot tab that changes along with it stays silent.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4}));
    Tap(kRight);
    EXPECT_EQ(w.GetBagTabs().index, 1);
    // Weapons are split over nine depot tabs, so the tab list itself changes with the bag tab, not
    // just the index.
    EXPECT_EQ(w.GetDepotTabs().GetChoices().size(), 9u);
    EXPECT_EQ(w.GetDepotTabs().index, 0) << "the knife's tab";
    Tap(kDown);
    EXPECT_EQ(w.GetDepotTabs().index, 2) << "the sword's tab";
}

TEST_F(DepotTest, TheDragHandlerClicksDragsAndLongPresses)
{
    const thv::ItemRef herb = InBag(kHerb);
    CDepotWindow& w = OpenDepot();
    thv::CItemList& bag = Hero().GetBag(thv::kContainerItem);
    // Held and moved down: the row goes to the next slot.
    Frame(kConfirm);
    // Confirm stays held in the same word as down, which makes the move a drag. Letting confirm go
    // in between would end the press as a click and store the herb.
    Frame(kConfirm | kDown);
    Frame(0);
    EXPECT_EQ(bag.GetEntry(1).get(), herb.get());
    EXPECT_TRUE(bag.GetEntry(0).empty());
    // Press, move and release each have their sound: 43, 4 and 44.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{43, 4, 44}));
    // A long press does nothing but its sound.
    Frames(16, kConfirm);
    // After the long hold the release gives 44 and not the 2 of a click, and the herb stays in
    // slot 1.
    Frame(0);
    EXPECT_EQ(bag.GetEntry(1).get(), herb.get());
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{43, 44}));
    // A click stores.
    Tap(kConfirm);
    // A short press and release ends in the 2 of a completed store, without the 44.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{43, 2}));
    EXPECT_TRUE(bag.GetEntry(1).empty());
    EXPECT_EQ(Hero().GetContainer(thv::kContainerDepot).Count(kHerb), 1);
    EXPECT_FALSE(w.GetPageArrows().IsActive());
}

TEST_F(DepotTest, TakingFillsTheSlotUnderTheBagCursor)
{
    InBag(kHerb);
    const thv::ItemRef taken = InDepot(kHerb, 3);
    CDepotWindow& w = OpenDepot();
    EXPECT_EQ(w.StoreItem(), 0) << "an item stored";
    // A successful take returns 1 and an empty depot 0, while StoreItem returns 0 for a successful
    // store. The two results must not be read alike.
    EXPECT_EQ(w.TakeItem(), 1);
    Tap(kDown);
    Tap(kDown);
    Tap(kConfirm);
    ASSERT_TRUE(w.GetDepotList().IsActive()) << "an empty slot moves to the depot side";
    sounds.clear();
    ASSERT_FALSE(w.GetDepotList().IsEmpty());
    // Entry -1 is the current row. It is kept before the tap because taking removes the item from
    // the list.
    const thv::ItemRef first = w.GetDepotList().GetEntry(-1);
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(Hero().GetBag(thv::kContainerItem).GetEntry(2).get(), first.get());
    EXPECT_TRUE(w.GetBagList().IsActive());
    // Nothing left to take.
    Hero().GetContainer(thv::kContainerDepot).Clear();
    // The container was emptied behind the window's back, so the depot list has to be rebuilt
    // before TakeItem looks at it.
    w.RefreshDepot();
    EXPECT_EQ(w.TakeItem(), 0);
    (void)taken;
}

TEST_F(DepotTest, TheSlotBoardOpensForEquipmentOnly)
{
    InBag(kHerb);
    InBag(kSword);
    CDepotWindow& w = OpenDepot();
    Tap(kThird);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{25}));
    EXPECT_TRUE(w.GetSlotBoard().empty());
    Tap(kRight);
    sounds.clear();
    Tap(kThird);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2}));
    ASSERT_FALSE(w.GetSlotBoard().empty());
    EXPECT_TRUE(w.IsState(&CDepotWindow::OnSlotBoard));
    // Opened from the bag side, the board lies over the depot column and leaves the bag list in
    // view.
    EXPECT_EQ(w.GetSlotBoard()->GetX(), w.GetDepotList().GetX());
    Frames(5);
    Tap(kCancel);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{3}));
    // The window is back in its main state right after the cancel, while the board is let go
    // during the frames that follow.
    EXPECT_TRUE(w.IsState(&CDepotWindow::OnMain));
    Frames(6);
    EXPECT_TRUE(w.GetSlotBoard().empty()) << "released once faded out";
    // Cancel on the bag side closes the window.
    Tap(kCancel);
    Frames(6);
    EXPECT_TRUE(w.IsFinished());
}

TEST_F(DepotTest, TheWindowKeepsItsHerosContainersAliveWhenTheHeroLeaves)
{
    InBag(kHerb);
    CDepotWindow& w = OpenDepot();
    // The second hero has to be selected before the first is erased, so the player is never
    // without a current hero.
    ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 2))));
    ASSERT_TRUE(player.SelectHero(2));
    player.GetHeroTable().erase(1);
    // The window keeps running on the first hero's containers after the player's table has dropped
    // him.
    Frames(12);
    Tap(kConfirm);
    // Hero() would now give the second hero, so the result is read from the window's own list.
    EXPECT_EQ(w.GetDepotList().GetCount(), 1) << "stored in the leaving hero's depot";
    Frames(12);
}

TEST_F(DepotTest, ThePageButtonsTurnTheCurrentItemsPagesAndWrap)
{
    InBag(kSword);
    InBag(kSteelSword);
    CDepotWindow& w = OpenDepot();
    w.GetBagTabs().SetIndex(1);
    w.RefreshBag();
    Frames(1);
    // The page count is taken from the same text builder for an equal sword, so the test holds
    // when the item pages change.
    const std::int32_t n = thv::BuildItemInfoText(Make(kSword), &player).size();
    ASSERT_GE(n, 2) << "a weapon has its details and more";
    // 0x400 turns a page forward and 0x200 back. From page 1 the two steps back go to 0 and then
    // round to n - 1.
    Tap(0x400);
    EXPECT_EQ(w.GetPage(), 1);
    EXPECT_TRUE(w.GetPageArrows().IsActive());
    Tap(0x200);
    Tap(0x200);
    EXPECT_EQ(w.GetPage(), n - 1) << "wraps";
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 4, 4}));
    Tap(kDown);
    EXPECT_LT(w.GetPage(), n) << "the next weapon's pages";
}

TEST_F(DepotTest, TheSlotBoardOfTheDepotSideEndsAtTheBagsRightEdge)
{
    InDepot(kSword);
    CDepotWindow& w = OpenDepot();
    Tap(kRight); // the weapon bag, whose empty first slot moves to the depot side
    Tap(kConfirm);
    ASSERT_TRUE(w.GetDepotList().IsActive());
    // Right now turns the depot's tabs, since that side is active: two steps lead from tab 0 to
    // tab 2.
    Tap(kRight);
    Tap(kRight);
    EXPECT_EQ(w.GetDepotTabs().index, 2) << "the sword tab";
    ASSERT_EQ(w.GetDepotList().GetCount(), 1);
    Tap(kThird);
    ASSERT_FALSE(w.GetSlotBoard().empty());
    // The right edges must meet: the bag column starts at 64 and is 256 wide, so the board ends at
    // 320, where the depot list begins.
    EXPECT_EQ(w.GetSlotBoard()->GetX() + w.GetSlotBoard()->GetWidth(),
              w.GetBagList().GetX() + w.GetBagList().GetWidth());
    // The button that opened the board closes it too, and the depot side it was opened from is
    // active again.
    Tap(kThird);
    EXPECT_TRUE(w.IsState(&CDepotWindow::OnMain));
    EXPECT_TRUE(w.GetDepotList().IsActive());
}

} // namespace
