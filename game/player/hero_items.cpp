// The hero's money, bags, depot and equipment.
#include <algorithm>

#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/skill_item.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/seat_display.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

// The slots that ValidateEquipment checks one after another. ShowWeapons sends what slot 80 holds
// to the weapon gauge and what slot 90 holds to the ring gauge.
constexpr std::uint8_t kSlotOrder[] = {80, 90, 30, 40, 50};

// Gives nullptr for an empty ref as well as for an item of another class, so callers need a single
// test. The pointer owns nothing: it stays good only while something else, such as the equipment
// map, holds the item.
const CEquipmentItem* AsEquipmentItem(const ItemRef& item)
{
    return item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get());
}

// The flag must equal a slot's flag exactly, so a value with several container bits set finds no
// bag and gives -1.
std::int32_t BagIndexOfFlag(std::uint8_t flag)
{
    for (std::int32_t i = 0; i < 5; ++i)
        if (ContainerFlagOfSlot(i) == flag)
            return i;
    return -1;
}

} // namespace

// ---- money ----

std::uint32_t CHero::GetMoneyLimit()
{
    // The limit follows the highest level among the learned jobs, not the level of the current
    // one, so changing jobs does not lower it. Without a job the level is 1.
    std::uint32_t level = 1;
    for (const JobRef& job : jobs_)
        level = std::max<std::uint32_t>(level, job->level);
    // The variable can raise the level but not lower it, because of the max. Its value is cut to
    // its low eight bits first, so 300 would count as 44.
    if (bren::CTypedValue* cap = FindVariable("rgMLimLv"); cap && cap->GetType() == bren::TYPE_INT)
        level = std::max<std::uint32_t>(level, static_cast<std::uint8_t>(*static_cast<std::int32_t*>(cap->GetData())));
    // The cube of level + 5, with that sum held at 100. Level 1 gives 6 and a limit of 100 * 216 =
    // 21600; from level 95 on the limit stays at 100000000.
    const std::uint32_t m = std::min<std::uint32_t>(level + 5, 100);
    return 100u * m * m * m;
}

void CHero::AddMoney(std::int32_t amount, bool notify)
{
    // The sum passes through ClampMoney before it is stored. The notice below names the amount
    // asked for, whatever ClampMoney made of the total.
    money_ = ClampMoney(money_ + static_cast<std::uint32_t>(amount));
    if (notify) {
        Notify(FillTextFormatArgs(LookupText("_get_bell"), {std::to_string(amount)}), 0);
    }
}

// Taking more than the hero has leaves 0 instead of wrapping around: 50 less 80 gives 0. The
// shortfall is not reported, so a caller that needs the full price must compare first.
void CHero::SubtractMoney(std::uint32_t amount) { money_ = ClampMoney(amount > money_ ? 0 : money_ - amount); }

// ---- containers and items ----

CItemList& CHero::GetBag(std::uint8_t flag)
{
    // A flag that matches no bag falls back to bag 4, the one GetActiveCombo searches, so a
    // reference can be returned for any value.
    const std::int32_t index = BagIndexOfFlag(flag);
    return *bags_[static_cast<std::size_t>(index < 0 ? 4 : index)];
}

CItemListBase& CHero::GetContainer(std::uint8_t flags)
{
    // Depot and combo together mean the holder's "rgcmb" store. This has to be tested before the
    // depot alone, or the pair would end in the plain depot.
    if ((flags & kContainerDepot) && (flags & kContainerCombo))
        return *GetHolder().GetItemStore("rgcmb", true);
    if (flags & kContainerDepot)
        return *depot_;
    // With several bag bits set, the first match in this order wins. No match, including flags of
    // 0, gives the combo bag.
    for (std::uint8_t flag : {kContainerItem, kContainerWeapon, kContainerRing, kContainerProtector})
        if (flags & flag)
            return GetBag(flag);
    return GetBag(kContainerCombo);
}

std::int32_t CHero::GetBagCapacity() const
{
    // Eight slots, plus two for each equipped passive from 100 to 103, so between 8 and 16. This
    // only computes the number; ApplyBagCapacity hands it to the bags.
    std::int32_t capacity = 8;
    for (std::uint32_t id = 100; id <= 103; ++id)
        capacity += equippedPassives_.count(id) != 0 ? 2 : 0;
    return capacity;
}

