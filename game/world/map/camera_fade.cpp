/*
 * Fades map entities in and out as their place relative to a camera changes. Each frame Update
 * classifies the entity against the view, picks a handler by previous and new state, and lets it
 * change the alpha; near and obstructing entities in view mode 2 bypass the table. Handlers are
 * shared and constant, so a ramp's progress lives in the record. BuildFadeTable has to run before
 * the first Update, because a null handler lets the state move on while the look stays as it was.
 */
#include "game/world/map/camera_fade.h"

#include <algorithm>
#include <atomic>

#include "framework/scene/camera.h"

namespace thv {

namespace {

float HorizontalDot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.z * b.z; }

// Moves the ramp one step; true once it has reached its end.
bool Advance(CCameraFade& record)
{
    // From 1 to 0 in 4 steps this gives 0.75, 0.5, 0.25 and 0. With steps at 0 the other branch
    // runs, so the division never meets zero.
    if (record.step < record.steps) {
        ++record.step;
        record.alpha = record.from + (record.to - record.from) * float(record.step) / float(record.steps);
    } else {
        record.step = record.steps;
        record.alpha = record.to;
    }
    return record.step >= record.steps;
}

class CFadeSnap final : public CFadeHandler {
public:
    explicit CFadeSnap(float value) : value_(value) {}
    bool Start(CFadeTarget& target, CCameraFade& record) const override
    {
        // The ramp is recorded as already complete, so CFadeStep does nothing on later frames.
        // Returning false makes Update apply the end look at once.
        record.alpha = record.from = record.to = value_;
        record.step = record.steps = 1;
        target.SetFadeAlpha(record.alpha);
        return false;
    }
    bool Step(CFadeTarget&, CCameraFade&) const override { return false; }

private:
    float value_;
};

class CFadeRamp final : public CFadeHandler {
public:
    CFadeRamp(float start, float target, std::int32_t frames) : start_(start), target_(target), frames_(frames) {}
    bool Start(CFadeTarget& target, CCameraFade& record) const override
    {
        // A start of -1 means the current alpha, so a fade cut short turns round without a jump:
        // to 0 in 8 frames from 0.5 drops 0.0625 a frame.
        record.from = start_ > -1.0f ? start_ : record.alpha;
        record.to = target_;
        record.steps = frames_;
        record.step = 0;
        record.alpha = record.from;
        target.SetFadeAlpha(record.alpha);
        return record.to != record.from;
    }
    bool Step(CFadeTarget& target, CCameraFade& record) const override
    {
        Advance(record);
        target.SetFadeAlpha(record.alpha);
        // CFadeStep reports the end on a later frame, so a ramp needs at least 2 frames for its
        // end to be noticed.
        return false;
    }

private:
    float start_;
    float target_;
    std::int32_t frames_;
};

// Carries on a running ramp while the state holds; reports the frame it ends.
class CFadeStep final : public CFadeHandler {
public:
    bool Start(CFadeTarget& target, CCameraFade& record) const override
    {
        target.SetFadeAlpha(record.alpha);
        return true;
    }
    bool Step(CFadeTarget& target, CCameraFade& record) const override
    {
        if (record.step == record.steps)
            return false;
        const bool ended = Advance(record);
        target.SetFadeAlpha(record.alpha);
        return ended;
    }
};

const CFadeHandler* g_fadeTable[6][6] = {};

std::atomic<std::uint64_t> g_nextViewId{1};

} // namespace

CFadeView::CFadeView() : id_(g_nextViewId++), alive_(std::make_shared<int>(0)) {}

void CCameraFadeView::Set(const bren::CCamera& camera, const D3DXVECTOR3& target, std::uint8_t mode, float scale)
{
    // Keeps the address, not a copy: the camera must outlive the questions asked of this view
    // until the next Set.
    camera_ = &camera;
    target_ = target;
    mode_ = mode;
    scale_ = scale;
}

