/*
 * Lays a textured model on a surface as an owner's shadow and draws such nodes in a pass of their
 * own. A model shadow takes its matrix from SetPlacement and enters or leaves a pass's node tree
 * through Attach and Detach. The pass collects enabled nodes with Hold; Draw sets up the device
 * states and then draws those still enabled.
 */
#include "game/world/visual/shadow.h"

#include "framework/core/exception.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/maths.h"
#include "framework/scene/model.h"
#include "game/world/visual/visual_caches.h"

namespace thv {

namespace {

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// The w column is 0 for the three axis rows and 1 for the position row, as Direct3D's row-vector
// matrices need.
void SetRow(D3DXMATRIX& m, int row, const D3DXVECTOR3& v, float w)
{
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
    m.m[row][3] = w;
}

} // namespace

D3DXVECTOR3 CShadowNode::SetScaleFactor(const D3DXVECTOR3& factor)
{
    // Multiplies the base scale, not the current one, so calls do not add up: base 2 with factor
    // 0.5 gives 1, however often it is repeated. A model shadow shows the new scale only after its
    // next SetPlacement.
    scale_ = D3DXVECTOR3(baseScale_.x * factor.x, baseScale_.y * factor.y, baseScale_.z * factor.z);
    return factor;
}

CModelShadow::CModelShadow(CVisual* owner, const std::string& modelName, const std::string& textureName,
                           const D3DXVECTOR3& scale)
    : CShadowNode(owner, scale), node_(bren::CreateTransformNode("sh", Identity()))
{
    bren::CModel* model = node_->AttachModel(GetCachedModel(modelName, std::string()));
    model->SetLightingMode(bren::ref_object<bren::CMaterialLighting>(new bren::CUnlitLighting()));
    model->SetMaterialCode(kShadowMaterialCode, -1);
    model->SetMaterialParam(WORD(-1), -1);
    bren::CTextureHandle texture =
        bren::LoadTexture(textureName, bren::TEXTURE_FLAG_PLAIN, D3DPOOL_MANAGED, 1, 0);
    // A model that failed to load has no material to carry the texture.
    if (!model->materials.empty())
        model->materials.front().SetTexture(texture);
}

CModelShadow::CModelShadow(const CModelShadow& source, CVisual* newOwner)
    : CShadowNode(newOwner, source.baseScale_)
{
    // The base constructor receives only the base scale, so the scale in force is copied
    // separately.
    scale_ = source.scale_;
    // The copy gets its own node, so placing it does not move the source.
    node_ = (*source.node_).Clone(false, nullptr);
}

CModelShadow::~CModelShadow()
{
    // Takes the node out of the tree Attach put it in, so it does not stay there after the shadow
    // is gone.
    if (node_)
        node_->Detach();
}

void CModelShadow::Attach(bren::CRenderQueueNode& pass) { pass.GetRoot()->AddChild(node_); }

void CModelShadow::Detach(bren::CRenderQueueNode&) { node_->Detach(); }

ShadowNodeRef CModelShadow::Clone(CVisual* newOwner) { return ShadowNodeRef(new CModelShadow(*this, newOwner)); }

D3DXVECTOR3 CModelShadow::GetPosition()
{
    D3DXVECTOR3 p;
    node_->GetWorldPosition(&p);
    return p;
}

void CModelShadow::SetPlacement(const D3DXVECTOR3& point, const D3DXVECTOR3& normal, const D3DXVECTOR3& forward)
{
    D3DXVECTOR3 side, ahead;
    // Builds axes that follow the surface: normal (0,1,0) and forward (0,1,1) give side (1,0,0)
    // and ahead (0,0,1), the part of forward lying in the surface. Nothing is normalized, so input
    // lengths scale the model, and a forward parallel to the normal flattens it to nothing.
    bren::Vec3Cross(&side, &normal, &forward);
    bren::Vec3Cross(&ahead, &side, &normal);
    D3DXMATRIX m;
    SetRow(m, 0, side * scale_.x, 0.0f);
    SetRow(m, 1, normal * scale_.y, 0.0f);
    SetRow(m, 2, ahead * scale_.z, 0.0f);
    // Lifted by 0.01 along the normal so the shadow does not lie in the surface's own plane and
    // flicker against it.
    SetRow(m, 3, point + normal * 0.01f, 1.0f);
    node_->SetMatrix(m);
}

void CShadowPass::Hold(const ShadowNodeRef& node)
{
    if (node.empty() || node->enabled == 0)
        return;
    // Compares by identity, so a node held twice is still drawn once per pass.
    for (const bren::RenderQueueItemRef& item : items_)
        if (item.get() == node.get())
            return;
    Add(bren::RenderQueueItemRef(node));
}

HRESULT CShadowPass::Draw(bren::CCamera* camera, void* context)
{
    auto* preset = dynamic_cast<bren::CDrawPreset*>(bren::FindPreset(kShadowPassPresetCode));
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // Each setup step runs only if the one before succeeded; the first failure is reported below
    // and nothing is drawn.
    HRESULT hr = bren::CPixelStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = bren::CVertexStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = bren::CAlphaTestStateBlock().Apply();
    if (SUCCEEDED(hr)) {
        // Null also when the preset found is of another type, because of the dynamic_cast above.
        if (preset == nullptr)
            throw bren::Common::CNullPointerException("null");
        hr = preset->Begin();
    }
    // Comes after Begin so that these two stage operations hold whatever the preset set.
    if (SUCCEEDED(hr))
        hr = device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    if (SUCCEEDED(hr))
        hr = device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    if (FAILED(hr)) {
        bren::ReportDxError(hr);
        return hr;
    }
    // A node's Draw may change the list: walk a copy that keeps every node alive meanwhile.
    const std::vector<bren::RenderQueueItemRef> items = items_;
    for (const bren::RenderQueueItemRef& item : items) {
        // Checked again because a node may have been disabled since Hold, even by a node drawn
        // earlier in this loop.
        if (item->enabled == 0)
            continue;
        // A failing node is reported but does not stop the rest or change the result.
        const HRESULT drawn = item->Draw(camera, context, 0);
        if (FAILED(drawn))
            bren::ReportDxError(drawn);
    }
    return D3D_OK;
}

} // namespace thv
