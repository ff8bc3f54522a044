// The hero's jobs, experience and level-up, passives and job skills, and what follows a change of
// them: the learned sets brought in line with the jobs, the bags' sizes, the visual.
#include <algorithm>

#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/exp_table.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/skill_item.h"
#include "game/player/hero.h"
#include "game/player/level_up_trigger.h"
#include "game/player/player.h"
#include "game/script/act_nodes.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/action/simple_actions.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// The slots that gain skill exp in AddExp and that ChangeJob empties on a reset. AddExp announces
// skill level-ups only for 80 and 90.
constexpr std::uint8_t kSlotOrder[] = {80, 90, 30, 40, 50};
// In this game mode Refresh may leave the bag sizes alone, depending on the "rgPractice" variable.
constexpr std::uint8_t kPracticeMode = 6;
constexpr std::int32_t kLevelUpEffect = 90;
constexpr std::int32_t kLevelUpGlow = 744;

// The skill exp a weapon kind gives its skills: light blades less, heavy ones more.
std::int32_t ScaleSkillExp(std::int32_t skillExp, std::uint8_t weaponKind)
{
    float factor = 1.0f;
    if (weaponKind <= 1)
        factor = 0.8f;
    else if (weaponKind == 5 || weaponKind == 6)
        factor = 1.5f;
    else if (weaponKind == 7 || weaponKind == 8)
        factor = 1.2f;
    // The product is cut to a whole number and then held at 1 or more, so a small gain is not
    // lost: 1 * 0.8 would be 0 but gives 1, while 10 gives 8, 12 or 15 for the scaled kinds.
    const auto scaled = static_cast<std::int32_t>(static_cast<float>(skillExp) * factor);
    return std::max(1, scaled);
}

std::array<std::int32_t, 5> SkillLevels(const CEquipmentItem& item)
{
    // Positions without a skill item stay 0, so two arrays taken before and after a gain can be
    // compared place by place.
    std::array<std::int32_t, 5> levels{};
    for (std::size_t i = 0; i < 5; ++i)
        if (const auto* skill = dynamic_cast<const CSkillItem*>(item.SkillSlotAt(i).get()))
            levels[i] = skill->GetAbpLevel();
    return levels;
}

} // namespace

// ---- jobs ----

JobRef CHero::FindJob(std::uint8_t jobId) const
{
    // Returns the record held in the list, not a copy, or an empty ref when the job is not
    // learned.
    for (const JobRef& job : jobs_)
        if (job->jobId == jobId)
            return job;
    return JobRef();
}

// 255 stands for no current job.
std::uint8_t CHero::GetJob() const { return currentJob_.empty() ? 255 : currentJob_->jobId; }

std::uint8_t CHero::GetLevelCap()
{
    // Game mode 0 has the fixed cap of 99. Other modes use the integer variable "rgLvCap", cut to
    // eight bits, and 60 when it is absent or of another type.
    if (GetHolder().GetGameMode() == 0)
        return 99;
    if (bren::CTypedValue* cap = FindVariable("rgLvCap"); cap && cap->GetType() == bren::TYPE_INT)
        return static_cast<std::uint8_t>(*static_cast<std::int32_t*>(cap->GetData()));
    return 60;
}

std::uint8_t CHero::GetEffectiveJobLevel()
{
    // A hero without a job plays at level 1.
    if (currentJob_.empty())
        return 1;
    // The cap limits the level in use but does not change the stored one: a job at 80 plays at 60
    // under a cap of 60 and is back at 80 where the cap allows it.
    return std::min(currentJob_->level, GetLevelCap());
}

std::uint8_t CHero::GetJobLevel(std::uint8_t jobId) const
{
    const JobRef job = FindJob(jobId);
    // This is the stored level, not held to the cap, and 0 for a job the hero has not learned.
    return job.empty() ? 0 : job->level;
}

std::int32_t CHero::GetExpToNext()
{
    const std::uint8_t level = GetEffectiveJobLevel();
    // The table is indexed by the level itself. A level beyond its end gives -1, which
    // FormatJobExp shows as dashes.
    return level < expTable_.size() ? expTable_[level] : -1;
}

