/*
 * Carries out the deferred commands of a map on its scene. The two change commands each build a
 * task, slot it in ahead of the task that owns the scene, then empty their own name, which is what
 * ends them, since their liveness is read from that name. Pop points and quakes instead work a
 * step per update: one counts a delay down and spawns enemies, the other ticks a shared shake and
 * passes it to nearby characters. Pop points also write themselves into the map state and take
 * their delay back from it.
 */
#include "game/world/map/scene_commands.h"

#include <cmath>

#include "framework/app/task_manager.h"
#include "framework/core/random.h"
#include "framework/scene/maths.h"
#include "framework/sound/sound_manager.h"
#include "game/scenes/map_change_task.h"
#include "game/scenes/scene_tasks.h"
#include "game/world/action/simple_actions.h"
#include "game/world/ai/ai_target.h"
#include "game/world/characters/enemy.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr std::int32_t kMusicFade = 2000;

// In front of the owner's task in the task list; on top when the owner is not listed.
void InsertBeforeOwner(CScene& scene, const bren::ref_object<bren::ITask>& task)
{
    bren::ITaskManager& tasks = bren::GetTaskManager();
    CSceneTask* owner = scene.GetOwner();
    bren::ITask* listed = owner ? owner->GetListedTask() : nullptr;
    // A missing owner, an unlisted owner and a refused insertion all end at index 0, so the task
    // is put in the list in any case.
    if (!listed || !tasks.InsertBefore(listed, task))
        tasks.InsertAt(0, task);
}

} // namespace

// Truncates towards zero and clamps to the 32-bit range before the cast, which would be undefined
// outside it: 3.9 gives "3", -3.9 gives "-3", 1e12 gives "2147483647".
std::string MapPointText(double point)
{
    const double whole = std::trunc(point);
    // Negated so that NaN, which fails every comparison, takes this branch too and never reaches
    // the cast.
    if (!(whole > -2147483648.0))
        return "-2147483648";
    if (whole > 2147483647.0)
        return "2147483647";
    return std::to_string(static_cast<std::int32_t>(whole));
}

// ---- map change

CMapChangeCommand::CMapChangeCommand(const std::string& mapName, const std::string& point, const std::string& fade,
                                     bool keep, bool event)
    : mapName_(mapName), point_(point), fade_(fade.empty() ? "black" : fade), keep_(keep), event_(event)
{
}

void CMapChangeCommand::OnPosted(CScene& scene) { scene.SetActive(false); }

void CMapChangeCommand::Update(CScene& scene)
{
    CSceneTask* owner = scene.GetOwner();
    bren::ref_object<CScene> kept;
    // Without an owner the handle stays empty even when keeping was asked for.
    if (keep_ && owner)
        kept = owner->ShareScene();
    scene.NotifyEntities();
    InsertBeforeOwner(scene, bren::MakeTaskHandle(new CMapChangeTask(mapName_, point_, fade_, event_, kept)));
    // Cleared last, as the task above is built from the name.
    mapName_.clear();
}

// ---- task change

void CTaskChangeCommand::Update(CScene& scene)
{
    auto* change = new CTaskChange(taskName_);
    // The handle takes hold of the task before the raw pointer is used to fill it in.
    bren::ref_object<bren::ITask> changeTask = bren::MakeTaskHandle(change);
    for (const std::string& argument : arguments_)
        change->Arguments().push_back(argument);
    // The change is given what the music stop returns; without a sound manager its wait stays as
    // constructed.
    if (bren::CSoundManager* sound = scene.GetSoundManager())
        change->wait = sound->StopBgm(scene.GetMusic(), kMusicFade);
    InsertBeforeOwner(scene, bren::MakeTaskHandle(new CFadeOutTask(changeTask)));
    taskName_.clear();
}

// ---- pop point

CPopPoint::CPopPoint(std::int32_t enemyKind, std::uint8_t level, std::int32_t delayRange, std::int32_t remaining,
                     const D3DXVECTOR3& position, const EnemySpecRef& spec)
    : enemyKind_(enemyKind), level_(level), delayRange_(delayRange), remaining_(remaining), position_(position),
      spec_(spec)
{
    // A range of 10 gives 0 to 9. The test also keeps a zero range from dividing by zero and a
    // negative one from turning into a huge unsigned value.
    if (delayRange_ > 1)
        delay_ = static_cast<std::int32_t>(bren::GetRandom().Next() % static_cast<std::uint32_t>(delayRange_));
}

