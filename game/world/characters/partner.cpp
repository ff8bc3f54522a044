/*
 * Builds and runs fighters that join a leader, made either from a player's hero or from an enemy
 * record. The constructor sets hero_ or record_, and the later methods choose their path by which
 * one is there. Create checks the source first; construction then sets up look, damage handler,
 * stats and brain in that order. Entering a scene makes a fresh damage handler, and RebuildBrain
 * swaps a hero's brain while keeping its running state. Decoys, party hits and script globals go
 * through the leader link.
 */
#include "game/world/characters/partner.h"

#include <algorithm>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/script/script_state.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/item/mob_core.h"
#include "game/player/player.h"
#include "game/world/action/simple_actions.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/characters/player_char.h"
#include "game/world/characters/player_combat.h"
#include "game/world/combat/hit.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// Passives that give a hero partner its physical and magic guards.
constexpr std::uint32_t kGuardPhysicalPassives[] = {1000, 1001, 1002};
constexpr std::uint32_t kGuardMagicPassives[] = {1003, 1004, 1005};
// The hit flag that hands a partner's hit to its leader.
constexpr std::uint32_t kPartyHitFlag = 0x200000;

// The enemy id of a mob entry: the mob core's enemy, else the source text as a number.
bool MobEnemyId(const CPartnerSourceFields& source, std::uint32_t& id)
{
    // A source flagged as a mob core never falls back to its text: without a core the answer is
    // false and the id stays untouched.
    if (source.kindFlags & kPartnerInMobCore) {
        const CMobCoreRecord* core = source.mobCore.empty() ? nullptr : source.mobCore->AsMobCore();
        if (!core)
            return false;
        // The core's key is the enemy id shifted by a fixed base.
        id = core->GetKey() - kMobCoreIdBase;
        return true;
    }
    return bren::ParseUInt(source.sourceText.c_str(), id);
}

CCharacter* Leader(CCharacter& character)
{
    // Null both for an empty link and for a linked object that is not a character, so callers test
    // the result.
    const WorldObjectEntry leader = character.GetLeader();
    return leader.empty() ? nullptr : dynamic_cast<CCharacter*>(leader.get());
}

} // namespace

// ---- brain

void CPartnerBrain::ClearScheme(std::int32_t notify)
{
    CEnemyBrain::ClearScheme(notify);
    CCharacter* owner = GetOwner();
    // Just notify 2 spreads to others. The calm brains of the same side are cleared with 1, and a
    // partner brain that gets 1 stops here, so the notice cannot run in circles.
    if (notify != 2 || !owner || !owner->GetScene())
        return;
    for (CCharacter* other : owner->GetScene()->GetCharacters()) {
        if (other == owner || other->GetSide() != owner->GetSide())
            continue;
        CAiBrain& brain = other->GetBrain();
        if (brain.IsEnabled() && brain.IsCalm())
            brain.ClearScheme(1);
    }
}

// ---- partner

bool CPartner::IsValidSource(CPlayer* player, const CPartnerSourceFields& source)
{
    // The hero flag is tested first, so a source that also carries mob flags is judged as a hero.
    // Without a player it is refused.
    if (source.kindFlags & kPartnerHero) {
        if (player && !player->FindHero(ParseHeroRef(source.sourceText)).empty())
            return true;
        bren::WriteLog("Refused partner: no hero " + source.sourceText);
        return false;
    }
    std::uint32_t id = 0;
    // The id is looked up just after MobEnemyId has filled it; the order of the tests matters.
    if ((source.kindFlags & kPartnerMob) && MobEnemyId(source, id) && !FindEnemyRecord(id).empty())
        return true;
    bren::WriteLog("Refused partner: no enemy " + source.sourceText);
    return false;
}

bren::ref_object<CPartner> CPartner::Create(CPlayer* player, const CPartnerSourceFields* source, std::int32_t level)
{
    // Answers an empty handle for sources on which the constructor would throw.
    if (!source || !IsValidSource(player, *source))
        return {};
    return bren::ref_object<CPartner>(new CPartner(player, source, level));
}

