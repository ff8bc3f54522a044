#include "game/world/visual/visual.h"

namespace thv {

CVisual::CVisual() : headSphere(-2, 0.5f, D3DXVECTOR3(0, 0, 0)), focusSphere(-2, 0.5f, D3DXVECTOR3(0, 0, 0)) {}

bren::TransformNodeRef CVisual::GetNode(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size())
        return bren::TransformNodeRef();
    return nodes[static_cast<std::size_t>(index)];
}

void CVisual::Bind(CWorldObject* owner) { owner_ = owner; }

void CVisual::Unbind(CWorldObject* owner)
{
    if (owner_ == owner)
        owner_ = nullptr;
}

const CSphere& CVisual::GetHeadSphere() const { return headSphere; }
const CSphere& CVisual::GetFocusSphere() const { return focusSphere; }
std::vector<bren::ref_object<CExtCollisionSphere>>& CVisual::GetBoneSpheres() { return boneSpheres; }
const std::vector<CHitCollisionSphere>& CVisual::GetHitVolumes() const { return hitVolumes; }
D3DXVECTOR3 CVisual::GetScale() const { return scale; }
bren::CModel* CVisual::GetMainModel() { return mainModel.get(); }

} // namespace thv
