// The player's fighting: held buttons charge, releases queue commands, the attack windows of the
// behaviour tracks take them and chain the combo, charged commands become weapon and ring skills
// or special attacks, equipped skills raise the power of their hits, and the player's motion
// callbacks (jumps, landings, dodges, counters, the first attack, the finish). Also the player's
// movement and camera commands, the keyboard shortcuts and the hero's voice bank.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "framework/scene/maths.h"
#include "framework/scene/transform_node.h"
#include "framework/sound/sound_manager.h"
#include "game/data/job_skill_tables.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/resource/media.h"
#include "game/data/hero_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/item/item_tables.h"
#include "game/item/skill_item.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/seat_display.h"
#include "game/ui/rgcombo/combo_save_window.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/world/action/acml.h"
#include "game/world/characters/player_char.h"
#include "game/world/characters/player_combat.h"
#include "game/world/characters/skill_cursor.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/hit.h"
#include "game/world/combat/motion_state.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

constexpr std::uint32_t kSkillEffect = 1321;
// Charge levels run from 1 to 5. levelAnnounced_ holds five flags a side and AcceptHold writes the
// same 5 as a literal, so all three must change together.
constexpr std::int32_t kMaxLevel = 5;
constexpr std::uint16_t kDirections = 0x000F;
constexpr std::uint32_t kRandomSpecial = 1906;
constexpr std::uint32_t kLockedSpecial = 1950;
constexpr std::uint8_t kModeScenario = 1;

// The index into kSides, 0 for the weapon and 1 for the ring, also indexes chargeEffects_ and
// levelAnnounced_, and a queued command's kind is that index plus one. The order of the table must
// therefore stay.
struct Side {
    std::uint8_t slot;
    std::uint16_t button;
    std::uint32_t chargeEffect;
};
constexpr Side kSides[2] = {{kWeaponSlot, kPadA, 251}, {kRingSlot, kPadB, 255}};

// Only the exact single-button mask counts: a word with both A and B set gives -1, as does any
// other button.
int SideOfButton(std::uint16_t mask) { return mask == kPadA ? 0 : mask == kPadB ? 1 : -1; }

CHudEquipGauge* GaugeOf(CPlayerBase& player, int side)
{
    bren::ref_object<CHud> hud = player.GetHud();
    if (hud.empty())
        return nullptr;
    return side == 0 ? &hud->GetWeaponGauge() : &hud->GetRingGauge();
}

void SetGauge(CPlayerBase& player, int side, float fraction)
{
    if (CHudEquipGauge* gauge = GaugeOf(player, side))
        gauge->SetSocketCharge(fraction);
}

const CEquipmentItem* AsEquipment(const ItemRef& item)
{
    return item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get());
}

std::uint16_t ChargeValue(const ItemRef& item)
{
    auto* equipment = item.empty() ? nullptr : dynamic_cast<CEquipmentItem*>(item.get());
    return equipment ? equipment->GetDurability().GetCurrent() : 0;
}

void TakeCharge(const ItemRef& item, std::uint16_t cost)
{
    if (auto* equipment = item.empty() ? nullptr : dynamic_cast<CEquipmentItem*>(item.get())) {
        equipment->GetDurability().Use(cost, true);
    }
}

// The difference includes height, which HeightAboveShadowSq depends on. Results are squared, so a
// limit of 0.25 stands for a distance of 0.5.
float HorizontalLengthSq(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3LengthSq(&d);
}

// The squared distance from the feet to the ground shadow; 0 without a shadow (on the ground).
float HeightAboveShadowSq(CCharacter& character)
{
    const VisualRef& visual = character.GetVisual();
    if (visual.empty())
        return 0.0f;
    ShadowNodeRef& shadow = visual->GetShadowNode();
    if (shadow.empty())
        return 0.0f;
    return HorizontalLengthSq(GetBasePosition(character), shadow->GetPosition());
}

bool CanRunHandler(std::uint8_t flag) { return flag != 0; }

// "rndmz.txt" as read from the installation, and whether each refusal was logged since.
struct RandomSpecialList {
    std::vector<std::uint32_t> ids;
    bool read = false;
    bool loggedEmpty = false;
    bool loggedMissing = false;
};
RandomSpecialList& RandomSpecials()
{
    // Process-wide as the game tables are: it mirrors the installation's file, read on first use,
    // and is emptied with them when an installation's tables are unloaded.
    static RandomSpecialList list;
    return list;
}

// Each refusal reason of the random special attack is logged once per reading of its list.
void LogOnce(bool& logged, const std::string& text)
{
    if (logged)
        return;
    logged = true;
    bren::WriteLog(text);
}

} // namespace

// ---- the random special attack's list and the global action table

std::vector<std::uint32_t> ParseActionIdList(const std::string& text)
{
    std::vector<std::string> fields;
    bren::TokenizeString(text, fields, {","}, {"'", "\""}, false);
    std::vector<std::uint32_t> ids;
    for (std::string& field : fields) {
        // Line ends and spaces around the values are not part of them.
        const auto first = field.find_first_not_of(" \t\r\n");
        const auto last = field.find_last_not_of(" \t\r\n");
        if (first == std::string::npos)
            continue;
        std::uint32_t id = 0;
        // A field that ParseUInt refuses is dropped without a message, as blank ones are above: "
        // 12 ,\r\n,34" gives 12 and 34. In the first field first is 1 and last is 2, so two
        // characters are kept.
        if (bren::ParseUInt(field.substr(first, last - first + 1).c_str(), id))
            ids.push_back(id);
    }
    return ids;
}

