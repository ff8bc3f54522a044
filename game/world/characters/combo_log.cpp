/*
 * Records a player's button presses as a combo item and swaps a hero's loadout for playing one
 * back. CComboLog::Update is a state machine stepped by one hotkey through Ready, Armed, Logging
 * and Finished, and Reset returns it to Ready. Usage flags raised from outside during logging tell
 * MakeRecord which parts of the hero's setup to blank. CComboLoadout goes the other way: it turns
 * a record into set items, saves what the hero has and replaces it. Its constructor and Restore
 * share ApplyLoadout, so applying and undoing take the same steps.
 */
#include "game/world/characters/combo_log.h"

#include <algorithm>
#include <bit>
#include <string>

#include "framework/core/log.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/data/job_skill_tables.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/damage_handler.h"
#include "platform/window/keyboard.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

constexpr std::int32_t kSeReady = 49;
constexpr std::int32_t kSeStart = 50;
constexpr std::int32_t kSeFinish = 51;
constexpr std::int32_t kSeCancel = 52;
// One past the last real kind, since ResolveSets accepts 0 to 8.
constexpr std::uint8_t kAnyWeapon = 9;
// ResolveSets recognises this wildcard by its three set bits, not by its value; the entries of
// kSetElements have at most two.
constexpr std::uint32_t kAnyElement = 0x700;
constexpr std::uint32_t kWeaponSetBase = 5000;
constexpr std::uint32_t kRingSetBase = 5100;
constexpr float kSetRate = 0.5f;
// The elements of the B set items 5100 + index.
constexpr std::uint32_t kSetElements[] = {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x500, 0xa00, 0x600, 0x900, 0};
// Passives a combo keeps only when one of its motions noted them.
constexpr std::uint32_t kNotedPassives[] = {1800, 2000};

// Bits 4 to 6 move down to 0 to 2 and bit 11 to 3, so 0x810 gives 1 | 8 = 9. A word with none of
// them gives 0, which counts as idle.
std::uint8_t ButtonCode(std::uint32_t word)
{
    return static_cast<std::uint8_t>(((word >> 4) & 0x7) | ((word >> 8) & 0x8));
}

const CEquipmentItem* AsEquipmentOf(const ItemRef& item)
{
    return item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get());
}

// The set item of an id with the skill items of the ids put into its slots (0: none).
ItemRef MakeSet(std::uint32_t id, const FiveIds& skills)
{
    ItemRef set;
    CreateItemWithRate(set, id, kSetRate);
    auto* equipment = set.empty() ? nullptr : dynamic_cast<CEquipmentItem*>(set.get());
    if (!equipment)
        return ItemRef();
    for (std::size_t i = 0; i < skills.size(); ++i) {
        // A zero skips the slot without shifting the others: {0, 7, 0, 0, 0} fills slot 1 only.
        if (skills[i] == 0)
            continue;
        ItemRef skill;
        equipment->SetSkillSlot(i, CreateItemWithRate(skill, skills[i], kSetRate));
    }
    return set;
}

// The job changes before the technique slots are filled, so they are filled under the new job.
// Refresh comes once, after all changes.
void ApplyLoadout(CHero& hero, std::uint8_t job, const ItemRef& weapon, const ItemRef& ring,
                  const std::array<std::uint32_t, 5>& techniques, const std::vector<std::uint32_t>& passives)
{
    if (hero.FindJob(job).empty())
        hero.LearnJob(job, 1, 0, false);
    hero.ChangeJob(job, false);
    hero.Equip(weapon, kWeaponSlot);
    hero.Equip(ring, kRingSlot);
    // An id of 0 and an id that SetJobSkillSlot turns down both clear the slot, so no technique of
    // the previous loadout stays behind.
    for (std::size_t i = 0; i < techniques.size(); ++i)
        if (techniques[i] == 0 || !hero.SetJobSkillSlot(static_cast<std::int32_t>(i), techniques[i]))
            hero.ClearJobSkillSlot(static_cast<std::int32_t>(i));
    // The passives become exactly the given ones, so a restore takes the record's back off.
    hero.UnequipPassive(CHero::kNoPassive);
    for (std::uint32_t id : passives)
        hero.EquipPassive(id);
    hero.Refresh();
}

} // namespace

// ---- the log

std::function<std::uint32_t()>& CComboLog::Clock()
{
    static std::function<std::uint32_t()> clock = [] { return static_cast<std::uint32_t>(platform::CalendarSeconds()); };
    return clock;
}

CComboLog::CComboLog(CPlayerChar* owner) : owner_(owner)
{
    const CGameState* state = CGameState::GetInstanceIfAny();
    // Read once, so a later change of rgComboKey does not reach this log. Without a game state the
    // key code is 0x73.
    hotkey_ = state ? state->rgComboKey : 0x73;
    Reset();
}

