// The player character's weapon (equipment slot 80, button A) and ring (slot 90, button B):
// both must be worn to fight, their durability pays the attacks, the weapon's kind picks the
// first attack motions and its element colours the edge trail.
#include <algorithm>

#include "framework/core/exception.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/region_tables.h"
#include "game/item/equipment_item.h"
#include "game/player/player.h"
#include "game/player/seat_display.h"
#include "game/ui/effects/edge_afterimage.h"
#include "game/world/action/acml.h"
#include "game/world/characters/player_char.h"
#include "game/world/characters/player_combat.h"
#include "game/world/characters/player_damage_handler.h"

namespace thv {

namespace {

// The last index of the 11-entry tables below, used for no element and for an index out of range:
// -1 and 12 both become 10.
constexpr std::int32_t kNoElement = 10;

std::int32_t ClampIndex(std::int32_t i) { return i < 0 || i > kNoElement ? kNoElement : i; }

// The durability of an equipment item; "null" for an item without one.
CCappedU16& ChargeOf(const ItemRef& item)
{
    // Throws where ElementOf below would return 0, so callers test for an empty slot first.
    auto* equipment = dynamic_cast<CEquipmentItem*>(item.get());
    if (!equipment)
        throw bren::Common::CNullPointerException("null");
    return equipment->GetDurability();
}

std::uint32_t ElementOf(const ItemRef& item)
{
    const auto* equipment = item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get());
    return equipment ? equipment->GetElementFlags() : 0;
}

std::int32_t ClampedElementStat(CParamBlock& block, std::uint32_t flag)
{
    // The limit of 100 either way keeps the element multiplier in ApplyHitElement between 0 and 2.
    return std::clamp(block.GetSlot(flag).GetEffective(), -100, 100);
}

} // namespace

std::uint32_t EdgeTrailColour(std::int32_t i)
{
    static const std::uint32_t kColours[11] = {0xFFFF8000, 0xFF0080FF, 0xFF00FF80, 0xFFA06020, 0xFFFFFF80, 0xFF8000FF,
                                               0xFFFFC080, 0xFF80C0FF, 0xFF8000FF, 0xFFAAAA55, 0xFFBDB39A};
    return kColours[ClampIndex(i)];
}

std::uint32_t ElementCastEffect(std::int32_t i)
{
    static const std::uint32_t kCast[11] = {328, 333, 334, 335, 339, 341, 886, 330, 517, 883, 1354};
    return kCast[ClampIndex(i)];
}

std::uint32_t ElementImpactEffectOf(std::int32_t i)
{
    static const std::uint32_t kImpact[11] = {315, 773, 320, 323, 325, 327, 1347, 317, 1350, 1352, 923};
    return kImpact[ClampIndex(i)];
}

// Passives 1400 and 1401 act on the weapon's cost, 1402 and 1403 on the cost of any other slot.
// The fraction is dropped and the result is at least 1: a cost of 10 with a sum of -0.25 gives 7,
// and a cost of 1 with the same sum gives 1 instead of a free attack.
std::uint16_t ScaleChargeCost(const CHero& hero, std::uint16_t cost, std::uint8_t slot)
{
    const float s = 1.0f + (slot == kWeaponSlot ? hero.GetPassiveValueSum(1400, 1401) : hero.GetPassiveValueSum(1402, 1403));
    const auto c = static_cast<std::uint16_t>(static_cast<std::int32_t>(s * static_cast<float>(cost)));
    return c == 0 ? 1 : c;
}

bool CPlayerChar::HasWeapons()
{
    if (!hero_->GetEquipped(kWeaponSlot).empty() && !hero_->GetEquipped(kRingSlot).empty())
        return true;
    bren::ref_object<CSeatDisplay> display = GetPlayer().GetSeatDisplay();
    // The refusal sound depends on AddNotice returning true, so a notice that was not added stays
    // silent.
    if (!display.empty() && display->AddNotice(LookupText("notfound_weapon"), 0, 2))
        PlaySe(kSeRefused);
    return false;
}

bool CPlayerChar::ConsumeCharge(std::uint16_t cost, std::uint8_t slot, bool zeroIfShort)
{
    // Free attacks are decided before the slot is looked at, so practice mode succeeds even with
    // nothing worn; outside it a cost on an empty slot fails.
    if (cost == 0 || GetPlayer().GetGameMode() == kModePractice)
        return true;
    const ItemRef item = hero_->GetEquipped(slot);
    if (item.empty())
        return false;
    return ChargeOf(item).Use(ScaleChargeCost(*hero_, cost, slot), zeroIfShort);
}

void CPlayerChar::RechargeEquipment(std::uint8_t slot, std::int32_t amount)
{
    const ItemRef item = hero_->GetEquipped(slot);
    if (!item.empty())
        ChargeOf(item).Add(static_cast<std::uint16_t>(amount));
}

std::string CPlayerChar::GetWeaponMotionName(std::int32_t buttonA)
{
    const ItemRef weapon = hero_->GetEquipped(kWeaponSlot);
    const auto* equipment = weapon.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(weapon.get());
    return WeaponMotionName(equipment ? equipment->GetLook().kind : kUnarmedWeaponKind, buttonA != 0);
}

void CPlayerChar::RefreshEdgeTrail()
{
    const ItemRef weapon = hero_->GetEquipped(kWeaponSlot);
    if (weapon.empty() || edgeTrail_.empty())
        return;
    edgeColour_ = EdgeTrailColour(ElementIndex(ElementOf(weapon)));
    edgeTrail_->SetColour(edgeColour_);
}

