/*
 * Applies item and stat effects to the performer. One-shot nodes change hit points, equipment,
 * ailments or the countdown in Start and keep nothing, while the status node holds its modifiers
 * from Start until End. Where a node changes what stats are built from, it finishes with a
 * refresh, which acts on the player's character alone.
 */
#include "game/script/act_nodes_items.h"

#include <algorithm>

#include "framework/core/saturate.h"
#include "game/data/enumerations.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/online/countdown.h"
#include "game/player/hero.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_char.h"

namespace thv {

// With percent, amount is a fraction: 30 * 0.5 gives 15. The result is never 0; a share that comes
// out as 0 becomes 1 or -1 by the sign of amount, and an amount of 0 gives 1.
std::int32_t ModifierDelta(CParamSlot& slot, float amount, bool percent)
{
    const float raw = percent ? static_cast<float>(slot.GetEffective()) * amount : amount;
    const std::int32_t delta = bren::SaturateToInt32(raw);
    if (delta != 0)
        return delta;
    return amount >= 0.0f ? 1 : -1;
}

void ConsumeUsedItem(CCharacter& performer)
{
    auto* player = dynamic_cast<CPlayerChar*>(&performer);
    if (!player)
        return;
    const ItemRef& item = player->GetItemAction();
    if (item.empty())
        return;
    player->GetHeroRef().GetContainer(GetItemContainerFlag(item.get())).Remove(item);
    RefreshStats(performer);
}

void RefreshStats(CCharacter& performer)
{
    // Only the player's character recomputes: for the others SetupStats would start afresh.
    if (auto* player = dynamic_cast<CPlayerChar*>(&performer))
        player->SetupStats(0);
}

// ---- one-shot nodes

void CActConsumptionItem::Start(CCharacter* owner) { ConsumeUsedItem(*owner); }

void CActModifyHp::Start(CCharacter* owner)
{
    CParamSlot& hp = owner->GetParamBlock().GetSlot(kStatHp);
    // Healing and harm reach only the living, revival only the fallen.
    if (revive ? hp.current > 0 : hp.current < 1)
        return;
    const std::int32_t max = hp.GetEffective();
    // Added in 64 bits because a saturated delta could overflow 32. With 90 of 100 points, +30
    // makes 120 and is cut to 100.
    const std::int64_t next = static_cast<std::int64_t>(hp.current) + ModifierDelta(hp, amount, percent);
    hp.current = next < 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(next, max));
}

// The character recharges its own equipment; characters without equipment do nothing.
void CActRepairEquip::Start(CCharacter* owner) { owner->UseItem(slot, static_cast<std::uint16_t>(amount)); }

void CActRegene::Start(CCharacter* owner)
{
    CParamSlot& hp = owner->GetParamBlock().GetSlot(kStatHp);
    owner->GetDamageHandler().GetHealPool().Add(amount, hp.current, hp.GetEffective());
}

void CActRecoverAbnormal::Start(CCharacter* owner) { owner->GetDamageHandler().RecoverAbnormal(level); }

void CActRecoverCharge::Start(CCharacter* owner) { owner->GetCountdown().Shorten(factor); }

// ---- stat modifiers

void CActModifyStatus::Start(CCharacter* owner)
{
    CParamBlock& params = owner->GetParamBlock();
    // Takes the lowest set bit and then clears it, so a mask of 10 visits flags 2 and 8.
    for (std::uint32_t rest = mask; rest != 0; rest &= rest - 1) {
        const std::uint32_t flag = rest & (~rest + 1);
        CParamSlot& slot = params.GetSlot(flag);
        std::int32_t delta = ModifierDelta(slot, amount, percent);
        // A level never drops to 0 or below through its own modifier's share.
        if (flag == kStatLevel) {
            const std::int32_t total = slot.GetEffective();
            if (delta >= total)
                delta = total - 1;
        }
        // The node owns the cells for as long as the slots use their modifiers.
        modifiers.push_back(std::make_unique<CParamModifierCell>(delta));
        slot.AddModifier(modifiers.back()->Get());
    }
    RefreshStats(*owner);
}

void CActModifyStatus::End(CCharacter* owner)
{
    // Must come before the clamp, which measures against the value left without this node: 120
    // points over a maximum of 100 become 100.
    modifiers.clear();
    if (mask & kStatHp) {
        CParamSlot& hp = owner->GetParamBlock().GetSlot(kStatHp);
        hp.current = std::clamp(hp.current, 0, std::max(0, hp.GetEffective()));
    }
    RefreshStats(*owner);
}

void CActModifyStatus::OnEnterScene(CCharacter* owner)
{
    // Ending first keeps a second set of modifiers from piling onto the old one.
    End(owner);
    Start(owner);
}

} // namespace thv