const CAcml* FindGlobalAction(std::uint32_t id)
{
    const CSkillRecordBase* record = FindSkillRecord(id);
    return record && !record->action.empty() ? record->action.get() : nullptr;
}

const std::vector<std::uint32_t>& CPlayerChar::GetRandomSpecialIds()
{
    RandomSpecialList& list = RandomSpecials();
    if (!list.read) {
        // Set before the read, so a missing file or one that throws is tried once and not again on
        // every attack until ResetRandomSpecialIds.
        list.read = true;
        std::string text;
        try {
            if (ReadResourceText("rndmz.txt", text))
                list.ids = ParseActionIdList(text);
        } catch (const bren::Common::CException&) {
            // A missing list leaves the random special attack without ids: it is refused.
        }
    }
    return list.ids;
}

// Assigning a fresh list also clears the read and log flags: the next request reads the file again
// and each refusal may be logged once more. The vector that GetRandomSpecialIds hands out by
// reference is emptied too.
void CPlayerChar::ResetRandomSpecialIds() { RandomSpecials() = RandomSpecialList{}; }

// ---- skill-level bonus

std::int32_t SkillLevelOf(const ItemRef& skill)
{
    const auto* item = skill.empty() ? nullptr : dynamic_cast<const CSkillItem*>(skill.get());
    return item ? item->GetAbpLevel() : 0;
}

// The prefix of the attack name picks the equipment: "ms" the ring, "ws" and "SA" the weapon;
// other attacks keep their damage. The first socketed skill that matches the name multiplies the
// hit's factor once, and the search ends there.
void ApplySkillLevelBonus(CHit& hit, const std::string& attackName, CHero& hero)
{
    const bool ring = attackName.rfind("ms", 0) == 0;
    if (!ring && attackName.rfind("ws", 0) != 0 && attackName.rfind("SA", 0) != 0)
        return;
    const CEquipmentItem* equipment = AsEquipment(hero.GetEquipped(ring ? kRingSlot : kWeaponSlot));
    if (!equipment)
        return;
    // Entry n is 1.05 to the power n, so a level 3 skill multiplies the damage by 1.157625. Entry
    // 0 is not reached because levels below 1 are skipped, and levels above 9 use the last entry.
    static const float kBonus[10] = {1.0f,       1.05f,       1.1025f,     1.157625f,   1.21550625f,
                                     1.2762816f, 1.34009564f, 1.40710042f, 1.47745544f, 1.55132822f};
    for (std::size_t i = 0; i < 5; ++i) {
        const ItemRef& skill = equipment->SkillSlotAt(i);
        const std::int32_t level = SkillLevelOf(skill);
        if (level < 1)
            continue;
        // The reference cast would throw on another item type; a level of at least 1 already
        // proves that the slot holds a CSkillItem.
        const CSkillRecordBase& record = dynamic_cast<const CSkillItem&>(*skill).GetSkillRecord();
        const std::string own = bren::FormatString(ring ? "ms%d" : "ws%d", static_cast<int>(record.key));
        bool match = attackName == own;
        // Weapon attacks may also match on the five characters after the two-letter prefix, so
        // "SAabcde1" matches a record named "wsabcde". Both names need seven characters, or
        // shorter pieces could compare equal.
        if (!ring && !match && record.name.size() >= 7 && attackName.size() >= 7)
            match = attackName.compare(2, 5, record.name, 2, 5) == 0;
        if (match) {
            hit.damageFactor *= kBonus[std::min(level, 9)];
            return;
        }
    }
}

// The record is recognised by its address, so hit.definition must point into this character's own
// attack map. A copy with the same contents would get no bonus.
void CPlayerChar::AdjustHit(CHit& hit)
{
    // The hit's attack name is the key under which the character's attack map holds its record.
    if (const AttackInnerMap<CAttackHitRecord>* hits = GetAttackHits())
        for (const auto& [name, byIndex] : *hits)
            for (const auto& [index, record] : byIndex)
                if (&record == hit.definition) {
                    ApplySkillLevelBonus(hit, name, *hero_);
                    return;
                }
}

// ---- charging: hold, release, chord

std::int32_t CPlayerChar::GetChargeFrames(std::uint8_t slot) const
{
    // A level of 0 frames (no record byte, or cost passives) would divide by zero.
    return std::max(1, hero_->GetChargePerLevel(slot));
}

void CPlayerChar::StopCharge(int side)
{
    EffectRef& effect = chargeEffects_[std::size_t(side)];
    // Releasing the handle after Finish is what lets AcceptHold start a new effect on the next
    // hold, since it starts one only while the handle is empty.
    if (!effect.empty())
        effect->Finish();
    effect.release();
}

