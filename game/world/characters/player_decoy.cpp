/*
 * Turns a list of texts into a partner entry of the hero and, when a fifth text gives a kind above
 * 0, into a companion with limited time. The SHA-1 id of the list ties the pieces together:
 * CreateDecoy writes it into the entry's note, and the lifetime and dead actions remove the
 * partner by that same note, whichever comes first.
 */
#include "game/world/characters/player_decoy.h"

#include <algorithm>

#include "framework/core/text.h"
#include "framework/io/checksum.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/world/ai/aiml.h"
#include "game/world/characters/partner.h"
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
    // The count must fall below 0, so 2700 frames remove the partner on step 2701, and a count of
    // 0 removes it on the first step.
    if (--frames_ < 0 && hero_)
        hero_->RemovePartnersByNote(id_);
}

void CDecoyInvincibleAction::Start(CCharacter* owner)
{
    if (owner)
        entry_ = owner->GetDamageHandler().TakeInvincibility();
}

// The invincibility is held through this entry; the empty one assigned here lets it go.
void CDecoyInvincibleAction::End(CCharacter*) { entry_ = bren::ref_entry<std::uint8_t>(); }

void CDecoyDeadAction::RemoveOwner(CCharacter*)
{
    if (hero_)
        hero_->RemovePartnersByNote(id_);
}

void CDecoyDeadAction::PlayDeathEffect(CCharacter* owner, const CActionPosition*)
{
    if (owner)
        StartCharacterEffect(*owner, 389, 1.0f, false);
}

bren::ref_object<CCharacter> CPlayerChar::CreateDecoy(const std::vector<std::string>& texts)
{
    if (texts.size() < 4)
        return {};
    // The summon's entry carries the item of the running item action (its mob core).
    RosterRef entry = hero_->AddPartner(texts[0], texts[1], texts[2], texts[3], itemAction_);
    // A list of exactly four texts keeps -1 and an empty id, so it gets no lifetime, brain or dead
    // action here.
    std::int32_t kind = -1;
    std::string id;
    if (texts.size() > 4) {
        id = SummonId(texts);
        // The same list summoned again replaces its older companion; the new entry stays.
        hero_->RemovePartnersByNote(id);
        // Removal by note can also take the entry just added if it already carries this id, so it
        // is put back when missing. The note is written after the removal, which would otherwise
        // match it.
        PartnerSet& set = hero_->GetPartnerList();
        if (std::find(set.begin(), set.end(), entry) == set.end())
            set.push_back(entry);
        entry->Note() = id;
        if (!bren::ParseInt(texts[4].c_str(), kind))
            kind = -1;
    }
    bren::ref_object<CCharacter> summoned = entry->GetCharacter();
    if (!summoned.empty() && kind > 0) {
        if (kind == static_cast<std::int32_t>(kDecoyKind)) {
            AimlRef definition(new CAiml());
            definition->LoadDefault();
            definition->Load(std::string("decoy") + ".aiml");
            definition->SetupMoveMotions();
            const CHeroRecord* record = hero_->GetRecord();
            summoned->SetBrain(BrainRef(new CPartnerBrain(summoned.get(), definition, 5.0f, 5.0f, 45.0f, 6.0f,
                                                          record ? record->valueC : 0)));
        }
        if (kind == static_cast<std::int32_t>(kInvincibleKind))
            summoned->GetActionList().Add(ActionRef(new CDecoyInvincibleAction()));
        summoned->SetDeadAction(ActionRef(new CDecoyDeadAction(hero_, id)));
        summoned->GetActionList().Add(ActionRef(new CDecoyLifetimeAction(hero_, id, DecoyLifetimeFrames(kind))));
    }
    if (entry->GetKinds() & kRosterMobCore)
        ApplyEquipSet();
    return summoned;
}

} // namespace thv
