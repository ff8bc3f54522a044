// What each shop mode costs, when it refuses and why, the verification it asks and what its
// transaction changes in the hero, the bags, the depot, the stock and the equipment.
#include <algorithm>

#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/refining_table.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/item/skill_item.h"
#include "game/item/tune_item.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/ui/shop/shop_window.h"

namespace thv {

namespace {

constexpr std::uint8_t kDimmerAlpha = 160;

// The reference yields a const item, so the const is cast away to let the shop change the
// equipment in place. An empty reference and an item that is not equipment both give null, which
// lets callers cover the two with one test.
CEquipmentItem* AsEquipmentItem(const ItemRef& item)
{
    return item ? dynamic_cast<CEquipmentItem*>(const_cast<CItem*>(item.get())) : nullptr;
}

// The use counter of a slot item (tune and skill items keep it in their durability); null for
// other items.
CCappedU16* UseCounter(const ItemRef& item)
{
    if (!item)
        return nullptr;
    CItem* p = const_cast<CItem*>(item.get());
    if (auto* tune = dynamic_cast<CTuneItem*>(p))
        return &tune->GetDurability();
    if (auto* skill = dynamic_cast<CSkillItem*>(p))
        return &skill->GetDurability();
    return nullptr;
}

bool HasFreeSlot(CItemListBase& container)
{
    const auto* list = dynamic_cast<const CItemList*>(&container);
    // A container that is not a CItemList counts as having room, because its slots cannot be
    // counted here.
    if (list == nullptr)
        return true;
    // Slotted lists are judged by their empty slots, other lists by comparing count with capacity.
    if (list->IsSlotted())
        return list->CountFreeSlots() > 0;
    return list->GetCount() < list->GetCapacity();
}

// The skill or magic record of a material; null for other items.
const CSkillRecordBase* MaterialRecord(const CItem& item)
{
    if (const CSkillRecord* skill = item.AsSkillItem())
        return skill;
    return item.AsMagicItem();
}

// A skill slot of the equipment already holds an item of the material's base id.
bool IsDuplicate(const CEquipmentItem& equipment, const CItem& material)
{
    // The kind test comes first, so a tune item is never reported as a duplicate.
    const std::int32_t kind = ItemKindOfId(material.GetBaseId());
    if (kind != ITEM_SKILL && kind != ITEM_MAGIC)
        return false;
    for (std::size_t i = 0; i < 5; ++i) {
        const ItemRef& held = equipment.SkillSlotAt(i);
        if (held && held->GetBaseId() == material.GetBaseId())
            return true;
    }
    return false;
}

// The tier is compared with the zero-based slot index: tier 3 needs slot 3 or higher, which the
// refusal text shows to the player as 4. A material without a record needs 0 and fits from the
// first slot on.
std::uint8_t SlotRequirement(const CItem& material)
{
    const CSkillRecordBase* record = MaterialRecord(material);
    return record ? record->tier : 0;
}

// What a material costs to put into a slot.
std::uint32_t MaterialCost(const CItem& material)
{
    if (const auto* tune = dynamic_cast<const CTuneItem*>(&material))
        return static_cast<std::uint32_t>(tune->GetShopCost());
    if (const auto* skill = dynamic_cast<const CSkillItem*>(&material))
        return static_cast<std::uint32_t>(skill->GetShopCost());
    return 0;
}

std::uint32_t BuildupId(const CEquipmentItem& item) { return item.GetEquipRecord().GetBuildupId(); }

} // namespace

// ---- prices and refusals ----

std::uint32_t CShopItemRow::GetPrice() const
{
    // Gives the price that is really charged, in money or ABP depending on the mode. Practice mode
    // yields 0, so the affordability tests in GetFailure cannot fail there. The verification
    // window works out its own figure for display.
    const ItemRef& item = GetItem();
    if (!item || (window_ && window_->IsPracticeMode()))
        return 0;
    const CEquipmentItem* equipment = AsEquipmentItem(item);
    switch (mode_) {
    // The clamp comes before the unsigned cast, as a negative price would otherwise turn into a
    // huge one.
    case SHOP_BUY: return static_cast<std::uint32_t>(std::max(0, item->GetPrice()));
    case SHOP_SELL: return item->GetSellPrice();
    case SHOP_REPAIR: return equipment ? static_cast<std::uint32_t>(equipment->GetRepairCost()) : 0;
    case SHOP_COMBINING:
        // With a compared item this row is a material, priced by what it costs to insert. Without
        // one the row is the equipment itself, and its combining cost applies.
        if (compared_)
            return MaterialCost(*item);
        return equipment ? static_cast<std::uint32_t>(equipment->GetCombiningCost()) : 0;
    case SHOP_REFINING: return equipment ? static_cast<std::uint32_t>(equipment->GetRefiningCost()) : 0;
    case SHOP_BUILDUP: return equipment ? static_cast<std::uint32_t>(equipment->GetBuildupCost()) : 0;
    default: return 0;
    }
}

// Returns the ending of a "shop_failed_" text key, or null when the row may be chosen. Buy, sell,
// repair and takedown return from inside the switch. Build-up, refining and combining leave it by
// break once their own reasons are ruled out, and share the ABP test at the end.
const char* CShopItemRow::GetFailure() const
{
    const ItemRef& item = GetItem();
    if (!item || window_ == nullptr)
        return nullptr;
    CHero& hero = window_->GetHero();
    const std::uint32_t price = GetPrice();
    CEquipmentItem* equipment = AsEquipmentItem(item);
    switch (mode_) {
    case SHOP_BUY:
        if (hero.GetMoney() < price)
            return "money";
        if (!HasFreeSlot(hero.GetContainer(GetItemContainerFlag(item.get()))))
            return "space";
        return nullptr;
    case SHOP_SELL: return item->AsImportantItem() ? "sell" : nullptr;
    case SHOP_REPAIR:
        // Anything that is not equipment is refused with the same word as an item at full
        // durability.
        if (!equipment || equipment->GetDurability().GetCurrent() >= equipment->GetDurability().GetMaximum())
            return "full";
        return hero.GetMoney() < price ? "money" : nullptr;
    case SHOP_TAKEDOWN: return nullptr;
    case SHOP_BUILDUP:
        // An item whose record names no buildup has nowhere to go either.
        if (!equipment || equipment->GetLevel() >= equipment->GetEquipRecord().maxLevel ||
            GetEquipTable().Find(BuildupId(*equipment)) == nullptr)
            return "cap";
        break;
    case SHOP_REFINING:
        // The recipe query runs twice to tell two refusals apart: no result even with both flags
        // off gives "nothing", no result only with both on gives "refining". The second query is
        // the one BuildRefiningResults repeats.
        if (!equipment || equipment->GetRefiningRecipes(false, false).empty())
            return "nothing";
        if (equipment->GetRefiningRecipes(true, true).empty())
            return "refining";
        break;
    case SHOP_COMBINING:
        // Tune items skip the duplicate and tier tests and are held back by ABP alone.
        if (compared_ && !item->AsTuneItem()) {
            const CEquipmentItem* target = AsEquipmentItem(compared_);
            if (target && IsDuplicate(*target, *item))
                return "dupe";
            if (board_ != nullptr && SlotRequirement(*item) > board_->currentSlot)
                return "lv";
        }
        break;
    default: return nullptr;
    }
    // On a material row the compared equipment pays, not the material. Equipment with 900 ABP
    // facing a price of 1000 gives "abp"; exactly 1000 is enough.
    const CEquipmentItem* paying = compared_ ? AsEquipmentItem(compared_) : equipment;
    const std::int32_t abp = paying ? paying->GetAbp() : 0;
    return static_cast<std::uint32_t>(abp) < price ? "abp" : nullptr;
}

void CShopWindow::RefuseReason(const char* reason) { Refuse(LookupText(std::string("shop_failed_") + reason), 2); }

// ---- the selections ----

void CShopWindow::SelectRow()
{
    // Refusals are checked before any state change, so a refused row leaves the player where they
    // were. Refining needs a second choice, the result, and so opens the sub list; the
    // verification then follows from SelectMaterial.
    CShopItemRow* row = CurrentMainRow();
    if (row == nullptr)
        return;
    if (const char* reason = row->GetFailure()) {
        RefuseReason(reason);
        return;
    }
    if (mode_ == SHOP_REFINING) {
        BuildRefiningResults();
        SetState(&CShopWindow::OnSubList);
        PlaySe(kSeAccept);
        return;
    }
    AskVerification();
}

void CShopWindow::BuildRefiningResults()
{
    const ItemRef old = mainList_->GetEntry(-1);
    // The dereference relies on the caller: GetFailure has already refused a row that is not
    // equipment with "nothing".
    CEquipmentItem& item = *AsEquipmentItem(old);
    // Each result starts with half of what remains after 1000 ABP: 5000 gives (5000 - 1000) / 2 =
    // 2000. The boost level is halved with the remainder dropped, so 5 becomes 2.
    const std::int32_t abp = (item.GetAbp() - 1000) / 2;
    const std::uint8_t boost = static_cast<std::uint8_t>(item.GetBoostLevel() / 2);
    ItemListRef results(new CItemList());
    for (const CRefiningRecord* recipe : item.GetRefiningRecipes(true, true)) {
        ItemRef made = item.Refine(recipe->resultItem, 0.5f);
        CEquipmentItem* result = AsEquipmentItem(made);
        // A recipe whose result is not equipment is left out of the list.
        if (result == nullptr)
            continue;
        // Skills, ABP and boost are set first, then the slots are reset, and Recompute comes last
        // so that it works on the finished item. These are the very objects RefineItem later hands
        // over, so nothing is generated again after the player has chosen.
        result->GenerateSkills();
        result->AddAbp(abp, false);
        result->AddBoostLevel(boost);
        result->ResetSlots(false);
        result->Recompute(true);
        results->Append(made);
    }
    subList_->SetTemplate(ListItemRef(new CItemSlotRow(&GetPlayer(), ItemRef())));
    subList_->SetItemList(results);
    subList_->SetActive(true);
    subSelector_->ClearChoices();
    subSelector_->SetChoices(LookupText("refining_result"));
    subSelector_->index = 0;
    subSelector_->SetActive(true);
    FocusMainSet(false);
    RefreshSubDetail();
}

// The slot's condition decides what happens. A locked slot refuses, an empty one opens the
// material tabs, and a filled one is emptied at once in practice mode or after a verification
// otherwise.
void CShopWindow::SelectSlot()
{
    CEquipmentItem* equipment = AsEquipmentItem(slotBoard_->GetEquipment());
    if (equipment == nullptr)
        return;
    const std::int32_t slot = slotBoard_->currentSlot;
    if (equipment->GetSlotState(static_cast<std::size_t>(slot)) == 0) {
        RefuseReason("lock");
        return;
    }
    const ItemRef held = equipment->SlotAt(static_cast<std::size_t>(slot));
    if (!held) {
        subTabs_ = MakeMaterialTabs(slot, equipment->GetEquipRecord().GetEquipType());
        subSelector_->ClearChoices();
        for (const ShopTab& tab : subTabs_)
            subSelector_->SetChoices(tab.label);
        // Index 1 is the depot tab in the order MakeMaterialTabs builds them, so practice starts
        // on the depot and normal play on the bag.
        subSelector_->index = IsPracticeMode() ? 1 : 0;
        subSelector_->SetActive(true);
        // The list is filled below but stays inactive, since the tabs take the input first.
        subList_->SetActive(false);
        BuildMaterialList();
        SetState(&CShopWindow::OnSubTabs);
        PlaySe(kSeAccept);
        return;
    }
    if (IsPracticeMode()) {
        // The item taken out is not put into any container, because in practice it was placed in
        // the slot without leaving its own list.
        equipment->SetSlot(static_cast<std::size_t>(slot), ItemRef());
        ApplyEquipmentChange(*equipment);
        PlaySe(kSeWorkDone);
        return;
    }
    // Taking an item out is paid from the equipment's own ABP, and having exactly the cost is
    // enough.
    if (equipment->GetAbp() >= equipment->GetCombiningCost()) {
        AskVerification();
    } else {
        RefuseReason("abp");
    }
}

void CShopWindow::BuildMaterialList()
{
    const ItemRef equipment = mainList_->IsEmpty() ? ItemRef() : mainList_->GetEntry(-1);
    subList_->SetTemplate(ListItemRef(new CShopItemRow(this, SHOP_COMBINING, ItemRef(), equipment, &*slotBoard_)));
    // A negative index is read as the first tab, and an index past the last tab gives an empty
    // list instead of reading outside the vector.
    const std::size_t i = static_cast<std::size_t>(std::max(0, subSelector_->index));
    subList_->SetItemList(i < subTabs_.size() ? BuildItemList(subTabs_[i]) : ItemListRef(new CItemList()));
    FocusMainSet(false);
    RefreshSubDetail();
}

void CShopWindow::SelectMaterial()
{
    // In refining the sub list holds finished results instead of materials, so the slot rules
    // below do not apply.
    if (mode_ == SHOP_REFINING) {
        if (subList_->IsEmpty())
            Refuse();
        else
            AskVerification();
        return;
    }
    CEquipmentItem* equipment = AsEquipmentItem(mainList_->IsEmpty() ? ItemRef() : mainList_->GetEntry(-1));
    const ItemRef material = subList_->IsEmpty() ? ItemRef() : subList_->GetEntry(-1);
    if (equipment == nullptr || !material)
        return;
    const std::uint32_t cost = MaterialCost(*material);
    if (!material->AsTuneItem()) {
        if (IsDuplicate(*equipment, *material)) {
            RefuseReason("dupe");
            return;
        }
        const std::uint8_t need = SlotRequirement(*material);
        // Both numbers in the message are raised by one for the player: tier 3 on slot index 1 is
        // reported as slot 2 and requirement 4.
        if (need > slotBoard_->currentSlot) {
            Refuse(FillTextFormatArgs(LookupText("_lvover"), {std::to_string(slotBoard_->currentSlot + 1),
                                                              material->GetName(), std::to_string(need + 1)}),
                   0);
            return;
        }
    }
    // Practice is handled before the ABP test, so the cost never stops it, but the duplicate and
    // tier rules above still hold. No verification is asked, and the window goes straight back to
    // the list.
    if (IsPracticeMode()) {
        // Practice leaves the material where it was.
        equipment->SetSlot(static_cast<std::size_t>(slotBoard_->currentSlot), material);
        slotBoard_->SetActive(false);
        CDescriptionPager::ShowArrows(CDescriptionPager::PageCount(CurrentMainRow()), *pageArrows_);
        FocusMainSet(true);
        ApplyEquipmentChange(*equipment);
        PlaySe(kSeWorkDone);
        SetState(&CShopWindow::OnList);
        return;
    }
    if (static_cast<std::uint32_t>(equipment->GetAbp()) < cost) {
        RefuseReason("abp");
        return;
    }
    AskVerification();
}

// ---- the verification ----

void CShopWindow::AskVerification()
{
    SetState(&CShopWindow::OnConfirm);
    ShowVerification();
    PlaySe(kSeAccept);
}

// Fills and fades in the question, the item line and the dimmer for the current mode. The main
// list must not be empty, as its current entry is used without a test.
void CShopWindow::ShowVerification()
{
    const ItemRef item = mainList_->GetEntry(-1);
    CShopItemRow* row = CurrentMainRow();
    std::string word = ShopModeName(mode_);
    ItemRef second;
    std::uint32_t price = row ? row->GetPrice() : 0;
    const char* particles[2] = {nullptr, nullptr};
    // The verification shows the prices that practice mode does not charge.
    CEquipmentItem* equipment = AsEquipmentItem(item);
    switch (mode_) {
    case SHOP_BUY: price = static_cast<std::uint32_t>(std::max(0, item->GetPrice())); break;
    case SHOP_SELL: price = item->GetSellPrice(); break;
    case SHOP_REPAIR: price = equipment ? static_cast<std::uint32_t>(equipment->GetRepairCost()) : 0; break;
    case SHOP_COMBINING:
        // The slot decides the direction. A filled slot means taking out, so the word becomes
        // "takedown" for both the question key and the item line; an empty one means inserting the
        // material chosen in the sub list.
        if (ItemRef held = slotBoard_->GetSlotItem(-1)) {
            second = held;
            price = equipment ? static_cast<std::uint32_t>(equipment->GetCombiningCost()) : 0;
            word = "takedown";
            particles[0] = "kara";
            particles[1] = "wo";
        } else {
            second = subList_->GetEntry(-1);
            price = MaterialCost(*second);
            particles[0] = "ni";
            particles[1] = "wo";
        }
        break;
    case SHOP_REFINING:
        second = subList_->GetEntry(-1);
        price = 1000;
        particles[0] = "wo";
        particles[1] = "ni";
        break;
    case SHOP_BUILDUP: price = equipment ? static_cast<std::uint32_t>(equipment->GetBuildupCost()) : 0; break;
    default: price = 0; break;
    }
    question_->SetText(LookupText("shop_verification_" + word), "large");
    // The cases that set particles also set the second item, which is why it can be named here
    // without a null test.
    if (particles[0] != nullptr) {
        itemLine_->ShowPair(item, second,
                            bren::FormatString("   %-18s %-4s    %-18s %-6s  %10lu%-4s", item->GetName().c_str(),
                                               LookupText(particles[0]).c_str(), second->GetName().c_str(),
                                               (LookupText(particles[1]) + LookupText(word)).c_str(),
                                               static_cast<unsigned long>(price), "ABP"));
    } else {
        const std::string unit = IsMoneyMode() ? LookupText("currency") : std::string("ABP");
        // The cast makes the argument match %lu, since the fixed-width type need not be unsigned
        // long.
        itemLine_->ShowPair(item, ItemRef(),
                            bren::FormatString("   %-18s  %10lu%-4s", item->GetName().c_str(),
                                               static_cast<unsigned long>(price), unit.c_str()));
    }
    verifySet_.BroadcastEvent(CGuiWidget::EVENT_SHOW);
    verifySet_.BroadcastFade(255, 4);
    // Clearing the flag for each new verification lets WarnBeforeWork speak up once again.
    warning_->SetAlpha(0);
    warned_ = false;
    dimmer_->FadeColor(0xFF000000u, dimmer_->GetFade().current, kDimmerAlpha, 4);
    yesNo_->Select(0);
}

void CShopWindow::HideVerification()
{
    verifySet_.BroadcastEvent(CGuiWidget::EVENT_HIDE);
    verifySet_.BroadcastFade(0, 4);
    dimmer_->FadeColor(0xFF000000u, dimmer_->GetFade().current, 0, 4);
}

// ---- the transaction ----

ItemRef CShopWindow::TakedownTarget() const { return slotBoard_->GetEquipment() ? slotBoard_->GetSlotItem(-1) : ItemRef(); }

// Recompute runs first so that the board and the hero work from current values. The board is given
// the equipment it already has in order to take up the change. The hero's equipment and weapons
// are gone over only when the item is being worn.
void CShopWindow::ApplyEquipmentChange(CEquipmentItem& equipment)
{
    equipment.Recompute(true);
    slotBoard_->SetEquipment(slotBoard_->GetEquipment());
    if (equipment.IsEquipped()) {
        GetHero().ValidateEquipment(false);
        GetHero().ShowWeapons();
    }
}

void CShopWindow::ReturnSlotItem(const ItemRef& item, bool toDepot, bool noticeDepot)
{
    // Coming out of a slot costs the item one use. With no use left, or no counter at all, it
    // breaks: the player is told and it goes into no container. An item with 1 use left still
    // comes back, now at 0, and breaks the next time.
    CCappedU16* counter = UseCounter(item);
    if (counter == nullptr || counter->GetCurrent() == 0) {
        Notify(FillTextFormat(LookupText("_break"), item->GetName()), 0);
        return;
    }
    counter->Use(1, false);
    CItemListBase& bag = GetHero().GetContainer(kContainerBag | kContainerItem);
    // The tests run left to right, so the bag is tried only if the depot was not demanded and
    // there is room. If Add refuses, the item goes on to the depot and is not lost.
    if (!toDepot && HasFreeSlot(bag) && bag.Add(item))
        return;
    GetHero().GetContainer(kContainerDepot).Add(item);
    if (noticeDepot)
        Notify(FillTextFormat(LookupText("_todepot"), item->GetName()), 2);
}

void CShopWindow::Transact()
{
    CHero& hero = GetHero();
    // This local reference keeps the item alive while buying or selling removes it from the list.
    const ItemRef item = mainList_->GetEntry(-1);
    CShopItemRow* row = CurrentMainRow();
    const std::uint32_t price = row ? row->GetPrice() : 0;

    if (mode_ == SHOP_BUY) {
        BuyItem(hero, item, price);
    } else if (mode_ == SHOP_SELL) {
        SellItem(hero, item, price);
    } else {
        CEquipmentItem* equipment = AsEquipmentItem(item);
        // The first confirmation may only bring up a warning. Returning here skips EndTransaction,
        // so the verification stays open and a second confirmation does the work.
        if (WarnBeforeWork(hero, equipment))
            return;
        WorkOnItem(hero, item, equipment, price);
    }
    EndTransaction();
}

void CShopWindow::BuyItem(CHero& hero, const ItemRef& item, std::uint32_t price)
{
    spent_ += price;
    PlaySe(kSeMoney);
    // Money and bag space are not tested again here; GetFailure checked both before the
    // verification was asked.
    hero.SubtractMoney(price);
    hero.GetContainer(GetItemContainerFlag(item.get())).Add(item);
    mainList_->RemoveEntry(item);
}

void CShopWindow::SellItem(CHero& hero, const ItemRef& item, std::uint32_t price)
{
    // Whether the item is worn is noted before it leaves the list. A worn item is then also taken
    // off the hero, and the remaining equipment is validated.
    const bool equipped = item->IsEquipped();
    mainList_->RemoveEntry(item);
    PlaySe(kSeMoney);
    hero.AddMoney(static_cast<std::int32_t>(price), false);
    if (equipped) {
        if (const CEquipRecord* record = item->AsEquipment())
            hero.Unequip(record->GetEquipPart());
        hero.ValidateEquipment(true);
    }
}

// Returns true when it has just shown a warning and the work must wait. The flag limits this to
// once per verification.
bool CShopWindow::WarnBeforeWork(CHero& hero, const CEquipmentItem* equipment)
{
    if (warned_)
        return false;
    bool warn = false;
    std::string word;
    // An equal level already warns: an item that needs 20 does so for a hero at 20. BuildUpItem
    // decides by the new item's level whether it stays on.
    if (mode_ == SHOP_BUILDUP && equipment != nullptr && equipment->GetRequiredLevel() >= hero.GetEffectiveJobLevel()) {
        warn = true;
        word = "over";
    } else if (mode_ == SHOP_COMBINING) {
        const ItemRef held = TakedownTarget();
        const CCappedU16* counter = UseCounter(held);
        // ReturnSlotItem would break an item in this condition, so the player hears of it before
        // it is taken out.
        if (held && (counter == nullptr || counter->GetCurrent() == 0)) {
            warn = true;
            word = "break";
        }
    }
    if (!warn)
        return false;
    warned_ = true;
    question_->FadeTo(0, 4);
    warning_->SetText(LookupText("shop_verification_" + word), "large");
    warning_->FadeTo(255, 4);
    PlaySe(kSeCaution);
    return true;
}

void CShopWindow::WorkOnItem(CHero& hero, const ItemRef& item, CEquipmentItem* equipment, std::uint32_t price)
{
    // Set only by refining and build-up, where a new item takes the place of the old one. Repair
    // and combining change the equipment in place.
    ItemRef made;
    PlaySe(kSeWorkDone);
    if (mode_ == SHOP_REPAIR && equipment != nullptr)
        RepairItem(hero, *equipment, price);
    else if (mode_ == SHOP_COMBINING && equipment != nullptr)
        price = CombineItem(*equipment, price);
    else if (mode_ == SHOP_REFINING && equipment != nullptr)
        made = RefineItem(hero, *equipment);
    else if (mode_ == SHOP_BUILDUP && equipment != nullptr)
        made = BuildUpItem(hero, *equipment, price);
    // Takedown changes nothing.
    if (mode_ != SHOP_REPAIR && equipment != nullptr)
        equipment->SpendAbp(static_cast<std::int32_t>(price));
    // The old item is removed before the new one is added, so the place it held is free again. For
    // a bag source the container is picked by the old item's kind; otherwise it is the depot.
    if (made) {
        CItemListBase& container = (SourceFlag() & kContainerBag) ? hero.GetContainer(GetItemContainerFlag(item.get()))
                                                                  : hero.GetContainer(kContainerDepot);
        container.Remove(item);
        container.Add(made);
        RefreshList();
    }
}

void CShopWindow::RepairItem(CHero& hero, CEquipmentItem& equipment, std::uint32_t price)
{
    hero.SubtractMoney(price);
    // The amount is as large as 16 bits allow and relies on the counter's cap to stop at the
    // maximum, so the repair is full whatever was missing.
    equipment.GetDurability().Add(0xFFFF);
}

// Empties a filled slot or fills an empty one, and returns the ABP to charge, which WorkOnItem
// then spends. The price passed in is replaced because it was worked out for the main row, not for
// the chosen material.
std::uint32_t CShopWindow::CombineItem(CEquipmentItem& equipment, std::uint32_t price)
{
    const std::size_t slot = static_cast<std::size_t>(slotBoard_->currentSlot);
    if (const ItemRef held = TakedownTarget()) {
        equipment.SetSlot(slot, ItemRef());
        equipment.Recompute(true);
        // The bag is tried first, and the player is told if the item ends up in the depot.
        ReturnSlotItem(held, false, true);
        price = IsPracticeMode() ? 0 : static_cast<std::uint32_t>(equipment.GetCombiningCost());
    } else {
        const ItemRef material = subList_->GetEntry(-1);
        equipment.SetSlot(slot, material);
        equipment.Recompute(true);
        price = IsPracticeMode() ? 0 : MaterialCost(*material);
        // Outside practice the material now belongs to the slot, so its entry leaves the list it
        // was chosen from.
        subList_->RemoveEntry(material);
    }
    ApplyEquipmentChange(equipment);
    return price;
}

ItemRef CShopWindow::RefineItem(CHero& hero, CEquipmentItem& equipment)
{
    ItemRef made = subList_->GetEntry(-1);
    // The old item is about to be replaced, so it comes off the hero first. The result is not put
    // on in its place, and the player is told of the removal.
    if (equipment.IsEquipped()) {
        hero.Unequip(equipment.GetEquipRecord().GetEquipType() <= 8 ? 80 : 90);
        hero.ValidateEquipment(true);
        Notify(LookupText("shop_failed_remove"), 0);
    }
    const bool fromBag = (SourceFlag() & kContainerBag) != 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const ItemRef held = equipment.SkillSlotAt(i);
        if (!held)
            continue;
        // The slot is cleared before its item is handed back, so the item is not held in two
        // places. Items from depot equipment go to the depot without a notice; items from bag
        // equipment try the bag first. Only the five skill slots are emptied this way.
        equipment.SetSkillSlot(i, ItemRef());
        ReturnSlotItem(held, !fromBag, fromBag);
    }
    return made;
}

