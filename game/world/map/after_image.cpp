/*
 * Leaves a cloned visual in the scene that blends from one colour and scale to another. The scene
 * creates the object and updates it; each update moves the blend one frame on until the count is
 * reached, and removal takes the node out of the tree.
 */
#include "game/world/map/after_image.h"

#include "game/app/game_state.h"
#include "game/world/map/scene.h"

namespace thv {

// Scales each byte by about 1/255: 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.502.
D3DXVECTOR4 SplitArgb(std::uint32_t argb)
{
    constexpr float k = 0.003921569f;
    return D3DXVECTOR4(float((argb >> 16) & 0xFF) * k, float((argb >> 8) & 0xFF) * k, float(argb & 0xFF) * k,
                       float((argb >> 24) & 0xFF) * k);
}

CVisualAfterImage::CVisualAfterImage(const bren::TransformNodeRef& root, bren::CTransformNode& source,
                                     const VisualRef& visual, std::uint32_t colourFrom, std::uint32_t colourTo,
                                     std::int32_t frames, const D3DXVECTOR3& scaleFrom, const D3DXVECTOR3& scaleTo)
    : node_(bren::CreateTransformNode("visAF", source.GetWorldMatrix())),
      visual_(visual->Clone(false)),
      count_(frames),
      colourFrom_(SplitArgb(colourFrom)),
      colourTo_(SplitArgb(colourTo)),
      scaleFrom_(scaleFrom),
      scaleTo_(scaleTo)
{
    if (const bren::TransformNodeRef& visualNode = visual_->GetNode()) {
        // The clone's node is moved from wherever it hangs to the "visAF" node, which carries the
        // source's world pose.
        visualNode->Detach();
        node_->AddChild(visualNode);
    }
    root->AddChild(node_);
    visual_->MakeTranslucent();
    // Sets the starting colour at once, before the first Update.
    Apply();
}

CVisualAfterImage::~CVisualAfterImage()
{
    if (node_)
        node_->Detach();
}

void CVisualAfterImage::Apply()
{
    const D3DXVECTOR4& a = colourFrom_;
    const D3DXVECTOR4& b = colourTo_;
    visual_->SetColor(a.x + value_ * (b.x - a.x), a.y + value_ * (b.y - a.y), a.z + value_ * (b.z - a.z),
                      a.w + value_ * (b.w - a.w));
    // A starting x scale of 0 or less means the scale is left alone.
    if (scaleFrom_.x > 0.0f)
        visual_->SetScale(scaleFrom_ + value_ * (scaleTo_ - scaleFrom_));
}

void CVisualAfterImage::Update(CScene&)
{
    // Also keeps a count of 0 from reaching the division. With a count of 4, the updates give
    // 0.25, 0.5, 0.75 and 1.
    if (frame_ >= count_)
        return;
    ++frame_;
    value_ = 1.0f * float(frame_) / float(count_);
    Apply();
}

void CVisualAfterImage::OnRemoved(CScene&) { node_->Detach(); }

void CScene::AddVisualAfterImage(bren::CTransformNode& source, const VisualRef& visual, std::uint32_t colourFrom,
                                 std::uint32_t colourTo, std::int32_t frames, const D3DXVECTOR3& scaleFrom,
                                 const D3DXVECTOR3& scaleTo)
{
    // Without settings (tools) the setting's default holds: on.
    const CGameState* state = CGameState::GetInstanceIfAny();
    if ((state && !state->visualAF) || visual.empty())
        return;
    AddSceneObjectRaw(new CVisualAfterImage(root_, source, visual, colourFrom, colourTo, frames, scaleFrom, scaleTo));
}

} // namespace thv