// Turns the frames a button has been held into gauge, effect and level sounds; the command itself
// is queued on release. Buttons without a side, other maps and a hero without weapons have the
// hold accepted but charge nothing.
bool CPlayerChar::AcceptHold(std::uint16_t mask, std::int32_t held)
{
    const int side = SideOfButton(mask);
    if (side < 0 || !IsOnBattleMap())
        return true;
    if (held <= 1)
        levelAnnounced_[std::size_t(side)].fill(false);
    if (!HasWeapons())
        return true;
    const Side& s = kSides[side];
    const std::int32_t L = GetChargeFrames(s.slot);
    CPlayerBase& player = GetPlayer();
    // Five full levels plus 60 frames is the limit: with 30 frames a level the charge is complete
    // at 150 and is dropped from frame 211 on, with the gauge emptied and the hold refused.
    if (held > 5 * L + 60) {
        SetGauge(player, side, 0.0f);
        PlayEquipEmptySe(s.slot);
        StopCharge(side);
        return false;
    }
    EffectRef& effect = chargeEffects_[std::size_t(side)];
    // The effect waits for a quarter of a level, so a short tap shows none: at 30 frames a level,
    // 30 / 4 is 7 and it starts at frame 8.
    if (held > L / 4 && effect.empty())
        effect = StartCharacterEffectOffset(*this, s.chargeEffect, 1.0f, true, D3DXVECTOR3(0, 0, 0));
    // With 30 frames a level and 75 held, the gauge shows 75 / 150 = 0.5 and the level is 75 / 30
    // = 2, which uses flag and sound index 1. Clamping keeps the level within the five flags.
    const std::int32_t h = std::clamp(held, 0, 5 * L);
    SetGauge(player, side, static_cast<float>(h) / static_cast<float>(5 * L));
    const std::int32_t level = h / L;
    if (level > 0 && !levelAnnounced_[std::size_t(side)][std::size_t(level - 1)]) {
        levelAnnounced_[std::size_t(side)][std::size_t(level - 1)] = true;
        PlayEquipSe(s.slot, level - 1);
        if (level - 1 < hero_->GetSkillLevelCount(s.slot))
            if (CHudEquipGauge* gauge = GaugeOf(player, side))
                gauge->FlashSocket(level - 1);
    }
    return true;
}

void CPlayerChar::OnRelease(std::uint16_t mask, std::int32_t held)
{
    // Noted before the exits below, because TryKeyToggle can ask for the release of any button,
    // also off the battle map.
    NoteReport(mask, 2);
    const int side = SideOfButton(mask);
    if (side < 0 || !IsOnBattleMap() || !HasWeapons())
        return;
    const Side& s = kSides[side];
    SetGauge(GetPlayer(), side, 0.0f);
    StopCharge(side);
    const std::int32_t n = std::clamp<std::int32_t>(hero_->GetSkillLevelCount(s.slot), 0, kMaxLevel);
    const std::int32_t L = GetChargeFrames(s.slot);
    // Held time counts only up to the hero's skill levels: with 3 levels of 30 frames, 100 held
    // frames give min(100, 90) / 30 = 3, and 75 give 2. Under one level, or with no levels, the
    // result is 0, the plain attack.
    std::int32_t level = std::min(held, n * L) / L;
    if (level > 0) {
        // An empty socket hands the charge down to the next lower one that holds a skill. When
        // none is left the release queues nothing, not even the plain attack of an uncharged
        // press.
        while (level > 0 && hero_->GetEquippedSkill(s.slot, level - 1).empty())
            --level;
        if (level == 0)
            return;
    }
    // The low byte is the kind, 1 weapon, 2 ring, 3 both, and the high byte is the level: a ring
    // release at level 3 queues 0x0302. TryAttack and RunSkillCommand split it the same way.
    PushCommand(static_cast<std::uint16_t>((side + 1) | (level << 8)));
}

void CPlayerChar::OnChordRelease(std::uint32_t code, const bren::ChordHeldFrames& held)
{
    if ((code & (kPadA | kPadB)) != (kPadA | kPadB) || !IsOnBattleMap() || !HasWeapons())
        return;
    for (int side = 0; side < 2; ++side) {
        StopCharge(side);
        SetGauge(GetPlayer(), side, 0.0f);
    }
    // Indices 4 and 5 are the bit positions of A and B. The weaker side decides: with 95 frames at
    // 30 a level and 85 at 40 the sides reach 3 and 2, so the level is 2.
    std::int32_t level = std::min({held[4] / GetChargeFrames(kWeaponSlot), held[5] / GetChargeFrames(kRingSlot),
                                   kMaxLevel});
    level = std::max(level, 0);
    // A level without a job skill falls to the next lower one. Reaching 0 still queues a command,
    // and TryAttack takes kind 3 at level 0 as the registered combo.
    while (level > 0 && !hero_->GetJobSkillSlot(level - 1))
        --level;
    PushCommand(static_cast<std::uint16_t>(3 | (level << 8)));
}

// ---- attack windows

bool CPlayerChar::DirectionHeld() { return (device_.GetPadWord(0) & kDirections) != 0; }