ItemRef CShopWindow::BuildUpItem(CHero& hero, CEquipmentItem& equipment, std::uint32_t price)
{
    ItemRef made = equipment.Refine(BuildupId(equipment), 0.0f);
    CEquipmentItem* next = AsEquipmentItem(made);
    if (next == nullptr)
        return made;
    // Unlike refining, build-up carries the contents of both the skill and the tune slots over to
    // the new item.
    for (std::size_t i = 0; i < 5; ++i) {
        next->SetSkillSlot(i, equipment.SkillSlotAt(i));
        next->SetTuneSlot(i, equipment.TuneSlotAt(i));
    }
    next->AddBoostLevel(static_cast<std::uint8_t>(equipment.GetBoostLevel() + 1));
    // The price is taken off here because the new item is a separate object: 3000 ABP at a price
    // of 1200 adds 1800. What WorkOnItem spends afterwards comes off the old item.
    next->AddAbp(equipment.GetAbp() - static_cast<std::int32_t>(price), false);
    next->ResetSlots(false);
    next->Recompute(true);
    if (equipment.IsEquipped()) {
        // The new item replaces the worn one if the hero's level reaches its requirement, and
        // equality is enough. With a requirement of 21 and a hero at 20, the old item comes off
        // and the new one is only stored.
        if (hero.GetEffectiveJobLevel() < next->GetRequiredLevel()) {
            hero.Unequip(equipment.GetEquipRecord().GetEquipPart());
            Notify(LookupText("shop_failed_over"), 2);
        } else {
            hero.Equip(made, next->GetEquipRecord().GetEquipPart());
        }
        hero.ValidateEquipment(true);
    }
    return made;
}

// After any transaction: back to the list, the slots or (nothing left) the tabs.
void CShopWindow::EndTransaction()
{
    // An empty list is tested first, since the slots and the list state both need a current entry.
    if (mainList_->IsEmpty()) {
        slotBoard_->FadeTo(0, 4);
        mainSelector_->SetActive(true);
        mainList_->SetActive(false);
        SetActiveFaded(*pageArrows_, false);
        SetState(&CShopWindow::OnTabs);
    } else if (mode_ == SHOP_COMBINING) {
        SetState(&CShopWindow::OnSlots);
    } else {
        SetState(&CShopWindow::OnList);
    }
    // Only these two modes move the focus to the sub list, so only they have to bring it back.
    if (mode_ == SHOP_COMBINING || mode_ == SHOP_REFINING)
        FocusMainSet(true);
    if (IsState(&CShopWindow::OnList))
        RefreshDetail();
    HideVerification();
    PlaySe(kSeAccept);
}

} // namespace thv
