/*
 * Shows one actor in a small scene of its own, inside a viewport given as fractions of the back
 * buffer. Update steps the actor, aims the camera and updates the effects; DrawContent queues the
 * scene, renders it and puts back the viewport it changed. Turn events move the camera's rig and
 * not the actor. For a mirrored view both passes flip the visual's node for a moment, and each
 * must undo the flip before it returns.
 */
#include "game/ui/hud/model_view.h"

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/maths.h"
#include "game/app/game_data.h"

namespace thv {

namespace {

constexpr float kStepAngle = 0.0872665f; // 5 degrees
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

// Restores the device's viewport when the preview is drawn.
class CViewportScope {
public:
    CViewportScope(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport) : device_(device)
    {
        // The old viewport is read before the new one is set. active_ is true only if both calls
        // worked, so the destructor never writes back a viewport that was not read.
        active_ = device_ && device_->GetViewport(&saved_) == D3D_OK && device_->SetViewport(&viewport) == D3D_OK;
    }
    ~CViewportScope()
    {
        if (active_)
            device_->SetViewport(&saved_);
    }
    bool IsActive() const { return active_; }

private:
    IDirect3DDevice8* device_;
    D3DVIEWPORT8 saved_{};
    bool active_ = false;
};

} // namespace

CGuiModelView::CGuiModelView(float x, float y, float width, float height)
    : CGuiWidget(0, 0, 0, 0), viewX_(x), viewY_(y), viewWidth_(width), viewHeight_(height)
{
    const D3DXMATRIX identity = bren::IdentityMatrix();
    scn_ = bren::CreateTransformNode("scn", identity);
    camR_ = bren::CreateTransformNode("camR", identity);
    cam_ = bren::CreateTransformNode("cam", identity);
    fcs_ = bren::CreateTransformNode("fcs", identity);
    vis_ = bren::CreateTransformNode("vis", identity);
    bren::CEffectManager* shared = GetEffectManagerIfAny();
    // The view has its own manager, because it sets the root node and resets the effects for this
    // scene alone.
    effects_.reset(shared ? shared->Clone() : new bren::CEffectManager());
    // The qualified name fixes the call to this class's version while the object is still being
    // built.
    CGuiModelView::SetShown(true);
    effects_->rootNode = scn_.get();
    // The actor is given the manager's pointer, so the manager must exist first and outlive it.
    actor_.reset(new CPreviewActor(effects_.get()));
    // The camera and its focus hang under camR and the actor under vis, so turning camR swings the
    // camera around an actor that stands still.
    scn_->AddChild(camR_);
    scn_->AddChild(vis_);
    camR_->AddChild(cam_);
    camR_->AddChild(fcs_);
    vis_->AddChild(actor_->GetNode());
    // The focus lies on the turning axis at the camera's height, so the view is level and the
    // distance stays 2 at each angle.
    fcs_->Translate(0.0f, 1.3f, 0.0f, false);
    cam_->Translate(0.0f, 1.3f, -2.0f, false);
    D3DXVECTOR3 focus;
    fcs_->GetPositionRelativeTo(scn_.get(), &focus);
    cam_->LookAt(scn_.get(), focus, bren::CTransformNode::LookAtZ);
    for (std::int32_t id : {EVENT_TURN_LEFT, EVENT_TURN_RIGHT, EVENT_FRONT})
        AddHandler(id, MakeHandler(this, &CGuiModelView::Rotate, id));
}

CGuiModelView::~CGuiModelView()
{
    // The actor's effects go before their manager.
    if (!actor_.empty())
        actor_->GetNode()->Detach();
    actor_.release();
    effects_->Reset();
}

void CGuiModelView::SetShown(bool on)
{
    // The event is raised on each call, even if the state is unchanged. While shown_ is false,
    // Update skips the actor, the camera and the effects.
    shown_ = on;
    RaiseEvent(on ? EVENT_SHOW : EVENT_HIDE);
}

void CGuiModelView::Rotate(std::int32_t id)
{
    // Each event turns the rig by one step, so 72 of them make a full circle. EVENT_FRONT returns
    // it to facing +Z, as it was built.
    if (id == EVENT_TURN_LEFT || id == EVENT_TURN_RIGHT)
        camR_->Rotate(kUp, id == EVENT_TURN_LEFT ? kStepAngle : -kStepAngle, true);
    else if (id == EVENT_FRONT)
        camR_->SetOrientation(nullptr, D3DXVECTOR3(0.0f, 0.0f, 1.0f), kUp);
}

void CGuiModelView::SetVisual(const VisualRef& visual)
{
    // Effects of the old visual are cleared before it is replaced, and the motion is set last so
    // that it applies to the new one.
    effects_->Reset();
    actor_->SetVisual(visual);
    actor_->SetMotion("stand", 0);
}

bren::CTransformNode* CGuiModelView::MirrorNode()
{
    // Null means there is no visual or it has no node; FlipX accepts that, so callers pass the
    // result on untested.
    const VisualRef& visual = actor_->GetVisual();
    return visual.empty() || visual->GetNode().empty() ? nullptr : visual->GetNode().get();
}

void CGuiModelView::FlipX(bren::CTransformNode* node)
{
    if (!node)
        return;
    D3DXMATRIX m = node->GetLocalMatrix();
    // Negating the first row reverses the node's local X axis. A second call negates it again and
    // gives back the exact matrix, which is how callers undo the flip.
    m._11 = -m._11;
    m._12 = -m._12;
    m._13 = -m._13;
    node->SetMatrix(m);
}

void CGuiModelView::Update()
{
    CGuiWidget::Update();
    if (!shown_)
        return;
    actor_->Step();
    D3DXVECTOR3 focus;
    // The aim is worked out anew on each update because Rotate may have moved the rig.
    fcs_->GetPositionRelativeTo(scn_.get(), &focus);
    cam_->LookAt(scn_.get(), focus, bren::CTransformNode::LookAtZ);
    bren::CTransformNode* node = mirrored_ ? MirrorNode() : nullptr;
    // The effects are updated while the node is flipped, and the same pointer is used to flip it
    // back.
    FlipX(node);
    bren::CNullEffectView view;
    effects_->Update(view);
    FlipX(node);
}

D3DVIEWPORT8 CGuiModelView::ComputeViewport(UINT width, UINT height) const
{
    D3DVIEWPORT8 v{};
    // Fractions are cut to whole pixels: a width of 640 with viewX_ 0.5 and viewWidth_ 0.25 gives
    // X 320 and Width 160.
    v.X = static_cast<DWORD>(static_cast<float>(width) * viewX_);
    v.Y = static_cast<DWORD>(static_cast<float>(height) * viewY_);
    v.Width = static_cast<DWORD>(static_cast<float>(width) * viewWidth_);
    v.Height = static_cast<DWORD>(static_cast<float>(height) * viewHeight_);
    v.MinZ = 0.0f;
    v.MaxZ = 1.0f;
    return v;
}

bool CGuiModelView::PrepareCamera(const D3DVIEWPORT8& viewport)
{
    // An empty viewport has nothing to show, and a height of 0 would break the aspect ratio below.
    if (viewport.Width == 0 || viewport.Height == 0)
        return false;
    camera_.SetPerspectiveFovY(0.1f, 15.0f, 45.0f,
                               static_cast<float>(viewport.Width) / static_cast<float>(viewport.Height));
    camera_.SetTransform(cam_.get());
    const float r = actor_->GetRadius();
    D3DXVECTOR3 centre;
    vis_->GetWorldPosition(&centre);
    // The test sphere rests on the origin of vis instead of being centred there: with a radius of
    // 1 its centre is 1 above. Nothing is drawn when it lies outside the view.
    centre.y += r;
    return camera_.GetFrustum().TestSphere(centre, r);
}

void CGuiModelView::DrawContent()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    IDirect3DDevice8* device = d3d.GetDevice();
    if (!device)
        return;
    const D3DVIEWPORT8 viewport = ComputeViewport(d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight());
    if (!PrepareCamera(viewport))
        return;
    CViewportScope scope(device, viewport);
    if (!scope.IsActive())
        return;
    // The preset queues are not this view's own, so they are emptied before use to keep other
    // models out of the preview, and again after rendering so that its models do not stay behind.
    bren::ClearAllPresetQueues();
    scn_->QueueModels(&camera_);
    bren::CEffectRenderContext context;
    effects_->Render(context);
    bren::CTransformNode* node = mirrored_ ? MirrorNode() : nullptr;
    // Saved before the flip so that the camera can be put back after rendering.
    const D3DXMATRIX cameraWorld = camera_.GetWorld();
    if (mirrored_) {
        D3DXMATRIX flipped = cameraWorld;
        // The camera and the visual are both reflected. Two reflections cancel in handedness, so
        // triangles keep their winding on screen.
        flipped._11 = -flipped._11;
        flipped._12 = -flipped._12;
        flipped._13 = -flipped._13;
        camera_.SetWorld(flipped);
        FlipX(node);
    }
    bren::RenderAllPresets(&camera_, nullptr);
    bren::ClearAllPresetQueues();
    if (mirrored_) {
        camera_.SetWorld(cameraWorld);
        FlipX(node);
    }
}

} // namespace thv