std::string CHero::FormatJobExp()
{
    const std::int32_t next = GetExpToNext();
    // Numbers appear only while there is a next level to reach, for example " 120/ 300". At the
    // cap, or without a positive table entry, the dashes keep the same width.
    if (next > 0 && GetEffectiveJobLevel() < GetLevelCap())
        return bren::FormatString("%4d/%4d", GetJobExp(), next);
    return "----/----";
}

std::vector<const CJobRecord*> CHero::GetJobRecords() const
{
    std::vector<const CJobRecord*> records;
    // Jobs missing from the job table are skipped, so the result can be shorter than the list of
    // jobs. The stable sort keeps the learning order where sortOrder is equal.
    for (const JobRef& job : jobs_)
        if (const CJobRecord* record = GetJobTable().Find(job->jobId))
            records.push_back(record);
    std::stable_sort(records.begin(), records.end(),
                     [](const CJobRecord* a, const CJobRecord* b) { return a->sortOrder < b->sortOrder; });
    return records;
}

std::vector<std::uint8_t> CHero::FilterLearnedJobs(const std::set<std::uint8_t>& jobIds) const
{
    std::vector<std::uint8_t> out;
    // Walking the hero's list and not the set gives the ids in the order the jobs were learned.
    for (const JobRef& job : jobs_)
        if (jobIds.count(job->jobId))
            out.push_back(job->jobId);
    return out;
}

bool CHero::LearnJob(std::uint8_t jobId, std::uint8_t level, std::int32_t exp, bool notify)
{
    // A job can be learned once; a second try changes neither level nor exp. Learning also does
    // not make the job current, which is left to ChangeJob.
    if (!FindJob(jobId).empty())
        return false;
    JobRef job(new JobRecord());
    job->jobId = jobId;
    job->level = level;
    job->exp = exp;
    jobs_.push_back(job);
    if (notify)
        Notify(FillTextFormatArgs(LookupText("_learnjob"), {JobName(jobId), JobCode(jobId)}), 0);
    // Only the grants of exactly this level are learned here. A job learned at level 10 gets those
    // of levels 1 to 9 when ReconcileSkills runs.
    LearnGrants(true, jobId, level, notify);
    LearnGrants(false, jobId, level, notify);
    return true;
}

bool CHero::ChangeJob(std::uint8_t jobId, bool resetSkills)
{
    const JobRef job = FindJob(jobId);
    if (job.empty())
        return false;
    // The current job and the entry in the list are the same record. AddExp keeps it so when it
    // replaces the record.
    currentJob_ = job;
    if (resetSkills) {
        // A reset empties the job skill slots, takes off every passive (that is what kNoPassive
        // asks for) and clears the five equipment slots.
        jobSkillSlots_.fill(nullptr);
        UnequipPassive(kNoPassive);
        for (std::uint8_t slot : kSlotOrder)
            Unequip(slot);
    }
    // Needed without a reset too, since items worn under the old job may not be allowed for the
    // new one.
    ValidateEquipment(true);
    Refresh();
    return true;
}

void CHero::SetExpTable(const std::string& name)
{
    expTableName_ = name;
    // Loaded into a local and swapped in only on success, so a failed load leaves the table in use
    // as it was.
    std::vector<std::int32_t> levels;
    if (LoadExpTable(name, levels))
        expTable_.swap(levels);
}

void CHero::TakeJobSnapshot(CJobSnapshot& snapshot) const
{
    snapshot.expTableName = expTableName_;
    snapshot.jobs.clear();
    // Each record is copied, so later changes to the hero's jobs do not reach the snapshot.
    for (const JobRef& job : jobs_)
        snapshot.jobs.push_back(JobRef(new JobRecord(*job)));
}

void CHero::RestoreJobSnapshot(const CJobSnapshot& snapshot)
{
    // The share of health is taken before the jobs change, because ChangeJob sets up the stats
    // anew and with them the maximum. With 150 of 200 the share is 0.75, and a new maximum of 120
    // then gives 90.
    float fraction = 1.0f;
    if (CCharacter* character = GetCharacter()) {
        CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
        const std::int32_t maximum = hp.GetEffective();
        fraction = maximum > 0 ? static_cast<float>(hp.current) / static_cast<float>(maximum) : 0.0f;
    }
    // The id has to be saved before the list is cleared and the current job released.
    const std::uint8_t current = GetJob();
    jobs_.clear();
    // Copied again on the way back, so the same snapshot can be restored more than once.
    for (const JobRef& job : snapshot.jobs)
        jobs_.push_back(JobRef(new JobRecord(*job)));
    currentJob_.release();
    // The current job is looked up by id among the restored ones; if the snapshot lacks it, the
    // hero is left without a current job. Passing false keeps passives and job skill slots.
    ChangeJob(current, false);
    SetExpTable(snapshot.expTableName);
    if (CCharacter* character = GetCharacter()) {
        CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
        const std::int32_t maximum = hp.GetEffective();
        // The clamp keeps the result within the new maximum after the float product is cut.
        hp.current = std::clamp(static_cast<std::int32_t>(fraction * static_cast<float>(maximum)), 0, maximum);
    }
}