void CComboLog::Reset()
{
    // The key's own state stays: a key still held after a cancel or finish is no new press.
    idleFrames_ = 0;
    mostHits_ = 0;
    mostDamage_ = 0;
    aUsed_ = false;
    bUsed_ = false;
    aLevels_.fill(false);
    bLevels_.fill(false);
    abLevels_.fill(false);
    noted_.clear();
    log_.clear();
    state_ = State::Ready;
}

std::uint32_t CComboLog::CurrentButtons() { return owner_->GetInputDevice().GetPadWord(0); }

std::uint8_t CComboLog::LogInput(std::uint32_t buttons)
{
    const std::uint8_t code = ButtonCode(buttons);
    log_.push_back(code);
    return code;
}

// Reads the first character of another side in the scene's entity order and then stops. The maxima
// only rise until Reset: readings of 3, 5 and 0 hits leave 5.
void CComboLog::ReadTarget()
{
    CScene* scene = owner_->GetScene();
    if (!scene)
        return;
    const std::int32_t own = owner_->GetDamageHandler().GetOwnerSide();
    for (const auto& [id, entity] : scene->GetEntities()) {
        auto* character = dynamic_cast<CCharacter*>(entity.get());
        if (!character || character->GetDamageHandler().GetOwnerSide() == own)
            continue;
        const CDamageHandler& handler = character->GetDamageHandler();
        mostHits_ = std::max(mostHits_, handler.reactionHits);
        mostDamage_ = std::max(mostDamage_, handler.reactionDamage);
        return;
    }
}

void CComboLog::Notice(const char* word)
{
    const std::string text = LookupText("rgcombo") + LookupText("loging") + LookupText(word);
    if (bren::ref_object<CHud> hud = owner_->GetPlayer().GetHud(); !hud.empty())
        hud->GetNotices().Add(text, 0, CNoticeQueue::kDropDuplicate);
}

void CComboLog::Update()
{
    ReadTarget();
    keyDownBefore_ = keyDown_;
    // The top bit means the key is down now. Comparing it with the previous frame makes a held key
    // one press, and it is tracked in every state so that a key held across a state change is not
    // taken for a new one.
    keyDown_ = (static_cast<std::uint16_t>(GetAsyncKeyState(hotkey_)) & 0x8000u) != 0;
    const bool press = keyDown_ && !keyDownBefore_;
    switch (state_) {
    case State::Ready:
        if (press) {
            state_ = State::Armed;
            Notice("ready");
            PlaySe(kSeReady);
        }
        break;
    case State::Armed:
        if (press) {
            Reset();
            Notice("cancel");
            PlaySe(kSeCancel);
        }
        // A press and a button in one frame: cancelled, then started.
        if (ButtonCode(CurrentButtons()) != 0) {
            // The log opens with a released frame before the first buttons: a first word of 0x10
            // gives 0, 1.
            LogInput(0);
            LogInput(CurrentButtons());
            idleFrames_ = 0;
            state_ = State::Logging;
            PlaySe(kSeStart);
        }
        break;
    case State::Logging: {
        const std::uint8_t code = LogInput(CurrentButtons());
        // Equals the number of zeros at the end of the log, which the trimming below relies on.
        idleFrames_ = code != 0 ? 0 : idleFrames_ + 1;
        if (log_.size() >= kMaxLog || idleFrames_ >= kIdleFrames || press) {
            // Added before the trimming so that one zero survives it. After 60 idle frames the log
            // ends in 61 zeros and 60 are popped; with a button down on the last frame nothing is
            // popped.
            LogInput(0);
            // The idle frames go, so exactly one 0 follows the last frame with buttons.
            for (std::int32_t i = 0; i < idleFrames_ && !log_.empty(); ++i)
                log_.pop_back();
            state_ = State::Finished;
            Notice("finish");
            PlaySe(kSeFinish);
        }
        break;
    }
    case State::Finished:
        break;
    }
}