void CPopPoint::Update(CScene& scene)
{
    if (remaining_ < 1)
        return;
    // The update that brings the delay to 0 still returns: a delay of 3 lets three updates pass
    // and the fourth may spawn.
    if (delay_ >= 1) {
        --delay_;
        return;
    }
    if (!spawned_.empty() && spawned_->IsActive())
        return;
    EnemyRef enemy(new CEnemy(spec_, level_));
    D3DXVECTOR3 facing;
    bren::RandomUnitVector(&facing, nullptr);
    // Flattened to the ground plane and rescaled to unit length; a vector pointing straight up or
    // down leaves nothing to scale, so +z stands in.
    facing.y = 0.0f;
    const float length = std::sqrt(facing.x * facing.x + facing.z * facing.z);
    facing = length > 0.0f ? facing / length : D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    enemy->Place(D3DXVECTOR3(position_.x, position_.y + 0.2f, position_.z), facing);
    scene.AddEntity(ActorRef(enemy));
    spawned_ = enemy->GetWorldSelf();
    enemy->GetActionList().Add(ActionRef(new CActEffectCommand(bren::GetRandom().Range(30, 45))));
    enemy->GetActionList().Add(ActionRef(new CVisualFadeAction(0.0f, 1.0f, 10)));
    StartCharacterEffect(*enemy, kAppearEffect, 0.8f, false);
    if (remaining_ != kNoLimit)
        --remaining_;
}

void CPopPoint::SaveState(CScene&, CMapState& state)
{
    CMapState::PopPoint record;
    record.enemyKind = enemyKind_;
    record.level = level_;
    record.delayRange = delayRange_;
    record.position = position_;
    record.spec = spec_;
    record.remaining = remaining_;
    record.delay = delay_;
    // The id is written only for an active spawned actor; otherwise the record keeps its default.
    if (!spawned_.empty() && spawned_->IsActive())
        if (auto* actor = dynamic_cast<CActor*>(spawned_.get()))
            record.spawnedId = static_cast<std::int32_t>(actor->GetId());
    state.AddPopPoint(record);
}

void CPopPoint::TakeRestored(CScene& scene, std::int32_t delay, const WorldObjectEntry& spawned)
{
    // Replaces the delay the constructor drew, even when there is no enemy to lead back.
    delay_ = delay;
    if (spawned.empty() || !spawned->IsActive())
        return;
    if (auto* character = dynamic_cast<CCharacter*>(spawned.get()))
        character->GetBrain().SetFollowTarget(AiTargetRef(new CPointTarget(position_, &scene)));
}

// ---- quake

CQuake::CQuake(std::int32_t strength, std::int32_t frames, float radius, const D3DXVECTOR3& centre)
    : radiusSquared_(radius * radius), centre_(centre), shake_(new CCameraShake(strength, frames))
{
}

void CQuake::Update(CScene& scene)
{
    // Ticked before the test, so the update on which the shake runs out notifies nobody.
    shake_->Tick();
    if (!shake_->IsActive())
        return;
    std::vector<ActorRef> near;
    for (const auto& [id, entity] : scene.GetEntities()) {
        // Measured, like the quake's centre, from the focus sphere's centre.
        D3DXVECTOR3 focus;
        const D3DXVECTOR3 d = entity->GetSecondSphereCentre(focus) - centre_;
        // Strictly inside: with radius 5, an entity offset by (3, 0, 4) measures 25 against 25 and
        // is left out.
        if (d.x * d.x + d.y * d.y + d.z * d.z < radiusSquared_)
            near.push_back(entity);
    }
    // Told only after the walk, so that a character's reaction cannot disturb the entity registry
    // while it is iterated.
    for (const ActorRef& entity : near) {
        if (auto* character = dynamic_cast<CCharacter*>(entity.get())) {
            bren::ref_object<CShakeRequest> shake = shake_;
            character->ShakeEx(0, 0, 0.0f, shake);
        }
    }
}

// ---- remnant

void CSceneRemnant::OnRemoved(CScene&)
{
    // A node already without a parent is left alone.
    if (node_ && node_->GetParent())
        node_->Detach();
}

} // namespace thv
