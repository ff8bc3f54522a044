#pragma once
// Map entities standing between the camera and its target, too near, too far or out of view
// fade out and back in instead of popping: each entity keeps one record per drawing view, and a
// table of handlers built once at start-up says how to move from one view state to the next.
#include <cstdint>
#include <memory>

#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CCamera;
}

namespace thv {

// What the fade needs of a view that draws the scene. Every view has an id of its own that no
// later view takes, and a token that expires with it, so records of gone views can be dropped.
class CFadeView {
public:
    CFadeView();
    virtual ~CFadeView() = default;
    CFadeView(const CFadeView&) = delete;
    CFadeView& operator=(const CFadeView&) = delete;
    std::uint64_t GetFadeViewId() const { return id_; }
    std::weak_ptr<const void> GetAliveToken() const { return alive_; }
    virtual D3DXVECTOR3 GetEye() const = 0;
    virtual D3DXVECTOR3 GetViewDirection() const = 0;
    // The point the camera looks at.
    virtual D3DXVECTOR3 GetTarget() const = 0;
    virtual bool TestSphere(const D3DXVECTOR3& centre, float radius) const = 0;
    // 1 or 2.
    virtual std::uint8_t GetViewMode() const = 0;
    // Positive.
    virtual float GetFadeScale() const = 0;

private:
    std::uint64_t id_;
    std::shared_ptr<const void> alive_;
};

// What the fade reads and changes of an entity and its visual.
class CFadeTarget {
public:
    virtual ~CFadeTarget() = default;
    virtual D3DXVECTOR3 GetFadeFoot() const = 0;
    // Squared distances; interruptfade and farhide FLT_MAX when not given, nearhide -FLT_MAX.
    virtual float GetInterruptFadeSquared() const = 0;
    virtual float GetFarHideSquared() const = 0;
    virtual float GetNearHideSquared() const = 0;
    // The visual's bounding sphere in world space.
    virtual void GetWorldSphere(D3DXVECTOR3& centre, float& radius) const = 0;
    virtual void SetFadeAlpha(float alpha) = 0;
    virtual void UseTranslucentOrders() = 0;
    // Own render orders, then the default blend.
    virtual void RestoreOrders() = 0;
    // Every part's render order 0: not drawn.
    virtual void HideParts() = 0;
};

// The view states.
enum : std::int8_t {
    kFadeReset = 0,
    kFadeOutside = 1,
    kFadeNear = 2,
    kFadeObstructing = 3,
    kFadeVisible = 4,
    kFadeFar = 5,
};

// The fade values of a view that draws the scene through a camera. The view keeps one for its
// whole life (the entities' records are kept by its id) and sets it anew before every frame.
class CCameraFadeView final : public CFadeView {
public:
    // mode: 1, or 2 where near and obstructing entities fade; scale: positive.
    void Set(const bren::CCamera& camera, const D3DXVECTOR3& target, std::uint8_t mode, float scale);
    D3DXVECTOR3 GetEye() const override;
    D3DXVECTOR3 GetViewDirection() const override;
    D3DXVECTOR3 GetTarget() const override { return target_; }
    bool TestSphere(const D3DXVECTOR3& centre, float radius) const override;
    std::uint8_t GetViewMode() const override { return mode_; }
    float GetFadeScale() const override { return scale_; }

private:
    const bren::CCamera* camera_ = nullptr;
    D3DXVECTOR3 target_{0.0f, 0.0f, 0.0f};
    std::uint8_t mode_ = 1;
    float scale_ = 1.0f;
};

struct CCameraFade;

class CFadeHandler {
public:
    virtual ~CFadeHandler() = default;
    virtual bool Start(CFadeTarget& target, CCameraFade& record) const = 0;
    virtual bool Step(CFadeTarget& target, CCameraFade& record) const = 0;
};

struct CCameraFade {
    std::int8_t state = kFadeReset;
    std::uint8_t viewMode = 255;
    float alpha = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
    std::int32_t step = 0;
    std::int32_t steps = 0;

    void Update(CFadeTarget& target, const CFadeView& view);
};

// Builds the 6 x 6 transition table; start-up runs it once (again does nothing).
void BuildFadeTable();
// [previous][new]; null where a transition is never reached (or before BuildFadeTable).
const CFadeHandler* GetFadeHandler(std::int8_t previous, std::int8_t next);
std::int8_t ClassifyView(const CFadeTarget& target, const CFadeView& view);
// The end look of a state: own orders (visible), translucent (obstructing) or hidden.
void ApplyFadeEnd(CFadeTarget& target, std::int8_t state);

} // namespace thv
