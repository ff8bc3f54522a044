// The prepared heroes of some game modes: the scripted setup that levels every job down and
// back, the practice setup rebuilt from the checkpoint data, and the mission setup that takes
// over a template hero's lists.
#include <algorithm>
#include <set>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "game/data/enumerations.h"
#include "game/data/job_skill_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/skill_item.h"
#include "game/player/hero.h"
#include "game/player/player.h"

namespace thv {

namespace {

// First and last id of a range, both included: the loops run with <=, so there are nine weapons
// (5000 to 5008) and eleven rings (5100 to 5110). Either set fits a bag of twelve entries.
constexpr std::uint32_t kPracticeWeapons[] = {5000, 5008};
constexpr std::uint32_t kPracticeRings[] = {5100, 5110};
constexpr std::int32_t kPracticeBagSlots = 12;

// The result can be empty when no item was made for the id, so callers test it before adding it.
ItemRef NewItem(std::uint32_t id, float rate)
{
    ItemRef item;
    CreateItemWithRate(item, id, rate);
    return item;
}

// Accepts a null list and skips empty entries, which lets the collectors below pass on the result
// of depot.Shelf without checking it.
template <class F>
void ForEachItem(const CItemList* view, F&& f)
{
    if (!view)
        return;
    for (const ItemRef& item : view->GetEntries())
        if (!item.empty())
            f(item);
}

// An empty list of the bag kind with twelve free entries.
void ResetBag(CItemList& bag)
{
    // The list is replaced by assignment, so the bag object itself stays the same for whoever
    // refers to it.
    bag = CItemList(true, CItemList::kUnlimited);
    bag.SetSlotCount(kPracticeBagSlots, bag);
}

} // namespace

// Adds to what the set already holds, so one set can be filled from several lists; repeated ids
// collapse into one.
void CollectItemIds(const CItemList* view, std::set<std::uint32_t>& ids)
{
    ForEachItem(view, [&](const ItemRef& item) { ids.insert(item->GetBaseId()); });
}

void CollectSlottedItemIds(const CItemList* view, std::set<std::uint32_t>& ids)
{
    ForEachItem(view, [&](const ItemRef& item) {
        const auto* equipment = dynamic_cast<const CEquipmentItem*>(item.get());
        if (!equipment)
            return;
        // Gathers the skills set into the equipment, not the id of the equipment itself.
        for (std::size_t i = 0; i < 5; ++i)
            if (const ItemRef& skill = equipment->SkillSlotAt(i); !skill.empty())
                ids.insert(skill->GetBaseId());
    });
}

// Lowers the current job to the given level and the others to 1, after a snapshot that EndExdMode
// restores. Calls must be paired, since a second one would overwrite the snapshot with the lowered
// jobs. The first result is true if validation removed no equipment, the second if the equipped
// passives still fit the new capacity.
std::pair<bool, bool> CHero::BeginExdMode(std::uint8_t level)
{
    exdSnapshot_.reset(new CJobSnapshot());
    TakeJobSnapshot(*exdSnapshot_);
    const std::uint8_t current = GetJob();
    std::vector<std::uint8_t> ids;
    std::int32_t highest = 1;
    for (const JobRef& job : jobs_) {
        // The real level of each job goes into a variable before the list is cleared, and the ids
        // are copied for relearning.
        GetVariable(std::string("rgExdJob_") + JobCode(job->jobId)).SetInt(job->level);
        ids.push_back(job->jobId);
        highest = std::max<std::int32_t>(highest, job->level);
    }
    // The highest level among the jobs: 12, 30 and 7 give 30, and a hero without jobs gives 1.
    GetVariable("rgMLimLv").SetInt(highest);
    // Released before the clear, so that it does not go on referring to a job that has left the
    // list.
    currentJob_.release();
    jobs_.clear();
    // With jobs at 12, 30 and 7, the second one current and a level of 20, the new levels are 1,
    // 20 and 1, each with no experience.
    for (std::uint8_t id : ids)
        LearnJob(id, id == current ? level : 1, 0, false);
    // Looked up anew because relearning made new job entries.
    currentJob_ = FindJob(current);
    const bool removed = ValidateEquipment(true);
    // Measured before the passives are taken off, so the caller still learns that they did not
    // fit.
    const bool withinBudget = GetPassiveCostUsed() <= GetPassiveCapacity();
    if (!withinBudget)
        UnequipPassive(kNoPassive);
    return {!removed, withinBudget};
}

void CHero::EndExdMode()
{
    // Ending without a beginning throws, and so does ending twice, as the snapshot is released
    // once it has been restored.
    if (exdSnapshot_.empty())
        throw bren::Common::CNullPointerException("null");
    RestoreJobSnapshot(*exdSnapshot_);
    exdSnapshot_.release();
    GetHolder().GetExploredMaps().erase(255);
}

// The order matters. Skills are collected before the bags and depot that hold them are emptied.
// Jobs and passives are reset before the summary sets them, and the bags come back after that, so
// their equipment is put on under the restored job. Validation runs last, on the finished state.
void CHero::RestoreCheckpoint()
{
    std::set<std::uint32_t> weaponSkills;
    std::set<std::uint32_t> ringSkills;
    CollectOwnedSkills(weaponSkills, ringSkills);
    EmptyBagsAndDepot();
    StockPracticeDepot(weaponSkills, ringSkills);
    ResetJobsAndPassives();
    ApplyCheckpointSummary();
    RestoreCheckpointBags();
    ValidateEquipment(true);
    Refresh();
}

// 1. The skills the hero owns, loose or slotted, kept as sets of ids.
void CHero::CollectOwnedSkills(std::set<std::uint32_t>& weaponSkills, std::set<std::uint32_t>& ringSkills)
{
    CItemDepot& depot = GetDepot();
    for (const ItemRef& item : GetBag(kContainerItem).GetEntries()) {
        if (item.empty())
            continue;
        // Asked first, so an item that answered to both kinds would count as a weapon skill.
        if (item->AsSkillItem())
            weaponSkills.insert(item->GetBaseId());
        else if (item->AsMagicItem())
            ringSkills.insert(item->GetBaseId());
    }
    CollectSlottedItemIds(&GetBag(kContainerWeapon), weaponSkills);
    // Shelves 5 and 6 hold the loose weapon and ring skills and are the ones StockPracticeDepot
    // fills again. On shelf 7, kinds 0 to 8 are searched for weapon skills and kind 10 for ring
    // skills.
    CollectItemIds(depot.Shelf(5, 255), weaponSkills);
    for (std::uint8_t kind = 0; kind <= 8; ++kind)
        CollectSlottedItemIds(depot.Shelf(7, kind), weaponSkills);
    CollectSlottedItemIds(&GetBag(kContainerRing), ringSkills);
    CollectItemIds(depot.Shelf(6, 255), ringSkills);
    CollectSlottedItemIds(depot.Shelf(7, 10), ringSkills);
}

// 2. Empty bags of twelve entries and an empty depot.
void CHero::EmptyBagsAndDepot()
{
    for (ItemListRef& bag : bags_)
        ResetBag(*bag);
    GetDepot().Clear();
}

// 3 and 4. One fresh copy of each skill, and the practice stock.
void CHero::StockPracticeDepot(const std::set<std::uint32_t>& weaponSkills, const std::set<std::uint32_t>& ringSkills)
{
    CItemDepot& depot = GetDepot();
    // Tolerates a missing shelf and an item that could not be made; either way nothing is added.
    const auto addTo = [](CItemList* shelf, const ItemRef& item) {
        if (shelf && !item.empty())
            shelf->Add(item);
    };
    // A set holds each id once, so three owned copies of a skill come back as one, made at rate 1.
    for (std::uint32_t id : weaponSkills)
        addTo(depot.Shelf(5, 255), CreateSkillItemWithRate(id, 1.0f));
    for (std::uint32_t id : ringSkills)
        addTo(depot.Shelf(6, 255), CreateSkillItemWithRate(id, 1.0f));
    // The weapons go to the depot without naming a shelf, whereas the rings below are put straight
    // on shelf 7, kind 10.
    for (std::uint32_t id = kPracticeWeapons[0]; id <= kPracticeWeapons[1]; ++id)
        if (ItemRef item = NewItem(id, 0.5f); !item.empty())
            depot.Add(item);
    for (std::uint32_t id = kPracticeRings[0]; id <= kPracticeRings[1]; ++id)
        addTo(depot.Shelf(7, 10), NewItem(id, 0.5f));
}

// 5 and 6. Every job at level 1; only the combat passives stay learned.
void CHero::ResetJobsAndPassives()
{
    // The jobs are changed in place, so currentJob_ stays valid and needs no new lookup as in
    // BeginExdMode.
    for (const JobRef& job : jobs_) {
        job->level = 1;
        job->exp = 0;
    }
    for (auto it = learnedPassives_.begin(); it != learnedPassives_.end();) {
        const CPassiveRecord* record = it->second->record;
        // A passive with no record is forgotten as well. The ones that stay learned also keep
        // their equipped state.
        if (!record || record->byte1 == 0) {
            it->second->equipped = 0;
            // Must come before the erase below, which destroys the entry that it->first is read
            // from.
            equippedPassives_.erase(it->first);
            it = learnedPassives_.erase(it);
        } else {
            ++it;
        }
    }
}

// 7. The job, job-skill slots and passives of the checkpoint summary; without one the job as it is.
void CHero::ApplyCheckpointSummary()
{
    if (const bren::CTypedValue* info = FindVariable("hrCPInfo"); info && info->GetType() == bren::TYPE_STRING) {
        std::vector<std::string> fields;
        fields = bren::Tokenize(info->ToText(), ",", "'\"");
        const std::uint8_t job = fields.empty() ? 255 : JobFromCode(fields[0]);
        // Field 0 is the job code, fields 1 to 5 are the skills for slots 0 to 4, and the rest are
        // passives. Skill fields 11, 0, 12, 0, 0 followed by 102 set slot 0 to 11 and slot 2 to
        // 12, then equip passive 102. A zero or unreadable field is skipped. Fewer than six fields
        // or an unknown job code drops the whole summary.
        if (fields.size() >= 6 && job != 255) {
            ChangeJob(job, true);
            for (std::int32_t k = 0; k < 5; ++k) {
                std::uint32_t id = 0;
                if (bren::ParseUInt(fields[static_cast<std::size_t>(k + 1)].c_str(), id) && id != 0)
                    SetJobSkillSlot(k, id);
            }
            for (std::size_t i = 6; i < fields.size(); ++i) {
                std::uint32_t id = 0;
                if (bren::ParseUInt(fields[i].c_str(), id) && id != 0)
                    EquipPassive(id);
            }
            return;
        }
    }
    ChangeJob(GetJob(), true);
}

// 8. The bags of the checkpoint.
void CHero::RestoreCheckpointBags()
{
    CPlayerBase& holder = GetHolder();
    for (std::int32_t p = 0; p < 5; ++p) {
        bren::ref_object<CItemListBase> store = holder.GetItemStore(MakeBagCopyName(id_, p), false);
        auto* s = dynamic_cast<CItemList*>(store.get());
        // Without a stored copy the bag stays empty, as EmptyBagsAndDepot left it; the practice
        // stock is for a copy that exists but is empty.
        if (!s)
            continue;
        // Nothing is restored to the first bag, and its stored copy is emptied too.
        if (p == 0) {
            s->Clear();
        } else if (p == 3) {
            bren::ref_object<CItemListBase> combos = holder.GetItemStore("rgcmb", false);
            for (const ItemRef& item : s->GetEntries())
                if (!item.empty() && item->AsRegisteredCombo()) {
                    // Registered combos are taken off and moved to the "rgcmb" store before the
                    // copy is cleared; other items in this copy are dropped.
                    item->SetEquipped(false);
                    combos->Add(item);
                }
            s->Clear();
        } else {
            RestoreCheckpointBag(p, *s);
        }
    }
}

// One bag from its checkpoint copy; an empty copy leaves the weapon and ring bags the practice stock.
void CHero::RestoreCheckpointBag(std::int32_t p, CItemList& copy)
{
    CItemList& bag = GetBag(ContainerFlagOfSlot(p));
    if (copy.IsEmpty()) {
        if (p == 1)
            for (std::uint32_t id = kPracticeWeapons[0]; id <= kPracticeWeapons[1]; ++id)
                if (ItemRef item = NewItem(id, 0.5f); !item.empty())
                    GetBag(kContainerWeapon).Add(item);
        if (p == 2)
            for (std::uint32_t id = kPracticeRings[0]; id <= kPracticeRings[1]; ++id)
                if (ItemRef item = NewItem(id, 0.5f); !item.empty())
                    GetBag(kContainerRing).Add(item);
        return;
    }
    // The copy is given its slots first, so the assignment below carries them over to the bag.
    copy.SetSlotted(true);
    copy.SetSlotCount(kPracticeBagSlots, GetDepot());
    bag = copy;
    if (p == 1 || p == 2) {
        // The worn items are gathered before the first Equip, so that the bag's entries are not
        // being walked while Equip works.
        std::vector<ItemRef> equipped;
        for (const ItemRef& item : bag.GetEntries())
            if (!item.empty() && item->IsEquipped() && item->AsEquipment())
                equipped.push_back(item);
        for (const ItemRef& item : equipped)
            Equip(item, 255);
    }
}

// Takes over just what the template sets: the "default" table, no money, no jobs or a missing list
// leave this hero's own in place.
void CHero::InheritFrom(CHero& source)
{
    if (source.expTableName_ != "default")
        SetExpTable(source.expTableName_);
    if (source.GetMoney() > 0)
        SetMoney(source.GetMoney());
    if (!source.jobs_.empty()) {
        // The level of the template's first job caps all of this hero's jobs. With a cap of 10,
        // level 25 becomes 10 and level 4 stays 4.
        const std::uint8_t cap = source.jobs_.front()->level;
        for (const JobRef& job : jobs_) {
            job->level = std::min(job->level, cap);
            job->exp = 0;
        }
    }
    bool unequipped = false;
    for (std::int32_t p = 0; p < 5; ++p) {
        const std::uint8_t flag = ContainerFlagOfSlot(p);
        const ItemListRef list = source.GetNamedList(std::string("ow_bag_") + ContainerKindName(flag));
        if (list.empty())
            continue;
        CItemList& bag = GetBag(flag);
        if (flag != kContainerItem) {
            // Worn equipment is taken off before the bag is cleared, or the hero would go on
            // wearing items the bag no longer holds. A registered combo just loses its flag.
            for (const ItemRef& item : bag.GetEntries()) {
                if (item.empty() || !item->IsEquipped())
                    continue;
                if (const CEquipRecord* equipment = item->AsEquipment()) {
                    Unequip(equipment->GetEquipPart());
                    unequipped = true;
                } else if (item->AsRegisteredCombo()) {
                    item->SetEquipped(false);
                }
            }
        }
        // A bag of slots keeps its size, grown to hold the whole list.
        const std::int32_t slots = std::max(bag.GetCount(), list->GetCount());
        bag.Clear();
        if (bag.IsSlotted())
            bag.SetSlotCount(slots, bag);
        for (const ItemRef& item : list->GetEntries())
            if (!item.empty())
                bag.Add(item);
    }
    if (unequipped)
        ValidateEquipment(true);
    if (const ItemListRef list = source.GetNamedList(std::string("ow_") + ContainerKindName(kContainerDepot));
        !list.empty()) {
        depot_->Clear();
        for (const ItemRef& item : list->GetEntries())
            if (!item.empty())
                depot_->Add(item);
    }
    // Runs last, when the bags hold their final items.
    ReequipItems();
}

} // namespace thv
