#include "game/world/scene_stand_in.h"

#include "framework/effect/effect.h"

namespace thv {

bren::ref_object<bren::CEffect> CScene::AddEffect(std::uint32_t number, bren::CTransformNode* node,
                                                  const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                                                  float scale, CWorldObject*)
{
    spawned_.push_back({number, position, direction, scale});
    D3DXMATRIX placement;
    D3DXMatrixIdentity(&placement);
    placement._41 = position.x;
    placement._42 = position.y;
    placement._43 = position.z;
    bren::ref_object<bren::CEffect> effect(new bren::CEffect(number, node, nullptr, placement, scale));
    effect->node->SetPosition(position);
    return effect;
}

void CScene::PostCommand(const DeferredCommandRef& command)
{
    const std::int32_t order = command->GetOrder();
    auto it = commands_.begin();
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