std::int32_t CHero::GainItem(const ItemRef& item, bool notify, std::uint8_t destination)
{
    // The result tells where the item went: -1 nowhere, 0 into a bag or the money, 1 into the
    // depot or the important store, 2 for an important item already held. Without a bag or depot
    // bit even money is refused.
    if (item.empty() || !(destination & (kContainerBag | kContainerDepot)))
        return -1;
    std::string text;
    std::int32_t result = -1;
    const std::uint8_t kind = item->GetKind();
    if (kind == ITEM_IMPORTANT) {
        bren::ref_object<CItemListBase> store = GetHolder().GetItemStore("important", false);
        // One of each important item is enough: a second is not stored and gives 2, yet the notice
        // text is the same as for the first.
        if (store->Count(item->GetBaseId()) >= 1) {
            result = 2;
        } else {
            store->Add(item);
            result = 1;
        }
        text = FillTextFormatArgs(LookupText("_get_item_imp"), {item->GetName()});
    } else if (kind == ITEM_MONEY) {
        const CMoneyRecord* money = item->AsMoney();
        const std::uint32_t amount = money ? money->amount : 0;
        // Leaves before the notice, so an empty or missing money record shows nothing.
        if (amount == 0)
            return 0;
        // Called without its own notice, because the text set below goes out through the shared
        // Notify at the end.
        AddMoney(static_cast<std::int32_t>(amount), false);
        result = 0;
        text = FillTextFormatArgs(LookupText("_get_bell"), {std::to_string(amount)});
    } else {
        const std::uint8_t flags = GetItemContainerFlag(item.get());
        // True from the start when the caller did not name the bag. A full bag sets it later, but
        // the item still reaches the depot only if the destination has the depot bit; otherwise
        // the result stays -1 with the bag-full text.
        bool toDepot = !(destination & kContainerBag);
        if (destination & kContainerBag) {
            CItemList& bag = GetBag(flags);
            // A list that is not slotted takes the item whatever its free slot count says.
            if (bag.CountFreeSlots() >= 1 || !bag.IsSlotted()) {
                bag.Add(item);
                result = 0;
                text = FillTextFormatArgs(LookupText("_get_item_bag"), {item->GetName()});
            } else {
                result = -1;
                text = FillTextFormatArgs(LookupText("_bagisfull"), {LookupText(ContainerKindName(flags))});
                toDepot = true;
            }
        }
        if (toDepot && (destination & kContainerDepot)) {
            depot_->Add(item);
            result = 1;
            text = FillTextFormatArgs(LookupText("_get_item_depot"), {item->GetName()});
        }
    }
    if (notify)
        Notify(text, result >= 0 ? 0 : CSeatDisplay::kNoticeDropDuplicate);
    return result;
}

std::int32_t CHero::CountItem(std::uint32_t id, std::uint8_t destination)
{
    if (ItemKindOfId(id) == ITEM_IMPORTANT)
        return GetHolder().GetItemStore("important", false)->Count(id);
    // Only bags 0 to 3 are counted. Bag 4 is left out, and important items were answered above
    // from their own store, whatever the destination says.
    std::int32_t count = 0;
    if (destination & kContainerBag)
        for (std::size_t i = 0; i < 4; ++i)
            count += bags_[i]->Count(id);
    if (destination & kContainerDepot)
        count += depot_->Count(id);
    return count;
}

bool CHero::DeleteItem(std::uint32_t id, std::uint8_t destination)
{
    if (ItemKindOfId(id) == ITEM_IMPORTANT)
        return GetHolder().GetItemStore("important", false)->RemoveId(id);
    // The bags are tried in index order before the depot, and the first container that removes
    // something ends the search.
    if (destination & kContainerBag)
        for (std::size_t i = 0; i < 4; ++i)
            if (bags_[i]->RemoveId(id))
                return true;
    return (destination & kContainerDepot) && depot_->RemoveId(id);
}

std::int32_t CHero::CountItems(const std::vector<std::uint32_t>& ids, std::uint8_t destination)
{
    std::int32_t count = 0;
    // Kept as given: the depot counts an id given twice twice.
    ItemIds others;
    // Important ids are counted one by one in their own store; the rest are gathered so that each
    // container is asked once for the whole list.
    for (std::uint32_t id : ids) {
        if (ItemKindOfId(id) == ITEM_IMPORTANT)
            count += GetHolder().GetItemStore("important", false)->Count(id);
        else
            others.push_back(id);
    }
    if (others.empty())
        return count;
    if (destination & kContainerBag)
        for (std::size_t i = 0; i < 4; ++i)
            count += bags_[i]->CountAnyOf(others);
    if (destination & kContainerDepot)
        count += depot_->CountAnyOf(others);
    return count;
}

