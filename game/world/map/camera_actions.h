#pragma once
// Scripted camera work: small timed objects the camera steps once a frame from its action list.
// Each moves the eye or target node (straight or along a spline), changes the field of view or
// the bank, fades a blur request or drags a node toward an entity's node. They are handle
// objects: the script that made one waits on or cancels its id, and an action releases its
// own handle when it is finished. Timing is in frames.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "framework/script/handle_object.h"
#include "game/online/spline_path.h"
#include "game/world/blur_request.h"
#include "game/world/combat/world_object.h"
#include "game/world/map/camera.h"

namespace thv {

// The time curve of an action, from 0 to its end value.
class CRamp {
public:
    virtual ~CRamp() = default;
    // One frame on; true while not at the end.
    virtual bool Step() = 0;
    virtual void Reset() = 0;
    virtual bool IsDone() const = 0;
    virtual float Value() const = 0;
};

using RampRef = bren::ref_object<CRamp>;

class CLinearRamp : public CRamp {
public:
    CLinearRamp(float from, float to, std::int32_t frames) : value_(from), from_(from), to_(to), frames_(frames) {}

    bool Step() override;
    void Reset() override;
    bool IsDone() const override { return counter_ == frames_; }
    float Value() const override { return value_; }

private:
    float value_;
    float from_;
    float to_;
    std::int32_t counter_ = 0;
    std::int32_t frames_;
};

// 1 - (cos(k pi / frames) + 1) / 2 at step k: slow at both ends.
class CCosineRamp : public CRamp {
public:
    explicit CCosineRamp(std::int32_t frames);

    bool Step() override;
    void Reset() override { counter_ = 0; }
    bool IsDone() const override { return counter_ >= frames_; }
    float Value() const override;

private:
    float step_;
    std::int32_t frames_;
    std::int32_t counter_ = 0;
};

class CCameraAction : public bren::CHandleObject {
public:
    bool IsRunning() const { return !IsReleased(); }
    virtual void Start(CCameraBase& /*camera*/) {}
    virtual void End(CCameraBase& /*camera*/) {}
    virtual void Step(CCameraBase& camera) = 0;
};

// An action timed by a ramp: cosine when smooth, else linear from 0 to 1.
class CCameraRampAction : public CCameraAction {
public:
    CCameraRampAction(std::int32_t frames, bool smooth);
    void Step(CCameraBase& camera) override;
    CRamp& GetRamp() { return *ramp_; }

protected:
    RampRef ramp_;
};

class CCameraMoveAction : public CCameraRampAction {
public:
    CCameraMoveAction(const bren::TransformNodeRef& node, const D3DXVECTOR3& goal, std::int32_t frames, bool smooth);
    void Start(CCameraBase& camera) override;
    void Step(CCameraBase& camera) override;

private:
    bren::TransformNodeRef node_;
    D3DXVECTOR3 start_{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 goal_;
};

class CCameraSplineAction : public CCameraRampAction {
public:
    // Every three values make a point; a trailing incomplete point is ignored. count -1: no
    // limit (loop only).
    CCameraSplineAction(const bren::TransformNodeRef& node, const std::vector<float>& coordinates, std::int32_t frames,
                        bool loop, std::int32_t count);
    void Step(CCameraBase& camera) override;
    const CSplinePath& GetPath() const { return path_; }

private:
    bren::TransformNodeRef node_;
    CSplinePath path_;
    bool loop_;
    std::int32_t count_;
};

class CCameraFovAction : public CCameraRampAction {
public:
    CCameraFovAction(float goalDegrees, std::int32_t frames, bool smooth);
    void Start(CCameraBase& camera) override;
    void Step(CCameraBase& camera) override;

private:
    float start_ = 0.0f;
    float goal_;
};

class CCameraBankAction : public CCameraRampAction {
public:
    CCameraBankAction(float goalRadians, std::int32_t frames, bool smooth);
    void Start(CCameraBase& camera) override;
    void Step(CCameraBase& camera) override;

private:
    float start_ = 0.0f;
    float goal_;
};

// Holds the request's colour for delay + 1 frames, then fades its alpha out over 10.
class CCameraBlurAction : public CCameraAction {
public:
    CCameraBlurAction(std::int32_t delay, const BlurRequestRef& request);
    void Start(CCameraBase& camera) override;
    void Step(CCameraBase& camera) override;
    const BlurRequestRef& GetRequest() const { return fade_.GetRequest(); }

private:
    CBlurFade fade_;
};

// Pulls the eye (or, with focus, the target) by factor toward an entity's node each frame.
class CCameraTraceAction : public CCameraAction {
public:
    CCameraTraceAction(const WorldObjectEntry& entity, std::int32_t nodeIndex, std::int32_t frames, bool focus,
                       float factor);
    void Step(CCameraBase& camera) override;

private:
    WorldObjectEntry entity_;
    std::int32_t nodeIndex_;
    std::int32_t frames_;
    bool focus_;
    float factor_;
};

// The makers behind the camera library's functions: each builds the action, appends it to the
// camera's list, starts it and answers it (the binding registers its handle with the script).
CameraActionRef MoveEyeTo(CCameraBase& camera, const D3DXVECTOR3& goal, std::int32_t frames, bool smooth = true);
CameraActionRef MoveFocusTo(CCameraBase& camera, const D3DXVECTOR3& goal, std::int32_t frames, bool smooth = true);
CameraActionRef SplineEye(CCameraBase& camera, const std::vector<float>& coordinates, std::int32_t frames,
                          bool loop = false, std::int32_t count = -1);
CameraActionRef SplineFocus(CCameraBase& camera, const std::vector<float>& coordinates, std::int32_t frames,
                            bool loop = false, std::int32_t count = -1);
// A negative angle means the map's view angle (that of the camera's scene; 60 without one).
CameraActionRef SetFovTo(CCameraBase& camera, float degrees, std::int32_t frames, bool smooth = true);
CameraActionRef SetBankTo(CCameraBase& camera, float degrees, std::int32_t frames, bool smooth = true);
// The centre is used only when given (both x and y); the request goes to the camera's effect target.
CameraActionRef Blur(CCameraBase& camera, std::int32_t delay, float scale = kBlurDefaultScale,
                     std::uint32_t colour = kBlurDefaultColour, const float* centre = nullptr);
CameraActionRef Trace(CCameraBase& camera, const WorldObjectEntry& entity, std::int32_t nodeIndex, std::int32_t frames,
                      bool focus, float factor);

} // namespace thv