// ---- experience and level-up ----

std::int32_t CHero::AddExp(std::int32_t exp, std::int32_t skillExp, bool notify, CCharacter* character)
{
    if (currentJob_.empty())
        return 0;
    // The gain is worked out on a copy that replaces the record near the end. Until then
    // GetEffectiveJobLevel still reads the old level, and a ref taken earlier keeps the old
    // values.
    JobRef copy(new JobRecord(*currentJob_));
    const std::uint8_t level = GetEffectiveJobLevel();
    // At the cap the job gains no exp, but the skill exp below is still given.
    if (level < GetLevelCap())
        copy->exp += exp;
    if (skillExp > 0) {
        // The weapon in slot 80 sets the scale for all five slots, and the scaled value is also
        // the one queued for the HUD.
        if (const auto* weapon = dynamic_cast<const CEquipmentItem*>(GetEquipped(80).get()))
            skillExp = ScaleSkillExp(skillExp, weapon->GetEquipRecord().GetEquipType());
        const std::string& skillUp = LookupText("_skillup");
        for (std::uint8_t slot : kSlotOrder) {
            auto* item = dynamic_cast<CEquipmentItem*>(const_cast<CItem*>(GetEquipped(slot).get()));
            if (!item)
                continue;
            const bool announced = slot == 80 || slot == 90;
            // The levels are noted before AddAbp, since a level-up is found only by comparing. A
            // skill that climbs several levels at once gives one notice, with the level it
            // reached.
            const std::array<std::int32_t, 5> before = announced ? SkillLevels(*item) : std::array<std::int32_t, 5>{};
            item->AddAbp(skillExp, true);
            if (!announced)
                continue;
            const std::array<std::int32_t, 5> after = SkillLevels(*item);
            for (std::size_t i = 0; i < 5; ++i)
                if (after[i] > before[i])
                    Notify(FillTextFormatArgs(skillUp, {item->SkillSlotAt(i)->GetName(), std::to_string(after[i])}),
                           0);
        }
    }
    // Shows the exp passed in, even when the cap kept it from being added.
    if (notify)
        if (const bren::ref_object<CHud> hud = GetHolder().GetHud())
            hud->GetNumberPanels().QueueGain(exp, skillExp);
    // One call raises the job by one level at most, and what is left over is dropped: 290 of 300
    // plus 50 gives the next level with 0 exp, not 40.
    if (!expTable_.empty() && level < expTable_.size() && copy->exp >= expTable_[level]) {
        copy->exp = 0;
        copy->level = static_cast<std::uint8_t>(copy->level + 1);
        // The character handed in takes precedence over the hero's own. The trigger goes on its
        // action list; the notices and grants of the new level are in OnLevelUp, not here.
        CCharacter* target = character ? character : GetCharacter();
        if (target)
            target->GetActionList().Add(ActionRef(new CLevelUpTrigger()));
    }
    // The list and the current job must both take the new record. If only one did, FindJob and
    // GetJobLevel would disagree with the level being played.
    for (JobRef& job : jobs_)
        if (job->jobId == copy->jobId)
            job = copy;
    currentJob_ = copy;
    if (notify) {
        // Partners get a share set by the equipped passives 250 to 253, from 0.01 up and at least
        // 1 point: with a share of 0.1, 45 exp gives 4 and 5 exp gives 1. It happens only with
        // notify set, and after the new record is in place, so the level passed on is the new one.
        const float share = GetPassiveValueSum(250, 253);
        if (share >= 0.01f)
            for (const RosterRef& entry : GetPartnerList())
                if (!entry.empty())
                    if (CCharacter* partner = entry->FindCharacter())
                        partner->ShareExperience(GetEffectiveJobLevel(),
                                                 std::max(1, static_cast<std::int32_t>(share * static_cast<float>(exp))),
                                                 0);
    }
    return 0;
}