std::int32_t CPlayerChar::TryAttack(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t mask,
                                    std::uint8_t charged, std::uint8_t air)
{
    // An air attack is refused once the character is no longer rising and is within 0.5 of its
    // shadow. This exit comes before PopCommand, so the refusal does not use up a queued command.
    if (air) {
        const bren::ref_object<CMotionPhysics>& physics = GetPhysics();
        const float vy = physics.empty() ? 0.0f : physics->GetVelocity().y;
        if (vy < FLT_EPSILON && HeightAboveShadowSq(*this) < 0.25f)
            return 0;
    }
    const std::uint16_t command = PopCommand(static_cast<std::uint16_t>(mask | (charged ? 0x100 : 0)));
    if ((command & 0xFF) == 0)
        return 0;
    // The level is tested before the kind, since a charged chord such as 0x0203 must become a
    // special attack and not the registered combo that 0x0003 starts.
    if ((command >> 8) != 0)
        return RunSkillCommand(command, air != 0);
    if ((command & 0xFF) == 3)
        return StartRegisteredCombo(air != 0);
    if ((command & 0xFF) == 1 && IsLoggingCombo())
        comboLog_->SetAUsed();
    return GotoListedMotion(key, flags, *this);
}

std::int32_t CPlayerChar::StartDefinition(const CAcml* definition, std::int32_t argument)
{
    if (!definition)
        return 0;
    BeginActionDefinition(definition, argument);
    GetVisual()->SetAnimationByName(definition->GetAnimationName(), 0);
    return kMotionChanged;
}

// Expects a level of at least 1, because sockets are read at level - 1; TryAttack ensures that by
// sending only commands with a non-zero high byte. Kind 3 goes to StartSpecial and is refused in
// an air window.
std::int32_t CPlayerChar::RunSkillCommand(std::uint16_t command, bool air)
{
    const std::uint8_t kind = command & 0xFF;
    const std::int32_t level = command >> 8;
    if (kind == 3)
        return air ? 0 : StartSpecial(command);
    const std::uint8_t slot = kind == 1 ? kWeaponSlot : kRingSlot;
    const ItemRef skill = hero_->GetEquippedSkill(slot, level - 1);
    if (skill.empty() || HasExtraState(204))
        return 0;
    const auto* item = dynamic_cast<const CSkillItem*>(skill.get());
    if (!item)
        return 0;
    const CSkillRecordBase& record = item->GetSkillRecord();
    if (!ConsumeCharge(record.cost, slot, false))
        return 0;
    // A weapon skill needs the weapon's socket of its level open; ring magic is the ring's own
    // and does not ask the weapon.
    const bool weaponSkill = record.AsSkillItem() != nullptr;
    if (weaponSkill) {
        const CEquipmentItem* weapon = AsEquipment(hero_->GetEquipped(kWeaponSlot));
        if (!weapon || weapon->GetSkillSlotState(static_cast<std::size_t>(level - 1)) == 0)
            return 0;
    }
    if (IsLoggingCombo() && kind == 1)
        comboLog_->SetALevelUsed(level - 1);
    else if (IsLoggingCombo())
        comboLog_->SetBLevelUsed(level - 1);
    if (weaponSkill) {
        StartCharacterEffectOffset(*this, kSkillEffect, 1.0f, false, D3DXVECTOR3(0, 0, 0));
        PlaySe(kSeSkill);
    }
    // An air window runs the technique's air variant; without one nothing starts.
    const CSkillRecordBase* used = air ? record.GetBaseRecord() : &record;
    if (!used)
        return 0;
    return StartDefinition(used->action.empty() ? nullptr : used->action.get(), static_cast<std::int32_t>(used->key));
}

// The countdown, equipment, charge, lock and random-draw checks come before any charge is taken,
// so a refusal by one of them costs nothing. A new condition belongs above TakeCharge for the same
// reason.
std::int32_t CPlayerChar::StartSpecial(std::uint16_t command)
{
    const std::int32_t level = command >> 8;
    if (!GetCountdown().IsIdle()) {
        PlaySe(kSeNotReady);
        return 0;
    }
    const CJobSkillRecord* special = hero_->GetJobSkillSlot(level - 1);
    if (!special)
        return 0;
    const ItemRef weapon = hero_->GetEquipped(kWeaponSlot);
    const ItemRef ring = hero_->GetEquipped(kRingSlot);
    if (weapon.empty() || ring.empty())
        return 0;
    // ScaleChargeCost never returns 0, so a special that asks nothing of a side has to bypass it,
    // or it would cost that side at least 1.
    const std::uint16_t costP = special->value2 ? ScaleChargeCost(*hero_, special->value2, kWeaponSlot) : 0;
    const std::uint16_t costZ = special->value3 ? ScaleChargeCost(*hero_, special->value3, kRingSlot) : 0;
    if (ChargeValue(weapon) < costP || ChargeValue(ring) < costZ)
        return 0;
    const std::uint8_t mode = GetPlayer().GetGameMode();
    if (special->id == kLockedSpecial && mode == kModeScenario) {
        const bren::CTypedValue& unlocked = hero_->GetVariable("scHK7");
        if (unlocked.GetType() != bren::TYPE_BOOL || !*static_cast<const bool*>(unlocked.GetData())) {
            PlaySe(kSeNotReady);
            return 0;
        }
    }
    const CAcml* definition = special->action.empty() ? nullptr : special->action.get();
    if (special->id == kRandomSpecial) {
        // Drawn before anything is spent: a list without ids or an id without a definition
        // refuses the attack like one that is not ready.
        const std::vector<std::uint32_t>& ids = GetRandomSpecialIds();
        if (ids.empty()) {
            LogOnce(RandomSpecials().loggedEmpty, "rndmz.txt lists no action");
            PlaySe(kSeNotReady);
            return 0;
        }
        // The modulo needs a non-empty list, which the refusal above ensures. A draw of 7 among 3
        // ids takes index 1.
        const std::uint32_t id = ids[bren::GetRandom().Next() % ids.size()];
        definition = FindGlobalAction(id);
        if (!definition) {
            LogOnce(RandomSpecials().loggedMissing, "null:rndmz.txt " + std::to_string(id));
            PlaySe(kSeNotReady);
            return 0;
        }
    }
    // Practice mode still requires the charge but does not take it.
    if (mode != kModePractice) {
        TakeCharge(weapon, costP);
        TakeCharge(ring, costZ);
    }
    if (IsLoggingCombo())
        comboLog_->SetABLevelUsed(level - 1);
    StartCharacterEffectOffset(*this, kSkillEffect, 1.0f, false, D3DXVECTOR3(0, 0, 0));
    PlaySe(kSeSkill);
    return StartDefinition(definition, static_cast<std::int32_t>(special->id));
}