bool CHero::DeleteOneOf(const std::set<std::uint32_t>& ids, std::uint8_t destination)
{
    // The set makes the list sorted and free of duplicates. As in DeleteItem, the first container
    // that removes something ends the search.
    const ItemIds list(ids.begin(), ids.end());
    if (destination & kContainerBag)
        for (std::size_t i = 0; i < 4; ++i)
            if (bags_[i]->RemoveAnyOf(list))
                return true;
    return (destination & kContainerDepot) && depot_->RemoveAnyOf(list);
}

// ---- equipment ----

ItemRef CHero::GetEquipped(std::uint8_t slot) const
{
    // Empty means either that the slot was never filled or that Equip stored an empty ref there,
    // so callers test the ref.
    auto it = equipment_.find(slot);
    return it == equipment_.end() ? ItemRef() : it->second;
}

ItemRef CHero::Equip(const ItemRef& item, std::uint8_t slot)
{
    // An equipment item decides its own slot and the argument is ignored, which is why callers can
    // pass 255. The argument counts only for an empty ref or an item without an equipment record.
    if (!item.empty())
        if (const CEquipRecord* record = item->AsEquipment())
            slot = record->GetEquipPart();
    ItemRef previous = GetEquipped(slot);
    // The old item's flag is cleared before the new one's is set. When the same item is put on
    // again, both are one item, and the reverse order would leave it marked as not worn.
    if (!previous.empty())
        previous->SetEquipped(false);
    equipment_[slot] = item;
    if (!item.empty())
        item->SetEquipped(true);
    return previous;
}

std::map<std::uint8_t, ItemRef> CHero::CopyEquipment() const
{
    std::map<std::uint8_t, ItemRef> copy;
    for (const auto& [slot, item] : equipment_)
        if (!item.empty())
            copy[slot] = item;
    return copy;
}

bool CHero::ValidateEquipment(bool showWeapons)
{
    bool removed = false;
    const std::uint8_t job = GetJob();
    const std::uint8_t level = GetEffectiveJobLevel();
    const std::uint8_t mask = record_ ? record_->equipKey : 0;
    // Job, level and key mask are read once before the loop, and each item that fails CanEquip
    // against them is taken off.
    for (std::uint8_t slot : kSlotOrder) {
        const CEquipmentItem* item = AsEquipmentItem(GetEquipped(slot));
        if (item && !item->CanEquip(job, level, mask)) {
            Unequip(slot);
            removed = true;
        }
    }
    // The visual and the stats follow the loop so that they come after the last removal. Both are
    // redone even when nothing was removed; the return value tells the two cases apart.
    RebuildVisual(visualForm_);
    if (showWeapons)
        ShowWeapons();
    if (CCharacter* character = GetCharacter())
        character->SetupStats(GetEffectiveJobLevel());
    return removed;
}

void CHero::ShowWeapons()
{
    bren::ref_object<CHud> hud = GetHolder().GetHud();
    if (hud.empty())
        return;
    hud->GetWeaponGauge().SetItem(GetEquipped(80));
    hud->GetRingGauge().SetItem(GetEquipped(90));
}

bool CHero::UseContainerItem(std::int32_t index)
{
    const std::uint8_t flags = GetHolder().GetShortcutContainer();
    if (flags == 0)
        return false;
    // GetContainer returns the base list type, and only a CItemList can be indexed here. Another
    // kind of list, or an empty entry, ends in false.
    auto* list = dynamic_cast<CItemList*>(&GetContainer(flags));
    const ItemRef item = list ? list->GetEntry(index) : ItemRef();
    if (item.empty())
        return false;
    if (!item->AsEquipment()) {
        SetActiveCombo(item);
        return true;
    }
    const CEquipmentItem* equipment = AsEquipmentItem(item);
    // Tested before Equip because Equip refuses nothing: an unfit item would first push out the
    // worn one and then be removed by ValidateEquipment.
    if (!equipment || !equipment->CanEquip(GetJob(), GetEffectiveJobLevel(), record_ ? record_->equipKey : 0))
        return false;
    Equip(item, 255);
    ValidateEquipment(true);
    return true;
}

