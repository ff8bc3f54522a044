/*
 * Keeps the entities, hits, effect records and deferred commands of a scene. AddEntity and
 * RemoveEntity pair EnterScene with LeaveScene, and the destructor goes through RemoveEntity so
 * that the pairing holds to the end. Commands stay sorted by GetOrder while objects keep the order
 * they were added in, and both lists share the pass in UpdateContainer. Ground and sight queries
 * go to the geography.
 */
#include "game/world/scene_stand_in.h"

#include "framework/effect/effect.h"
#include "game/world/characters/character.h"
#include "game/world/geography/geography_set.h"

namespace thv {

CScene::~CScene()
{
    // Entities leave before the scene's containers go.
    while (!entities_.empty())
        RemoveEntity(entities_.begin()->first);
}

void CScene::AddEntity(const bren::ref_object<CActor>& actor)
{
    const std::uint32_t id = actor->GetId();
    // An entity already under this id leaves first, so it gets its LeaveScene before the newcomer
    // enters. The slot is then filled before EnterScene, so the actor can be found by id during
    // that call.
    if (entities_.count(id))
        RemoveEntity(id);
    EntitySlot& slot = entities_[id];
    slot.actor = actor;
    bren::ref_registry* registry = bren::ref_registry::Create(actor.get());
    slot.hold.reset(actor.get(), true, 1, false, registry);
    slot.entry = bren::ref_entry<CActor>(slot.hold, registry);
    actor->EnterScene(this);
}

void CScene::RemoveEntity(std::uint32_t id)
{
    auto it = entities_.find(id);
    if (it == entities_.end())
        return;
    // This handle keeps the actor alive through LeaveScene and the erase. The id is looked up
    // again afterwards because LeaveScene may have changed the map and left the iterator stale.
    const bren::ref_object<CActor> actor = it->second.actor;
    actor->LeaveScene(this);
    it = entities_.find(id);
    if (it != entities_.end())
        entities_.erase(it);
}

bren::ref_entry<CActor> CScene::FindEntityEntry(std::uint32_t id) const
{
    auto it = entities_.find(id);
    if (it == entities_.end())
        return {};
    return it->second.entry;
}

std::vector<CCharacter*> CScene::GetCharacters() const
{
    std::vector<CCharacter*> out;
    for (const auto& [id, slot] : entities_)
        if (auto* character = dynamic_cast<CCharacter*>(slot.actor.get()))
            out.push_back(character);
    return out;
}

bool CScene::QueryGround(CMotionState& record)
{
    if (geography_.empty())
        return false;
    return geography_->TestGround(record, nullptr);
}

bool CScene::IsLineBlocked(const D3DXVECTOR3& from, const D3DXVECTOR3& direction)
{
    if (geography_.empty())
        return false;
    // The length of direction is the reach: from (0,0,0) with direction (0,0,5) the test ends at
    // (0,0,5).
    return !geography_->IsSightClear(from, from + direction, false);
}

bren::ref_object<bren::CEffect> CScene::AddEffect(std::uint32_t number, bren::CTransformNode* node,
                                                  const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                                                  float scale, CWorldObject* owner)
{
    spawned_.push_back({number, position, direction, scale, node, owner});
    D3DXMATRIX placement;
    D3DXMatrixIdentity(&placement);
    placement._41 = position.x;
    placement._42 = position.y;
    placement._43 = position.z;
    bren::ref_object<bren::CEffect> effect(new bren::CEffect(number, node, nullptr, placement, scale));
    effect->node->SetPosition(position);
    return effect;
}

HitRef CScene::AddHit(const CAttackDefinition& record, const D3DXVECTOR3& position, const D3DXVECTOR3&,
                      std::uint32_t)
{
    HitRef hit = CreateHit(record, WorldObjectEntry(), 1.0f, bren::TransformNodeRef(), bren::TransformNodeRef());
    hit->SetPosition(position);
    hits_.push_back(hit);
    return hit;
}

void CScene::PostCommand(const DeferredCommandRef& command)
{
    const std::int32_t order = command->GetOrder();
    auto it = commands_.begin();
    // Equal orders keep their posting order: with 1, 3, 3, 5 in the list, a new 3 goes in just
    // before the 5.
    while (it != commands_.end() && (*it)->GetOrder() <= order)
        ++it;
    commands_.insert(it, command);
    command->OnPosted(*this);
}

void CScene::AddSceneObject(const DeferredCommandRef& object)
{
    objects_.push_back(object);
    object->OnPosted(*this);
}

void CScene::AddSceneObjectRaw(CDeferredCommand* object) { AddSceneObject(DeferredCommandRef(object)); }

void CScene::UpdateContainer(std::list<DeferredCommandRef>& container)
{
    for (auto it = container.begin(); it != container.end();) {
        // Held across the calls: an object may drop the last other reference to itself.
        DeferredCommandRef object = *it;
        if (!object->IsAlive()) {
            object->OnRemoved(*this);
            it = container.erase(it);
            continue;
        }
        object->Update(*this);
        // This ends the pass for this list only; the entries behind it wait for the next frame,
        // while UpdateCommands still goes on from the commands to the objects.
        if (object->StopsPass())
            return;
        ++it;
    }
}

void CScene::UpdateCommands()
{
    UpdateContainer(commands_);
    UpdateContainer(objects_);
}

void CScene::ClearCommands()
{
    // The members are emptied before any callback, so a command posted from OnRemoved lands in the
    // fresh member list and not in the one being walked.
    std::list<DeferredCommandRef> commands;
    std::list<DeferredCommandRef> objects;
    commands.swap(commands_);
    objects.swap(objects_);
    for (auto& command : commands)
        command->OnRemoved(*this);
    for (auto& object : objects)
        object->OnRemoved(*this);
}

void CScene::SaveCommands(CMapState& state)
{
    for (auto& command : commands_)
        command->SaveState(*this, state);
    for (auto& object : objects_)
        object->SaveState(*this, state);
}

} // namespace thv