std::int32_t CPlayerChar::StartRegisteredCombo(bool air)
{
    if (air || !playback_.empty() || !loadout_.empty())
        return 0;
    const ItemRef combo = hero_->GetActiveCombo();
    if (combo.empty())
        return 0;
    if (!comboLog_.empty()) {
        // In practice the record's loadout replaces the hero's for the combo; a record that
        // names no known weapon or element starts nothing and changes nothing.
        const CComboRecord* record = combo->AsRegisteredCombo();
        if (!record || !CComboLoadout::CanApply(*hero_, *record))
            return 0;
        loadout_.reset(new CComboLoadout(*hero_, *record));
    }
    playback_.reset(new CComboPlayback(combo));
    playback_->Rewind();
    StartCharacterEffectOffset(*this, kSkillEffect, 1.0f, false, D3DXVECTOR3(0, 0, 0));
    PlaySe(kSeSkill);
    return 0;
}

void CPlayerChar::NoteReport(std::uint16_t mask, std::uint8_t code)
{
    // Codes of one frame are combined, not replaced: a tap and a release of A on the same frame
    // leave 1 | 2 = 3 at index 4.
    for (std::size_t i = 0; i < reports_.size(); ++i)
        if (mask & (1u << i))
            reports_[i] = static_cast<std::uint8_t>(reports_[i] | code);
}

std::int32_t CPlayerChar::TryKeyToggle(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t reports,
                                       std::uint16_t button)
{
    if (flags) {
        // The code of the button's input this frame: a press counts on the frame the gesture
        // detector commits it (A and B two frames on or at a shorter tap's release, C and H at
        // once), so a button held across the key has committed before it.
        const int slot = button ? std::countr_zero(button) : 0;
        // The button's bit position is its index, so 0x20 reads entry 5, and no button reads entry
        // 0. reports is a mask of codes: 5 accepts a press or a double press. The modulo keeps the
        // index inside the array.
        if (!inputEnabled_ || !(reports_[static_cast<std::size_t>(slot) % reports_.size()] & reports))
            return 0;
    }
    return GotoListedMotion(key, flags, *this);
}

std::int32_t CPlayerChar::CursorDown(std::uint8_t flags, const CNameListKeyValue& key)
{
    if (flags && (!inputEnabled_ || !DirectionHeld()))
        return 0;
    return GotoListedMotion(key, flags, *this);
}

std::int32_t CPlayerChar::CursorUp(std::uint8_t flags, const CNameListKeyValue& key)
{
    // Disabled input refuses here too; otherwise a player without control would count as having
    // let go of the directions.
    if (flags && (!inputEnabled_ || DirectionHeld()))
        return 0;
    return GotoListedMotion(key, flags, *this);
}

void CPlayerChar::OnReturnToBasicMotion(const std::string& name)
{
    CHumanoid::OnReturnToBasicMotion(name);
    ClearCommands(2);
    // Motions with "jump" in their name keep the inertia. For the others the maximum becomes 0 as
    // well, and ApplyInertia then cuts any push to nothing until a new maximum is set.
    if (name.find("jump") == std::string::npos) {
        inertia_ = D3DXVECTOR3(0, 0, 0);
        inertiaMax_ = 0.0f;
    }
}

// ---- motion callbacks

