#pragma once
// The game camera: two nodes in the scene, the eye ("camera") and the point it looks at
// ("target"). In automatic mode each frame pulls the target toward the focus, swings the eye to
// the option distance and elevation, slides it along walls with a sphere sweep and turns it with
// the two rotate buttons; scripts switch that off and drive the nodes with camera actions.
// Shakes and bank are layered on top, and the eye's matrix becomes the view of the CCamera
// used for drawing.
#include <cstdint>
#include <list>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "framework/scene/camera.h"
#include "framework/scene/transform_node.h"
#include "game/world/combat/world_object.h"
#include "game/world/map/blur_list.h"
#include "platform/d3d8/d3d8.h"

namespace thv {

class CScene;
class CPlayerBase;
class CCameraAction;
using CameraActionRef = bren::ref_object<CCameraAction>;

// Components at or below this count as zero (single-precision epsilon).
inline constexpr float kCameraEpsilon = 1.1920929e-07f;

// The shake amplitude of a strength: 0.025, 0.05, 0.1, 0.15, 0.2 for 0..4, clamped outside.
float ShakeAmplitude(std::int32_t strength);

// An up-and-down jolt of the target that flips sign every update while its counter runs.
class CCameraShake {
public:
    CCameraShake(std::int32_t strength, std::int32_t frames);
    virtual ~CCameraShake() = default;

    bool IsActive() const { return counter_ > 0; }
    void Tick() { --counter_; }
    // A script cancelled the shake.
    void Stop() { counter_ = -1; }
    D3DXVECTOR3 GetEyeOffset() const { return D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
    // +offset on an even counter, -offset on an odd one (negative counters included).
    D3DXVECTOR3 GetFocusOffset() const { return (counter_ & 1) ? -offset_ : offset_; }
    std::int32_t GetCounter() const { return counter_; }
    const D3DXVECTOR3& GetOffset() const { return offset_; }

private:
    D3DXVECTOR3 offset_;
    std::int32_t counter_;
};

using CameraShakeRef = bren::ref_object<CCameraShake>;

class CCameraBase {
public:
    CCameraBase();
    virtual ~CCameraBase();
    CCameraBase(const CCameraBase&) = delete;
    CCameraBase& operator=(const CCameraBase&) = delete;

    // Called before the actions are stepped.
    virtual void BeforeActions() {}
    virtual bren::CCamera& GetCamera() = 0;
    // Replaces a running shake; counting down is off for a shake that a quake counts itself.
    virtual void SetShake(const CameraShakeRef& shake, bool countsDown);
    virtual void SetAuto(bool on) { auto_ = on; }
    virtual float GetFov() const { return 0.0f; }
    virtual void SetFov(float) {}
    virtual float GetBank() const { return 0.0f; }
    virtual void SetBank(float) {}
    virtual const BlurListRef& GetEffectTarget() const;
    virtual void Attach(CScene& scene) = 0;
    // Takes the nodes out of the scene, ends and drops every action, releases the shake.
    virtual void Detach(CScene& scene);
    virtual void Update() = 0;

    bool IsAuto() const { return auto_; }
    const bren::TransformNodeRef& GetEyeNode() const { return eye_; }
    const bren::TransformNodeRef& GetTargetNode() const { return target_; }
    const CameraShakeRef& GetShake() const { return shake_; }
    bool ShakeCountsDown() const { return shakeCountsDown_; }
    // Appends the action and starts it with this camera.
    void AddAction(const CameraActionRef& action);
    const std::list<CameraActionRef>& GetActions() const { return actions_; }

protected:
    // The actions, then the shake: the base part of every update.
    void StepActionsAndShake();

    std::list<CameraActionRef> actions_;
    bren::TransformNodeRef eye_;
    bren::TransformNodeRef target_;
    CameraShakeRef shake_;
    bool shakeCountsDown_ = false;
    bool auto_ = true;
};

// The option values the camera reads, derived from the owner's option set 0; the defaults are
// those of the default settings (6 units, 12 degrees up, 4 degrees a frame).
struct CCameraOptions {
    float distance = 6.0f;
    float elevation = 0.06981317f + 50.0f * 0.0027925270f;
    float rotationAngle = 0.034906585f + 50.0f * 0.00069813174f;
    bool rotationInverse = false;
};

class CGameCamera : public CCameraBase {
public:
    // owner: gives the input device, the options and the game mode (may be null: defaults);
    // focusInput: read the pad from the focus entity and never poll the own device.
    CGameCamera(CPlayerBase* owner, const BlurListRef& effectTarget, bool focusInput);

