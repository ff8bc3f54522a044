// The hero's partners on a map: the roster checks and dead-partner scripts run when a map is
// entered and the placement of the live partners beside the player's character; and the AI a
// hero fights with when it is a partner itself.
#include <cmath>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/script_chunk_cache.h"
#include "game/script/script_hosts.h"
#include "game/world/action/acml.h"
#include "game/world/ai/aiml.h"
#include "game/world/characters/character.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/scene.h"

#include <lua.h>

namespace thv {

namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr std::uint8_t kWeapon = 80;
constexpr std::uint8_t kRing = 90;
constexpr std::uint8_t kNoMoveMode = 128;

// Runs a fallen partner's dead script with the player's globals and the entry's.
void RunDeadScript(CPlayerBase& holder, CRosterEntry& entry)
{
    bren::CScriptState state;
    OpenHostLibraries(state, ScriptHost::PlayerCondition);
    holder.SetScriptGlobals(state);
    lua_State* L = state.GetState();
    const std::string name = entry.GetName();
    lua_pushstring(L, name.c_str());
    lua_setglobal(L, "g_partnername");
    bren::SetContextGlobal(L, "g_partnerinfo", &entry);
    lua_pushboolean(L, 1);
    lua_setglobal(L, "g_bind");
    // Save data: a missing file or a failing binding is logged, and the placement goes on.
    bren::CScriptChunk chunk = MakeNamedChunk(entry.GetDead());
    try {
        state.Run(chunk);
    } catch (...) {
        bren::LogCaughtException();
    }
}

// Takes a character whose entry threw out of the scene again; a leave that throws as well is
// logged.
void LeaveHalfEntered(CScene& scene, CCharacter& character)
{
    try {
        scene.RemoveEntity(character.GetId());
    } catch (const bren::Common::CException&) {
        bren::LogCaughtException();
    }
}

const CEquipmentItem* EquipmentOf(const ItemRef& item)
{
    return item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get());
}

// A skill row of the partner AI: its action's name when it has one, casting skills set no
// movement mode.
AimlActionRef SkillAction(std::int32_t key, const std::string& name, float range, std::int32_t charge, float angle,
                          std::uint32_t traits, const bren::ref_object<CAcml>& action, const std::string& actionText)
{
    const bool casts = !action.empty() && action->GetCast() >= 0;
    const std::string method = action.empty() ? actionText : action->GetFileName();
    return AimlActionRef(new CAimlAction(bren::FormatString("act%d", key), name, method, casts ? 0 : kNoMoveMode,
                                         range, charge, angle, traits, 0, action));
}

} // namespace

void CHero::PlacePartners(CScene& scene)
{
    PartnerSet& set = GetPartnerList();
    CCharacter* leader = GetCharacter();
    if (set.empty() || !leader)
        return;
    CPlayerBase& holder = GetHolder();
    // The ground under the leader; partners are placed by their feet.
    const D3DXVECTOR3 position = leader->GetPosition() - D3DXVECTOR3(0, leader->GetRadius(), 0);
    D3DXVECTOR3 direction = leader->GetDirection();
    D3DXVec3Normalize(&direction, &direction);
    const WorldObjectEntry leaderEntry = leader->GetWorldSelf();
    const bool multi = holder.GetGameMode() == 4;
    const float step = kQuarterPi / static_cast<float>(set.size());
    float angle = kQuarterPi;
    const D3DXVECTOR3 behind = direction * -0.1f;
    const std::int32_t limit = GetHidePartnerMode(holder);
    if (limit < 1)
        return;
    // Scripts may change the set: walk a copy and remove by identity.
    const PartnerSet entries = set;
    for (const RosterRef& entry : entries) {
        if (limit < 2 && !(entry->GetKinds() & kRosterEvent))
            continue;
        if (multi && !(entry->GetKinds() & kRosterSummon))
            continue;
        if (!entry->GetCheck().empty()) {
            bren::CScriptChunk check = MakeNamedChunk(entry->GetCheck());
            if (!owner_->RunScript(check)) {
                RemovePartnerEntry(entry.get());
                continue;
            }
        }
        bren::ref_object<CCharacter> character = entry->GetCharacter();
        if (character.empty())
            continue;
        if (character->GetParamBlock().GetSlot(kStatHp).current < 1) {
            if (!entry->GetDead().empty())
                RunDeadScript(holder, *entry);
            RemovePartnerEntry(entry.get());
        } else if (scene.GetMapType() == 1) {
            D3DXMATRIX turn;
            D3DXMatrixRotationY(&turn, angle);
            D3DXVECTOR3 offset;
            D3DXVec3TransformCoord(&offset, &behind, &turn);
            angle -= step;
            character->Place(position + offset, direction);
            character->SetLeader(leaderEntry);
            // Save data: a partner that cannot enter (its look did not load, so it has no
            // motions) is logged and left out, and the placement goes on.
            try {
                scene.AddEntity(character);
            } catch (const bren::Common::CException&) {
                bren::LogCaughtException();
                LeaveHalfEntered(scene, *character);
            }
        } else {
            character->GetDamageHandler().RecoverAbnormal(-1);
        }
    }
}