void CHero::OnLevelUp(CCharacter& character)
{
    // Effect, glow and motion play only on a scene of map type 1; stats, notice and grants follow
    // on any map.
    if (CScene* scene = character.GetScene(); scene && scene->GetMapType() == 1) {
        auto* effect = new CActEffectCommand(30);
        effect->effectNumber = kLevelUpEffect;
        character.GetActionList().Add(ActionRef(effect));
        // The glow stays on the character (anchor -2) for the same 30 frames.
        auto* glow = new CActManagedEffect(30);
        glow->effectNumber = kLevelUpGlow;
        glow->anchor = -2;
        character.GetActionList().Add(ActionRef(glow));
        character.SetMotion("lvup", 0);
    }
    const std::uint8_t level = GetEffectiveJobLevel();
    character.SetupStats(level);
    Notify(FillTextFormatArgs(LookupText("_LvUp"), {GetName(), JobName(GetJob()), std::to_string(level)}), 0);
    // Learns the grants of this one level, not of those below it, and passes true so that each is
    // announced.
    LearnGrants(true, GetJob(), level, true);
    LearnGrants(false, GetJob(), level, true);
    if (&character == GetCharacter())
        for (const RosterRef& entry : GetPartnerList())
            if (!entry.empty() && entry->FindCharacter())
                entry->GetCharacter();
}

// ---- passives ----

bool CHero::LearnPassive(std::uint32_t id)
{
    const CPassiveRecord* record = GetPassiveTable().Find(id);
    // An id that is not in the passive table, or is already learned, changes nothing and gives
    // false.
    if (!record || learnedPassives_.count(id))
        return false;
    PassiveRef entry(new PassiveEntry());
    entry->record = record;
    learnedPassives_[id] = entry;
    return true;
}

// Whole-number division, so the capacity grows every second level: 10 at level 1, 11 at level 2,
// 22 at level 25. It follows the capped level.
std::int32_t CHero::GetPassiveCapacity() { return GetEffectiveJobLevel() / 2 + 10; }

std::int32_t CHero::GetPassiveCostUsed() const
{
    std::int32_t used = 0;
    // byte2 of the record is the passive's cost; an entry without a record costs nothing.
    for (const auto& [id, entry] : equippedPassives_)
        used += entry->record ? entry->record->byte2 : 0;
    return used;
}

bool CHero::EquipPassive(std::uint32_t id)
{
    auto it = learnedPassives_.find(id);
    if (it == learnedPassives_.end() || it->second->equipped)
        return false;
    const std::int32_t cost = it->second->record ? it->second->record->byte2 : 0;
    // A passive that uses up the capacity exactly still fits: with 20 in all and 17 used, a cost
    // of 3 is accepted and 4 refused.
    if (GetPassiveCapacity() - GetPassiveCostUsed() < cost)
        return false;
    it->second->equipped = 1;
    // Both maps share one entry, and its equipped flag has to agree with its presence in this map.
    // Change the two together.
    equippedPassives_[id] = it->second;
    // Passives 100 to 103 enlarge the bags, so the bag sizes have to be worked out again after any
    // change here.
    Refresh();
    return true;
}

bool CHero::UnequipPassive(std::uint32_t id)
{
    // kNoPassive takes off all passives at once, and reports true even when none was equipped.
    if (id == kNoPassive) {
        for (auto& [key, entry] : learnedPassives_)
            entry->equipped = 0;
        equippedPassives_.clear();
        Refresh();
        return true;
    }
    auto it = learnedPassives_.find(id);
    if (it == learnedPassives_.end() || !it->second->equipped)
        return false;
    it->second->equipped = 0;
    equippedPassives_.erase(id);
    Refresh();
    return true;
}

PassiveRef CHero::GetPassive(std::uint32_t id) const
{
    auto it = learnedPassives_.find(id);
    return it == learnedPassives_.end() ? PassiveRef() : it->second;
}

PassiveRef CHero::GetEquippedPassive(std::uint32_t id) const
{
    auto it = equippedPassives_.find(id);
    return it == equippedPassives_.end() ? PassiveRef() : it->second;
}