CPartner::CPartner(CPlayer* player, const CPartnerSourceFields* source, std::int32_t level, std::int32_t side,
                   std::uint32_t explicitId)
    : CNpcFighter(side, explicitId), player_(player), source_(&sourceCopy_)
{
    if (!source)
        throw bren::Common::CNullPointerException("null", __FILE__, __LINE__);
    sourceCopy_ = *source;
    VisualRef visual;
    float centre = kHumanoidCentreHeight;
    if (source_->kindFlags & kPartnerHero) {
        const bren::ref_object<CHero> hero =
            player_ ? player_->FindHero(ParseHeroRef(source_->sourceText)) : bren::ref_object<CHero>();
        if (hero.empty() || !hero->GetRecord())
            throw bren::Common::CNullPointerException("null", __FILE__, __LINE__);
        hero_ = hero.get();
        const CHeroRecord& record = *hero_->GetRecord();
        const ItemRef weapon = hero_->GetEquipped(kWeaponSlot);
        // An empty weapon slot, or an item in it that is not equipment, falls back to the record's
        // default weapon.
        SetWeaponRecord(weapon.empty() || !weapon->AsEquipment() ? GetEquipTable().Find(static_cast<std::uint32_t>(record.defaultWeapon))
                                                                 : weapon->AsEquipment());
        ItemRef ring = hero_->GetEquipped(kRingSlot);
        // A worn ring wins over the default one. The fixed rate 0.5 avoids the random branch of
        // TryCreateItem.
        if (ring.empty() && record.defaultRing > 0)
            TryCreateItem(ring, static_cast<std::uint32_t>(record.defaultRing), 0.5f);
        SetRingItem(ring);
        try {
            const CEquipmentMap equipment = hero_->CopyEquipment();
            VmodRef vmod;
            const_cast<CHeroRecord&>(record).BuildVisual(visual, &equipment, vmod);
        } catch (...) {
            // The partner still fights without its look.
            bren::LogCaughtException();
        }
    } else {
        std::uint32_t id = 0;
        MobEnemyId(*source_, id);
        record_ = FindEnemyRecord(id);
        if (record_.empty())
            throw bren::Common::CNullPointerException("null", __FILE__, __LINE__);
        // A height of zero or less in the record means the humanoid default, which heroes use as
        // well.
        centre = record_->centerHeight > 0.0f ? record_->centerHeight : kHumanoidCentreHeight;
        try {
            // Also sets weapon and ring from a model description; the hero branch sets them by
            // hand. A failure is logged and the partner is built without a look.
            visual = LoadVisual(record_->visualName);
        } catch (...) {
            bren::LogCaughtException();
        }
    }
    SetRadius(centre);
    if (!visual.empty())
        SetVisual(visual);
    // Needs hero_ or record_ from above and must come before MakeBrain, which reads the behaviour
    // flags of the installed handler.
    MakeDamageHandler();
    SetupStats(level);
    CParamSlot& hp = GetParamBlock().GetSlot(kStatHp);
    // Filled after the stats are worked out, so the partner starts with its full effective HP.
    hp.current = hp.GetEffective();

    AimlRef definition;
    if (record_.empty()) {
        const CHeroRecord& record = *hero_->GetRecord();
        definition = GetHeroPartnerAi();
        SetBrain(MakeBrain(definition, record.sightRange, record.hearingRange, record.viewAngle, record.strayRange));
    } else {
        // An enemy's name is stored once, while a hero's is looked up again in GetName.
        SetName(GetEnemyName(*record_));
        auto* core = source_->mobCore.empty() ? nullptr : dynamic_cast<CMobCore*>(source_->mobCore.get());
        if (core) {
            definition = core->GetAiDefinition();
        } else {
            // A copy, so that loading the file and setting up the move motions work on this
            // partner's own definition. A mob core brings its definition ready.
            definition = AimlRef(new CAiml(*FindMobAiDefinition(*record_)));
            definition->Load(record_->GetAiFileName());
            definition->SetupMoveMotions();
        }
        SetBrain(MakeBrain(definition, record_->sightRange, record_->hearingRange, record_->viewAngle,
                           record_->strayRange));
    }
    RequestMusic(1);
    // Heroes and mobs with kPartnerFlag40 share one form of the dead action; other mobs get the
    // three arguments reversed.
    const bool keeps = hero_ || (source_->kindFlags & kPartnerFlag40);
    SetDeadAction(ActionRef(keeps ? new CDeadAction(false, false, true) : new CDeadAction(true, true, false)));
}