ItemRef CHero::GetActiveCombo() const
{
    // The active combo is not stored apart; it is the first entry of bag 4 with the equipped flag
    // set.
    for (const ItemRef& item : bags_[4]->GetEntries())
        if (!item.empty() && item->IsEquipped())
            return item;
    return ItemRef();
}

void CHero::SetActiveCombo(const ItemRef& item)
{
    // Clearing the whole bag first leaves one flagged entry at most, which GetActiveCombo relies
    // on. An empty ref therefore just switches the active combo off.
    for (const ItemRef& entry : bags_[4]->GetEntries())
        if (!entry.empty())
            entry->SetEquipped(false);
    if (!item.empty())
        item->SetEquipped(true);
}

// ---- what the character asks of the equipment ----

std::uint8_t CHero::GetSkillLevelCount(std::uint8_t slot) const
{
    const CEquipmentItem* item = AsEquipmentItem(GetEquipped(slot));
    if (!item)
        return 0;
    const CJobRecord* job = GetJobTable().Find(GetJob());
    if (!job)
        return 0;
    const std::uint8_t value = job->GetEquipKindValue(item->GetEquipRecord().GetEquipType());
    // An entry of 255 in the job's record counts as no levels.
    return value == 255 ? 0 : value;
}

std::int32_t CHero::GetChargePerLevel(std::uint8_t slot) const
{
    const bool weapon = slot == 80;
    // Any slot other than 80 takes the second pair of passives and byte3. The product is cut, not
    // rounded: a base of 10 with passives worth 0.25 gives 12.5 and so 12.
    const float factor = 1.0f + (weapon ? GetPassiveValueSum(1600, 1601) : GetPassiveValueSum(1610, 1611));
    const std::uint8_t base = record_ ? (weapon ? record_->byte2 : record_->byte3) : 0;
    return static_cast<std::int32_t>(factor * static_cast<float>(base));
}

ItemRef CHero::GetEquippedSkill(std::uint8_t slot, std::int32_t index) const
{
    const CEquipmentItem* item = AsEquipmentItem(GetEquipped(slot));
    if (!item || index < 0 || index >= 5)
        return ItemRef();
    return item->SkillSlotAt(static_cast<std::size_t>(index));
}

bool CHero::GetCombatSetup(CCombatSetup& setup) const
{
    const CEquipmentItem* weapon = AsEquipmentItem(GetEquipped(80));
    const CEquipmentItem* ring = AsEquipmentItem(GetEquipped(90));
    // Both weapon and ring are needed; if either is missing, the setup is left untouched.
    if (!weapon || !ring)
        return false;
    setup.weaponType = weapon->GetEquipRecord().GetEquipType();
    setup.ringElement = ring->GetElementFlags();
    for (std::size_t i = 0; i < 5; ++i) {
        const ItemRef& w = weapon->SkillSlotAt(i);
        setup.weaponSkills[i] = w.empty() ? 0 : w->GetBaseId();
        const ItemRef& r = ring->SkillSlotAt(i);
        setup.ringSkills[i] = r.empty() ? 0 : r->GetBaseId();
        const CJobSkillRecord* js = jobSkillSlots_[i];
        setup.jobSkills[i] = js ? js->id : 0;
    }
    setup.passives.clear();
    // Only passives with a non-zero byte1 are passed on, in the order GetEquippedPassives sorts
    // them. Empty skill positions above were written as id 0.
    for (const PassiveRef& entry : GetEquippedPassives())
        if (entry->record && entry->record->byte1 != 0)
            setup.passives.push_back(entry->record->id);
    return true;
}

std::string StoreComboRecord(CHero& hero, const ItemRef& item)
{
    auto* bag = dynamic_cast<CItemList*>(hero.GetContainer(kContainerCombo).Shelf(0, 255));
    // The free slot is checked before Add, and a refused Add also falls through to the "rgcmb"
    // store. "A" tells the caller the bag took the item, "B" that the store was used.
    if (bag && bag->CountFreeSlots() > 0 && bag->Add(item))
        return "A";
    hero.GetHolder().GetItemStore("rgcmb", false)->Shelf(ITEM_RGCOMBO, 255)->Add(item);
    return "B";
}

} // namespace thv