void StartDirectionalDodge(std::uint16_t directions, bren::CTransformNode* reference, CHumanoid& character,
                           float lookAtLimit)
{
    D3DXVECTOR3 d(0, 0, 0);
    bren::MoveDirectionFromFlags(&d, directions, reference);
    D3DXVECTOR3 facing;
    character.GetDirection(facing);
    const float a = bren::Vec3Angle(&facing, &d, false);
    constexpr float pi = 3.14159265f;
    const char* name;
    std::int32_t flags = 0;
    D3DXVECTOR3 face = d;
    D3DXVECTOR3 ignored;
    // Turned in Vec3Angle's sense, against the rotation matrix's.
    auto turned = [&](float angle) {
        D3DXMATRIX m;
        D3DXMatrixRotationY(&m, -angle);
        D3DXVECTOR3 out;
        D3DXVec3TransformNormal(&out, &d, &m);
        return out;
    };
    // Within 60 degrees of the facing and with no attack target found, the dodge is "dodge0",
    // faced against the pressed direction. With a target, the same input becomes a side dodge: 30
    // degrees falls to "dodge1_R" and 330 to "dodge1_L". Between 135 and 225 degrees it is
    // "dodge1_B".
    if ((a <= pi / 3 || a >= 5 * pi / 3) && !character.FindAttackTarget(1.0f, lookAtLimit, ignored)) {
        name = "dodge0";
        face = -d;
        flags = 9;
    } else if (a <= 3 * pi / 4) {
        name = "dodge1_R";
        face = turned(pi / 2);
    } else if (a >= 5 * pi / 4) {
        name = "dodge1_L";
        face = turned(-pi / 2);
    } else {
        name = "dodge1_B";
    }
    character.SetDirection(face);
    character.GetVisual()->SetAnimationByName(name, flags);
}

namespace {
// The visual plays the motion; the handler answers that the motion changed.
std::int32_t Play(CCharacter& character, const char* name, std::int32_t flags = 0)
{
    character.GetVisual()->SetAnimationByName(name, flags);
    return kMotionChanged;
}
} // namespace

std::int32_t CPlayerChar::StandJump(std::uint8_t flag)
{
    if (!CanRunHandler(flag))
        return 0;
    // The first call only restarts the frame count; a second one within 7 frames jumps, and the
    // count is then unset so a third call cannot jump at once. The unset value is the largest
    // integer, which fails the test.
    if (GetPlayer().GetOptionSettings(0).actionButtonJump && framesSinceReset_ <= 7) {
        framesSinceReset_ = kFramesUnset;
        return Play(*this, "stand_jump");
    }
    framesSinceReset_ = 0;
    return 0;
}

std::int32_t CPlayerChar::DodgeJump(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || !GetPlayer().GetOptionSettings(0).actionButtonJump)
        return 0;
    // The jump carries on from where the current motion stands.
    return Play(*this, "jump0", GetVisual()->GetFrame());
}

std::int32_t CPlayerChar::LandRun(std::uint8_t flag)
{
    if (!CanRunHandler(flag))
        return 0;
    SetMotion(inputEnabled_ && DirectionHeld() ? "land_run" : "land", 0);
    return kMotionChanged;
}

std::int32_t CPlayerChar::AttackA(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || hero_->GetEquipped(kWeaponSlot).empty())
        return 0;
    GetVisual()->SetAnimationByName(GetWeaponMotionName(1), 0);
    return kMotionChanged;
}

std::int32_t CPlayerChar::AttackB(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || hero_->GetEquipped(kWeaponSlot).empty())
        return 0;
    GetVisual()->SetAnimationByName(GetWeaponMotionName(0), 0);
    return kMotionChanged;
}

std::int32_t CPlayerChar::MagicFinish(std::uint8_t flag)
{
    if (!CanRunHandler(flag))
        return 0;
    if (IsLoggingCombo())
        comboLog_->SetBUsed();
    return StartFinishAction(*this, hero_->GetEquipped(kRingSlot));
}

std::int32_t CPlayerChar::QuickLand(std::uint8_t flag)
{
    // The limit is squared too: the quick landing needs more than 1 unit of height above the
    // shadow. Without a shadow the height reads 0 and the landing is refused.
    if (!CanRunHandler(flag) || !hero_->FindEquippedPassive(2000) || HeightAboveShadowSq(*this) <= 1.0f)
        return 0;
    if (IsLoggingCombo())
        comboLog_->NoteId(2000);
    return Play(*this, "jump2");
}

std::int32_t CPlayerChar::FollowDodge(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || !inputEnabled_)
        return 0;
    return Play(*this, DirectionHeld() ? "dodge0" : "stand_jump");
}

std::int32_t CPlayerChar::AirRecover(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || !hero_->FindEquippedPassive(1900) ||
        GetParamBlock().GetSlot(kStatHp).current <= 0)
        return 0;
    GetDamageHandler().AddGauge(2);
    // Called by hand before the new motion so that the clean-up of a finished motion runs first:
    // the command clearing, and the inertia reset unless the current motion's name contains
    // "jump".
    OnReturnToBasicMotion(GetCurrentMotionName());
    return Play(*this, "dodge2");
}

std::int32_t CPlayerChar::Counter(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || !hero_->FindEquippedPassive(1800))
        return 0;
    if (IsLoggingCombo())
        comboLog_->NoteId(1800);
    GetDamageHandler().AddGauge(1);
    return Play(*this, "GA0_0");
}