CPartner::~CPartner() = default;

BrainRef CPartner::MakeBrain(const AimlRef& definition, float sight, float hearing, float angle, float stray)
{
    // The enemy brain's argument order: near sense (hearing), sight range, angle, range.
    auto* brain = new CPartnerBrain(this, definition, hearing, sight, angle, stray, GetDamageHandler().GetBehaviorFlags());
    // The handle takes hold of the brain before anything else is done with it. A new brain starts
    // calm; RebuildBrain then restores the former state.
    BrainRef made(brain);
    brain->SetCalm(true);
    return made;
}

void CPartner::GainHeroExperience(std::int32_t amount1, std::int32_t amount2)
{
    if (hero_)
        hero_->AddExp(amount1, amount2, true, this);
}

AimlRef CPartner::GetHeroPartnerAi()
{
    if (hero_)
        return hero_->BuildPartnerAi();
    AimlRef definition;
    try {
        definition = AimlRef(new CAiml("partner.aiml"));
    } catch (...) {
        // A partner without its definition still follows the default commands.
        bren::LogCaughtException();
        definition = AimlRef(new CAiml());
    }
    // Runs for the loaded and for the empty definition alike. A hero's own definition has already
    // been returned above.
    definition->SetupMoveMotions();
    return definition;
}

void CPartner::MakeDamageHandler()
{
    std::uint32_t flags = 0;
    std::uint32_t flags2 = 0;
    std::uint32_t mobKind = 0;
    if (hero_) {
        const CHeroRecord& record = *hero_->GetRecord();
        flags = record.valueC | 0x2000u;
        // Either of the two source flags is enough to keep this bit out.
        if (!(source_->kindFlags & (kPartnerFlag40 | kPartnerFlag80)))
            flags |= 0x4000u;
        // One equipped passive of the list is enough for the guard; having more changes nothing.
        if (std::any_of(std::begin(kGuardPhysicalPassives), std::end(kGuardPhysicalPassives),
                        [&](std::uint32_t n) { return hero_->FindEquippedPassive(n); }))
            flags |= kDmgGuardPhysical;
        if (std::any_of(std::begin(kGuardMagicPassives), std::end(kGuardMagicPassives),
                        [&](std::uint32_t n) { return hero_->FindEquippedPassive(n); }))
            flags |= kDmgGuardMagic;
        flags2 = record.valueD;
    } else {
        flags = record_->flags;
        flags2 = record_->flags2;
        mobKind = record_->mobFlag;
    }
    // Tests the flags as the record gives them, before the mask below.
    if (flags & kFighterRank1)
        SetPushWeight(kRankOnePushWeight);
    auto* handler = new CPartnerDamageHandler(this);
    DamageHandlerRef made(handler);
    // Takes over from the handler still installed, so it must run before SetDamageHandler puts the
    // new one in its place.
    handler->TakeOver(GetDamageHandler());
    // Clears three flags, then sets three for both kinds of partner. Record flags of 0x10 lose
    // that bit and end as 0x880 plus partner mode, the flag that moves AllowAttack from random
    // rolls to keys and hits.
    handler->SetBehaviorFlags((flags & ~(0x10u | kFighterComboHeal | kFighterVisualAf)) | 0x80u | 0x800u | kFighterPartnerMode);
    handler->effectMask = flags2;
    handler->monsterKind = mobKind;
    SetDamageHandler(made);
}

void CPartner::EnterScene(CScene* scene)
{
    // Comes before the base, so the fighter enters with a handler that reflects the hero's
    // passives of this moment.
    MakeDamageHandler();
    CNpcFighter::EnterScene(scene);
}

const std::string& CPartner::GetName()
{
    if (hero_) {
        std::string name;
        if (CHeroRecord* record = const_cast<CHeroRecord*>(hero_->GetRecord()))
            GetHeroName(*record, name, player_);
        // The method returns a reference, so the text goes into the stored name; a reference to
        // the local string would dangle.
        SetName(name);
    }
    return CNpcFighter::GetName();
}

