#include "game/world/characters/player_decoy.h"

#include "framework/core/text.h"
#include "framework/io/checksum.h"
#include "game/player/player.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/characters/humanoid.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/damage_handler.h"

namespace thv {

std::int32_t DecoyLifetimeFrames(std::int32_t kind)
{
    switch (kind) {
    case kSummonKind: return 90 * 30;
    case kDecoyKind: return 60 * 30;
    case kInvincibleKind: return 120 * 30;
    default: return 0;
    }
}

std::string SummonId(const std::vector<std::string>& texts)
{
    if (texts.size() <= 4)
        return std::string();
    bren::CSha1 sha;
    for (const std::string& text : texts)
        sha.Update(text.data(), static_cast<std::uint32_t>(text.size()));
    sha.Final();
    return sha.GetHexDigest();
}

void CDecoyLifetimeAction::Step(CCharacter*, const CActionPosition*)
{
    if (--frames_ < 0 && hero_)
        hero_->RemovePartner(id_);
}

void CDecoyInvincibleAction::Start(CCharacter* owner)
{
    if (owner)
        entry_ = owner->GetDamageHandler().TakeInvincibility();
}

void CDecoyInvincibleAction::End(CCharacter*) { entry_ = bren::ref_entry<std::uint8_t>(); }

void CDecoyDeadAction::RemoveOwner(CCharacter*)
{
    if (hero_)
        hero_->RemovePartner(id_);
}

void CDecoyDeadAction::PlayDeathEffect(CCharacter* owner, const CActionPosition*)
{
    if (owner)
        StartCharacterEffect(*owner, 389, 1.0f, false);
}

CCharacter* CPlayerChar::CreateDecoy(const std::vector<std::string>& texts)
{
    if (texts.size() < 4)
        return nullptr;
    const std::vector<std::string> entryTexts(texts.begin(), texts.begin() + 4);
    // Stand-in: the character's item-action reference goes with the entry (issue 64).
    CHero::PartnerEntry* entry = &hero_->AddPartnerEntry(entryTexts);
    std::int32_t kind = -1;
    std::string id;
    if (texts.size() > 4) {
        id = SummonId(texts);
        // The same list summoned again replaces its older companion; the new entry stays last.
        hero_->RemovePartner(id);
        entry = &hero_->partners.back();
        entry->id = id;
        if (!bren::ParseInt(texts[4].c_str(), kind))
            kind = -1;
    }
    CCharacter* summoned = entry->character;
    const std::uint8_t flags = entry->flags;
    if (summoned && kind > 0) {
        if (kind == static_cast<std::int32_t>(kDecoyKind)) {
            // Stand-in: the partner AI (issue 64) gives the decoy the definition "decoy.aiml" with sight and
            // hearing 5.0, view angle 45, stray range 6.0 and the hero record's behaviour flags.
            summoned->SetBrain(BrainRef(new CAiBrain(summoned)));
        }
        if (kind == static_cast<std::int32_t>(kInvincibleKind))
            summoned->GetActionList().Add(ActionRef(new CDecoyInvincibleAction()));
        summoned->SetDeadAction(ActionRef(new CDecoyDeadAction(hero_, id)));
        summoned->GetActionList().Add(ActionRef(new CDecoyLifetimeAction(hero_, id, DecoyLifetimeFrames(kind))));
    }
    if (flags & 0x10)
        ApplyEquipSet();
    return summoned;
}

} // namespace thv