std::int32_t CPlayerChar::CounterB(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || !hero_->FindEquippedPassive(1801))
        return 0;
    GetDamageHandler().AddGauge(1);
    return Play(*this, "GA1_0");
}

std::int32_t CPlayerChar::StepDodge(std::uint8_t flag)
{
    // A priority command that carries a kind blocks the dodge. The press of C must fall on this
    // frame, while a direction may have been held for longer.
    if (!CanRunHandler(flag) || (priority_ & 0xFF) != 0 || GetParamBlock().GetSlot(kStatHp).current <= 0 ||
        !hero_->FindEquippedPassive(2001) || !inputEnabled_ || !(device_.GetButtonEdges(true) & kPadC) ||
        !DirectionHeld())
        return 0;
    StartDirectionalDodge(device_.GetPadWord(0) & kDirections, camera_->GetEyeNode().get(), *this,
                          GetPlayer().GetOptionSettings(0).lookAtLimit);
    return kMotionChanged;
}

std::int32_t CPlayerChar::FTJumpA(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || !inputEnabled_ || DirectionHeld())
        return 0;
    return Play(*this, "jump0", 9);
}

std::int32_t CPlayerChar::FTJumpB(std::uint8_t flag)
{
    if (!CanRunHandler(flag) || !inputEnabled_ || DirectionHeld())
        return 0;
    return Play(*this, "jump4");
}

// ---- movement, camera and hit commands

void CPlayerChar::InputRotation()
{
    if (!inputEnabled_ || !DirectionHeld())
        return;
    D3DXVECTOR3 d(0, 0, 0);
    bren::MoveDirectionFromFlags(&d, device_.GetPadWord(0) & kDirections, camera_->GetEyeNode().get());
    D3DXVECTOR3 facing;
    GetDirection(facing);
    // The signed angle is halved on each call, so the turn closes in step by step: 90 degrees off
    // turns by 45, the next call by 22.5.
    const float a = bren::Vec3Angle(&facing, &d, true);
    D3DXMATRIX m;
    // The rotation matrix turns against the sense of Vec3Angle's sign.
    D3DXMatrixRotationY(&m, -a * 0.5f);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &facing, &m);
    SetDirection(turned);
}

void CPlayerChar::InitInertia(float speed)
{
    // The speed grows with the size of the visual, but the maximum below is fixed: at scale 1 a
    // speed of 0.3 is cut to 0.2 by the first ApplyInertia.
    const float s = speed * GetVisual()->GetScale().x;
    D3DXVECTOR3 facing;
    GetDirection(facing);
    inertia_ = facing * s;
    inertia_.y = 0.0f;
    inertiaMax_ = 0.2f;
}

// Friction, steering, limit and move follow in this order, so the limit also covers this frame's
// push and AddMove gets the final value.
void CPlayerChar::ApplyInertia()
{
    const float k = GetVisual()->GetScale().x;
    if (D3DXVec3LengthSq(&inertia_) > 0.0f) {
        D3DXVECTOR3 n;
        D3DXVec3Normalize(&n, &inertia_);
        inertia_ -= n * (k * 0.02f);
        // Friction that overshoots would reverse the movement: at scale 1 a length of 0.01 less
        // 0.02 points backward, so it is set to zero.
        if (D3DXVec3Dot(&inertia_, &n) < 0.0f)
            inertia_ = D3DXVECTOR3(0, 0, 0);
    }
    if (DirectionHeld()) {
        const bren::ref_object<CMotionPhysics>& physics = GetPhysics();
        // Falling weakens the push. At scale 1 it is 0.03 while rising or level; at a fall of 0.25
        // or faster the factor is 1 - 0.25 * 1.4 = 0.65, which leaves 0.0195.
        const float vy = std::clamp(physics.empty() ? 0.0f : physics->GetVelocity().y, -0.25f, 0.0f);
        D3DXVECTOR3 facing;
        GetDirection(facing);
        inertia_ += facing * ((1.0f - std::fabs(vy) * 1.4f) * k * 0.03f);
    }
    if (D3DXVec3LengthSq(&inertia_) > inertiaMax_ * inertiaMax_) {
        D3DXVec3Normalize(&inertia_, &inertia_);
        inertia_ *= inertiaMax_;
    }
    AddMove(inertia_);
}

void CPlayerChar::LookAtAttacker(std::uint8_t mode)
{
    FaceAttackerOrTarget(*this, GetPlayer().GetOptionSettings(0).lookAtLimit, mode);
}

// The sense is inverted: a non-zero argument switches the camera's automatic mode off.
void CPlayerChar::MoveCamera(std::uint8_t on) { camera_->SetAuto(on == 0); }