void CPartner::SetupStats(std::int32_t level)
{
    if (!record_.empty()) {
        // Clamped before the cast: level 300 becomes 255 and -5 becomes 0, where a bare cast would
        // turn 300 into 44.
        ApplyEnemyStats(*record_, GetParamBlock(), static_cast<std::uint8_t>(std::clamp(level, 0, 255)));
        return;
    }
    // A hero partner does not exceed its own job level: 120 asked with a job level of 80 gives 80.
    const std::int32_t l = std::min<std::int32_t>(level, hero_->GetEffectiveJobLevel());
    const CEquipmentMap equipment = hero_->CopyEquipment();
    ComputeHeroParams(*hero_->GetRecord(), GetParamBlock(), static_cast<std::uint8_t>(std::clamp(l, 0, 255)),
                      hero_->GetJob(), equipment, hero_);
}

void CPartner::ShareExperience(std::int32_t levelCap, std::int32_t amount1, std::int32_t amount2)
{
    // The source flags must equal kPartnerHero exactly; one more flag shuts the partner out. So do
    // zero HP, no scene and a source level at or above the cap.
    if (!GetScene() || !hero_ || source_->kindFlags != kPartnerHero ||
        GetParamBlock().GetSlot(kStatHp).current <= 0 || source_->level >= levelCap)
        return;
    GainHeroExperience(amount1, amount2);
}

void CPartner::SetScriptGlobals(bren::CScriptState& state)
{
    // The leader goes first, so a global that both set, such as the partner name, ends with this
    // partner's value.
    if (CCharacter* leader = Leader(*this))
        leader->SetScriptGlobals(state);
    CNpcFighter::SetScriptGlobals(state);
    if (source_->entry)
        SetLightGlobal(state, "g_partnerinfo", source_->entry);
    else
        SetLightGlobal(state, "g_partnerinfo", const_cast<CPartnerSourceFields*>(source_));
}

void CPartner::AdjustHit(CHit& hit)
{
    // The base sets the motion tag. The skill bonus then needs both a hero and a hit with a
    // definition, so mobs skip it.
    CNpcFighter::AdjustHit(hit);
    if (hero_ && hit.definition)
        ApplySkillLevelBonus(hit, hit.definition->skillName, *hero_);
}

bren::ref_object<CCharacter> CPartner::CreateDecoy(const std::vector<std::string>& texts)
{
    std::vector<std::string> list = texts;
    // Text and flags are joined without a separator: "12" with flags 4 gives "124". The caller's
    // list stays as it was, since a copy is extended.
    list.push_back(source_->sourceText + std::to_string(static_cast<unsigned long>(source_->kindFlags)));
    auto* player = dynamic_cast<CPlayerChar*>(Leader(*this));
    return player ? player->CreateDecoy(list) : bren::ref_object<CCharacter>();
}

bren::ref_object<CHit> CPartner::StartHit(const CAttackHitRecord& record)
{
    bren::ref_object<CHit> hit = CNpcFighter::StartHit(record);
    // The flag is read from the record, not from the hit. The leader adjusts the hit after the
    // weapon and ring elements were applied.
    if (!hit.empty() && (record.hitFlags & kPartyHitFlag))
        if (CCharacter* leader = Leader(*this))
            leader->AdjustPartyHit(*hit);
    return hit;
}

void CPartner::RebuildBrain()
{
    // A mob partner keeps its brain, since the new one is built from hero data alone.
    if (!hero_)
        return;
    // This handle keeps the old brain alive past SetBrain, because its state is read afterwards.
    const BrainRef old = GetBrainRef();
    const CHeroRecord& record = *hero_->GetRecord();
    const BrainRef made = MakeBrain(GetHeroPartnerAi(), record.sightRange, record.hearingRange, record.viewAngle,
                                    record.strayRange);
    SetBrain(made);
    // The alert as it was: a notice would clear the new scheme and turns alert only a brain
    // whose definition has schemes.
    made->SetCalm(old->IsCalm());
    // Targets, action and queued keys move over, so the partner carries on with what it was doing;
    // AllowAttack still finds the rest of a combo.
    made->SetFollowTarget(old->GetFollowTarget());
    made->SetCurrentTarget(old->GetCurrentTarget());
    made->SetCurrentActionKey(old->GetCurrentActionKey());
    made->SetInputKeys(old->GetInputKeys());
}

} // namespace thv