float CHero::GetPassiveValue(std::uint32_t id) const
{
    auto it = equippedPassives_.find(id);
    // 0 for a passive that is not equipped or has no record, so the value can be added up without
    // a test.
    return it == equippedPassives_.end() || !it->second->record ? 0.0f : it->second->record->amount;
}

float CHero::GetPassiveValueSum(std::uint32_t first, std::uint32_t last) const
{
    float sum = 0.0f;
    // The map is ordered by id, so the walk starts at the first equipped id in the range and stops
    // past the last. Both ends count, and ids that are not equipped cost no lookup.
    for (auto it = equippedPassives_.lower_bound(first); it != equippedPassives_.end() && it->first <= last; ++it)
        sum += GetPassiveValue(it->first);
    return sum;
}

namespace {

std::vector<PassiveRef> SortedPassives(const std::map<std::uint32_t, PassiveRef>& map)
{
    std::vector<PassiveRef> out;
    for (const auto& [id, entry] : map)
        out.push_back(entry);
    // Sorted by value1, with a missing record counted as 0. The map hands the entries over by id
    // and the sort is stable, so equal values stay in id order.
    std::stable_sort(out.begin(), out.end(), [](const PassiveRef& a, const PassiveRef& b) {
        return (a->record ? a->record->value1 : 0u) < (b->record ? b->record->value1 : 0u);
    });
    return out;
}

} // namespace

std::vector<PassiveRef> CHero::GetLearnedPassives() const { return SortedPassives(learnedPassives_); }
std::vector<PassiveRef> CHero::GetEquippedPassives() const { return SortedPassives(equippedPassives_); }

// ---- job skills ----

bool CHero::LearnJobSkill(std::uint32_t id)
{
    // Only ids found in the job skill table are taken in, which lets SetJobSkillSlot use the
    // record without a test of its own.
    if (!GetJobSkillTable().Find(id) || learnedJobSkills_.count(id))
        return false;
    learnedJobSkills_.insert(id);
    return true;
}

bool CHero::SetJobSkillSlot(std::int32_t slot, std::uint32_t id)
{
    if (!learnedJobSkills_.count(id))
        return false;
    // A slot number out of range, negative ones included, makes at() throw. An id that is not
    // learned returns false before that. Nothing stops the same skill from filling two slots.
    jobSkillSlots_.at(static_cast<std::size_t>(slot)) = GetJobSkillTable().Find(id);
    return true;
}

bool CHero::ClearJobSkillSlot(std::int32_t slot)
{
    // A reference to the slot itself, so that setting it to null empties the slot. The result
    // tells whether it held a skill.
    const CJobSkillRecord*& held = jobSkillSlots_.at(static_cast<std::size_t>(slot));
    const bool had = held != nullptr;
    held = nullptr;
    return had;
}

const CJobSkillRecord* CHero::GetJobSkillSlot(std::int32_t slot) const
{
    // Unlike the two methods above, a slot number out of range is allowed here and gives nullptr.
    return slot < 0 || slot >= static_cast<std::int32_t>(kJobSkillSlots) ? nullptr
                                                                         : jobSkillSlots_[static_cast<std::size_t>(slot)];
}

std::vector<const CJobSkillRecord*> CHero::GetLearnedJobSkills() const
{
    std::vector<const CJobSkillRecord*> out;
    for (std::uint32_t id : learnedJobSkills_)
        if (const CJobSkillRecord* record = GetJobSkillTable().Find(id))
            out.push_back(record);
    // Ordered by value1; equal values keep the order of the learned set.
    std::stable_sort(out.begin(), out.end(),
                     [](const CJobSkillRecord* a, const CJobSkillRecord* b) { return a->value1 < b->value1; });
    return out;
}

// ---- learning the grants of a level ----