D3DXVECTOR3 CCameraFadeView::GetEye() const
{
    return camera_ ? camera_->GetFrustum().eye : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3 CCameraFadeView::GetViewDirection() const
{
    return camera_ ? camera_->GetFrustum().direction : D3DXVECTOR3(0.0f, 0.0f, 1.0f);
}

bool CCameraFadeView::TestSphere(const D3DXVECTOR3& centre, float radius) const
{
    return camera_ && camera_->GetFrustum().TestSphere(centre, radius);
}

void BuildFadeTable()
{
    if (g_fadeTable[0][0])
        return;
    static const CFadeStep step;
    static const CFadeSnap snap0(0.0f);
    static const CFadeSnap snap1(1.0f);
    static const CFadeRamp to0in4(-1.0f, 0.0f, 4);
    static const CFadeRamp to0in8(-1.0f, 0.0f, 8);
    static const CFadeRamp to1in16(-1.0f, 1.0f, 16);
    static const CFadeRamp to0in24(-1.0f, 0.0f, 24);
    // Rows are the previous state, columns the next. Changes from reset or outside snap, as does
    // leaving the view; otherwise the new state sets the length: 4 frames to near, 8 to
    // obstructing, 16 to visible, 24 to far. The diagonal continues a running ramp.
    const CFadeHandler* const table[6][6] = {
        {&step, &snap0, &snap0, &snap0, &snap1, &snap0},
        {nullptr, &step, &snap0, &snap0, &snap1, &snap0},
        {nullptr, &snap0, &step, &to0in8, &to1in16, &to0in24},
        {nullptr, &snap0, &to0in4, &step, &to1in16, &to0in24},
        {nullptr, &snap0, &to0in4, &to0in8, &step, &to0in24},
        {nullptr, &snap0, &to0in4, &to0in8, &to1in16, &step},
    };
    std::copy(&table[0][0], &table[0][0] + 36, &g_fadeTable[0][0]);
}

const CFadeHandler* GetFadeHandler(std::int8_t previous, std::int8_t next)
{
    if (previous < 0 || previous > 5 || next < 0 || next > 5)
        return nullptr;
    return g_fadeTable[previous][next];
}

std::int8_t ClassifyView(const CFadeTarget& target, const CFadeView& view)
{
    const D3DXVECTOR3 foot = target.GetFadeFoot();
    const D3DXVECTOR3 eye = view.GetEye();
    D3DXVECTOR3 d = foot - eye;
    d.y = 0.0f;
    const float distance = HorizontalDot(d, d);
    const float interrupt = target.GetInterruptFadeSquared();
    // The limit is squared, about 316 units. An entity without interruptfade has FLT_MAX here,
    // which turns off the near test too.
    const bool obstruction = interrupt < 100000.0f;
    // Tested before the sphere, so an entity close to the camera counts as near even when it is
    // out of view.
    if (obstruction && target.GetNearHideSquared() > distance)
        return kFadeNear;
    D3DXVECTOR3 centre;
    float radius = 0.0f;
    target.GetWorldSphere(centre, radius);
    if (!view.TestSphere(centre, radius))
        return kFadeOutside;
    if (target.GetFarHideSquared() < distance)
        return kFadeFar;
    if (!obstruction)
        return kFadeVisible;
    const D3DXVECTOR3 t = view.GetTarget();
    if (HorizontalDot(t - eye, d) < 0.0f)
        return kFadeVisible; // behind the camera
    if (HorizontalDot(eye - t, foot - t) < 0.0f)
        return kFadeVisible; // beyond the target
    const D3DXVECTOR3 dir = view.GetViewDirection();
    const float k = dir.x * d.x + dir.y * d.y + dir.z * d.z;
    // Compares a point on the view ray with the foot, ignoring height. For an eye at x 0, z 0
    // looking along +z and a foot at x 1, z 5, k is 5 and the squared offset 1, so an interrupt of
    // 1 or more obstructs.
    D3DXVECTOR3 p = eye + k * dir - foot;
    p.y = 0.0f;
    return HorizontalDot(p, p) <= interrupt ? kFadeObstructing : kFadeVisible;
}

void ApplyFadeEnd(CFadeTarget& target, std::int8_t state)
{
    if (state == kFadeVisible)
        target.RestoreOrders();
    else if (state == kFadeObstructing)
        target.UseTranslucentOrders();
    else
        target.HideParts();
}

void CCameraFade::Update(CFadeTarget& target, const CFadeView& view)
{
    const std::int8_t s = ClassifyView(target, view);
    const std::uint8_t m = view.GetViewMode();
    // A new record holds viewMode 255, so its first Update resets too, and the table then snaps
    // instead of fading.
    if (m != viewMode)
        state = kFadeReset;
    if (m == 2 && (s == kFadeNear || s == kFadeObstructing)) {
        // The close view keeps a near or obstructing prop faintly visible, fading with distance.
        if (!(state == s && viewMode == 2))
            target.UseTranslucentOrders();
        D3DXVECTOR3 d = view.GetEye() - target.GetFadeFoot();
        const float v = (HorizontalDot(d, d) - 4.0f) / view.GetFadeScale();
        // Restarting the ramp each frame closes a quarter of the remaining gap. At horizontal
        // distance 4 and scale 40 the goal is (16 - 4) / 40 = 0.3, so an alpha of 1 becomes 0.825;
        // within distance 2 the goal is 0.
        from = alpha;
        to = std::clamp(v, 0.0f, 0.4f);
        steps = 4;
        step = 0;
        Advance(*this);
        target.SetFadeAlpha(alpha);
        state = s;
        viewMode = 2;
        return;
    }
    const CFadeHandler* handler = nullptr;
    if (s != state) {
        handler = GetFadeHandler(state, s);
        if (handler) {
            if (handler->Start(target, *this))
                target.UseTranslucentOrders();
            else
                ApplyFadeEnd(target, s);
        }
    } else {
        handler = GetFadeHandler(s, s);
    }
    // Runs in the frame a ramp starts as well, so that frame already takes the first step.
    if (handler && handler->Step(target, *this))
        ApplyFadeEnd(target, s);
    state = s;
    viewMode = m;
}

} // namespace thv