bren::ref_object<CHit> CPlayerChar::StartHit(const CAttackHitRecord& record)
{
    bren::ref_object<CHit> hit = CHumanoid::StartHit(record);
    if (hit.empty())
        return hit;
    hit->playerScales[0] = 1.5f;
    const ItemRef weapon = hero_->GetEquipped(kWeaponSlot);
    const CEquipmentItem* equipment = AsEquipment(weapon);
    ApplyHitElement(*this, *hit, equipment ? equipment->GetEquipRecord().region : nullptr,
                    equipment ? equipment->GetElementFlags() : 0, hero_->GetEquipped(kRingSlot));
    // A hit that names the weapon ('P') or ring side is weak when that item is missing or spent.
    if (record.gradeValue != 0 &&
        ChargeValue(hero_->GetEquipped(record.gradeValue == kWeaponSlot ? kWeaponSlot : kRingSlot)) == 0)
        hit->playerScales[1] = 0.2f;
    if (record.hitFlags & 0x200000u)
        AdjustPartyHit(*hit);
    return hit;
}

void CPlayerChar::SkillSignalOn()
{
    bren::ref_object<CCursorActor>& held = *GetHeldObject();
    // The cursor's own confirm and cancel buttons hold; the masks are passed as the cursor asks.
    const bool plain = itemAction_.empty();
    // Without an item action waiting the masks are B and A; with one they are A or C, and B.
    // Assigning to held replaces the cursor kept before.
    held = CreatePlayerSkillCursor(this, GetActionDefinitionState().GetDefinition(), plain ? 0x20 : 0x50,
                                   plain ? 0x10 : 0x20, plain, 0);
    // The cursor enters the scene as the fighters' does; the held handle is its only owner (a
    // second handle made from its raw pointer would delete it twice).
    if (!held.empty() && GetScene())
        held->EnterScene(GetScene());
}

// ---- voice bank, shortcut keys, combo save window

void CPlayerChar::OpenComboSaveWindow()
{
    if (!GetScene() || comboLog_.empty() || hero_->GetEquipped(kWeaponSlot).empty() ||
        hero_->GetEquipped(kRingSlot).empty())
        return;
    comboLog_->Update();
    if (!comboLog_->IsFinished())
        return;
    ItemRef record;
    // The record has to be made before the Reset at the end, which starts the log over.
    comboLog_->MakeRecord(record);
    const WindowRef window = ComboSaveWindowFactory()(GetPlayer(), record);
    if (bren::ref_object<CHud> hud = GetPlayer().GetHud(); !hud.empty() && !window.empty())
        hud->OpenWindow(window);
    // Set even when no window could be made: the closer's first Run then answers false because its
    // window is empty.
    GetScene()->SetPendingRequest(SceneRequestRef(new CComboSaveCloser(&GetPlayer(), window)));
    comboLog_->Reset();
}

ComboSaveWindowMaker& ComboSaveWindowFactory()
{
    static ComboSaveWindowMaker maker = [](CPlayerBase& player, const ItemRef& combo) {
        return WindowRef(CComboSaveWindow::Create(player, combo));
    };
    return maker;
}

bool CComboSaveCloser::Run(CScene&)
{
    // Compared, never followed: a seat that left the game may be gone already.
    if (!IsActivePlayer(player_))
        return false;
    if (bren::ref_object<CHud> hud = player_->GetHud(); !hud.empty())
        hud->Update();
    return !window_.empty() && !window_->IsFinished();
}

std::pair<std::string, std::string> VoiceBankNames(std::int32_t heroNumber)
{
    // Three digits, zero-padded: hero 7 gives "vo007.tbl" and "007_".
    const std::string number = bren::FormatString("%03d", static_cast<int>(heroNumber));
    return {"vo" + number + ".tbl", number + "_"};
}

void CPlayerChar::RefreshVisualState()
{
    CHumanoid::RefreshVisualState();
    const CHeroRecord* record = hero_->GetRecord();
    if (!record)
        return;
    // The hero's voice set is an archive of its own, mounted the first time it is asked for; a
    // hero without one keeps the bank it had.
    if (!RegisterVoiceArchive(record->id))
        return;
    const auto [table, prefix] = VoiceBankNames(record->id);
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        SetVoiceBank(sound->CreateVoiceBank(table, prefix));
}

// One key acts per call, containers before entries: with W and 3 pressed together only the
// container changes. True tells the caller that a key was used.
bool CPlayerChar::HandleShortcutKeys()
{
    // No game state: a single player.
    if (const CGameState* state = CGameState::Find())
        if (!state->currentPlayers.empty() && state->currentPlayers->CountPlaying() > 1)
            return false;
    static const std::pair<std::int32_t, std::uint8_t> kContainers[] = {{'Q', 2}, {'W', 4}, {'E', 16}};
    for (const auto& [vk, container] : kContainers) {
        if (!device_.IsKeyTriggered(vk, true))
            continue;
        const std::string text = FillTextFormat(LookupText("_eqsc"), LookupText(ContainerKindName(container)));
        if (bren::ref_object<CSeatDisplay> display = GetPlayer().GetSeatDisplay(); !display.empty())
            display->AddNotice(text, 0, 2);
        GetPlayer().SetShortcutContainer(container);
        PlaySe(kSeAccept);
        return true;
    }
    for (std::int32_t k = 0; k < 8; ++k) {
        if (!device_.IsKeyTriggered('1' + k, true))
            continue;
        // A refused entry still answers true: the key was taken, only the sound differs.
        PlaySe(hero_->UseContainerItem(k) ? kSeSet : kSeRefused);
        return true;
    }
    return false;
}

} // namespace thv
