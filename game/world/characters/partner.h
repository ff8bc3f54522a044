#pragma once
// The partner: the computer-controlled fighter on the player's side. It stands for one entry of
// the player's partner roster, either another of the player's heroes or a captured enemy kind
// (possibly held in a mob core), and takes its look, weapon, ring, stats and AI from there. Its
// handler runs in partner mode and hands what the partner achieves to its leader; its brain
// alerts the whole party when it engages; it chains attacks only from motions whose hits
// connected and never counters or steps.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/characters/npc_fighter.h"

namespace thv {

class CHero;
class CPlayer;
class CRosterEntry;
struct CEnemyRecord;

// Roster kind flags.
enum : std::uint8_t {
    kPartnerHero = 0x1,
    kPartnerMob = 0x2,
    kPartnerInMobCore = 0x10,
    kPartnerFlag40 = 0x40,
    kPartnerFlag80 = 0x80,
};

// What a roster entry tells the partner it builds: kind flags, the source text (a hero
// reference or an enemy id), the mob core holding the enemy, the entry's level, and the entry
// itself (handed to scripts as "g_partnerinfo"; none for a partner made without a roster). The
// partner keeps its own copy.
struct CPartnerSourceFields {
    std::uint8_t kindFlags = 0;
    std::string sourceText;
    ItemRef mobCore;
    std::int32_t level = 1;
    CRosterEntry* entry = nullptr;
};

// The partners' brain: an enemy brain that never shows the notice and, when it turns alert
// itself (notice 2), alerts the calm characters of its side whose brain an AI drives.
class CPartnerBrain : public CEnemyBrain {
public:
    using CEnemyBrain::CEnemyBrain;
    bool IsPartner() override { return true; }
    bool ShowsNotice() override { return false; }
    void ClearScheme(std::int32_t notify) override;
};

class CPartner : public CNpcFighter {
public:
    // A hero the player does not hold or an enemy the table lacks throws CNullPointerException
    // ("null"); the roster checks with IsValidSource first.
    CPartner(CPlayer* player, const CPartnerSourceFields* source, std::int32_t level, std::int32_t side = 1,
             std::uint32_t explicitId = 0);
    ~CPartner() override;

    // Whether the fields name a hero of the player or an enemy of the table; a refused entry is
    // logged with what it named.
    static bool IsValidSource(CPlayer* player, const CPartnerSourceFields& source);
    // The partner of a valid entry, an empty handle (logged) for one that names nothing.
    static bren::ref_object<CPartner> Create(CPlayer* player, const CPartnerSourceFields* source, std::int32_t level);

    CHero* GetHero() override { return hero_; }
    // Hero partners only: a new brain from the hero's partner AI that keeps the old one's
    // targets, alertness and current action.
    void RebuildBrain();
    // A fresh partner-mode handler (each scene entry makes one).
    void MakeDamageHandler();

    // ---- actor
    void EnterScene(CScene* scene) override;
    // ---- character
    bool IsAlive() override { return true; }
    const std::string& GetName() override;
    const CEnemyRecord* GetKindRecord() override { return record_.get(); }
    void SetupStats(std::int32_t level) override;
    void ShareExperience(std::int32_t levelCap, std::int32_t amount1, std::int32_t amount2) override;
    void SetScriptGlobals(bren::CScriptState& state) override;
    void AdjustHit(CHit& hit) override;
    // The player's character makes the decoy with the entry's source and kind flags appended.
    bren::ref_object<CCharacter> CreateDecoy(const std::vector<std::string>& texts);
    // ---- fighter
    bool TryCounter() override { return false; }
    std::uint16_t TryStep() override { return 0; }
    bren::ref_object<CHit> StartHit(const CAttackHitRecord& record) override;

    const CPartnerSourceFields* GetSource() const { return source_; }
    CPlayer* GetPlayer() const { return player_; }

protected:
    // The hero's experience gain.
    virtual void GainHeroExperience(std::int32_t amount1, std::int32_t amount2);
    // The hero's partner AI (the hero builds it once).
    virtual AimlRef GetHeroPartnerAi();

private:
    BrainRef MakeBrain(const AimlRef& definition, float a, float b, float c, float d);

    CPlayer* player_;
    CPartnerSourceFields sourceCopy_;
    const CPartnerSourceFields* source_;
    bren::ref_object<CEnemyRecord> record_;
    CHero* hero_ = nullptr;
};

using PartnerRef = bren::ref_object<CPartner>;

} // namespace thv
