// The ABP services and repair on the sample's equipment: prices, the order of the refusals, and
// what repair, combining, takedown, refining and buildup change, driven through the states.
#include "tests/game/ui/shop/shop_fixture.h"

namespace {

using thv::CShopItemRow;
using thv::CShopWindow;
using V = std::vector<std::int32_t>;

// The helpers here write slots and durability straight into the items without going through the
// window, so a test knows an item's contents before the first pad word.
class ShopServiceTest : public shoptest::ShopTest {
protected:
    thv::ShopTabs BagTabs(std::uint8_t mode) { return thv::MakeServiceTabs(mode, "bag", ""); }
    // Puts the tune slots' items in index order (empties the rest).
    static void Tunes(thv::CEquipmentItem& e, std::initializer_list<std::uint32_t> ids)
    {
        // Both loops share i, so {1011, 1021, 1011} fills slots 0 to 2 and the second loop empties
        // 3 and 4; an empty list clears all five. A list must not hold more than five ids, the
        // number of slots the second loop counts to.
        std::size_t i = 0;
        for (std::uint32_t id : ids)
            e.SetTuneSlot(i++, Make(id));
        for (; i < 5; ++i)
            e.SetTuneSlot(i, {});
    }
    // Sample equipment may come with skills of its own. Emptying slots 0 to 4 first means a skill
    // found later was put there by the test or by the window.
    static void ClearSkills(thv::CEquipmentItem& e)
    {
        for (std::size_t i = 0; i < 5; ++i)
            e.SetSkillSlot(i, {});
    }
    // Skill and tune items are read through their own classes. Whatever is not a skill is cast to
    // a tune unchecked, so the item must be non-null and one of these two kinds.
    static std::uint16_t Uses(const thv::ItemRef& item)
    {
        if (auto* s = dynamic_cast<const thv::CSkillItem*>(item.get()))
            return s->GetDurability().GetCurrent();
        return static_cast<const thv::CTuneItem&>(*item).GetDurability().GetCurrent();
    }
    static void SetUses(const thv::ItemRef& item, std::uint16_t n)
    {
        // The durability is set on the item itself, so the change shows through other references
        // to the same item, such as an equipment slot.
        auto* p = const_cast<thv::CItem*>(item.get());
        // The maximum is set to n too but never below 1, so SetUses(worn, 0) gives a worn-out item
        // at 0 of 1.
        if (auto* s = dynamic_cast<thv::CSkillItem*>(p))
            s->GetDurability().Set(n, std::max<std::uint16_t>(n, 1));
        else
            static_cast<thv::CTuneItem&>(*p).GetDurability().Set(n, std::max<std::uint16_t>(n, 1));
    }
};

// The rows are built directly and asked for their price and failure, with no pad input. The steps
// lean on each other: the ABP, slots, boost level and money one check leaves behind are the
// starting point of the next.
TEST_F(ShopServiceTest, PricesAndTheOrderOfRefusals)
{
    CShopWindow& w = Open(thv::SHOP_COMBINING, BagTabs(thv::SHOP_COMBINING));
    thv::CGuiSlotPanel* board = &w.GetSlotBoard();
    const thv::ItemRef sword = Make(3001), skill6000 = Make(6000), skill6002 = Make(6002), tune = Make(1011);
    thv::CEquipmentItem& e = Equip(sword);
    ClearSkills(e);
    e.SetSkillSlot(1, skill6002);
    e.AddAbp(1000, false);
    // Each call builds a new row, so it reflects the equipment as it is at that moment. The slot
    // board is handed over only with a compared item, and its current slot is then the one the
    // material is judged against.
    auto row = [&](std::uint8_t mode, const thv::ItemRef& item, const thv::ItemRef& compared = {}) {
        return CShopItemRow(&w, mode, item, compared, compared ? board : nullptr);
    };
    // Takedown level x 9 + 100, skill slot (lv + 1) x (req x 9 + 109), tune level x 9 + 100.
    EXPECT_EQ(row(thv::SHOP_COMBINING, sword).GetPrice(), 1u * 9 + 100);
    // For skill level 0 and requirement 1 this is 1 x (9 + 109) = 118 ABP. The level 2 tune below
    // also comes to 118, by 2 x 9 + 100.
    EXPECT_EQ(row(thv::SHOP_COMBINING, skill6000, sword).GetPrice(), 1u * (1 * 9 + 109));
    EXPECT_EQ(row(thv::SHOP_COMBINING, tune, sword).GetPrice(), 2u * 9 + 100);
    EXPECT_EQ(row(thv::SHOP_TAKEDOWN, sword).GetPrice(), 0u);
    EXPECT_EQ(row(thv::SHOP_TAKEDOWN, sword).GetFailure(), nullptr);
    EXPECT_EQ(row(thv::SHOP_REFINING, sword).GetPrice(), 1000u);
    // The boost is raised before the buildup row is built; at boost level 2 the step costs 3000.
    e.AddBoostLevel(2);
    EXPECT_EQ(row(thv::SHOP_BUILDUP, sword).GetPrice(), 3000u);

    // Dupe before lv: Flame Rush (slot requirement 2) is in slot 1 already.
    board->currentSlot = 0;
    EXPECT_STREQ(row(thv::SHOP_COMBINING, Make(6002), sword).GetFailure(), "dupe");
    // Skill 6000 is not in the sword, so the duplicate check passes and the slot requirement
    // answers instead: slot index 0 is below its requirement of 1.
    EXPECT_STREQ(row(thv::SHOP_COMBINING, skill6000, sword).GetFailure(), "lv");
    // Slot 1 meets the requirement. It still holds skill 6002, which shows that an occupied slot
    // is no refusal for a row.
    board->currentSlot = 1;
    EXPECT_EQ(row(thv::SHOP_COMBINING, skill6000, sword).GetFailure(), nullptr);
    // This is far more than the 1000 ABP added above, so what is left cannot pay the 118 of the
    // same row that was accepted just before.
    e.SpendAbp(100000);
    EXPECT_STREQ(row(thv::SHOP_COMBINING, skill6000, sword).GetFailure(), "abp") << "paid by the equipment";

    // Repair: full before money.
    Hero().SetMoney(0);
    e.GetDurability().Set(e.GetDurability().GetMaximum(), e.GetDurability().GetMaximum());
    // With no money at hand the answer is still "full"; wearing off three points below lets the
    // money check speak.
    EXPECT_STREQ(row(thv::SHOP_REPAIR, sword).GetFailure(), "full");
    e.GetDurability().Set(static_cast<std::uint16_t>(e.GetDurability().GetMaximum() - 3), e.GetDurability().GetMaximum());
    EXPECT_STREQ(row(thv::SHOP_REPAIR, sword).GetFailure(), "money");
    EXPECT_EQ(row(thv::SHOP_REPAIR, sword).GetPrice(), static_cast<std::uint32_t>(e.GetRepairCost()));

    EXPECT_STREQ(row(thv::SHOP_SELL, Make(9001)).GetFailure(), "sell");
    EXPECT_EQ(row(thv::SHOP_SELL, Make(1)).GetFailure(), nullptr);
    EXPECT_STREQ(row(thv::SHOP_BUILDUP, Make(3003)).GetFailure(), "cap") << "level 15 of 15";

    // Refining: no recipe; recipes whose tunes are missing; the katana's recipe with its tunes.
    EXPECT_STREQ(row(thv::SHOP_REFINING, Make(5202)).GetFailure(), "nothing");
    EXPECT_STREQ(row(thv::SHOP_REFINING, Make(3001)).GetFailure(), "refining");
    const thv::ItemRef katana = Make(3040);
    Tunes(Equip(katana), {1011, 1021, 1011});
    // Refining costs 1000 ABP, so 999 stops one point short and the single point added next clears
    // the refusal.
    Equip(katana).AddAbp(999, false);
    EXPECT_STREQ(row(thv::SHOP_REFINING, katana).GetFailure(), "abp");
    Equip(katana).AddAbp(1, false);
    EXPECT_EQ(row(thv::SHOP_REFINING, katana).GetFailure(), nullptr);

    // Practice mode prices nothing.
    player.SetGameMode(6);
    // These two rows were priced 3000 and 118 before the mode was set.
    EXPECT_EQ(row(thv::SHOP_BUILDUP, sword).GetPrice(), 0u);
    EXPECT_EQ(row(thv::SHOP_COMBINING, skill6000, sword).GetPrice(), 0u);
}

TEST_F(ShopServiceTest, RepairChargesMoneyAndFillsTheDurability)
{
    const thv::ItemRef sword = InBag(3001);
    thv::CEquipmentItem& e = Equip(sword);
    const std::uint16_t max = e.GetDurability().GetMaximum();
    e.GetDurability().Set(static_cast<std::uint16_t>(max / 2), max);
    // The cost has to be read before the repair, since it is worked out from the wear that the
    // repair removes.
    const std::uint32_t cost = static_cast<std::uint32_t>(e.GetRepairCost());
    // The 10 on top is what must remain, so a wrong price or a double charge would show in the
    // money check.
    Hero().SetMoney(cost + 10);
    CShopWindow& w = Open(thv::SHOP_REPAIR, BagTabs(thv::SHOP_REPAIR));
    Taps({0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    Tap(0x10);
    // Reading the sounds also empties the record, so later checks see just what came after the
    // previous read.
    EXPECT_EQ(Sounds(), (V{2, 2, 35, 2}));
    EXPECT_EQ(Hero().GetMoney(), 10u);
    EXPECT_EQ(e.GetDurability().GetCurrent(), max);
    EXPECT_TRUE(w.IsState(&CShopWindow::OnList));
    // The same row is confirmed again, now at full durability, so it is refused where it was
    // accepted before.
    Tap(0x10);
    EXPECT_EQ(Notices().back(), Text("shop_failed_full"));
}

TEST_F(ShopServiceTest, RefiningMakesTheRecipeResultWithHalfTheAbpAboveAThousand)
{
    // The result gets half of what is above 1000, rounded down: 2501 gives 1501 / 2 = 750, and
    // exactly 1000 gives 0.
    for (const auto& [abp, added] : {std::pair<std::int32_t, std::int32_t>{2501, 750}, {1000, 0}}) {
        // The previous pass leaves its result in the weapon bag. It is removed so that the katana
        // is the row the taps reach and the count of 3002 below stays at 1.
        for (const thv::ItemRef& old : Hero().GetBag(thv::kContainerWeapon).GetEntries())
            if (old)
                Hero().GetBag(thv::kContainerWeapon).Remove(old);
        const thv::ItemRef katana = InBag(3040);
        Tunes(Equip(katana), {1011, 1021, 1011});
        Equip(katana).AddAbp(abp, false);
        CShopWindow& w = Open(thv::SHOP_REFINING, BagTabs(thv::SHOP_REFINING));
        Taps({0x10, 0x10});
        ASSERT_TRUE(w.IsState(&CShopWindow::OnSubList)) << abp;
        ASSERT_EQ(w.GetSubList().GetCount(), 1);
        // The result exists with its ABP before anything is confirmed, and the same object is
        // expected in the item line at the verification.
        const thv::ItemRef result = w.GetSubList().GetEntry(0);
        EXPECT_EQ(result->GetBaseId(), 3002u);
        EXPECT_EQ(Equip(result).GetAbp(), added) << abp;
        EXPECT_EQ(w.GetSubSelector().GetChoices(), std::vector<std::string>{Text("refining_result")});
        Tap(0x10);
        ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
        EXPECT_EQ(w.GetQuestion().GetText(), Text("shop_verification_refining"));
        EXPECT_EQ(w.GetItemLine().GetSecondItem().get(), result.get());
        Tap(0x10);
        EXPECT_EQ(Hero().GetBag(thv::kContainerWeapon).Count(3040), 0);
        EXPECT_EQ(Hero().GetBag(thv::kContainerWeapon).Count(3002), 1);
        // The katana has left the bag, but this reference still reads it: 2501 goes down to 1501
        // and 1000 to 0.
        EXPECT_EQ(Equip(katana).GetAbp(), abp - 1000);
        EXPECT_TRUE(w.IsState(&CShopWindow::OnList));
    }
}

TEST_F(ShopServiceTest, BuildupWarnsOnceThenMakesTheNextItem)
{
    const thv::ItemRef sword = InBag(3001);
    thv::CEquipmentItem& e = Equip(sword);
    e.AddBoostLevel(2);
    e.AddAbp(5000, false);
    CShopWindow& w = Open(thv::SHOP_BUILDUP, BagTabs(thv::SHOP_BUILDUP));
    Taps({0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    // Drops the sounds of the way to the verification, so the next check holds just the warning's.
    Sounds();
    Tap(0x10);
    EXPECT_TRUE(w.IsWarned()) << "required level 3 against job level 1";
    EXPECT_EQ(w.GetWarning().GetText(), Text("shop_verification_over"));
    EXPECT_EQ(Sounds(), V{54});
    EXPECT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    // The first confirm only raised the warning and stayed in the verification; this second one
    // carries the buildup out.
    Tap(0x10);
    EXPECT_EQ(Sounds(), (V{35, 2}));
    EXPECT_EQ(Hero().GetBag(thv::kContainerWeapon).Count(3001), 0);
    ASSERT_EQ(Hero().GetBag(thv::kContainerWeapon).Count(3002), 1);
    thv::ItemRef made;
    // The bag has empty entries, which are skipped. The old sword is gone, so the one item found
    // is the new one.
    for (const thv::ItemRef& i : Hero().GetBag(thv::kContainerWeapon).GetEntries())
        if (i)
            made = i;
    EXPECT_EQ(Equip(made).GetBoostLevel(), 3);
    // 5000 less the 3000 for boost level 2 leaves 2000. The new item carries the remainder over,
    // and the old sword reads the same since the charge was taken from it.
    EXPECT_EQ(Equip(made).GetAbp(), 2000);
    EXPECT_EQ(e.GetAbp(), 2000);

    // The Steel Sword names no buildup: it goes no further.
    EXPECT_STREQ(w.CurrentMainRow()->GetFailure(), "cap");

    // The warning shows once per verification: cancel and ask again.
    Hero().GetBag(thv::kContainerWeapon).Remove(made);
    Equip(InBag(3001)).AddAbp(5000, false);
    Open(thv::SHOP_BUILDUP, BagTabs(thv::SHOP_BUILDUP));
    Taps({0x10, 0x10});
    // The checks go through the fixture's window from here on, because w still names the window of
    // the first half.
    ASSERT_TRUE(window->IsState(&CShopWindow::OnConfirm));
    EXPECT_FALSE(window->IsWarned());
    Tap(0x10);
    EXPECT_TRUE(window->IsWarned());
    Tap(0x20);
    EXPECT_TRUE(window->IsState(&CShopWindow::OnList));
    Tap(0x10);
    EXPECT_FALSE(window->IsWarned()) << "a new verification";
}

TEST_F(ShopServiceTest, CombiningPutsMaterialsInAndTakesThemOut)
{
    const thv::ItemRef sword = InBag(3001);
    thv::CEquipmentItem& e = Equip(sword);
    ClearSkills(e);
    e.AddAbp(1000, false);
    const thv::ItemRef skill = InBag(6000);
    CShopWindow& w = Open(thv::SHOP_COMBINING, BagTabs(thv::SHOP_COMBINING));
    // One tab serves both directions: an empty slot leads to the materials, a filled one to the
    // takedown question.
    EXPECT_EQ(w.GetMainSelector().GetText(), Text("combining") + "/" + Text("takedown"));
    Taps({0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnSlots));
    EXPECT_TRUE(w.GetSlotBoard().IsActive());
    // Slot 0 is below Cross Slash's requirement (slot 2 of the notice's counting).
    Taps({0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnSubList));
    Sounds();
    Tap(0x10);
    EXPECT_EQ(Sounds(), V{25});
    EXPECT_EQ(Notices().back(),
              thv::FillTextFormatArgs(Text("_lvover"), {"1", skill->GetName(), "2"}));
    // One cancel leaves the material list for its tabs, the other leaves the tabs for the slot
    // board.
    Taps({0x20, 0x20});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnSlots));
    // Right moves the board from slot 0 to slot 1, then the three confirms open the material tabs,
    // enter the list and pick the skill.
    Taps({0x8, 0x10, 0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    EXPECT_EQ(w.GetQuestion().GetText(), Text("shop_verification_combining"));
    Tap(0x10);
    EXPECT_EQ(e.SkillSlotAt(1).get(), skill.get());
    EXPECT_EQ(Hero().GetBag(thv::kContainerItem).Count(6000), 0) << "used up";
    // The skill costs 118, which leaves 882 ABP on the sword.
    EXPECT_EQ(e.GetAbp(), 1000 - (1 * 9 + 109));
    EXPECT_TRUE(w.IsState(&CShopWindow::OnSlots));

    // Taken out again: one use less, back in the bag.
    const std::uint16_t uses = Uses(skill);
    // With a single use left the skill could not come back with one use less, so the next part
    // needs at least two.
    ASSERT_GT(uses, 1);
    Tap(0x10);
    ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    EXPECT_EQ(w.GetQuestion().GetText(), Text("shop_verification_takedown"));
    Tap(0x10);
    EXPECT_FALSE(e.SkillSlotAt(1));
    EXPECT_EQ(Uses(skill), uses - 1);
    EXPECT_EQ(Hero().GetBag(thv::kContainerItem).Count(6000), 1);
    // The takedown costs 1 x 9 + 100 = 109, so 882 goes down to 773.
    EXPECT_EQ(e.GetAbp(), 1000 - (1 * 9 + 109) - 109);

    // With a full bag it goes to the depot; with no use left it breaks after a second warning.
    Hero().GetBag(thv::kContainerItem).Remove(skill);
    e.SetSkillSlot(1, skill);
    // As many items as the bag can hold leave no free entry for the skill that is taken out next.
    for (int i = 0; i < Hero().GetBagCapacity(); ++i)
        InBag(2);
    Taps({0x10, 0x10});
    EXPECT_EQ(Hero().GetDepot().Count(6000), 1);
    EXPECT_EQ(Notices().back(), thv::FillTextFormat(Text("_todepot"), skill->GetName()));
    const thv::ItemRef worn = Make(6001);
    SetUses(worn, 0);
    e.SetSkillSlot(1, worn);
    Taps({0x10, 0x10});
    // The first confirm in the verification only warns here, and the worn skill must stay in its
    // slot until the next one.
    EXPECT_TRUE(w.IsWarned());
    EXPECT_EQ(w.GetWarning().GetText(), Text("shop_verification_break"));
    EXPECT_EQ(e.SkillSlotAt(1).get(), worn.get()) << "not yet";
    Tap(0x10);
    EXPECT_FALSE(e.SkillSlotAt(1));
    EXPECT_EQ(Hero().GetDepot().Count(6001), 0);
    EXPECT_EQ(Notices().back(), thv::FillTextFormat(Text("_break"), worn->GetName()));
}

TEST_F(ShopServiceTest, PracticeCombiningLeavesTheMaterialWhereItWas)
{
    player.SetGameMode(6);
    const thv::ItemRef sword = InBag(3001);
    thv::CEquipmentItem& e = Equip(sword);
    ClearSkills(e);
    Tunes(e, {});
    const thv::ItemRef tune = Make(1011);
    Hero().GetDepot().Add(tune);
    CShopWindow& w = Open(thv::SHOP_COMBINING, BagTabs(thv::SHOP_COMBINING));
    // Down leaves the skill slots 0 to 4 for the tune slots, which the board counts on from 5.
    Taps({0x10, 0x10, 0x2});
    EXPECT_EQ(w.GetSlotBoard().currentSlot, 5) << "tune slot 0";
    Tap(0x10);
    ASSERT_TRUE(w.IsState(&CShopWindow::OnSubTabs));
    EXPECT_EQ(w.GetSubSelector().index, 1) << "practice starts on the depot";
    // The first confirm enters the depot list and the second puts the tune in at once.
    Taps({0x10, 0x10});
    EXPECT_TRUE(w.IsState(&CShopWindow::OnList)) << "no verification";
    // The slot and the depot hold the same tune at the same time, so the material is neither
    // copied nor used up.
    EXPECT_EQ(e.TuneSlotAt(0).get(), tune.get());
    EXPECT_EQ(Hero().GetDepot().Count(1011), 1) << "the material stays";
    // The sword never had ABP, yet nothing was refused, as practice mode prices the step at 0.
    EXPECT_EQ(e.GetAbp(), 0);
}

TEST_F(ShopServiceTest, TakedownAsksAndChangesNothing)
{
    const thv::ItemRef sword = InBag(3001);
    Equip(sword).AddAbp(500, false);
    CShopWindow& w = Open(thv::SHOP_TAKEDOWN, BagTabs(thv::SHOP_TAKEDOWN));
    Taps({0x10, 0x10});
    ASSERT_TRUE(w.IsState(&CShopWindow::OnConfirm));
    EXPECT_EQ(w.GetQuestion().GetText(), Text("shop_verification_takedown"));
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CShopWindow::OnList));
    // The takedown row is priced at 0, so confirming it must leave the 500 ABP whole.
    EXPECT_EQ(Equip(sword).GetAbp(), 500);
    EXPECT_EQ(Hero().GetBag(thv::kContainerWeapon).Count(3001), 1);
}

} // namespace