    bren::CCamera& GetCamera() override { return camera_; }
    float GetFov() const override { return fov_; }
    void SetFov(float degrees) override { fov_ = degrees; }
    float GetBank() const override { return bank_; }
    void SetBank(float radians) override { bank_ = radians; }
    const BlurListRef& GetEffectTarget() const override { return effectTarget_; }
    void SetEffectTarget(const BlurListRef& target) { effectTarget_ = target; }
    void Attach(CScene& scene) override;
    void Update() override;

    // Near and far from the attached map for the game's view range, then the projection.
    void SetupProjection(std::uint32_t width, std::uint32_t height);
    // The view from the eye toward the target with the bank, and the projection with the field
    // of view, now (a script's change shows in the frame that made it).
    void RefreshView();
    bren::CInputDevice& GetInput();
    bren::CInputDevice& GetOwnInput() { return input_; }

    void SetFocusEntity(const WorldObjectEntry& entity) { focusEntity_ = entity; }
    void SetFocusNode(const bren::TransformNodeRef& node) { focusNode_ = node; }
    const D3DXVECTOR3& GetFocusPosition() const { return focusPosition_; }
    const D3DXVECTOR3& GetFocusDirection() const { return focusDirection_; }
    CScene* GetScene() const { return scene_; }

    // The option distance (1.5 times in game mode 4), elevation, turn and inversion now.
    CCameraOptions GetOptions() const;
    float GetCurrentDistance() const { return distance_; }
    float GetCurrentElevation() const { return elevation_; }
    void SnapBehind();

    static constexpr float kSweepRadius = 0.5f;
    static constexpr float kFocusHeight = 1.5f;
    static constexpr float kCloseDistance = 3.0f;
    static constexpr float kCloseLiftNear = 0.6f;
    static constexpr float kCloseLiftFar = 0.0f;
    static constexpr float kRotationProbe = 0.05f;
    static constexpr float kDirectionEasing = 0.1f;
    static constexpr float kDistanceEasing = 0.1f;
    static constexpr float kElevationEasing = 0.1f;

private:
    void ReadFocus();
    void MoveTarget();
    // True when both rotate buttons went down together this frame (the camera snapped).
    bool CheckSnap(std::uint16_t pad);
    void Follow(std::uint16_t pad, const CCameraOptions& options);
    // Sweeps the eye from the target toward the goal; true when it touched something.
    bool PlaceEye(const D3DXVECTOR3& goal);
    void EaseDistance(const CCameraOptions& options);
    void EaseElevation(const CCameraOptions& options);

    CScene* scene_ = nullptr;
    bool focusInput_;
    bren::CInputDevice input_;
    CPlayerBase* owner_;
    BlurListRef effectTarget_;
    WorldObjectEntry focusEntity_;
    bren::TransformNodeRef focusNode_;
    D3DXVECTOR3 focusPosition_{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 focusDirection_{0.0f, 0.0f, 1.0f};
    bren::CCamera camera_;
    float fov_ = 0.0f;
    // The field of view the projection was last made with.
    float projectedFov_ = -1.0f;
    float bank_ = 0.0f;
    D3DXVECTOR3 targetFollow_{0.4f, 0.2f, 0.4f};
    float distance_;
    float elevation_;
    bool snapLatch_ = false;
};

// The screen's viewport {0, 0, back-buffer width, height, 0, 1.0}.
D3DVIEWPORT8 MakeScreenViewport();

// Place the eye or the target node at a world position, then add the running shake's offset
// (camera.setpos_eye, camera.setpos_focus).
void SetEyePosition(CCameraBase& camera, const D3DXVECTOR3& position);
void SetTargetPosition(CCameraBase& camera, const D3DXVECTOR3& position);

// A node's place in the world made `position` (the parent's inverse applied).
void SetNodeWorldPosition(bren::CTransformNode& node, const D3DXVECTOR3& position);
D3DXVECTOR3 GetNodeWorldPosition(bren::CTransformNode& node);

} // namespace thv