namespace {

void LearnGranted(CHero& hero, bool jobSkills, std::uint8_t jobId, std::uint8_t level,
                  const std::function<bool(std::uint32_t)>& learn, CNoticeQueue* notices)
{
    // The range starts and ends at the same level, so only grants made at exactly that level are
    // found.
    std::vector<std::uint32_t> ids;
    if (jobSkills)
        GetJobSkillsInRange(jobId, level, level, ids);
    else
        GetPassivesInRange(jobId, level, level, ids);
    if (ids.empty())
        return;
    // Without a queue the ids are learned silently and no names are looked up.
    if (!notices) {
        for (std::uint32_t id : ids)
            learn(id);
        return;
    }
    const std::string& format = LookupText(jobSkills ? "_LearnJS" : "_LearnPS");
    const std::string& suffix = LookupText("learned");
    const std::string name = hero.GetName();
    // With a queue, an id without a table record is skipped before learn is called and gets no
    // notice.
    for (std::uint32_t id : ids) {
        std::string recordName;
        if (jobSkills) {
            const CJobSkillRecord* record = GetJobSkillTable().Find(id);
            if (!record)
                continue;
            recordName = record->text1;
        } else {
            const CPassiveRecord* record = GetPassiveTable().Find(id);
            if (!record)
                continue;
            recordName = record->text1;
        }
        std::string text = FillTextFormatArgs(format, {name, recordName});
        // The suffix is added when learn returns false. As the record was found just above, with
        // the hero's own learn methods that means it was already known.
        if (!learn(id))
            text += suffix;
        notices->Add(text, 0, 0);
    }
}

} // namespace

void LearnGrantedJobSkills(CHero& hero, std::uint8_t jobId, std::uint8_t level,
                           const std::function<bool(std::uint32_t)>& learn, CNoticeQueue* notices)
{
    LearnGranted(hero, true, jobId, level, learn, notices);
}

void LearnGrantedPassives(CHero& hero, std::uint8_t jobId, std::uint8_t level,
                          const std::function<bool(std::uint32_t)>& learn, CNoticeQueue* notices)
{
    LearnGranted(hero, false, jobId, level, learn, notices);
}

void CHero::LearnGrants(bool jobSkills, std::uint8_t jobId, std::uint8_t level, bool notify)
{
    // A null queue is what makes LearnGranted work without notices.
    CNoticeQueue* notices = notify ? Notices() : nullptr;
    if (jobSkills)
        LearnGrantedJobSkills(*this, jobId, level, [this](std::uint32_t id) { return LearnJobSkill(id); }, notices);
    else
        LearnGrantedPassives(*this, jobId, level, [this](std::uint32_t id) { return LearnPassive(id); }, notices);
}

// ---- bringing the learned sets in line ----

void CHero::ReconcileSkills()
{
    // Collects what all jobs grant from level 1 up to their stored level, not the capped one. The
    // set merges passives that several jobs share, so one stays as long as any job grants it.
    std::set<std::uint32_t> granted;
    for (const JobRef& job : jobs_) {
        std::vector<std::uint32_t> ids;
        GetPassivesInRange(job->jobId, 1, job->level, ids);
        granted.insert(ids.begin(), ids.end());
    }
    for (std::uint32_t id : granted)
        if (!learnedPassives_.count(id))
            LearnPassive(id);
    bool removed = false;
    for (auto it = learnedPassives_.begin(); it != learnedPassives_.end();) {
        const CPassiveRecord* record = it->second->record;
        // A passive that no job grants is still kept when its record is marked unlisted.
        if (granted.count(it->first) || (record && record->unlisted)) {
            ++it;
            continue;
        }
        // The entry is shared, so its flag is cleared for anyone still holding it. It leaves the
        // equipped map first, because erasing from the learned map ends the life of the key read
        // here.
        it->second->equipped = 0;
        equippedPassives_.erase(it->first);
        it = learnedPassives_.erase(it);
        removed = true;
    }
    // One Refresh after the loop covers all removals, and none is done when nothing was removed.
    if (removed)
        Refresh();

    // The same in two steps for job skills: add what is granted, then drop what is not, unless
    // byte1 of the record is set.
    granted.clear();
    for (const JobRef& job : jobs_) {
        std::vector<std::uint32_t> ids;
        GetJobSkillsInRange(job->jobId, 1, job->level, ids);
        granted.insert(ids.begin(), ids.end());
    }
    for (std::uint32_t id : granted)
        if (GetJobSkillTable().Find(id))
            learnedJobSkills_.insert(id);
    for (auto it = learnedJobSkills_.begin(); it != learnedJobSkills_.end();) {
        const CJobSkillRecord* record = GetJobSkillTable().Find(*it);
        if (granted.count(*it) || (record && record->byte1)) {
            ++it;
            continue;
        }
        // Every slot is searched, since a skill may sit in more than one, and this must be done
        // before the erase, while the id can still be read.
        for (const CJobSkillRecord*& slot : jobSkillSlots_)
            if (slot && slot->id == *it)
                slot = nullptr;
        it = learnedJobSkills_.erase(it);
    }
}