AimlRef CHero::BuildPartnerAi()
{
    if (aiDefinition_.empty()) {
        aiDefinition_.reset(new CAiml());
        CAiml& ai = *aiDefinition_;
        ai.LoadDefault();
        const CEquipmentItem* weapon = EquipmentOf(GetEquipped(kWeapon));
        const CEquipmentItem* ring = EquipmentOf(GetEquipped(kRing));
        struct Basic {
            std::int32_t key;
            const char* kind;
            const char* suffix;
            const char* method;
            std::int32_t charge;
        };
        const auto addBasic = [&](const Basic& b) {
            const std::string name = LookupText(std::string("atk") + b.kind) + b.suffix;
            ai.SetAction(AimlActionRef(new CAimlAction(bren::FormatString("act%d", b.key), name, b.method, kNoMoveMode,
                                                       2.0f, b.charge, 45.0f, 1, 0, bren::ref_object<CAcml>())));
        };
        const auto addSkills = [&](const CEquipmentItem& item, std::uint8_t slot, std::int32_t first, bool magic) {
            const std::uint8_t count = std::min<std::uint8_t>(GetSkillLevelCount(slot), 5);
            for (std::uint8_t i = 0; i < count; ++i) {
                const ItemRef& skill = item.SkillSlotAt(i);
                const CSkillRecordBase* record = nullptr;
                if (!skill.empty())
                    record = magic ? static_cast<const CSkillRecordBase*>(skill->AsMagicItem())
                                   : static_cast<const CSkillRecordBase*>(skill->AsSkillItem());
                if (!record)
                    continue;
                ai.SetAction(SkillAction(first + i, record->name, record->range, i + 2, record->angle,
                                         record->kindFlags, record->action, record->actionText));
            }
        };
        if (weapon) {
            addBasic({0, "w", "-1", "wa1", 1});
            addBasic({1, "w", "-2", "wa2", 1});
            addSkills(*weapon, kWeapon, 5, false);
        }
        if (ring) {
            addBasic({2, "r", "-1", "ra1", -1});
            addBasic({3, "r", "-2", "ra2", -1});
            addSkills(*ring, kRing, 10, true);
        }
        if (weapon && ring) {
            for (std::size_t j = 0; j < kJobSkillSlots; ++j) {
                const CJobSkillRecord* record = jobSkillSlots_[j];
                if (!record)
                    continue;
                AimlActionRef action = SkillAction(static_cast<std::int32_t>(15 + j), record->text1, record->range,
                                                   static_cast<std::int32_t>(j + 2), record->angle, record->kinds,
                                                   record->action, std::string());
                action->SetJobSkill(record);
                ai.SetAction(action);
            }
        }
        const std::int32_t base = record_ ? record_->stats[1] : 0;
        ai.SetLevel(base + GetEffectiveJobLevel() / 5);
        // The level value is also the budget of the rules the player may give the partner.
        ai.SetRulePointCapacity(ai.GetLevel());
    }
    if (!aiSource_.empty()) {
        // Save data: capped, read as rules only, and imported once whatever the outcome.
        if (!aiDefinition_->ImportRules(aiSource_))
            bren::WriteLog("Failed Import:" + GetName(), "");
        aiSource_.clear();
    }
    if (aiDefinition_->GetSchemeGroups().empty()) {
        bool loaded = false;
        try {
            loaded = aiDefinition_->Load("partner.aiml");
        } catch (const bren::Common::CException&) {
            bren::LogCaughtException();
        }
        if (!loaded)
            bren::WriteLog("Failed Import:" + GetName(), "");
    }
    aiDefinition_->SetupMoveMotions();
    return aiDefinition_;
}

} // namespace thv