ItemRef& CComboLog::MakeRecord(ItemRef& out)
{
    // Released first, so a failing setup source leaves the caller with an empty item rather than
    // an old one.
    out.release();
    CHero& hero = owner_->GetHeroRef();
    CCombatSetup setup;
    if (!CombatSetupSource()(hero, setup))
        return out;
    const std::uint8_t weapon = aUsed_ ? setup.weaponType : kAnyWeapon;
    const std::uint32_t ring = bUsed_ ? setup.ringElement : kAnyElement;
    // Index i stands for charge level i + 1. If level 2 was the only A level used, just
    // weaponSkills[1] survives.
    for (std::size_t i = 0; i < 5; ++i) {
        if (!aLevels_[i])
            setup.weaponSkills[i] = 0;
        if (!bLevels_[i])
            setup.ringSkills[i] = 0;
        if (!abLevels_[i])
            setup.jobSkills[i] = 0;
    }
    std::erase_if(setup.passives, [this](std::uint32_t id) {
        const bool notable = std::find(std::begin(kNotedPassives), std::end(kNotedPassives), id) !=
                             std::end(kNotedPassives);
        return notable && !noted_.count(static_cast<std::int32_t>(id));
    });
    // Built from a range, so zero entries stay in the string instead of ending it.
    const std::string keys(log_.begin(), log_.end());
    out = MakeRegisteredComboItem("", "", owner_->GetPlayer().GetName(), Clock()(), mostHits_, mostDamage_,
                                  hero.GetId(), hero.GetJob(), weapon, ring, setup.weaponSkills, setup.ringSkills,
                                  setup.jobSkills, setup.passives, keys);
    if (auto* combo = dynamic_cast<CComboItem*>(out.get()))
        combo->SetState(2);
    return out;
}

// ---- the loadout

namespace {

// The weapon kind and B set index the record asks for on this hero; false when either is past
// the tables.
bool ResolveSets(const CHero& hero, const CComboRecord& record, std::uint8_t& kind, std::size_t& index)
{
    kind = record.GetWeapon();
    // The wildcard takes the kind the hero wears now; with no weapon it becomes kind 0, set 5000.
    if (kind == kAnyWeapon) {
        const CEquipmentItem* weapon = AsEquipmentOf(hero.GetEquipped(kWeaponSlot));
        kind = weapon ? weapon->GetEquipRecord().GetEquipType() : 0;
    }
    std::uint32_t element = record.GetRing();
    // A worn ring with flags 0x200 gives index 1, set 5101. No ring gives 0, which matches the
    // last entry, index 10.
    if (std::popcount(element) == 3) {
        const CEquipmentItem* ring = AsEquipmentOf(hero.GetEquipped(kRingSlot));
        element = ring ? ring->GetElementFlags() : 0;
    }
    const auto* at = std::find(std::begin(kSetElements), std::end(kSetElements), element);
    index = static_cast<std::size_t>(at - std::begin(kSetElements));
    return kind <= 8 && at != std::end(kSetElements);
}

} // namespace

bool CComboLoadout::CanApply(const CHero& hero, const CComboRecord& record)
{
    std::uint8_t kind = 0;
    std::size_t index = 0;
    // Builds throwaway sets without skills to see whether the ids exist. Skill ids in the record
    // are not tested here.
    if (ResolveSets(hero, record, kind, index) && !MakeSet(kWeaponSetBase + kind, FiveIds{}).empty() &&
        !MakeSet(kRingSetBase + static_cast<std::uint32_t>(index), FiveIds{}).empty())
        return true;
    bren::WriteLog("registered combo \"" + record.GetName() + "\": weapon kind " +
                   std::to_string(static_cast<int>(record.GetWeapon())) + " or element " +
                   std::to_string(record.GetRing()) + " unknown");
    return false;
}

CComboLoadout::CComboLoadout(CHero& hero, const CComboRecord& record)
{
    job_ = hero.GetJob();
    weapon_ = hero.GetEquipped(kWeaponSlot);
    ring_ = hero.GetEquipped(kRingSlot);
    for (std::size_t i = 0; i < techniques_.size(); ++i) {
        const CJobSkillRecord* technique = hero.GetJobSkillSlot(static_cast<std::int32_t>(i));
        // An empty slot is saved as 0, which ApplyLoadout turns back into a cleared slot.
        techniques_[i] = technique ? technique->id : 0;
    }
    for (const PassiveRef& entry : hero.GetEquippedPassives())
        if (entry->record)
            passives_.push_back(entry->record->id);

    std::uint8_t kind = 0;
    std::size_t index = 0;
    // Must run before ApplyLoadout, because wildcards resolve against the weapon and ring the hero
    // still wears. CanApply has already tested the result.
    ResolveSets(hero, record, kind, index);
    const ItemRef weapon = MakeSet(kWeaponSetBase + kind, record.GetWeaponSkills());
    const ItemRef ring = MakeSet(kRingSetBase + static_cast<std::uint32_t>(index), record.GetMagic());
    ApplyLoadout(hero, record.GetJob(), weapon, ring, record.GetJobSkills(), record.GetPassives());
}

void CComboLoadout::Restore(CHero& hero) { ApplyLoadout(hero, job_, weapon_, ring_, techniques_, passives_); }

} // namespace thv