void CHero::ReequipItems()
{
    if (record_ && record_->id == -1)
        return;
    // The equipped flags of the items in the bags decide what is worn. They are read in full
    // first, because Equip clears the flag of the item it replaces and could hide one not yet
    // visited. If two are flagged for one slot, the later one wins.
    std::vector<ItemRef> worn;
    for (std::uint8_t flag : {kContainerWeapon, kContainerRing, kContainerProtector})
        for (const ItemRef& item : GetBag(flag).GetEntries())
            if (!item.empty() && item->AsEquipment() && item->IsEquipped())
                worn.push_back(item);
    for (const ItemRef& item : worn)
        Equip(item, 255);
    // Items the hero may no longer wear come off again. Passing false leaves the HUD gauges alone.
    ValidateEquipment(false);
    if (CTeleportPoint point; GetTeleportPoint(point))
        RegisterTeleportPoint(point);
    Refresh();
}

void CHero::Refresh()
{
    if (CCharacter* character = GetCharacter())
        character->SetupStats(GetEffectiveJobLevel());
    // In practice mode with "rgPractice" at 2, the stats are still set up but the bags keep their
    // sizes.
    if (GetHolder().GetGameMode() == kPracticeMode)
        if (bren::CTypedValue* practice = FindVariable("rgPractice");
            practice && practice->GetType() == bren::TYPE_INT && *static_cast<std::int32_t*>(practice->GetData()) == 2)
            return;
    ApplyBagCapacity();
}

void CHero::ApplyBagCapacity()
{
    const std::int32_t capacity = GetBagCapacity();
    for (std::size_t i = 0; i < 4; ++i)
        bags_[i]->SetSlotCount(capacity, *depot_);
    // Bag 4 is given the "rgcmb" store in place of the depot only when it holds more than the
    // capacity, for example 12 items with 10 slots.
    if (bags_[4]->GetCount() > capacity)
        bags_[4]->SetSlotCount(capacity, *GetHolder().GetItemStore("rgcmb", false));
    else
        bags_[4]->SetSlotCount(capacity, *depot_);
}

void CHero::RebuildVisual(std::uint8_t form)
{
    CCharacter* character = GetCharacter();
    if (!character || !record_ || record_->modelDescription.empty())
        return;
    // The motion's name is read before the visual is exchanged so that it can be started again on
    // the new one.
    std::string motion = character->GetCurrentMotionName();
    // Every form wears the hero's own visual: the hero table's records list no alternative
    // visuals, and the berserk state (203) carries no visual of its own.
    (void)form;
    BuildVisual(characterAux_, VmodRef());
    // With no visual built, the character keeps the one it has.
    if (characterAux_.empty())
        return;
    if (motion.empty())
        motion = "stand";
    character->SetVisual(characterAux_);
    character->SetMotion(motion, 0);
}

std::array<std::vector<std::string>, 3> CHero::GetSkillInfoText()
{
    // Group 0 is the weapon, 1 the ring and 2 the job skills. A group without an item stays empty,
    // while the job group is written in any case: a header and five lines.
    std::array<std::vector<std::string>, 3> groups;
    const std::string& skill = LookupText("skill");
    const char* headers[] = {"weapon", "ring", "job"};
    for (std::size_t g = 0; g < 2; ++g) {
        const auto* item = dynamic_cast<const CEquipmentItem*>(GetEquipped(g == 0 ? 80 : 90).get());
        if (!item)
            continue;
        groups[g].push_back(LookupText(headers[g]) + skill);
        for (std::size_t i = 0; i < 5; ++i) {
            std::string line = bren::FormatString(" Lv%d ", static_cast<int>(i + 1));
            // An empty position keeps its line with just the level label, so line numbers match
            // skill positions.
            if (const ItemRef& held = item->SkillSlotAt(i); !held.empty())
                line += held->GetName();
            groups[g].push_back(line);
        }
    }
    groups[2].push_back(LookupText(headers[2]) + skill);
    for (std::size_t i = 0; i < 5; ++i) {
        std::string line = bren::FormatString(" Lv%d ", static_cast<int>(i + 1));
        if (jobSkillSlots_[i])
            line += jobSkillSlots_[i]->text1;
        groups[2].push_back(line);
    }
    return groups;
}

} // namespace thv
