/*
 * Builds a fighting character from a spawned enemy record and a level, runs it each frame and
 * writes it back into the map's state. The constructor fills the stats first, then the look and
 * the brain, and a failure in either of those two does not stop the spawn. The follow target is
 * chosen on entering a scene, so a leader has to be linked before that. Each step lets the brain
 * decide first, then advances the motion and actions, then moves the body by the motion's name.
 */
#include "game/world/characters/enemy_stand_in.h"

#include "framework/core/log.h"
#include "game/data/enumerations.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/map/scene.h"
#include "game/world/motion/behavior_track.h"
#include "game/world/visual/visual_by_name.h"

namespace thv {

CEnemy::CEnemy(const EnemySpecRef& spec, std::uint8_t level, std::int32_t, const void*)
    : CCharacter(-2), spec_(spec)
{
    SetPushWeight(kEnemyPushType);
    CParamBlock& params = GetParamBlock();
    CParamSlot& lv = params.GetSlot(kStatLevel);
    lv.base = level;
    lv.current = lv.GetEffective();
    CParamSlot& hp = params.GetSlot(kStatHp);
    // A coefficient of 30 at level 4 gives 30 * (4 + 1) = 150; without a record or a positive
    // coefficient the base is 1.
    hp.base = spec && spec->stats[0] > 0 ? spec->stats[0] * (level + 1) : 1;
    hp.current = hp.GetEffective();
    if (spec) {
        GetDamageHandler().behaviorFlags = spec->flags;
        SetRadius(spec->centerHeight > 0.0f ? spec->centerHeight : 0.5f);
        if (!spec->visualName.empty()) {
            try {
                SetVisual(LoadVisualByName(spec->visualName));
            } catch (...) {
                // The enemy still fights without its look.
                bren::LogCaughtException();
            }
        }
        try {
            // Built last, when the stats, flags, radius and look are already in place for a
            // builder that is handed this enemy.
            const BrainRef brain = CreateEnemyBrain(this, *spec);
            if (!brain.empty())
                SetBrain(brain);
        } catch (...) {
            // A definition that does not build leaves the enemy standing.
            bren::LogCaughtException();
        }
    }
}

void CEnemy::EnterScene(CScene* scene)
{
    CCharacter::EnterScene(scene);
    if (scene)
        scene->GetRoot()->AddChild(GetNode());
    // Without a leader that is a character, the brain follows the ground point where the enemy
    // entered.
    CCharacter* leader = leader_.empty() ? nullptr : dynamic_cast<CCharacter*>(leader_.get());
    GetBrain().SetFollowTarget(leader ? MakeCharacterTarget(leader->GetCharacterSelf())
                                      : MakePointTarget(GetGroundPoint(*this), scene));
}

void CEnemy::LeaveScene(CScene* scene)
{
    GetNode()->Detach();
    CCharacter::LeaveScene(scene);
}

void CEnemy::Step()
{
    GetBrain().Update();
    StepMotion();
    // Stand-in: the fighters' behaviour tracks and the scene's movement pass (issue 48) carry the
    // body with its motion; until then "walk" and "run" move the enemy forward at a fixed pace.
    const std::string motion = GetCurrentMotionName();
    const float pace = motion == "run" ? 0.12f : motion == "walk" ? 0.05f : 0.0f;
    if (pace > 0.0f) {
        D3DXVECTOR3 forward;
        GetDirection(forward);
        // Height is dropped so that a tilted facing cannot lift or sink the body.
        forward.y = 0.0f;
        AddMove(forward * pace);
        ApplyMove();
    }
}

void CEnemy::StepMotion()
{
    // When Update answers false, the tracks and the visual hold still, yet the action list goes
    // on.
    if (GetDamageHandler().Update()) {
        if (!GetBehaviorTracks().empty())
            GetBehaviorTracks()->Run(*this);
        GetVisual()->StepFrame(true);
    }
    GetActionList().Update();
}

std::int32_t CEnemy::GetLevel()
{
    CParamSlot& lv = GetParamBlock().GetSlot(kStatLevel);
    return lv.base + lv.bonus;
}

void CEnemy::SaveMapState(CMapState& state)
{
    CMapState::Enemy record;
    record.id = static_cast<std::int32_t>(GetId());
    record.level = GetLevel();
    record.hitPoints = GetParamBlock().GetSlot(kStatHp).current;
    record.spec = spec_;
    record.quest = quest_;
    // The link id is written only for a leader that is an actor; otherwise the record's default
    // stays.
    if (!leader_.empty())
        if (auto* actor = dynamic_cast<CActor*>(leader_.get()))
            record.linkId = static_cast<std::int32_t>(actor->GetId());
    record.position = GetNextFeet();
    state.AddEnemy(record);
}

} // namespace thv