void CPlayerChar::SetupStats(std::int32_t)
{
    if (const CHeroRecord* record = hero_->GetRecord()) {
        const CEquipmentMap equipment = hero_->CopyEquipment();
        ComputeHeroParams(*record, GetParamBlock(), hero_->GetEffectiveJobLevel(), hero_->GetJob(), equipment, hero_);
    }
    // The flags follow the equipped passives, so they are worked out again with the stats, and
    // this runs for a hero without a record too.
    SetupPlayerHandlerFlags(GetDamageHandler());
    RefreshEdgeTrail();
}

void CPlayerChar::AdjustPartyHit(CHit& hit)
{
    // On entry partyScale is the weight of one member, on exit the weighted sum of their HP
    // fractions, so a second call on the same hit would weigh it again. With a weight of 0.5, a
    // hero at full HP and one partner at half give 0.5 + 0.25 = 0.75.
    const float w = hit.partyScale;
    auto fraction = [](CCharacter& c) {
        CParamSlot& hp = c.GetParamBlock().GetSlot(kStatHp);
        const std::int32_t total = hp.GetEffective();
        return total <= 0 ? 0.0f : static_cast<float>(hp.current) / static_cast<float>(total);
    };
    float sum = fraction(*this) * w;
    // A partner counts when it has a character and carries kRosterHero plus kRosterEvent or
    // kRosterSummon.
    for (const RosterRef& entry : hero_->GetPartnerList())
        if (CCharacter* partner = entry->FindCharacter(); partner && (entry->GetKinds() & kRosterHero) &&
                                                           (entry->GetKinds() & (kRosterEvent | kRosterSummon)))
            sum += fraction(*partner) * w;
    hit.partyScale = sum;
}

std::int32_t CPlayerChar::StartFinishAction(CCharacter& character, const ItemRef& item)
{
    // No item reads definition 7810; otherwise the element index is added to 7800. The result is 0
    // whether or not a definition was found.
    const std::int32_t key = 7800 + (item.empty() ? kNoElement : ElementIndex(ElementOf(item)));
    const CAcml* definition = FindGlobalAction(static_cast<std::uint32_t>(key));
    if (!definition)
        return 0;
    character.BeginActionDefinition(definition, 0);
    definition->Apply(&character, ActionVariablesRef(), WorldObjectEntry());
    if (const std::int32_t voice = definition->PickVoice(); voice != -1)
        character.PlayVoice(static_cast<std::uint32_t>(voice));
    return 0;
}

void CPlayerChar::PlayEquipSe(std::uint8_t slot, std::int32_t n)
{
    PlaySe((slot == kWeaponSlot ? kSeWeaponCharge : kSeRingCharge) + n);
}

void CPlayerChar::PlayEquipEmptySe(std::uint8_t slot)
{
    PlaySe(slot == kWeaponSlot ? kSeWeaponOvercharge : kSeRingOvercharge);
}

void ApplyHitElement(CCharacter& character, CHit& hit, const CRegionRecord* weaponRecord, std::uint32_t argument,
                     const ItemRef& ringItem)
{
    const CAttackHitRecord& record = *hit.definition;
    // The ring's element has to be in the hit before Activate runs, because the argument lends its
    // element to hits without one, and the multiplier further down is worked out from the final
    // element.
    if (record.attackKind & 0x20000000) {
        const std::uint32_t e = ElementOf(ringItem);
        hit.element = e;
        const std::int32_t i = ElementIndex(e);
        character.AddScaledEffect(ElementCastEffect(i), character.GetAttachNode(1), 0, D3DXVECTOR3(0, 0, 0),
                                  D3DXVECTOR3(0, 0, 1), 1.0f, &character);
        hit.impactEffect = static_cast<std::int32_t>(ElementImpactEffectOf(i));
    }
    // The weapon's reach shapes the hit; the argument lends its element to physical hits
    // without one.
    if (weaponRecord) {
        const CWeaponDescription weapon{weaponRecord->kind, weaponRecord->weaponStart, weaponRecord->weaponEnd};
        hit.Activate(&weapon, argument);
    } else {
        hit.Activate(nullptr, argument);
    }
    if (const std::uint32_t e = hit.element; e != 0) {
        std::uint32_t bits[2] = {0, 0};
        int count = 0;
        // Walks all 32 bits, ending when the shift pushes b to 0. Two set bits are kept but the
        // count goes on, so that three or more can be told apart from two.
        for (std::uint32_t b = 1; b != 0; b <<= 1)
            if (e & b) {
                if (count < 2)
                    bits[count] = b;
                ++count;
            }
        CParamBlock& block = character.GetParamBlock();
        std::int32_t m = 0;
        if (count == 1)
            m = ClampedElementStat(block, bits[0]);
        else if (count == 2)
            m = (ClampedElementStat(block, bits[0]) + ClampedElementStat(block, bits[1])) / 2;
        // One stat of 40 gives 1.4; stats of 50 and -20 average to 15 and give 1.15. With three or
        // more elements m stays 0, which gives 1.0.
        hit.elementMultiplier = static_cast<float>(m + 100) * 0.01f;
    }
    hit.SetMonsterRates(character.GetParamBlock());
    // Isolates the lowest set bit, so a mobCode of 12 (binary 1100) passes 4 with the rate of 50.
    if (record.mobCode != 0)
        hit.AddMonsterRate(record.mobCode & (~record.mobCode + 1), 50);
}

} // namespace thv
