/*
 * Drives the container menu with button words and direct RunAction calls, then checks row colours,
 * offered actions, detail pages and the state of the items. Sounds are the main evidence: the
 * tests clear the shared sound list before a step and compare what the step played, so a refused
 * action (25) can be told from an equip (5) or a use (2). OpenContainer has to run before a test
 * taps buttons or builds item actions, because both need the open submenu. Item references are
 * often taken before the menu acts, so the same objects can be examined afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/app/version.h"
#include "game/data/enemy_tables.h"
#include "game/item/combo_item.h"
#include "game/item/item.h"
#include "game/item/mob_core.h"
#include "game/item/item_list.h"
#include "game/ui/widgets/item_rows.h"
#include "tests/game/ui/menus/menu_fixture.h"

namespace {

using menutest::MenuTest;

// The new item lies in no bag until Put adds it. The outcome of CreateItem is not checked here, so
// a test can assert that the reference is not empty.
thv::ItemRef Make(std::uint32_t id)
{
    thv::ItemRef item;
    thv::CreateItem(item, id, 1);
    return item;
}

class BagTest : public MenuTest {
protected:
    // The cast is unchecked, so the flag must name a container that really is an item list. These
    // flags are not the numbers OpenContainer takes, where 0 is items, 1 weapons and 2 rings.
    thv::CItemList& Bag(std::uint8_t flag) { return static_cast<thv::CItemList&>(Hero().GetContainer(flag)); }
    // Puts the item in the first free slot of its bag.
    void Put(std::uint8_t flag, const thv::ItemRef& item) { ASSERT_TRUE(Bag(flag).Add(item)); }
    // Moves the container's cursor onto its row i.
    void Row(thv::CBagMenu& bag, int i)
    {
        // The frame after the selection lets the menu run once with the new cursor before a test
        // presses a button.
        bag.GetList().Select(i);
        Frame();
    }
    // Returns the action codes in row order, so comparing the vectors checks the order of the menu
    // as well as its content. It dereferences the side menu's submenu, so a container must be
    // open.
    std::vector<std::uint8_t> Actions(const thv::ItemRef& item)
    {
        std::vector<std::uint8_t> out;
        for (const thv::ListItemRef& row : thv::BuildItemActions(item, *menu->GetSubMenu()))
            out.push_back(static_cast<thv::CItemActionRow&>(*row).GetAction());
        return out;
    }
};

// A row keeps its text and colour between draws and works them out again when its refresh counter
// has run far enough. The test follows one row through an equipped item, a spare of the same kind
// and an empty slot.
TEST_F(BagTest, ItemRowsShowTheBadgeForEquippedItemsAndColourByHeroState)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    ASSERT_FALSE(sword.empty());
    ASSERT_TRUE(sword->IsEquipped());
    thv::CItemSlotRow row(field->player, sword);
    // A counter starting at 254 is already past the refresh limit, so the first draw fills in text
    // and colour and sets it back to 0.
    EXPECT_EQ(row.GetRefreshCounter(), 254);
    EXPECT_TRUE(row.IsBadgeLoaded());
    EXPECT_TRUE(row.ShowsBadge());
    row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetRefreshCounter(), 0) << "refreshed on the draw after the change";
    EXPECT_EQ(row.GetText().GetText(), sword->GetName());
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kEquippedHere);

    // The spare shares the sword's base id but is another object, so the badge and colour must
    // come from the item's own state, not from its kind.
    thv::ItemRef spare = Make(sword->GetBaseId());
    ASSERT_FALSE(spare.empty());
    row.SetItem(spare);
    row.Draw(0, 0, nullptr);
    EXPECT_FALSE(row.ShowsBadge());
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kWhite);
    // This sets the item's flag without putting it on the hero, which is why the colour later
    // becomes kEquippedElsewhere and not kEquippedHere.
    spare->SetEquipped(true);
    // The draw after SetItem has just refreshed the row. Ten further draws keep the old white
    // although the flag has changed, and the eleventh picks it up.
    for (int i = 0; i < 10; ++i)
        row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kWhite) << "not before 11 draws";
    row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetColour(), thv::CItemSlotRow::kEquippedElsewhere);

    // An empty reference is a valid row: 18 dashes for the name, no pages, and an empty page for
    // an index such as 3.
    row.SetItem(thv::ItemRef());
    row.Draw(0, 0, nullptr);
    EXPECT_EQ(row.GetText().GetText(), std::string(18, '-'));
    EXPECT_EQ(row.GetDetailPageCount(), 0);
    EXPECT_TRUE(row.GetDetailPage(3).empty());
}

// A combo's row is orange when the hero's setup can play it, whether or not it is the selected
// one; red when another hero recorded it.
TEST_F(BagTest, ComboRowsColourByWhetherTheHeroCanPlayThem)
{
    // The expected matches are built from the hero's live setup, so the cases hold whatever weapon
    // and ring the sample hero wears.
    thv::CCombatSetup setup;
    ASSERT_TRUE(Hero().GetCombatSetup(setup)) << "the hero holds a weapon and a ring";
    // Yields a kind that differs from the hero's in either branch: 1 gives 2, and 2 or 3 gives 1.
    const std::uint8_t otherWeapon = static_cast<std::uint8_t>(setup.weaponType == 1 ? 2 : 1);
    const thv::FiveIds none{};
    thv::FiveIds otherSkill{};
    // One above the hero's first skill id, so it cannot match that slot. The zeros of the other
    // entries, like those of "none", ask for no skill.
    otherSkill[0] = setup.weaponSkills[0] + 1;
    // The first three cases must come out the same: being selected changes nothing, and a ring
    // value of 0x7, with three bits set, still accepts the hero's ring.
    struct Case {
        const char* what;
        std::int32_t hero;
        std::uint8_t weapon;
        std::uint32_t ring;
        thv::FiveIds weaponSkills;
        bool selected;
        std::uint32_t colour;
    } cases[] = {
        {"the hero's setup", Hero().GetId(), setup.weaponType, setup.ringElement, none, false,
         thv::CItemSlotRow::kEquippedHere},
        {"the hero's setup, selected", Hero().GetId(), setup.weaponType, setup.ringElement, none, true,
         thv::CItemSlotRow::kEquippedHere},
        {"any ring (three elements)", Hero().GetId(), setup.weaponType, 0x7, none, false,
         thv::CItemSlotRow::kEquippedHere},
        {"another weapon kind, selected", Hero().GetId(), otherWeapon, setup.ringElement, none, true,
         thv::CItemSlotRow::kWhite},
        {"a weapon skill the hero lacks", Hero().GetId(), setup.weaponType, setup.ringElement, otherSkill, false,
         thv::CItemSlotRow::kWhite},
        {"another hero's", Hero().GetId() + 1, setup.weaponType, setup.ringElement, none, false,
         thv::CItemSlotRow::kOtherHero},
    };
    for (const Case& c : cases) {
        // Hero, weapon, ring and weapon skills are what vary between cases. The passives are
        // copied from the hero's setup, so they cannot be the reason a combo is refused.
        thv::ItemRef combo = thv::MakeRegisteredComboItem("Ford Cross", "", "tester", 0, 3, 30, c.hero, 0, c.weapon,
                                                          c.ring, c.weaponSkills, none, none, setup.passives,
                                                          std::string(4, '\x01'));
        combo->SetEquipped(c.selected);
        // A new row per case starts with its counter past the limit, so a single draw is enough to
        // get the colour.
        thv::CItemSlotRow row(field->player, combo);
        row.Draw(0, 0, nullptr);
        EXPECT_EQ(row.GetColour(), c.colour) << c.what;
    }
}

TEST_F(BagTest, DetailPagesAreBuiltOnDemandAndDroppedOnChange)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::CItemSlotRow row(field->player, sword);
    EXPECT_FALSE(row.HasDetailPages());
    // Asking for the count is what builds the pages, so HasDetailPages has to be checked before
    // this call. With four pages, index 5 is clamped to 3 and -1 to 0.
    EXPECT_EQ(row.GetDetailPageCount(), 4) << "details, comparison, refining, jobs";
    EXPECT_TRUE(row.HasDetailPages());
    EXPECT_EQ(row.GetDetailPage(5).get(), row.GetDetailPage(3).get()) << "clamped, built once";
    EXPECT_EQ(row.GetDetailPage(-1).get(), row.GetDetailPage(0).get());
    // Setting the item the row already holds still drops the pages, so pages have to be fetched
    // again after SetItem.
    row.SetItem(sword);
    EXPECT_FALSE(row.HasDetailPages());
}

TEST_F(BagTest, ActionsFollowTheItemsState)
{
    using A = thv::CItemActionRow;
    // Actions dereferences the submenu, so a container is opened before the cases are run, even
    // for items of other bags.
    OpenContainer(1);
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::ItemRef spare = Make(sword->GetBaseId());
    thv::ItemRef ring = Make(Bag(thv::kContainerRing).GetEntry(0)->GetBaseId());
    // Worn equipment can be neither equipped again nor put away, which leaves "detail". A katana
    // the hero cannot wield loses "equip" alone, and an item may offer no action, as 9001 does.
    struct Case {
        const char* what;
        thv::ItemRef item;
        std::vector<std::uint8_t> actions;
    } cases[] = {
        {"equipped equipment", sword, {A::DETAIL}},
        {"a spare sword", spare, {A::EQUIP, A::DETAIL, A::PUT}},
        {"a spare ring", ring, {A::EQUIP, A::DETAIL, A::PUT}},
        {"a katana a soldier cannot wield", Bag(thv::kContainerWeapon).GetEntry(2), {A::DETAIL, A::PUT}},
        {"a herb", Bag(thv::kContainerItem).GetEntry(0), {A::USE, A::PUT}},
        {"a sparkler out of the festival", Bag(thv::kContainerItem).GetEntry(2), {A::PUT}},
        {"the Town Pass", Make(9001), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Actions(c.item), c.actions) << c.what;
    // A code without a label gives empty text instead of failing.
    EXPECT_EQ(thv::GetItemActionLabel(7), "");
    EXPECT_EQ(thv::GetItemActionLabel(A::USE), thv::LookupText("use"));
}

TEST_F(BagTest, QuickActionEquipsWithFiveAndRefusesWithTwentyFive)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::ItemRef steel = Bag(thv::kContainerWeapon).GetEntry(1);
    thv::ItemRef katana = Bag(thv::kContainerWeapon).GetEntry(2);
    thv::CBagMenu& bag = OpenContainer(1);
    // Row 0: the equipped sword does nothing.
    sounds.clear();
    // The equipped sword is ignored in silence, unlike the refusals below, which play 25.
    Tap(0x40);
    EXPECT_TRUE(sounds.empty());
    Row(bag, 1);
    sounds.clear();
    Tap(0x40);
    // The whole list is compared, so an extra sound would fail the test too. Equipping the steel
    // sword also takes the old one off.
    EXPECT_EQ(sounds, std::vector<std::int32_t>{5});
    EXPECT_TRUE(steel->IsEquipped());
    EXPECT_FALSE(sword->IsEquipped());
    // A katana a soldier cannot wield, and an empty slot, refuse.
    for (int row : {2, 3}) {
        // Row 3 exists although it holds no item, because a hero's bag shows its free slots as
        // rows.
        Row(bag, row);
        sounds.clear();
        Tap(0x40);
        EXPECT_EQ(sounds, std::vector<std::int32_t>{25}) << row;
    }
    EXPECT_FALSE(katana->IsEquipped());
    EXPECT_TRUE(bag.IsOpen());
}

// The quick action on usable items: a herb is used (2) and the menus close; a sparkler whose
// condition fails outside the festival refuses (25) and shows red.
TEST_F(BagTest, QuickActionUsesAnItemWhoseConditionHoldsAndRefusesOneWhoseConditionFails)
{
    thv::CBagMenu& bag = OpenContainer(0);
    Row(bag, 2);
    ASSERT_EQ(bag.GetCurrentRow()->GetItem()->GetBaseId(), 9u);
    // A row goes at most ten draws without refreshing, so eleven guarantee an up-to-date colour
    // whatever its counter held.
    for (int i = 0; i < 11; ++i)
        bag.GetCurrentRow()->Draw(0, 0, nullptr);
    EXPECT_EQ(bag.GetCurrentRow()->GetColour(), thv::CItemSlotRow::kUnusable);
    sounds.clear();
    Tap(0x40);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{25});
    EXPECT_TRUE(bag.IsOpen());

    // The herb's use runs through the hero's character, which starts the item's action.
    Row(bag, 0);
    sounds.clear();
    Tap(0x40);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{2});
    EXPECT_TRUE(bag.IsHiddenOrHiding());
    // The pointer cast gives null for a character of another class, and the assertion then stops
    // the test before the item action is read.
    auto* pc = dynamic_cast<thv::CPlayerChar*>(field->character.get());
    ASSERT_NE(pc, nullptr);
    ASSERT_TRUE(static_cast<bool>(pc->GetItemAction()));
    EXPECT_EQ(pc->GetItemAction()->GetBaseId(), 1u);
}

// Holding the page button: one page on the press, then one every frame once held past 10 frames,
// wrapping from the last page to the first; one page hides the arrows.
TEST_F(BagTest, PageButtonsRepeatAfterTenHeldFramesAndWrap)
{
    thv::CBagMenu& bag = OpenContainer(1);
    const std::int32_t n = bag.GetCurrentRow()->GetDetailPageCount();
    ASSERT_GE(n, 2) << "a weapon has its details, comparison and more";
    EXPECT_TRUE(bag.GetPageArrows().IsActive());
    std::vector<std::int32_t> pages, expected;
    sounds.clear();
    // The button stays down over 14 frames. With four pages the index reads 1 for the first ten
    // frames, then 2, 3, 0 and 1.
    for (int i = 0; i < 14; ++i) {
        Frame(0x400);
        pages.push_back(bag.GetPageIndex());
        expected.push_back((i < 10 ? 1 : 1 + (i - 9)) % n);
    }
    EXPECT_EQ(pages, expected);
    // Five sounds of number 4, not the pair 5 and 4: one for the press and four for the repeats in
    // frames 11 to 14.
    EXPECT_EQ(sounds, std::vector<std::int32_t>(5, 4));
    // A frame with nothing held ends the repeat. Adding n - 1 steps back one page without going
    // negative: from page 1 of 4 to 0, and from 0 to 3.
    Frame();
    Tap(0x200);
    EXPECT_EQ(bag.GetPageIndex(), (expected.back() + n - 1) % n);
}

TEST_F(BagTest, AnItemOfOnePageHidesThePageArrows)
{
    thv::CBagMenu& bag = OpenContainer(0);
    ASSERT_EQ(bag.GetCurrentRow()->GetDetailPageCount(), 1) << "a healing herb has one page";
    EXPECT_FALSE(bag.GetPageArrows().IsActive());
}

// Moving the cursor keeps the page when the new item has that page, else shows its page 0.
TEST_F(BagTest, ThePageIsKeptOrResetWhenTheCursorMoves)
{
    thv::CBagMenu& bag = OpenContainer(1);
    const std::int32_t first = bag.GetCurrentRow()->GetDetailPageCount();
    ASSERT_GE(first, 2);
    // Starting at page 0, first - 1 taps reach the last page: three taps for four pages. A tap
    // releases the button, so it turns one page and does not repeat.
    for (int i = 0; i < first - 1; ++i)
        Tap(0x400);
    ASSERT_EQ(bag.GetPageIndex(), first - 1);
    Tap(0x2);
    const std::int32_t second = bag.GetCurrentRow()->GetDetailPageCount();
    EXPECT_EQ(bag.GetPageIndex(), first - 1 < second ? first - 1 : 0) << first << " then " << second;
    Tap(0x1);
    // The page after coming back up depends on the second item's page count, so the loop taps
    // until page 1. Pages wrap, so "first" taps are enough, and the bound keeps a failure from
    // looping for ever.
    for (int i = 0; i < first && bag.GetPageIndex() != 1; ++i)
        Tap(0x400);
    ASSERT_EQ(bag.GetPageIndex(), 1);
    Tap(0x2);
    EXPECT_EQ(bag.GetPageIndex(), second > 1 ? 1 : 0) << "page 1 kept where there is one: " << first << " " << second << " row " << bag.GetCurrentRow()->GetItem()->GetBaseId() << " pages " << bag.GetCurrentRow()->GetDetailPageCount();
}

// Confirm pressed on one row and released on another swaps the two (44).
TEST_F(BagTest, AConfirmHeldOntoAnotherRowSwapsTheTwo)
{
    thv::ItemRef sword = Bag(thv::kContainerWeapon).GetEntry(0);
    thv::ItemRef steel = Bag(thv::kContainerWeapon).GetEntry(1);
    thv::CBagMenu& bag = OpenContainer(1);
    sounds.clear();
    // Confirm goes down on row 0, down moves the cursor to row 1 while confirm is held, down is
    // let go, and the last frame releases confirm there. Confirm must stay held throughout, or it
    // would count as a short press.
    Frame(0x10);
    Frame(0x10 | 0x2);
    Frame(0x10);
    Frame(0);
    // Searched for rather than compared, since other sounds may be played during the drag.
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), 44), sounds.end());
    EXPECT_TRUE(bag.GetActionMenu().empty()) << "a moved release opens no action menu";
    EXPECT_EQ(bag.GetListView().GetEntry(0), steel);
    EXPECT_EQ(bag.GetListView().GetEntry(1), sword);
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
    // A frame with nothing held comes first, so the next confirm counts as a new press in the
    // action menu.
    Frame();
    Tap(0x10);
    ASSERT_FALSE(actions.GetSlotMenu().empty());
    Frames(4);
    EXPECT_EQ(actions.GetSlotMenu()->GetPanel().GetX(), 186);
    EXPECT_EQ(actions.GetSlotMenu()->GetPanel().GetY(), 208);
    // The action list gives up the input while the slot panel is open and gets it back on cancel.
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
    // The bag below is built by hand with the side menu as its parent, so the side menu is closed
    // first. That makes its return at the end visible.
    menu->Close();
    thv::CBagMenu bag(menu.get(), items, "rings");
    bag.Open();
    // The hand-made bag is not the side menu's own submenu, so the loop updates both itself, seven
    // times with no button held, until the bag is open.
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
    // Two rings of this id were in the bag before, so a count of 1 shows that one left and the
    // other stayed.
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
    // The order matters. The sword is tried while still worn and refused; the spare then takes its
    // place, and a sword tried after that would no longer be worn.
    for (const Case& c : cases) {
        sounds.clear();
        bag.RunAction(thv::CItemActionRow::EQUIP, c.item);
        EXPECT_EQ(sounds, std::vector<std::int32_t>{c.sound});
        EXPECT_TRUE(c.item->IsEquipped());
        EXPECT_TRUE(bag.IsShown()) << "the container menu opens again either way";
    }
}

} // namespace

namespace {

// "use" of a mob core: only while "rgMCEnable" holds true, and only for an enemy record whose
// required version this program's major version + 1 reaches.
TEST_F(BagTest, AMobCoreOffersUseOnlyWhenEnabledAndOfAKnownVersion)
{
    const thv::ItemRef core = thv::MakeMobCore(1000025, "", -1, 0, 12, "0:2", "", "", "");
    ASSERT_FALSE(core.empty());
    thv::CPlayerBase& player = *field->player;
    bren::ref_object<thv::CEnemyRecord> record = thv::FindEnemyRecord(25);
    // The core must point at the table's own record, because the cases change that record and
    // expect HasItemUse to see it.
    ASSERT_EQ(&core->AsMobCore()->GetEnemy(), record.get()) << "the table's record";
    // The record belongs to a shared table, so its value is kept and put back for later tests.
    const std::uint8_t kept = record->requiredVersion;
    struct Case {
        bool enabled;
        std::int32_t version;
        // With major version 1, a required version of 2 is accepted and 3 is not. The first case
        // fails on the switch alone.
        bool use;
    } cases[] = {
        {false, 0, false},
        {true, 0, true},
        {true, thv::GetVersionMajor() + 1, true},
        {true, thv::GetVersionMajor() + 2, false},
    };
    for (const Case& c : cases) {
        player.GetVariable("rgMCEnable").SetBool(c.enabled);
        record->requiredVersion = static_cast<std::uint8_t>(c.version);
        EXPECT_EQ(thv::HasItemUse(core, player), c.use) << c.enabled << " " << c.version;
    }
    record->requiredVersion = kept;
    player.GetVariable("rgMCEnable").SetNil();
    // A number is not the switch.
    player.GetVariable("rgMCEnable").SetInt(1);
    EXPECT_FALSE(thv::HasItemUse(core, player));
    player.GetVariable("rgMCEnable").SetNil();
}

} // namespace
